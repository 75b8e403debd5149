#pragma once
// The one writer of a connection to a peer: the owner's threads post bytes, which go to the
// connection in the order posted. A post that finds nothing waiting and room at the peer is
// written at once on the posting thread, without waiting (a socket's non-blocking send, a memory
// channel's block written ahead); what would wait, or the rest of a piece the peer took in part,
// is copied to a bounded queue and handed over by a thread of the writer's own. A thread with a
// duty of its own (a frame, a loop period, a screen) never waits on a peer that has stopped
// reading: it only ever waits for the queue's lock, and a writer at rest costs no wake-up.
//
// The peer keeps the time its link allows for a write: a peer that does not take a piece of what
// waits (kPieceBytes, or all of it when less waits) within that time is dropped, as a write that fails is, and so is one whose queue would outgrow its limit (a limit
// against exhaustion, far above what a reading peer ever has waiting). Dropping logs why and closes
// the connection, so the owner's reader sees the end and frees the peer's place as it does for a
// peer that went. Nothing is posted after a drop. A post only notes the drop: the writer's thread
// logs it and closes the connection, so a real-time poster never waits on the log or the system.
// Memory stays within the limit: the writer holds one piece at a time.
//
// The connection is a TCP socket or one session of a memory channel (COccLink): there each piece
// is one block, written with the channel's handshake (the reader takes and acknowledges it), and
// the channel's own time-out is the time the peer has for it. A channel attached anew since the
// writer was made is another session: nothing waiting reaches it, and the writer is done.
//
// Bytes posted while the posting program's settings changes are still on their way to the file
// (platform::RegistryStore::anyUncommitted) go to the writer's thread, which brings them into the
// file before it writes: a peer told of a setting reads the new value.
//
// Thread-safe: any thread posts; Stop and the destructor end the connection and the thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/TcpSocket.h"

namespace korvane {

class COccLink;

class CPeerWriter {
public:
    // The bytes that may wait for one peer.
    static constexpr std::size_t kDefaultQueueLimit = std::size_t{32} << 20;
    // The writer hands the queue over in pieces of at most this many bytes, each within the
    // allowed time.
    static constexpr std::size_t kPieceBytes = 64 * 1024;

    // name: the peer in the traces and the writer thread's name (its first 15 characters).
    // allowed: how long the peer may take over a piece before it is dropped; negative: no limit.
    CPeerWriter(std::shared_ptr<platform::TcpSocket> socket, std::string name, std::chrono::milliseconds allowed,
                std::size_t queueLimit = kDefaultQueueLimit);
    // The current session of a memory channel, which outlives the writer. The channel's time-out
    // is the allowed time (none: no limit).
    CPeerWriter(COccLink& channel, std::string name, std::size_t queueLimit = kDefaultQueueLimit);
    ~CPeerWriter();  // Stop()
    CPeerWriter(const CPeerWriter&) = delete;
    CPeerWriter& operator=(const CPeerWriter&) = delete;

    // Queues the bytes behind those posted before; never waits on the peer. False, with nothing
    // queued, once the peer is dropped or stopped (and when these bytes would overflow the queue,
    // which drops it). Without wake the writer is not woken for them: a sender of many small
    // messages in a burst posts them so and wakes the writer once at the burst's end (Wake).
    bool Post(std::span<const std::uint8_t> bytes, bool wake = true);
    // Wakes the writer for what was posted without waking it.
    void Wake();
    // Waits until every byte posted so far has been handed to the connection, the peer is
    // dropped or the time passes (real time); true when all went. For an owner that ends a
    // connection after its last message and must not cut that message off.
    bool Flush(std::chrono::milliseconds limit);
    // Ends the connection and the writer thread; bytes still queued are not written, and how many
    // is logged (the owner closed the connection before the peer took them).
    void Stop();

    bool IsDropped() const;
    // Posted and not yet handed to the connection; 0 once the peer is dropped.
    std::size_t GetQueuedBytes() const;
    const std::shared_ptr<platform::TcpSocket>& GetSocket() const { return m_pSocket; }
    // The channel session written to (a socket's writer: 0).
    std::uint64_t GetSession() const { return m_nSession; }
    const std::string& GetName() const { return m_strName; }

private:
    void WriterThread();
    // The piece to the connection; false, with the reason logged, when the peer did not take it
    // within the allowed time or the connection failed, and false when a drop was noted or the
    // writer stopped meanwhile.
    bool WriteOut(const std::vector<std::uint8_t>& piece);
    // A memory channel's WriteOut.
    bool WriteToChannel(const std::vector<std::uint8_t>& piece);
    // Under m_Mutex, on the posting thread: writes what it can of bytes without waiting, when
    // nothing waits before them and the writer thread is at rest; returns how many went. A
    // connection that failed is noted as a drop.
    std::size_t WriteDirectLocked(std::span<const std::uint8_t> bytes);
    // Under m_Mutex: the waiting pieces that go without waiting, from the front (see above).
    void WriteWaitingDirectLocked();
    // Under m_Mutex: appends bytes to the queue.
    void AppendLocked(std::span<const std::uint8_t> bytes);
    // Under m_Mutex: notes a drop for the writer's thread to log and carry out.
    enum class DropWhy { None, Overflow, Failed };
    void NoteDropLocked(DropWhy why, std::size_t waiting);
    // Ends the connection: closes the socket, or the channel's session when it is still current.
    void EndConnection();
    // A warning in the program's log: the peer is dropped, and why.
    void LogDrop(const std::string& why) const;
    // Under m_Mutex: marks the peer dropped and wakes every waiter.
    void DropLocked();

    const std::shared_ptr<platform::TcpSocket> m_pSocket;
    COccLink* const m_pChannel = nullptr;
    const std::uint64_t m_nSession = 0;
    const std::string m_strName;
    const std::chrono::milliseconds m_Allowed;
    const std::size_t m_nQueueLimit;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Posted;   // bytes wait, or the writer is to stop
    std::condition_variable m_Drained;  // the writer handed over what it took, or the peer went
    // What waits, in blocks of at most kPieceBytes: a post copies only its own bytes, however
    // much waits before it, so a sender's cost never grows with a stalled peer's queue.
    using Blocks = std::deque<std::vector<std::uint8_t>>;
    Blocks m_Pending;
    std::size_t m_nPending = 0;         // the bytes in m_Pending
    std::size_t m_nWriting = 0;         // the piece the writer thread holds, until handed over
    bool m_bBusy = false;               // the writer thread holds a piece or goes on to the next
    bool m_bSettingsFirst = false;      // what waits was posted with settings changes not in the file
    bool m_bDropped = false;
    bool m_bStop = false;
    DropWhy m_DropNoted = DropWhy::None;  // a drop for the writer's thread to log and carry out
    std::size_t m_nDropWaiting = 0;       // the bytes that waited when it was noted
    std::vector<std::uint8_t> m_Spare;    // a written piece's storage, for the next one

    std::thread m_Thread;
};

}  // namespace korvane
