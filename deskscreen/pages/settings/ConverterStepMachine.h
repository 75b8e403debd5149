#pragma once
// The converter configurator's timed steps. Every operation of the configurator is a step; a step
// may queue what it still has to do (Then), which runs right after it, before anything queued
// earlier; an input that arrives while a step runs or a wait is under way (Post) queues behind.
// A wait is a step of its own: it starts the progress shown to the operator and holds the queue
// until its time on the clock is up (or the operator cancels it); then the queue goes on in order.
// Nothing re-enters a step while another runs or a wait holds the queue.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/Clock.h"

namespace korvane {

class ConverterStepMachine {
public:
    using Step = std::function<void()>;
    // Shows a wait of durationMs with text; false when there is nothing to show it on (the wait
    // is then skipped).
    using StartWait = std::function<bool(int durationMs, const std::string& text)>;

    ConverterStepMachine(platform::Clock& clock, StartWait startWait);
    ConverterStepMachine(const ConverterStepMachine&) = delete;
    ConverterStepMachine& operator=(const ConverterStepMachine&) = delete;

    // Queues step behind everything queued and runs the queue unless a wait holds it.
    void Post(Step step);
    // Inside a step: queues what that step still has to do, ahead of what was queued before it.
    // Outside a step, the same as Post.
    void Then(Step step);
    // Inside a step runs body at once, outside it posts it.
    void Run(Step body);
    // Queues a wait of durationMs (none when durationMs <= 0).
    void Wait(int durationMs, std::string text);

    bool InStep() const { return m_pThen != nullptr; }
    bool IsWaiting() const { return m_bWaiting; }
    std::size_t QueuedSteps() const { return m_Steps.size(); }
    int WaitMs() const { return m_nWaitMs; }
    // The clock time since the running wait started; 0 when no wait runs.
    int Elapsed() const;
    bool WaitIsOver() const { return m_bWaiting && Elapsed() > m_nWaitMs; }
    // Ends the running wait and runs what queued meanwhile.
    void FinishWait();

private:
    void RunSteps();

    platform::Clock& m_Clock;
    StartWait m_StartWait;
    std::deque<Step> m_Steps;
    std::vector<Step>* m_pThen = nullptr;
    bool m_bRunning = false, m_bWaiting = false;
    std::uint64_t m_nWaitStart = 0;
    int m_nWaitMs = 0;
};

}  // namespace korvane
