/*
 * Cuts a datagram into messages in one forward scan. Each turn of the loop either consumes a whole
 * message or stops, so the position always advances and never passes the end.
 */
#include "bridges/core/NetMidiDatagram.h"

#include <algorithm>

namespace korvane {

NetMidiDatagram::Split NetMidiDatagram::Parse(std::span<const std::uint8_t> datagram) {
    Split split;
    const std::size_t size = datagram.size();
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t b = datagram[at];
        if (b == 0xF0) {
            // F7 must come within the bytes received and within the longest message.
            const std::size_t reach = std::min(size, at + kMaxSysExLength);
            std::size_t end = at + 1;
            while (end < reach && datagram[end] != 0xF7) ++end;
            // No F7 was found before reach. With at 5 in a long datagram, reach is 27: an F7 at
            // index 26 closes a 22-byte message, one at 27 comes too late.
            if (end >= reach) {
                split.stop = Stop::SysExUnterminated;
                break;
            }
            split.messages.emplace_back(datagram.subspan(at, end + 1 - at));
            at = end + 1;
            continue;
        }
        if (size - at < kChannelMessageLength) {
            split.stop = Stop::TrailingFragment;
            break;
        }
        const auto message = datagram.subspan(at, kChannelMessageLength);
        if (std::equal(message.begin(), message.end(), kPing.begin()))
            ++split.pings;
        else
            split.messages.emplace_back(message);
        at += kChannelMessageLength;
    }
    return split;
}

}  // namespace korvane
