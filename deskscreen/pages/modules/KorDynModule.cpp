/*
 * Holds the dynamics state of every channel in one byte block and moves it between the engine's
 * records, the controls and the console socket. An incoming record is written into the block
 * first, and the controls are then redrawn from a message built out of it. A switch click changes
 * the block in the same way and sends the channel before the redraw. Meter readings live outside
 * the block and reach the screen through their own two hooks.
 */
#include "deskscreen/pages/modules/KorDynModule.h"

#include <algorithm>

#include "common/wire/EventMessage.h"
#include "deskscreen/pages/PageSink.h"

namespace korvane {

namespace {

int Bounded(int channel) { return std::clamp(channel, 0, CKorDynModule::kChannels - 1); }

// Byte offset of a word's low byte, with both arguments clamped so that it stays inside the
// records. Channel 2, word 3 gives 1 + 48 + 6 = 55; the last word, channel 75 word 11, starts at
// 1823 and ends just before the bypass bytes at 1825.
std::size_t WordAt(int channel, int word) {
    return 1 + static_cast<std::size_t>(Bounded(channel)) * CKorDynModule::kRecordBytes +
           static_cast<std::size_t>(std::clamp(word, 0, 11)) * 2;
}

}  // namespace

CKorDynModule::CKorDynModule(CPageSink& console) : m_ConsoleSocket(console) { m_Block[0] = DynBlockMessage::kType; }

CKorDynModule::~CKorDynModule() = default;

void CKorDynModule::SetKnobHolder(CGlobalKnobsNLeds* holder) {
    if (holder == m_pHolder) return;
    m_pHolder = holder;
    Refresh();
}

// Words are stored low byte first, whatever the byte order of the machine.
std::uint16_t CKorDynModule::GetWord(int channel, int word) const {
    const std::size_t at = WordAt(channel, word);
    return static_cast<std::uint16_t>(m_Block[at] | (m_Block[at + 1] << 8));
}

void CKorDynModule::SetWord(int channel, int word, std::uint16_t value) {
    const std::size_t at = WordAt(channel, word);
    m_Block[at] = static_cast<std::uint8_t>(value & 0xFF);
    m_Block[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t& CKorDynModule::CompBypass(int channel) { return m_Block[kCompBypassOffset + Bounded(channel)]; }

std::uint8_t& CKorDynModule::GateBypass(int channel) { return m_Block[kGateBypassOffset + Bounded(channel)]; }

bool CKorDynModule::IsBypassed(int channel) const {
    const int c = Bounded(channel);
    if (m_nView == Compressor) return m_Block[kCompBypassOffset + c] != 0;
    if (m_nView == Gate) return m_Block[kGateBypassOffset + c] != 0;
    return false;
}

// The row is the knob and the column the view: knob 1 in view 1 gives GateThreshold, which is word
// 2.
int CKorDynModule::KnobWord(int knob, int view) {
    static constexpr int kWords[3][2] = {{CompRatio, GateRange}, {CompThreshold, GateThreshold},
                                         {CompRelease, GateRelease}};
    if (knob < 0 || knob > 2 || view < 0 || view > 1) return -1;
    return kWords[knob][view];
}

DynChannelMessage CKorDynModule::MessageOf(int channel) const {
    const int c = Bounded(channel);
    DynChannelMessage message;
    message.channel = c;
    const auto* record = m_Block.data() + 1 + static_cast<std::size_t>(c) * kRecordBytes;
    std::copy(record, record + kRecordBytes, message.record.begin());
    // The view is the page's current one, even when the message is for another channel.
    message.view = m_nView;
    message.firstTableByte = m_Block[kCompBypassOffset + c];
    message.secondTableByte = m_Block[kGateBypassOffset + c];
    return message;
}

DynChannelMessage CKorDynModule::CurrentMessage() const { return MessageOf(m_nChannel); }

void CKorDynModule::SetChannelState(const DynChannelMessage& record) {
    // The decoder holds the channel to 0-75; a record built elsewhere is held here too.
    if (record.channel < 0 || record.channel >= kChannels) return;
    // View and channel must be set before the redraw, because CurrentMessage builds its message
    // from them.
    m_nView = record.view;
    m_nChannel = record.channel;
    auto* at = m_Block.data() + 1 + static_cast<std::size_t>(m_nChannel) * kRecordBytes;
    std::copy(record.record.begin(), record.record.end(), at);
    CompBypass(m_nChannel) = record.firstTableByte;
    GateBypass(m_nChannel) = record.secondTableByte;
    UpdateControls(CurrentMessage());
}

void CKorDynModule::SetStateBlock(const DynBlockMessage& record) {
    for (int c = 0; c < kChannels; ++c) {
        std::copy(record.records[c].begin(), record.records[c].end(),
                  m_Block.data() + 1 + static_cast<std::size_t>(c) * kRecordBytes);
        CompBypass(c) = record.firstTable[c];
        GateBypass(c) = record.secondTable[c];
    }
    UpdateControls(CurrentMessage());
}

void CKorDynModule::SetMeterData(std::span<const std::uint8_t> data) {
    if (data.size() < 2) return;
    const int bank = data[0];
    // Readings exist for channels 0-63 only: another bank never indexes the tables.
    if (bank >= kBanks) return;
    const std::uint8_t mask = data[1];
    // Marks the bank even when the mask is 0, so BankHasReadings can be true while its levels are
    // still zero.
    m_Readings.banks[bank] = 1;
    std::size_t next = 2;
    // One byte follows for each set mask bit, compressor level in the low four bits and expander
    // level in the high four. Data 02 05 93 21 sets channel 16 to comp 3 and exp 6 (9 is capped),
    // and channel 18 to comp 1 and exp 2.
    for (int j = 0; j < 8; ++j) {
        if ((mask & (1 << j)) == 0) continue;
        // When the data ends early, the levels read so far stay and the remaining channels keep
        // their old ones.
        if (next >= data.size()) break;
        const std::uint8_t x = data[next++];
        const int channel = bank * 8 + j;
        const auto comp = static_cast<std::uint8_t>(std::min<int>(x & 0x0F, kMaxLevel));
        const auto exp = static_cast<std::uint8_t>(std::min<int>(x >> 4, kMaxLevel));
        m_Readings.comp[channel] = comp;
        m_Readings.exp[channel] = exp;
        if (channel == m_nChannel) ShowCurrentLevels(comp, exp);
    }
    OnReadingsChanged();
}

void CKorDynModule::OnSwitchClicked(int id, int expState, int singleState, int doubleState) {
    // Each switch answers to two neighbouring ids; other ids only cause the redraw.
    if (id >= 2070 && id <= 2075) {
        const int c = m_nChannel;
        if (id <= 2071) {
            SetWord(c, Exp, expState == 0 ? 1 : 0);
        } else if (id <= 2073) {
            // The two arrow words are never both 1 after a click on either arrow: the clicked one
            // wins if lit, and the other keeps its lit state only if the clicked one is off. With
            // both states 0, a single arrow click stores 1 and 0.
            SetWord(c, SingleArrow, singleState == 0 ? 1 : 0);
            SetWord(c, DoubleArrow, singleState != 0 && doubleState == 0 ? 1 : 0);
        } else {
            SetWord(c, DoubleArrow, doubleState == 0 ? 1 : 0);
            SetWord(c, SingleArrow, singleState == 0 && doubleState != 0 ? 1 : 0);
        }
        SendChannel(c);
    }
    UpdateControls(CurrentMessage());
}

bool CKorDynModule::SendChannelMessage(CPageSink& socket, const DynChannelMessage& message) {
    return socket.Send(message.encode().span());
}

bool CKorDynModule::SendChannel(int channel) { return SendChannelMessage(m_ConsoleSocket, MessageOf(channel)); }

bool CKorDynModule::SendLinkCommand(std::int32_t command) {
    return m_ConsoleSocket.Send(EventMessage::withValue(kLinkEvent, command).encode().span());
}

bool CKorDynModule::SendLinkSetting(std::uint8_t setting, std::uint8_t value) {
    const std::uint8_t bytes[2] = {setting, value};
    return m_ConsoleSocket.Send(EventMessage::withBytes(kLinkEvent, bytes).encode().span());
}

bool CKorDynModule::SendViewChange() {
    return m_ConsoleSocket.Send(EventMessage::withBytes(kViewEvent, {}).encode().span());
}

}  // namespace korvane
