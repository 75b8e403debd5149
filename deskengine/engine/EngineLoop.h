#pragma once
// DeskEngine's main loop: the passes of the "MainAss" thread once the start sequence has reset
// the desk and the mix. Each pass, under the engine lock, sends the heartbeat, checks the
// automation link to MixEngine, runs the work pass when its pacing says so (free-running frames,
// timecode, a run or automation mode), decodes the console's messages and serves the links of the
// other programs. Between passes the loop sleeps a millisecond, or waits while nothing is to be
// served until input comes or the earliest job of any part is due.
//
// The loop is made over the parts, the engine's state, the sends, the automation link and the
// root's lock and stop, all given by reference; it runs on the thread that calls Run().

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "deskengine/engine/CaughtFailureLog.h"
#include "deskengine/engine/LoopHoldWatch.h"

namespace korvane {

namespace platform {
class WakeSignal;
}

class CEngineLock;
class CEngineParts;
class CEngineSends;
class CMixEngineLink;
class CSocketComms;
class CStopwatch;
class StopWait;
struct EngineState;

class CEngineLoop {
public:
    static constexpr std::uint32_t kHeartbeatMs = 250;
    static constexpr int kBusyPassLimit = 25;

    // heartbeat is the registered message the loop broadcasts every kHeartbeatMs (none: no
    // heartbeat). wake is signalled by the served links' arrivals and by the engine's stop.
    CEngineLoop(CEngineParts& parts, EngineState& state, CEngineSends& sends, CMixEngineLink& mixEngine,
                const StopWait& stop, std::shared_ptr<platform::WakeSignal> wake, CEngineLock& lock,
                std::optional<std::uint32_t> heartbeat);
    ~CEngineLoop();
    CEngineLoop(const CEngineLoop&) = delete;
    CEngineLoop& operator=(const CEngineLoop&) = delete;

    // Runs passes until the engine is asked to stop.
    void Run();

    bool IsInMainLoop() const { return m_bInMainLoop.load(); }
    std::uint64_t GetWorkPassCount() const { return m_nWorkPasses.load(); }
    std::uint64_t GetLoopPassCount() const { return m_nLoopPasses.load(); }
    // Whether the loop sits in its idle wait now, until input comes or its next job is due
    // (IdleWaitUntil): on a clock that stands still only input ends it.
    bool IsWaitingForInput() const { return m_bWaitingForInput.load(); }

    // When the idle loop's wait ends at the latest (with the engine lock held): the next
    // heartbeat, free-running frame, periodic save, engine timer, console-input or DAW-key
    // timer, snapshot-store time-out or poll, panel refresh, calibration message or plug-in
    // link job. Every part with a deadline of its own reports it here, and a call from another
    // thread wakes the wait as it lets go of the engine lock, so nothing else bounds the wait
    // but the heartbeat. now when a frame is due.
    std::uint64_t IdleWaitUntil(std::uint64_t now);

    // The free-running frame clock of automation outside automation mode, on the 32-bit tick
    // count: a frame is due once a whole period (truncated to milliseconds) has passed since the
    // reference, which then moves on by that period. A loop held up for more than a second runs
    // one frame at once and the next a period later, instead of the frames it missed.
    static bool FreeRunningFrameDue(std::uint32_t now, std::optional<std::uint32_t>& reference, std::uint32_t period);

private:
    void LoopPass();
    void PassSleep();
    // The socket links whose queues the loop's services take from.
    std::array<CSocketComms*, 4> ServedSockets() const;
    // The links the loop serves tell it of each arrival, so that it can wait while all are quiet.
    void WatchLinks(bool watch);
    // Nothing waits to be served and no time-driven job needs the loop within its next millisecond.
    bool IsIdle();
    bool IsInputWaiting();
    // Waits for input or until IdleWaitUntil, whichever comes first.
    void WaitForInput();
    bool FrameDue();
    void WorkPass();
    void ServiceTimers();

    CEngineParts& m_Parts;
    EngineState& m_State;
    CEngineSends& m_Sends;
    CMixEngineLink& m_MixEngine;
    const StopWait& m_Stop;
    const std::shared_ptr<platform::WakeSignal> m_pWake;
    CEngineLock& m_EngineLock;
    const std::optional<std::uint32_t> m_Heartbeat;

    std::uint64_t m_qwLastHeartbeat = 0;
    std::uint64_t m_qwLastSeenTick = 0;
    int m_nBusyPasses = 0;
    // The last two ticks in which a pass decoded console messages, the older first.
    std::array<std::uint64_t, 2> m_qwConsoleTicks{};
    std::uint64_t m_qwLastWorkTime = 0;
    std::optional<std::uint32_t> m_dwFrameReference;
    std::int32_t m_nLastTimecodeSent = 0;
    int m_nCellPasses = 0;
    std::unique_ptr<CStopwatch> m_pCellTimer;
    std::atomic<bool> m_bInMainLoop{false};
    std::atomic<bool> m_bWaitingForInput{false};
    std::atomic<std::uint64_t> m_nWorkPasses{0};
    std::atomic<std::uint64_t> m_nLoopPasses{0};
    // What a failed pass threw, in the event log.
    CCaughtFailureLog m_LoopFailures;
    // A pass held up by a wait warns; the loop waits on nothing outside DeskEngine.
    CLoopHoldWatch m_HoldWatch;
};

}  // namespace korvane
