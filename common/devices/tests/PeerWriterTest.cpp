// The writer of one peer's connection, against a real loopback connection whose far end reads or
// does not: posting never waits on the peer, bytes arrive whole and in order, and a peer that
// takes nothing for the time it is allowed, or outgrows its queue, is dropped with a trace.
#include "common/devices/PeerWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <numeric>
#include <string>
#include <vector>

#include "common/devices/OccLink.h"
#include "platform/net/TcpServer.h"
#include "platform/registry/RegistryDatabase.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"
#include "platform/net/TcpSocket.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/GiveUp.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using korvane::CPeerWriter;
using korvane::platform::TcpServer;
using korvane::platform::TcpSocket;
using korvane::testkit::DebugCapture;
using korvane::testkit::eventually;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 20s;
constexpr int kPort = 6101;
constexpr std::chrono::milliseconds kAllowed{20000};

// A connection on this computer: the writer's end and the peer's end.
struct Connection {
    std::shared_ptr<TcpSocket> near;
    std::unique_ptr<TcpSocket> peer;

    Connection() {
        TcpServer server;
        EXPECT_EQ(server.listen(kPort), TcpServer::ListenStatus::Listening);
        peer = std::make_unique<TcpSocket>();
        // On a manual clock an accept with nobody coming would wait for ever.
        if (peer->connect("127.0.0.1", kPort, kWait) != TcpSocket::ConnectStatus::Connected)
            korvane::testkit::giveUp("the writer's peer cannot connect");
        TcpServer::AcceptResult accepted = server.accept(kWait);
        EXPECT_EQ(accepted.status, TcpServer::AcceptStatus::Accepted);
        near = std::shared_ptr<TcpSocket>(std::move(accepted.socket));
    }
};

// Message i: a length of its own, every byte telling its message and place.
std::vector<std::uint8_t> message(int i) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(1 + (i * 37) % 1500));
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(i * 7 + k);
    return bytes;
}

// Whether the writer thread waits for the peer to make room (its idle wait is not a poll).
bool writerBlockedOnPeer(const std::string& name) {
    const auto threads = korvane::testkit::threadsNamed(name);
    return threads.size() == 1 && korvane::testkit::isBlockedInPoll(threads.front());
}

// Posts until the writer waits on the peer: the connection's buffers are full. Returns the bytes
// posted.
std::size_t fillUntilWriterWaits(CPeerWriter& writer) {
    const std::vector<std::uint8_t> block(64 * 1024, 0x5A);
    std::size_t posted = 0;
    const bool waits = eventually(
        [&] {
            if (writerBlockedOnPeer(writer.GetName()) && writer.GetQueuedBytes() > 0) return true;
            if (!writer.Post(block)) korvane::testkit::giveUp("the writer dropped a peer it was filling");
            posted += block.size();
            return false;
        },
        kWait);
    if (!waits) korvane::testkit::giveUp("the writer never waited on its peer");
    return posted;
}

// The bytes this program holds allocated now (the sanitizer's count, else the C library's).
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

bool endsWithoutMore(TcpSocket& peer) {
    std::vector<std::uint8_t> sink(1 << 20);
    for (;;) {
        const TcpSocket::Result got = peer.read(sink, kWait);
        if (!got.ok()) return got.status == TcpSocket::Status::PeerClosed || got.status == TcpSocket::Status::Reset;
    }
}

bool traced(const DebugCapture& capture, const std::string& text) {
    const auto texts = capture.texts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != t.npos; });
}

}  // namespace

TEST(PeerWriterTest, APeerThatStopsReadingHoldsUpNoPosterAndGetsEveryMessageInOrderOnceItReads) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection connection;
    CPeerWriter writer(connection.near, "PeerWriteTest", kAllowed);

    // Far more than the connection's buffers hold, while the peer reads nothing: every post
    // returns at once (a post that waited on the peer would hang here until the time-out).
    constexpr int kMessages = 8000;
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < kMessages; ++i) {
        const std::vector<std::uint8_t> bytes = message(i);
        ASSERT_TRUE(writer.Post(bytes));
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    ASSERT_TRUE(eventually([&] { return writerBlockedOnPeer("PeerWriteTest"); }, kWait));
    EXPECT_GT(writer.GetQueuedBytes(), 0u) << "the connection's buffers are full and the rest waits in the queue";
    EXPECT_FALSE(writer.IsDropped());

    std::vector<std::uint8_t> received(expected.size());
    ASSERT_TRUE(connection.peer->readExact(received, kWait).ok());
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(writer.Flush(kWait));
    EXPECT_EQ(writer.GetQueuedBytes(), 0u);
}

TEST(PeerWriterTest, APeerThatTakesNothingForItsAllowedTimeIsDroppedAndTheConnectionEnds) {
    ManualTime time;
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    DebugCapture capture;
    korvane::testkit::EventLogCapture log;
    Connection connection;
    CPeerWriter writer(connection.near, "PeerWriteQuiet", kAllowed);
    fillUntilWriterWaits(writer);

    time.clock().advance(kAllowed - 1ms);
    ASSERT_TRUE(eventually([&] { return writerBlockedOnPeer("PeerWriteQuiet"); }, kWait));
    EXPECT_FALSE(writer.IsDropped()) << "the peer still has a millisecond";
    EXPECT_TRUE(writer.Post(message(1)));

    time.clock().advance(2ms);
    ASSERT_TRUE(eventually([&] { return writer.IsDropped(); }, kWait));
    EXPECT_FALSE(writer.Post(message(2))) << "nothing is queued for a dropped peer";
    EXPECT_EQ(writer.GetQueuedBytes(), 0u);
    EXPECT_FALSE(writer.Flush(0ms));
    EXPECT_TRUE(traced(capture, "PeerWriteQuiet: the peer took nothing for 20000 ms: dropped"));
    EXPECT_TRUE(log.contains("PeerWriteQuiet: the peer took nothing for 20000 ms: dropped")) << "and in the log";
    EXPECT_TRUE(endsWithoutMore(*connection.peer)) << "the peer is told by the connection's end";
}

TEST(PeerWriterTest, APeerThatReadsSlowlyIsNeverDropped) {
    ManualTime time;
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection connection;
    CPeerWriter writer(connection.near, "PeerWriteSlow", kAllowed);
    const std::size_t filled = fillUntilWriterWaits(writer);
    const std::vector<std::uint8_t> more(24 << 20, 0x33);
    ASSERT_TRUE(writer.Post(more));

    // Each time most of the allowed time has passed the peer takes some: every piece started
    // after that has the whole time again.
    std::vector<std::uint8_t> some(2 << 20);
    for (int round = 0; round < 4; ++round) {
        time.clock().advance(kAllowed - 1s);
        const std::size_t before = writer.GetQueuedBytes();
        ASSERT_TRUE(connection.peer->readExact(some, kWait).ok());
        ASSERT_TRUE(eventually(
            [&] { return writer.GetQueuedBytes() < before && writerBlockedOnPeer("PeerWriteSlow"); }, kWait))
            << "round " << round << " queued " << before << " -> " << writer.GetQueuedBytes() << " dropped "
            << writer.IsDropped() << " blocked " << writerBlockedOnPeer("PeerWriteSlow");
        ASSERT_FALSE(writer.IsDropped()) << "round " << round;
    }
    // The peer reads exactly what is left: a read that waited for more would wait on a clock that
    // stands, and the queue's count is not done with the last piece when its bytes arrive.
    std::vector<std::uint8_t> rest(filled + more.size() - 4 * some.size());
    ASSERT_TRUE(connection.peer->readExact(rest, kWait).ok());
    EXPECT_TRUE(writer.Flush(kWait));
    EXPECT_FALSE(writer.IsDropped());
    EXPECT_EQ(writer.GetQueuedBytes(), 0u);
}

TEST(PeerWriterTest, APostThatWouldOutgrowTheQueueDropsThePeerAndTheWritersThreadTellsIt) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    // Which thread logs: the poster may be a frame's thread, which must not wait on the log.
    struct Logged {
        std::thread::id thread;
        std::string text;
    };
    std::mutex loggedLock;
    std::vector<Logged> logged;
    korvane::platform::EventLog::installSink(
        [&](std::string_view, korvane::platform::EventLog::Type, std::string_view text) {
            std::lock_guard guard(loggedLock);
            logged.push_back({std::this_thread::get_id(), std::string(text)});
        });
    Connection connection;
    constexpr std::size_t kLimit = 256 * 1024;
    {
        CPeerWriter writer(connection.near, "PeerWriteFull", kAllowed, kLimit);
        const std::vector<std::uint8_t> block(16 * 1024, 1);
        int accepted = 0;
        while (writer.Post(block)) {
            ++accepted;
            ASSERT_LT(accepted, 100000) << "the queue never filled";
        }
        EXPECT_TRUE(writer.IsDropped());
        EXPECT_EQ(writer.GetQueuedBytes(), 0u);
        EXPECT_FALSE(writer.Post(block)) << "a dropped peer is copied to no more";
        EXPECT_TRUE(endsWithoutMore(*connection.peer)) << "the writer's thread ends the connection";
        const auto told = [&] {
            std::lock_guard guard(loggedLock);
            return std::any_of(logged.begin(), logged.end(), [](const Logged& entry) {
                return entry.text.find("PeerWriteFull: ") == 0 &&
                       entry.text.find("bytes wait for the peer, which reads nothing: dropped") != std::string::npos;
            });
        };
        ASSERT_TRUE(eventually(told, kWait));
    }
    korvane::platform::EventLog::installSink({});
    for (const Logged& entry : logged) EXPECT_NE(entry.thread, std::this_thread::get_id()) << entry.text;
}

TEST(PeerWriterTest, APeerWithRoomIsWrittenOnThePostingThreadInOrderWithoutWakingTheWriter) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection connection;
    CPeerWriter writer(connection.near, "PeerWriteIdle", kAllowed);
    // At rest: the suite's own settings (its peers on loopback) are in the file, so nothing
    // posted waits for them.
    korvane::platform::RegistryStore::flushAll(korvane::platform::RegistryStore::kFlushBound);
    korvane::testkit::waitUntilThreadsBlocked("PeerWriteIdle");
    const std::vector<pid_t> threads = korvane::testkit::threadsNamed("PeerWriteIdle");
    ASSERT_EQ(threads.size(), 1u);
    const std::uint64_t before = korvane::testkit::contextSwitches(threads.front());

    // Posts that wait for a wake-up (a burst held) go out before the next post that wakes, which
    // finds room: all on the posting thread, in the order posted.
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 200; ++i) {
        const std::vector<std::uint8_t> bytes = message(i);
        const bool wake = i % 5 == 4;
        ASSERT_TRUE(writer.Post(bytes, wake));
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        if (wake) {
            EXPECT_EQ(writer.GetQueuedBytes(), 0u) << "message " << i << " went at once";
        }
    }
    std::vector<std::uint8_t> received(expected.size());
    ASSERT_TRUE(connection.peer->readExact(received, kWait).ok());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(korvane::testkit::contextSwitches(threads.front()), before) << "the writer thread never ran";
}

// Bytes posted while a settings change of this program waits for the file (another program holds
// its write lock) are held by the writer's thread until the change is there: the peer, told of
// the setting, reads the new value. The posting thread does not wait.
TEST(PeerWriterTest, BytesPostedAfterASettingsChangeReachThePeerOnlyOnceTheChangeIsInTheFile) {
    using namespace korvane::platform;
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    RegistryStore& store = RegistryStore::instance();
    const auto key = store.createKey(Hive::CurrentUser, "Software\\ZETVELK\\Korvane\\WriterTest").key;
    ASSERT_TRUE(key);
    ASSERT_EQ(key->setValue("Level", RegistryValue::dword(1)), RegistryStatus::Ok);
    store.flush();
    Connection connection;
    CPeerWriter writer(connection.near, "PeerWriteSettings", kAllowed);
    // What another program reads from the file.
    const auto inFile = [&] {
        RegistryStore reader(store.file(), SuiteRoot::runDirectory());
        const auto value = reader.openKey(Hive::CurrentUser, "Software\\ZETVELK\\Korvane\\WriterTest")->value("Level");
        return value ? value->asDword().value_or(0) : 0;
    };

    RegistryDatabase other(store.file());
    other.execute("BEGIN IMMEDIATE");
    ASSERT_EQ(key->setValue("Level", RegistryValue::dword(2)), RegistryStatus::Ok);
    const std::vector<std::uint8_t> bytes = message(3);
    ASSERT_TRUE(writer.Post(bytes));
    EXPECT_EQ(writer.GetQueuedBytes(), bytes.size()) << "held, not written on the posting thread";
    other.execute("COMMIT");
    std::vector<std::uint8_t> received(bytes.size());
    ASSERT_TRUE(connection.peer->readExact(received, kWait).ok());
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(inFile(), 2u) << "the change was in the file before the bytes went";

    // With nothing waiting for the file, a post goes at once again.
    ASSERT_TRUE(writer.Post(bytes));
    ASSERT_TRUE(connection.peer->readExact(received, kWait).ok());
    EXPECT_EQ(received, bytes);
}

TEST(PeerWriterTest, AChannelWhoseReaderTookTheBlockBeforeIsWrittenOnThePostingThread) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    korvane::COccLink channel;
    CPeerWriter writer(channel, "PeerWriteChan");
    // At rest: the suite's own settings (its peers on loopback) are in the file, so nothing
    // posted waits for them.
    korvane::platform::RegistryStore::flushAll(korvane::platform::RegistryStore::kFlushBound);
    korvane::testkit::waitUntilThreadsBlocked("PeerWriteChan");
    const std::vector<pid_t> threads = korvane::testkit::threadsNamed("PeerWriteChan");
    ASSERT_EQ(threads.size(), 1u);
    const std::uint64_t before = korvane::testkit::contextSwitches(threads.front());
    for (int i = 0; i < 50; ++i) {
        const std::vector<std::uint8_t> bytes = message(i);
        ASSERT_TRUE(writer.Post(bytes));
        EXPECT_EQ(writer.GetQueuedBytes(), 0u) << "block " << i << " went at once";
        std::vector<std::uint8_t> block(bytes.size());
        std::uint32_t got = 0;
        channel.Read(block.data(), static_cast<std::uint32_t>(block.size()), got);
        ASSERT_EQ(block, bytes) << "block " << i;
    }
    EXPECT_EQ(korvane::testkit::contextSwitches(threads.front()), before) << "the writer thread never ran";
}

TEST(PeerWriterTest, APostThatFindsBytesWaitingGoesBehindThem) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection connection;
    CPeerWriter writer(connection.near, "PeerWriteOrder", kAllowed);
    const std::size_t filled = fillUntilWriterWaits(writer);
    // The peer makes room while bytes still wait: a post now must not pass them.
    std::vector<std::uint8_t> head(filled / 2);
    ASSERT_TRUE(connection.peer->readExact(head, kWait).ok());
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 50; ++i) {
        const std::vector<std::uint8_t> bytes = message(i);
        ASSERT_TRUE(writer.Post(bytes));
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> rest(filled - head.size());
    ASSERT_TRUE(connection.peer->readExact(rest, kWait).ok());
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0x5A; }))
        << "what waited came first";
    std::vector<std::uint8_t> received(expected.size());
    ASSERT_TRUE(connection.peer->readExact(received, kWait).ok());
    EXPECT_EQ(received, expected);
}

TEST(PeerWriterTest, WhileABigQueueDrainsTheWriterHoldsNoMoreThanItsLimit) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection connection;
    constexpr std::size_t kLimit = std::size_t{8} << 20;
    const std::vector<std::uint8_t> block(16 * 1024, 0x5A);
    std::vector<std::uint8_t> piece(CPeerWriter::kPieceBytes);
    std::size_t highest = 0;
    {
        CPeerWriter writer(connection.near, "PeerWriteHeap", kAllowed, kLimit);
        fillUntilWriterWaits(writer);
        const std::size_t base = heapInUse();
        // The queue kept full while the peer takes a piece at a time, through several queues'
        // worth: what the writer has taken and what waits behind it never hold more than the limit.
        for (int round = 0; round < 400; ++round) {
            while (writer.GetQueuedBytes() + block.size() <= kLimit) ASSERT_TRUE(writer.Post(block));
            const std::size_t now = heapInUse();
            highest = std::max(highest, now > base ? now - base : 0);
            ASSERT_TRUE(connection.peer->readExact(piece, kWait).ok()) << "round " << round;
        }
        EXPECT_FALSE(writer.IsDropped());
    }
    EXPECT_LE(highest, kLimit + 4 * CPeerWriter::kPieceBytes);
}

TEST(PeerWriterTest, StopEndsAWriteThatWaitsOnThePeer) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection connection;
    korvane::testkit::EventLogCapture log;
    auto writer = std::make_unique<CPeerWriter>(connection.near, "PeerWriteStop", kAllowed);
    fillUntilWriterWaits(*writer);
    const std::size_t waiting = writer->GetQueuedBytes();
    korvane::testkit::CallOnThread<bool> stopping([&] {
        writer->Stop();
        return true;
    });
    EXPECT_TRUE(stopping.endsWithin()) << "a stop does not wait for the peer's time-out";
    EXPECT_FALSE(writer->Post(message(3)));
    EXPECT_FALSE(connection.near->isOpen());
    // The close says what it cut off: what waited then, less what the connection took since.
    std::size_t cut = 0;
    for (const auto& entry : log.entries()) {
        const std::string prefix = "PeerWriteStop: closed with ";
        if (entry.text.rfind(prefix, 0) == 0 && entry.text.find(" bytes not yet written to the peer") != std::string::npos)
            cut = std::stoull(entry.text.substr(prefix.size()));
    }
    EXPECT_GT(cut, 0u);
    EXPECT_LE(cut, waiting);
}
