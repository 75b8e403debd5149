#pragma once
// The operator's side of the mode words: mode requests and transitions, arming, the touch and
// release of a control with the takeover back to the pass, and the checks the other parts of
// the engine ask (is a control writing, its mode and touch bits, its meta state). The core move
// between the modes 0, 1 and 2 is CEventEngine::UpdatePathControlModes; this class decides which
// controls go where. Engine thread only.

#include <array>
#include <cstdint>
#include <functional>

#include "mixengine/events/EventEngine.h"

namespace korvane {

class CControlModes {
public:
    static constexpr int kPartitions = CEventEngine::kPartitions;
    static constexpr std::uint32_t kLowBits = 0x15555;
    static constexpr std::uint32_t kHighBits = 0x2AAAA;
    // Transition types of a mode request of 7 and more.
    enum Transition { Follow = 7, Write = 8, WriteMeta3 = 9, TouchWrite = 10, TouchOnly = 11, Off = 14 };
    static constexpr std::int32_t kSwitchTakeoverFrames = 2;
    // The engine preference under which a record-safe partition's master touch is on in state 1.
    static constexpr int kPrefSafeMasterTouch = 80;

    explicit CControlModes(CEventEngine& engine) : m_Engine(engine) {}

    // The process's automatable controls the partition's enable flags leave in automation.
    std::uint32_t ProcessEnableMask(int partition, int process) const;
    // An extra process's mask when the partition enables the other processes, else 0.
    std::uint32_t ExtraEnableMask(int partition) const;

    // One control's mode request: 7 and more a transition, below 7 the mode itself. Nothing
    // happens for a path that is not allocated, or when the path list is full.
    void SingleModeRequest(int path, int process, int control, int mode);
    // A transition of the masked controls of one path and process (types 7 to 11 and 14).
    void ModeTransition(int type, int path, int process, std::uint32_t mask, int partition, bool fromRequest);
    // Arms or disarms every enabled control of an allocated path (the collect set while the
    // partition's collect touch is active).
    void ArmPath(int path, bool arm);
    // A control touched or released on the console.
    void TouchTransition(int path, int process, int control, bool touched);

    // Master touch isolate and record of a partition: on while record safe (state 1) or on
    // (state 2, which switches the partition's collect touch with it); the console side hears
    // the new state and the option.
    void MasterTouchIsolate(int partition, bool on, bool option);
    void MasterTouchRecord(int partition, bool on, bool option);
    // Collect touch on: the collected, enabled controls of the partition start writing (or are
    // made ready to at their next touch); off: their writing stops and they are ready again.
    void CollectTouch(int partition, bool on);
    // At stop (and before a pass goes to the server): writing ends except for the controls
    // collected under master touch, ready controls stay ready; withTouch releases every control
    // still touched.
    void StopSweep(bool withTouch);
    // The writing controls at a punch: kind 1 punches them all (range ends written first for a
    // partition punched from here), 2 only the processes with a control not yet started, 3
    // sends their modes again.
    void ModeSweep(int kind);
    // Stores the partition's collected (all: every) controls' console values into its
    // selected collect-touch buffer; only while its collect touch is active.
    void StoreCollectLayer(int partition, bool all);
    // The controls of a path's process, or 0 for a process outside the tables.
    int ControlCount(int process) const;
    // The partition's enable mask of a standard or an extra process.
    std::uint32_t EnableMask(int partition, int process) const;
    // Both bits of every control that has either bit set in a word.
    static std::uint32_t Pairs(std::uint32_t word) {
        const std::uint32_t any = (word | (word >> 1)) & kLowBits;
        return any | (any << 1);
    }

    bool IsWriting(int path, int process, int control, bool plain) const;
    bool AnyWriting() const;
    // The control's Mode field (1 for an address outside the tables) and Touch low bit (0).
    int ModeField(int path, int process, int control) const;
    int TouchLowBit(int path, int process, int control) const;
    // The Meta field, 4 in place of 2 when the TouchNotMode field is 2 as well.
    int MetaState(int path, int process, int control) const;

    // Per partition: automatic touch, collect touch and its level.
    std::array<bool, kPartitions> autoTouch{};
    std::array<bool, kPartitions> collectActive{};
    std::array<bool, kPartitions> collectTouchOn{};
    std::array<std::int32_t, kPartitions> collectLevel{};
    // The last control touched: path, process, control.
    std::array<int, 3> lastTouched{-1, -1, -1};

    // ---- Collect touch and master touch ---------------------------------------------------
    // Modes sent at a punch: writing, and held (collected under master touch or record safe).
    static constexpr int kModeWriting = 2;
    static constexpr int kModeHeld = 16;
    // The partition's copies of the engine preferences that collect touch reads (55 is
    // collectLevel above).
    enum PrefCopy { kPref57Reload, kPref56, kPref81Isolate, kPref75Refresh, kPrefCopies };
    std::array<std::array<std::uint8_t, kPrefCopies>, kPartitions> prefCopies{};
    // Per partition: master touch options, the collect state the PC's advanced-automation
    // command sets (also its master-touch-record mode: 3 makes master touch record send option
    // 1), the collect mode and selected buffer, advanced collect, and the marks for the frame pass.
    std::array<std::uint8_t, kPartitions> mtrOption{};
    std::array<std::uint8_t, kPartitions> mtiOption{};
    std::array<std::int32_t, kPartitions> collectState{1, 1, 1};  // 1 or 2 (3 from the PC)
    std::array<std::int32_t, kPartitions> collectMode{};
    std::array<std::int32_t, kPartitions> collectBuffer{};
    std::array<bool, kPartitions> advancedCollect{};
    std::array<bool, kPartitions> toEndFromPunch{};
    std::array<bool, kPartitions> touchEnded{};
    std::array<bool, kPartitions> refresh{};
    std::array<bool, kPartitions> collectReload{};
    // The engine's collect flags: [0] add the writing controls at collect start, [1] the
    // override (meta 0 counts as meta 1), [2] a mode request clears the collect set.
    std::array<bool, 3> collectFlags{};
    bool advancedCollectOn = false;
    bool collectToEnd = false;
    // Set when the engine loop starts: the first advanced collect arms every path.
    bool armAllAtNextCollect = false;
    // The two collect-touch buffers (a partition selects one) and the saved collect sets:
    // [0] of collect mode 1, [1] of the other modes.
    std::array<CEventEngine::ValueTable, 2> collectBuffers{};
    std::array<CEventEngine::WordTable, 2> savedCollected{};

    // Where mode and master touch notices go (the console side). Unset: nowhere.
    std::function<void(int path, int process, int control, int mode)> modeSender;
    std::function<void(int which, int partition, int state, int option)> mtrMtiSender;

private:
    int Partition(int path) const;
    bool PathListFull() const;
    std::uint32_t Word(const CEventEngine::WordTable& table, int path, int process) const;
    bool IsControl(int path, int process, int control) const;
    // Every process of a path: the standard ones, then the extra ones.
    template <typename Fn>
    void ForEachProcess(Fn&& fn) const;
    std::uint32_t CollectedPairs(int partition, std::uint32_t collected) const;
    void Punch(int path, int process, int control);

    CEventEngine& m_Engine;
};

}  // namespace korvane
