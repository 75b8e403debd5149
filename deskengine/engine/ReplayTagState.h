#pragma once
// What MixEngine's replay tags set on the engine: the per-path flags (tag 19), its frame-rate
// code (38) and the function keys (74, 113).

#include <array>
#include <cstdint>

namespace korvane {

struct ReplayTagState {
    std::array<std::uint8_t, 132> pathFlags{};
    std::int32_t frameRateCode = 0;
    std::uint8_t functionKeysEnabled = 0;
    std::uint8_t functionKey = 0;
    // A function key came since the last automation message (a trim-window change).
    bool functionKeyFlag = false;
};

}  // namespace korvane
