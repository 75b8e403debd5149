#pragma once
// What the console offers the plug-in host: its channels, the banks with section panels and the
// interface version. Sent before every connection; 44 bytes on the wire (PluginFrame).

#include <array>
#include <cstdint>

namespace KCP {

struct DeskUsage {
    static constexpr std::size_t kSize = 44;

    std::uint32_t reserved0 = 0;
    std::int32_t channelCount = 0;
    // Bit n of word 0 = channel n (0-63); bit 0 of word 1 = channel 64.
    std::array<std::uint64_t, 2> stripChannels{};
    std::uint8_t dynamicsBanks = 0;
    std::uint8_t eqBanks = 0;
    std::uint8_t eq4BandBanks = 0;
    std::uint8_t reserved27 = 0;
    double version = 0.0;
    std::uint32_t build = 0;

    std::array<std::uint8_t, kSize> Encode() const;
    bool operator==(const DeskUsage&) const = default;
};

}  // namespace KCP
