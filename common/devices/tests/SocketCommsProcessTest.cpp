// The socket link between two processes: a client in a child process, the server here.

#include <gtest/gtest.h>

#include <string>

#include "common/devices/SocketComms.h"
#include "common/devices/tests/SocketTestSupport.h"
#include "testkit/fixtures/Bytes.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/NextPacket.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CSocketComms;
using korvane::testkit::bytesOf;
using korvane::testkit::ChildProcess;
using korvane::testkit::eventually;
using korvane::testkit::nextPacket;
using korvane::testkit::ScopedSuite;
using namespace korvane::testsupport;

namespace {
constexpr int kPort = 5501;
constexpr int kMessages = 50;
}  // namespace

// Connects to the server's port, sends kMessages numbered frames and answers the server's
// reply with "done". Exit codes: 0 all well, 1 no connection, 2 send failed, 3 wrong reply.
KORVANE_CHILD_ROLE(socket_comms_client) {
    CSocketComms link;
    if (!eventually([&] { return link.Open(kPort, "LocalHost", 0); })) return 1;
    for (int i = 0; i < kMessages; ++i) {
        if (!link.Send(bytesOf("message " + std::to_string(i)))) return 2;
    }
    if (nextPacket(link) != bytesOf("all " + std::to_string(kMessages))) return 3;
    if (!link.Send(bytesOf("done"))) return 2;
    // The server closes once it has the answer; leaving first could lose it.
    if (!eventually([&] { return !link.IsOpen(); })) return 4;
    return 0;
}

TEST(SocketCommsProcessTest, AClientInAnotherProcessExchangesFramesWithTheServer) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CSocketComms server;
    ASSERT_TRUE(server.StartServer(kPort));
    ChildProcess child("socket_comms_client");
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(nextPacket(server), bytesOf("message " + std::to_string(i)));
    }
    ASSERT_TRUE(server.Send(bytesOf("all " + std::to_string(kMessages))));
    EXPECT_EQ(nextPacket(server), bytesOf("done"));
    EXPECT_TRUE(server.Abort());
    EXPECT_EQ(child.wait(), 0);
}
