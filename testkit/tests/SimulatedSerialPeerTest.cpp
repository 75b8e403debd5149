/*
 * Checks the simulated far end of a serial line against SerialPort, the real port code, over
 * sockets kept in each suite's own root. The tests open a port by the peer's COM number, act on
 * one end and look at the other. As bytes and line changes arrive on their own time, most wait for
 * a peer state before they check. They cover the socket's life, reads and writes, events, idle CPU
 * use and reopening.
 */
#include "testkit/SimulatedSerialPeer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "testkit/Bytes.h"
#include "testkit/ScopedSuite.h"

using namespace korvane::platform;
using korvane::testkit::bytesOf;
using korvane::testkit::ScopedSuite;
using korvane::testkit::SerialPeerEvent;
using korvane::testkit::SerialPeerState;
using korvane::testkit::SimulatedSerialPeer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<SerialPort> openPort(int com) {
    SerialOpenResult result = SerialPort::open(com);
    EXPECT_TRUE(result) << result.reason();
    return std::move(result.port);
}

// User and system time of the whole process, so the work of background threads counts too.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU the process burns over `span` of wall time in which nothing should happen.
double cpuWhileIdle(std::chrono::milliseconds span) {
    const double before = cpuSeconds();
    std::this_thread::sleep_for(span);
    return cpuSeconds() - before;
}

}  // namespace

TEST(SimulatedSerialPeerTest, TheSocketLivesInTheRootWhileThePeerDoes) {
    ScopedSuite suite;
    const fs::path socket = suite.root() / "dev" / "COM5";
    {
        SimulatedSerialPeer peer(5);
        EXPECT_EQ(peer.path(), socket);
        EXPECT_TRUE(fs::is_socket(socket));
        EXPECT_THROW(SimulatedSerialPeer second(5), std::runtime_error);  // served already
        // The refused second peer must not have removed the first one's socket while failing.
        EXPECT_TRUE(fs::is_socket(socket));
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    EXPECT_THROW(SimulatedSerialPeer(0), std::invalid_argument);
}

TEST(SimulatedSerialPeerTest, AStaleSocketIsReplacedButADeviceLinkIsNeverTouched) {
    ScopedSuite suite;
    const fs::path dev = suite.root() / "dev";
    fs::create_directories(dev);
    {
        // Binding creates the socket file, and closing the descriptor does not remove it. That
        // leaves what a crashed simulator leaves: a file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dev / "COM6").string();
        // copy adds no terminator; the address was zeroed above, which supplies it.
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);  // a simulator that died
    }
    SimulatedSerialPeer peer(6);
    auto port = openPort(6);
    EXPECT_TRUE(port);

    fs::create_symlink("/dev/null", dev / "COM7");
    // Anything that is not a socket must make the constructor fail, and the link must still point
    // to its device afterwards.
    EXPECT_THROW(SimulatedSerialPeer(7), std::runtime_error);
    EXPECT_EQ(fs::read_symlink(dev / "COM7"), fs::path("/dev/null"));
}

TEST(SimulatedSerialPeerTest, ReadsWaitForAsMuchAsAsked) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(8);
    auto port = openPort(8);
    ASSERT_TRUE(port);
    struct Case {
        const char* what;
        std::size_t sent;
        std::size_t buffer;
        // The least number of bytes to wait for, limited by the buffer: asking for 5 with room for
        // 2 is satisfied by 2.
        std::size_t atLeast;
        SerialTransfer result;
    } cases[] = {
        {"enough there", 5, 8, 5, {5, SerialStatus::Ok}},
        {"too few by the time-out", 3, 8, 5, {3, SerialStatus::TimedOut}},
        {"buffer smaller than asked", 3, 2, 5, {2, SerialStatus::Ok}},
        {"nothing asked for", 0, 4, 0, {0, SerialStatus::Ok}},
        {"nothing comes", 0, 4, 1, {0, SerialStatus::TimedOut}},
    };
    std::uint64_t total = 0;
    for (const Case& c : cases) {
        Bytes drop(64);
        // Empties what the case before left behind. The one with the small buffer reads 2 of 3
        // bytes, and the third would otherwise spoil the next result.
        peer.read(drop, 0ms, 0);
        const Bytes sent(c.sent, 0x5A);
        ASSERT_EQ(port->write(sent, 1s).status, SerialStatus::Ok);
        // bytesReceived counts over the peer's whole life, not per case, so it is compared with a
        // running sum: 5, 8, 11 and then no more.
        total += c.sent;
        ASSERT_TRUE(peer.waitFor([&](const SerialPeerState& s) { return s.bytesReceived == total; }, 10s));
        Bytes buffer(c.buffer);
        EXPECT_EQ(peer.read(buffer, 30ms, c.atLeast), c.result) << c.what;
    }
}

TEST(SimulatedSerialPeerTest, WritesNeedAPortAndEveryOpenIsGreeted) {
    ScopedSuite suite;
    SimulatedSerialPeer peer(9);
    EXPECT_EQ(peer.write(bytesOf("nobody"), 1s), (SerialTransfer{0, SerialStatus::Disconnected}));
    // Set while no port is open; the peer has to keep it and pass it on at each open.
    peer.setCts(true);
    for (unsigned round = 1; round <= 20; ++round) {
        auto port = openPort(9);
        ASSERT_TRUE(port);
        // Read without waiting, so the line state must already be there when open returns.
        EXPECT_TRUE(port->modemLines()->cts) << round;
        ASSERT_EQ(peer.write(bytesOf("hi"), 1s).status, SerialStatus::Ok);
        Bytes buffer(2);
        EXPECT_EQ(port->read(buffer, ReadTimeouts::fill(10s)).count, 2u);
        port.reset();
        // The next round opens only after the peer has seen this hang-up. The connection count is
        // not lowered by a close, so it equals the round.
        ASSERT_TRUE(peer.waitFor([&](const SerialPeerState& s) { return !s.connected && s.connections == round; }, 10s));
    }
}

TEST(SimulatedSerialPeerTest, OnlyTheNewestEventsAreKept) {
    ScopedSuite suite;
    SimulatedSerialPeer::Options options;
    options.eventLimit = 3;
    SimulatedSerialPeer peer(10, options);
    auto port = openPort(10);
    ASSERT_TRUE(port);
    // DTR is on for even i. The last two changes, i = 8 and 9, are on and off, and with the break
    // they fill the limit of 3 events.
    for (int i = 0; i < 10; ++i) port->setDtr(i % 2 == 0);
    port->sendBreak();
    // The break was sent last, so once it is counted the earlier changes have been dealt with and
    // the kept events are settled.
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.breaks == 1; }, 10s));
    using Kind = SerialPeerEvent::Kind;
    const std::pair<Kind, bool> expected[] = {{Kind::OutputLines, true}, {Kind::OutputLines, false}, {Kind::Break, false}};
    for (const auto& [kind, dtr] : expected) {
        const auto event = peer.nextEvent(1s);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->kind, kind);
        EXPECT_EQ(event->state.dtr, dtr);
    }
    EXPECT_FALSE(peer.nextEvent(0ms));
}

TEST(SimulatedSerialPeerTest, IdlesWithoutSpinningEvenWhenFullAndHungUp) {
    ScopedSuite suite;
    SimulatedSerialPeer::Options options;
    options.receiveLimit = 1024;
    SimulatedSerialPeer peer(11, options);
    // A thread spinning through the 200 ms would burn about 0.2 s of CPU, twice the limit.
    EXPECT_LT(cpuWhileIdle(200ms), 0.1) << "waiting for a port";

    auto port = openPort(11);
    ASSERT_TRUE(port);
    EXPECT_LT(cpuWhileIdle(200ms), 0.1) << "connected";

    // The port sends frames beyond what the peer holds and closes: the hang-up waits behind
    // the data.
    Bytes data(100000);
    // The pattern repeats every 251 bytes, which does not divide 1024: a lost or doubled block of
    // 1024 bytes would shift it by 20 and show in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 251);
    ASSERT_EQ(port->write(data, 1s).status, SerialStatus::Ok);
    port.reset();
    ASSERT_TRUE(peer.waitFor([](const SerialPeerState& s) { return s.bytesReceived >= 1024; }, 10s));
    EXPECT_LT(cpuWhileIdle(200ms), 0.1) << "full and hung up";
    // The port is closed already, but the peer must not report that before the data sent ahead of
    // it has been read.
    EXPECT_TRUE(peer.state().connected);

    Bytes got(data.size());
    std::size_t count = 0;
    while (count < got.size()) {
        const SerialTransfer t = peer.read(std::span(got).subspan(count), 10s);
        // Nothing within 10 seconds ends the loop, so lost data fails the count below and does not
        // hang the test.
        if (t.count == 0) break;
        count += t.count;
    }
    EXPECT_EQ(count, data.size());
    EXPECT_EQ(got, data);
    EXPECT_TRUE(peer.waitFor([](const SerialPeerState& s) { return !s.connected; }, 10s));
}

TEST(SimulatedSerialPeerTest, AnImmediateReopenIsTakenAndLosesNoData) {
    ScopedSuite suite;
    SimulatedSerialPeer::Options options;
    options.receiveLimit = 1024;  // the old line's data still waits in its socket
    SimulatedSerialPeer peer(12, options);
    Bytes expected;
    auto port = openPort(12);
    ASSERT_TRUE(port);
    for (int round = 0; round < 30; ++round) {
        // Length and content depend on the round, so data lost, or mixed up between two
        // connections, changes the result.
        Bytes data(40000 + round);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + round);
        ASSERT_EQ(port->write(data, 1s).status, SerialStatus::Ok);
        expected.insert(expected.end(), data.begin(), data.end());
        port.reset();
        port = openPort(12);  // at once, as a reopen at another rate does
        ASSERT_TRUE(port) << round;
    }
    Bytes got(expected.size());
    std::size_t count = 0;
    while (count < got.size()) {
        const SerialTransfer t = peer.read(std::span(got).subspan(count), 10s);
        if (t.count == 0) break;
        count += t.count;
    }
    EXPECT_EQ(count, expected.size());
    // Compared inside EXPECT_TRUE so that a failure does not print two vectors of 1200435 bytes.
    EXPECT_TRUE(got == expected);
    // The first open and 30 reopens.
    EXPECT_EQ(peer.state().connections, 31u);
}
