#include "platform/net/LoopbackGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/UdpMulticastSocket.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::LoopbackGuard;
using korvane::platform::LoopbackOnlyError;
using korvane::platform::SocketAddress;
using korvane::platform::TcpServer;
using korvane::platform::TcpSocket;
using korvane::platform::UdpMulticastSocket;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;

namespace {

constexpr int kBasePort = 5501;

// Addresses of other computers (and "any"), which a test's suite never reaches.
constexpr const char* kOutside[] = {"192.168.1.200", "10.0.0.1", "8.8.8.8", "0.0.0.0", "128.0.0.1"};

}  // namespace

// A test's suite switches the guard on for its lifetime and leaves the environment as it was.
TEST(LoopbackGuardTest, ATestsSuiteSwitchesItOn) {
    ::unsetenv(LoopbackGuard::kVariable);
    EXPECT_FALSE(LoopbackGuard::active());
    {
        ScopedSuite suite;
        EXPECT_TRUE(LoopbackGuard::active());
        EXPECT_STREQ(std::getenv(LoopbackGuard::kVariable), "1");
    }
    EXPECT_EQ(std::getenv(LoopbackGuard::kVariable), nullptr);
    // Without the switch nothing is checked.
    EXPECT_NO_THROW(LoopbackGuard::check(*SocketAddress::parse("192.168.1.200", 5507), "connect to"));
}

// Under the guard a connect anywhere but loopback is refused before it starts, with the
// address in the error; loopback connections work as before.
TEST(LoopbackGuardTest, ConnectsOnlyToLoopback) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    for (const char* host : kOutside) {
        TcpSocket socket;
        try {
            socket.connect(*SocketAddress::parse(host, 5507), 10s);
            ADD_FAILURE() << "connected to " << host;
        } catch (const LoopbackOnlyError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string(host) + ":5507"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(socket.isOpen()) << host;
    }
    TcpServer server;
    ASSERT_EQ(server.listen(kBasePort), TcpServer::ListenStatus::Listening);
    TcpSocket client;
    EXPECT_EQ(client.connect("LocalHost", kBasePort, 10s), TcpSocket::ConnectStatus::Connected);
    EXPECT_NO_THROW(LoopbackGuard::check(*SocketAddress::parse("127.4.5.6", 1), "connect to"));
}

// Multicast leaves by one interface: under the guard only a loopback one is taken.
TEST(LoopbackGuardTest, MulticastOnlyOnLoopback) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    for (const char* interfaceAddress : {"192.168.1.200", "10.0.0.1"}) {
        EXPECT_THROW(UdpMulticastSocket(kBasePort, interfaceAddress), LoopbackOnlyError) << interfaceAddress;
    }
    UdpMulticastSocket socket(kBasePort);
    EXPECT_TRUE(socket.isOpen());
}
