#pragma once
// The automation side's end of DeskEngine's "FS_LINK" shared link, for tests: attaches as the
// client to the engine's waiting channels, sends status requests (by common/'s FsLinkMessages,
// or any bytes at all for a malformed one) and reads the engine's answers with a deadline, each
// by the same table. A write on the link waits until the other end has read it, so the peer
// writes from a thread of its own, in the order asked, and reads everything that arrives on
// another, so that a test can serve the engine meanwhile and the engine's answers never wait.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "common/devices/SharedLinkAdaptor.h"
#include "common/wire/FsLinkMessages.h"

namespace korvane::testkit {

class FsLinkPeer {
public:
    using Millis = std::chrono::milliseconds;

    FsLinkPeer();
    ~FsLinkPeer();
    FsLinkPeer(const FsLinkPeer&) = delete;
    FsLinkPeer& operator=(const FsLinkPeer&) = delete;

    // Attaches both channels; false when the engine's end was not there within the time.
    bool attach(Millis within);
    bool attached() const;
    void detach();

    // Queued for the writer thread; each block is one write.
    void sendRequest(std::uint8_t number, std::initializer_list<TagArg> args);
    void sendBytes(std::span<const std::uint8_t> bytes);
    // True once every block queued so far has been taken by the engine.
    bool waitUntilSent(Millis within);

    // The next answer, read by the table; nullopt when none began within the time. An answer
    // number the table does not hold, or one that does not end in time, throws std::runtime_error.
    std::optional<TagMessage> readAnswer(Millis within);
    // True when nothing at all arrives within the time.
    bool nothingWithin(Millis within);
    // While held the peer reads nothing (a peer that has stopped): the engine's answers wait for
    // it. Released, it reads on.
    void holdReading(bool hold);

private:
    // Under m_Mutex: waits until count bytes have arrived.
    bool WaitForBytes(std::unique_lock<std::mutex>& lock, std::size_t count,
                      std::chrono::steady_clock::time_point deadline);
    void Writer();
    void Reader();

    CSharedLinkAdaptor m_Link;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::vector<std::uint8_t>> m_Queue;
    bool m_bWriting = false;
    std::vector<std::uint8_t> m_Incoming;
    bool m_bStop = false;
    bool m_bHold = false;
    std::thread m_WriterThread;
    std::thread m_ReaderThread;
};

}  // namespace korvane::testkit
