/*
 * Cuts a DAW datagram into single MIDI messages by moving an offset through it, and picks up the
 * state of the link on the way. Connection answers set HostConnected, while device queries clear
 * it and raise an event; these members are atomics or events because the port's watchdog thread
 * uses them too.
 */
#include "bridges/mcu/McuReceiveRule.h"

#include <algorithm>

#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kMeter = 0xD0;

bool IsMackieHeader(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 5 && bytes[0] == kSysEx && bytes[1] == 0x00 && bytes[2] == 0x00 && bytes[3] == 0x66 &&
           (bytes[4] == 0x14 || bytes[4] == 0x15);
}

}  // namespace

bool CMcuReceiveRule::IsLogicReply(std::span<const std::uint8_t> bytes) {
    // The length is tested first because bytes up to index 12 are read. Bytes 6, 7 and 13 to 17
    // are not looked at.
    if (bytes.size() < kReplyLength || !IsMackieHeader(bytes)) return false;
    if (bytes[5] != 0x02 && bytes[5] != 0x13) return false;
    if (bytes[8] != 'V' || bytes[9] != 'e' || bytes[10] != 'l' || bytes[11] != 'k') return false;
    return bytes[12] >= '1' && bytes[12] <= '6';
}

bool CMcuReceiveRule::IsDeviceQuery(std::span<const std::uint8_t> message) {
    // The exact length keeps a longer SysEx with the same command byte from counting as a query.
    return message.size() == 7 && IsMackieHeader(message) && message[5] == 0x00 && message[6] == kSysExEnd;
}

void CMcuReceiveRule::Split(std::span<const std::uint8_t> datagram, std::vector<ByteArray>& messages) {
    SplitDatagram(datagram, messages);
}

CMcuReceiveRule::Stop CMcuReceiveRule::SplitDatagram(std::span<const std::uint8_t> datagram,
                                                     std::vector<ByteArray>& messages) {
    LastHeardMs = platform::uptimeMs();
    std::size_t at = 0;
    while (at < datagram.size()) {
        const auto rest = datagram.subspan(at);
        const std::uint8_t status = rest[0];
        if (status == kSysEx) {
            if (m_Variant.replyNamesSerial && IsLogicReply(rest)) {
                HostConnected = 1;
                // The reply is stepped over by its fixed length, without a search for its F7.
                at += kReplyLength;
                continue;
            }
            // With 300 bytes left only the first 222 are searched, so the F7 must stand at index
            // 221 or before.
            const std::size_t reach = std::min(rest.size(), kMaxSysEx);
            const auto end = std::find(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(reach), kSysExEnd);
            if (end == rest.begin() + static_cast<std::ptrdiff_t>(reach)) return Stop::SysExUnterminated;
            const std::size_t length = static_cast<std::size_t>(end - rest.begin()) + 1;
            // Tested before the header check below: a query carries the same header and would
            // otherwise set HostConnected instead of clearing it.
            if (IsDeviceQuery(rest.first(length))) {
                HostConnected = 0;
                DeviceQueries.fetch_add(1);
                DeviceQueried.set();
                at += length;
                continue;
            }
            if (!m_Variant.replyNamesSerial && IsMackieHeader(rest.first(length))) HostConnected = 1;
            messages.emplace_back(rest.first(length));
            at += length;
            continue;
        }
        // Whatever is not F0 or D0 counts as three bytes, so 90 5E 7F D0 2C splits into a note of
        // three bytes and a meter of two.
        const std::size_t length = status == kMeter ? 2 : 3;
        if (rest.size() < length) return Stop::TrailingFragment;
        messages.emplace_back(rest.first(length));
        at += length;
    }
    return Stop::Complete;
}

}  // namespace korvane
