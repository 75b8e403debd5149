/*
 * Tests the two-way link adaptor in its client and server roles, against bare channels, against
 * another adaptor in the same process and against one in a child program. A link consists of two
 * named channels, and both names take the server's view: what the client writes travels through
 * the "Read" channel. Because a write returns only once the far side has taken the whole block,
 * each exchange needs a second thread or process. The tests never open a server adaptor
 * themselves; its own thread attaches whenever a client comes.
 */
#include "common/devices/SharedLinkAdaptor.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/NamedEvent.h"
#include "platform/sync/WakeSignal.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CSharedLinkAdaptor;
using korvane::CSharedOcclink;
using korvane::testkit::eventually;
using korvane::testkit::ManualTime;
using korvane::testkit::readBytes;
using korvane::testkit::ScopedSuite;
using korvane::testkit::thrownCode;
using Code = korvane::CGenericCommunicationsDeviceError::ErrorCode;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

// The adaptor takes the size first and the role second, the bare channel the other way round.
constexpr bool kServer = true;
constexpr bool kClient = false;
constexpr std::uint32_t kSize = 0x20000;

// Opens the client as its owner would, again until it is attached; false after 20 s.
bool attach(CSharedLinkAdaptor& client) {
    return eventually(
        [&] {
            // Without a server one Open gives up after about half a second, so a server that is
            // still starting is met by a later try.
            client.Open(0);
            return client.IsOpen();
        },
        20s);
}

// The console side of the link checks: answers each check tag until the link ends.
int answerChecks(korvane::CGenericCommunicationsDevice& device, int checks) {
    for (int i = 0; i < checks; ++i) {
        std::uint8_t tag = 0;
        device.ReadTag(tag);
        // Tag 91 is answered with 47 and tag 65 with 24; an unknown tag still gets a 0, so the
        // asker is not left waiting.
        device.WriteTag(tag == 91 ? 47 : tag == 65 ? 24 : 0);
    }
    return checks;
}

// Only opens the event and never creates it, so false means either that it is not set or that it
// does not exist.
bool abortEventSet(const std::string& base) {
    const std::optional<korvane::platform::NamedEvent> event = korvane::platform::NamedEvent::open(base + "EventAbort");
    return event && event->isSet();
}

}  // namespace

TEST(SharedLinkAdaptorTest, TheClientWritesIntoTheChannelTheServerReads) {
    ScopedSuite suite;
    // The far end as two bare channels in the server role, named as the server adaptor names them.
    CSharedOcclink peerReads(kServer, kSize, "FS_LINKSharedLinkRead");
    CSharedOcclink peerWrites(kServer, kSize, "FS_LINKSharedLinkWrite");
    // Set before Open(1), which waits as long as this time-out allows and without limit if none
    // was set.
    peerReads.SetTimeout(20);
    peerWrites.SetTimeout(20);
    std::thread peer([&] {
        peerReads.Open(1);
        if (peerReads.IsOpen()) peerWrites.Open(1);
    });
    // The far end made its channels with 0x20000 bytes; a client that names a different size must
    // attach all the same.
    CSharedLinkAdaptor client(100, kClient, "FS_LINK");
    // This event belongs to the adaptor and is named after the link alone; each channel has its
    // own besides. It is set before the attach, clear while attached and set again by Close.
    EXPECT_TRUE(abortEventSet("FS_LINK")) << "not attached yet";
    EXPECT_TRUE(attach(client));
    // The client can be attached before the far end's last Open has returned, so its state is read
    // only after the join.
    peer.join();
    ASSERT_TRUE(peerWrites.IsOpen());
    EXPECT_TRUE(client.IsAttached());
    EXPECT_FALSE(abortEventSet("FS_LINK"));

    std::future<Bytes> reading = std::async(std::launch::async, [&] { return readBytes(peerReads, 5); });
    client.Write("hello", 5);
    EXPECT_EQ(reading.get(), (Bytes{'h', 'e', 'l', 'l', 'o'}));

    std::future<void> writing = std::async(std::launch::async, [&] { peerWrites.Write("world!", 6); });
    ASSERT_NE(client.GetDataEvent(), nullptr);
    // The 6-byte block is taken as 2 and then 4 bytes. The count stays at 6 in between, and the
    // writer is released only by the last byte.
    EXPECT_EQ(readBytes(client, 2), (Bytes{'w', 'o'}));
    EXPECT_EQ(client.BytesAvailable(), 6) << "the whole block, however much of it was taken";
    EXPECT_EQ(readBytes(client, 4), (Bytes{'r', 'l', 'd', '!'}));
    writing.get();

    std::thread console([&] {
        std::uint8_t tag = 0;
        peerReads.ReadTag(tag);
        peerWrites.WriteTag(tag == 91 ? 47 : 0);
    });
    EXPECT_TRUE(client.CheckAutomationLink());
    console.join();

    client.Close();
    EXPECT_FALSE(client.IsOpen());
    EXPECT_TRUE(abortEventSet("FS_LINK"));
    EXPECT_EQ(thrownCode([&] { readBytes(peerReads, 1); }), Code::LinkReadAborted)
        << "the client's close ends the far end's waits";
}

TEST(SharedLinkAdaptorTest, AClientWithoutAServerStaysClosedAfterHalfASecond) {
    ScopedSuite suite;
    ManualTime time;
    CSharedLinkAdaptor client(kSize, kClient, "FS_LINK");
    std::uint64_t elapsed = 0;
    time.runWhileTimeMoves([&] { client.Open(1); }, elapsed, 10ms);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_GE(elapsed, 500u);
    EXPECT_LT(elapsed, 5000u) << "the client waits half a second whatever it is asked";
    EXPECT_TRUE(abortEventSet("FS_LINK"));
    // On a closed link asking for the count yields 0, while a write throws.
    EXPECT_EQ(client.BytesAvailable(), 0);
    EXPECT_EQ(thrownCode([&] { client.Write("x", 1); }), Code::GenericLinkError);
}

TEST(SharedLinkAdaptorTest, TheServerAttachesAgainWhenItsClientComesBack) {
    ScopedSuite suite;
    CSharedLinkAdaptor server(kSize, kServer, "FS_LINK");
    EXPECT_EQ(server.GetHandle(), -1);
    for (int session = 0; session < 2; ++session) {
        CSharedLinkAdaptor client(kSize, kClient, "FS_LINK");
        ASSERT_TRUE(attach(client)) << "session " << session;
        std::future<int> console = std::async(std::launch::async, [&] { return answerChecks(server, 2); });
        EXPECT_TRUE(client.CheckAutomationLink()) << "session " << session;
        EXPECT_TRUE(client.CheckFileServerLink()) << "session " << session;
        EXPECT_EQ(console.get(), 2);
        // Needed before the blocking read below: the client may see the attach first, and a read
        // on a link not yet open would not wait for the close.
        EXPECT_TRUE(eventually([&] { return server.IsOpen(); }, 20s)) << "its service thread says so in its own time";

        std::future<std::optional<int>> blocked =
            std::async(std::launch::async, [&] { return thrownCode([&] { readBytes(server, 1); }); });
        client.Close();
        EXPECT_EQ(blocked.get(), Code::LinkReadAborted) << "session " << session;
    }
}

// An owner that sleeps between passes is woken by each block its client writes, in every session,
// and reads it on its own thread.
TEST(SharedLinkAdaptorTest, EachBlockTheClientWritesWakesTheServersOwner) {
    ScopedSuite suite;
    CSharedLinkAdaptor server(kSize, kServer, "FS_LINK");
    const auto arrived = std::make_shared<korvane::platform::WakeSignal>();
    server.SetArrivalSignal(arrived);
    for (int session = 0; session < 2; ++session) {
        CSharedLinkAdaptor client(kSize, kClient, "FS_LINK");
        ASSERT_TRUE(attach(client)) << "session " << session;
        ASSERT_TRUE(eventually([&] { return server.IsOpen(); }, 20s)) << "session " << session;
        // Uses up a wake left by the attach or the session before, so that the first wait below
        // ends through the client's write.
        arrived->take();
        for (const std::uint8_t request : {58, 65}) {
            // The client's write waits until the server has read the block.
            std::future<void> writing = std::async(std::launch::async, [&] { client.Write(&request, 1); });
            ASSERT_TRUE(arrived->wait(20s)) << "session " << session << ", request " << int{request};
            EXPECT_EQ(server.BytesAvailable(), 1);
            // The braces make a vector holding the one byte, for example {58}, not 58 zero bytes.
            // Reading it also lets the client's write return.
            EXPECT_EQ(readBytes(server, 1), Bytes{request});
            writing.get();
        }
        client.Close();
    }
}

TEST(SharedLinkAdaptorTest, TimeOutsApplyToBothChannels) {
    ScopedSuite suite;
    // Made after the attach, gone only after the server's thread: the clock outlives its users.
    std::optional<ManualTime> manual;
    std::optional<CSharedLinkAdaptor> server(std::in_place, kSize, kServer, "FS_LINK");
    CSharedLinkAdaptor client(kSize, kClient, "FS_LINK");
    ASSERT_TRUE(attach(client));
    ManualTime& time = manual.emplace();
    client.SetTimeout(3);
    // Set in seconds, reported in milliseconds: 3 becomes 3000.
    EXPECT_EQ(client.GetTimeout(), 3000);
    std::uint64_t elapsed = 0;
    const std::optional<int> code =
        time.runWhileTimeMoves([&] { return thrownCode([&] { readBytes(client, 1); }); }, elapsed);
    // The code names what the peer failed to do: a waiting reader gets WriteTimeout, a waiting
    // writer ReadTimeout.
    EXPECT_EQ(code, Code::WriteTimeout) << "a reader that waits in vain for a block";
    EXPECT_GE(elapsed, 3000u);
    // Nobody reads the server's side: the write waits for the acknowledgement in vain.
    EXPECT_EQ(time.runWhileTimeMoves([&] { return thrownCode([&] { client.Write("x", 1); }); }, elapsed),
              Code::ReadTimeout);
    EXPECT_GE(elapsed, 3000u);
    // The server's thread may be waiting on the clock for the client to attach again; it sees
    // the stop only when that wait's slice of clock time has passed.
    time.runWhileTimeMoves([&] { server.reset(); });
}

KORVANE_CHILD_ROLE(shared_link_console) {
    CSharedLinkAdaptor server(kSize, kServer, "FS_LINK");
    // Exit code 3 means no client attached in time; a link error during the checks gives 10 plus
    // its code, so the parent's failure message shows which step broke.
    if (!eventually([&] { return server.IsOpen(); })) return 3;
    try {
        return answerChecks(server, 2) == 2 ? 0 : 1;
    } catch (const korvane::CGenericCommunicationsDeviceError& error) {
        return 10 + error.GetErrorCode();
    }
}

TEST(SharedLinkAdaptorTest, TwoProgramsShareTheLink) {
    ScopedSuite suite;
    korvane::testkit::ChildProcess console("shared_link_console");
    CSharedLinkAdaptor client(kSize, kClient, "FS_LINK");
    ASSERT_TRUE(attach(client));
    EXPECT_TRUE(client.CheckAutomationLink());
    EXPECT_TRUE(client.CheckFileServerLink());
    // Zero proves that the child answered both checks without a link error.
    EXPECT_EQ(console.wait(30s), 0);
}
