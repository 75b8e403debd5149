/*
 * Gives access to the 16-bit words of a four-band EQ record and sends the working copy or link
 * events through the page's socket. Edits go into the working copy with SetWord before
 * SendWorkingCopy encodes it whole.
 */
#include "deskscreen/pages/modules/EQ4BandWnd.h"

#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"

namespace korvane {

CEQ4BandWnd::CEQ4BandWnd(CPageSink& console) : m_ConsoleSocket(console) {}

CEQ4BandWnd::~CEQ4BandWnd() = default;

// Words are signed, low byte first: bytes 254 and 255 read as -2. An index outside the record
// reads as 0.
int CEQ4BandWnd::GetWord(const Eq4BandMessage& record, int word) {
    if (word < 0 || word > HiPeak) return 0;
    return static_cast<std::int16_t>(record.values[word * 2] | (record.values[word * 2 + 1] << 8));
}

void CEQ4BandWnd::SetWord(Eq4BandMessage& record, int word, int value) {
    if (word < 0 || word > HiPeak) return;
    // Keeps the low 16 bits, so -2 becomes 65534 and GetWord gives -2 back.
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    record.values[word * 2] = static_cast<std::uint8_t>(v & 0xFF);
    record.values[word * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
}

Eq4BandMessage CEQ4BandWnd::NeutralState(int channel) {
    Eq4BandMessage record;
    record.channel = channel;
    // Relies on the gain and frequency words being numbered 0-7 without a gap.
    for (int word = LoGain; word <= HiFreq; ++word) SetWord(record, word, kNeutral);
    return record;
}

bool CEQ4BandWnd::SendWorkingCopy() {
    return m_ConsoleSocket.Send(m_Working.encode().span());
}

bool CEQ4BandWnd::SendLinkCommand(std::int32_t command) {
    return m_ConsoleSocket.Send(EventMessage::withValue(kLinkEvent, command).encode().span());
}

bool CEQ4BandWnd::SendLinkSetting(std::uint8_t setting, std::uint8_t value) {
    const std::uint8_t bytes[2] = {setting, value};
    return m_ConsoleSocket.Send(EventMessage::withBytes(kLinkEvent, bytes).encode().span());
}

}  // namespace korvane
