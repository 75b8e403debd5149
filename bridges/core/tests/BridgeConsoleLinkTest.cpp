/*
 * Checks how a console link takes packets from its engine socket and hands them on, either to
 * surface ports by routing byte or to a single sink by unit. The socket tests wait until the
 * engine double has its client, send, wait until the packets have reached the link's socket, and
 * mostly call DispatchPass by hand, so that the test decides when a pass runs. Other tests call
 * Dispatch directly and need no traffic. The recording classes guard their lists with a mutex,
 * since a dispatch thread may write while the test reads.
 */
#include "bridges/core/BridgeConsoleLink.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <mutex>
#include <vector>

#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testkit::DeskServerDouble;
using testkit::eventually;

// A surface port that only keeps what it is handed, as [port][code][b1][b2].
class RecordingPort : public CBridgePort {
public:
    explicit RecordingPort(std::uint8_t index) : m_Index(index) {}
    // Fills the missing last byte with 0xFF, so both kinds of post leave records of the same
    // shape.
    void PostConsoleEvent(std::uint8_t code, std::uint8_t value) override { PostConsolePacket(code, value, 0xFF); }
    void PostConsolePacket(std::uint8_t code, std::uint8_t b1, std::uint8_t b2) override {
        std::lock_guard lock(m_Mutex);
        m_Events.push_back({m_Index, code, b1, b2});
    }
    // Returns a copy, so a test can compare events without holding the lock while more may arrive.
    std::vector<Bytes> Events() const {
        std::lock_guard lock(m_Mutex);
        return m_Events;
    }

private:
    const std::uint8_t m_Index;
    mutable std::mutex m_Mutex;
    std::vector<Bytes> m_Events;
};

class BridgeConsoleLinkTest : public testing::Test {
protected:
    BridgeConsoleLinkTest() {
        for (std::uint8_t i = 0; i < 6; ++i) m_Ports.emplace_back(std::make_unique<RecordingPort>(i));
    }
    // The link gets raw pointers. The ports belong to the fixture and the links are locals of the
    // tests, so the ports outlive them.
    void Attach(CBridgeConsoleLink& link) {
        std::array<CBridgePort*, 6> ports{};
        for (std::size_t i = 0; i < 6; ++i) ports[i] = m_Ports[i].get();
        link.SetPorts(ports);
    }
    // Waits until the link's engine socket holds n packets.
    static bool Waiting(CBridgeConsoleLink& link, int n) {
        return eventually([&] { return link.GetEngineSocket()->GetPacketCount() >= n; });
    }

    // Members are built in this order and destroyed in reverse, so the suite is there before the
    // two doubles and goes after them.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble m_Engine{DeskServerDouble::kEngineBasePort};
    DeskServerDouble m_Screen{DeskServerDouble::kScreenBasePort};
    // A port holds a mutex and cannot be moved; behind unique_ptr its address stays fixed while
    // the vector grows.
    std::vector<std::unique_ptr<RecordingPort>> m_Ports;
};

TEST_F(BridgeConsoleLinkTest, RoutesEachPacketByItsRoutingByte) {
    struct Case {
        Bytes packet;
        std::vector<Bytes> handed;
    };
    // 253 fans out to six ports and 254 lands on port 0; 6, 252 and 255 name no port, and packets
    // of three or five bytes are refused whatever their routing byte.
    const Case cases[] = {
        {{3, 10, 1, 0}, {{3, 10, 1, 0}}},
        {{253, 184, 1, 0}, {{0, 184, 1, 0}, {1, 184, 1, 0}, {2, 184, 1, 0}, {3, 184, 1, 0}, {4, 184, 1, 0}, {5, 184, 1, 0}}},
        {{254, 9, 1, 0}, {{0, 9, 1, 0}}},
        {{0, 68, 0xE0, 0xFC}, {{0, 68, 0xE0, 0xFC}}},
        {{6, 10, 1, 0}, {}},
        {{252, 10, 1, 0}, {}},
        {{255, 10, 1, 0}, {}},
        {{3, 10, 1}, {}},
        {{3, 10, 1, 0, 0}, {}},
    };
    CBridgeConsoleLink link;
    Attach(link);
    ASSERT_TRUE(m_Engine.waitForClient(testkit::kEventuallyWithin));
    for (const Case& c : cases) {
        // Events pile up over the cases, so these counts mark where the events of the current case
        // begin.
        std::vector<std::size_t> before;
        for (const auto& port : m_Ports) before.push_back(port->Events().size());
        ASSERT_TRUE(m_Engine.send(c.packet));
        ASSERT_TRUE(Waiting(link, 1));
        // A pass counts the packets it takes, not those handed on: {6, 10, 1, 0} gives 1 as well,
        // though no port sees it.
        EXPECT_EQ(link.DispatchPass(), 1);
        std::vector<Bytes> handed;
        // Gathered port by port, which shows who got the packet but not the order among ports; the
        // next test covers that.
        for (std::size_t i = 0; i < m_Ports.size(); ++i) {
            const auto events = m_Ports[i]->Events();
            handed.insert(handed.end(), events.begin() + static_cast<long>(before[i]), events.end());
        }
        EXPECT_EQ(handed, c.handed) << "routing " << int(c.packet[0]) << ", " << c.packet.size() << " bytes";
    }
}

TEST_F(BridgeConsoleLinkTest, EveryPortIsHandedTheBroadcastInPortOrder) {
    // One shared log shows the order across ports.
    struct OrderPort : CBridgePort {
        std::vector<int>* order;
        int index;
        void PostConsoleEvent(std::uint8_t, std::uint8_t) override {}
        // Only this form is logged, so a broadcast arriving through PostConsoleEvent would leave
        // the order empty and fail the test.
        void PostConsolePacket(std::uint8_t, std::uint8_t, std::uint8_t) override { order->push_back(index); }
    };
    std::vector<int> order;
    std::array<OrderPort, 6> ports;
    std::array<CBridgePort*, 6> pointers{};
    for (int i = 0; i < 6; ++i) {
        ports[i].order = &order;
        ports[i].index = i;
        pointers[i] = &ports[i];
    }
    pointers[2] = nullptr;  // a slot without port is passed over
    CBridgeConsoleLink link;
    link.SetPorts(pointers);
    // The answer is true although slot 2 is empty, because other ports took the packet.
    EXPECT_TRUE(link.Dispatch(Bytes{253, 184, 1, 0}));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4, 5}));
}

TEST_F(BridgeConsoleLinkTest, APassTakesAtMostTwentyFivePackets) {
    CBridgeConsoleLink link;
    Attach(link);
    ASSERT_TRUE(m_Engine.waitForClient(testkit::kEventuallyWithin));
    for (std::uint8_t i = 0; i < 30; ++i) ASSERT_TRUE(m_Engine.sendEvent(1, 20, i));
    // All 30 must be waiting before the first pass; otherwise it could find fewer than 25 and the
    // counts below would vary.
    ASSERT_TRUE(Waiting(link, 30));
    EXPECT_EQ(link.DispatchPass(), 25);
    EXPECT_EQ(m_Ports[1]->Events().size(), 25u);
    EXPECT_EQ(link.DispatchPass(), 5);
    const auto events = m_Ports[1]->Events();
    ASSERT_EQ(events.size(), 30u);
    // The running value i shows that order holds across the two passes, with 0 to 24 from the
    // first and 25 to 29 from the second.
    for (std::uint8_t i = 0; i < 30; ++i) EXPECT_EQ(events[i], (Bytes{1, 20, i, 0xFF}));
    EXPECT_EQ(link.DispatchPass(), 0);
}

TEST_F(BridgeConsoleLinkTest, TheDispatchThreadHandsPacketsOnUntilStopped) {
    CBridgeConsoleLink link;
    Attach(link);
    ASSERT_TRUE(m_Engine.waitForClient(testkit::kEventuallyWithin));
    link.StartDispatch();
    ASSERT_TRUE(m_Engine.sendEvent(4, 10, 1));
    ASSERT_TRUE(eventually([&] { return m_Ports[4]->Events().size() == 1; }));
    link.StopDispatch();
    ASSERT_TRUE(m_Engine.sendEvent(4, 10, 0));
    // Seeing the packet wait in the socket proves that it arrived; only then does the unchanged
    // count below show that nothing dispatches any more.
    ASSERT_TRUE(Waiting(link, 1));
    EXPECT_EQ(m_Ports[4]->Events().size(), 1u);
}

TEST_F(BridgeConsoleLinkTest, ReportsGoStraightThroughBothSockets) {
    CBridgeConsoleLink link;
    ASSERT_TRUE(m_Engine.waitForClient(testkit::kEventuallyWithin));
    ASSERT_TRUE(m_Screen.waitForClient(testkit::kEventuallyWithin));
    const Bytes lamp{2, 22, 1, 0xFF};
    EXPECT_TRUE(link.GetEngineSocket()->Send(lamp));
    EXPECT_TRUE(link.GetScreenSocket()->Send(lamp));
    EXPECT_TRUE(m_Engine.waitForBytes(lamp, testkit::kEventuallyWithin));
    const auto atScreen = m_Screen.waitForBytes(lamp, testkit::kEventuallyWithin);
    ASSERT_TRUE(atScreen);
    ASSERT_TRUE(atScreen->packet);
    // 22 is the second byte of lamp, where a packet carries its code.
    EXPECT_EQ(atScreen->packet->code(), 22);
}

// Stands outside the fixture, whose screen double would already be listening when the link is
// made.
TEST(BridgeConsoleLinkAlone, ADeskProgramMissingAtStartStaysMissingWhileTheOtherWorks) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble engine{DeskServerDouble::kEngineBasePort};
    CBridgeConsoleLink link;
    EXPECT_FALSE(link.GetScreenSocket()->IsOpen());
    // DeskScreen comes later: the link does not try again.
    DeskServerDouble screen{DeskServerDouble::kScreenBasePort};
    EXPECT_FALSE(link.GetScreenSocket()->Send(Bytes{0, 185, 255, 0xFF}));
    EXPECT_FALSE(link.GetScreenSocket()->IsOpen());
    // The double serves one client, the first to connect: a probe connecting now is served only
    // if the link never connected.
    CSocketComms probe;
    ASSERT_TRUE(probe.Open(DeskServerDouble::kScreenBasePort, CBridgeConsoleLink::kHost, 0));
    ASSERT_TRUE(probe.Send(Bytes{9, 9, 9, 9}));
    EXPECT_TRUE(screen.waitForBytes(Bytes{9, 9, 9, 9}, testkit::kEventuallyWithin)) << "the link connected first";
    ASSERT_TRUE(engine.waitForClient(testkit::kEventuallyWithin));
    EXPECT_TRUE(link.GetEngineSocket()->Send(Bytes{0, 185, 255, 0xFF}));
    EXPECT_TRUE(engine.waitForBytes(Bytes{0, 185, 255, 0xFF}, testkit::kEventuallyWithin));
}

// The preamp form: one sink for every unit.
class RecordingSink : public CPreampPacketSink {
public:
    void TakePreampPacket(const std::array<std::uint8_t, 4>& packet) override {
        std::lock_guard lock(m_Mutex);
        m_Packets.emplace_back(packet.begin(), packet.end());
    }
    std::vector<Bytes> Packets() const {
        std::lock_guard lock(m_Mutex);
        return m_Packets;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<Bytes> m_Packets;
};

TEST(BridgeConsoleLinkPreamp, PacketsForUnitsZeroToFifteenGoWholeToTheSink) {
    struct Case {
        Bytes packet;
        bool handed;
    };
    // Unit 15 is the last one accepted. The channel limit depends on the code: {2, 0x11, 4, 5} is
    // refused but {2, 0x17, 9, 4} passes, while 0x17 is still held to values up to 0x7F. Code 0xAA
    // is held to neither limit, so 9 and 200 go through.
    const Case cases[] = {
        {{2, 0x13, 1, 0x23}, true}, {{15, 0x11, 0, 5}, true}, {{16, 0x11, 0, 5}, false},
        {{255, 0x11, 0, 5}, false}, {{15, 3, 0, 5}, true},     {{2, 0x13, 1}, false},
        {{2}, false},               {{2, 0x13, 1, 0x23, 0}, false},
        // Only 7-bit bytes may go inside a unit's frame: no channel beyond 3, no value above 0x7F.
        {{2, 0x11, 4, 5}, false},   {{2, 0x41, 0x90, 5}, false}, {{2, 0x13, 1, 0xFF}, false},
        {{2, 0x11, 3, 0x80}, false}, {{2, 0x17, 0, 0x81}, false}, {{2, 0x17, 9, 4}, true},
        {{2, 0x11, 3, 0x7F}, true}, {{2, 0xAA, 9, 200}, true},
    };
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    // No double is started for these ports: the packets are given to Dispatch directly, so the
    // link needs no connection.
    CBridgeConsoleLink link(5509, 5510, CBridgeConsoleLink::Form::PreampUnits);
    // No sink yet: dropped.
    EXPECT_FALSE(link.Dispatch(Bytes{2, 0x13, 1, 0x23}));
    RecordingSink sink;
    link.SetPreampSink(&sink);
    for (const Case& c : cases) {
        const auto before = sink.Packets().size();
        EXPECT_EQ(link.Dispatch(c.packet), c.handed) << ::testing::PrintToString(c.packet);
        const auto packets = sink.Packets();
        if (c.handed) {
            // An ASSERT, because back() on the next line must not run on an empty list.
            ASSERT_EQ(packets.size(), before + 1);
            EXPECT_EQ(packets.back(), c.packet);
        } else {
            EXPECT_EQ(packets.size(), before);
        }
    }
}

TEST(BridgeConsoleLinkPreamp, ThirtyWaitingPacketsGoInTwoPasses) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble engine{5511};
    CBridgeConsoleLink link(5511, CBridgeConsoleLink::kNoScreen, CBridgeConsoleLink::Form::PreampUnits);
    EXPECT_EQ(link.GetScreenSocket(), nullptr);
    RecordingSink sink;
    link.SetPreampSink(&sink);
    ASSERT_TRUE(engine.waitForClient(testkit::kEventuallyWithin));
    // i % 16 keeps the unit within 0-15, and i in the last byte keeps the 30 packets apart where
    // units repeat.
    for (std::uint8_t i = 0; i < 30; ++i) ASSERT_TRUE(engine.send(Bytes{static_cast<std::uint8_t>(i % 16), 0, 0, i}));
    ASSERT_TRUE(eventually([&] { return link.GetEngineSocket()->GetPacketCount() >= 30; }));
    EXPECT_EQ(link.DispatchPass(), 25);
    EXPECT_EQ(sink.Packets().size(), 25u);
    EXPECT_EQ(link.DispatchPass(), 5);
    // The last packet has i = 29, and 29 % 16 = 13 gives its unit.
    EXPECT_EQ(sink.Packets().back(), (Bytes{13, 0, 0, 29}));
}

}  // namespace
}  // namespace korvane
