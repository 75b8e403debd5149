#pragma once
// A window rectangle as the settings store it: edges in screen pixels, right and bottom
// exclusive. Kept free of any GUI library so that the registry objects need none.

#include <cstdint>

namespace korvane {

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool operator==(const Rect&) const = default;
};

}  // namespace korvane
