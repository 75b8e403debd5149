// The console-link bridge between a link client (data port 1000 + 2n, service port 1001 + 2n)
// and the PC-client port 6020 + n, on the wire: the greeting, blocks passed on in pieces, the
// PC side's bytes back, service answers, and the bridge's end when the client leaves.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "common/wire/ByteArray.h"
#include "common/registry/ServerSettings.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/links/LinkBridge.h"
#include "mixengine/links/LinkSupervisor.h"
#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using platform::TcpServer;
using platform::TcpSocket;

constexpr int kLink = 2;

std::unique_ptr<TcpSocket> Connect(int basePort) {
    auto socket = std::make_unique<TcpSocket>();
    const bool connected = testkit::eventually(
        [&] { return socket->connect("127.0.0.1", basePort, 1s) == TcpSocket::ConnectStatus::Connected; });
    return connected ? std::move(socket) : nullptr;
}

std::vector<std::uint8_t> Read(TcpSocket& socket, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    const TcpSocket::Result result = socket.readExact(bytes, 10s);
    bytes.resize(result.bytes);
    return bytes;
}

class LinkBridgeTest : public ::testing::Test {
protected:
    LinkBridgeTest() {
        Flags().LinkStop = false;
        Flags().SupervisorStop = false;
        EXPECT_EQ(m_PcPort.listen(CLinkBridge::kPcLinkBasePort + kLink), TcpServer::ListenStatus::Listening);
    }
    ~LinkBridgeTest() override {
        m_Bridge.Stop();
        if (m_Thread.joinable()) m_Thread.join();
    }

    void StartBridge() {
        m_Thread = std::thread([this] { m_bServed = m_Bridge.Run(0); });
        auto accepted = m_PcPort.accept(10s);
        ASSERT_EQ(accepted.status, TcpServer::AcceptStatus::Accepted);
        m_pPc = std::move(accepted.socket);
        m_pData = Connect(CLinkBridge::kDataPortBase + 2 * kLink);
        m_pService = Connect(CLinkBridge::kServicePortBase + 2 * kLink);
        ASSERT_TRUE(m_pData && m_pService);
        ASSERT_EQ(Read(*m_pData, 1), std::vector<std::uint8_t>{CLinkBridge::kGreeting});
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    TcpServer m_PcPort;
    CLinkBridge m_Bridge{kLink};
    std::thread m_Thread;
    std::atomic<bool> m_bServed{false};
    std::unique_ptr<TcpSocket> m_pPc, m_pData, m_pService;
};

TEST_F(LinkBridgeTest, PassesBlocksOnWithoutTheirLengthAndThePcSideBack) {
    StartBridge();
    for (const std::size_t size : {1u, 1024u, 2000u, 5000u}) {
        std::vector<std::uint8_t> block(size);
        std::iota(block.begin(), block.end(), static_cast<std::uint8_t>(size));
        ByteArray framed;
        framed.u32(static_cast<std::uint32_t>(size)).bytes(block);
        ASSERT_TRUE(m_pData->write(framed.span(), 10s).ok());
        EXPECT_EQ(Read(*m_pPc, size), block) << size << " bytes";
    }
    const std::array<std::uint8_t, 4> back{9, 8, 7, 6};
    ASSERT_TRUE(m_pPc->write(back, 10s).ok());
    EXPECT_EQ(Read(*m_pData, back.size()), std::vector<std::uint8_t>(back.begin(), back.end()));
}

TEST_F(LinkBridgeTest, AHugeLengthWordIsPassedOnAsItsBytesCome) {
    StartBridge();
    ByteArray framed;
    framed.u32(0xFFFFFFF0u).bytes(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
    ASSERT_TRUE(m_pData->write(framed.span(), 10s).ok());
    EXPECT_EQ(Read(*m_pPc, 5), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(LinkBridgeTest, AnswersEveryServiceRequestWithTwo) {
    StartBridge();
    ByteArray requests;
    requests.u32(4).u32(CLinkBridge::kSetTimeoutRequest).u32(4).u32(3);
    requests.u32(4).u32(CLinkBridge::kResetRequest);
    requests.u32(4).u32(CLinkBridge::kPurgeRequest);
    requests.u32(4).u32(0x123456);
    ASSERT_TRUE(m_pService->write(requests.span(), 10s).ok());
    EXPECT_EQ(Read(*m_pService, 4), std::vector<std::uint8_t>(4, CLinkBridge::kServiceAnswer));
}

TEST_F(LinkBridgeTest, EndsWhenTheDataClientLeaves) {
    StartBridge();
    m_pData->close();
    ASSERT_TRUE(testkit::eventually([&] { return m_bServed.load(); }));
    m_Thread.join();
    EXPECT_EQ(Read(*m_pPc, 1).size(), 0u) << "the PC connection is closed";
}

// MixEngine's PC side may send while no front end is on the bridge (the watches of one that
// left): the bridge reads it all the same, so that side's writer never waits, and lets it go, so
// the next front end gets the greeting first and then only what the PC side sends it.
TEST_F(LinkBridgeTest, ThePcSidesBytesBeforeAFrontEndAreReadAndLetGoAndTheGreetingComesFirst) {
    m_Thread = std::thread([this] { m_bServed = m_Bridge.Run(0); });
    auto accepted = m_PcPort.accept(10s);
    ASSERT_EQ(accepted.status, TcpServer::AcceptStatus::Accepted);
    m_pPc = std::move(accepted.socket);
    // Far more than the connection's buffers hold: the write ends only if the bridge reads.
    const std::vector<std::uint8_t> unclaimed(std::size_t{8} << 20, 0x12);
    ASSERT_TRUE(m_pPc->write(unclaimed, 10s).ok()) << "the bridge reads its PC side with no front end";
    ASSERT_TRUE(testkit::eventually([&] { return m_Bridge.UnclaimedBytes() == unclaimed.size(); }));
    m_pData = Connect(CLinkBridge::kDataPortBase + 2 * kLink);
    m_pService = Connect(CLinkBridge::kServicePortBase + 2 * kLink);
    ASSERT_TRUE(m_pData && m_pService);
    ASSERT_EQ(Read(*m_pData, 1), std::vector<std::uint8_t>{CLinkBridge::kGreeting});
    const std::array<std::uint8_t, 3> answer{0x02, 0x00, 0x00};
    ASSERT_TRUE(m_pPc->write(answer, 10s).ok());
    EXPECT_EQ(Read(*m_pData, answer.size()), std::vector<std::uint8_t>(answer.begin(), answer.end()))
        << "nothing sent before the front end came reaches it";
}

// A PC side that ends while the bridge waits for its front end ends the bridge, so the
// supervisor connects a new one instead of offering a bridge to nowhere.
TEST_F(LinkBridgeTest, APcSideThatEndsBeforeAFrontEndCameEndsTheBridge) {
    m_Thread = std::thread([this] { m_bServed = m_Bridge.Run(0); });
    auto accepted = m_PcPort.accept(10s);
    ASSERT_EQ(accepted.status, TcpServer::AcceptStatus::Accepted);
    accepted.socket->close();
    ASSERT_TRUE(testkit::eventually([&] { return m_bServed.load(); }));
    m_Thread.join();
}

TEST_F(LinkBridgeTest, StopEndsABridgeWaitingForItsClients) {
    m_Thread = std::thread([this] { m_Bridge.Run(0); });
    auto accepted = m_PcPort.accept(10s);
    ASSERT_EQ(accepted.status, TcpServer::AcceptStatus::Accepted);
    m_pPc = std::move(accepted.socket);  // the PC side stays: its end would end the bridge itself
    testkit::waitUntilThreadsBlocked("MixEngService");
    testkit::waitUntilThreadsBlocked("MixEngData");
    m_Bridge.Stop();
    m_Thread.join();
}

TEST(LinkSupervisor, StartsANewBridgeAfterTheClientLeaves) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    ServerSettings settings;
    ReadServerSettings(settings);
    settings.LinkType[ServerSettings::AutomationLink] = ServerSettings::SocketLinkType;
    settings.LinkNumber[ServerSettings::AutomationLink] = kLink;
    WriteServerSettings(settings);
    Flags().EngineOffline = false;
    Flags().SupervisorStop = false;
    TcpServer pcPort;
    ASSERT_EQ(pcPort.listen(CLinkBridge::kPcLinkBasePort + kLink), TcpServer::ListenStatus::Listening);
    bool noLink = false;
    CLinkSupervisor supervisor([&] { noLink = true; });
    supervisor.Start();
    for (int client = 1; client <= 2; ++client) {
        auto pc = pcPort.accept(10s);
        ASSERT_EQ(pc.status, TcpServer::AcceptStatus::Accepted) << "bridge " << client;
        auto data = Connect(CLinkBridge::kDataPortBase + 2 * kLink);
        ASSERT_TRUE(data);
        EXPECT_EQ(Read(*data, 1), std::vector<std::uint8_t>{CLinkBridge::kGreeting});
        data->close();
    }
    EXPECT_GE(supervisor.BridgesStarted(), 2);
    supervisor.Stop();
    EXPECT_FALSE(noLink);
}

TEST(LinkSupervisor, WithoutATcpIpLinkItSaysSoAndEnds) {
    testkit::ScopedSuite suite;
    Flags().EngineOffline = false;
    Flags().SupervisorStop = false;
    std::atomic<bool> noLink{false};
    CLinkSupervisor supervisor([&] { noLink = true; });
    supervisor.Start();
    EXPECT_TRUE(testkit::eventually([&] { return noLink.load(); }));
    supervisor.Stop();
    EXPECT_EQ(supervisor.BridgesStarted(), 0);
}

}  // namespace
}  // namespace korvane
