#pragma once
// The automation flags the engine's parts share: the main loop, the tag reader, the automation
// control with MixEngine, the key modes, the fader part and the selection parts read and write
// them. The engine keeps one; the parts hold a reference to it, and their members name its fields.

#include <array>
#include <cstdint>
#include <optional>

namespace korvane {

struct AutomationState {
    static constexpr int kPaths = 132;
    static constexpr std::int32_t kModeNone = 14;
    std::uint8_t autoMode = 0;      // automation mode switched on at the keyboard panel
    std::uint8_t autoRunning = 0;   // a pass runs
    std::uint8_t autoStopped = 0;
    std::uint8_t runAborted = 0;    // one-shot; the main loop clears it
    std::uint8_t mixEngineRun = 0;  // MixEngine's run message (0 or 1)
    std::int32_t passPhase = 0;
    std::int32_t runFrames = 0;
    std::uint64_t runStartTick = 0;
    std::uint8_t trimMode = 0;
    // The automation state that paths writing trims get (3; set again on every trim-mode change).
    std::uint8_t trimWriteCode = 3;
    std::uint8_t nudgeStarted = 0;
    // The mix-step key held without shift (plus) or with it (minus), and when it was pressed in
    // trim mode: the trim repeat of the work pass reads them.
    std::uint8_t plusKey = 0;
    std::uint8_t minusKey = 0;
    std::uint32_t nudgeTime = 0;
    std::uint8_t trimTouch = 0;     // MixEngine's trim-window switch
    std::array<std::array<std::uint8_t, 2>, kPaths> trimSelect{};
    // The automation mode switched at the keyboard panel: a stop noted before is forgotten once
    // the mode is on.
    void SetAutoMode(std::uint8_t on) {
        autoStopped = static_cast<std::uint8_t>(autoStopped != 0 && on == 0);
        autoMode = on;
    }
    // In trim mode, whether the path's section (0 fader, 1 the other) is selected for the trim
    // (false for a path outside the table); nullopt outside trim mode.
    std::optional<bool> TrimSelection(int path, int section) const {
        if (trimMode == 0) return std::nullopt;
        return path >= 0 && path < kPaths && section >= 0 && section < 2 &&
               trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)] != 0;
    }
    std::int32_t pathCount = 0;
    std::int32_t filingState = 0;   // MixEngine's mix is present
    std::int32_t calibrationRequest = 0;
    std::int32_t calDebug = 0;
    // The master automation mode last applied: [0] without shift (fader levels), [1] with shift
    // (knob controls); kModeNone after the desk reset.
    std::array<std::int32_t, 2> masterMode{kModeNone, kModeNone};
    // Status options: the console is in prearm; cut keys toggle the stored cut; knob switches
    // follow path-link table A's ring.
    std::uint8_t prearm = 0;
    std::uint8_t cutToggleMode = 0;
    // 0: a touch takes the fader position as the trim reference; other: the trim minus 800.
    // Cleared at the mix reset; no request of the suite sets it.
    std::uint8_t trimReference = 0;
    std::uint8_t linkKnobSwitches = 0;
};

}  // namespace korvane
