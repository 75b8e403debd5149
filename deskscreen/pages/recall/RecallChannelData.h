#pragma once
// The elements of a recall data set's two arrays: a channel's configuration (8 bytes) in the desk
// header and a channel's recall record (132 bytes). Their contents are carried as they are.

#include <array>
#include <cstdint>

namespace korvane {

struct ChannelConfigInfo {
    std::array<std::uint8_t, 8> bytes{};
    bool operator==(const ChannelConfigInfo&) const = default;
};

struct RecallChannelData {
    std::array<std::uint8_t, 132> bytes{};
    bool operator==(const RecallChannelData&) const = default;
};

}  // namespace korvane
