#include "bridges/mcu/McuPort.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "bridges/core/BridgeConsoleLink.h"
#include "common/base/FastSingleLock.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/McuMessages.h"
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
using testkit::McuMessages;

constexpr auto kWithin = 20s;
constexpr int kChannel = 4;

void StoreChannel(int port, int channel) {
    const std::string name = port == 0 ? "HuiMidiChan" : "HuiMidiChan" + std::to_string(port + 1);
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, name, channel);
}

struct Desk {
    DeskServerDouble engine{DeskServerDouble::kEngineBasePort};
    DeskServerDouble screen{DeskServerDouble::kScreenBasePort};
    CBridgeConsoleLink link;

    Desk() {
        EXPECT_TRUE(engine.waitForClient(kWithin));
        EXPECT_TRUE(screen.waitForClient(kWithin));
    }
};

// The two bridges that share the port, each test run for both.
struct Bridge {
    const char* name;
    const CMcuVariant& variant;
};
const std::array<Bridge, 2>& BothBridges() {
    static const std::array<Bridge, 2> bridges{{{"LogicLink", CMcuVariant::Logic()}, {"NuendoLink", CMcuVariant::Nuendo()}}};
    return bridges;
}

// Whether the bridge sent DeskEngine the packet, at or after the from'th packet it sent.
bool SentSince(const Desk& desk, const Bytes& packet, std::size_t from = 0) {
    const auto packets = desk.engine.received();
    for (std::size_t i = from; i < packets.size(); ++i)
        if (packets[i].bytes == packet) return true;
    return false;
}

// Waits until the port's threads and the DAW's receiver all wait, twice running: whatever a
// step of the clock set off has been done and has reached the DAW.
void WaitUntilAtRest(std::chrono::steady_clock::time_point realLimit) {
    static constexpr std::string_view kThreads[] = {"McuWatchdog", "McuApply", "McuWriter", "McuReport",
                                                    "McuSender",   "McuReader", "DawSimRx"};
    auto allWait = [] {
        for (const std::string_view name : kThreads)
            for (const pid_t thread : testkit::threadsNamed(name))
                if (!testkit::isBlockedInWait(thread)) return false;
        return true;
    };
    int quietLooks = 0;
    while (quietLooks < 2 && std::chrono::steady_clock::now() < realLimit) {
        quietLooks = allWait() ? quietLooks + 1 : 0;
        std::this_thread::yield();
    }
}

// Moves the manual clock in steps, each once the port has done what the last one set off,
// until the condition holds; while hold() says something is on its way (in real time), the
// clock waits for it.
bool AdvanceUntil(testkit::ManualTime& time, const std::function<bool()>& condition,
                  std::chrono::milliseconds step = 100ms, const std::function<bool()>& hold = {},
                  std::chrono::milliseconds clockLimit = 600s) {
    const std::uint64_t end = time.now() + static_cast<std::uint64_t>(clockLimit.count());
    const auto realLimit = std::chrono::steady_clock::now() + 90s;
    WaitUntilAtRest(realLimit);
    while (!condition()) {
        if (time.now() >= end || std::chrono::steady_clock::now() > realLimit) return false;
        if (hold) testkit::eventually([&] { return !hold(); }, 10s);
        time.clock().advance(step);
        WaitUntilAtRest(realLimit);
    }
    return true;
}

std::vector<std::uint64_t> QueryTimes(const DawSimulator& daw) {
    std::vector<std::uint64_t> times;
    for (const auto& datagram : daw.received())
        if (McuMessages::hostQuerySerial(datagram.bytes)) times.push_back(datagram.timeMs);
    return times;
}

TEST(McuPort, StartsWithTheStartKeysThenPanAndStopAndAnnouncesPortZero) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(0, kChannel);
    Desk desk;
    DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
    daw.setHostQueryAnswer(DawSimulator::HostQueryAnswer::Withhold);
    const std::uint64_t before = time.now();
    CMcuPort port(CMcuVariant::Logic(), 0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    ASSERT_TRUE(port.IsActive());
    // Twenty pauses of 100 ms: the start keys are played on the clock.
    EXPECT_EQ(time.now() - before, 2000u);
    EXPECT_TRUE(desk.engine.waitForBytes(Bytes{0, 184, 0xFF, 0xFF}, kWithin));

    std::vector<Bytes> expected;
    for (std::uint8_t note : CMcuVariant::Logic().startNotes) {
        expected.push_back({0x90, note, 0x7F});
        expected.push_back({0x90, note, 0x00});
    }
    for (const Bytes& more : std::vector<Bytes>{{0x90, 0x2A, 0x7F}, {0x90, 0x2A, 0x00}, {0x90, 0x5D, 0x7F}, {0x90, 0x5D, 0x00}})
        expected.push_back(more);
    ASSERT_TRUE(AdvanceUntil(time, [&] { return daw.receivedCount() >= expected.size(); }));
    std::vector<Bytes> got;
    for (const auto& datagram : daw.received()) {
        if (got.size() < expected.size()) got.push_back(datagram.bytes);
    }
    EXPECT_EQ(got, expected);
}

TEST(McuPort, TheWatchdogRetriesAnUnansweredQueryOnItsTimetable) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(1, kChannel);
    DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
    daw.setHostQueryAnswer(DawSimulator::HostQueryAnswer::Withhold);
    CMcuPort port(CMcuVariant::Logic(), 1, nullptr, nullptr);
    // Small steps: the clock moves on while a thread wakes and a datagram travels, so on a loaded
    // machine a gap may look a few steps longer or shorter.
    ASSERT_TRUE(AdvanceUntil(time, [&] { return QueryTimes(daw).size() >= 8; }, 10ms));
    const auto times = QueryTimes(daw);
    // Four checks 500 ms apart, two 1 s retries (failures 3 and 4), then 10 s.
    const std::int64_t gaps[] = {500, 500, 500, 1000, 1000, 10000, 10000};
    for (std::size_t i = 0; i < std::size(gaps); ++i) {
        const auto gap = static_cast<std::int64_t>(times[i + 1] - times[i]);
        EXPECT_NEAR(gap, gaps[i], gaps[i] > 1000 ? 1000 : 240) << "gap " << i;
    }
    // The query names port 2.
    for (const auto& datagram : daw.received()) {
        if (auto s = McuMessages::hostQuerySerial(datagram.bytes)) {
            EXPECT_EQ(s->hex(), "00 00 56 65 6C 6B 32");
            EXPECT_EQ(datagram.bytes[4], 0x15);
            break;
        }
    }
}

TEST(McuPort, AnAnsweredDawIsReportedWithThePortsChannelEvery120Seconds) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(0, kChannel);
    Desk desk;
    DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
    CMcuPort port(CMcuVariant::Logic(), 0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    const Bytes status{0, 185, kChannel, 0xFF};
    const auto statusCount = [&] {
        std::size_t n = 0;
        for (const auto& packet : desk.engine.received())
            if (packet.bytes == status) ++n;
        return n;
    };
    // The first four checks come 500 ms apart (the first only asks); then one per 120 s.
    // The clock waits while the DAW's answer to the first query is on its way.
    const auto answerTravels = [&] { return daw.hostQueriesSeen() >= 1 && port.GetReceiveRule().HostConnected == 0; };
    std::vector<std::uint64_t> times;
    for (std::size_t n = 1; n <= 5; ++n) {
        // Small steps, so that a report still on its way when its time came looks only a little late.
        ASSERT_TRUE(AdvanceUntil(time, [&] { return statusCount() >= n; }, n < 3 ? 10ms : 100ms, answerTravels)) << n;
        times.push_back(time.now());
    }
    EXPECT_NEAR(static_cast<double>(times[1] - times[0]), 500.0, 250.0);
    EXPECT_NEAR(static_cast<double>(times[3] - times[2]), 120000.0, 3000.0);
    EXPECT_NEAR(static_cast<double>(times[4] - times[3]), 120000.0, 3000.0);
}

TEST(McuPort, NoQueryWhileTheDawsTransportMoves) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(1, kChannel);
    DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
    daw.setHostQueryAnswer(DawSimulator::HostQueryAnswer::Withhold);
    CMcuPort port(CMcuVariant::Logic(), 1, nullptr, nullptr);
    daw.setTransportMoving(true);
    ASSERT_TRUE(testkit::eventually([&] {
        CFastSingleLock daw(port.GetSurface()->DawLock());
        return port.GetSurface()->DawImage.TransportLamps != 0;
    }));
    const std::uint64_t start = time.now();
    AdvanceUntil(time, [&] { return time.now() - start >= 30000; }, 250ms);
    EXPECT_TRUE(QueryTimes(daw).empty());
    daw.setTransportMoving(false);
    ASSERT_TRUE(testkit::eventually([&] {
        CFastSingleLock daw(port.GetSurface()->DawLock());
        return port.GetSurface()->DawImage.TransportLamps == 0;
    }));
    const std::uint64_t stopped = time.now();
    ASSERT_TRUE(AdvanceUntil(time, [&] { return !QueryTimes(daw).empty(); }));
    EXPECT_LE(time.now() - stopped, 11000u);
}

TEST(McuPort, ADawThatEndsWhilePlayingIsReportedLostAndItsNextRunIsAskedForAtOnce) {
    for (const Bridge& c : BothBridges()) {
        SCOPED_TRACE(c.name);
        testkit::ManualTime time;
        testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
        StoreChannel(0, kChannel);
        Desk desk;
        auto daw = std::make_unique<DawSimulator>(kChannel, DawSimulator::Dialect::MackieControl);
        CMcuPort port(c.variant, 0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
        const auto sent = [&](const Bytes& packet, std::size_t from = 0) { return SentSince(desk, packet, from); };
        const Bytes connected{0, 185, kChannel, 0xFF};
        const Bytes lost{0, 185, 0xFF, 0xFF};
        const auto answerTravels = [&] {
            return daw && daw->hostQueriesSeen() >= 1 && port.GetReceiveRule().HostConnected == 0;
        };
        ASSERT_TRUE(AdvanceUntil(time, [&] { return sent(connected); }, 100ms, answerTravels));

        // The DAW plays (its lamp reaches the console), then ends without a word more.
        daw->setTransportMoving(true);
        ASSERT_TRUE(AdvanceUntil(time, [&] { return sent(Bytes{0, 92, 8, 0xFF}); }));
        const std::uint64_t ended = time.now();
        daw.reset();
        // The loss is reported and the console's transport lamps go out; the lamps come from the
        // port's reporter, after the loss is noted, so both are waited for.
        const Bytes lampsOut{0, 92, 0, 0xFF};
        ASSERT_TRUE(AdvanceUntil(time, [&] { return sent(lost) && sent(lampsOut); }))
            << "lost: " << sent(lost) << ", the console's transport lamps out: " << sent(lampsOut);
        // A period of silence, not the 120 s of the connected timetable.
        EXPECT_LE(time.now() - ended, 11000u);
        {
            CFastSingleLock lock(port.GetSurface()->DawLock());
            EXPECT_EQ(port.GetSurface()->DawImage.TransportLamps, 0);
        }
        EXPECT_EQ(port.GetReceiveRule().HostConnected, 0);

        // The DAW runs again and waits to be asked: the query comes on the first timetable, it
        // answers and the link is up again.
        const std::size_t before = desk.engine.received().size();
        const std::uint64_t restarted = time.now();
        daw = std::make_unique<DawSimulator>(kChannel, DawSimulator::Dialect::MackieControl);
        ASSERT_TRUE(AdvanceUntil(time, [&] { return daw->hostQueriesSeen() >= 1; }));
        EXPECT_LE(time.now() - restarted, 11000u);
        ASSERT_TRUE(AdvanceUntil(time, [&] { return sent(connected, before); }, 100ms, answerTravels));
        EXPECT_LE(time.now() - restarted, 13000u);
    }
}

TEST(McuPort, ADawLookingForASurfaceAgainIsReportedLostAndAskedAtOnce) {
    for (const Bridge& c : BothBridges()) {
        SCOPED_TRACE(c.name);
        testkit::ManualTime time;
        testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
        StoreChannel(0, kChannel);
        Desk desk;
        DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
        CMcuPort port(c.variant, 0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
        const auto sent = [&](const Bytes& packet, std::size_t from = 0) { return SentSince(desk, packet, from); };
        const Bytes connected{0, 185, kChannel, 0xFF};
        const Bytes lost{0, 185, 0xFF, 0xFF};
        std::size_t answered = 0;
        const auto answerTravels = [&] {
            return daw.hostQueriesSeen() > answered && port.GetReceiveRule().HostConnected == 0;
        };
        ASSERT_TRUE(AdvanceUntil(time, [&] { return sent(connected, 0); }, 100ms, answerTravels));
        // Well into the connected period, the stopped DAW starts its surface again.
        const std::uint64_t up = time.now();
        ASSERT_TRUE(AdvanceUntil(time, [&] { return time.now() - up >= 5000; }, 1000ms));
        answered = daw.hostQueriesSeen();
        const std::size_t before = desk.engine.received().size();
        const std::uint64_t looked = time.now();
        daw.lookForSurface();
        ASSERT_TRUE(AdvanceUntil(time, [&] { return sent(lost, before); }, 10ms));
        EXPECT_LE(time.now() - looked, 100u) << "the link goes down when the DAW looks, not on the timetable";
        // Asked on the first check of the timetable, and up again once the DAW answers.
        ASSERT_TRUE(AdvanceUntil(time, [&] { return daw.hostQueriesSeen() > answered; }, 10ms));
        EXPECT_LE(time.now() - looked, 600u);
        ASSERT_TRUE(AdvanceUntil(time, [&] { return sent(connected, before); }, 10ms, answerTravels));
        EXPECT_LE(time.now() - looked, 1200u);
    }
}

TEST(McuPort, AConsoleMoveBackReachesTheDawOnceTheDawHasMovedTheFader) {
    for (const Bridge& c : BothBridges()) {
        SCOPED_TRACE(c.name);
        testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
        StoreChannel(0, kChannel);
        Desk desk;
        DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
        CMcuPort port(c.variant, 0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
        port.PostConsolePacket(184, 1, 0xFF);
        const std::int16_t level = -800;  // -10 dB on strip 2
        const McuFaderPosition bend = ConsoleLevelToPitchBend(level);
        const DawSimulator::FaderPosition console{bend.lsb, bend.msb};
        const auto move = [&] {
            port.PostConsolePacket(69, static_cast<std::uint8_t>(level & 0xFF),
                                   static_cast<std::uint8_t>(static_cast<std::uint16_t>(level) >> 8));
        };
        move();
        ASSERT_TRUE(testkit::eventually([&] { return daw.faderPosition(1) == console; }, kWithin));
        // The DAW's user moves the fader; the console hears of it.
        const DawSimulator::FaderPosition daws{0x40, 0x40};
        daw.moveFader(1, daws);
        const std::int16_t reported = PitchBendToConsoleLevel(daws.lsb, daws.msb);
        const auto bits = static_cast<std::uint16_t>(reported);
        ASSERT_TRUE(desk.engine.waitForBytes(
            Bytes{0, 69, static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)}, kWithin));
        // The console's fader back to the level it had: the DAW's fader follows.
        move();
        EXPECT_TRUE(testkit::eventually([&] { return daw.faderPosition(1) == console; }, kWithin));
    }
}

TEST(McuPort, TeardownNeverWaitsOutTheWatchdogsPause) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(1, kChannel);
    DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
    auto port = std::make_unique<CMcuPort>(CMcuVariant::Logic(), 1, nullptr, nullptr);
    ASSERT_TRUE(AdvanceUntil(time, [&] { return port->GetReceiveRule().HostConnected.load() != 0; }, 100ms,
                             [&] { return daw.hostQueriesSeen() >= 1 && port->GetReceiveRule().HostConnected == 0; }));
    // The DAW keeps sending while the port goes; the clock stands still.
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        while (sending) daw.send(McuMessages::lcd(0, "Strip1"));
    });
    const std::uint64_t clockBefore = time.now();
    port.reset();
    sending = false;
    sender.join();
    EXPECT_EQ(time.now(), clockBefore);
}

TEST(McuPort, APortWithoutChannelIsInactiveAndDropsEverything) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    DawSimulator daw(0, DawSimulator::Dialect::MackieControl);
    testkit::EventLogCapture log;
    CMcuPort port(CMcuVariant::Nuendo(), 3, nullptr, nullptr);
    EXPECT_FALSE(port.IsActive());
    EXPECT_EQ(port.GetSurface(), nullptr);
    port.PostConsoleEvent(94, 1);
    port.PostConsolePacket(68, 0, 0);
    // A send that cannot go says so once in the log, not for every message.
    EXPECT_FALSE(port.SendToGroup(Bytes{0x90, 0x5D, 0x7F}));
    EXPECT_FALSE(port.SendToGroup(Bytes{0x90, 0x5D, 0x00}));
    EXPECT_EQ(port.GetFailedSends(), 2u);
    std::size_t logged = 0;
    for (const auto& entry : log.entries())
        if (entry.text.find("Unable to send data to the network") != std::string::npos) ++logged;
    EXPECT_EQ(logged, 1u);
    EXPECT_EQ(daw.receivedCount(), 0u);
}

TEST(McuPort, ConsoleEventsFromTheLinkReachTheDaw) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    StoreChannel(0, kChannel);
    Desk desk;
    DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
    CMcuPort port(CMcuVariant::Logic(), 0, desk.link.GetEngineSocket(), desk.link.GetScreenSocket());
    std::array<CBridgePort*, CBridgeConsoleLink::kPortCount> ports{&port};
    desk.link.SetPorts(ports);
    desk.link.StartDispatch();
    desk.engine.sendEvent(0, 184, 1);
    desk.engine.sendEvent(0, 68, 0, 0);  // 0 dB on strip 1
    EXPECT_TRUE(daw.waitForBytes(Bytes{0xE0, 25, 97}, kWithin));
    daw.send(McuMessages::lcd(0, "Kick   Snare"));
    EXPECT_TRUE(desk.engine.waitFor([](const DeskServerDouble::Packet& p) { return p.bytes.size() > 2 && p.bytes[1] == 76; },
                                    kWithin));
    EXPECT_TRUE(desk.screen.waitFor([](const DeskServerDouble::Packet& p) { return p.bytes.size() > 2 && p.bytes[1] == 116; },
                                    kWithin));
    desk.link.StopDispatch();
}

}  // namespace
}  // namespace korvane
