/*
 * Keeps the channel mask, group spans and group heads of a plug-in host and converts them to and
 * from a fixed 168-byte block. Decode copies the bytes in first and checks them afterwards, so a
 * map it returns can be used by the lookups without further range checks. A span of 0 passes, and
 * marks a channel that heads no group.
 */
#include "deskengine/links/PluginChannelMap.h"

#include <cstring>

namespace korvane {

void CPluginChannelMap::Reset() {
    m_Mask = {};
    m_Reserved = {};
    for (int c = 0; c < kChannels; ++c) {
        m_Span[static_cast<std::size_t>(c)] = 1;
        m_First[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
    }
}

int CPluginChannelMap::Lookup(int channel) const {
    return channel >= 0 && channel < 64 ? m_First[static_cast<std::size_t>(channel)] : channel;
}

bool CPluginChannelMap::IsSet(int channel) const {
    if (channel < 0) return false;
    if (channel > 64) channel = 64;
    // Channel 64 lands in the second word at bit 0.
    return (m_Mask[static_cast<std::size_t>(channel / 64)] >> (channel % 64) & 1) != 0;
}

int CPluginChannelMap::Span(int channel) const {
    return channel >= 0 && channel < kChannels ? m_Span[static_cast<std::size_t>(channel)] : 0;
}

void CPluginChannelMap::SetBit(int channel, bool on) {
    if (channel < 0 || channel > 64) return;
    const std::uint64_t bit = std::uint64_t{1} << (channel % 64);
    auto& word = m_Mask[static_cast<std::size_t>(channel / 64)];
    word = on ? word | bit : word & ~bit;
}

std::array<std::uint8_t, CPluginChannelMap::kSize> CPluginChannelMap::Encode() const {
    std::array<std::uint8_t, kSize> out{};
    std::memcpy(out.data(), m_Mask.data(), 16);
    // The spans fill bytes 16 to 80 and the first channels 96 to 160; the gaps after them stay
    // zero because the array starts out zeroed.
    std::memcpy(out.data() + 16, m_Span.data(), kChannels);
    std::memcpy(out.data() + 88, m_Reserved.data(), 8);
    std::memcpy(out.data() + 96, m_First.data(), kChannels);
    return out;
}

std::optional<CPluginChannelMap> CPluginChannelMap::Decode(std::span<const std::uint8_t, kSize> bytes,
                                                           std::string& why) {
    CPluginChannelMap m;
    std::memcpy(m.m_Mask.data(), bytes.data(), 16);
    std::memcpy(m.m_Span.data(), bytes.data() + 16, kChannels);
    std::memcpy(m.m_Reserved.data(), bytes.data() + 88, 8);
    std::memcpy(m.m_First.data(), bytes.data() + 96, kChannels);
    if ((m.m_Mask[1] & ~std::uint64_t{1}) != 0) {
        why = "the mask names channels beyond 64";
        return std::nullopt;
    }
    for (int c = 0; c < kChannels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (m.m_First[i] > 64) {
            why = "channel " + std::to_string(c) + "'s first channel " + std::to_string(m.m_First[i]) + " beyond 64";
            return std::nullopt;
        }
        // A group may end on channel 64 itself: channel 60 with a span of 5 gives 65 and passes, a
        // span of 6 gives 66 and is refused.
        if (c + m.m_Span[i] > 65) {
            why = "channel " + std::to_string(c) + "'s group of " + std::to_string(m.m_Span[i]) + " runs beyond 64";
            return std::nullopt;
        }
    }
    return m;
}

}  // namespace korvane
