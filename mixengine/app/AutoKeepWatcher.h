#pragma once
// Follows the operator's "Auto Keep Frequency" (HKCU) and keeps the engine's revision threshold
// in step: read at start, then again whenever the value changes, until Stop.

#include <thread>

namespace korvane {

class CAutoKeepWatcher {
public:
    static constexpr int kRetryMs = 10;

    CAutoKeepWatcher() = default;
    ~CAutoKeepWatcher() { Stop(); }
    CAutoKeepWatcher(const CAutoKeepWatcher&) = delete;
    CAutoKeepWatcher& operator=(const CAutoKeepWatcher&) = delete;

    void Start();
    void Stop();

private:
    void Run(std::stop_token stop);

    std::jthread m_Thread;
};

}  // namespace korvane
