#include "platform/net/TcpSocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/system/SuiteRoot.h"
#include "platform/net/TcpServer.h"
#include "testkit/fixtures/Bytes.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::SocketAddress;
using korvane::platform::SuiteRoot;
using korvane::platform::TcpServer;
using korvane::platform::TcpSocket;
using korvane::testkit::bytesOf;
using korvane::testkit::CallOnThread;
using korvane::testkit::eventually;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Status = TcpSocket::Status;

constexpr auto kGenerous = 10s;  // real-time bound for things that happen at once
constexpr int kBasePort = 5501;

// A server on the suite's kBasePort, a client connected to it and the served end.
struct ConnectedPair {
    ConnectedPair() {
        EXPECT_EQ(server.listen(kBasePort), TcpServer::ListenStatus::Listening);
        EXPECT_EQ(client.connect("LocalHost", kBasePort, kGenerous), TcpSocket::ConnectStatus::Connected);
        TcpServer::AcceptResult accepted = server.accept(kGenerous);
        EXPECT_EQ(accepted.status, TcpServer::AcceptStatus::Accepted);
        served = std::move(accepted.socket);
    }

    TcpServer server;
    TcpSocket client;
    std::unique_ptr<TcpSocket> served;
};

}  // namespace

TEST(SocketAddressTest, HostNamesAndPorts) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    struct Case {
        const char* host;
        const char* expected;
    } cases[] = {
        {"LocalHost", "127.0.0.1"}, {"localhost", "127.0.0.1"}, {"LOCALHOST", "127.0.0.1"},
        {"", "127.0.0.1"},          {"10.1.2.3", "10.1.2.3"},   {"225.0.0.37", "225.0.0.37"},
    };
    for (const Case& c : cases) {
        const auto raw = SocketAddress::resolve(c.host, 1234);
        ASSERT_TRUE(raw) << c.host;
        EXPECT_EQ(raw->toString(), std::string(c.expected) + ":1234") << c.host;
        const auto suitePort = SocketAddress::forSuite(c.host, kBasePort);
        ASSERT_TRUE(suitePort) << c.host;
        EXPECT_EQ(suitePort->port(), kBasePort + suite.portOffset()) << c.host;
        EXPECT_EQ(suitePort->address(), raw->address()) << c.host;
    }
    EXPECT_FALSE(SocketAddress::resolve(std::string("1.2.3.4\0x", 9), 1));
    EXPECT_FALSE(SocketAddress::parse("engine-pc", 1));  // a name is no address, and is not looked up
    EXPECT_TRUE(SocketAddress::resolve("225.0.0.37", 1)->isMulticast());
    EXPECT_FALSE(SocketAddress::loopback(1).isMulticast());
}

TEST(TcpSocketTest, ConnectsToTheSuitePortAndCarriesBytesBothWays) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConnectedPair pair;
    ASSERT_TRUE(pair.served);
    const std::uint16_t suitePort = SuiteRoot::port(kBasePort);
    EXPECT_EQ(suitePort, kBasePort + suite.portOffset());
    EXPECT_EQ(pair.client.peerAddress(), SocketAddress::loopback(suitePort));
    EXPECT_EQ(pair.served->localAddress(), SocketAddress::loopback(suitePort));

    for (const std::string& text : {std::string("a"), std::string("hello, engine"), std::string(3000, 'x')}) {
        const Bytes sent = bytesOf(text);
        ASSERT_TRUE(pair.client.write(sent, kGenerous).ok());
        Bytes echoed(sent.size());
        ASSERT_TRUE(pair.served->readExact(echoed, kGenerous).ok());
        ASSERT_EQ(pair.served->write(echoed, kGenerous).bytes, echoed.size());
        Bytes back(sent.size());
        const TcpSocket::Result result = pair.client.readExact(back, kGenerous);
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(result.bytes, sent.size());
        EXPECT_EQ(back, sent);
    }
}

TEST(TcpSocketTest, ReadReturnsWhatHasArrivedAndKeepsTheRest) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConnectedPair pair;
    ASSERT_TRUE(pair.client.write(bytesOf("0123456789"), kGenerous).ok());
    // Ten bytes were sent in one piece; once they are all in, a read of four takes four.
    eventually([&] { return pair.served->bytesAvailable() == 10u; }, kGenerous);
    EXPECT_EQ(pair.served->bytesAvailable(), 10u);
    Bytes four(4);
    EXPECT_EQ(pair.served->read(four, kGenerous).bytes, 4u);
    EXPECT_EQ(four, bytesOf("0123"));
    EXPECT_EQ(pair.served->bytesAvailable(), 6u);
    Bytes rest(20);
    const TcpSocket::Result result = pair.served->read(rest, kGenerous);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(Bytes(rest.begin(), rest.begin() + static_cast<long>(result.bytes)), bytesOf("456789"));
}

TEST(TcpSocketTest, ReadWithNoDataTimesOutAfterItsTimeAndTheLinkStaysUsable) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConnectedPair pair;
    ManualTime time;
    for (const auto timeout : {50000ms, 300ms}) {
        std::uint64_t elapsed = 0;
        Bytes buffer(2);
        const TcpSocket::Result result = time.runWhileTimeMoves(
            [&] { return pair.served->readExact(buffer, timeout); }, elapsed, timeout / 50);
        EXPECT_EQ(result.status, Status::TimedOut) << timeout.count();
        EXPECT_EQ(result.bytes, 0u);
        EXPECT_GE(elapsed, static_cast<std::uint64_t>(timeout.count()));
    }
    ASSERT_TRUE(pair.client.write(bytesOf("ok"), kGenerous).ok());
    Bytes buffer(2);
    EXPECT_TRUE(pair.served->readExact(buffer, TcpSocket::kForever).ok());
    EXPECT_EQ(buffer, bytesOf("ok"));
}

TEST(TcpSocketTest, PeerCloseIsSeenAfterTheBytesSentBeforeIt) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    struct Case {
        std::string sentBeforeClose;
        std::size_t readExactly;
        std::size_t expectedBytes;
    } cases[] = {
        {"", 1, 0},
        {"abc", 5, 3},  // the close cuts a message short: the part that came is counted
        {"abcde", 5, 5},
    };
    for (const Case& c : cases) {
        ConnectedPair pair;
        if (!c.sentBeforeClose.empty()) {
            ASSERT_TRUE(pair.client.write(bytesOf(c.sentBeforeClose), kGenerous).ok());
        }
        pair.client.close();
        Bytes buffer(c.readExactly);
        const TcpSocket::Result first = pair.served->readExact(buffer, kGenerous);
        EXPECT_EQ(first.bytes, c.expectedBytes) << c.sentBeforeClose;
        EXPECT_EQ(first.status, c.expectedBytes == c.readExactly ? Status::Ok : Status::PeerClosed)
            << c.sentBeforeClose;
        if (first.ok()) {
            EXPECT_EQ(pair.served->read(buffer, kGenerous).status, Status::PeerClosed) << c.sentBeforeClose;
        }
    }
}

TEST(TcpSocketTest, WritingToAPeerThatHasGoneIsReportedNotFatal) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConnectedPair pair;
    pair.served->close();
    // The first writes may still leave before the peer's reset comes back; without
    // MSG_NOSIGNAL a later one would kill this process with SIGPIPE.
    const Bytes data(1000, 0x55);
    TcpSocket::Result result;
    for (int attempt = 0; attempt < 1000 && result.ok(); ++attempt) result = pair.client.write(data, kGenerous);
    EXPECT_TRUE(result.status == Status::PeerClosed || result.status == Status::Reset)
        << static_cast<int>(result.status);
}

TEST(TcpSocketTest, SeveralMegabytesArriveWhole) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConnectedPair pair;
    Bytes sent(8 * 1024 * 1024 + 13);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 11));
    // More than the socket buffers hold: the write must wait for room and go on from where
    // the system stopped it.
    CallOnThread<TcpSocket::Result> writer([&] { return pair.client.write(sent, 60s); });
    Bytes received(sent.size());
    const TcpSocket::Result read = pair.served->readExact(received, 60s);
    const TcpSocket::Result written = writer.result(60s);
    EXPECT_TRUE(written.ok());
    EXPECT_EQ(written.bytes, sent.size());
    EXPECT_TRUE(read.ok());
    EXPECT_TRUE(received == sent);
}

TEST(TcpSocketTest, AbortEndsABlockedReadUntilReset) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConnectedPair pair;
    Bytes buffer(4);
    CallOnThread<TcpSocket::Result> reader([&] { return pair.served->read(buffer, TcpSocket::kForever); });
    reader.waitUntilBlocked();
    pair.served->abort();
    EXPECT_EQ(reader.result().status, Status::Aborted);

    // Aborted stays aborted: a reader that loops does not block again.
    ASSERT_TRUE(pair.client.write(bytesOf("data"), kGenerous).ok());
    EXPECT_EQ(pair.served->read(buffer, TcpSocket::kForever).status, Status::Aborted);
    // A write still goes through while reads are aborted.
    EXPECT_TRUE(pair.served->write(bytesOf("w"), kGenerous).ok());

    pair.served->resetAbort();
    const TcpSocket::Result after = pair.served->readExact(buffer, kGenerous);
    EXPECT_TRUE(after.ok());
    EXPECT_EQ(buffer, bytesOf("data"));
}

TEST(TcpSocketTest, CloseFromAnotherThreadEndsBlockedReadsAndWrites) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    {
        ConnectedPair pair;
        Bytes buffer(4);
        CallOnThread<TcpSocket::Result> reader([&] { return pair.served->read(buffer, TcpSocket::kForever); });
        reader.waitUntilBlocked();
        pair.served->close();
        EXPECT_EQ(reader.result().status, Status::Closed);
        EXPECT_FALSE(pair.served->isOpen());
        EXPECT_EQ(pair.served->read(buffer, kGenerous).status, Status::Closed);
        EXPECT_EQ(pair.served->bytesAvailable(), std::nullopt);
        // The peer sees the close.
        EXPECT_EQ(pair.client.read(buffer, kGenerous).status, Status::PeerClosed);
    }
    {
        ConnectedPair pair;
        // Nobody reads the other end, so a large write blocks once the buffers are full.
        const Bytes big(64 * 1024 * 1024, 0xA5);
        CallOnThread<TcpSocket::Result> writer([&] { return pair.client.write(big, TcpSocket::kForever); });
        writer.waitUntilBlocked();
        pair.client.close();
        const TcpSocket::Result result = writer.result();
        EXPECT_EQ(result.status, Status::Closed);
        EXPECT_LT(result.bytes, big.size());
    }
}

TEST(TcpSocketTest, WaitReadableEndsOnDataOnASignalOrAtItsTime) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConnectedPair pair;
    korvane::platform::WakeSignal wake;
    using InputWait = TcpSocket::InputWait;
    EXPECT_EQ(pair.served->waitReadable(20ms, wake), InputWait::TimedOut);

    CallOnThread<InputWait> woken([&] { return pair.served->waitReadable(TcpSocket::kForever, wake); });
    woken.waitUntilBlocked();
    wake.signal();
    EXPECT_EQ(woken.result(), InputWait::Woken);
    EXPECT_FALSE(wake.take()) << "the wait took the signal";

    CallOnThread<InputWait> readable([&] { return pair.served->waitReadable(TcpSocket::kForever, wake); });
    readable.waitUntilBlocked();
    ASSERT_TRUE(pair.client.write(bytesOf("ab"), kGenerous).ok());
    EXPECT_EQ(readable.result(), InputWait::Readable);
    EXPECT_EQ(pair.served->bytesAvailable(), 2u) << "the wait reads nothing";

    // A hang-up counts as readable: the next read says the peer has gone.
    Bytes buffer(2);
    ASSERT_TRUE(pair.served->readExact(buffer, kGenerous).ok());
    pair.client.close();
    EXPECT_EQ(pair.served->waitReadable(kGenerous, wake), InputWait::Readable);
    EXPECT_EQ(pair.served->read(buffer, kGenerous).status, Status::PeerClosed);

    pair.served->abort();
    EXPECT_EQ(pair.served->waitReadable(kGenerous, wake), InputWait::Aborted);
    pair.served->close();
    EXPECT_EQ(pair.served->waitReadable(kGenerous, wake), InputWait::Closed);
}

TEST(TcpSocketTest, ConnectToAPortWithNoListenerIsRefusedAtOnce) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpSocket socket;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.connect("LocalHost", 5503, TcpSocket::kForever), TcpSocket::ConnectStatus::Refused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(socket.isOpen());
    Bytes buffer(1);
    EXPECT_EQ(socket.read(buffer, kGenerous).status, Status::Closed);
    EXPECT_EQ(socket.write(buffer, kGenerous).status, Status::Closed);
}

TEST(TcpSocketTest, ASocketConnectsAgainAfterClose) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConnectedPair pair;
    pair.client.close();
    ASSERT_EQ(pair.client.connect("localhost", kBasePort, kGenerous), TcpSocket::ConnectStatus::Connected);
    TcpServer::AcceptResult second = pair.server.accept(kGenerous);
    ASSERT_EQ(second.status, TcpServer::AcceptStatus::Accepted);
    ASSERT_TRUE(pair.client.write(bytesOf("again"), kGenerous).ok());
    Bytes buffer(5);
    EXPECT_TRUE(second.socket->readExact(buffer, kGenerous).ok());
    EXPECT_EQ(buffer, bytesOf("again"));
}

namespace {
// A listener whose queue is full: a further connect gets no answer, as from a host that
// does not respond, without any packet leaving this computer.
class SilentListener {
public:
    SilentListener() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        const sockaddr_in local = SocketAddress::loopback(0).toSockaddr();
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
        EXPECT_EQ(::listen(m_fd, 0), 0);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &length);
        m_address = SocketAddress::fromSockaddr(bound);
        EXPECT_EQ(m_filler.connect(m_address, kGenerous), TcpSocket::ConnectStatus::Connected);
    }
    ~SilentListener() { ::close(m_fd); }
    const SocketAddress& address() const { return m_address; }

private:
    int m_fd;
    SocketAddress m_address;
    TcpSocket m_filler;
};
}  // namespace

TEST(TcpSocketTest, ConnectToASilentPeerTimesOutOrIsAborted) {
    SilentListener silent;
    {
        ManualTime time;
        TcpSocket socket;
        std::uint64_t elapsed = 0;
        const auto status = time.runWhileTimeMoves(
            [&] { return socket.connect(silent.address(), 30000ms); }, elapsed, 1000ms);
        EXPECT_EQ(status, TcpSocket::ConnectStatus::TimedOut);
        EXPECT_GE(elapsed, 30000u);
        EXPECT_FALSE(socket.isOpen());
    }
    {
        TcpSocket socket;
        CallOnThread<TcpSocket::ConnectStatus> connecting(
            [&] { return socket.connect(silent.address(), TcpSocket::kForever); });
        connecting.waitUntilBlocked();
        socket.abort();
        EXPECT_EQ(connecting.result(), TcpSocket::ConnectStatus::Aborted);
        EXPECT_FALSE(socket.isOpen());
        EXPECT_EQ(socket.connect(silent.address(), 0ms), TcpSocket::ConnectStatus::Aborted);
    }
}
