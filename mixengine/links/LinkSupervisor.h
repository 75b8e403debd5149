#pragma once
// Starts the console-link bridge of the automation link (its link number, 0 to 11) when that
// link is a TCP/IP link or the engine runs offline, and starts it again 10 ms after each bridge
// ends, until Stop. When no link is configured for TCP/IP it tells its owner once and ends.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sync/Event.h"

namespace korvane {

class CLinkBridge;

class CLinkSupervisor {
public:
    static constexpr int kMaxLinkNumber = 11;
    static constexpr int kRestartPauseMs = 10;
    // PC-client connection attempts after the first one, by whether DeskEngine uses the link.
    static constexpr int kRetriesWithAutomationLink = 500;
    static constexpr int kRetries = 5;

    using NoLinkHandler = std::function<void()>;

    explicit CLinkSupervisor(NoLinkHandler noLink);
    ~CLinkSupervisor();
    CLinkSupervisor(const CLinkSupervisor&) = delete;
    CLinkSupervisor& operator=(const CLinkSupervisor&) = delete;

    void Start();
    // Ends the bridge and the supervisor; returns once its thread has ended.
    void Stop();

    // Bridges started so far.
    int BridgesStarted() const { return m_nBridges.load(); }

private:
    void Run();

    NoLinkHandler m_NoLink;
    std::thread m_Thread;
    std::mutex m_Mutex;  // guards the current bridge
    std::shared_ptr<CLinkBridge> m_pBridge;
    platform::Event m_Stopped{platform::ResetMode::Manual};
    std::atomic<int> m_nBridges{0};
};

}  // namespace korvane
