#pragma once
// The frames PreampLink writes to the Q290 preamplifier units on their serial line. Every frame
// starts with the unit's address byte 0x81 + unit and ends with 0xFF; the bytes between are
// 7-bit. A checksum is the sum of the bytes after the code byte, modulo 128.
//
//   0x09 poll              A 09 FF
//   0x14 settings request  A 14 FF
//   0x11 mic byte          A 11 channel byte 7F checksum FF
//   0x41 line byte         A 41 channel byte 7F checksum FF
//   0x13 status byte       A 13 channel byte checksum FF
//   0x17 assignment        A 17 number checksum FF

#include <cstdint>
#include <optional>
#include <span>

#include "common/wire/ByteArray.h"

namespace korvane {

class PreampCommandFrame {
public:
    static constexpr std::uint8_t kAddressBase = 0x81;
    static constexpr std::uint8_t kEnd = 0xFF;
    static constexpr std::uint8_t kSeparator = 0x7F;
    static constexpr std::uint8_t kPoll = 0x09;
    static constexpr std::uint8_t kSettingsRequest = 0x14;
    static constexpr std::uint8_t kMicByte = 0x11;
    static constexpr std::uint8_t kLineByte = 0x41;
    static constexpr std::uint8_t kStatusByte = 0x13;
    static constexpr std::uint8_t kAssignment = 0x17;
    // Replies to a poll.
    static constexpr std::uint8_t kLevelsReply = 0x44;
    static constexpr std::uint8_t kChangedReply = 0x46;
    static constexpr std::uint8_t kStartedReply = 0x05;
    static constexpr int kUnits = 16;

    static std::uint8_t Address(int unit) { return static_cast<std::uint8_t>(kAddressBase + unit); }
    static ByteArray Poll(int unit);
    static ByteArray SettingsRequest(int unit);
    // The setting frame of a command; nothing for another code or a unit above 15.
    static std::optional<ByteArray> Command(int unit, std::uint8_t code, std::uint8_t channel, std::uint8_t value);
    // The sum of the bytes, modulo 128.
    static std::uint8_t Checksum(std::span<const std::uint8_t> bytes);
};

}  // namespace korvane
