#pragma once
// The packets of the preamplifier links. PreampLink (the Q290 units' serial line) meets DeskEngine
// on port 5509 and DeskScreen on port 5510: DeskEngine sends 4-byte control packets, PreampLink
// answers with 21-byte status records. PreampHuiLink meets DeskEngine on port 5511: DeskEngine
// sends a channel's state, PreampHuiLink a DAW's change of one parameter.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/wire/ByteArray.h"
#include "common/wire/WireResult.h"

namespace korvane {

inline constexpr int kPreampUnits = 16;
inline constexpr int kPreampChannels = 4;

// One channel's settings as its mic, line and status bytes carry them (7-bit bytes).
struct PreampChannelSettings {
    bool mic = false;            // status bit 5: mic input, else line
    std::uint8_t micGain = 0;    // 0..10, the mic byte's low nibble minus 3
    std::array<bool, 3> micSwitches{};     // mic byte bits 4, 5, 6
    std::uint8_t lineGain = 0;   // 0..4, the line byte's low nibble minus 3
    std::array<bool, 2> lineSwitches{};    // line byte bits 5, 6
    std::array<bool, 3> statusSwitches{};  // status byte bits 3, 4, 6
    std::uint8_t statusValue = 3;          // status byte bits 0-2

    // A gain or value beyond its range throws std::invalid_argument.
    std::uint8_t micByte() const;
    std::uint8_t lineByte() const;
    std::uint8_t statusByte() const;
    // A gain field outside its range reads as step 0.
    static PreampChannelSettings fromBytes(std::uint8_t micByte, std::uint8_t lineByte, std::uint8_t statusByte);

    bool operator==(const PreampChannelSettings&) const = default;
};

// A unit's 19-byte settings block: per channel c the mic byte at 3c, the separator 0x7F at 3c + 1
// and the line byte at 3c + 2; the status bytes at 12..15; two further bytes; the checksum.
struct PreampSettingsBlock {
    static constexpr std::size_t kBytes = 19;
    std::array<PreampChannelSettings, kPreampChannels> channels{};
    std::array<std::uint8_t, 2> further{};

    std::array<std::uint8_t, kBytes> bytes() const;
    static PreampSettingsBlock fromBytes(std::span<const std::uint8_t, kBytes> bytes);
    // The sum of the first 18 bytes, each taken modulo 128, modulo 128.
    static std::uint8_t checksum(std::span<const std::uint8_t> first18);

    bool operator==(const PreampSettingsBlock&) const = default;
};

// DeskEngine to PreampLink: [unit][code][channel][value].
struct PreampControlPacket {
    static constexpr std::size_t kLength = 4;
    static constexpr std::uint8_t kMicByte = 0x11;
    static constexpr std::uint8_t kLineByte = 0x41;
    static constexpr std::uint8_t kStatusByte = 0x13;
    static constexpr std::uint8_t kAssignment = 0x17;  // channel 0, value the 1-based block of four channels
    static constexpr std::uint8_t kPausePolling = 0xAA;

    std::uint8_t unit = 0;     // 0..15
    std::uint8_t code = 0;     // other codes are taken and ignored by PreampLink
    std::uint8_t channel = 0;  // 0..3
    std::uint8_t value = 0;

    ByteArray encode() const;
    static WireResult<PreampControlPacket> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const PreampControlPacket&) const = default;
};

// PreampLink to DeskEngine and DeskScreen: [unit][kind][19 data bytes].
struct PreampStatusRecord {
    static constexpr std::size_t kLength = 21;
    enum Kind : std::uint8_t { Presence = 2, Meters = 3, Settings = 4 };

    std::uint8_t unit = 0;  // 0..15
    std::uint8_t kind = Presence;
    std::array<std::uint8_t, 19> data{};

    static PreampStatusRecord presence(std::uint8_t unit, bool found);
    static PreampStatusRecord meters(std::uint8_t unit, std::array<std::uint8_t, 4> levels, std::uint8_t checksum);
    static PreampStatusRecord settings(std::uint8_t unit, const PreampSettingsBlock& block);

    bool found() const { return data[0] == 1; }
    std::array<std::uint8_t, 4> levels() const { return {data[0], data[1], data[2], data[3]}; }
    PreampSettingsBlock settingsBlock() const;

    ByteArray encode() const;
    // Refuses another length and a unit of 16 or more; other kinds pass (readers ignore them).
    static WireResult<PreampStatusRecord> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const PreampStatusRecord&) const = default;
};

// DeskEngine to PreampHuiLink: a channel's state flags and gain step.
struct PreampStatePacket {
    static constexpr std::size_t kLength = 4;
    static constexpr std::uint8_t kMicInput = 0x20;

    std::uint8_t unit = 0;     // 0..15
    std::uint8_t channel = 0;  // 0..3
    std::uint8_t flags = 0;    // 0x20 mic input; 0x01, 0x02, 0x04, 0x08, 0x10 the five switches
    std::uint8_t gainStep = 0; // 0..14

    ByteArray encode() const;
    static WireResult<PreampStatePacket> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const PreampStatePacket&) const = default;
};

// PreampHuiLink to DeskEngine: the DAW changed one parameter of a channel.
struct PreampChangePacket {
    static constexpr std::size_t kLength = 4;
    static constexpr std::uint8_t kInputKind = 5;
    static constexpr std::uint8_t kGainKind = 11;

    std::uint8_t unit = 0;     // 0..15
    std::uint8_t channel = 0;  // 0..3
    std::uint8_t kind = 0;     // 5 + the parameter byte: 5 input .. 10, 11 gain (as a console gain step)
    std::uint8_t value = 0;

    ByteArray encode() const;
    static WireResult<PreampChangePacket> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const PreampChangePacket&) const = default;
};

}  // namespace korvane
