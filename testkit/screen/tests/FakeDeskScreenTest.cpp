/*
 * Drives FakeDeskScreen from the engine's side: a CSocketComms client connects to it, sends
 * encoded records that the fake logs as decoded or refused, and reads back what the fake sends.
 * Each test leases its ports through ScopedSuite before it makes the fake, and the fake must exist
 * before a client opens the link. Messages cross between the two ends asynchronously, so the tests
 * wait on the fake or the link before they look at a result. The last test covers the same
 * exchange through the fake-deskscreen program, using its input and output lines.
 */
#include "testkit/screen/FakeDeskScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/devices/SocketComms.h"
#include "testkit/fixtures/Bytes.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/NextPacket.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CSocketComms;
using korvane::DeskMessage;
using korvane::DeskRecord;
using korvane::EventMessage;
using korvane::KeyMessage;
using korvane::PageMessage;
using korvane::StoreMessage;
using korvane::testkit::bytesOf;
using korvane::testkit::eventually;
using korvane::testkit::FakeDeskScreen;
using korvane::testkit::nextPacket;
using korvane::testkit::ReceivedDeskMessage;
using korvane::testkit::RunningProgram;
using korvane::testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

// Generous: the machine is shared with other test programs.
constexpr auto kWithin = 20s;

// The engine's end: a socket link client connected to the fake.
struct Engine {
    // Returns once the fake has seen the connection too, so a test can call send at once; with no
    // engine connected, send gives false. Fatal googletest assertions cannot be used in a
    // constructor, so a failure here is recorded and the test carries on.
    explicit Engine(const FakeDeskScreen& screen) {
        EXPECT_TRUE(link.Open(FakeDeskScreen::kBasePort, "LocalHost", 0));
        EXPECT_TRUE(screen.waitForConnection(kWithin));
    }
    // The next payload the engine receives; empty when none comes in time.
    Bytes next() { return nextPacket(link, kWithin); }
    CSocketComms link;
};

}  // namespace

TEST(FakeDeskScreenTest, LogsWhatTheEngineSendsInOrderDecodedOrRefused) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    FakeDeskScreen screen;
    Engine engine(screen);

    // The type byte still says page and the content is valid, so only the length is left to refuse
    // it.
    Bytes shortPage = bytesOf(PageMessage{3}.encode());
    shortPage.push_back(0);
    struct Case {
        const char* name;
        Bytes payload;
        bool decoded;
        std::string describes;
    };
    // The order matters: the checks after the loop expect the event at index 1. The decoded flag
    // stands for two results, a record being present and the refusal text being empty.
    const Case cases[] = {
        {"a page", bytesOf(PageMessage{3}.encode()), true, "PageMessage{"},
        {"an event", bytesOf(EventMessage::withValue(5, 1).encode()), true, "EventMessage{code=5"},
        {"a key", bytesOf(KeyMessage{7, 1}.encode()), true, "KeyMessage{"},
        {"a page one byte too long", shortPage, false, "refused (wrong length"},
        {"type 4, which no record uses", {4, 0, 0}, false, "refused (unknown type"},
        {"an event with a code above 51", [] {
             Bytes bytes = bytesOf(EventMessage::withValue(5, 1).encode());
             // Changes a valid event from code 5 to 52, one above the limit in the case's name,
             // and leaves its type and length alone.
             bytes[4] = 52;
             return bytes;
         }(), false, "refused (out of range"},
    };
    for (const Case& c : cases) ASSERT_TRUE(engine.link.Send(c.payload)) << c.name;

    ASSERT_TRUE(screen.waitForCount(std::size(cases), kWithin));
    const std::vector<ReceivedDeskMessage> log = screen.received();
    // The loop below uses the log position as an index into cases, so a surplus message has to
    // stop the test here.
    ASSERT_EQ(log.size(), std::size(cases));
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log[i].index, i);
        EXPECT_EQ(bytesOf(log[i].bytes), c.payload);
        // The type comes from the first payload byte even when the message was refused, as with
        // type 4.
        EXPECT_EQ(log[i].type(), c.payload[0]);
        EXPECT_EQ(log[i].record.has_value(), c.decoded);
        EXPECT_EQ(log[i].refusal.empty(), c.decoded);
        EXPECT_NE(log[i].describe().find(c.describes), std::string::npos) << log[i].describe();
    }
    // Fatal, because the next line dereferences the result. Asking for a record type the message
    // does not hold gives null.
    ASSERT_NE(log[1].as<EventMessage>(), nullptr);
    EXPECT_EQ(log[1].as<EventMessage>()->value(), 1);
    EXPECT_EQ(log[1].as<PageMessage>(), nullptr);
}

TEST(FakeDeskScreenTest, WaitsFindTheFirstMatchFromAnIndexOrGiveUpAtTheDeadline) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    FakeDeskScreen screen;
    Engine engine(screen);

    // Code 34 is sent twice, at indexes 1 and 3, so a search shows by its result where it started.
    // The page sent afterwards gets index 4.
    const std::int32_t codes[] = {11, 34, 12, 34};
    for (const std::int32_t code : codes) ASSERT_TRUE(engine.link.Send(EventMessage::withValue(code, code).encode()));
    ASSERT_TRUE(engine.link.Send(PageMessage{2}.encode()));

    const auto first = screen.waitFor(
        [](const ReceivedDeskMessage& m) { return m.as<EventMessage>() && m.as<EventMessage>()->code == 34; }, kWithin);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 1u);
    // The start index is itself searched: from 2, the first event is code 12 at index 2.
    const auto second = screen.waitForType(EventMessage::kType, kWithin, first->index + 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->index, 2u);
    // Starting at 2 passes over the 34 at index 1 and reaches the one at index 3.
    const auto laterEvent = screen.waitForEvent(34, kWithin, 2);
    ASSERT_TRUE(laterEvent);
    EXPECT_EQ(laterEvent->value(), 34);
    const auto page = screen.waitForRecord<PageMessage>(kWithin);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page, 2);

    // Nothing of the kind comes: each wait ends at its deadline with nothing.
    EXPECT_FALSE(screen.waitForEvent(12, 50ms, 3));
    EXPECT_FALSE(screen.waitForRecord<StoreMessage>(50ms));
    // Five messages were sent, so a count of six is one more than can be reached.
    EXPECT_FALSE(screen.waitForCount(6, 50ms));
}

TEST(FakeDeskScreenTest, AWaiterWakesForAMessageThatArrivesWhileItWaits) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    FakeDeskScreen screen;
    Engine engine(screen);
    korvane::testkit::CallOnThread waiting([&] { return screen.waitForEvent(5, kWithin); });
    // Without this the event could be logged before the wait began, and the test would pass
    // without a sleeping waiter having been woken.
    waiting.waitUntilBlockedInAnyWait();
    engine.link.Send(EventMessage::withValue(5, 0).encode());
    const auto event = waiting.result();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 5);
}

TEST(FakeDeskScreenTest, SendsRecordsAndRawBytesToTheEngine) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    FakeDeskScreen screen;
    Engine engine(screen);

    StoreMessage store;
    store.action = 1;
    store.path = u"C:\\Korvane\\General Stores\\a.rcl";
    // One record with a number, one with a text path and one with raw bytes all go through the
    // same DeskRecord overload.
    const DeskRecord records[] = {PageMessage{4}, store, EventMessage::withBytes(24, std::vector<std::uint8_t>{1, 2})};
    for (const DeskRecord& record : records) {
        SCOPED_TRACE(DeskMessage::describe(record));
        ASSERT_TRUE(screen.send(record));
        // Each record is read back before the next is sent, so a mismatch is reported under its
        // own trace.
        EXPECT_EQ(engine.next(), bytesOf(DeskMessage::encode(record)));
    }
    // sendBytes must deliver these bytes unchanged, whether or not they form a record. An empty
    // payload is turned down even with an engine connected.
    const Bytes malformed = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(screen.sendBytes(malformed));
    EXPECT_EQ(engine.next(), malformed);
    EXPECT_FALSE(screen.sendBytes({}));
}

TEST(FakeDeskScreenTest, KnowsWhenTheEngineComesAndGoesAndTakesItBack) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    FakeDeskScreen screen;
    EXPECT_FALSE(screen.connected());
    EXPECT_FALSE(screen.send(PageMessage{1}));
    {
        Engine engine(screen);
        EXPECT_TRUE(screen.connected());
        // The engine's end drops the link while the fake stays up. Waiting for the fake to notice
        // keeps the old connection from being mistaken for that of the next Engine.
        engine.link.Abort();
        EXPECT_TRUE(screen.waitForDisconnection(kWithin));
    }
    Engine again(screen);
    ASSERT_TRUE(screen.send(PageMessage{1}));
    EXPECT_EQ(again.next(), bytesOf(PageMessage{1}.encode()));
}

TEST(FakeDeskScreenTest, APortServedAlreadyIsRefused) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    FakeDeskScreen screen;
    // The first fake is still in scope and serves the port, so the constructor of the second has
    // to throw.
    EXPECT_THROW(FakeDeskScreen second, std::runtime_error);
}

TEST(FakeDeskScreenTest, TheProgramPrintsWhatArrivesAndSendsTheHexLinesItReads) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    RunningProgram program("fake-deskscreen");
    // The port is the base plus the suite's leased offset: an offset of 20 would print 5521.
    EXPECT_EQ(program.line(), "fake DeskScreen on base port 5501 (port " + std::to_string(5501 + suite.portOffset()) + ")");

    // Engine cannot be used here, since it waits on a FakeDeskScreen object and this one lives in
    // another process. The "engine connected" line takes the place of that wait.
    CSocketComms engine;
    ASSERT_TRUE(engine.Open(FakeDeskScreen::kBasePort, "LocalHost", 0));
    EXPECT_EQ(program.line(), "engine connected");
    ASSERT_TRUE(engine.Send(PageMessage{3}.encode()));
    EXPECT_EQ(program.line(), "#0 " + PageMessage{3}.describe());

    EXPECT_TRUE(program.write("03 07 01"));
    EXPECT_EQ(program.line(), "sent 3 bytes");
    // The result is not checked here: on a timeout the assertion below fails and shows the count.
    // It also makes sure there is a packet to take.
    eventually([&] { return engine.GetPacketCount() > 0; }, kWithin);
    ASSERT_EQ(engine.GetPacketCount(), 1);
    const auto got = engine.TakePacket(false);
    EXPECT_EQ(Bytes(got->Bytes().begin(), got->Bytes().end()), (Bytes{3, 7, 1}));

    // One bad pair rejects the line although 03 is valid, and the whole line is echoed. The
    // program keeps running until stop.
    EXPECT_TRUE(program.write("03 zz"));
    EXPECT_EQ(program.line(), "not hex bytes: 03 zz");
    EXPECT_EQ(program.stop(), 0);
}
