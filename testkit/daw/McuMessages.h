#pragma once
// The Mackie Control messages a DAW sends a surface, as bytes: LCD texts, V-pot rings, timecode
// and assignment digits, note lamps, channel-pressure meters, pitch-bend faders, and the DAW's
// answer to a surface's host connection query. The DAW simulator's Mackie Control dialect.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/wire/ByteArray.h"

namespace korvane::testkit {

class McuMessages {
public:
    // F0 00 00 66 14 12 offset text F7.
    static ByteArray lcd(std::uint8_t offset, std::string_view text);
    // B0 3s value.
    static ByteArray vpotRing(std::uint8_t strip, std::uint8_t value);
    // B0 (or BF on channel 16) controller 0x40-0x49, value.
    static ByteArray timecodeDigit(std::uint8_t controller, std::uint8_t value, bool channel16 = false);
    // B0 4B left, B0 4A right: two messages.
    static ByteArray assignDigits(std::uint8_t left, std::uint8_t right);
    // 90 note velocity.
    static ByteArray noteLamp(std::uint8_t note, std::uint8_t velocity);
    // D0 (strip << 4 | level).
    static ByteArray meter(std::uint8_t strip, std::uint8_t level);
    // E0+strip lsb msb.
    static ByteArray fader(std::uint8_t strip, std::uint8_t lsb, std::uint8_t msb);

    // The DAW's device query: F0 00 00 66 device 00 F7.
    static ByteArray deviceQuery(std::uint8_t device);

    // The 7-byte serial of a surface's host connection query (F0 00 00 66 dd 01 serial code F7,
    // 18 bytes); nothing for any other message.
    static std::optional<ByteArray> hostQuerySerial(std::span<const std::uint8_t> message);
    // The DAW's connection reply to a query: F0 00 00 66 dd 02 serial code F7 (18 bytes).
    static ByteArray connectionReply(std::span<const std::uint8_t> query);
};

}  // namespace korvane::testkit
