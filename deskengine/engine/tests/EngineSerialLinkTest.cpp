// The engine on this computer's serial panel links: the root builds the in-process channels and
// the link manager, and the engine boots against the console simulator's desk.

#include <gtest/gtest.h>

#include <filesystem>

#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/panellink/ConsoleMuxer.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/EventLog.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
namespace fs = std::filesystem;

// Boots a whole CEngineRoot against a simulated desk described by this text, then sends one button
// event from the desk to the engine. The settings and the main window are put in place first,
// because the engine uses both while it starts. The test then polls until the engine is in its
// main loop, checks the panel map and waits for the decoder to count a message. Leaving the inner
// block tears the engine down, and the thread count taken before it must come back.
constexpr std::string_view kDesk = R"(
link 2
panel id=9 type=Monitor mode=1
panel id=Master type=Faders
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP mode=1
)";

TEST(EngineSerialLinkTest, BootsAgainstTheSimulatedDeskAndDecodesItsPanels) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    UseLocalHost(5);
    CompanionRecorder companions;
    WatchWindow window;
    // The settings store's writer and the event log's thread are the process's, not the engine's:
    // they run before the count.
    platform::RegistryStore::instance();
    platform::EventLog("ThreadCount").information("threads are counted from here");
    // Counted once the window and both process-wide services exist, so a difference at the end
    // comes from the inner block alone.
    const std::size_t threadsBefore = ThreadCount();
    {
        // Declared before the root and therefore destroyed after it: the engine shuts down while
        // its desk still exists.
        testkit::ConsoleSimulator simulator(testkit::DeskDescription::parse(kDesk));
        testkit::blockUnservedPorts(suite.root());
        CEngineRoot root(1);
        ASSERT_NE(root.m_pMuxer, nullptr);
        ASSERT_NE(root.m_pToConsoleLink, nullptr);
        ASSERT_NE(root.m_pFromConsoleLink, nullptr);
        ASSERT_TRUE(eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }, 60s));
        EXPECT_EQ(GetEngineSettings().nNewComputer.load(), 5u);

        const CConsolePanelMap& map = *root.m_pPanelMap;
        // kDesk puts three panels on link 2 and one on link 4, hence 4 found, with panel 9 on link
        // 2 and the Channel/BP panel 0 on link 4.
        EXPECT_EQ(map.GetFoundPanelCount(), 4);
        EXPECT_EQ(map.GetPanelLink(9, enMonitor), 2);
        EXPECT_EQ(map.GetPanelLink(0, enChannelBP), 4);

        const testkit::PanelAddress channel{0, enChannelBP};
        const std::uint8_t press[] = {12, 1};
        simulator.queueEvent(channel, testkit::PanelMessage::make(ConsoleMessageType::Button, channel, press));
        EXPECT_TRUE(eventually([&] { return root.m_pEngine->GetParts()->Decoder().GetMessageCount() >= 1; }, 20s))
            << "the panel's button reaches the engine through the link manager";
    }
    EXPECT_TRUE(eventually([&] { return ThreadCount() == threadsBefore; }, 10s))
        << "every thread of the link manager and the engine is joined: " << ThreadCount() << " of " << threadsBefore;
}

}  // namespace
}  // namespace korvane
