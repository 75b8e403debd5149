/*
 * Exercises named shared memory, and named events beside it, within one process, across threads
 * and between a test and its child process. The cases reach one name through several handles and
 * compare what they see, or check when the name disappears. The two-process case builds a channel
 * from one block and three events: the writer fills the block, sets the data event and waits for
 * the acknowledgement, while the reader copies, resets and acknowledges. The parent must create
 * the channels before the child starts, and both finish an attach handshake before any block
 * moves.
 */
#include "platform/sync/SharedMemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/sync/NamedEvent.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::NamedEvent;
using korvane::platform::ResetMode;
using korvane::platform::SharedMemory;
using korvane::testkit::ChildProcess;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;

namespace {

// Copies from the start of the block without comparing count to its size, so the caller must keep
// count within it.
std::vector<std::uint8_t> bytesOf(const SharedMemory& memory, std::size_t count) {
    return {reinterpret_cast<const std::uint8_t*>(memory.data()),
            reinterpret_cast<const std::uint8_t*>(memory.data()) + count};
}

// Entries of /dev/shm whose name carries the given text.
int shmEntriesNaming(const std::string& text) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        if (entry.path().filename().string().find(text) != std::string::npos) ++count;
    }
    return count;
}

// A one-direction channel the way two programs share one: a block area with its length word
// after it, a data event (manual), an acknowledgement event (auto) and an abort event (manual,
// set until a side attaches). One writer, one reader.
class Channel {
public:
    // Also the offset of the 4-byte length word: data fills 0 to 0x1FFFF, the word starts at
    // 0x20000, and the whole block is 0x20004 bytes.
    static constexpr std::size_t kSize = 0x20000;

    explicit Channel(const std::string& name)
        : m_buffer(SharedMemory::create(name + "buffer", kSize + 4)),
          m_send(NamedEvent::create(name + "EventSend", ResetMode::Manual, false)),
          m_ack(NamedEvent::create(name + "EventAck", ResetMode::Auto, false)),
          m_abort(NamedEvent::create(name + "EventAbort", ResetMode::Manual, true)) {}

    // Until this runs the abort event is set and would end the waits in read() and write(), so
    // each side calls it before its first transfer.
    void attached() { m_abort.reset(); }
    void abort() { m_abort.set(); }

    // False when the reader did not take the block in time or the channel was aborted.
    bool write(const std::vector<std::uint8_t>& block) {
        // The block may hold at most kSize bytes, as the length word follows directly. Data and
        // length are both in place before m_send is set, because the reader may start copying at
        // once.
        std::memcpy(m_buffer.data(), block.data(), block.size());
        const auto count = static_cast<std::uint32_t>(block.size());
        std::memcpy(m_buffer.data() + kSize, &count, sizeof count);
        m_send.set();
        NamedEvent* watched[] = {&m_ack, &m_abort};
        return NamedEvent::waitAny(watched, 30s) == 0u;
    }

    // nullopt when no block came in time; the index of the abort event when aborted.
    std::optional<std::vector<std::uint8_t>> read(bool* aborted = nullptr) {
        NamedEvent* watched[] = {&m_send, &m_abort};
        const auto fired = NamedEvent::waitAny(watched, 30s);
        // An abort and a time-out both return nullopt; only this flag tells them apart.
        if (aborted != nullptr) *aborted = fired == 1u;
        if (fired != 0u) return std::nullopt;
        std::uint32_t count = 0;
        std::memcpy(&count, m_buffer.data() + kSize, sizeof count);
        // The length comes from memory the other side writes, so it is checked before it decides
        // how much is copied.
        if (count > kSize) return std::nullopt;
        std::vector<std::uint8_t> block = bytesOf(m_buffer, count);
        // The order matters: the copy is finished before the acknowledgement lets the writer
        // overwrite the area, and m_send is reset first because a reset after m_ack.set() could
        // wipe out the signal for the writer's next block.
        m_send.reset();
        m_ack.set();
        return block;
    }

    bool createdNew() const { return m_buffer.createdNew() || m_send.createdNew(); }

private:
    SharedMemory m_buffer;
    NamedEvent m_send;
    NamedEvent m_ack;
    NamedEvent m_abort;
};

// From a single byte up to a block that ends right where the length word begins.
const std::size_t kBlockSizes[] = {1, 10, 4096, Channel::kSize};

// Both processes compute the expected bytes themselves. Size 10 gives 10, 17, 24 and so on up to
// 73; larger values wrap at 256.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> block(size);
    for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<std::uint8_t>(i * 7 + size);
    return block;
}

// Reversing and XORing keeps an answer distinct from the block sent: for size 10 the last byte, 73
// (0x49), becomes the first byte of the answer, 0x13.
std::vector<std::uint8_t> answerTo(std::vector<std::uint8_t> block) {
    std::reverse(block.begin(), block.end());
    for (std::uint8_t& b : block) b ^= 0x5A;
    return block;
}

}  // namespace

// The client side: attaches, sends each block up, checks each answer coming down, then waits
// on the down channel until the server aborts it.
KORVANE_CHILD_ROLE(channelClient) {
    Channel up("UP");
    Channel down("DOWN");
    NamedEvent attachServer = NamedEvent::create("LINKAttachSrv", ResetMode::Manual, false);
    NamedEvent attachClient = NamedEvent::create("LINKAttachClnt", ResetMode::Manual, false);
    // The parent has to have made these already; a new object here would mean the two sides are
    // not sharing. Each exit code from 10 to 15 marks the step that failed.
    if (up.createdNew() || down.createdNew() || attachServer.createdNew()) return 10;
    attachClient.set();
    if (!attachServer.wait(30s)) return 11;
    up.attached();
    down.attached();
    for (const std::size_t size : kBlockSizes) {
        if (!up.write(pattern(size))) return 12;
        const auto answer = down.read();
        if (!answer) return 13;
        if (*answer != answerTo(pattern(size))) return 14;
    }
    bool aborted = false;
    // The parent sends nothing more, so a block arriving here is as much a failure as a time-out;
    // only an abort leads to exit 0.
    if (down.read(&aborted) || !aborted) return 15;
    return 0;
}

TEST(SharedMemoryTest, TwoProcessesExchangeBlocksBothWays) {
    ScopedSuite suite;
    Channel up("UP");
    Channel down("DOWN");
    NamedEvent attachServer = NamedEvent::create("LINKAttachSrv", ResetMode::Manual, false);
    NamedEvent attachClient = NamedEvent::create("LINKAttachClnt", ResetMode::Manual, false);
    // Started only after the channels and attach events exist, since the client exits with 10 if
    // it had to make a channel itself.
    ChildProcess client("channelClient");

    ASSERT_TRUE(attachClient.wait(30s));
    attachServer.set();
    up.attached();
    down.attached();
    for (const std::size_t size : kBlockSizes) {
        SCOPED_TRACE(size);
        const auto block = up.read();
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(*block, pattern(size));
        ASSERT_TRUE(down.write(answerTo(*block)));
    }
    // The last write() returned only after the client acknowledged, so the abort cannot cut off an
    // answer still under way.
    down.abort();
    EXPECT_EQ(client.wait(30s), 0);
}

TEST(SharedMemoryTest, NewBlockIsZeroedAndSharedByEveryHandle) {
    ScopedSuite suite;
    EXPECT_FALSE(SharedMemory::open("REPLAY_LINKbuffer", 16).has_value());
    SharedMemory first = SharedMemory::create("REPLAY_LINKbuffer", 0x20004);
    EXPECT_TRUE(first.createdNew());
    EXPECT_EQ(first.size(), 0x20004u);
    EXPECT_EQ(bytesOf(first, 0x20004), std::vector<std::uint8_t>(0x20004, 0));

    // Fills the last four bytes of the block, so the checks through the other handles reach its
    // very end.
    std::memcpy(first.data() + 0x20000, "\x0a\0\0\0", 4);
    SharedMemory second = SharedMemory::create("REPLAY_LINKbuffer", 0x20004);
    EXPECT_FALSE(second.createdNew());
    std::optional<SharedMemory> opened = SharedMemory::open("REPLAY_LINKbuffer", 0x20004);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(bytesOf(*opened, 0x20004)[0x20000], 0x0a);
    // Written through one handle and read through another that was obtained by create(), so both
    // ways in must lead to the same memory.
    opened->data()[5] = std::byte{0x77};
    EXPECT_EQ(bytesOf(second, 6)[5], 0x77);
}

TEST(SharedMemoryTest, SizeIsCheckedAgainstTheExistingBlock) {
    ScopedSuite suite;
    SharedMemory created = SharedMemory::create("Sized", 4096);
    // Asking for less than the existing 4096 bytes is fine, and size() then reports what was
    // asked; 4097 is one byte too many for open() and create() alike.
    struct Case {
        std::size_t asked;
        bool accepted;
    } cases[] = {{1, true}, {4095, true}, {4096, true}, {4097, false}, {0x20000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        if (c.accepted) {
            EXPECT_EQ(SharedMemory::open("Sized", c.asked)->size(), c.asked);
            EXPECT_FALSE(SharedMemory::create("Sized", c.asked).createdNew());
        } else {
            EXPECT_THROW(SharedMemory::open("Sized", c.asked), std::system_error);
            EXPECT_THROW(SharedMemory::create("Sized", c.asked), std::system_error);
        }
    }
    // The refused opens left the block as it was.
    EXPECT_FALSE(SharedMemory::create("Sized", 4096).createdNew());
}

TEST(SharedMemoryTest, LastHandleTakesTheNameAway) {
    ScopedSuite suite;
    // /dev/shm is shared by the whole machine, so the process id keeps entries of other running
    // tests out of the count.
    const std::string name = "LeakProbe" + std::to_string(::getpid());
    {
        SharedMemory first = SharedMemory::create(name, 64);
        NamedEvent event = NamedEvent::create(name, ResetMode::Auto, false);
        {
            SharedMemory second = SharedMemory::create(name, 64);
            // Moving hands the hold on to moved, and its end must not take the name away while
            // first still lives.
            SharedMemory moved = std::move(second);
        }
        EXPECT_EQ(shmEntriesNaming(name), 2);  // one block, one event
        EXPECT_TRUE(SharedMemory::open(name, 64).has_value());
    }
    EXPECT_EQ(shmEntriesNaming(name), 0);
    EXPECT_FALSE(SharedMemory::open(name, 64).has_value());
}

// Handles come and go on several threads, so last users take the name away while others
// open it; whoever holds a handle must still meet everyone else who holds one.
TEST(SharedMemoryTest, ConcurrentOpenAndCloseAlwaysMeetOneBlock) {
    ScopedSuite suite;
    constexpr int kThreads = 4;
    std::atomic<int> strays{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Counting starts at 1 because a new block is zeroed: a handle that met a different,
            // fresh block would read 0, which never equals i.
            for (std::uint32_t i = 1; i <= 300; ++i) {
                SharedMemory held = SharedMemory::create("Churn", 64);
                std::optional<SharedMemory> other = SharedMemory::open("Churn", 64);
                // held is still alive here, so the name has to be found whatever the other threads
                // are closing.
                if (!other) {
                    ++strays;
                    continue;
                }
                // Each thread has its own 4-byte slot, at offset 0, 4, 8 or 12, so a mismatch
                // cannot come from another thread's write.
                std::memcpy(held.data() + t * 4, &i, 4);
                std::uint32_t seen = 0;
                std::memcpy(&seen, other->data() + t * 4, 4);
                if (seen != i) ++strays;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(strays.load(), 0);
    EXPECT_FALSE(SharedMemory::open("Churn", 64).has_value());
}

TEST(SharedMemoryTest, RemoveFreesTheNameButNotOpenBlocks) {
    ScopedSuite suite;
    EXPECT_FALSE(SharedMemory::remove("Gone"));
    SharedMemory old = SharedMemory::create("Gone", 32);
    old.data()[0] = std::byte{1};
    EXPECT_TRUE(SharedMemory::remove("Gone"));
    EXPECT_FALSE(SharedMemory::open("Gone", 32).has_value());

    SharedMemory fresh = SharedMemory::create("Gone", 32);
    EXPECT_TRUE(fresh.createdNew());
    // Both handles were created as "Gone", yet this write must not show in fresh: old keeps its
    // memory, which no longer has a name.
    old.data()[0] = std::byte{2};
    EXPECT_EQ(bytesOf(fresh, 1)[0], 0);
    EXPECT_EQ(bytesOf(old, 1)[0], 2);
}

TEST(SharedMemoryTest, TwoSuiteRootsNeverShareABlock) {
    ScopedSuite first;
    SharedMemory inFirst = SharedMemory::create("FS_LINKSharedLinkReadbuffer", 128);
    inFirst.data()[0] = std::byte{0x42};
    {
        ScopedSuite second;
        // The name is looked up under the second root, so the block that inFirst still holds is
        // not found.
        EXPECT_FALSE(SharedMemory::open("FS_LINKSharedLinkReadbuffer", 128).has_value());
        SharedMemory inSecond = SharedMemory::create("FS_LINKSharedLinkReadbuffer", 128);
        EXPECT_TRUE(inSecond.createdNew());
        EXPECT_EQ(bytesOf(inSecond, 1)[0], 0);
    }
    EXPECT_EQ(bytesOf(inFirst, 1)[0], 0x42);
}

TEST(SharedMemoryTest, BadNamesAndSizesAreRefused) {
    ScopedSuite suite;
    // Unusable arguments give invalid_argument, whereas a size too large for an existing block
    // gives system_error.
    EXPECT_THROW(SharedMemory::create("", 16), std::invalid_argument);
    EXPECT_THROW(SharedMemory::create("../escape", 16), std::invalid_argument);
    EXPECT_THROW(SharedMemory::create("Zero", 0), std::invalid_argument);
    EXPECT_THROW(SharedMemory::open(std::string(300, 'x'), 16), std::invalid_argument);
}

// Makes a block and a set event, says so, and stays until it is killed.
KORVANE_CHILD_ROLE(leaveSharedObjects) {
    SharedMemory block = SharedMemory::create("Crashed", 64);
    std::memset(block.data(), 0xAB, 64);
    NamedEvent event = NamedEvent::create("CrashedEvent", ResetMode::Manual, true);
    // Opened, not created, so the parent must have made it. It is set last, once the block is
    // filled and the event exists.
    std::optional<NamedEvent> ready = NamedEvent::open("Ready");
    if (!ready) return 2;
    ready->set();
    ::sleep(120);
    return 3;
}

TEST(SharedMemoryTest, ObjectsOfACrashedProcessAreMadeNew) {
    ScopedSuite suite;
    NamedEvent ready = NamedEvent::create("Ready", ResetMode::Auto, false);
    ChildProcess child("leaveSharedObjects");
    ASSERT_TRUE(ready.wait(30s));
    // The handle is a temporary that is gone after this statement, so the child is the only holder
    // when it is killed.
    EXPECT_EQ(bytesOf(*SharedMemory::open("Crashed", 64), 1)[0], 0xAB);
    child.kill();
    // 128 + 9 = 137 shows that the signal ended the child, not its own return of 2 or 3.
    ASSERT_EQ(child.wait(30s), 128 + SIGKILL);

    EXPECT_FALSE(SharedMemory::open("Crashed", 64).has_value());
    EXPECT_FALSE(NamedEvent::open("CrashedEvent").has_value());
    SharedMemory block = SharedMemory::create("Crashed", 64);
    EXPECT_TRUE(block.createdNew());
    EXPECT_EQ(bytesOf(block, 64), std::vector<std::uint8_t>(64, 0));
    // The leftover event was set, so asking for an unset one shows that the old state was not
    // carried over.
    NamedEvent event = NamedEvent::create("CrashedEvent", ResetMode::Manual, false);
    EXPECT_TRUE(event.createdNew());
    EXPECT_FALSE(event.isSet());
}
