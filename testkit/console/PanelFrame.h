#pragma once
// The frame that carries a console message on a panel link: the start byte, the message bytes
// with the escape byte before each byte from 0xC8 to 0xCA, the end byte. No checksum: a reader
// checks the length byte against the bytes it received. The simulator's own codec, kept apart
// from the engine's so that each checks the other.

#include <cstdint>
#include <span>
#include <vector>

namespace korvane::testkit {

class PanelFrame {
public:
    static constexpr std::uint8_t kStart = 0xC8;
    static constexpr std::uint8_t kEnd = 0xC9;
    static constexpr std::uint8_t kEscape = 0xCA;
    // Message bytes a frame carries at most.
    static constexpr std::size_t kMaxMessage = 64;

    static bool needsEscape(std::uint8_t byte) { return byte >= kStart && byte <= kEscape; }

    // The frame of the message as it stands: byte 0 goes out as the caller left it. Throws
    // std::length_error for more than kMaxMessage bytes.
    static std::vector<std::uint8_t> encode(std::span<const std::uint8_t> message);
    // The message bytes escaped, without start or end byte.
    static void appendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);
};

}  // namespace korvane::testkit
