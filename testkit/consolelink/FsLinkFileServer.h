#pragma once
// The console's file server on the "FS_LINK" shared link, in the place DeskEngine takes there:
// the serving end of the link, which answers the file-server link check (65 -> 24) and hands
// every file-server request to a ConsoleFileServer, writing its answers back. Bytes of anything
// else are counted and dropped.
//
// A write on the shared link waits until the other end has read it: the server reads, then
// answers, on one thread of its own, so a client that reads its answers never waits for long.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "common/devices/SharedLinkAdaptor.h"
#include "testkit/consolelink/ConsoleFileServer.h"

namespace korvane::testkit {

class FsLinkFileServer {
public:
    static constexpr std::uint8_t kFileServerCheck = 65;
    static constexpr std::uint8_t kFileServerCheckReply = 24;

    explicit FsLinkFileServer(ConsoleFileServer& files);
    ~FsLinkFileServer();
    FsLinkFileServer(const FsLinkFileServer&) = delete;
    FsLinkFileServer& operator=(const FsLinkFileServer&) = delete;

    bool attached() const;
    unsigned fileServerChecks() const { return m_checks.load(); }
    std::vector<std::uint8_t> otherTags() const;

private:
    void Serve();
    void Send(const std::vector<std::uint8_t>& bytes);

    ConsoleFileServer& m_files;
    CSharedLinkAdaptor m_link;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_checks{0};
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_otherTags;
    std::thread m_thread;
};

}  // namespace korvane::testkit
