// A burst of messages for the console's panels must not hold the engine's loop: the loop keeps
// its pass time while the console's link is busy, so the other links are served at its pace, and
// every message still reaches its panel in order.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/wire/SocketComms.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMuxer.h"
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

void BlockOtherPorts(const fs::path& root) {
    const fs::path dev = root / "dev";
    fs::create_directories(dev);
    for (int com = 1; com <= 40; ++com) {
        const fs::path entry = dev / ("COM" + std::to_string(com));
        if (!fs::exists(fs::symlink_status(entry))) fs::create_symlink(root / "unplugged", entry);
    }
}

std::size_t LampsReceived(const testkit::SimulatedPanelLink& link) {
    std::size_t lamps = 0;
    for (const testkit::ReceivedMessage& m : link.received()) lamps += m.message.type() == ConsoleMessageType::Lamp;
    return lamps;
}

TEST(ConsoleBurstTest, TheLoopKeepsItsPassTimeWhileTheConsoleLinkIsBusy) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    UseLocalHost(5);
    CompanionRecorder companions;
    WatchWindow window;
    testkit::ConsoleSimulator simulator(testkit::DeskDescription::parse(kDesk));
    BlockOtherPorts(suite.root());
    CSocketComms screen;
    ASSERT_TRUE(screen.StartServer(CMainAss::kScreenPort));
    CEngineRoot root(1);
    ASSERT_TRUE(eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }, 60s));
    ASSERT_TRUE(eventually([&] { return screen.IsOpen(); }, 20s));
    CMainAss& engine = *root.m_pEngine;

    // Lamp messages for the keyboard panel, a burst that keeps its link busy for hundreds of
    // passes.
    constexpr int kLamps = 4000;
    std::thread burst([&] {
        for (int i = 0; i < kLamps; ++i) {
            const std::uint8_t lamp[] = {3, static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i & 1)};
            if (!screen.Send(lamp, sizeof lamp)) return;
        }
    });
    ASSERT_TRUE(eventually([&] { return LampsReceived(simulator.link(2)) >= 500; }, 60s));
    const std::size_t lampsBefore = LampsReceived(simulator.link(2));
    const std::uint64_t passesBefore = engine.GetLoopPassCount();
    const auto start = std::chrono::steady_clock::now();
    constexpr std::uint64_t kPasses = 50;
    ASSERT_TRUE(eventually([&] { return engine.GetLoopPassCount() >= passesBefore + kPasses; }, 60s));
    const double passMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kPasses;
    const std::size_t lampsDuring = LampsReceived(simulator.link(2)) - lampsBefore;
    // The frame is 40 ms. A loop whose every message to the console waited for the link
    // manager's queue thread to look (up to 1 ms each) took 15 to 30 ms a pass here.
    EXPECT_LT(passMs, 8.0) << "the loop's passes wait on the console's link: " << lampsDuring << " lamps in "
                           << kPasses << " passes";
    EXPECT_LT(LampsReceived(simulator.link(2)), static_cast<std::size_t>(kLamps)) << "the burst ended too soon";

    // Nothing is lost: every lamp reaches the panel, in order.
    burst.join();
    ASSERT_TRUE(eventually([&] { return LampsReceived(simulator.link(2)) >= kLamps; }, 120s))
        << LampsReceived(simulator.link(2)) << " of " << kLamps;
    std::vector<std::uint8_t> keys;
    for (const testkit::ReceivedMessage& m : simulator.link(2).received())
        if (m.message.type() == ConsoleMessageType::Lamp) keys.push_back(m.message.bytes()[4]);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(kLamps));
    for (int i = 0; i < kLamps; ++i) ASSERT_EQ(keys[static_cast<std::size_t>(i)], i % 64) << i;
    EXPECT_FALSE(engine.IsConsoleSaturated());
}

}  // namespace
}  // namespace korvane
