// The front panel's link timing on the running engine: the write delay it sets paces the panel
// refresh at once.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/shell/EngineFrontPanel.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::ManualTime;
using testkit::ScopedSuite;

// The panel refresh paces a slow link by the write delay: the one read at the start, then the
// one the front panel sets, at once (the refresh reads it through the engine's view).
TEST(EngineFrontPanelTimingTest, TheWriteDelaySetOnTheFrontPanelPacesTheRefreshAtOnce) {
    ManualTime time{1'000'000};
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    UseLocalHost(0);
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "SerialDelay", 7);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host{{}};
    auto root = std::make_unique<CEngineRoot>(0);
    CMainAss& engine = *root->m_pEngine;
    ASSERT_TRUE(eventually([&] { return engine.IsInMainLoop(); }, 60s));
    ASSERT_NE(engine.GetMdacLink(), nullptr);
    const CEngineFrontPanel::State state{engine.Links(), engine.LinkTimingMessage(), engine.Automation(),
                                         engine.LocateTime()};
    CEngineFrontPanel panel(engine.EngineLock(), engine.GetSends(), state, [&engine] { return engine.GetParts(); });
    const std::pair<std::int32_t, std::uint32_t> cases[] = {{35, 35}, {0, 0}, {-5, 0}, {400, 400}};
    {
        auto lock = engine.LockEngine();
        EXPECT_EQ(engine.GetMdacLink()->SerialDelay(), 7u) << "the stored delay at the start";
    }
    for (const auto& [set, paced] : cases) {
        CFrontPanelEngine::LinkTiming timing = panel.GetLinkTiming();
        timing.writeDelay = set;
        panel.SendLinkTiming(timing);
        auto lock = engine.LockEngine();
        EXPECT_EQ(engine.GetMdacLink()->SerialDelay(), paced) << set;
    }
    root.reset();
}

}  // namespace
}  // namespace korvane
