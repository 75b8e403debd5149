#pragma once
// A memory channel: one block area followed by a 32-bit little-endian count word, a data event
// (a block is ready) and an acknowledgement event (the reader has taken the whole block). A
// writer's Write returns once the reader has taken its block; a reader takes a block in as many
// pieces as it likes. This class is the private channel that joins two threads of one program;
// CSharedOcclink puts the same channel in shared memory between two programs.
//
// Every wait of a channel watches the abort event too and ends at the channel's time-out
// (none by default): a time-out waiting for data throws WriteTimeout, one waiting for the
// acknowledgement ReadTimeout, an abort LinkReadAborted.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

class COccLink : public CGenericCommunicationsDevice {
public:
    static constexpr std::uint32_t kDefaultSize = 0x20000;
    static constexpr std::uint32_t kCountWordSize = 4;

    COccLink(std::uint32_t size, std::string_view name);
    COccLink();  // 0x20000 bytes, "Unknown"
    ~COccLink() override;

    // The private channel is open from its construction; Open and Close set and clear the
    // open flag, and Close ends the waits of the channel's readers and writer (GenericLinkError).
    void Open(int wait) override;
    void Close() override;
    // One block of at most the channel's size; returns when the reader has taken all of it.
    // A longer block is refused with DataTooLargeError and nothing is sent. A closed channel
    // throws GenericLinkError.
    void Write(const void* data, int length) override;
    // The same block without waiting for the reader to take it: the next write (either kind)
    // waits for that first, and throws what that wait ends with.
    void WriteAhead(const void* data, int length) override;
    // Whether the block written ahead last has been taken (looks without waiting).
    bool IsWriteTaken() override;
    // Takes length bytes, waiting for as many blocks as it needs; what is left of a block
    // stays for the next Read. A closed channel, or a count word larger than the channel,
    // throws GenericLinkError.
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    // Waits for a block as Read does, then takes what is left of it, up to length.
    void ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    // The length of the block waiting (however much of it this side has taken); 0 when none.
    int BytesAvailable() override;
    // Waits, taking nothing, until a block is there to read, for at most the channel's time-out
    // (a block partly taken counts until all of it is). A thread may wait so while another reads
    // the channel. Ended when the abort event or a close ends the wait, or at once on a closed
    // channel or one whose waits watch the peer: the next read tells what happened.
    enum class BlockWait { Ready, Ended, TimedOut };
    BlockWait WaitForBlock();
    int GetHandle() override { return 0; }
    // -1 waits without limit.
    void SetTimeout(int seconds) override;
    void CreateEvents() override;
    virtual void MapBuffer();

    // Whether the program at the other end is still attached. A private channel's peer is a
    // thread of this program: always true. A shared channel with a peer watch tells whether the
    // peer program that attached is still there, so a peer that ended without closing is seen.
    virtual bool IsPeerPresent() { return true; }

    // The channel's session: counts the attaches (Open) that made it ready, so a writer that
    // works for one session can tell that the channel was attached anew since.
    std::uint64_t GetSession() const { return m_nSession.load(); }
    // Write, only within the session given: a channel closed or attached anew since throws
    // GenericLinkError with nothing written, so bytes meant for a peer that went never reach the
    // next one.
    void WriteInSession(std::uint64_t session, const void* data, int length);
    // Close, only while the channel is still in the session given (a session that already ended
    // leaves the channel as it is, whoever attached it since). Never waits for a write.
    void CloseSession(std::uint64_t session);

    std::uint32_t GetSize() const { return m_nSize; }
    // Milliseconds, -1 without limit.
    int GetTimeout() const { return m_nTimeout.load(); }

protected:
    struct Uninitialised {};
    // For a derived channel that sets itself up with its own operations.
    explicit COccLink(Uninitialised);
    void InitChannel(std::uint32_t size, std::string_view name);

    // The count word, checked against the channel's size.
    std::uint32_t ReadCount();
    void StoreCount(std::uint32_t count);
    // Under the write lock: a block written ahead is waited for until the reader has taken it.
    void WaitForWrittenAhead();
    // Under the write lock: checks the block, waits for one written ahead, and puts this one in
    // the channel without telling the reader yet; false for an empty block (nothing written).
    bool Publish(const void* data, int length);
    // Under the read lock: takes up to length bytes of the block waiting (waiting for one when
    // none is), and acknowledges the block once all of it is taken.
    std::uint32_t TakePiece(std::byte* out, std::uint32_t length);
    // Waits for the data or the acknowledgement event (DataEvent, AckEvent). With a peer watch
    // the wait looks every kPeerCheckSlice whether the peer is still there; a peer that went
    // closes the channel and ends the wait with GenericLinkError.
    void WaitForEvent(int index);
    // True when the channel's waits watch the peer (see IsPeerPresent).
    virtual bool WatchesPeer() const { return false; }
    static constexpr std::chrono::milliseconds kPeerCheckSlice{100};

    // Bytes of the current block this side has taken; an attach in another thread resets it.
    std::atomic<std::uint32_t> m_nReadPosition{0};
    std::uint32_t m_nSize = 0;
    std::byte* m_pBuffer = nullptr;
    std::byte* m_pCount = nullptr;
    std::atomic<int> m_nTimeout{-1};
    bool m_bPrivate = true;
    // Under m_SessionLock (an attach of the shared channel holds the write lock around it): the
    // channel made ready for a new session.
    void BeginSession();
    std::atomic<std::uint64_t> m_nSession{0};
    // Held while the session changes or is closed by CloseSession (after the write lock where
    // both are taken; CloseSession takes only this one, so it never waits for a write).
    std::mutex m_SessionLock;
    // A block was written ahead and its acknowledgement not yet waited for; an attach or a
    // close forgets it.
    std::atomic<bool> m_bWrittenAhead{false};

private:
    std::vector<std::byte> m_PrivateBuffer;
    // Set while the private channel is closed.
    DeviceEvent m_hClosed;
};

}  // namespace korvane
