#pragma once
// The console link through shared memory: two shared channels, one per direction, between the
// program that serves the link and the one that uses it. The server keeps re-attaching on a
// service thread of its own, so a client that goes and comes back finds it again within about
// half a second; the client attaches when its owner opens it. A block the client writes
// during the service thread's pause wakes the server owner's arrival signal (SetArrivalSignal)
// at once, so an owner that sleeps between passes need not poll the link.
//
// The client writes into base + "SharedLinkRead", which the server reads, and reads
// base + "SharedLinkWrite", which the server writes. The adaptor's own abort event
// (base + "EventAbort", shared by both programs) is set while the link is not attached.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/devices/GenericLinkAdaptor.h"
#include "common/devices/SharedOcclink.h"

namespace korvane {

class CSharedLinkAdaptor : public CGenericLinkAdaptor {
public:
    static constexpr std::string_view kServerReadsSuffix = "SharedLinkRead";
    static constexpr std::string_view kServerWritesSuffix = "SharedLinkWrite";
    // A client's channels have this size whatever the constructor is given.
    static constexpr std::uint32_t kClientChannelSize = 0x20000;
    static constexpr std::uint32_t kServicePauseMs = 50;
    static constexpr std::uint32_t kStartPauseMs = 10;

    CSharedLinkAdaptor(std::uint32_t bufferSize, bool server, std::string_view baseName);
    ~CSharedLinkAdaptor() override;

    // Attaches both channels unless they are: the server waits as the argument says (see
    // CSharedOcclink::Open), the client always about half a second. IsOpen tells whether
    // the link is attached; nothing is thrown.
    void Open(int wait) override;
    // Closes both channels, which ends the peer's waits too.
    void Close() override;
    // Stops the service thread and closes both channels; a server attaches no more.
    bool Abort() override;
    // Both channels are attached.
    virtual bool IsAttached() const;
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    void Write(const void* data, int length) override;
    int BytesAvailable() override;
    DeviceEvent* GetDataEvent() override;
    // Seconds, -1 without limit; for both channels.
    void SetTimeout(int seconds) override;
    void CreateEvents() override;
    int GetHandle() override { return -1; }

    bool IsServer() const { return m_bServer; }
    const std::string& GetBaseName() const { return m_strBaseName; }
    int GetTimeout() const { return m_nTimeout.load(); }

private:
    void Serve();
    // The pause between two attaches; when a block waits or comes meanwhile the owner is told.
    void PauseWatchingData();

    bool m_bServer;
    std::string m_strBaseName;
    std::unique_ptr<CSharedOcclink> m_pReadChannel;
    std::unique_ptr<CSharedOcclink> m_pWriteChannel;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nTimeout{-1};
    std::mutex m_OpenLock;  // one attach at a time: the service thread's and the owner's
    std::thread m_ServiceThread;
};

}  // namespace korvane
