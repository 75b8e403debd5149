#pragma once
// The HUI messages a DAW sends a surface, as bytes (each one MIDI message; a datagram may carry
// several one after another): lamps by zone and port, fader positions, V-pot rings, meters,
// strip names, display lines and timecode. The DAW simulator's HUI dialect.

#include <cstdint>
#include <string_view>

#include "common/wire/ByteArray.h"

namespace korvane::testkit {

class HuiMessages {
public:
    static ByteArray ping() { return {0x90, 0x00, 0x00}; }
    // B0 0C zone, B0 2C (0x40 when on | port): two messages.
    static ByteArray lamp(std::uint8_t zone, std::uint8_t port, bool on);
    // A 14-bit fader position as B0 0s high, B0 2s low.
    static ByteArray fader(std::uint8_t strip, std::uint16_t position);
    // B0 1s value (the ring's low 4 bits).
    static ByteArray vpotRing(std::uint8_t strip, std::uint8_t value);
    // A0 strip (side << 4 | level); side 0 left, 1 right.
    static ByteArray meter(std::uint8_t strip, std::uint8_t side, std::uint8_t level);
    // F0 00 00 66 05 00 10 strip c1 c2 c3 c4 F7: a 4-character strip name (strip 8: the
    // assignment display).
    static ByteArray stripName(std::uint8_t strip, std::string_view fourCharacters);
    // F0 00 00 66 05 00 12 zone text F7: a zone of the large display.
    static ByteArray displayZone(std::uint8_t zone, std::string_view text);
    // F0 00 00 66 05 00 11 digits F7, digit 0 first.
    static ByteArray timecode(std::initializer_list<std::uint8_t> digits);

    // Faults: a message cut short at the end of a datagram, system exclusive without F7, one
    // longer than a surface reads (23 bytes), and bytes that begin no message.
    static ByteArray trailingFragment() { return {0xB0, 0x0C}; }
    static ByteArray sysExWithoutF7() { return {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x00, 0x41}; }
    static ByteArray sysExTooLong();
    static ByteArray strayBytes() { return {0x7F, 0x7F, 0x7F}; }
};

}  // namespace korvane::testkit
