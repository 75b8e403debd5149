#pragma once
// The seven parameter bytes of each of the 64 preamplifier channels (16 units of 4) as the DAW's
// preamp-control MIDI addresses them. Entry e = unit x 4 + channel; its byte k is parameter
// p = 0, 1, 2, 3, 4, 5, 9 for k = 0..6. On the wire the entry is MIDI channel unit / 2
// (status 0xB0 + unit / 2) and controller (unit odd ? 64 : 0) + channel x 16 + p.
//
// Byte 0 is the input (0 mic, 1 line; the DAW may also send 2), byte 6 the DAW's gain code, the
// others the five switches as the console's state flags carry them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

class CPreampParameterTable {
public:
    static constexpr int kUnits = 16;
    static constexpr int kChannels = 4;
    static constexpr int kEntries = kUnits * kChannels;
    static constexpr int kBytesPerEntry = 7;
    static constexpr std::size_t kSize = kEntries * kBytesPerEntry;  // 448
    static constexpr std::array<std::uint8_t, kBytesPerEntry> kParameterNumbers{0, 1, 2, 3, 4, 5, 9};
    static constexpr std::uint8_t kInputByte = 0;
    static constexpr std::uint8_t kGainByte = 6;
    static constexpr std::uint8_t kMaxInputValue = 2;

    // Where a controller message lands in the table.
    struct Address {
        int entry = 0;      // unit x 4 + channel
        int byteIndex = 0;  // 0..6
        int unit() const { return entry / kChannels; }
        int channel() const { return entry % kChannels; }
    };

    // The entry and byte a controller message addresses: status 0xB0-0xB7 and a parameter
    // number (controller mod 16) of 0-5 or 9; nothing otherwise.
    static std::optional<Address> Locate(std::uint8_t status, std::uint8_t controller);
    // The status and controller of byte k of an entry.
    static std::uint8_t StatusFor(int unit);
    static std::uint8_t ControllerFor(int unit, int channel, int byteIndex);

    // Stores the value when the message addresses a parameter and the value is one the
    // parameter takes (the input at most 2, the others any); true when it was stored.
    bool Store(std::uint8_t status, std::uint8_t controller, std::uint8_t value);
    void CopyFrom(const CPreampParameterTable& source) { m_Bytes = source.m_Bytes; }

    std::uint8_t Get(int entry, int byteIndex) const;
    void Set(int entry, int byteIndex, std::uint8_t value);
    const std::array<std::uint8_t, kSize>& Bytes() const { return m_Bytes; }

    // One entry's seven bytes, for traces: "unit 3 ch 0: 00 00 00 00 00 00 07".
    std::string DescribeEntry(int entry) const;

private:
    std::array<std::uint8_t, kSize> m_Bytes{};
};

}  // namespace korvane
