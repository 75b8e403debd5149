#pragma once
// The connection behind KCP::com: a thread of its own looks the host's name up and reaches it
// (again every kRetryMs until it answers, and again after the host went), and queues the host's
// blocks. The console's messages never go out on the caller's thread: each is handed whole, as
// one frame, to the connection's writer (CPeerWriter, "KCPluginWrite"), which writes them in
// order; the desk usage goes first on every connection. A host that takes nothing of what waits
// for kWriteTimeoutMs is dropped: the writer ends the connection, so no frame that was cut off
// is ever followed by another, and the thread reaches the host again with the desk usage first.
//
// Ending it never waits on the network from the caller's thread either: RequestStop only asks
// (a read, a connect or a pause ends at once; a name lookup under way ends by itself), and the
// owner destroys it once HasEnded says the thread is done.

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

namespace korvane {
class CPeerWriter;
}

namespace KCP {

class ComConnection {
public:
    static constexpr std::uint32_t kRetryMs = 500;
    // How long the host may take over what waits for it before it is dropped.
    static constexpr std::uint32_t kWriteTimeoutMs = 200;
    // Blocks waiting beyond this are dropped (the oldest kept), so a flooding host costs memory
    // only up to here.
    static constexpr std::size_t kMaxQueued = 10000;
    // The name of the writer's thread.
    static constexpr const char* kWriterName = "KCPluginWrite";

    ComConnection(std::string address, int basePort, const DeskUsage& usage,
                  std::shared_ptr<korvane::platform::WakeSignal> arrival);
    // RequestStop, then waits for the thread: only for an owner that may wait on a lookup (the
    // process's end, or once HasEnded).
    ~ComConnection();
    ComConnection(const ComConnection&) = delete;
    ComConnection& operator=(const ComConnection&) = delete;

    bool IsConnected() const { return m_bConnected.load(); }
    std::optional<std::vector<std::uint8_t>> TakeBlock();
    bool HasBlock() const;
    // One console message, queued whole as one frame; never waits on the host. False when not
    // connected or the host was dropped.
    bool Send(std::span<const std::uint8_t> body);

    // Asks the thread to end and ends what it waits on, without waiting for it.
    void RequestStop();
    // The thread has ended: destroying the connection waits for nothing.
    bool HasEnded() const { return m_bEnded.load(); }

private:
    void Run();
    void ReadUntilGone(korvane::platform::TcpSocket& socket);

    const std::string m_strAddress;
    const int m_nBasePort;
    const DeskUsage m_Usage;
    const std::shared_ptr<korvane::platform::WakeSignal> m_pArrival;
    // The socket of the attempt or connection under way and its writer (none while not
    // connected), under m_SendLock.
    std::mutex m_SendLock;
    std::shared_ptr<korvane::platform::TcpSocket> m_pSocket;
    std::shared_ptr<korvane::CPeerWriter> m_pWriter;
    mutable std::mutex m_QueueLock;
    std::deque<std::vector<std::uint8_t>> m_Queue;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bEnded{false};
    korvane::platform::WakeSignal m_StopSignal;
    std::thread m_Thread;
};

}  // namespace KCP
