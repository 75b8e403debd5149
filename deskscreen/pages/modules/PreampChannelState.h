#pragma once
// One channel of a Q290 microphone-preamplifier rack as the preamplifier page keeps it: the
// 12-byte record the screen and the engine exchange (event 22 from the engine, event 24 to it),
// and the three parameter bytes (mic 17, status 19, line 65) in which PreampLink reports a
// rack and the page commands a change. The bytes themselves are common/wire's
// PreampChannelSettings; this record is the screen's one-byte-a-field form of them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/wire/PreampPackets.h"

namespace korvane {

struct PreampChannelState {
    static constexpr std::size_t kBytes = 12;
    static constexpr int kMaxMicStep = 10;
    static constexpr int kMaxLineStep = 4;
    // The parameter numbers of the three bytes.
    static constexpr std::uint8_t kMicParameter = PreampControlPacket::kMicByte;        // 17
    static constexpr std::uint8_t kStatusParameter = PreampControlPacket::kStatusByte;  // 19
    static constexpr std::uint8_t kLineParameter = PreampControlPacket::kLineByte;      // 65
    // The record's fields, one byte each.
    enum Field : std::size_t {
        Input = 0,      // 1 mic, 0 line
        MicGain = 1,    // 0-10: 20 + 5 x step dB
        Phantom = 2,    // 48V
        MicPhase = 3,
        Pad = 4,        // -20
        MicInsert = 5,
        LoZ = 6,
        LineGain = 7,   // 0-4: 5 x step dB
        LineInsert = 8,
        LinePhase = 9,
        StatusBit4 = 10,
        StatusLow = 11,  // status bits 0-2
    };
    // The operator's changes that send parameters.
    enum class Change { InputToggled, Phantom, Pad, Phase, LoZ, Insert, MicGain, LineGain };

    std::array<std::uint8_t, kBytes> bytes{};

    bool IsMic() const { return bytes[Input] == 1; }
    // A step outside its range reads as 0 (shown and sent as 0).
    int MicStep() const { return bytes[MicGain] <= kMaxMicStep ? bytes[MicGain] : 0; }
    int LineStep() const { return bytes[LineGain] <= kMaxLineStep ? bytes[LineGain] : 0; }

    std::uint8_t MicByte() const;
    // 0x03 with the mic, Lo Z and INS bits; the screen never sets bit 4 or other low bits.
    std::uint8_t StatusByte() const;
    std::uint8_t LineByte() const;
    std::uint8_t ParameterByte(std::uint8_t parameter) const;

    // A kind-4 report's 16 bytes: per channel c the mic byte at 3c, a byte not used here, the
    // line byte at 3c + 2, then the status bytes at 12 + c.
    static std::array<PreampChannelState, 4> DecodeSwitchStates(std::span<const std::uint8_t> report);
    // The parameters to send after the change, in order (the state is the one after it).
    std::vector<std::uint8_t> ParametersAfter(Change change) const;

    bool operator==(const PreampChannelState&) const = default;
};

}  // namespace korvane
