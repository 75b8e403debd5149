/*
 * Runs a port's loop on its own thread: Serve, called from the body, repeats a step per wake until
 * Stop sets the event and joins.
 */
#include "bridges/core/PortWorker.h"

#include <array>
#include <utility>

#include "platform/process/Thread.h"

namespace korvane {

void CPortWorker::Start(const char* name, std::function<void()> body) {
    m_bRunning = true;
    // Only the pointer is captured, so the name's text must outlive this call.
    m_Thread = std::thread([name, body = std::move(body)] {
        platform::Thread::setCurrentName(name);
        body();
    });
}

void CPortWorker::Stop() {
    if (!m_bRunning) return;
    stop.set();
    if (m_Thread.joinable()) m_Thread.join();
    m_bRunning = false;
}

void CPortWorker::Serve(platform::Event& wake, const std::function<void()>& step) {
    std::array<platform::Event*, 2> events{&stop, &wake};
    for (;;) {
        const auto which = platform::Event::waitAny(events, platform::kForever);
        // Index 0 is stop; a wait without a result ends the loop too.
        if (!which || *which == 0) return;
        step();
    }
}

}  // namespace korvane
