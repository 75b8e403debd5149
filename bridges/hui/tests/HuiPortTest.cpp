/*
 * Drives a HUI port between doubles of the desk servers and a simulated DAW, and judges it by the
 * bytes that reach each side. Desk joins the servers to the console link whose sockets the ports
 * send through; console events enter through the link's dispatch or straight through the port's
 * post calls. A port that needs a channel finds it in the registry, so it is stored before the
 * port is made. Counts are taken before the action whose answer is awaited, and silence towards
 * the desk servers is shown with a marker packet. Two tests put a manual clock in place before the
 * port starts its threads.
 */
#include "bridges/hui/HuiPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bridges/core/BridgeConsoleLink.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/system/Clock.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/HuiMessages.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testkit::DawSimulator;
using testkit::DeskServerDouble;
using testkit::HuiMessages;

constexpr auto kWithin = 10s;

// Port 0's value name has no number and the others count from 2, so port 2 reads HuiMidiChan3.
// Call it before making the port, whose constructor is not given a channel.
void StoreChannel(int port, int channel) {
    const std::string name = port == 0 ? "HuiMidiChan" : "HuiMidiChan" + std::to_string(port + 1);
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, name, channel);
}

// Returns -999 for a value that is not there, which keeps it apart from a stored -1.
int StoredBucket(int port) {
    const std::string name = port == 0 ? "HuiMidiBucket" : "HuiMidiBucket" + std::to_string(port + 1);
    int value = -999;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, name, value, -999);
    return value;
}

// The desk programs' servers and the bridge's console link to them.
struct Desk {
    // The member order matters: the servers exist before the link that connects to them, and are
    // destroyed after it.
    DeskServerDouble engine{DeskServerDouble::kEngineBasePort};
    DeskServerDouble screen{DeskServerDouble::kScreenBasePort};
    CBridgeConsoleLink link;

    // Waits for both connections, so a test starts with working sockets. The checks are EXPECT
    // because a fatal assertion cannot be used in a constructor.
    Desk() {
        EXPECT_TRUE(engine.waitForClient(kWithin));
        EXPECT_TRUE(screen.waitForClient(kWithin));
    }
    // Pass as from the server's receivedCount() taken before the action, so that an equal packet
    // from earlier does not count as the answer.
    bool EngineGot(const Bytes& bytes, std::size_t from = 0) { return engine.waitForBytes(bytes, kWithin, from).has_value(); }
    bool ScreenGot(const Bytes& bytes, std::size_t from = 0) { return screen.waitForBytes(bytes, kWithin, from).has_value(); }

    // The packets a server got before a marker sent now through the bridge's own socket to it:
    // whatever a port sent through that socket before the call has come by the marker.
    static std::vector<Bytes> Before(DeskServerDouble& server, CSocketComms* socket) {
        // A port's packets start with its port number, 0 to 5, so none of them can be mistaken for
        // the marker.
        const Bytes marker{0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_TRUE(socket->Send(marker));
        const auto found = server.waitForBytes(marker, kWithin);
        EXPECT_TRUE(found.has_value()) << "the marker";
        std::vector<Bytes> before;
        // If the marker never came, the list stays empty and looks like silence; the failed
        // expectation above is what tells the two apart.
        for (const auto& packet : server.received())
            if (found && packet.index < found->index) before.push_back(packet.bytes);
        return before;
    }
    std::vector<Bytes> EngineBefore() { return Before(engine, link.GetEngineSocket()); }
    std::vector<Bytes> ScreenBefore() { return Before(screen, link.GetScreenSocket()); }
};

bool Holds(const std::vector<Bytes>& packets, const Bytes& bytes) {
    return std::find(packets.begin(), packets.end(), bytes) != packets.end();
}

// Feeds each check's pause into the next, as a running watchdog would. The ping count at the seven
// checks is 0, 0, 1, 6, 11, 11, 11. The first silent check after pings only shortens the pause
// from 5000 to 1000 ms; the second one reports 255. A report is due only when the state changes,
// so steady pings give none.
TEST(HuiPort, WatchdogChecksFollowThePings) {
    struct Step {
        int pingsBefore;  // pings arriving before this check
        std::optional<int> report;
        int pause;
    };
    // Silent, then pinging every second, then silent again; channel 3.
    const Step steps[] = {
        {0, 255, 1000}, {0, {}, 1000}, {1, 3, 5000}, {5, {}, 5000}, {5, {}, 5000}, {0, {}, 1000}, {0, 255, 1000},
    };
    std::atomic<int> count{0};
    // Differs from the count of 0, so the first check has no equal earlier count and the starting
    // state gets reported.
    std::atomic<int> seen{-1};
    int pause = CHuiPort::kWatchdogFirstPauseMs;
    int i = 0;
    for (const auto& step : steps) {
        count += step.pingsBefore;
        const auto result = CHuiPort::WatchdogCheck(count, seen, pause, 3);
        EXPECT_EQ(result.report.has_value(), step.report.has_value()) << "check " << i;
        // Reads the values only when both exist; a report on one side alone has already failed
        // above.
        if (result.report && step.report) {
            EXPECT_EQ(*result.report, *step.report) << "check " << i;
        }
        EXPECT_EQ(result.nextPauseMs, step.pause) << "check " << i;
        pause = result.nextPauseMs;
        ++i;
    }
}

TEST(HuiPort, ChannelsAreValidWhileTheirUdpPortExists) {
    // The edge fits a UDP base port of 21928: 21928 + 43607 is 65535, the highest UDP port, and
    // one channel more has none.
    const std::pair<int, bool> cases[] = {{0, true}, {15, true}, {43607, true}, {43608, false}, {-2, false}, {100000, false}};
    for (const auto& [channel, valid] : cases) EXPECT_EQ(CHuiPort::IsValidChannel(channel), valid) << channel;
}

TEST(HuiPort, APortWithoutChannelStaysInactiveAndSilent) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    Desk desk;
    DawSimulator daw(0);
    {
        // The inner scope destroys the port before the checks, so anything its teardown sent would
        // show up too. The posts in between must be harmless although there is no surface to take
        // them.
        CHuiPort port(0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
        EXPECT_FALSE(port.IsActive());
        EXPECT_EQ(port.GetSurface(), nullptr);
        port.PostConsoleEvent(9, 1);
        port.PostConsolePacket(22, 0, 0xFF);
    }
    // An unwritten value would read as -999, so -1 is what the port itself stored.
    EXPECT_EQ(StoredBucket(0), -1);
    EXPECT_EQ(desk.EngineBefore(), std::vector<Bytes>{});
    EXPECT_EQ(daw.receivedCount(), 0U);
}

TEST(HuiPort, AChannelWithoutUdpPortLeavesThePortInactiveAndLogged) {
    testkit::ScopedSuite suite;
    testkit::EventLogCapture log;
    StoreChannel(2, 50000);
    // The log capture has to exist by now, since the constructor is where the channel is turned
    // down. No desk traffic is looked at, so null sockets will do.
    CHuiPort port(2, nullptr, nullptr);
    EXPECT_FALSE(port.IsActive());
    EXPECT_TRUE(log.contains("MIDI channel 50000 gives no UDP port"));
}

TEST(HuiPort, StartsWithTheStartSequenceAndPortZeroAnnouncesTheStart) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(0, 3);
    StoreChannel(1, 4);
    Desk desk;
    DawSimulator daw(3);
    // Port 1 gets a channel and a DAW of its own, which keeps its start sequence out of the
    // messages compared below.
    DawSimulator other(4);
    CHuiPort port0(0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    CHuiPort port1(1, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    ASSERT_TRUE(port0.IsActive());
    EXPECT_EQ(port0.GetMidiChannel(), 3);

    const auto expected = CHuiPort::StartSequence().Messages();
    // Waits for at least the expected number, as more messages may follow the start sequence; only
    // the first ones are compared.
    ASSERT_TRUE(testkit::eventually([&] { return daw.receivedCount() >= expected.size(); }));
    const auto received = daw.received();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received[i].bytes, Bytes(expected[i].begin(), expected[i].end())) << i;
    }
    EXPECT_TRUE(desk.EngineGot({0, 184, 0xFF, 0xFF}));
    // The start is announced while the port is made, so both ports' announcements have gone.
    EXPECT_FALSE(Holds(desk.EngineBefore(), Bytes{1, 184, 0xFF, 0xFF})) << "only port 0 announces";
    EXPECT_FALSE(Holds(desk.ScreenBefore(), Bytes{0, 184, 0xFF, 0xFF})) << "only to DeskEngine";
}

// The mute key of strip 3 on the console reaches the DAW as a tap of the strip's mute switch; the
// DAW's lamp answer reaches DeskEngine and DeskScreen.
TEST(HuiPort, TheMuteKeysRoadThroughThePort) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(0, 1);
    Desk desk;
    DawSimulator daw(1);
    CHuiPort port(0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    // The port sits at index 0, its own number, and the other five entries are null.
    std::array<CBridgePort*, 6> ports{&port};
    desk.link.SetPorts(ports);
    desk.link.StartDispatch();
    ASSERT_TRUE(desk.EngineGot({0, 184, 0xFF, 0xFF}));
    // Lets the opening messages go out first: the tap is looked up by its offset from start, and a
    // late one would shift it.
    ASSERT_TRUE(testkit::eventually([&] { return daw.receivedCount() >= 20; }));
    const std::size_t start = daw.receivedCount();

    desk.engine.sendEvent(254, 9, 1);
    // The tap's second half cannot leave before its pause has passed since the key came; a
    // delay anywhere on the road only makes it later.
    const std::uint64_t keyMs = platform::uptimeMs();
    desk.engine.sendEvent(0, 22, 1);
    desk.engine.sendEvent(0, 22, 0);
    // Each half selects the zone with 0x0F, 2 for strip 3, and then acts on a port with 0x2F: 0x42
    // is mute port 2 with 0x40 added for pressed, 0x02 the same port released.
    const std::vector<Bytes> tap{{0xB0, 0x0F, 0x02}, {0xB0, 0x2F, 0x42}, {0xB0, 0x0F, 0x02}, {0xB0, 0x2F, 0x02}};
    ASSERT_TRUE(testkit::eventually([&] { return daw.receivedCount() >= start + tap.size(); }));
    const auto received = daw.received();
    for (std::size_t i = 0; i < tap.size(); ++i) EXPECT_EQ(received[start + i].bytes, tap[i]) << i;
    EXPECT_GE(received[start + 2].timeMs, keyMs + 10) << "the tap's pause";

    const std::size_t engineFrom = desk.engine.receivedCount();
    const std::size_t screenFrom = desk.screen.receivedCount();
    daw.sendTogether({HuiMessages::lamp(0x02, 2, true)});
    EXPECT_TRUE(desk.EngineGot({0, 22, 1, 0xFF}, engineFrom));
    EXPECT_TRUE(desk.ScreenGot({0, 22, 1, 0xFF}, screenFrom));
    // The port is destroyed before the desk and its link, so the dispatch has to end while its
    // pointer to the port still holds.
    desk.link.StopDispatch();
}

// The port's own fader positions, looped back by the network, never come back as the DAW's; the
// DAW's own positions do.
TEST(HuiPort, ItsOwnFaderMovesDoNotComeBackAsTheDaws) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(0, 2);
    Desk desk;
    DawSimulator daw(2);
    CHuiPort port(0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    ASSERT_TRUE(desk.EngineGot({0, 184, 0xFF, 0xFF}));
    port.PostConsoleEvent(9, 1);
    // The level travels low byte first: 0x20 and 0xFD make 0xFD20, which is -736 as a signed
    // 16-bit number. Code 68 is strip 1's fader.
    port.PostConsolePacket(68, 0x20, 0xFD);  // -736
    // Controller 0x20 carries the low part of strip 1's position. Once the DAW has it, the port's
    // own move is on the network and could loop back.
    ASSERT_TRUE(daw.waitFor([](const auto& b) { return b.size() == 3 && b[0] == 0xB0 && b[1] == 0x20; }, kWithin));
    const std::size_t from = desk.engine.receivedCount();
    daw.send(HuiMessages::fader(1, 96 << 7 | 32));
    // Takes the first fader report of any of the eight strips, codes 68 to 75. An echo of strip
    // 1's move that came first would be caught here as code 68 and fail the comparison below.
    const auto level = desk.engine.waitFor([](const auto& p) { return p.bytes.size() == 4 && p.bytes[1] >= 68 && p.bytes[1] <= 75; },
                                           kWithin, from);
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(level->bytes, (Bytes{0, 69, 0, 0})) << "strip 2 at 0 dB; strip 1's own move never reported";
}

TEST(HuiPort, TheDawLinkStatusFollowsThePingsOnTheSuiteClock) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(4, 3);
    Desk desk;
    DawSimulator daw(3);
    // Keeps the suite clock moving until the test ends, so the watchdog's pauses pass without the
    // test stepping them.
    auto moving = time.moveInBackground(50ms);
    CHuiPort port(4, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    EXPECT_TRUE(desk.EngineGot({4, 185, 255, 0xFF}));
    EXPECT_TRUE(desk.ScreenGot({4, 185, 255, 0xFF}));
    // The silent state has been reported by now; from here on only the change brought by the ping
    // counts, and it carries the channel, 3.
    const std::size_t from = desk.engine.receivedCount();
    ASSERT_TRUE(daw.ping());
    ASSERT_TRUE(daw.waitForBytes(Bytes{0x90, 0x00, 0x7F}, kWithin)) << "the socket answers the ping";
    EXPECT_TRUE(desk.EngineGot({4, 185, 3, 0xFF}, from));
}

TEST(HuiPort, TeardownDoesNotWaitForTheWatchdogsPause) {
    // The clock stands still: only the stop can end the watchdog's pause, and a teardown that
    // waited the pause out on the clock would move it.
    testkit::ManualTime time;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(0, 5);
    DawSimulator daw(5);
    // Held by pointer so that the test chooses the moment of the teardown.
    auto port = std::make_unique<CHuiPort>(0, nullptr, nullptr);
    ASSERT_TRUE(daw.ping());
    ASSERT_TRUE(daw.waitForBytes(Bytes{0x90, 0x00, 0x7F}, kWithin));
    // The teardown has to meet a watchdog that is already pausing; without this wait it could stop
    // the thread earlier and prove nothing.
    testkit::waitUntilThreadsBlocked("HuiWatchdog");
    const std::uint64_t clockBefore = time.now();
    // Runs on a thread of its own, so a teardown that hangs fails the test instead of blocking it.
    testkit::CallOnThread<bool> teardown([&] {
        port.reset();
        return true;
    });
    const bool ended = teardown.endsWithin();
    if (!ended) time.clock().advance(60s);  // lets a teardown that waits for the pause end
    EXPECT_TRUE(ended) << "the teardown waited for the watchdog's pause";
    EXPECT_EQ(time.now(), clockBefore);
}

}  // namespace
}  // namespace korvane
