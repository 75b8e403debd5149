/*
 * Keeps the EQ state of every channel in one byte block that the engine's records overwrite and
 * outgoing messages are built from. Applying a record updates the block before the controls are
 * redrawn, since UpdateControls takes no argument and has to work from the stored state. The block
 * accessors clamp the channel, whereas SetChannelState drops a record whose channel is out of
 * range.
 */
#include "deskscreen/pages/modules/KorEqModule.h"

#include <algorithm>
#include <cstring>

#include <fmt/printf.h>

#include "common/wire/EventMessage.h"
#include "deskscreen/pages/PageSink.h"

namespace korvane {

namespace {

int Bounded(int channel) { return std::clamp(channel, 0, CKorEqModule::kChannels - 1); }

}  // namespace

CKorEqModule::CKorEqModule(CPageSink& console) : m_ConsoleSocket(console) { m_Block[0] = EqBlockMessage::kType; }

CKorEqModule::~CKorEqModule() = default;

// Each group restarts its numbering at 1: channel 63 gives 64, channel 64 gives 8T1 and channel 75
// gives R4.
std::string CKorEqModule::ChannelLabel(int channel) {
    if (channel >= 0 && channel <= 63) return fmt::sprintf("%02d", channel + 1);
    if (channel >= 64 && channel <= 71) return fmt::sprintf("8T%d", channel - 63);
    if (channel >= 72 && channel <= 75) return fmt::sprintf("R%d", channel - 71);
    return {};
}

void CKorEqModule::SetKnobHolder(CGlobalKnobsNLeds* holder) {
    // Setting the same holder again does nothing, so the widgets are not borrowed twice; a null
    // holder that replaces another also goes through Refresh.
    if (holder == m_pHolder) return;
    m_pHolder = holder;
    Refresh();
}

// Returns a writable view into the block, not a copy, so it is valid only while the page exists.
// Channel 75 covers bytes 1051 to 1064, right before the bypass bytes.
std::span<std::uint8_t, CKorEqModule::kRecordBytes> CKorEqModule::ChannelRecord(int channel) {
    return std::span<std::uint8_t, kRecordBytes>(m_Block.data() + 1 + Bounded(channel) * kRecordBytes, kRecordBytes);
}

std::uint8_t& CKorEqModule::BypassByte(int channel) { return m_Block[kBypassOffset + Bounded(channel)]; }

std::uint16_t CKorEqModule::GetWord(int channel, int word) const {
    // Channel 1, word 6 lies at 1 + 14 + 12 = 27, low byte first.
    const std::size_t at = 1 + Bounded(channel) * kRecordBytes + std::clamp(word, 0, 6) * 2;
    return static_cast<std::uint16_t>(m_Block[at] | (m_Block[at + 1] << 8));
}

void CKorEqModule::SetWord(int channel, int word, std::uint16_t value) {
    const std::size_t at = 1 + Bounded(channel) * kRecordBytes + std::clamp(word, 0, 6) * 2;
    m_Block[at] = static_cast<std::uint8_t>(value & 0xFF);
    m_Block[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void CKorEqModule::SetChannelState(const EqChannelMessage& record) {
    if (record.channel < 0 || record.channel >= kChannels) return;
    const int channel = record.channel;
    m_nChannel = channel;
    std::copy(record.record.begin(), record.record.end(), ChannelRecord(channel).begin());
    BypassByte(channel) = record.tableByte;
    UpdateControls();
    ShowChannelLabel(ChannelLabel(channel));
}

void CKorEqModule::SetStateBlock(const EqBlockMessage& record) {
    for (int c = 0; c < kChannels; ++c) {
        std::copy(record.records[c].begin(), record.records[c].end(), ChannelRecord(c).begin());
        BypassByte(c) = record.table[c];
    }
    UpdateControls();
}

void CKorEqModule::OnHiqClicked(bool nowLit) {
    // The word has to be stored before sending, because SendChannel reads the record back from the
    // block.
    SetWord(m_nChannel, Hiq, nowLit ? 1 : 0);
    SendChannel(m_nChannel);
}

EqChannelMessage CKorEqModule::MakeChannelMessage(int channel, std::span<const std::uint8_t, kRecordBytes> record,
                                                  std::uint8_t bypass) {
    EqChannelMessage message;
    message.channel = channel;
    std::copy(record.begin(), record.end(), message.record.begin());
    message.tableByte = bypass;
    return message;
}

bool CKorEqModule::SendChannelMessage(CPageSink& socket, const EqChannelMessage& message) {
    return socket.Send(message.encode().span());
}

bool CKorEqModule::SendChannel(int channel) {
    // Clamped once here so that the channel number in the message matches the record and bypass
    // byte sent with it.
    const int c = Bounded(channel);
    return SendChannelMessage(m_ConsoleSocket, MakeChannelMessage(c, ChannelRecord(c), BypassByte(c)));
}

bool CKorEqModule::SendLinkCommand(std::int32_t command) {
    return m_ConsoleSocket.Send(EventMessage::withValue(kLinkEvent, command).encode().span());
}

bool CKorEqModule::SendLinkSetting(std::uint8_t setting, std::uint8_t value) {
    const std::uint8_t bytes[2] = {setting, value};
    return m_ConsoleSocket.Send(EventMessage::withBytes(kLinkEvent, bytes).encode().span());
}

}  // namespace korvane
