#pragma once
// A four-byte message of the socket link.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace korvane {

struct QuadPacket {
    // All four bytes 0xFF.
    QuadPacket() : bytes{0xFF, 0xFF, 0xFF, 0xFF} {}
    explicit QuadPacket(std::span<const std::uint8_t, 4> from) : bytes{from[0], from[1], from[2], from[3]} {}
    QuadPacket(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) : bytes{b0, b1, b2, b3} {}
    // Two bytes, then the value little-endian in bytes 2 and 3.
    QuadPacket(std::uint8_t b0, std::uint8_t b1, std::uint16_t value)
        : bytes{b0, b1, static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)} {}

    // "0a 01 ff 00 ": each byte as two lower-case hex digits and a blank.
    std::string describe() const;

    bool operator==(const QuadPacket&) const = default;

    std::array<std::uint8_t, 4> bytes;
};

}  // namespace korvane
