#pragma once
// The connection behind KCP::com: a thread that reaches the host (again every kRetryMs until it
// answers, and again after the host went), sends the desk usage first on every connection, and
// queues the host's blocks; the console's messages are written by the caller's thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kcinterface/DeskUsage.h"
#include "platform/net/TcpSocket.h"
#include "platform/sync/WakeSignal.h"

namespace KCP {

class ComConnection {
public:
    static constexpr std::uint32_t kRetryMs = 500;
    static constexpr std::uint32_t kWriteTimeoutMs = 200;
    // Blocks waiting beyond this are dropped (the oldest kept), so a flooding host costs memory
    // only up to here.
    static constexpr std::size_t kMaxQueued = 10000;

    ComConnection(std::string address, int basePort, const DeskUsage& usage,
                  std::shared_ptr<korvane::platform::WakeSignal> arrival);
    ~ComConnection();
    ComConnection(const ComConnection&) = delete;
    ComConnection& operator=(const ComConnection&) = delete;

    bool IsConnected() const { return m_bConnected.load(); }
    std::optional<std::vector<std::uint8_t>> TakeBlock();
    bool HasBlock() const;
    // One console message; false when not connected or the write failed.
    bool Send(std::span<const std::uint8_t> body);

private:
    void Run();
    void ReadUntilGone();

    std::string m_strAddress;
    int m_nBasePort;
    DeskUsage m_Usage;
    std::shared_ptr<korvane::platform::WakeSignal> m_pArrival;
    korvane::platform::TcpSocket m_Socket;
    std::mutex m_SendLock;
    mutable std::mutex m_QueueLock;
    std::deque<std::vector<std::uint8_t>> m_Queue;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bStop{false};
    korvane::platform::WakeSignal m_StopSignal;
    std::thread m_Thread;
};

}  // namespace KCP
