#pragma once
// Which console channels the plug-in host has taken and how they are grouped: a 65-bit mask
// (channels 0-63 and 64, the master strip), and per channel the span of the group it heads and
// the first channel of its group. The 168 bytes are also the payload of the host's block type 6.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvane {

class CPluginChannelMap {
public:
    static constexpr int kChannels = 65;
    static constexpr std::size_t kSize = 168;

    CPluginChannelMap() { Reset(); }

    // No channel given; every channel a group of one.
    void Reset();
    // The first channel of the channel's group for 0-63; any other channel unchanged.
    int Lookup(int channel) const;
    // The mask bit; channels above 64 count as 64, a negative channel is never given.
    bool IsSet(int channel) const;
    // The span of channel 0-64 (0 outside).
    int Span(int channel) const;
    void SetBit(int channel, bool on);

    std::array<std::uint8_t, kSize> Encode() const;
    // A map as the host sent it, or nullopt with the reason when a first channel lies beyond 64,
    // a group runs past channel 64 or the mask names a channel beyond 64.
    static std::optional<CPluginChannelMap> Decode(std::span<const std::uint8_t, kSize> bytes, std::string& why);

    bool operator==(const CPluginChannelMap&) const = default;

    std::array<std::uint64_t, 2> m_Mask{};
    std::array<std::uint8_t, kChannels> m_Span{};
    std::array<std::uint8_t, 8> m_Reserved{};
    std::array<std::uint8_t, kChannels> m_First{};
};

}  // namespace korvane
