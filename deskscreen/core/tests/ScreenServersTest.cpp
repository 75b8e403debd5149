// The service tick: what each queue hands on per tick, and in which order the queues go.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "deskscreen/core/ScreenServers.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/LinkClient.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::eventually;
using testkit::LinkClient;
using testkit::ScopedSuite;

// Records "<link>:<first byte>" for every message handed on.
class RecordingSink : public CScreenServers::Sink {
public:
    // One list for all four links, so the positions in it show the order between the queues as
    // well as within each.
    std::vector<std::string> seen;
    void OnDawMessage(const CDataPacket& p) override { Note("daw", p); }
    void OnEngineMessage(const CDataPacket& p) override { Note("console", p); }
    void OnPreampMessage(const CDataPacket& p) override { Note("preamp", p); }
    void OnMonitorMessage(const CDataPacket& p) override { Note("monitor", p); }

private:
    // Reads byte 0 unasked, so a message needs at least one byte. The ones from SendNumbered have
    // two, and the 25th sent on the DAW link is noted as "daw:24".
    void Note(const char* link, const CDataPacket& p) { seen.push_back(std::string(link) + ":" + std::to_string(p.GetData()[0])); }
};

// The number fills one byte, so up to 256 messages stay distinct. A failed send leaves only this
// helper, and the caller goes on to its wait for the full count.
void SendNumbered(LinkClient& client, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t payload[] = {static_cast<std::uint8_t>(i), 0xAA};
        ASSERT_TRUE(client.send(payload));
    }
}

TEST(ScreenServersTest, SixtyWaitingMessagesAreServedTwentyFiveTwentyFiveThenTen) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CScreenServers servers;
    ASSERT_TRUE(servers.StartMainServers());
    LinkClient engine(CScreenServers::kConsolePort);
    ASSERT_TRUE(engine.connect(testkit::kEventuallyWithin));
    SendNumbered(engine, 60);
    // The messages arrive in their own time. Ticking before all 60 are queued could split them
    // differently from 25, 25 and 10.
    ASSERT_TRUE(eventually([&] { return servers.Console()->GetPacketCount() == 60; }));

    RecordingSink sink;
    std::vector<int> perTick;
    // The fourth tick finds the queue drained and must report 0.
    for (int tick = 0; tick < 4; ++tick) perTick.push_back(servers.Tick(sink).console);
    EXPECT_EQ(perTick, (std::vector<int>{25, 25, 10, 0}));
    ASSERT_EQ(sink.seen.size(), 60u);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(sink.seen[i], "console:" + std::to_string(i)) << "in arrival order";
}

TEST(ScreenServersTest, ATickServesTheQueuesInTheOrderDawEnginePreampMonitor) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CScreenServers servers;
    ASSERT_TRUE(servers.StartMainServers());
    // The monitor server has a start of its own; StartMainServers leaves it not listening, as the
    // last test shows.
    ASSERT_TRUE(servers.StartMonitorServer());
    LinkClient monitor(CScreenServers::kMonitorPort), preamp(CScreenServers::kPreampPort),
        engine(CScreenServers::kConsolePort), daw(CScreenServers::kDawPort);
    // Sent in the reverse of the serving order, so the order below is the tick's own.
    for (LinkClient* client : {&monitor, &preamp, &engine, &daw}) {
        ASSERT_TRUE(client->connect(testkit::kEventuallyWithin));
        // 30 is more than the 25 a tick takes from a queue, so each queue is cut off at its limit
        // and keeps 5 for the second tick.
        SendNumbered(*client, 30);
    }
    ASSERT_TRUE(eventually([&] {
        return servers.Monitor()->GetPacketCount() == 30 && servers.Preamp()->GetPacketCount() == 30 &&
               servers.Console()->GetPacketCount() == 30 && servers.Daw()->GetPacketCount() == 30;
    }));

    RecordingSink sink;
    const CScreenServers::TickCounts first = servers.Tick(sink);
    EXPECT_EQ(first.total(), 100) << "25 from each queue";
    ASSERT_EQ(sink.seen.size(), 100u);
    EXPECT_EQ(sink.seen[0], "daw:0");
    EXPECT_EQ(sink.seen[24], "daw:24");
    // With 25 entries for each queue, the blocks begin at 0, 25, 50 and 75. A queue served out of
    // turn or interleaved with another would shift these entries.
    EXPECT_EQ(sink.seen[25], "console:0");
    EXPECT_EQ(sink.seen[50], "preamp:0");
    EXPECT_EQ(sink.seen[75], "monitor:0");
    const CScreenServers::TickCounts second = servers.Tick(sink);
    EXPECT_EQ(second.total(), 20) << "the 5 left of each";
    // Entry 100 is the first of the second tick. It shows that the round starts again with the DAW
    // queue, which resumes at message 25 where the first tick stopped.
    EXPECT_EQ(sink.seen[100], "daw:25");
}

TEST(ScreenServersTest, TheMonitorQueueIsServedOnlyOnceItsServerListens) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CScreenServers servers;
    ASSERT_TRUE(servers.StartMainServers());
    // The monitor server object exists before it is started, so callers may ask it for its state.
    ASSERT_NE(servers.Monitor(), nullptr);
    EXPECT_FALSE(servers.Monitor()->IsListening());
    RecordingSink sink;
    EXPECT_EQ(servers.Tick(sink).total(), 0) << "an empty tick with no monitor server is no fault";
    EXPECT_FALSE(servers.ConsoleHasData());
    EXPECT_FALSE(servers.IsConsoleConnected());

    LinkClient engine(CScreenServers::kConsolePort);
    ASSERT_TRUE(engine.connect(testkit::kEventuallyWithin));
    // The client can finish connecting before the server has noted it, hence the wait.
    EXPECT_TRUE(eventually([&] { return servers.IsConsoleConnected(); }));
    SendNumbered(engine, 1);
    // No tick runs after the send, so the message stays in the queue and the wait can see it.
    EXPECT_TRUE(eventually([&] { return servers.ConsoleHasData(); }));
}

}  // namespace
}  // namespace korvane
