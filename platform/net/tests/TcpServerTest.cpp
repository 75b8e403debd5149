/*
 * Runs servers and clients over real loopback connections and checks listening, accepting, what
 * ends a waiting accept, and the refusal of peers by address. Each test first creates a
 * ScopedSuite with leased ports, then listens, connects and accepts. An accept gets a thread of
 * its own only where it must already be waiting when something happens; elsewhere the connection
 * waits in the listening queue until accept takes it. Timeouts of accept are measured under
 * ManualTime.
 */
#include "platform/net/TcpServer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/SuiteRoot.h"
#include "platform/net/TcpSocket.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/PeerFrom.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::SocketAddress;
using korvane::platform::SuiteRoot;
using korvane::platform::TcpServer;
using korvane::platform::TcpSocket;
using korvane::testkit::CallOnThread;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;

namespace {
// For waits expected to end well before it; the tests of a timeout pass times of their own.
constexpr auto kGenerous = 10s;
// A base port: listen and connect add the suite's offset to it when given a plain number. A
// SocketAddress already carries the final port and is used as it is.
constexpr int kBasePort = 5100;
using AcceptStatus = TcpServer::AcceptStatus;
}  // namespace

TEST(TcpServerTest, ListensOnTheSuitePortOfLoopbackOnly) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpServer server;
    ASSERT_EQ(server.listen(kBasePort), TcpServer::ListenStatus::Listening);
    EXPECT_TRUE(server.isListening());
    EXPECT_EQ(server.localAddress(), SocketAddress::loopback(static_cast<std::uint16_t>(kBasePort + suite.portOffset())));

    // A restarted server may take its old port back (see ARestartedServerGetsItsPortBackAtOnce),
    // but that must not go so far that two live servers share one port.
    TcpServer second;
    EXPECT_EQ(second.listen(kBasePort), TcpServer::ListenStatus::AddressInUse);
    EXPECT_FALSE(second.isListening());
}

// Told another address of this computer (127.0.0.2 stands for a network's address), a server
// still serves the suite's own programs, which connect to 127.0.0.1: one port, both addresses,
// one accept that wakes for either, and nothing listening at all when loopback's port is taken.
TEST(TcpServerTest, BoundToAnotherAddressOfThisComputerItListensOnLoopbacksSamePortToo) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpServer server;
    ASSERT_EQ(server.listen(kBasePort, "127.0.0.2"), TcpServer::ListenStatus::Listening);
    const SocketAddress bound = *server.localAddress();
    EXPECT_EQ(bound.addressText(), "127.0.0.2");
    // Built from the port the server reports, so both addresses are tried on the very same port.
    const SocketAddress local = SocketAddress::loopback(bound.port());
    // This order covers a switch of address in each direction and the same address twice running,
    // so an accept that favours or forgets one listener is noticed.
    for (const SocketAddress& to : {bound, local, local, bound}) {
        SCOPED_TRACE(to.toString());
        TcpSocket client;
        // The accept waits first, so the connection must wake it, whichever address it comes to.
        CallOnThread<TcpServer::AcceptResult> accepting([&] { return server.accept(TcpServer::kForever); });
        accepting.waitUntilBlocked();
        ASSERT_EQ(client.connect(to, kGenerous), TcpSocket::ConnectStatus::Connected);
        const TcpServer::AcceptResult accepted = accepting.result();
        ASSERT_EQ(accepted.status, AcceptStatus::Accepted);
        // Address and port both match, which shows that the accepted connection is this client's
        // and no other.
        EXPECT_EQ(accepted.socket->peerAddress(), client.localAddress());
    }
    // A close must also wake an accept that is waiting on both listeners.
    CallOnThread<AcceptStatus> waiting([&] { return server.accept(TcpServer::kForever).status; });
    waiting.waitUntilBlocked();
    server.close();
    EXPECT_EQ(waiting.result(), AcceptStatus::Closed);
    for (const SocketAddress& to : {bound, local}) {
        TcpSocket client;
        EXPECT_NE(client.connect(to, kGenerous), TcpSocket::ConnectStatus::Connected) << to.toString();
    }

    // Loopback's port held by another: the server does not come up half-way.
    TcpServer holder;
    ASSERT_EQ(holder.listen(local), TcpServer::ListenStatus::Listening);
    EXPECT_EQ(server.listen(kBasePort, "127.0.0.2"), TcpServer::ListenStatus::AddressInUse);
    EXPECT_FALSE(server.isListening());
    // The half that could be bound must have been let go again when the other half failed.
    TcpSocket client;
    EXPECT_NE(client.connect(bound, kGenerous), TcpSocket::ConnectStatus::Connected) << "nothing listens at 127.0.0.2";

    // Loopback itself, by address or name, is one listener (a second on its port would fail).
    holder.close();
    // The second pass calls listen on a server that is still listening, so the port it holds
    // itself must not count as in use.
    for (const char* address : {"127.0.0.1", "LocalHost"})
        EXPECT_EQ(server.listen(kBasePort, address), TcpServer::ListenStatus::Listening) << address;
}

TEST(TcpServerTest, ServesSeveralClientsEachOnItsOwnConnection) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpServer server;
    ASSERT_EQ(server.listen(kBasePort, "LocalHost"), TcpServer::ListenStatus::Listening);
    constexpr std::size_t kClients = 4;
    std::array<TcpSocket, kClients> clients;
    std::vector<std::unique_ptr<TcpSocket>> served;
    // Each connection is accepted before the next client connects, so served[i] belongs to
    // clients[i].
    for (std::size_t i = 0; i < kClients; ++i) {
        ASSERT_EQ(clients[i].connect("127.0.0.1", kBasePort, kGenerous), TcpSocket::ConnectStatus::Connected);
        TcpServer::AcceptResult accepted = server.accept(kGenerous);
        ASSERT_EQ(accepted.status, AcceptStatus::Accepted);
        EXPECT_EQ(accepted.socket->peerAddress(), clients[i].localAddress());
        served.push_back(std::move(accepted.socket));
    }
    // Every client writes its number; each served connection hears its own client only.
    for (std::size_t i = 0; i < kClients; ++i) {
        // Numbers start at 1 because 0 is what the receiving bytes are set to beforehand; a read
        // that stored nothing would show.
        const std::uint8_t id = static_cast<std::uint8_t>(i + 1);
        ASSERT_TRUE(clients[i].write(std::span(&id, 1), kGenerous).ok());
    }
    // Goes backwards, 3 down to 0, so the connections are read in another order than they were
    // written. The test i-- > 0 compares before it decrements, which keeps the unsigned index from
    // wrapping inside the loop.
    for (std::size_t i = kClients; i-- > 0;) {
        std::uint8_t id = 0;
        ASSERT_TRUE(served[i]->readExact(std::span(&id, 1), kGenerous).ok());
        EXPECT_EQ(id, i + 1);
        ASSERT_TRUE(served[i]->write(std::span(&id, 1), kGenerous).ok());
        std::uint8_t back = 0;
        ASSERT_TRUE(clients[i].readExact(std::span(&back, 1), kGenerous).ok());
        EXPECT_EQ(back, id);
    }
}

TEST(TcpServerTest, AcceptWithNoClientTimesOutAfterItsTime) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpServer server;
    ASSERT_EQ(server.listen(kBasePort), TcpServer::ListenStatus::Listening);
    ManualTime time;
    std::uint64_t elapsed = 0;
    // Runs the accept while the manual time moves and reports the time passed in elapsed. Only a
    // lower bound is checked below: the accept must not give up before its 4000 ms.
    const AcceptStatus status =
        time.runWhileTimeMoves([&] { return server.accept(4000ms).status; }, elapsed, 100ms);
    EXPECT_EQ(status, AcceptStatus::TimedOut);
    EXPECT_GE(elapsed, 4000u);
    // A timeout ends that one accept, not the listening.
    EXPECT_TRUE(server.isListening());
}

TEST(TcpServerTest, AbortAndCloseEndABlockedAccept) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpServer server;
    ASSERT_EQ(server.listen(kBasePort), TcpServer::ListenStatus::Listening);
    {
        CallOnThread<AcceptStatus> accepting([&] { return server.accept(TcpServer::kForever).status; });
        accepting.waitUntilBlocked();
        server.abort();
        EXPECT_EQ(accepting.result(), AcceptStatus::Aborted);
    }
    // A client that comes while the server is aborted waits in the queue, and is taken
    // once the abort is reset.
    TcpSocket client;
    // Connects although no accept is running, because the kernel completes the handshake for a
    // listening socket.
    ASSERT_EQ(client.connect("LocalHost", kBasePort, kGenerous), TcpSocket::ConnectStatus::Connected);
    // The abort outlasts the accept it ended and goes before a client that is ready to be taken.
    EXPECT_EQ(server.accept(kGenerous).status, AcceptStatus::Aborted);
    server.resetAbort();
    EXPECT_EQ(server.accept(kGenerous).status, AcceptStatus::Accepted);
    {
        CallOnThread<AcceptStatus> accepting([&] { return server.accept(TcpServer::kForever).status; });
        accepting.waitUntilBlocked();
        // The waiting accept must report Closed and not Aborted, so that its caller can tell an
        // end for good from one that resetAbort() lifts.
        server.close();
        EXPECT_EQ(accepting.result(), AcceptStatus::Closed);
    }
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.accept(kGenerous).status, AcceptStatus::Closed);
    TcpSocket late;
    // Refused, not just any failure: with the listening socket gone, the kernel turns the
    // connection away at once.
    EXPECT_EQ(late.connect("LocalHost", kBasePort, kGenerous), TcpSocket::ConnectStatus::Refused);
}

TEST(TcpServerTest, ARestartedServerGetsItsPortBackAtOnce) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpServer server;
    ASSERT_EQ(server.listen(kBasePort), TcpServer::ListenStatus::Listening);
    TcpSocket client;
    ASSERT_EQ(client.connect("LocalHost", kBasePort, kGenerous), TcpSocket::ConnectStatus::Connected);
    TcpServer::AcceptResult accepted = server.accept(kGenerous);
    ASSERT_EQ(accepted.status, AcceptStatus::Accepted);
    // The server side closes first, so its end of the connection lingers in TIME_WAIT on
    // the server's port.
    accepted.socket->close();
    std::uint8_t byte = 0;
    // Seeing the end of the stream proves that the server's close arrived before the client
    // closes. If the client closed first, TIME_WAIT would fall on the client's port and the test
    // would show nothing.
    EXPECT_EQ(client.read(std::span(&byte, 1), kGenerous).status, TcpSocket::Status::PeerClosed);
    client.close();
    server.close();
    // Binding a port with a connection in TIME_WAIT fails with EADDRINUSE unless the socket allows
    // address reuse.
    EXPECT_EQ(server.listen(kBasePort), TcpServer::ListenStatus::Listening);
}

TEST(TcpServerTest, PortZeroTakesAFreePortAsItIs) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpServer server;
    // The system picks the port and no suite offset is added, so the client must connect to the
    // address the server reports.
    ASSERT_EQ(server.listen(SocketAddress::loopback(0)), TcpServer::ListenStatus::Listening);
    const SocketAddress bound = *server.localAddress();
    EXPECT_NE(bound.port(), 0);
    TcpSocket client;
    ASSERT_EQ(client.connect(bound, kGenerous), TcpSocket::ConnectStatus::Connected);
    EXPECT_EQ(server.accept(kGenerous).status, AcceptStatus::Accepted);
}

TEST(TcpServerTest, APeerOutsideTheAllowListIsClosedAtOnceAndLoggedOncePerAddress) {
    using korvane::platform::PeerAllowList;
    using korvane::testkit::PeerFrom;
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    korvane::testkit::EventLogCapture log;
    TcpServer server;
    server.setPeerAllowList(PeerAllowList::thisComputerAndConfigured());
    ASSERT_EQ(server.listen(kBasePort), TcpServer::ListenStatus::Listening);
    const SocketAddress address = *server.localAddress();

    // Two connections from the stranger, then this computer's: the accept hands over only the
    // last, and the stranger's are closed without a byte.
    const PeerFrom first(PeerFrom::kStranger, address);
    const PeerFrom second(PeerFrom::kStranger, address);
    TcpSocket local;
    ASSERT_EQ(local.connect(address, kGenerous), TcpSocket::ConnectStatus::Connected);
    // Both strangers are ahead in the queue, so this single accept has to close two connections
    // before it reaches the local one.
    TcpServer::AcceptResult accepted = server.accept(kGenerous);
    ASSERT_EQ(accepted.status, AcceptStatus::Accepted);
    EXPECT_EQ(accepted.socket->peerAddress(), local.localAddress());
    EXPECT_TRUE(first.closedByServer(kGenerous));
    EXPECT_TRUE(second.closedByServer(kGenerous));
    // The count goes by connection and the log by address: two refusals here, but one line.
    EXPECT_EQ(server.refusedCount(), 2u);

    std::size_t lines = 0;
    // Each match adds 1. The text includes the server's own address, so other log entries do not
    // count.
    for (const auto& entry : log.entries()) lines += entry.text.find("from 127.0.0.2 on " + address.toString()) != std::string::npos;
    EXPECT_EQ(lines, 1u) << "a stranger that keeps knocking fills no log";
    // This computer's addresses come in their own order, which this machine's interfaces decide.
    bool named = false;
    for (const auto& entry : log.entries()) {
        const std::size_t at = entry.text.find("only this computer (");
        named = named || (at != std::string::npos && entry.text.find("127.0.0.1", at) != std::string::npos);
    }
    EXPECT_TRUE(named) << "the refusal names the addresses that may connect";

    // Without a list, as every server that stays on loopback has it, any local peer is served.
    server.setPeerAllowList(std::nullopt);
    // The address refused above is now served, and the list was taken away while the server was
    // listening.
    const PeerFrom third(PeerFrom::kStranger, address);
    EXPECT_EQ(server.accept(kGenerous).status, AcceptStatus::Accepted);
}

TEST(TcpServerTest, ARefusedPeerDoesNotEndTheAcceptsWaitEarly) {
    using korvane::platform::PeerAllowList;
    using korvane::testkit::PeerFrom;
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    TcpServer server;
    // Port 0 does no harm here, since the list compares addresses only.
    server.setPeerAllowList(PeerAllowList::only(SocketAddress::loopback(0)));
    ASSERT_EQ(server.listen(kBasePort), TcpServer::ListenStatus::Listening);
    // Connects before the accept starts, so the accept finds the stranger at once, closes it and
    // must go on waiting until its 2000 ms are over.
    const PeerFrom stranger(PeerFrom::kStranger, *server.localAddress());
    std::uint64_t elapsed = 0;
    const AcceptStatus status = time.runWhileTimeMoves([&] { return server.accept(2000ms).status; }, elapsed);
    EXPECT_EQ(status, AcceptStatus::TimedOut);
    EXPECT_GE(elapsed, 2000u) << "the stranger's knock is no client";
    EXPECT_TRUE(stranger.closedByServer(kGenerous));
}
