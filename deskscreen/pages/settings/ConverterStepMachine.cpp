/*
 * Runs queued steps one at a time, inside the caller's Post or FinishWait. m_pThen points at the
 * running step's follow-ups, which is how Then and Run know they are inside a step. Nothing here
 * watches the clock: once a wait has started, the queue stands still until the owner calls
 * FinishWait.
 */
#include "deskscreen/pages/settings/ConverterStepMachine.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace korvane {

ConverterStepMachine::ConverterStepMachine(platform::Clock& clock, StartWait startWait)
    : m_Clock(clock), m_StartWait(std::move(startWait)) {}

void ConverterStepMachine::Post(Step step) {
    m_Steps.push_back(std::move(step));
    RunSteps();
}

void ConverterStepMachine::Then(Step step) {
    if (m_pThen != nullptr)
        m_pThen->push_back(std::move(step));
    else
        Post(std::move(step));
}

void ConverterStepMachine::Run(Step body) {
    if (m_pThen != nullptr)
        body();
    else
        Post(std::move(body));
}

void ConverterStepMachine::RunSteps() {
    if (m_bRunning) return;  // the loop below goes on with it
    m_bRunning = true;
    while (!m_bWaiting && !m_Steps.empty()) {
        Step step = std::move(m_Steps.front());
        m_Steps.pop_front();
        std::vector<Step> then;
        m_pThen = &then;
        step();
        m_pThen = nullptr;
        // Inserted as one batch to keep its order: with B queued, a step adding X and Y leaves X,
        // Y, B.
        m_Steps.insert(m_Steps.begin(), std::make_move_iterator(then.begin()), std::make_move_iterator(then.end()));
    }
    m_bRunning = false;
}

void ConverterStepMachine::Wait(int durationMs, std::string text) {
    Then([this, durationMs, text = std::move(text)] {
        if (durationMs <= 0 || !m_StartWait(durationMs, text)) return;
        m_nWaitStart = m_Clock.uptimeMs();
        m_nWaitMs = durationMs;
        m_bWaiting = true;
    });
}

int ConverterStepMachine::Elapsed() const {
    if (!m_bWaiting) return 0;
    // The cap keeps the result within int however long the wait lasts.
    return static_cast<int>(std::min<std::uint64_t>(m_Clock.uptimeMs() - m_nWaitStart, 1u << 30));
}

void ConverterStepMachine::FinishWait() {
    if (!m_bWaiting) return;
    m_bWaiting = false;
    RunSteps();
}

}  // namespace korvane
