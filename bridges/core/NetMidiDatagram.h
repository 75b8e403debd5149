#pragma once
// Network MIDI as the DAW bridges exchange it with the DAW's network MIDI driver: raw MIDI bytes
// in UDP datagrams to group 225.0.0.37, port 21928 + the surface's MIDI channel. A datagram holds
// whole messages one after another, without running status: system exclusive F0 ... F7 (at most
// 22 bytes) and 3-byte channel messages. The DAW pings a HUI surface with 90 00 00; the surface
// answers 90 00 7F.
//
// Split is the pure step of a receive: the messages of one datagram, in order, and the pings
// among them. It reads only the bytes received: a system exclusive message whose F7 is out of
// reach ends the datagram, and so does a trailing fragment of fewer than 3 bytes; the messages
// before either stay.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/wire/ByteArray.h"

namespace korvane {

class NetMidiDatagram {
public:
    static constexpr int kBasePort = 21928;
    static constexpr int kHighestUdpPort = 65535;
    static constexpr std::string_view kGroup = "225.0.0.37";
    // The longest datagram a bridge reads.
    static constexpr std::size_t kMaxBytes = 10000;
    // A system exclusive message is F0, at most 20 bytes, F7.
    static constexpr std::size_t kMaxSysExLength = 22;
    static constexpr std::size_t kChannelMessageLength = 3;
    static constexpr std::array<std::uint8_t, 3> kPing{0x90, 0x00, 0x00};
    static constexpr std::array<std::uint8_t, 3> kPingAnswer{0x90, 0x00, 0x7F};

    // Why a split ended before the last byte.
    enum class Stop { Complete, SysExUnterminated, TrailingFragment };

    struct Split {
        std::vector<ByteArray> messages;  // every message but the pings, in datagram order
        int pings = 0;
        Stop stop = Stop::Complete;
    };

    // The UDP port (before the suite's offset) of a surface's MIDI channel.
    static int PortForChannel(int channel) { return kBasePort + channel; }
    // Whether a MIDI channel names a UDP port that exists (21928 + channel within 1-65535).
    static bool IsValidChannel(int channel) {
        return channel >= 0 && static_cast<long long>(kBasePort) + channel <= kHighestUdpPort;
    }

    static Split Parse(std::span<const std::uint8_t> datagram);
};

}  // namespace korvane
