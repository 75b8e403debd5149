#pragma once
// The frame pass: what the engine does once per engine frame, after the console side's start of
// frame and before its answer. In this order: the PPC clients' records, the stable-position
// tracker and a pending locate, the safety-net window, the restore of the start state, the level
// and trim resend and the console refresh, a pending stop, the refresh of the listed paths, the
// replay step, the glides, the safety crossings, the collect layers, the fader null indicators,
// the pass end, the event headroom, and last the pending console work. Engine thread only;
// nothing here locks.
//
// Work that need not run every engine frame is spread over the frame's phase (0..3): the glide
// and safety lists are the takeover and direction queues of the event engine, one list per phase,
// and the null indicators of the paths congruent to the phase are computed.

#include <array>
#include <cstdint>

#include "mixengine/engine/PendingConsoleWork.h"
#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"

namespace korvane {

class CConsoleLink;
class CPcAnswers;
class CUndoStore;

class CFramePass {
public:
    // What the pass asks of the PPC clients. Their command server comes and goes with the engine
    // loop, so the engine answers for it: without a server no request is there and nothing is
    // sent.
    class PpcClients {
    public:
        // Reads what the clients sent since the last frame.
        virtual void PollClients() = 0;
        // Their refresh request (a type-11 record), taken once; answered with SendRefresh (the
        // type-13 refresh record).
        virtual bool TakeRefreshRequest() = 0;
        virtual void SendRefresh() = 0;
        // Their full-refresh request, taken once: every standard control whose console value
        // differs from its default is broadcast.
        virtual bool TakeFullRefreshRequest() = 0;

    protected:
        ~PpcClients() = default;
    };

    static constexpr int kPartitions = CEventEngine::kPartitions;
    static constexpr int kPhases = 4;
    static constexpr int kNullPaths = CEventEngine::kFaderPaths;
    static constexpr int kStableCount = 50;
    // Engine preferences read here.
    static constexpr int kPrefStableLocate = 168;

    // What only the pass keeps of a partition. Its master touch states are the event engine's;
    // its master touch options, collect state, punch-to-end mark, reload request, preference
    // copies and collect buffers are the control modes'.
    struct Partition {
        std::int32_t takeoverFrameA = -1, takeoverFrameB = -1;
        bool touchResetRequest = false;
        bool savedRecordSafe = false;
    };

    // The mode sweeps, collect touch and master touch are the control modes'; a pass end that
    // stored a collect layer gives the advanced-automation client the master-touch summary
    // (answers); a kept pass's old and new versions go to the undo store.
    CFramePass(CEventEngine& events, CControlModes& modes, CConsoleLink& link, CPcAnswers& answers, CUndoStore& undo,
               PpcClients& clients);

    // The whole pass; the start-of-frame handler has stored the phase, and answers after it.
    void RunFramePass();
    // The pass end; reached only through the pass when a stop is pending.
    void EndPass();
    // Grows the event buffers by half when fewer than 10,000 events are free in either, and
    // fills a slice of the next growth's slots ahead of it.
    void EnsureEventHeadroom();
    // The collect-layer recorder: appends {value, previous = recorded} at the current frame when
    // running and value differs from recorded; recorded and console take the value and the
    // control's changed field takes state.
    bool AppendRecordEventKeepingPrevious(int path, int process, int control, std::int16_t value,
                                          std::int16_t& recorded, std::int16_t& console, std::uint32_t& changedWord,
                                          int state);
    // Whether value against replay lies on the other side than the one a safety entry of the
    // current phase's list noted for the control.
    bool FindCrossedSafety(int path, int process, int control, std::int16_t value, std::int16_t replay) const;
    // The direction code of a null difference: 0 far above, 2 above, 4 on, 3 below, 1 far below.
    static int NullCode(int difference);
    // The first pass after autom_start: timing on, null indicators unknown.
    void NoteStart(std::uint64_t tick);

    // The start state goes back to the console side at the next pass (a pass load brought ISS
    // tables), every fader level with it.
    void RequestRestore() { restoreValues = true; }
    // Whether the last pass ended the pass (a stop was pending); the pass cycle then starts the
    // next one.
    bool PassEnded() const { return !passActive; }
    void BeginNextPass() { passActive = true; }

    CPendingConsoleWork& Pending() { return m_Pending; }
    CControlModes& Modes() { return m_Modes; }

    // Frame state.
    int phase = 0;
    bool stopPending = false;
    bool engineStopRequested = false;
    std::int32_t notFoundCount = 0;
    std::array<std::uint32_t, CEventEngine::kPaths * CEventEngine::kProcesses> notFound{};
    std::int32_t stopFrame = 0;

    // Stable locate (the locate target, a locate pending while stopped and the start the replay
    // catches up to are the pass state's).
    std::int32_t lastSeenTarget = -1, stablePosition = -1, stableCounter = 0;

    // Safety-net window.
    bool windowState = false;
    int windowPosition = 0;

    std::array<Partition, kPartitions> partitions{};

    // The pass end's auto-keep mode and its switched-on flag are what auto_save_mode stored, the
    // keep interval the revision threshold of "Auto Keep Frequency", a trim coalescing the pass
    // state's pending request, the ISS flag the mix clear's start-state capture.

private:
    void TraceTiming(const char* label, bool needsStartDebug) const;
    void TrackStablePosition();
    void FollowRestoredVersion();
    void SafetyNetWindow();
    void Restore();
    void LevelTrimResend();
    void ConsoleRefresh();
    void RefreshPathList();
    void RefreshControl(int path, int process, int control, std::int16_t& console, std::int16_t& replay,
                        std::int16_t& recorded, std::uint32_t& changed, int mode, int partition);
    void ReplayStep();
    void ReplayEvent(const AutoEvent& event);
    void Glides();
    void SafetyList();
    void CollectLayers();
    void NullIndicators();
    void NotFoundRepair();
    void PunchToEnd(int partition);
    void StartDifferences(int path, const CEventEngine::ValueTable& values, const CEventEngine::WordTable& words,
                          std::uint32_t fieldMask, std::int32_t& count);
    bool PutEvent(CEventEngine::Buffer buffer, std::int32_t& count, const AutoEvent& event);
    void TakeBuiltPass(std::int32_t count);
    // Before a pass end with nothing kept yet the old pass is the first version; after it the
    // new pass is the next one.
    void SaveUndoStep(bool replay);
    void Send(int path, int process, int control, std::int16_t value);
    int ReplayModeCode(int touchNotMode) const;
    bool Isolated(int partition, std::uint32_t collectedWord, int control) const;
    int PartitionOf(int path) const;

    std::int32_t replayEventCount = 0;
    bool passEndRequest = false;
    bool passActive = true;
    // Timing trace: set by autom_start and a locate's start, cleared at the pass's end.
    bool timingFlag = false;
    std::uint64_t startTick = 0;
    // Restore request. The level and trim resend follows a trim coalescing (the event engine's
    // coalesce-done flag, the coalesce's path masks); a control that stops writing takes the
    // replay value back with the automation preference "SafetyStopOn".
    bool restoreValues = false;
    // Null indicators; the trim-write state is the PC client's trim window open.
    std::array<std::uint8_t, 2 * kNullPaths> nullCodes{};

    CEventEngine& m_Events;
    CControlModes& m_Modes;
    CConsoleLink& m_Link;
    CPcAnswers& m_Answers;
    CUndoStore& m_Undo;
    PpcClients& m_Clients;
    CPendingConsoleWork m_Pending;
};

}  // namespace korvane
