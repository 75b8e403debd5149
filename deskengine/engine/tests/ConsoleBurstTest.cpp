// A burst of messages for the console's panels must not hold the engine's loop: while the
// console's link cannot take more, the loop goes on serving the other links and the screen's
// messages wait, in order, on their link. (The loop's pass time during such a burst is held
// against the frame by deskengine/engine/bench/ConsoleBurstBench.cpp.)

#include <gtest/gtest.h>

#include <filesystem>

#include "common/devices/SocketComms.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMuxer.h"
#include "deskengine/panellink/SerialComms.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
namespace fs = std::filesystem;

constexpr std::string_view kDesk = R"(
link 2
panel id=9 type=Monitor mode=1
panel id=Master type=Faders
panel id=Keys type=Keyboard
)";

TEST(ConsoleBurstTest, WhileTheConsoleLinkIsFullTheLoopGoesOnAndTheScreensMessagesWait) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    UseLocalHost(5);
    CompanionRecorder companions;
    WatchWindow window;
    testkit::ConsoleSimulator simulator(testkit::DeskDescription::parse(kDesk));
    testkit::blockUnservedPorts(suite.root());
    CSocketComms screen;
    ASSERT_TRUE(screen.StartServer(CMainAss::kScreenPort));
    CEngineRoot root(1);
    ASSERT_TRUE(eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }, 60s));
    ASSERT_TRUE(eventually([&] { return screen.IsOpen(); }, 20s));
    CMainAss& engine = *root.m_pEngine;
    CSocketComms preamp;
    ASSERT_TRUE(eventually([&] { return preamp.Open(CMainAss::kPreampLinkPort, "LocalHost", 0); }, 20s));

    // The engine's first timer pass puts the record-to-end lamp out on the keyboard; that goes
    // out before the screen's lamps are asked for.
    ASSERT_TRUE(simulator.link(2).waitFor(
        [](const testkit::ReceivedMessage& m) {
            const auto& b = m.message.bytes();
            return b.size() >= 6 && b[1] == ConsoleMessageType::Lamp && b[2] == 10 && b[3] == 8 && b[4] == 10;
        },
        30s));
    // The keyboard's line takes nothing more: its poll thread stands still.
    CSerialComms& line = *root.m_pMuxer->GetLink(2);
    ASSERT_TRUE(line.Stop());
    constexpr int kLamps = 400;
    for (int i = 0; i < kLamps; ++i) {
        const std::uint8_t lamp[] = {3, static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i & 1)};
        ASSERT_TRUE(screen.Send(lamp, sizeof lamp));
    }
    ASSERT_TRUE(eventually([&] { return engine.IsConsoleSaturated(); }, 30s)) << "the console's link never filled";

    // A loop that wrote on would wait in that write until the line took a message: it would
    // make no pass at all. PreampLink's frames go one at a time, each once the loop has made a
    // pass since the one before and taken it: each frame wakes the loop, so the passes come with
    // the work given, however fast the machine and whatever the loop's next job on the clock.
    // The frames are ones the engine refuses, so that taking them asks nothing of the console.
    constexpr int kFrames = 50;
    int served = 0;
    for (; served < kFrames; ++served) {
        const std::uint64_t passes = engine.GetLoopPassCount();
        const std::uint8_t frame[] = {0xFF};
        ASSERT_TRUE(preamp.Send(frame, sizeof frame));
        if (!eventually([&] {
                return engine.GetLoopPassCount() > passes && engine.GetSends().PreampLinkSocket()->GetPacketCount() == 0;
            }, 30s))
            break;
    }
    EXPECT_EQ(served, kFrames) << "the loop stands still while the console's link is full";
    EXPECT_GT(engine.GetSends().ScreenSocket()->GetPacketCount(), 0) << "the screen's messages wait on their link";
    EXPECT_LE(line.GetSendQueue().GetCount(), CConsoleMuxer::kMaxQueued + 2);

    // As the line takes them, the rest follow; none is lost and their order stands.
    std::vector<std::uint8_t> keys;
    const bool all = eventually([&] {
        while (const std::unique_ptr<CDataPacket> packet = line.GetSendQueue().RemoveHead()) {
            const auto bytes = packet->Bytes();
            if (bytes.size() > 4 && bytes[1] == ConsoleMessageType::Lamp) keys.push_back(bytes[4]);
        }
        return keys.size() >= static_cast<std::size_t>(kLamps);
    }, 60s);
    ASSERT_TRUE(all) << keys.size() << " of " << kLamps;
    for (int i = 0; i < kLamps; ++i) ASSERT_EQ(keys[static_cast<std::size_t>(i)], i % 64) << i;
    EXPECT_TRUE(eventually([&] { return !engine.IsConsoleSaturated(); }, 10s));
}

}  // namespace
}  // namespace korvane
