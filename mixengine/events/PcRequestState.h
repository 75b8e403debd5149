#pragma once
// What the PC client's requests leave in the engine besides their handles (PcRequestHandles) and
// the console work they mark pending (CPendingConsoleWork): the answers' counters, the mix path,
// the automation transfer in progress (ACS_recv_auto_data), the trim
// window's saved tables and the seams to the pass load. Engine thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mixengine/events/PathMap.h"

namespace korvane {

struct PcRequestState {
    static constexpr int kPaths = 500;
    static constexpr int kMaxListEntries = 500;     // path lists of the mix operations and trims
    static constexpr int kMaxMixPathText = 260;     // each of the three mix-path texts
    static constexpr int kMaxSnapshotBytes = 13200;
    static constexpr int kMaxPassPath = 259;
    static constexpr std::int32_t kAutoDataChunk = 30000;
    static constexpr std::int64_t kIssValueSlots = 1000;  // data type 26
    static constexpr int kAdvancedChannels = 3;

    // ACS_check_booted's answer count (wraps at 256).
    std::uint8_t bootedCount = 0;
    std::array<std::array<std::int32_t, 2>, 3> glides{};
    std::int32_t mixPathValue = 0;
    std::array<std::string, 3> mixPathTexts;
    // ACS_clear_mix's keep, for ACS_do_iss.
    bool keepForIss = false;
    std::uint8_t operatingStyle = 0;
    // The watches (ACS_ctrl_register): per path the handle (0: none) and the PC sender's client
    // number it was set under; a watch ends with the client that set it.
    std::array<std::int32_t, kPaths> controlRegistration{};
    std::array<std::uint64_t, kPaths> controlRegistrationClient{};
    // The trim window's copies of the mode tables 9, 11, 13 and 15 when it opened.
    std::vector<std::uint32_t> trimWindowTables;
    // The desk setup last received.
    bool deskSetupForce = false;
    std::int32_t deskSetupVersion = 0, deskSetupValue = 0;
    // The advanced-automation channels' last states (the values go to the frame pass's takeover
    // frames; the stem-mixer and score-panel values to the pending console work).
    std::array<std::uint8_t, kAdvancedChannels> advancedStates{};

    // The automation transfer (ACS_recv_auto_data): what came with the mix so far.
    bool mapBlockReceived = false;
    bool snapshotMapPresent = false;
    PathMap snapshotPathMap;
    bool issDataPresent = false;
    std::int32_t dataVersion = 0;
    std::array<std::int32_t, 2> modeValues{};
    // The map block (data type 24) as its entries came: per start path a successor row of 500
    // paths (-1: none), in the engine's map; whether an entry of two paths or more came, so that
    // the block goes to the console side at the end of the transfer.
    std::vector<std::int16_t> mapBlock = std::vector<std::int16_t>(static_cast<std::size_t>(kPaths) * kPaths, -1);
    bool mapBlockForConsole = false;
    // Chunks refused because they did not fit their table.
    std::uint64_t refusedChunks = 0;

    // The pass load's operations (built with the automation files): the end of a received mix
    // (whether a map block came), the reset before a new mix and a pass-load request (flags and
    // the pass file's path). Unset: the transfer keeps its tables and nothing is loaded.
    std::function<void(bool mapBlock)> finishMixLoad;
    std::function<void()> resetForNewMix;
    std::function<void(std::int32_t flags, const std::string& path)> automationPassLoad;
    // The undo store's operations: the history emptied, the events a step needs (a named
    // version, or the redo), and the step itself into the record buffer (false: nothing done,
    // the history stays whole). Unset: there is no history.
    std::function<void()> undoClear;
    std::function<std::int32_t(const std::string& name)> undoEventCount;
    std::function<std::int32_t()> redoEventCount;
    std::function<bool(const std::string& name, std::uint8_t partitions)> undo;
    std::function<bool()> redo;
};

}  // namespace korvane
