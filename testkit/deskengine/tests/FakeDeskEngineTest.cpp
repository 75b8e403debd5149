/*
 * Runs the fake against a server that plays the screen, on leased ports: what it sends, how it
 * logs what arrives, when it connects, and the fake-deskengine program driven by lines of text.
 * The tests that pass messages first wait until both ends are connected. They then compare the
 * bytes or records that come out at the far end.
 */
#include "testkit/deskengine/FakeDeskEngine.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/devices/SocketComms.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/NextPacket.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
// The bound for waits that should succeed. Waits that should fail use 50ms instead, because they
// run their full time.
constexpr auto kWithin = 20s;

// The screen's end: its engine server on 5501.
struct ScreenServer {
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    ScreenServer() { EXPECT_TRUE(link.StartServer(FakeDeskEngine::kBasePort)); }
    Bytes next() { return nextPacket(link, kWithin); }
    bool send(const DeskRecord& record) { return link.Send(DeskMessage::encode(record).span()); }
    CSocketComms link;
};

TEST(FakeDeskEngineTest, SendsRecordsAndRawBytesToTheScreen) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ScreenServer screen;
    FakeDeskEngine engine;
    ASSERT_TRUE(engine.connect(kWithin));
    // The client can be connected before the server has taken the connection, so the server's own
    // state is awaited before anything is sent.
    ASSERT_TRUE(eventually([&] { return screen.link.IsOpen(); }, kWithin));

    PanelListMessage panels;
    panels.panels.resize(2);
    // Only the second panel is changed, so the comparison after the round trip covers the panels'
    // order as well as their contents.
    panels.panels[1].reply[2] = 3;
    panels.panels[1].link = 14;
    ASSERT_TRUE(engine.send(panels));
    const Bytes list = screen.next();
    ASSERT_EQ(list.size(), PanelListMessage::kLength);
    EXPECT_EQ(DeskMessage::decode(list).value(), DeskRecord(panels));
    ASSERT_TRUE(engine.send(KeyMessage{33, 1}));
    EXPECT_EQ(screen.next(), (Bytes{3, 33, 1}));
    ASSERT_TRUE(engine.sendBytes(Bytes{21, 1}));
    EXPECT_EQ(screen.next(), (Bytes{21, 1})) << "a short record goes out as it is";
    EXPECT_FALSE(engine.sendBytes(Bytes{}));
}

TEST(FakeDeskEngineTest, KeepsWhatTheScreenSendsDecodedOrRefused) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ScreenServer screen;
    FakeDeskEngine engine;
    ASSERT_TRUE(engine.connect(kWithin));
    ASSERT_TRUE(eventually([&] { return screen.link.IsOpen(); }, kWithin));

    ASSERT_TRUE(screen.send(PageMessage{6}));
    // A malformed event between good messages: it must still take index 1, and the messages after
    // it must still decode.
    ASSERT_TRUE(screen.link.Send(Bytes{26, 0, 0}));
    ASSERT_TRUE(screen.send(EventMessage::withValue(5, 0)));
    ASSERT_TRUE(screen.send(EventMessage::withValue(11, 4)));
    // All four have to be in the log first, so that the short negative waits and the size check
    // below judge a complete log.
    ASSERT_TRUE(engine.waitForCount(4, kWithin));

    const auto exit = engine.waitForEvent(5, kWithin);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->value(), 0);
    const auto eq = engine.waitForEvent(11, kWithin);
    ASSERT_TRUE(eq);
    EXPECT_EQ(eq->value(), 4);
    const auto page = engine.waitForRecord<PageMessage>(kWithin);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page, 6);
    // The search starts at index 1 because the page message sits at index 0 and would match.
    EXPECT_FALSE(engine.waitForType(0, 50ms, 1)) << "no page message after the first";
    EXPECT_FALSE(engine.waitForEvent(12, 50ms));

    const std::vector<ReceivedDeskMessage> log = engine.received();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].index, 1u);
    EXPECT_FALSE(log[1].record) << "an event of three bytes";
    EXPECT_FALSE(log[1].refusal.empty());
    EXPECT_EQ(log[1].refusal, std::string(wireFaultName(DeskMessage::decode(Bytes{26, 0, 0}).error().fault)) + ": " +
                                  DeskMessage::decode(Bytes{26, 0, 0}).error().text);
    EXPECT_EQ(log[1].bytes, (ByteArray{26, 0, 0}));
}

TEST(FakeDeskEngineTest, ConnectsOnceTheScreenServesItsPort) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    FakeDeskEngine engine;
    EXPECT_FALSE(engine.connect(50ms)) << "no screen yet";
    // Started only after the failed attempt, so the next connect also shows that the same engine
    // can try again.
    ScreenServer screen;
    ASSERT_TRUE(engine.connect(kWithin));
    EXPECT_TRUE(engine.connected());
}

TEST(FakeDeskEngineTest, TheProgramConnectsPrintsWhatArrivesAndSendsTheHexLinesItReads) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ScreenServer screen;
    RunningProgram program("fake-deskengine");
    EXPECT_EQ(program.line(), "screen connected");
    ASSERT_TRUE(eventually([&] { return screen.link.IsOpen(); }, kWithin));
    ASSERT_TRUE(screen.send(PageMessage{3}));
    EXPECT_EQ(program.line(), "#0 " + DeskMessage::describe(PageMessage{3}));
    // The program reads hex, so 21 here is the byte 0x21, which is 33 in decimal.
    EXPECT_TRUE(program.write("03 21 01"));
    EXPECT_EQ(program.line(), "sent 3 bytes");
    EXPECT_EQ(screen.next(), (Bytes{3, 0x21, 1}));
}

}  // namespace
}  // namespace korvane::testkit
