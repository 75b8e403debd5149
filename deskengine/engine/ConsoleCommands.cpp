/*
 * Applies each commands message, told apart by the sub-type in byte 4, to the live mix setup
 * record or hands it to a linked callback. Settings, trims and options share one path through
 * OnBlockUpdate, which is driven by tables indexed by sub-type and echoes what it stored to the
 * screen. A refused message is logged and ends before markMixChanged. The callbacks and the
 * talkback state are tested before use and may be empty, but mixSetup is used untested and must be
 * set.
 */
#include "deskengine/engine/ConsoleCommands.h"

#include <algorithm>

#include <fmt/printf.h>

#include "common/wire/ByteArray.h"
#include "deskengine/engine/CommandsMessage.h"
#include "deskengine/base/ExtMonSources.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/FormatBits.h"
#include "deskengine/links/MdacEngine.h"

namespace korvane {

namespace {

constexpr std::size_t kDataAt = 6;
constexpr std::int32_t kSingleValueType = 8;

struct Block {
    std::size_t offset;
    int count;
    const char* name;
};
// By sub-type 0, 1, 2: where the values go in the commands block and how many there are.
constexpr std::array<Block, 3> kBlocks{{{CConsoleCommands::kSettingsAt, 3, "settings bit"},
                                        {CConsoleCommands::kTrimsAt, CConsoleCommands::kTrimCount, "trim"},
                                        {CConsoleCommands::kOptionsAt, CConsoleCommands::kOptionCount, "option"}}};
// Settings are counted in bits here but in bytes in kBlocks: a single update may name bit 23,
// while a full report carries 3 bytes.
constexpr std::array<int, 3> kSingleLimits{CConsoleCommands::kSettingsBits, CConsoleCommands::kTrimCount,
                                           CConsoleCommands::kOptionCount};

}  // namespace

bool CConsoleCommands::OnCommandsMessage(const ConsoleMessage& message) {
    const int subType = message.ByteAt(4);
    switch (subType) {
    case kSettings:
    case kTrims:
    case kOptions:
        // A refused update leaves here without marking the record; true still tells the caller
        // that the sub-type was recognised.
        if (!OnBlockUpdate(message, subType)) return true;
        break;
    case kMasterSelect:
        if (message.size() < kDataAt + 2) {
            Refuse(message, "fewer than the 16 master switches");
            return true;
        }
        if (m_Links.sendButtonStates) m_Links.sendButtonStates(message);
        LogMessage(fmt::sprintf("master sel b1:%s b2:%s\n", FormatBits(message.ByteAt(kDataAt), false),
                                FormatBits(message.ByteAt(kDataAt + 1), false)));
        break;
    case kTalkback: {
        // Only what the message holds; the rest of the buffer keeps its bytes.
        const std::size_t held = message.size() > kDataAt ? message.size() - kDataAt : 0;
        std::array<std::uint8_t, kTalkbackBytes> bytes{};
        // At most 12 bytes are taken: a message of 10 bytes holds 4 of them, and the span passed
        // on is cut to those 4.
        const std::size_t n = std::min(held, kTalkbackBytes);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = message.ByteAt(kDataAt + i);
        if (m_Links.talkback != nullptr) m_Links.talkback->SetRevAuxBytes(std::span(bytes).first(n), kTalkbackBytes);
        Pending(kTalkbackUpdate);
        break;
    }
    case kSelectionMode: {
        if (message.size() <= kDataAt) {
            Refuse(message, "no mode byte");
            return true;
        }
        const int current = m_Links.getSelMode ? m_Links.getSelMode() : -1;
        const std::uint8_t request = message.ByteAt(kDataAt);
        // Requests 0, 2 and 3 stand for modes 0, 5 and 10; another value gives -1 and selects
        // nothing, though the record is still marked as changed.
        const int mode = request == 0 ? 0 : request == 2 ? 5 : request == 3 ? 10 : -1;
        // Mode 0 is set again even when it is current, 5 and 10 only on a change. Without
        // getSelMode the current mode counts as -1, so each valid request goes through.
        if (mode >= 0 && (mode == 0 || mode != current) && m_Links.setSelMode) m_Links.setSelMode(mode);
        break;
    }
    case kExternalMonitors:
        if (message.size() <= kDataAt) {
            Refuse(message, "no monitor bits");
            return true;
        }
        OnExternalMonitors(message.ByteAt(kDataAt));
        break;
    default:
        return false;
    }
    if (m_Links.markMixChanged) m_Links.markMixChanged();
    return true;
}

bool CConsoleCommands::OnBlockUpdate(const ConsoleMessage& message, int subType) {
    auto& block = m_Links.mixSetup->commandsBlock.bytes;
    const auto kind = static_cast<std::size_t>(subType);
    const Block& where = kBlocks[kind];
    if (message.ByteAt(5) == kSingleUpdate) {
        if (message.size() < kDataAt + 2) {
            Refuse(message, "no index and value");
            return false;
        }
        const int index = message.ByteAt(kDataAt);
        const std::uint8_t value = message.ByteAt(kDataAt + 1);
        if (index >= kSingleLimits[kind]) {
            Refuse(message, fmt::sprintf("%s %d is out of range", where.name, index).c_str());
            return false;
        }
        if (subType == kSettings) {
            // Setting 10 is bit 2 of the second byte: block offset 16 + 10 / 8 = 17, mask 1 << 10
            // % 8 = 0x04.
            std::uint8_t& byte = block[kSettingsAt + static_cast<std::size_t>(index / 8)];
            const auto bit = static_cast<std::uint8_t>(1 << (index % 8));
            byte = static_cast<std::uint8_t>(value != 0 ? byte | bit : byte & ~bit);
            LogMessage(fmt::sprintf("Single Commands_Settings b1:%d b2:%d\n", index, value));
        } else {
            block[where.offset + static_cast<std::size_t>(index)] = value;
            if (subType == kTrims) LogMessage(fmt::sprintf("Single Commands_Trim b1:%d b2:%d\n", index, value));
        }
        SendSingleValue(subType, index, value);
        return true;
    }
    // A full report: the first after a desk reset is passed over, but still counts as a change.
    std::int32_t& skip = m_bSkipFull[kind];
    if (skip != 0) {
        // Cleared before the length is checked, so even a short first report uses up the skip.
        // Single updates return above and leave it standing.
        skip = 0;
        return true;
    }
    const auto count = static_cast<std::size_t>(where.count);
    if (message.size() < kDataAt + count) {
        Refuse(message, "a full report shorter than its values");
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) block[where.offset + i] = message.ByteAt(kDataAt + i);
    if (subType == kSettings)
        LogMessage(fmt::sprintf("Commands_Settings b1:%s b2:%s\n", FormatBits(message.ByteAt(kDataAt + 1), false),
                                FormatBits(message.ByteAt(kDataAt), false)));
    else if (subType == kTrims)
        LogMessage(fmt::sprintf("Commands_Trims b1:%d b2:%d\n", message.ByteAt(kDataAt), message.ByteAt(kDataAt + 1)));
    SendCommandsRecord();
    return true;
}

void CConsoleCommands::OnExternalMonitors(std::uint8_t bits) {
    auto& record = m_Links.mixSetup->extMonRecord;
    CExtMonSources sources(record);
    const std::uint8_t on = bits & 1;
    // Compared before record[1] is overwritten below, so the sources are switched and the two
    // refresh flags raised just when bit 0 differs from the stored state.
    if (on != record[1]) {
        // Off clears the sources and lights the remembered one again, when it names a source.
        sources.SetSource(0, on);
        Pending(kExtMonStateUpdate);
        Pending(kExtMonSourcesUpdate);
    }
    record[1] = on;
    // Bits 1 and 2 are stored on every message, outside the comparison above: bits 0x05 give
    // record[1] = 1, record[2] = 0 and record[3] = 1.
    record[2] = static_cast<std::uint8_t>(bits >> 1 & 1);
    record[3] = static_cast<std::uint8_t>(bits >> 2 & 1);
    if (m_Links.toScreen) m_Links.toScreen(record);
    LogMessage(fmt::sprintf("Ext mons b:%s\n", FormatBits(bits, false)));
}

void CConsoleCommands::SendCommandsRecord() {
    if (m_Links.toScreen) m_Links.toScreen(CommandsMessage::Build(m_Links.mixSetup->commandsBlock).span());
}

void CConsoleCommands::SendSingleValue(int subType, int index, int value) {
    if (!m_Links.toScreen) return;
    ByteArray record;
    record.i32(kSingleValueType).i32(subType).i32(index).i32(value);
    m_Links.toScreen(record.span());
}

void CConsoleCommands::Pending(int update) {
    if (m_Links.setPending) m_Links.setPending(update);
}

void CConsoleCommands::Refuse(const ConsoleMessage& message, const char* why) {
    EngineEventLog().LogError(fmt::sprintf("Commands message from panel %d/%d, sub-type %d refused: %s",
                                           message.Id(), message.PanelTypeCode(), message.ByteAt(4), why));
}

}  // namespace korvane
