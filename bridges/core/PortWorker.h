#pragma once
// One thread of a DAW bridge port with its two events: stop (manual, so a pause inside a pass
// sees it too and the loop still ends on it) and work (the wake for its next pass).

#include <functional>
#include <thread>

#include "platform/sync/Event.h"

namespace korvane {

class CPortWorker {
public:
    platform::Event stop{platform::ResetMode::Manual};
    platform::Event work{platform::ResetMode::Auto};

    CPortWorker() = default;
    CPortWorker(const CPortWorker&) = delete;
    CPortWorker& operator=(const CPortWorker&) = delete;
    ~CPortWorker() { Stop(); }

    // Runs body on a thread of the given name.
    void Start(const char* name, std::function<void()> body);
    // Sets stop and waits for the thread; nothing when it was never started.
    void Stop();
    // Runs step on each wake of wake until stop (for the thread's body).
    void Serve(platform::Event& wake, const std::function<void()>& step);

private:
    std::thread m_Thread;
    bool m_bRunning = false;
};

}  // namespace korvane
