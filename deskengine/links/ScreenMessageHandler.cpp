/*
 * Turns one payload from the screen into changes of the engine's mix setup and messages to the
 * panels. Handle decodes the bytes and std::visit picks the On overload for the record's type, so
 * a handler runs only on a payload that decoded. Handlers that change stored values do so first
 * and only then set pending updates, mark changes or call the link and sync steps, which concern
 * the state just stored. The mix setup belongs to the engine and is reached through m_Engine; no
 * copy is kept here.
 */
#include "deskengine/links/ScreenMessageHandler.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr int kRoutingChangeSet = 7;
constexpr int kRecallChangeSetA = 17;
constexpr int kRecallChangeSetB = 16;
constexpr int kRecallBank = 8;

// The settings block: 8 selectors, 8 switches, 3 bytes of flag bits, 24 levels.
constexpr std::size_t kSwitchesAt = 8;
// 8 selectors, 8 switches and 3 flag bytes put the first level at byte 19, and the last of the 24
// at byte 42.
constexpr std::size_t kLevelsAt = 19;
constexpr std::size_t kAsWasSelector = 4;

constexpr std::uint8_t kConverterConfigCommand = 0x23;
constexpr std::size_t kConverterConfigBytes = 20;
constexpr std::uint32_t kConverterPauseMs = 50;
constexpr std::uint32_t kAesPanelHoldMs = 6000;

constexpr int kRecallStart = 2;
constexpr int kRecallSelectStrip = 3;
constexpr int kRecallStop = 4;

// Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
// Shifting the unsigned copy keeps negative values well defined; -2 becomes FE FF FF FF.
void PutI32(std::array<std::uint8_t, 4>& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

void CScreenMessageHandler::Handle(std::span<const std::uint8_t> payload) {
    // An empty payload has no type byte to read, so it is traced as type 255.
    const int type = payload.empty() ? 255 : payload[0];
    // Tracing comes before decoding, so a message that is then refused still shows in the trace.
    // Eq4BandMessage payloads are left out of it.
    if (type != Eq4BandMessage::kType && m_Engine.IsConsoleTraceOn()) {
        char text[64];
        std::snprintf(text, sizeof text, "SCREEN INCOMMING: l:%d d:%d\n", static_cast<int>(payload.size()), type);
        m_Engine.Trace(text);
    }
    WireResult<DeskRecord> decoded = DeskMessage::decode(payload);
    if (!decoded) return;
    // An exact overload wins over the empty On template, so a record type without an overload of
    // its own compiles and is ignored.
    std::visit([this](const auto& record) { On(record); }, decoded.value());
}

void CScreenMessageHandler::On(const PageMessage& message) { m_Engine.SetSelMode(message.page, 1, 0); }

void CScreenMessageHandler::On(const SettingsMessage& message) {
    const ByteArray bytes = message.encode();
    // The first encoded byte is the message type and is not part of the block, so payload byte 1
    // becomes block byte 0. The block must have room for the rest.
    std::copy(bytes.begin() + 1, bytes.end(), m_Engine.GetMixSetup().commandsBlock.bytes.begin());
    for (const int update : {kUpdateFlags, kUpdateLevels, kUpdateSwitches, kUpdateSelectors})
        m_Engine.SetPendingUpdate(update);
    // Reads its selector from the block, so it has to follow the copy above.
    WriteAsWasSetting();
}

void CScreenMessageHandler::On(const KeyMessage& message) {
    m_Engine.SendPanelLed(PanelId::Keys, enKeyboard, message.key, message.state);
}

// Stores one value as four bytes. A channel outside the table is ignored, which lets callers pass
// indexes from a message unchecked.
void CScreenMessageHandler::StoreRouting(int channel, std::int32_t value) {
    auto& routing = m_Engine.GetMixSetup().routing;
    if (channel < 0 || channel >= static_cast<int>(routing.size())) return;
    PutI32(routing[static_cast<std::size_t>(channel)], value);
}

void CScreenMessageHandler::On(const RoutingSelectMessage& message) {
    const int linked = m_Engine.GetRevLinkedChannel();
    const int channel = message.channel;
    // -1 stands for the linked channel; the table has no entry 76, so that value is not kept.
    StoreRouting(channel == -1 ? linked : channel, message.value);
    int mark = channel;
    if (channel == -1) {
        mark = linked;
    } else if (channel >= 72 && channel <= 76) {
        // Channels 72 to 76 are marked 8 lower than they are stored: channel 74 is kept in entry
        // 74 but marked as 66.
        mark = channel - 8;
    }
    // Only existing channels and marks 64 to 75 reach MarkChanged. With a channel count of 48,
    // mark 50 is passed over.
    if ((mark >= 0 && mark < m_Engine.GetChannelCount()) || (mark >= 64 && mark <= 75)) {
        m_Engine.MarkChanged(kRoutingChangeSet, mark);
    }
    // The linked channel itself only needs its update sent; a change on another channel goes
    // through the link step. Either way the value is already in the table.
    if (channel == -1 || channel == linked) {
        m_Engine.SetPendingUpdate(kUpdateRouting);
    } else {
        m_Engine.LinkRevChannel(channel);
    }
}

void CScreenMessageHandler::On(const RoutingMessage& message) {
    for (std::size_t c = 0; c < message.values.size(); ++c) StoreRouting(static_cast<int>(c), message.values[c]);
    m_Engine.MarkAllChanged(kRoutingChangeSet);
    m_Engine.SetPendingUpdate(kUpdateRouting);
}

void CScreenMessageHandler::On(const SettingsItemMessage& message) {
    CStripState& block = m_Engine.GetMixSetup().commandsBlock;
    const auto index = static_cast<std::size_t>(message.index);
    const auto value = static_cast<std::uint8_t>(message.value);
    switch (message.kind) {
        case SettingsItemMessage::Flag:
            // Any value above 0 sets the bit; 0 and negative values clear it.
            block.setSwitchBit(message.index, message.value > 0);
            m_Engine.SetPendingUpdate(kUpdateFlags);
            break;
        case SettingsItemMessage::Level:
            // Level 5 is block byte 24. The index is not checked here; the decoder has already
            // refused one out of range.
            block.bytes[kLevelsAt + index] = value;
            m_Engine.SetPendingUpdate(kUpdateLevels);
            break;
        case SettingsItemMessage::Switch:
            block.bytes[kSwitchesAt + index] = value;
            m_Engine.SetPendingUpdate(kUpdateSwitches);
            break;
        case SettingsItemMessage::Selector:
            block.bytes[index] = value;
            // Selectors 0 to 3 cause an update, selector 4 goes to the registry instead, and
            // higher ones are only stored.
            if (index <= 3) m_Engine.SetPendingUpdate(kUpdateSelectors);
            if (index == kAsWasSelector) WriteAsWasSetting();
            break;
        default: break;
    }
    m_Engine.SetMixSetupChanged();
}

// Only a selector value of exactly 1 is written as 1; 0, 2 or anything else is written as 0.
void CScreenMessageHandler::WriteAsWasSetting() {
    const bool asWas = m_Engine.GetMixSetup().commandsBlock.bytes[kAsWasSelector] == 1;
    // A setting that cannot be written leaves the engine as it is.
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, AsWasSnapshotValueName, asWas ? 1 : 0);
}

void CScreenMessageHandler::On(const EqChannelMessage& message) {
    // The old record has to be read before SetEqValues replaces it, because the sync step at the
    // end is given the state from before the change.
    const EqChannelMessage before = m_Engine.GetEqStateRecord(message.channel);
    m_Engine.SetEqValues(message.record, message.channel, message.tableByte);
    m_Engine.LinkEqChannel(message.channel);
    m_Engine.SyncEqParameters(before);
}

void CScreenMessageHandler::On(const TwoTrackSwitchMessage& message) {
    const ByteArray bytes = message.encode();
    // Unlike the settings block, this stored message keeps its type byte, so the whole encoding is
    // copied from byte 0.
    std::copy(bytes.begin(), bytes.end(), m_Engine.GetMixSetup().monitorMessage15.begin());
    m_Engine.SetPendingUpdate(kUpdateTwoTrackSwitches);
}

void CScreenMessageHandler::On(const TwoTrackLevelMessage& message) {
    const ByteArray bytes = message.encode();
    std::copy(bytes.begin(), bytes.end(), m_Engine.GetMixSetup().monitorMessage16.begin());
    m_Engine.SetPendingUpdate(kUpdateTwoTrackLevels);
}

void CScreenMessageHandler::On(const DynChannelMessage& message) {
    // Taken before the new parameters are set, since SyncDynamicsParameters needs the previous
    // state.
    const DynChannelMessage before = m_Engine.GetDynStateRecord(message.channel);
    m_Engine.SetDynParams(message.record, message.channel, message.view, message.firstTableByte,
                          message.secondTableByte);
    m_Engine.SyncDynamicsParameters(before);
}

void CScreenMessageHandler::On(const DiagnosticsMessage& message) {
    // Request 0 marks the mix setup as changed; other requests have no effect.
    if (message.request == 0) m_Engine.SetMixSetupChanged();
}

void CScreenMessageHandler::On(const RecallCommandMessage& message) {
    switch (message.action) {
        // Answers with the stored snapshot: the header in bytes 0 to 3, low byte first, then the
        // parts of each path end to end from byte 4. Recall mode is not switched on here.
        case kRecallStart: {
            const MixSetupRecord& record = m_Engine.GetMixSetup();
            RecallBlockMessage answer;
            std::array<std::uint8_t, 4> head{};
            PutI32(head, record.snapshotHeader);
            std::size_t at = 0;
            for (const std::uint8_t byte : head) answer.block.putU8(at++, byte);
            for (const auto& path : record.snapshotParts)
                for (const auto& part : path) {
                    answer.block.putBytes(at, part);
                    at += part.size();
                }
            m_Engine.GetScreenSocket().Send(answer.encode());
            break;
        }
        case kRecallSelectStrip:
            // The path and the mode are set before SendDeskMode, so what is sent reflects both.
            m_Engine.SelectSnapshotPath(message.data[0], message.data[2] != 0);
            m_Engine.SetRecallMode(true);
            m_Engine.SendDeskMode();
            break;
        case kRecallStop:
            // Path -1 with recall mode off ends the selection. The bank is marked in both change
            // sets before the desk mode goes out.
            m_Engine.SelectSnapshotPath(-1, false);
            m_Engine.SetRecallMode(false);
            m_Engine.MarkBankChanged(kRecallChangeSetA, kRecallBank);
            m_Engine.MarkBankChanged(kRecallChangeSetB, kRecallBank);
            m_Engine.SendDeskMode();
            break;
        default: break;
    }
}

void CScreenMessageHandler::On(const MonitorTableMessage& message) {
    // The type byte is kept as byte 0 of the table, so the values start at byte 1.
    const ByteArray bytes = message.encode();
    std::copy(bytes.begin(), bytes.end(), m_Engine.GetMixSetup().audioCalTable.begin());
}

void CScreenMessageHandler::On(const MonitorTableItemMessage& message) {
    // Rows are 64 bytes long after the type byte: row 2, index 5 is byte 1 + 128 + 5 = 134. The
    // reference lets the same entry be compared and then written.
    std::uint8_t& stored =
        m_Engine.GetMixSetup().audioCalTable[1 + static_cast<std::size_t>(message.row) * 64 +
                                             static_cast<std::size_t>(message.index)];
    // A repeated value neither marks the setup as changed nor sends anything to a panel.
    if (stored == message.value) return;
    stored = message.value;
    m_Engine.SetMixSetupChanged();
    int panelId = PanelId::Monitor;
    int panelType = enMonitor;
    if (message.row <= 1) {
        // Rows 0 and 1 are spread over panels of eight: index 21 goes to panel 2, with bit 5 (mask
        // 0x20) in the send below.
        panelId = message.index / 8;
        panelType = enChannelBP;
    } else if (message.row == 2 || message.row == 7) {
        panelId = PanelId::Master;
        panelType = enRevAux;
    }
    const std::uint8_t value[] = {message.value};
    m_Engine.SendAudioCal(panelId, panelType, static_cast<std::uint8_t>(message.row),
                          static_cast<std::uint8_t>(1u << (message.index % 8)), value);
}

void CScreenMessageHandler::On(const EventMessage& message) {
    // Page events go straight to the engine; other event types go to the event handler.
    if (message.type == EventMessage::kDawPageType) {
        m_Engine.SendDawPageCommand(message.code);
    } else {
        m_Events.OnEvent(message);
    }
}

void CScreenMessageHandler::On(const ConverterConfigMessage& message) {
    // Holds the calling thread for 50 ms before the message is built and sent, so other work on
    // that thread waits too.
    platform::Clock::instance().sleep(std::chrono::milliseconds(kConverterPauseMs));
    // Payload byte n is record[n - 1].
    const auto& r = message.record;
    std::array<std::uint8_t, kConverterConfigBytes> console{};
    // Byte 0 keeps the zero it was initialised with.
    console[1] = kConverterConfigCommand;
    console[2] = message.panelId();
    console[3] = enAesFirewire;
    // From byte 4 on, record and console message use the same offsets. The record must not be
    // longer than the 20 bytes of the console message.
    std::copy(r.begin() + 4, r.end(), console.begin() + 4);
    m_Engine.SendConsoleMessage(console);
    if (m_Engine.IsConsoleTraceOn()) {
        char text[96];
        std::snprintf(text, sizeof text, "***nID:%d,  c %d, m %d, %d, %d, %d, %d", message.panelId(), r[18], r[17],
                      r[13], r[14], r[15], r[16]);
        m_Engine.Trace(text);
    }
    // The hold is timed from after the send, so the 50 ms pause does not shorten its 6000 ms.
    m_Engine.SetAesPanelHold(platform::tickCount(), kAesPanelHoldMs);
}

void CScreenMessageHandler::On(const Eq4BandMessage& message) {
    // As with the other EQ message, the previous values are fetched before they are overwritten,
    // for the sync step.
    const Eq4BandMessage before = m_Engine.GetEq4StateRecord(message.channel);
    m_Engine.SetEq4Values(message.values, message.channel, message.flags);
    m_Engine.SyncEq4BandParameters(before);
}

}  // namespace korvane
