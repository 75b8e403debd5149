#pragma once
// The device over one TCP connection: connects to a suite port by dotted address or host name,
// reads with a time-out that Abort() can cut short, and writes within a bounded time. Servers
// wrap each accepted client in one of these; a second adaptor may share the connection so that
// one thread reads while another writes.
//
// The adaptor takes none of the device's locks: its owner serialises writers. Abort() and
// Close() may come from any thread and end a blocked Read at once.
//
// An owner whose writing thread has a duty of its own (MixEngine's engine thread answering the
// console's frames) has the writes queued (QueueWrites): each Write is handed to a writer of the
// connection's own (CPeerWriter) and returns at once, and the peer keeps kWriteTimeoutMs for
// each piece of what waits for it before it is dropped.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/PeerWriter.h"
#include "common/names/RegistryNames.h"
#include "platform/net/TcpSocket.h"

namespace korvane {

class CGenericSocketAdaptor : public CGenericCommunicationsDevice {
public:
    using Socket = std::shared_ptr<platform::TcpSocket>;

    static constexpr int kDefaultReadTimeoutMs = 50000;
    // A write waits this long for the peer to take the data: the twenty attempts a second
    // apart that a send is allowed.
    static constexpr int kWriteTimeoutMs = 20 * 1000;
    // The computer whose servers the adaptor connects to when opened by port alone (HKLM).
    static constexpr std::string_view kHostKey = EchoServerKey;
    static constexpr std::string_view kHostValue = EchoServerValueName;
    static constexpr std::string_view kDefaultHost = EchoServerDefault;
    // Only this much of a host name is used.
    static constexpr std::size_t kMaxHostLength = 63;

    // Closed, without a connection, owning the connections it makes.
    CGenericSocketAdaptor();
    // Open over a connected socket; ownsSocket says whether Close ends the connection.
    CGenericSocketAdaptor(Socket socket, bool ownsSocket);
    // Open over the other adaptor's connection, with its ownership.
    explicit CGenericSocketAdaptor(CGenericSocketAdaptor& other);
    ~CGenericSocketAdaptor() override;

    // Connects to the suite port of basePort on host (a dotted address or a name; "localhost"
    // is 127.0.0.1). The link number holds the port. A host that names nothing throws
    // GenericLinkError; a connection that fails leaves the adaptor closed. Waits at most the
    // read time-out (the default one when reads wait without limit).
    void Connect(int basePort, std::string_view host);

    // Connect to the port on the host of the "Echo Server" setting.
    void Open(int basePort) override;
    void Close() override;
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    // One receive of what has come, up to length; waits as Read does while nothing has.
    void ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    // Sends every byte within kWriteTimeoutMs, or throws GenericLinkError (a negative length
    // too). With queued writes the bytes go behind those written before to the connection's
    // writer and the call returns at once; once the writer has dropped the peer (it took
    // nothing for kWriteTimeoutMs, or its queue outgrew the writer's limit: logged, the
    // connection closed, so a read under way ends) every write throws GenericLinkError, as a
    // failed write does.
    void Write(const void* data, int length) override;
    // From now on the connection's writes are queued for a writer of its own, whose thread is
    // named writerName. Close ends that writer; what it still holds is not sent.
    void QueueWrites(std::string writerName);
    int BytesAvailable() override;
    // -1 without a connection, else a number naming the connection within the process.
    int GetHandle() override;
    virtual Socket GetSocket() const;
    // Negative seconds wait without limit.
    void SetTimeout(int seconds) override;
    // Also end (or stop ending) the reads of the connection.
    bool Abort() override;
    bool ResetAbort() override;

    int GetReadTimeout() const { return m_nReadTimeout.load(); }
    bool OwnsSocket() const { return m_bOwnsSocket; }

protected:
    // Takes the connection, closing the one held before when the adaptor owns it.
    void TakeSocket(Socket socket, int id);
    Socket CurrentSocket() const;

private:
    // With queued writes, the writer of the current connection, made at its first write (in
    // place of the one of a connection before); null otherwise or without a connection.
    std::shared_ptr<CPeerWriter> WriterFor(const Socket& socket);

    mutable std::mutex m_SocketMutex;  // guards the four below, not their use
    Socket m_hSocket;
    int m_nSocketId = -1;
    std::optional<std::string> m_WriterName;  // none: writes are not queued
    std::shared_ptr<CPeerWriter> m_pWriter;
    std::atomic<int> m_nReadTimeout{kDefaultReadTimeoutMs};
    bool m_bOwnsSocket = true;
};

}  // namespace korvane
