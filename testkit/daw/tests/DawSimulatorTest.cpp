/*
 * Runs the simulator against a real multicast socket that plays the surface, and checks the
 * message builders against literal bytes. Each simulator test sets up a ScopedSuite first, then
 * the surface, then the simulator, so the surface has joined before the simulator can send. The
 * first two tests drive the suite clock by hand; the Mackie Control tests install no ManualTime
 * and wait for what arrives.
 */
#include "testkit/daw/DawSimulator.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/net/UdpMulticastSocket.h"
#include "testkit/daw/HuiMessages.h"
#include "testkit/daw/McuMessages.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::testkit {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Both ends use port 21928 + 5 = 21933, before the suite's offset.
constexpr int kChannel = 5;

Bytes Of(const ByteArray& bytes) { return {bytes.data(), bytes.data() + bytes.size()}; }

TEST(DawSimulator, RecordsWhatTheSurfaceSendsWithItsTimeButNeverItsOwn) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    // The clock stands at 40000 until a test advances it, so the recorded time can be compared
    // exactly.
    ManualTime time(40'000);
    platform::UdpMulticastSocket surface(DawSimulator::kBasePort + kChannel);
    DawSimulator daw(kChannel);
    daw.sendTogether({HuiMessages::lamp(0x0E, 3, true), HuiMessages::meter(1, 0, 4)});
    ASSERT_TRUE(surface.send(Bytes{0x90, 0x00, 0x7F}));
    // This wait runs on real time, so it can end although the suite clock stands still.
    const auto answer = daw.waitForBytes(Bytes{0x90, 0x00, 0x7F}, 5000ms);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->timeMs, 40'000u);
    EXPECT_EQ(answer->source, surface.sendAddress().toString());
    // The surface heard both messages in one datagram; the simulator kept only the surface's.
    const auto heard = surface.receive(5000ms);
    ASSERT_EQ(heard.status, platform::UdpMulticastSocket::ReceiveStatus::Received);
    // Lamp port 3 switched on gives 0x40 | 3 = 0x43, and the meter's three bytes follow in the
    // same datagram.
    EXPECT_EQ(heard.datagram.bytes, (Bytes{0xB0, 0x0C, 0x0E, 0xB0, 0x2C, 0x43, 0xA0, 0x01, 0x04}));
    // The simulator sent a datagram before the surface did, so a count of one shows that its own
    // was left out.
    EXPECT_EQ(daw.receivedCount(), 1u);
}

TEST(DawSimulator, PingsEveryPeriodUntilToldToStop) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    ManualTime time;
    platform::UdpMulticastSocket surface(DawSimulator::kBasePort + kChannel);
    DawSimulator daw(kChannel);
    daw.startPinging(1000ms);
    int pings = 0;
    // The first ping is awaited before any advance, so it has to come without a period passing.
    // The clock is moved after each ping, the third included, which can set a fourth on its way.
    while (pings < 3) {
        const auto heard = surface.receive(5000ms);
        ASSERT_EQ(heard.status, platform::UdpMulticastSocket::ReceiveStatus::Received);
        EXPECT_EQ(heard.datagram.bytes, Of(HuiMessages::ping()));
        ++pings;
        // The pinger's next wait must have begun before time moves past it.
        waitUntilThreadsBlocked("DawSimPing");
        time.clock().advance(1000ms);
    }
    daw.stopPinging();
    // Five more periods pass here, so a pinger still running would have pings due.
    time.clock().advance(5000ms);
    // A marker from elsewhere: what the surface hears before it is all that was sent.
    platform::UdpMulticastSocket marker(DawSimulator::kBasePort + kChannel);
    // The marker's bytes differ from a ping's, so the loop below can tell where to end.
    ASSERT_TRUE(marker.send(Bytes{0xB0, 0x0F, 0x00}));
    int late = 0;
    for (;;) {
        const auto heard = surface.receive(5000ms);
        ASSERT_EQ(heard.status, platform::UdpMulticastSocket::ReceiveStatus::Received);
        if (heard.datagram.bytes == Bytes{0xB0, 0x0F, 0x00}) break;
        ++late;
    }
    // At most the one that was on its way when the test stopped it.
    EXPECT_LE(late, 1);
}

TEST(HuiMessages, BuildTheDawsMessages) {
    struct Case {
        ByteArray built;
        Bytes bytes;
    };
    // The fader case uses the highest 14-bit position, where both halves are 0x7F; the two lamp
    // cases differ only in the 0x40 bit.
    const Case cases[] = {
        {HuiMessages::lamp(0x03, 2, true), {0xB0, 0x0C, 0x03, 0xB0, 0x2C, 0x42}},
        {HuiMessages::lamp(0x03, 2, false), {0xB0, 0x0C, 0x03, 0xB0, 0x2C, 0x02}},
        {HuiMessages::fader(7, 0x3FFF), {0xB0, 0x07, 0x7F, 0xB0, 0x27, 0x7F}},
        {HuiMessages::vpotRing(3, 0x0B), {0xB0, 0x13, 0x0B}},
        {HuiMessages::meter(2, 1, 10), {0xA0, 0x02, 0x1A}},
        {HuiMessages::stripName(2, "Kick"), {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x02, 'K', 'i', 'c', 'k', 0xF7}},
        {HuiMessages::timecode({4, 0, 0x13}), {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 4, 0, 0x13, 0xF7}},
    };
    for (const Case& c : cases) EXPECT_EQ(Of(c.built), c.bytes);
    EXPECT_EQ(HuiMessages::sysExTooLong().size(), 23u);
}

TEST(DawSimulator, MackieControlAnswersEachHostQueryUnlessTold) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    platform::UdpMulticastSocket surface(DawSimulator::kBasePort + kChannel);
    DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
    // Serial is the seven bytes from 0x00 0x00 to '1', code is 1 2 3 4, and F7 makes 18. With any
    // other length it would not count as a host query.
    const Bytes query{0xF0, 0x00, 0x00, 0x66, 0x14, 0x01, 0x00, 0x00, 'V', 'e', 'l', 'k', '1', 1, 2, 3, 4, 0xF7};
    const auto nextFromDaw = [&]() -> std::optional<Bytes> {
        for (;;) {
            auto got = surface.receive(10s);
            if (got.status != platform::UdpMulticastSocket::ReceiveStatus::Received) return std::nullopt;
            // The surface also hears its own datagrams; without this test its query would be taken
            // for the reply.
            if (!got.datagram.fromSelf) return got.datagram.bytes;
        }
    };
    ASSERT_TRUE(surface.send(query));
    const auto reply = nextFromDaw();
    ASSERT_TRUE(reply);
    Bytes expected = query;
    // Only the command byte differs between query and reply; device, serial and code are echoed.
    expected[5] = 0x02;
    EXPECT_EQ(*reply, expected);
    EXPECT_EQ(daw.hostQueriesSeen(), 1u);

    daw.setHostQueryAnswer(DawSimulator::HostQueryAnswer::Withhold);
    ASSERT_TRUE(surface.send(query));
    // The second query must have been counted before the transport starts. Otherwise a wrongly
    // sent reply could still come after the play lamp and go unnoticed.
    ASSERT_TRUE(eventually([&] { return daw.hostQueriesSeen() == 2u; }, 10s));
    daw.setTransportMoving(true);
    EXPECT_EQ(nextFromDaw(), (Bytes{0x90, 0x5E, 0x7F}));  // the play lamp, no reply before it
    // A moving transport says its position, frame by frame, until it stops.
    EXPECT_EQ(nextFromDaw(), (Bytes{0xB0, 0x40, '0'}));
    EXPECT_EQ(nextFromDaw(), (Bytes{0xB0, 0x40, '1'}));
    daw.setTransportMoving(false);
    // Digits sent before the stop may still be waiting in the socket, so they are read past until
    // something other than a controller message comes. A timeout leaves next empty, which fails
    // the comparison after the loop.
    std::optional<Bytes> next;
    while ((next = nextFromDaw()) && (*next)[0] == 0xB0) EXPECT_EQ((*next)[1], 0x40);
    EXPECT_EQ(next, (Bytes{0x90, 0x5E, 0x00}));
    EXPECT_EQ(Of(McuMessages::meter(3, 14)), (Bytes{0xD0, 0x3E}));
}

TEST(DawSimulator, MackieControlFadersFollowTheSurfaceAndTheDawsOwnMoves) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    platform::UdpMulticastSocket surface(DawSimulator::kBasePort + kChannel);
    DawSimulator daw(kChannel, DawSimulator::Dialect::MackieControl);
    // An empty result means nothing came within ten seconds, and it compares unequal to any
    // expected bytes.
    const auto nextFromDaw = [&]() -> std::optional<Bytes> {
        for (;;) {
            auto got = surface.receive(10s);
            if (got.status != platform::UdpMulticastSocket::ReceiveStatus::Received) return std::nullopt;
            if (!got.datagram.fromSelf) return got.datagram.bytes;
        }
    };
    // A fader has no position until the surface or the DAW has moved it.
    EXPECT_FALSE(daw.faderPosition(2));
    ASSERT_TRUE(surface.send(Bytes{0xE2, 0x19, 0x61}));
    // The simulator takes in the pitch bend on its receive thread, so the position is polled
    // rather than read once.
    ASSERT_TRUE(eventually([&] { return daw.faderPosition(2) == DawSimulator::FaderPosition{0x19, 0x61}; }, 10s));
    // The DAW's own move: the surface hears it, and the fader is there.
    ASSERT_TRUE(daw.moveFader(2, {0x40, 0x40}));
    EXPECT_EQ(nextFromDaw(), (Bytes{0xE2, 0x40, 0x40}));
    EXPECT_EQ(daw.faderPosition(2), (DawSimulator::FaderPosition{0x40, 0x40}));
    // Strip 3 was never moved, so moves on strip 2 must not show there.
    EXPECT_FALSE(daw.faderPosition(3));
    // Looking for a surface: a device query of each kind, one datagram each.
    ASSERT_TRUE(daw.lookForSurface());
    for (const std::uint8_t device : {0x11, 0x10, 0x15, 0x14})
        EXPECT_EQ(nextFromDaw(), (Bytes{0xF0, 0x00, 0x00, 0x66, device, 0x00, 0xF7}));
}

}  // namespace
}  // namespace korvane::testkit
