#pragma once
// The console link's own state: whether the firmware loader holds it (bootloading: the loop
// decodes nothing and no timed job writes to the panels) and the link timing message the panels
// are given (read from the settings at the start; the front panel changes and sends it).

#include <array>
#include <atomic>
#include <cstdint>

namespace korvane {

struct ConsoleLinkState {
    std::atomic<bool> bootloading{false};
    std::array<std::uint8_t, 20> linkTimingMessage{};
};

}  // namespace korvane
