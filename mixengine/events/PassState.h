#pragma once
// The state the RECORD handlers share with the frame pass: the pass's start and stop, the engine
// clock and its lateness, the waits that hold a start back, the link maps, the keep and undo
// marks, the coalesce requests, the preferences' partition copies and the non-play timecode
// forwarding. The PC client's request handles are the engine's pcHandles. Engine thread only.

#include <array>
#include <cstdint>

namespace korvane {

struct PassState {
    static constexpr int kPartitions = 3;
    static constexpr int kPaths = 500;
    static constexpr int kLinkWords = 5;
    static constexpr int kPrefStableLocate = 168;
    static constexpr int kStableLocateWindow = 300;

    // Start and stop (the stop request is the engine's).
    bool endTouchesAtStop = false;
    std::array<bool, kPartitions> touchEnded{};
    std::uint64_t startRequestTick = 0;
    std::int32_t startFrame = 0;  // as received
    std::uint64_t passStartTick = 0;
    int passStartRate = 30;
    std::int32_t frameOffset = 0;  // the PC client's timecode offset
    std::int32_t lastStart = 0;

    // The clock: start frames handled during passes, the phase and the lateness (ms).
    std::uint64_t clockCount = 0;
    std::int32_t phase = 0;
    int offlinePhase = 0;
    int lateness = 0;

    // Undo and keep.
    bool undoNoted = false;
    std::array<bool, kPartitions> recordSafeSaved{};
    bool autoSaveSwitchedOn = false;
    // Non-play timecode from the console side goes on to the PC client, and the frame pass's
    // clock to it, while this switch (RECORD 116) is on; on at start. The time last forwarded.
    bool forwardNonPlayTimecode = true;
    std::int32_t lastForwardedTime = 0;
    // A locate the frame pass makes while stopped (the non-play timecode's frame); the stable
    // locate follows the target.
    std::int32_t locateTarget = 0;
    bool locatePending = false;

    // Link maps: the control and route links, the fader link pointer map, what changed since
    // the last map went out.
    std::array<std::int32_t, kPaths * kLinkWords> controlLinks{};
    std::array<std::int32_t, kPaths> routeLinks{};
    std::array<std::int16_t, kPaths> linkPointerMap{};
    bool controlLinksChanged = false;
    bool routeLinksChanged = false;
    // Set once the PC client sent its gang maps (autom_to_pc_single_gang_data, gang -1): the
    // console's own chains are then ignored.
    bool gangMapsReceived = false;

    // Coalescing.
    std::array<std::uint32_t, kPaths> coalesceTrims{};
    bool coalesceWithRamps = false;
    bool coalescePending = false;
    int gangCoalesceExpected = 0;
    bool gangCoalesce = false;

    // The fader direction tables.
    std::array<std::uint8_t, 360> faderDirections{};

    bool consoleReadySeen = false;
};

}  // namespace korvane
