#pragma once
// The engine's record of the microphone preamplifiers: which channel bank each of the 16 units
// is assigned to, which units are online, and the state of each unit's four slots with the
// state before the last change (DeskScreen's preamplifier page and the preamp programs keep
// them in step through the engine), whether slot states go to PreampHuiLink, and when each
// slot's state last went there.
//
// A slot state entry (12 bytes): 0 mic input (else line); 1 mic gain step 0-10; 2, 3, 4 the mic
// switches 1-3; 5, 6 the status switches 4 and 5; 7 line gain step 0-4; 8, 9 the line switches
// 1 and 2; 10, 11 reported status not used by the engine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

struct CPreampTables {
    static constexpr int kUnits = 16;
    static constexpr int kSlots = 4;
    static constexpr std::size_t kSlotBytes = 12;
    using SlotState = std::array<std::uint8_t, kSlotBytes>;

    std::array<std::uint8_t, kUnits> assignment{};  // 0 none, else the panel pair (v - 1) / 2
    std::array<std::int32_t, kUnits> online{};      // non-zero: the unit answers
    std::array<std::array<SlotState, kSlots>, kUnits> slotStates{};
    std::array<std::array<SlotState, kSlots>, kUnits> previous{};
    // Set and cleared by DeskScreen: slot states go to PreampHuiLink only while it is set.
    bool refresh = false;
    // Suite-clock time of each slot's last state sent to PreampHuiLink.
    std::array<std::array<std::uint64_t, kSlots>, kUnits> lastStateSentMs{};

    static bool IsSlot(int unit, int slot) { return unit >= 0 && unit < kUnits && slot >= 0 && slot < kSlots; }
    SlotState& Slot(int unit, int slot) { return slotStates[static_cast<std::size_t>(unit)][static_cast<std::size_t>(slot)]; }
    SlotState& Previous(int unit, int slot) {
        return previous[static_cast<std::size_t>(unit)][static_cast<std::size_t>(slot)];
    }

    // The control bytes PreampLink takes for a slot: status (control 19), mic mode (17) and
    // line gain (65).
    static std::uint8_t StatusByte(const SlotState& e);
    static std::uint8_t ModeByte(const SlotState& e);
    static std::uint8_t GainByte(const SlotState& e);
    // What PreampHuiLink is sent for a slot: its flags and gain step.
    struct HuiState {
        std::uint8_t flags;
        std::uint8_t gain;
    };
    static HuiState HuiStateOf(const SlotState& e);
    // What the Channel/BP panel holding the unit is told of a slot (generic command 40): the
    // slot's bit in the panel's eight, its gain display and its switch flags; card is the unit's
    // 1-based assignment.
    static std::array<std::uint8_t, 3> PanelSelectData(const SlotState& e, int card, int slot);
    // A unit's settings report (PreampLink's kind 4: four 3-byte blocks, then four flag bytes)
    // read into one slot's entry.
    static SlotState FromReport(std::span<const std::uint8_t, 3> block, std::uint8_t flags);
};

}  // namespace korvane
