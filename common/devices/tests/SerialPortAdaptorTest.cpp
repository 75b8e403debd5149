#include "common/devices/SerialPortAdaptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/serial/SimulatedSerialPort.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/SimulatedSerialPeer.h"

using namespace korvane;
using korvane::testkit::thrownCode;
using ByteVector = std::vector<std::uint8_t>;
using korvane::testkit::SerialPeerEvent;
using korvane::testkit::SerialPeerState;
using korvane::testkit::SimulatedSerialPeer;
using Code = CGenericCommunicationsDeviceError::ErrorCode;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 10s;

// The RTS levels the peer saw, each with the count of data bytes that had come before it.
struct RtsChange {
    bool rts;
    std::uint64_t afterBytes;
    bool operator==(const RtsChange&) const = default;
};

std::vector<RtsChange> RtsChanges(SimulatedSerialPeer& peer) {
    std::vector<RtsChange> changes;
    while (const auto event = peer.nextEvent(50ms)) {
        if (event->kind == SerialPeerEvent::Kind::OutputLines) {
            changes.push_back({event->state.rts, event->state.bytesReceived});
        }
    }
    return changes;
}

ByteVector ReadFromPeer(SimulatedSerialPeer& peer, std::size_t count) {
    ByteVector bytes(count);
    const platform::SerialTransfer transfer = peer.read(bytes, kWait, count);
    bytes.resize(transfer.count);
    return bytes;
}

class AdaptorTest : public ::testing::Test {
protected:
    testkit::ScopedSuite suite;
};

}  // namespace

TEST_F(AdaptorTest, OpensTheComPortRaw8N1AtItsRateWithTheLineReleased) {
    SimulatedSerialPeer peer(11);
    CSerialPortAdaptor adaptor(200, 921600);
    adaptor.Open(11);
    ASSERT_TRUE(adaptor.IsOpen()) << adaptor.GetOpenError();
    EXPECT_EQ(adaptor.GetPortName(), "\\\\.\\com11");
    EXPECT_EQ(adaptor.GetLinkNumber(), 11);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.settings.baudRate == 921600; }, kWait));
    RtsChanges(peer);  // until the port has said all it says on opening
    const SerialPeerState state = peer.state();
    EXPECT_FALSE(state.rts);
    EXPECT_EQ(state.settings.baudRate, 921600u);
    EXPECT_EQ(state.settings.toString(), "921600 8N1");
    EXPECT_FALSE(state.dtr);
    EXPECT_EQ(adaptor.m_dwRtsDelay, 13);

    // An open adaptor stays as it is, rate included; Reopen is the way to another rate.
    adaptor.m_dwBaudRate = 19200;
    adaptor.Open(11);
    EXPECT_EQ(peer.state().connections, 1u);
    adaptor.Reopen(115200);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connections == 2 && s.connected; }, kWait));
    EXPECT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.settings.baudRate == 115200; }, kWait));
    RtsChanges(peer);
    EXPECT_FALSE(peer.state().rts);  // a reopened port releases the line too
    EXPECT_EQ(adaptor.m_dwRtsDelay, 104);

    CSerialPortAdaptor low(200, 19200);
    SimulatedSerialPeer peer3(3);
    low.Open(3);
    EXPECT_EQ(low.GetPortName(), "COM3");
    EXPECT_EQ(low.m_dwRtsDelay, 625);
}

TEST_F(AdaptorTest, AMissingPortLeavesTheAdaptorClosedAndQuiet) {
    CSerialPortAdaptor adaptor(20);
    adaptor.Open(9);
    EXPECT_FALSE(adaptor.IsOpen());
    EXPECT_FALSE(adaptor.GetOpenError().empty());
    const std::uint8_t bytes[] = {1, 2};
    EXPECT_EQ(thrownCode([&] { adaptor.Write(bytes, 2); }), std::nullopt);
    std::uint8_t in[2];
    std::uint32_t got = 7;
    EXPECT_EQ(thrownCode([&] { adaptor.Read(in, 2, got); }), std::nullopt);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(adaptor.IsDataReady());
    adaptor.DrainInput(1000);  // returns at once
}

TEST_F(AdaptorTest, EachWriteDrivesTheLineOnlyWhileItSends) {
    struct Case {
        const char* name;
        bool invert;
        bool vendor;
        bool driverCanSwitch;
        bool noRtsControl;
        std::vector<RtsChange> changes;  // after the open
        bool driverRts;
    };
    const Case cases[] = {
        {"plain", false, false, true, false, {{true, 0}, {false, 3}}, false},
        {"inverted", true, false, true, false, {{false, 0}, {true, 3}}, false},
        {"vendor control refused: inverted", false, true, false, false, {{false, 0}, {true, 3}}, false},
        {"vendor control taken: RTS untouched", false, true, true, false, {}, true},
        {"no RTS control: transmit level for good", false, false, true, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedSerialPeer peer(4, {c.driverCanSwitch, 1 << 20, 4096, {}});
        CSerialPortAdaptor adaptor(500, 115200, c.vendor);
        adaptor.m_bInvertRts = c.invert;
        adaptor.m_bNoRtsControl = c.noRtsControl;
        adaptor.Open(4);
        ASSERT_TRUE(adaptor.IsOpen());
        EXPECT_EQ(adaptor.IsDriverRts(), c.driverRts);
        ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
        RtsChanges(peer);  // what the open did
        const bool levelAfterOpen = peer.state().rts;
        if (c.noRtsControl) {
            EXPECT_TRUE(levelAfterOpen);
        }

        const std::uint8_t bytes[] = {1, 2, 3};
        adaptor.Write(bytes, 3);
        EXPECT_EQ(ReadFromPeer(peer, 3), (ByteVector{1, 2, 3}));
        std::uint8_t in = 0;
        std::uint32_t got = 0;
        adaptor.SetTimeout(1);
        thrownCode([&] { adaptor.Read(&in, 1, got); });
        EXPECT_EQ(RtsChanges(peer), c.changes);
        EXPECT_EQ(peer.state().rts, levelAfterOpen);
        if (c.driverRts) {
            EXPECT_EQ(peer.state().direction, (platform::SerialDirection{true, false}));
        }
    }
}

TEST_F(AdaptorTest, ReadsGatherBytesInOrderAndTimeOutWhenNoneCome) {
    SimulatedSerialPeer peer(5);
    CSerialPortAdaptor adaptor(5000);
    adaptor.Open(5);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
    std::uint8_t in[5] = {};
    std::uint32_t got = 0;
    korvane::testkit::CallOnThread reading([&] { adaptor.Read(in, 5, got); });
    // The second piece goes out only once the port has taken the first.
    const std::uint8_t first[] = {1, 2};
    const std::uint8_t second[] = {3, 4, 5};
    peer.write(first, kWait);
    ASSERT_TRUE(korvane::testkit::eventually([&] { return peer.unreadByPort() == 0; }));
    peer.write(second, kWait);
    reading.result();
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(ByteVector(in, in + 5), (ByteVector{1, 2, 3, 4, 5}));

    adaptor.SetTimeout(20);
    EXPECT_EQ(adaptor.GetTimeout(), 20u);
    got = 9;
    EXPECT_EQ(thrownCode([&] { adaptor.Read(in, 1, got); }), Code::ReadTimeout);
    EXPECT_EQ(got, 0u);
}

// A read whose time is up when it looks still takes what has come: a reader held up past its
// deadline on a busy machine gets the answer that arrived meanwhile. A time-out of 0 is that
// case on any machine.
TEST_F(AdaptorTest, AReadPastItsDeadlineTakesWhatHasComeAndTimesOutOnlyWithout) {
    SimulatedSerialPeer peer(5);
    CSerialPortAdaptor adaptor(0);
    adaptor.Open(5);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
    std::uint8_t in[2] = {};
    std::uint32_t got = 9;
    EXPECT_EQ(thrownCode([&] { adaptor.Read(in, 1, got); }), Code::ReadTimeout) << "nothing has come";
    EXPECT_EQ(got, 0u);
    const std::uint8_t answer[] = {7, 8};
    peer.write(answer, kWait);
    // The bytes cross the line in their own time; each look before they are there times out.
    EXPECT_TRUE(korvane::testkit::eventually([&] {
        try {
            adaptor.Read(in, 2, got);
            return got == 2;
        } catch (const CGenericCommunicationsDeviceError&) {
            return false;
        }
    }));
    EXPECT_EQ(ByteVector(in, in + 2), (ByteVector{7, 8}));
}

// A frame reader takes bytes until its frame ends, whether they came in one piece of the line or
// in several, and leaves what follows for the next read.
TEST_F(AdaptorTest, ReadWhileTakesBytesUntilTheTakerStopsAndLeavesTheRest) {
    SimulatedSerialPeer peer(5);
    CSerialPortAdaptor adaptor(5000);
    adaptor.Open(5);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
    const std::uint8_t first[] = {1, 2, 3, 9, 4};
    const std::uint8_t second[] = {5, 9, 6};
    peer.write(first, kWait);
    ByteVector taken;
    const auto untilNine = [&](std::uint8_t byte) {
        taken.push_back(byte);
        return byte != 9;
    };
    adaptor.ReadWhile(untilNine);
    EXPECT_EQ(taken, (ByteVector{1, 2, 3, 9}));
    taken.clear();
    korvane::testkit::CallOnThread reading([&] { adaptor.ReadWhile(untilNine); });
    ASSERT_TRUE(korvane::testkit::eventually([&] { return peer.unreadByPort() == 0; }));
    peer.write(second, kWait);
    reading.result();
    EXPECT_EQ(taken, (ByteVector{4, 5, 9}));

    std::uint8_t rest = 0;
    std::uint32_t got = 0;
    adaptor.Read(&rest, 1, got);
    EXPECT_EQ(rest, 6);
    adaptor.SetTimeout(20);
    EXPECT_EQ(thrownCode([&] { adaptor.ReadWhile(untilNine); }), Code::ReadTimeout);
    adaptor.Close();
    EXPECT_EQ(thrownCode([&] { adaptor.ReadWhile(untilNine); }), Code::GenericLinkError);
}

// An abort ends a read whatever it waits for: the line's answer, or a simulated line's far end
// that has not yet come round to what was written (there the read would wait, in real time, for
// the simulator's patience). After ResetAbort reads take the line's bytes again.
TEST_F(AdaptorTest, AnAbortedReadEndsAtOnce) {
    for (const bool written : {false, true}) {
        SimulatedSerialPeer peer(5);
        CSerialPortAdaptor adaptor(100000);
        adaptor.Open(5);
        ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
        // The adaptor opens with DTR low; the simulator is busy until it rises, and what comes
        // meanwhile waits for it.
        ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return !s.dtr; }, kWait));
        korvane::testkit::CallOnThread simulator(
            [&] { return peer.waitFor([](const SerialPeerState& s) { return s.dtr; }, 60s); });
        simulator.waitUntilBlockedInAnyWait();
        const std::uint8_t poll[] = {4, 0x66, 0, 1};
        if (written) adaptor.Write(poll, sizeof poll);
        korvane::testkit::CallOnThread reading([&] {
            std::uint8_t in = 0;
            std::uint32_t got = 0;
            return thrownCode([&] { adaptor.Read(&in, 1, got); });
        });
        reading.waitUntilBlockedInAnyWait();
        adaptor.Abort();
        EXPECT_TRUE(reading.endsWithin(platform::SimulatedSerialPort::kHandledTimeout / 2)) << written;
        EXPECT_EQ(reading.result(), Code::LinkReadAborted) << written;

        ASSERT_TRUE(adaptor.SetDTR(true));
        ASSERT_TRUE(simulator.result());
        if (written) {
            EXPECT_EQ(ReadFromPeer(peer, sizeof poll), ByteVector(poll, poll + sizeof poll));
        }
        const std::uint8_t answer[] = {7};
        peer.write(answer, kWait);
        adaptor.ResetAbort();
        std::uint8_t in = 0;
        std::uint32_t got = 0;
        adaptor.Read(&in, 1, got);
        EXPECT_EQ(in, 7) << written;
    }
}

TEST_F(AdaptorTest, AWriteTheLineNeverTakesFailsAndReleasesTheLine) {
    SimulatedSerialPeer peer(6, {true, 64, 4096, {}});  // holds 64 bytes, then makes the port wait
    CSerialPortAdaptor adaptor(50);
    adaptor.m_dwBlockSize = 1 << 16;
    adaptor.Open(6);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
    const ByteVector flood(8 << 20, 0x55);
    EXPECT_EQ(thrownCode([&] { adaptor.Write(flood.data(), static_cast<int>(flood.size())); }), Code::WriteTimeout);
    EXPECT_FALSE(adaptor.IsTransmitting());
    // The line change travels behind the data the port had already handed over.
    ByteVector sink(1 << 16);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (peer.state().rts && std::chrono::steady_clock::now() < deadline) {
        peer.read(sink, 10ms);
        std::uint8_t in = 0;
        std::uint32_t got = 0;
        thrownCode([&] { adaptor.Read(&in, 1, got); });  // a port in use sends what it holds
    }
    EXPECT_FALSE(peer.state().rts);
    EXPECT_LT(peer.state().bytesReceived, flood.size());
}

TEST_F(AdaptorTest, AWriteOnALineThatIsGoneFails) {
    auto peer = std::make_unique<SimulatedSerialPeer>(7);
    CSerialPortAdaptor adaptor(200);
    adaptor.Open(7);
    ASSERT_TRUE(peer->waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
    peer.reset();
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(thrownCode([&] { adaptor.Write(bytes, 3); }), Code::HardIOError);
    EXPECT_FALSE(adaptor.IsTransmitting());
}

TEST_F(AdaptorTest, CtsTellsOfDataOnlyOnPortsThatListenToIt) {
    SimulatedSerialPeer peer(8);
    CSerialPortAdaptor listening(200, 921600, true, true);
    listening.Open(8);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
    EXPECT_FALSE(listening.IsDataReady());
    peer.setCts(true);
    EXPECT_TRUE(korvane::testkit::eventually([&] { return listening.IsDataReady(); }));
    listening.Close();

    CSerialPortAdaptor deaf(200, 19200, false, false);
    deaf.Open(8);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connections == 2; }, kWait));
    peer.setCts(true);
    // A byte sent after the change reaches the port after it: once it is read, the port has
    // CTS on.
    const std::uint8_t marker[] = {0x42};
    peer.write(marker, kWait);
    std::uint8_t in = 0;
    std::uint32_t got = 0;
    deaf.Read(&in, 1, got);
    ASSERT_EQ(got, 1u);
    EXPECT_FALSE(deaf.IsDataReady());
}

TEST_F(AdaptorTest, AWaitForCtsEndsWhenCtsRisesOnPortsThatListenToIt) {
    using DataWait = CSerialPortAdaptor::DataWait;
    SimulatedSerialPeer peer(8);
    platform::WakeSignal wake;
    CSerialPortAdaptor listening(200, 921600, true, true);
    EXPECT_EQ(listening.WaitForDataReady(60000, wake), DataWait::NoNotice) << "closed";
    listening.Open(8);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
    EXPECT_EQ(listening.WaitForDataReady(20, wake), DataWait::TimedOut);

    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        DataWait ends;
    } cases[] = {
        {"another line changes, then CTS rises",
         [&] {
             peer.setDsr(true);
             peer.setCts(true);
         },
         DataWait::Ready},
        {"the wake signal", [&] { wake.signal(); }, DataWait::Woken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.setCts(false);
        // No time limit: only the line or the signal ends the wait.
        korvane::testkit::CallOnThread waiting([&] { return listening.WaitForDataReady(std::nullopt, wake); });
        waiting.waitUntilBlocked();
        EXPECT_FALSE(listening.IsTransmitting()) << "the port stays free for others while the wait lasts";
        c.meanwhile();
        EXPECT_EQ(waiting.result(), c.ends);
    }
    EXPECT_TRUE(wake.take()) << "the signal stays for its owner";
    peer.setCts(true);
    EXPECT_EQ(listening.WaitForDataReady(60000, wake), DataWait::Ready) << "CTS on already";

    // A wait that follows a look for CTS goes by the line as it is now, whatever the look saw.
    peer.setCts(false);
    ASSERT_TRUE(korvane::testkit::eventually([&] { return !listening.IsDataReady(); }));
    peer.setCts(true);
    EXPECT_EQ(listening.WaitForDataReady(10000, wake), DataWait::Ready) << "CTS rose after the look";
    ASSERT_TRUE(listening.IsDataReady());
    peer.setCts(false);
    EXPECT_EQ(listening.WaitForDataReady(20, wake), DataWait::TimedOut) << "CTS fell after the look";
    listening.Close();

    CSerialPortAdaptor deaf(200, 19200, false, false);
    deaf.Open(8);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connections == 2; }, kWait));
    EXPECT_EQ(deaf.WaitForDataReady(60000, wake), DataWait::NoNotice);
}

TEST_F(AdaptorTest, DrainingThrowsAwayWhatWaitsAndWhatComes) {
    SimulatedSerialPeer peer(9);
    CSerialPortAdaptor adaptor(20);
    adaptor.Open(9);
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.connected; }, kWait));
    const ByteVector noise(300, 0x42);
    peer.write(noise, kWait);
    adaptor.DrainInput(5000);
    const std::uint8_t marker[] = {0x99};
    peer.write(marker, kWait);
    std::uint8_t in = 0;
    std::uint32_t got = 0;
    adaptor.SetTimeout(5000);
    adaptor.Read(&in, 1, got);
    EXPECT_EQ(in, 0x99);
}

TEST(DelayMicrosecondsTest, WaitsAtLeastAsLongAsAsked) {
    const auto start = std::chrono::steady_clock::now();
    DelayMicroseconds(625);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 625us);
    const auto again = std::chrono::steady_clock::now();
    DelayMicroseconds(-5);
    EXPECT_LT(std::chrono::steady_clock::now() - again, 50ms);
}

TEST_F(AdaptorTest, TheTesterReadsCtsAndDsrAndDrivesDtrOnlyOnAnOpenPort) {
    SimulatedSerialPeer peer(12);
    CSerialPortAdaptor withQuery(20, 115200, true, true);
    CSerialPortAdaptor withoutQuery(20, 115200, true, false);
    // Closed: nothing is read and DTR cannot move.
    EXPECT_EQ(withQuery.GetCTS(), 0);
    EXPECT_EQ(withQuery.GetDSR(), 0);
    EXPECT_FALSE(withQuery.SetDTR(true));

    withQuery.Open(12);
    ASSERT_TRUE(withQuery.IsOpen()) << withQuery.GetOpenError();
    peer.setCts(true);
    peer.setDsr(true);
    EXPECT_TRUE(testkit::eventually([&] { return withQuery.GetCTS() == 1 && withQuery.GetDSR() == 1; }));
    peer.setCts(false);
    EXPECT_TRUE(testkit::eventually([&] { return withQuery.GetCTS() == 0 && withQuery.GetDSR() == 1; }));

    EXPECT_TRUE(withQuery.SetDTR(true));
    EXPECT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.dtr; }, kWait));
    EXPECT_TRUE(withQuery.SetDTR(false));
    EXPECT_TRUE(peer.waitFor([](const SerialPeerState& s) { return !s.dtr; }, kWait));
    withQuery.Close();

    // A port built without the CTS query never reports CTS, whatever the line says.
    peer.setCts(true);
    withoutQuery.Open(12);
    ASSERT_TRUE(withoutQuery.IsOpen()) << withoutQuery.GetOpenError();
    EXPECT_TRUE(testkit::eventually([&] { return withoutQuery.GetDSR() == 1; }));
    EXPECT_EQ(withoutQuery.GetCTS(), 0);
}
