#pragma once
// A replay frame as MixEngine sends it with every one of the engine's 76 paths in replay, for the
// benchmarks that carry or apply whole frames: each path's two fader levels and the large fader's
// cut (tag 0), then the null directions of the phase's quarter of the paths (tag 115). Tag 2,
// which ends the frame, is the sender's.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"

namespace korvane::benchframes {

constexpr int kPaths = 76;

inline std::vector<ByteArray> ReplayFrameTags(std::int16_t level) {
    std::vector<ByteArray> tags;
    const auto value = [&tags](int path, int section, int parameter, std::int16_t v) {
        const std::uint32_t address = static_cast<std::uint32_t>(path) | static_cast<std::uint32_t>(section) << 16 |
                                      static_cast<std::uint32_t>(parameter) << 24;
        std::uint8_t block[6];
        std::memcpy(block, &address, 4);
        std::memcpy(block + 4, &v, 2);
        tags.push_back(AutomationTags::encode(ReplayTag::replay_event, {std::span<const std::uint8_t>(block)}));
    };
    for (int path = 0; path < kPaths; ++path) {
        value(path, 0, 0, level);
        value(path, 1, 0, level);
        value(path, 0, 2, static_cast<std::int16_t>(path & 1));
    }
    for (int path = 0; path < kPaths; path += 4) {
        for (std::uint8_t process = 0; process < 2; ++process) {
            const std::uint8_t block[4] = {static_cast<std::uint8_t>(path), 0, process, 4};
            tags.push_back(
                AutomationTags::encode(ReplayTag::autom_null_directions, {std::span<const std::uint8_t>(block)}));
        }
    }
    return tags;
}

}  // namespace korvane::benchframes
