#pragma once
// The console-link server this program plays for link n when the automation link is a TCP/IP
// link: a client such as CSocketLinkAdaptor connects its data connection to port 1000 + 2n and
// its service connection to 1001 + 2n (both on this computer's loopback address), and the
// bridge carries its bytes to and from the PC-client port 6020 + n.
//
// Data from the client arrives as blocks of a u32 length and that many bytes; the bridge passes
// each block on in pieces of at most 1024 bytes, so the length word never decides an
// allocation. Towards the client it sends the greeting byte 0x70 once, then the PC side's bytes
// as they come. The PC side is read from the moment it connects: what it sends before the
// client has its greeting is let go (counted), so MixEngine's writer never waits on a bridge with
// no client and a client never gets another session's bytes. Each service request is answered
// with 0x02; a read time-out request re-times the PC connection.
//
// One bridge serves one client: when the data client leaves, or the PC side ends, the bridge
// ends (its service side too) and the supervisor starts the next one. Stop ends every wait at
// once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sync/Event.h"

namespace korvane {

class CGenericSocketAdaptor;
class CServerSocketAdaptor;

class CLinkBridge {
public:
    static constexpr int kPcLinkBasePort = 6020;
    static constexpr int kDataPortBase = 1000;
    static constexpr int kServicePortBase = 1001;
    static constexpr std::uint8_t kGreeting = 0x70;
    static constexpr std::uint8_t kServiceAnswer = 0x02;
    static constexpr std::uint32_t kPiece = 1024;
    static constexpr std::uint32_t kResetRequest = 0x222810;
    static constexpr std::uint32_t kSetTimeoutRequest = 0x222820;
    static constexpr std::uint32_t kPurgeRequest = 0x222828;
    static constexpr std::uint32_t kConnectPauseMs = 1000;

    explicit CLinkBridge(int link);
    ~CLinkBridge();
    CLinkBridge(const CLinkBridge&) = delete;
    CLinkBridge& operator=(const CLinkBridge&) = delete;

    // The bridge's life on the calling thread: connects to the PC-client port (retries more
    // attempts after the first, a second apart), then serves one data and one service client
    // until the data client leaves or Stop. False when the PC-client port never answered.
    bool Run(int retries);
    // Any thread.
    void Stop();

    int Link() const { return m_nLink; }
    // The ports actually listened on once the bridge serves (0 before).
    int DataPort() const { return m_nDataPort.load(); }
    int ServicePort() const { return m_nServicePort.load(); }
    // Bytes the PC side sent while no client had its greeting, let go.
    std::uint64_t UnclaimedBytes() const { return m_nUnclaimedBytes.load(); }

private:
    void ServiceThread();
    void DataThread();
    void ForwardThread();
    bool Stopping() const;

    const int m_nLink;
    std::shared_ptr<CGenericSocketAdaptor> m_pPcLink;
    std::unique_ptr<CServerSocketAdaptor> m_pDataListener;
    std::unique_ptr<CServerSocketAdaptor> m_pServiceListener;
    std::mutex m_ClientMutex;  // guards the two client pointers against Stop
    std::shared_ptr<CGenericSocketAdaptor> m_pDataClient;
    std::shared_ptr<CGenericSocketAdaptor> m_pServiceClient;
    std::shared_ptr<CGenericSocketAdaptor> m_pForwardTo;  // the client once it has its greeting
    platform::Event m_Stopped{platform::ResetMode::Manual};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bDataEnded{false};
    std::atomic<int> m_nDataPort{0};
    std::atomic<int> m_nServicePort{0};
    std::atomic<std::uint64_t> m_nUnclaimedBytes{0};
};

}  // namespace korvane
