#pragma once
// What the console link's requests and files take from the hardware description's path mode:
// modes 0, 1 and 2 give 1, 1 and 4 engines and 256, 500 and 2000 paths.

#include <array>

#include "common/registry/MaxPathSize.h"

namespace korvane {

inline int CurrentPathMode() {
    CMaxPathSize size;
    size.Init();
    const int mode = size.GetPathMode();
    return mode >= 0 && mode <= 2 ? mode : 0;
}

inline int EnginesOfPathMode(int mode) {
    constexpr std::array<int, 3> kEngines{1, 1, 4};
    return kEngines[static_cast<std::size_t>(mode >= 0 && mode <= 2 ? mode : 0)];
}

inline int PathsOfPathMode(int mode) {
    constexpr std::array<int, 3> kPaths{256, 500, 2000};
    return kPaths[static_cast<std::size_t>(mode >= 0 && mode <= 2 ? mode : 0)];
}

}  // namespace korvane
