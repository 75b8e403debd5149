#pragma once
// The engine's record of the microphone preamplifiers: which channel bank each of the 16 units
// is assigned to, which units are online, and the state of each unit's four slots with the
// state before the last change (DeskScreen's preamplifier page and the preamp programs keep
// them in step through the engine).

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane {

struct CPreampTables {
    static constexpr int kUnits = 16;
    static constexpr int kSlots = 4;
    static constexpr std::size_t kSlotBytes = 12;
    using SlotState = std::array<std::uint8_t, kSlotBytes>;

    std::array<std::uint8_t, kUnits> assignment{};  // 0 none, else the panel pair (v - 1) / 2
    std::array<std::int32_t, kUnits> online{};      // non-zero: the unit answers
    std::array<std::array<SlotState, kSlots>, kUnits> slots{};
    std::array<std::array<SlotState, kSlots>, kUnits> previous{};

    static bool IsSlot(int unit, int slot) { return unit >= 0 && unit < kUnits && slot >= 0 && slot < kSlots; }
};

}  // namespace korvane
