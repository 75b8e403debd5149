#include "common/devices/SharedOcclink.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "platform/sync/NamedEvent.h"
#include "platform/sync/SharedMemory.h"
#include "testkit/fixtures/Bytes.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CSharedOcclink;
using korvane::platform::NamedEvent;
using korvane::platform::SharedMemory;
using korvane::testkit::bytesOf;
using korvane::testkit::eventually;
using korvane::testkit::ManualTime;
using korvane::testkit::readBytes;
using korvane::testkit::thrownCode;
using Code = korvane::CGenericCommunicationsDeviceError::ErrorCode;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

constexpr bool kServer = true;
constexpr bool kClient = false;

void writeText(korvane::COccLink& link, const std::string& text) {
    link.Write(text.data(), static_cast<int>(text.size()));
}

bool isSet(const std::string& name) {
    const std::optional<NamedEvent> event = NamedEvent::open(name);
    return event && event->isSet();
}

// Both sides of one channel in this process, attached.
class AttachedPair {
public:
    explicit AttachedPair(const std::string& name, std::uint32_t size = 64)
        : server(kServer, size, name), client(kClient, size, name) {
        server.SetTimeout(30);
        client.SetTimeout(30);
        std::thread serving([this] { server.Open(1); });
        client.Open(1);
        serving.join();
    }
    CSharedOcclink server;
    CSharedOcclink client;
};

}  // namespace

TEST(SharedOcclinkTest, AChannelIsCreatedClosedWithItsMappingAndAbortSet) {
    korvane::testkit::ScopedSuite suite;
    CSharedOcclink link(kServer, 0x20000, "REPLAY_LINK");
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(link.IsServer());
    EXPECT_EQ(link.GetTimeout(), -1);
    const std::optional<SharedMemory> mapping = SharedMemory::open("REPLAY_LINKbuffer", 0x20000 + 4);
    ASSERT_TRUE(mapping.has_value());
    std::uint32_t count = 1;
    std::memcpy(&count, mapping->data() + 0x20000, 4);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(isSet("REPLAY_LINKEventAbort"));
    for (const char* event : {"REPLAY_LINKEventRead", "REPLAY_LINKEventSend", "REPLAY_LINKEventAck",
                              "REPLAY_LINKAttachSrv", "REPLAY_LINKAttachClnt"}) {
        EXPECT_TRUE(NamedEvent::open(event).has_value()) << event;
        EXPECT_FALSE(isSet(event)) << event;
    }
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    EXPECT_EQ(thrownCode([&] { link.Read(&byte, 1, got); }), Code::GenericLinkError);
    EXPECT_EQ(thrownCode([&] { link.Write(&byte, 1); }), Code::GenericLinkError);
}

TEST(SharedOcclinkTest, AnAttachWithoutPeerEndsClosedAfterItsWait) {
    korvane::testkit::ScopedSuite suite;
    ManualTime time;
    struct Case {
        bool server;
        int wait;
        int timeoutSeconds;
        std::uint64_t waitedMs;
    };
    const Case cases[] = {
        {kClient, 0, -1, 500},
        {kServer, 0, -1, 500},
        {kClient, 1, 20, 20000},
        {kServer, 1, 20, 20000},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.server ? "Server" : "Client") + std::to_string(c.wait);
        CSharedOcclink link(c.server, 64, name);
        link.SetTimeout(c.timeoutSeconds);
        NamedEvent::create(name + "EventAbort", korvane::platform::ResetMode::Manual, false).reset();
        std::uint64_t waited = 0;
        time.runWhileTimeMoves([&] { link.Open(c.wait); }, waited, 100ms);
        EXPECT_FALSE(link.IsOpen()) << name;
        EXPECT_GE(waited, c.waitedMs) << name;
        EXPECT_LT(waited, c.waitedMs + 1000) << name;
        // A client that gave up leaves the channel aborted and the handshake undone.
        EXPECT_EQ(isSet(name + "EventAbort"), !c.server) << name;
        EXPECT_FALSE(isSet(name + "AttachClnt")) << name;
        EXPECT_FALSE(isSet(name + "AttachSrv")) << name;
    }
}

// A side that was killed leaves its attach event set. The peer that comes next must wait for the
// side's successor: took the stale event for an attach, it would write before the successor had
// made the channel ready, and the successor's ready would wipe that first block.
TEST(SharedOcclinkTest, AnAttachEventLeftByAKilledSideIsNotTakenForItsSuccessor) {
    korvane::testkit::ScopedSuite suite;
    // Held open, as the peer that ran on holds it.
    NamedEvent left = NamedEvent::create("REPLAY_LINKAttachSrv", korvane::platform::ResetMode::Manual, false);
    left.set();
    CSharedOcclink client(kClient, 64, "REPLAY_LINK");
    client.SetTimeout(30);
    std::future<void> greeting = std::async(std::launch::async, [&] {
        client.Open(1);
        writeText(client, "G");
    });
    ASSERT_TRUE(eventually([] { return isSet("REPLAY_LINKAttachClnt"); }, 10s));
    EXPECT_EQ(greeting.wait_for(100ms), std::future_status::timeout) << "no attach before the successor is there";

    CSharedOcclink server(kServer, 64, "REPLAY_LINK");
    server.SetTimeout(30);
    server.Open(1);
    ASSERT_TRUE(server.IsOpen());
    EXPECT_EQ(readBytes(server, 1), bytesOf("G")) << "the peer's first block is kept";
    greeting.get();
}

TEST(SharedOcclinkTest, CloseFromAnotherThreadEndsAnAttachWithoutLimit) {
    korvane::testkit::ScopedSuite suite;
    for (const bool server : {kServer, kClient}) {
        CSharedOcclink link(server, 64, server ? "WaitingServer" : "WaitingClient");
        std::future<void> attach = std::async(std::launch::async, [&] { link.Open(1); });
        // Closed until the attach under way notices: a Close before it began does not count.
        ASSERT_TRUE(eventually(
            [&] {
                if (attach.wait_for(5ms) == std::future_status::ready) return true;
                link.Close();
                return false;
            },
            10s));
        EXPECT_FALSE(link.IsOpen());
    }
}

// The attach thread of a link server waits like this twice a second for as long as no client
// comes: it sleeps until the client's attach or its own time-out, never looking in between.
TEST(SharedOcclinkTest, AnAttachWaitingForItsPeerSleepsUntilTheDeadline) {
    korvane::testkit::ScopedSuite suite;
    for (const bool server : {kServer, kClient}) {
        CSharedOcclink link(server, 64, server ? "QuietServer" : "QuietClient");
        rusage before{};
        rusage after{};
        ::getrusage(RUSAGE_THREAD, &before);
        link.Open(0);
        ::getrusage(RUSAGE_THREAD, &after);
        EXPECT_FALSE(link.IsOpen());
        // Only the time-out's own wake and whatever the attach itself blocks on (a lock file);
        // waking every few tens of milliseconds would make ten.
        EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, 3) << (server ? "server" : "client");
    }
}

TEST(SharedOcclinkTest, AttachedSidesExchangeBlocks) {
    korvane::testkit::ScopedSuite suite;
    AttachedPair pair("RECORD_LINK");
    ASSERT_TRUE(pair.server.IsOpen());
    ASSERT_TRUE(pair.client.IsOpen());
    EXPECT_FALSE(isSet("RECORD_LINKEventAbort"));

    std::atomic<bool> written{false};
    std::thread writer([&] {
        writeText(pair.client, "0123456789");
        written = true;
    });
    EXPECT_EQ(readBytes(pair.server, 4), bytesOf("0123"));
    EXPECT_EQ(pair.server.BytesAvailable(), 10);
    EXPECT_FALSE(written.load());
    EXPECT_EQ(readBytes(pair.server, 6), bytesOf("456789"));
    writer.join();
    EXPECT_EQ(pair.server.BytesAvailable(), 0);

    // The other way on the same channel, once the first block is through.
    std::thread answer([&] { writeText(pair.server, "ok"); });
    EXPECT_EQ(readBytes(pair.client, 2), bytesOf("ok"));
    answer.join();
}

TEST(SharedOcclinkTest, WaitsEndByTimeOutOrWhenThePeerCloses) {
    korvane::testkit::ScopedSuite suite;
    ManualTime time;
    struct Case {
        const char* what;
        bool reading;
        bool peerCloses;
        int code;
    };
    const Case cases[] = {
        {"reader, no block in time", true, false, Code::WriteTimeout},
        {"writer, no acknowledgement in time", false, false, Code::ReadTimeout},
        {"reader, peer closes", true, true, Code::LinkReadAborted},
        {"writer, peer closes", false, true, Code::LinkReadAborted},
    };
    int index = 0;
    for (const Case& c : cases) {
        AttachedPair pair("Link" + std::to_string(index++));
        if (c.peerCloses) pair.server.SetTimeout(-1);
        std::future<std::optional<int>> waiting = std::async(std::launch::async, [&] {
            std::uint8_t byte = 5;
            std::uint32_t got = 0;
            return thrownCode([&] { c.reading ? pair.server.Read(&byte, 1, got) : pair.server.Write(&byte, 1); });
        });
        std::optional<int> code;
        if (c.peerCloses) {
            pair.client.Close();
            code = waiting.get();
        } else {
            code = time.runWhileTimeMoves([&] { return waiting.get(); }, 250ms);
        }
        EXPECT_EQ(code, c.code) << c.what;
        // An error leaves the channel open: its owner decides.
        EXPECT_TRUE(pair.server.IsOpen()) << c.what;
    }
}

TEST(SharedOcclinkTest, BlocksLargerThanTheChannelAreRefusedOnBothSides) {
    korvane::testkit::ScopedSuite suite;
    AttachedPair pair("FS_LINKSharedLinkRead", 64);
    const Bytes large(65, 0x42);
    EXPECT_EQ(thrownCode([&] { pair.client.Write(large.data(), 65); }), Code::DataTooLargeError);
    EXPECT_EQ(pair.server.BytesAvailable(), 0);

    // A count word the channel cannot hold (a foreign or broken peer) is a link error, never a
    // read past the block area.
    std::optional<SharedMemory> mapping = SharedMemory::open("FS_LINKSharedLinkReadbuffer", 64 + 4);
    ASSERT_TRUE(mapping.has_value());
    const std::uint32_t counts[] = {65, 0xFFFFFFFF};
    for (const std::uint32_t count : counts) {
        std::memcpy(mapping->data() + 64, &count, 4);
        NamedEvent::create("FS_LINKSharedLinkReadEventSend", korvane::platform::ResetMode::Manual, false).set();
        Bytes buffer(100);
        std::uint32_t got = 0;
        EXPECT_EQ(thrownCode([&] { pair.server.BytesAvailable(); }), Code::GenericLinkError) << count;
        EXPECT_EQ(thrownCode([&] { pair.server.Read(buffer.data(), 100, got); }), Code::GenericLinkError) << count;
        EXPECT_EQ(got, 0u);
    }
}

namespace {

// The client side of the two-program test: "Up" carries its blocks to the server, "Down" the
// server's back. Each failed step has its own exit code.
KORVANE_CHILD_ROLE(shared_link_client) {
    const std::string& name = args.at(0);
    CSharedOcclink up(kClient, 64, name + "Up");
    CSharedOcclink down(kClient, 64, name + "Down");
    up.SetTimeout(30);
    down.SetTimeout(30);
    up.Open(1);
    down.Open(1);
    if (!up.IsOpen() || !down.IsOpen()) return 10;
    try {
        writeText(up, "hello from client");
        if (readBytes(down, 3) != bytesOf("ack")) return 11;
    } catch (const korvane::CGenericCommunicationsDeviceError&) {
        return 12;
    }
    // Blocked without a time-out until the server closes.
    down.SetTimeout(-1);
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    if (thrownCode([&] { down.Read(&byte, 1, got); }) != Code::LinkReadAborted) return 13;
    down.Close();
    down.SetTimeout(30);
    down.Open(1);
    if (!down.IsOpen()) return 14;
    try {
        if (readBytes(down, 5) != bytesOf("again")) return 15;
    } catch (const korvane::CGenericCommunicationsDeviceError&) {
        return 16;
    }
    return 0;
}

}  // namespace

TEST(SharedOcclinkProcessTest, TwoProgramsAttachExchangeAbortAndAttachAgain) {
    korvane::testkit::ScopedSuite suite;
    CSharedOcclink up(kServer, 64, "AutomationTestUp");
    CSharedOcclink down(kServer, 64, "AutomationTestDown");
    up.SetTimeout(30);
    down.SetTimeout(30);
    korvane::testkit::ChildProcess child("shared_link_client", {"AutomationTest"});
    up.Open(1);
    down.Open(1);
    ASSERT_TRUE(up.IsOpen());
    ASSERT_TRUE(down.IsOpen());

    EXPECT_EQ(readBytes(up, 4), bytesOf("hell"));
    EXPECT_EQ(up.BytesAvailable(), 17);
    EXPECT_EQ(readBytes(up, 13), bytesOf("o from client"));
    writeText(down, "ack");

    // Closing ends the client's blocked read; both sides then attach again and the first block
    // of the new session reaches the client whole.
    down.Close();
    down.Open(1);
    ASSERT_TRUE(down.IsOpen());
    writeText(down, "again");
    EXPECT_EQ(child.wait(), 0);
}

namespace {

// A client program that attaches one channel, says so through the named event <name>Ready and
// then neither reads, writes nor closes until it is killed.
KORVANE_CHILD_ROLE(shared_link_client_that_stays) {
    const std::string& name = args.at(0);
    CSharedOcclink link(kClient, 64, name);
    link.SetTimeout(30);
    link.Open(1);
    if (!link.IsOpen()) return 10;
    // Held open: a named event lives while some program has it.
    NamedEvent ready = NamedEvent::create(name + "Ready", korvane::platform::ResetMode::Manual, false);
    ready.set();
    for (;;) std::this_thread::sleep_for(1h);
}

}  // namespace

TEST(SharedOcclinkProcessTest, AWatchedPeerKilledEndsAWaitLongBeforeItsTimeOutAndClosesTheChannel) {
    korvane::testkit::ScopedSuite suite;
    struct Case {
        const char* what;
        bool reading;
    };
    const Case cases[] = {{"reader waiting for a block", true}, {"writer waiting for the acknowledgement", false}};
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "KilledPeer" + std::to_string(index++);
        CSharedOcclink link(kServer, 64, name);
        link.SetTimeout(120);
        link.SetPeerWatch(true);
        korvane::testkit::ChildProcess peer("shared_link_client_that_stays", {name});
        link.Open(1);
        ASSERT_TRUE(link.IsOpen()) << c.what;
        EXPECT_TRUE(link.IsPeerPresent()) << c.what;
        std::future<std::optional<int>> waiting = std::async(std::launch::async, [&] {
            std::uint8_t byte = 5;
            std::uint32_t got = 0;
            return thrownCode([&] { c.reading ? link.Read(&byte, 1, got) : link.Write(&byte, 1); });
        });
        // Still waiting while the peer lives.
        EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << c.what;
        peer.kill();
        ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready) << c.what << ": the wait outlived the peer";
        EXPECT_EQ(waiting.get(), Code::GenericLinkError) << c.what;
        EXPECT_FALSE(link.IsOpen()) << c.what;
        EXPECT_FALSE(link.IsPeerPresent()) << c.what;
    }
}

namespace {

// A client program that attaches one channel and writes "G" on it (its greeting), then stays
// until it is killed. Each failed step has its own exit code.
KORVANE_CHILD_ROLE(shared_link_client_that_greets) {
    const std::string& name = args.at(0);
    CSharedOcclink link(kClient, 64, name);
    link.SetTimeout(30);
    link.Open(1);
    if (!link.IsOpen()) return 10;
    try {
        writeText(link, "G");
    } catch (const korvane::CGenericCommunicationsDeviceError&) {
        return 11;
    }
    for (;;) std::this_thread::sleep_for(1h);
}

}  // namespace

// Presence through a quick restart in the bad order: the killed program's successor asks to
// attach while this side still holds the session the killed one left, and only then does this
// side close that session and attach again. The successor must be attached by that new attach,
// not by the answer of the old session, and its request must outlive the close; its first block
// then arrives, and it is the peer.
TEST(SharedOcclinkProcessTest, ASuccessorThatAsksBeforeTheLostSessionIsClosedIsAttachedByTheNextOpen) {
    korvane::testkit::ScopedSuite suite;
    const std::string name = "QuickRestart";
    CSharedOcclink link(kServer, 64, name);
    link.SetTimeout(30);
    link.SetPeerWatch(true);
    korvane::testkit::ChildProcess first("shared_link_client_that_stays", {name});
    link.Open(1);
    ASSERT_TRUE(link.IsOpen());
    ASSERT_TRUE(eventually([&] { return isSet(name + "Ready"); }, 30s));
    EXPECT_TRUE(link.IsPeerPresent()) << "the peer program runs";
    // Killed, it closes nothing; the channel still reads open, but the peer is seen gone.
    first.kill();
    ASSERT_TRUE(first.wait().has_value());
    EXPECT_TRUE(link.IsOpen());
    EXPECT_FALSE(link.IsPeerPresent()) << "the killed peer";
    // The killed program's attach event stays set; cleared here, the successor's own shows.
    NamedEvent::create(name + "AttachClnt", korvane::platform::ResetMode::Manual, false).reset();

    korvane::testkit::ChildProcess successor("shared_link_client_that_greets", {name});
    ASSERT_TRUE(eventually([&] { return isSet(name + "AttachClnt"); }, 30s)) << "the successor asks";
    EXPECT_TRUE(link.IsOpen()) << "the lost session is not closed yet";
    EXPECT_FALSE(link.IsPeerPresent()) << "a new program is not the peer of the old session";
    link.Close();
    link.Open(1);
    ASSERT_TRUE(link.IsOpen()) << "the successor's request outlived the close";
    EXPECT_EQ(readBytes(link, 1), bytesOf("G")) << "its first block arrives in the new session";
    EXPECT_TRUE(link.IsPeerPresent());
}
