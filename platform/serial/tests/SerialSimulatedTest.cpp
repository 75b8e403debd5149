// The simulated line end to end: a port opened by COM number against the testkit's peer.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <functional>
#include <thread>

#include "platform/serial/SerialPort.h"
#include "testkit/fixtures/Bytes.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/SimulatedSerialPeer.h"

using namespace korvane::platform;
using korvane::testkit::bytesOf;
using korvane::testkit::eventually;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using korvane::testkit::SerialPeerEvent;
using korvane::testkit::SerialPeerState;
using korvane::testkit::SimulatedSerialPeer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the same bytes for the same seed, so a test can compare what arrived with what it sent.
// The state wraps at 32 bits, and each byte comes from its top eight bits, because the low bits of
// such a generator repeat after a short cycle.
Bytes pattern(std::size_t size, std::uint32_t seed) {
    Bytes data(size);
    std::uint32_t x = seed;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

// Returns null when the open fails. A gtest ASSERT cannot be used in a function that returns a
// value, so the failure is only recorded here and each caller must check the pointer before using
// it.
std::unique_ptr<SerialPort> openPort(int com, const SerialSettings& settings = {}) {
    SerialOpenResult result = SerialPort::open(com, settings);
    EXPECT_TRUE(result) << result.reason();
    return std::move(result.port);
}

// Reads exactly size bytes from the peer, or fails the test.
Bytes peerRead(SimulatedSerialPeer& peer, std::size_t size) {
    Bytes data(size);
    std::size_t got = 0;
    while (got < size) {
        // One read may bring only part of what is missing, so the loop goes on behind the bytes it
        // already has. The 10 s count for each read and not for the whole.
        const SerialTransfer t = peer.read(std::span(data).subspan(got), 10s);
        if (t.count == 0) {
            ADD_FAILURE() << "peer read stalled at " << got << " of " << size;
            // Cuts the result to what really came, so that the zeros never filled in are not taken
            // for received bytes.
            data.resize(got);
            return data;
        }
        got += t.count;
    }
    return data;
}

}  // namespace

TEST(SerialSimulatedTest, ThePortsSettingsAndLinesReachThePeerInStepWithTheData) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(50);
    // Opening already sends the settings and raises RTS and DTR, which gives the second and third
    // expected events before the test makes a call of its own.
    auto port = openPort(50, {921600, 8, Parity::None, StopBits::One});
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->isSimulated());
    EXPECT_EQ(port->path(), suite.root() / "dev" / "COM50");

    ASSERT_TRUE(port->setRts(false));
    ASSERT_TRUE(port->setDtr(false));
    ASSERT_EQ(port->write(bytesOf("0123456789"), 1s), (SerialTransfer{10, SerialStatus::Ok}));
    ASSERT_TRUE(port->setRts(true));
    port->configure({19200, 7, Parity::Even, StopBits::Two});
    port->flush(SerialQueue::Input);
    port->sendBreak();
    ASSERT_TRUE(port->enableDirectionControl(false));

    using Kind = SerialPeerEvent::Kind;
    // Each event carries the peer's state as it was at that moment. atByte counts the data bytes
    // received by then: the line changes made before the write stand at 0 and everything after it
    // at 10, which proves that commands and data keep their order.
    struct Expected {
        Kind kind;
        bool rts;
        bool dtr;
        std::uint32_t baud;
        std::uint64_t atByte;
    } expected[] = {
        {Kind::Connected, false, false, 115200, 0},  // nothing from the port yet
        {Kind::Settings, false, false, 921600, 0},
        {Kind::OutputLines, true, true, 921600, 0},  // raised on open, as a terminal does
        {Kind::OutputLines, false, true, 921600, 0},
        {Kind::OutputLines, false, false, 921600, 0},
        {Kind::OutputLines, true, false, 921600, 10},
        {Kind::Settings, true, false, 19200, 10},
        {Kind::Flush, true, false, 19200, 10},
        {Kind::Break, true, false, 19200, 10},
        {Kind::DirectionControl, true, false, 19200, 10},
    };
    for (const Expected& e : expected) {
        const auto event = peer.nextEvent(10s);
        ASSERT_TRUE(event);
        const SerialPeerState& s = event->state;
        EXPECT_EQ(event->kind, e.kind);
        EXPECT_EQ(s.rts, e.rts) << static_cast<int>(e.kind);
        EXPECT_EQ(s.dtr, e.dtr) << static_cast<int>(e.kind);
        EXPECT_EQ(s.settings.baudRate, e.baud) << static_cast<int>(e.kind);
        EXPECT_EQ(s.bytesReceived, e.atByte) << static_cast<int>(e.kind);
    }
    // Now the end state, which holds the details that the table leaves out: data bits, parity,
    // stop bits, direction control and the counters.
    const SerialPeerState s = peer.state();
    EXPECT_EQ(s.settings, (SerialSettings{19200, 7, Parity::Even, StopBits::Two}));
    // The first value says that direction control is on, the second is the argument the port
    // passed.
    EXPECT_EQ(s.direction, (SerialDirection{true, false}));
    EXPECT_EQ(s.flushes, 1u);
    EXPECT_EQ(s.breaks, 1u);
    EXPECT_EQ(port->settings(), s.settings);
    // The data is still there in full: bytesReceived counts what arrived, whether or not anyone
    // has read it, and the Flush event has not dropped it.
    EXPECT_EQ(peerRead(peer, 10), bytesOf("0123456789"));
}

TEST(SerialSimulatedTest, ModemLinesReadAsThePeerLastSetThem) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(51);
    peer.setDsr(true);  // before any port: told in the greeting
    auto port = openPort(51);
    ASSERT_TRUE(port);
    EXPECT_EQ(port->modemLines(), (ModemLines{false, true, false, false}));

    // Some steps change several lines at once, and the last one lowers all four.
    const ModemLines steps[] = {
        {true, false, false, false}, {true, true, false, false}, {false, false, true, false},
        {false, false, false, true}, {true, true, true, true},   {false, false, false, false},
    };
    for (const ModemLines& lines : steps) {
        peer.setLines(lines);
        // Nothing waits between the change and the question, so modemLines has to take in what the
        // peer has sent before it answers.
        EXPECT_EQ(port->modemLines(), lines);
    }
    // Setting one line leaves the others as they are. All were low after the last step, so only
    // CTS and DCD are high afterwards.
    peer.setCts(true);
    peer.setDcd(true);
    EXPECT_EQ(port->modemLines(), (ModemLines{true, false, false, true}));
}

TEST(SerialSimulatedTest, AWaitForALineChangeEndsWithTheChangeTheSignalOrTheDeadline) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(52);
    auto port = openPort(52);
    ASSERT_TRUE(port);
    using LineWait = SerialPort::LineWait;
    WakeSignal wake;
    // The cases build on one another and must keep their order. RI rises in the third and stays
    // high, which is why the later ones expect it.
    struct Case {
        const char* what;
        std::function<void()> meanwhile;  // done once the wait is under way
        LineWait ends;
        ModemLines after;
    } cases[] = {
        {"CTS rises", [&] { peer.setCts(true); }, LineWait::Changed, {true, false, false, false}},
        {"CTS falls", [&] { peer.setCts(false); }, LineWait::Changed, {}},
        {"RI rises", [&] { peer.setRi(true); }, LineWait::Changed, {false, false, true, false}},
        {"the wake signal", [&] { wake.signal(); }, LineWait::Woken, {false, false, true, false}},
        // Data that comes meanwhile is taken in, and the wait goes on.
        {"data, then the wake signal",
         [&] {
             ASSERT_EQ(peer.write(bytesOf("xy"), 1s).status, SerialStatus::Ok);
             // Waits until the port has taken the two bytes off the line while still in its wait.
             // Only then does the wake signal follow, so the data had its chance to end the wait
             // wrongly.
             ASSERT_TRUE(eventually([&] { return peer.unreadByPort() == 0; }));
             wake.signal();
         },
         LineWait::Woken, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wait compares against these lines, so they are read before the other thread starts.
        const ModemLines seen = *port->modemLines();
        korvane::testkit::CallOnThread waiting([&] { return port->waitForLineChange(seen, WaitDeadline(60s), &wake); });
        // Makes sure the wait is really under way. A change that came earlier would end it through
        // the check for lines that differ already, and the wake-up itself would go untested.
        waiting.waitUntilBlocked();
        c.meanwhile();
        EXPECT_EQ(waiting.result(), c.ends);
        EXPECT_EQ(port->modemLines(), c.after);
        // Takes the signal back, or the next wait on it would end at once. It does no harm after
        // the cases that never raised it.
        wake.take();
    }
    Bytes buffer(2);
    EXPECT_EQ(port->read(buffer, ReadTimeouts::fill(10s)).count, 2u) << "the data waits to be read";
    // The lines are current, the signal has been taken and the data has been read, so only the
    // deadline is left to end this wait.
    EXPECT_EQ(port->waitForLineChange(*port->modemLines(), WaitDeadline(20ms), &wake), LineWait::TimedOut);

    // Lines that differ already end the wait at once, also when the port has yet to take the
    // change from the line; so does a line that is gone.
    EXPECT_EQ(port->waitForLineChange(ModemLines{}, WaitDeadline(kForever), nullptr), LineWait::Changed);
    const ModemLines before = *port->modemLines();
    // The port has not been asked for its lines since this change, so the wait itself has to find
    // it.
    peer.setDsr(!before.dsr);
    EXPECT_EQ(port->waitForLineChange(before, WaitDeadline(10s), nullptr), LineWait::Changed);
    peer.setDsr(before.dsr);
    peer.disconnect();
    EXPECT_EQ(port->waitForLineChange(ModemLines{false, false, true, false}, WaitDeadline(kForever), nullptr),
              LineWait::Changed);
}

TEST(SerialSimulatedTest, ALineWaitOfMinutesEndsAtOnceOnAManualClock) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(53);
    auto port = openPort(53);
    ASSERT_TRUE(port);
    ManualTime time;
    // Runs the wait while the test's clock moves on in steps of 10 s, so the 300 s deadline is
    // about 30 steps away and costs hardly any real time.
    const SerialPort::LineWait ended = time.runWhileTimeMoves(
        [&] { return port->waitForLineChange(ModemLines{}, WaitDeadline(300000ms), nullptr); }, 10000ms);
    EXPECT_EQ(ended, SerialPort::LineWait::TimedOut);
    EXPECT_GE(time.now(), 300000u);
}

TEST(SerialSimulatedTest, ReadTimeOutsEndTheReadAsTheCallerAsked) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(52);
    auto port = openPort(52);
    ASSERT_TRUE(port);
    // Before each read the peer sends waiting bytes. With any the read ends as soon as something
    // is there, with fill only once the buffer is full. The pair {10s, 25ms} is a total and a gap:
    // three bytes of eight come, then 25 ms of silence end the read with Ok, not TimedOut.
    struct Case {
        const char* what;
        std::size_t waiting;
        std::size_t buffer;
        ReadTimeouts timeouts;
        SerialTransfer result;
        std::uint64_t atLeastMs;
    } cases[] = {
        {"nothing comes", 0, 4, ReadTimeouts::any(30ms), {0, SerialStatus::TimedOut}, 30},
        {"nothing comes, fill", 0, 4, ReadTimeouts::fill(30ms), {0, SerialStatus::TimedOut}, 30},
        {"all there", 5, 5, ReadTimeouts::fill(10s), {5, SerialStatus::Ok}, 0},
        {"some there, any", 3, 8, ReadTimeouts::any(10s), {3, SerialStatus::Ok}, 0},
        {"some there, fill", 3, 8, ReadTimeouts::fill(30ms), {3, SerialStatus::TimedOut}, 30},
        {"gap after the last byte", 3, 8, {10s, 25ms}, {3, SerialStatus::Ok}, 25},
        {"more there than asked", 8, 5, ReadTimeouts::any(10s), {5, SerialStatus::Ok}, 0},
    };
    // Counts on across the cases, so a byte left over from an earlier one would not match the
    // bytes expected in a later one.
    std::uint8_t next = 0;
    for (const Case& c : cases) {
        // Clears whatever an earlier case left unread, so that the read finds just the bytes of
        // its own case.
        port->flush(SerialQueue::Input);
        Bytes sent(c.waiting);
        for (auto& b : sent) b = next++;
        if (!sent.empty()) {
            ASSERT_EQ(peer.write(sent, 1s).status, SerialStatus::Ok);
        }
        Bytes buffer(c.buffer);
        const std::uint64_t start = uptimeMs();
        const SerialTransfer got = port->read(buffer, c.timeouts);
        const std::uint64_t took = uptimeMs() - start;
        EXPECT_EQ(got, c.result) << c.what;
        // Compares only as many bytes as the read reported; where more were sent than asked for,
        // the rest is still waiting in the port.
        EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(got.count), buffer.begin()))
            << c.what;
        EXPECT_GE(took, c.atLeastMs) << c.what;
        EXPECT_LT(took, 5000u) << c.what;  // never the 10 s total
    }
}

TEST(SerialSimulatedTest, BytesArrivingInPiecesFillOneReadInOrder) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(53);
    auto port = openPort(53);
    ASSERT_TRUE(port);
    ASSERT_EQ(peer.write(bytesOf("ab"), 1s).status, SerialStatus::Ok);
    // The remaining bytes come from another thread, before or during the read. The test holds
    // either way, since fill must go on past the first two bytes in both.
    std::thread later([&] { peer.write(bytesOf("cde"), 1s); });
    Bytes buffer(5);
    const SerialTransfer got = port->read(buffer, ReadTimeouts::fill(10s));
    later.join();
    EXPECT_EQ(got, (SerialTransfer{5, SerialStatus::Ok}));
    EXPECT_EQ(buffer, bytesOf("abcde"));
}

TEST(SerialSimulatedTest, LargeTransfersBothWaysAtOnceArriveIntact) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(54);
    auto port = openPort(54, {921600});
    ASSERT_TRUE(port);
    // Both directions carry 3 MiB, one of them 17 bytes more so that its length is no round size.
    // The different seeds keep the two streams apart.
    const Bytes toPeer = pattern(3 << 20, 1);
    const Bytes toPort = pattern((3 << 20) + 17, 2);

    SerialTransfer portWrote, peerWrote;
    // Each write has a thread of its own, because it may not finish until the other side reads,
    // and the reading is done by this thread.
    std::thread portWriter([&] { portWrote = port->write(toPeer, 30s); });
    std::thread peerWriter([&] { peerWrote = peer.write(toPort, 30s); });
    Bytes atPort(toPort.size());
    std::size_t got = 0;
    while (got < atPort.size()) {
        const SerialTransfer t = port->read(std::span(atPort).subspan(got), ReadTimeouts::any(10s));
        // A stalled line ends the loop instead of hanging the test; the check on got then reports
        // the shortfall.
        if (t.count == 0) break;
        got += t.count;
    }
    const Bytes atPeer = peerRead(peer, toPeer.size());
    portWriter.join();
    peerWriter.join();
    EXPECT_EQ(portWrote, (SerialTransfer{toPeer.size(), SerialStatus::Ok}));
    EXPECT_EQ(peerWrote, (SerialTransfer{toPort.size(), SerialStatus::Ok}));
    EXPECT_EQ(got, toPort.size());
    EXPECT_TRUE(atPort == toPort);
    EXPECT_TRUE(atPeer == toPeer);
}

TEST(SerialSimulatedTest, AWriteThePeerDoesNotTakeTimesOutAndLosesNothing) {
    ScopedSuite suite;
    SimulatedSerialPeer::Options options;
    // The peer stops taking data at 64 KiB. With 8 MiB to send and nobody reading, the write
    // cannot finish, whatever the sockets in between hold.
    options.receiveLimit = 64 * 1024;
    SimulatedSerialPeer peer(55, options);
    auto port = openPort(55);
    ASSERT_TRUE(port);
    const Bytes data = pattern(8 << 20, 3);
    const SerialTransfer wrote = port->write(data, 100ms);
    EXPECT_EQ(wrote.status, SerialStatus::TimedOut);
    // The count must tell the truth about a partial write, because the rest of the test treats it
    // as exactly the number of bytes that will arrive.
    ASSERT_GT(wrote.count, 0u);
    ASSERT_LT(wrote.count, data.size());
    // A line change queued behind the stuck data arrives after it, not before.
    ASSERT_TRUE(port->setRts(false));

    // What the port took is delivered in full once the simulator reads, and nothing more.
    bool drained = false;
    // Runs beside the reads below: the drain cannot finish before the peer has made room, and on
    // this thread it would wait for reads that come only after it.
    std::thread drainer([&] { drained = port->drain(30s); });
    const Bytes atPeer = peerRead(peer, wrote.count);
    drainer.join();
    EXPECT_TRUE(drained);
    EXPECT_TRUE(std::equal(atPeer.begin(), atPeer.end(), data.begin()));
    // The RTS change was queued behind the data, so once the peer sees it, all the data before it
    // has arrived. The two checks that follow can then rule out surplus bytes without waiting.
    EXPECT_TRUE(peer.waitFor([](const SerialPeerState& s) { return !s.rts; }, 10s));
    EXPECT_EQ(peer.available(), 0u);
    EXPECT_EQ(peer.state().bytesReceived, wrote.count);
}

TEST(SerialSimulatedTest, ALineThePeerDropsIsReportedByEveryOperation) {
    // Goes through both ways a line can end: the peer drops the connection but lives on, or it is
    // destroyed altogether. The port must report them alike.
    for (const bool destroyPeer : {false, true}) {
        SCOPED_TRACE(destroyPeer ? "peer destroyed" : "peer disconnected");
        ScopedSuite suite;
        auto peer = std::make_unique<SimulatedSerialPeer>(56);
        auto port = openPort(56);
        ASSERT_TRUE(port);
        // These two bytes are sent before the loss and left unread on purpose.
        ASSERT_EQ(peer->write(bytesOf("ab"), 1s).status, SerialStatus::Ok);
        if (destroyPeer) {
            peer.reset();
        } else {
            peer->disconnect();
        }
        // Bytes sent before the loss are delivered, then the loss, at once rather than at the
        // time-out.
        Bytes buffer(4);
        // One start time covers both reads. Each could last 20 s, so staying under 10 s shows that
        // the loss ended them and not the time-out.
        const std::uint64_t start = uptimeMs();
        // Two of the four bytes come together with the Disconnected status, so a caller has to
        // look at the count even when the status is not Ok.
        EXPECT_EQ(port->read(buffer, ReadTimeouts::fill(20s)), (SerialTransfer{2, SerialStatus::Disconnected}));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), bytesOf("ab"));
        EXPECT_EQ(port->read(buffer, ReadTimeouts::fill(20s)), (SerialTransfer{0, SerialStatus::Disconnected}));
        EXPECT_LT(uptimeMs() - start, 10000u);
        EXPECT_EQ(port->write(bytesOf("x"), 20s).status, SerialStatus::Disconnected);
        EXPECT_EQ(port->modemLines(), std::nullopt);
        EXPECT_FALSE(port->setRts(true));
    }
}

TEST(SerialSimulatedTest, TheLineReopensAndRefusesASecondOpenerMeanwhile) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(57);
    auto first = openPort(57);
    ASSERT_TRUE(first);
    // The first port is still open, so this attempt must fail with a busy error that names the
    // port.
    const SerialOpenResult second = SerialPort::open(57);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.error, std::make_error_code(std::errc::device_or_resource_busy)) << second.reason();
    EXPECT_NE(second.reason().find("COM57"), std::string::npos);
    ASSERT_EQ(first->write(bytesOf("one"), 1s).status, SerialStatus::Ok);  // the holder is undisturbed
    ASSERT_EQ(peerRead(peer, 3), bytesOf("one"));
    ASSERT_TRUE(first->setRts(false));

    first.reset();
    // The peer may notice the closed port a moment later. Writing before that could still count as
    // sent on the old connection.
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return !s.connected; }, 10s));
    EXPECT_EQ(peer.write(bytesOf("lost"), 1s).status, SerialStatus::Disconnected);

    auto again = openPort(57, {9600});
    ASSERT_TRUE(again);
    // RTS was lowered on the first port and is high again here, so the lines start afresh with
    // each open. The wait covers the rate as well, because both reach the peer only after the
    // connection.
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected && s.rts && s.settings.baudRate == 9600; }, 10s));
    // Two and not three: the refused opener is not counted as a connection.
    EXPECT_EQ(peer.state().connections, 2u);
    ASSERT_EQ(peer.write(bytesOf("two"), 1s).status, SerialStatus::Ok);
    Bytes buffer(3);
    // Reads three bytes and gets "two", so nothing of the earlier "lost" was kept for the next
    // port.
    EXPECT_EQ(again->read(buffer, ReadTimeouts::fill(10s)).count, 3u);
    EXPECT_EQ(buffer, bytesOf("two"));
}

TEST(SerialSimulatedTest, DirectionControlOnlyWhereThePeerOffersIt) {
    ScopedSuite suite;
    SimulatedSerialPeer::Options without;
    without.directionControl = false;
    SimulatedSerialPeer plain(58, without);
    SimulatedSerialPeer card(59);
    auto plainPort = openPort(58);
    auto cardPort = openPort(59);
    ASSERT_TRUE(plainPort && cardPort);
    // Refused by a peer whose options leave direction control out. The last check shows that
    // nothing changed on that peer either.
    EXPECT_FALSE(plainPort->enableDirectionControl(true));
    EXPECT_TRUE(cardPort->enableDirectionControl(true));
    EXPECT_TRUE(card.waitFor([](const SerialPeerState& s) { return s.direction == SerialDirection{true, true}; }, 10s));
    EXPECT_EQ(plain.state().direction, SerialDirection{});
}

TEST(SerialSimulatedTest, ALongReadTimeOutPassesAtOnceOnAManualClock) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(60);
    auto port = openPort(60);
    ASSERT_TRUE(port);
    ManualTime time;
    Bytes buffer(4);
    // The 100 s time-out passes in steps of 1 s on the test's clock, so the read takes only a
    // moment of real time.
    const SerialTransfer got =
        time.runWhileTimeMoves([&] { return port->read(buffer, ReadTimeouts::fill(100000ms)); }, 1000ms);
    EXPECT_EQ(got, (SerialTransfer{0, SerialStatus::TimedOut}));
    EXPECT_GE(time.now(), 100000u);
}

TEST(SerialSimulatedTest, AReadsTimeOutStartsOnceTheSimulatorIsDoneWithWhatItWasSent) {
    // A simulator whose thread comes round to the port's bytes, or to its answer, only long after
    // the read's own time-out (a loaded machine): with notices the port still hears its answer,
    // or times out counting from when the simulator was done with them; a peer without them is
    // timed as before.
    struct Case {
        const char* what;
        bool notices;
        bool answers;
        bool takesAtOnce;  // takes the bytes at once, but answers only after its 1 s
        SerialTransfer result;
        // The bounds are clock time. The simulator waits 1000 ms and may start one step of 10 ms
        // before the read, so a late answer comes after 990 ms at the least. Without an answer,
        // the read's own 25 ms count from there: 990 + 25 = 1015. Without notices the read must
        // give up before the simulator's 1 s is over, hence between 25 and 999.
        std::uint64_t minMs;
        std::uint64_t maxMs;
    } cases[] = {
        // The simulator's wait may have begun a clock step before the read.
        {"answered late", true, true, false, {4, SerialStatus::Ok}, 990, 1000000},
        {"taken late, not answered", true, false, false, {0, SerialStatus::TimedOut}, 1015, 1000000},
        {"taken at once, answered late", true, true, true, {4, SerialStatus::Ok}, 990, 1000000},
        {"a peer without notices", false, true, false, {0, SerialStatus::TimedOut}, 25, 999},
    };
    for (const Case& c : cases) {
        ScopedSuite suite;
        // Set up before the peer and the port, so both run on the test's clock from the start.
        ManualTime time;
        SimulatedSerialPeer::Options options;
        options.handledNotices = c.notices;
        SimulatedSerialPeer peer(62, options);
        auto port = openPort(62);
        ASSERT_TRUE(port);
        // Comes round to the ping, or to its answer, only when the test's clock reaches 1 s.
        korvane::testkit::CallOnThread<int> simulator([&] {
            // In this case the ping is read straight away, yet the late answer must still be
            // heard. Taking the bytes does not by itself start the read's 25 ms.
            if (c.takesAtOnce) {
                EXPECT_EQ(peerRead(peer, 4), bytesOf("ping")) << c.what;
            }
            // The condition is never true, so this is simply a wait of 1 s on the test's clock.
            peer.waitFor([](const SerialPeerState&) { return false; }, 1000ms);
            if (!c.takesAtOnce) {
                EXPECT_EQ(peerRead(peer, 4), bytesOf("ping")) << c.what;
            }
            if (c.answers) peer.write(bytesOf("pong"), 1s);
            return 0;
        });
        // The simulator must already be waiting when the ping goes out. If its 1 s began later,
        // the bounds in the table would not hold.
        simulator.waitUntilBlockedInAnyWait();
        ASSERT_EQ(port->write(bytesOf("ping"), 1s).status, SerialStatus::Ok) << c.what;
        Bytes buffer(4);
        std::uint64_t took = 0;
        // This form also stores in took how much clock time the call used. The steps of 10 ms are
        // the ones the lower bounds allow for.
        const SerialTransfer got = time.runWhileTimeMoves(
            [&] { return port->read(buffer, ReadTimeouts::fill(25ms)); }, took, 10ms);
        // The simulator may still be waiting for the clock.
        time.runWhileTimeMoves([&] { return simulator.result(); });
        EXPECT_EQ(got, c.result) << c.what;
        // The cases that time out leave the buffer untouched, so only a full answer is compared.
        if (got.count == 4) {
            EXPECT_EQ(buffer, bytesOf("pong")) << c.what;
        }
        EXPECT_GE(took, c.minMs) << c.what;
        EXPECT_LE(took, c.maxMs) << c.what;
    }
}

TEST(SerialSimulatedTest, ALongRootStillReachesTheSimulator) {
    ScopedSuite suite;
    fs::path deep = suite.root();
    // Each level adds 36 characters with its slash, 288 in all. A Unix socket address holds 108
    // bytes on Linux, so the path cannot fit into one directly.
    for (int i = 0; i < 8; ++i) deep /= "a-folder-name-long-enough-to-matter";
    fs::create_directories(deep);
    ::setenv("KORVANE_ROOT", deep.c_str(), 1);
    {
        // Both are made after the root has been moved to the deep folder and are gone before it is
        // set back, so they look in the same place throughout.
        SimulatedSerialPeer peer(61);
        auto port = openPort(61);
        ASSERT_TRUE(port);
        EXPECT_GT(port->path().string().size(), 108u);
        ASSERT_EQ(port->write(bytesOf("deep"), 1s).status, SerialStatus::Ok);
        EXPECT_EQ(peerRead(peer, 4), bytesOf("deep"));
    }
    ::setenv("KORVANE_ROOT", suite.root().c_str(), 1);
}

// The simulator in another process: CTS raised there is seen here.
KORVANE_CHILD_ROLE(serial_peer_raises_cts) {
    // The argument is the COM number. Each step that fails returns a code of its own, from 2 to 5,
    // so the exit status tells the waiting test how far this process got.
    SimulatedSerialPeer peer(std::stoi(args.at(0)));
    // The port's new rate is the go-ahead, so the test sees CTS low first.
    if (!peer.waitFor([](const SerialPeerState& s) { return s.connected && s.settings.baudRate == 921600; }, 60s)) {
        return 2;
    }
    peer.setCts(true);
    Bytes ping(4);
    if (peer.read(ping, 60s, 4).count != 4 || ping != bytesOf("ping")) return 3;
    if (peer.write(bytesOf("pong"), 60s).status != SerialStatus::Ok) return 4;
    // Stays alive until the port closes. Leaving right after the write would drop the line while
    // the other process may still be reading.
    if (!peer.waitFor([](const SerialPeerState& s) { return !s.connected; }, 60s)) return 5;
    return 0;
}

TEST(SerialSimulatedTest, CtsRaisedByASimulatorInAnotherProcessIsSeen) {
    ScopedSuite suite;
    korvane::testkit::ChildProcess child("serial_peer_raises_cts", {"62"});
    // The simulator's socket file comes before it listens: the port opens once it does.
    std::unique_ptr<SerialPort> port;
    // Tries again until the child is ready. A failed attempt leaves port empty and the next one
    // starts from the beginning.
    ASSERT_TRUE(eventually([&] {
        SerialOpenResult result = SerialPort::open(62, {115200});
        if (result) port = std::move(result.port);
        return port != nullptr;
    }, 60s));
    // CTS is surely low here: the port still runs at 115200, and the child raises the line only at
    // 921600.
    EXPECT_EQ(port->modemLines(), ModemLines{});
    // The new rate tells the child to go on, so it must come after the check for low lines.
    port->configure({921600});
    std::optional<ModemLines> lines;
    eventually([&] {
        lines = port->modemLines();
        // Ends the polling also when the line is gone, since no CTS can come any more. The
        // assertion that follows then reports the loss.
        return !lines || lines->cts;
    }, 60s);
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->cts);
    ASSERT_EQ(port->write(bytesOf("ping"), 10s).status, SerialStatus::Ok);
    Bytes pong(4);
    EXPECT_EQ(port->read(pong, ReadTimeouts::fill(60s)), (SerialTransfer{4, SerialStatus::Ok}));
    EXPECT_EQ(pong, bytesOf("pong"));
    // The child exits only after it has seen the port close, so this has to come before the wait
    // for its exit code.
    port.reset();
    EXPECT_EQ(child.wait(60s), 0);
}
