// The selection modes inside the running engine: a DAW key press with no DAW bridge connected
// restarts the configured bridge through the companion programs, as the start-up does, and
// switches DAW mode on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::ScopedSuite;

ConsoleMessage MonitorButton(int button, bool pressed) {
    return ConsoleMessage::FromBytes(std::vector<std::uint8_t>{6, 0x67, 9, 7, static_cast<std::uint8_t>(button),
                                                               static_cast<std::uint8_t>(pressed ? 1 : 0)});
}

TEST(SelectionEngineTest, TheDawKeyWithoutABridgeRestartsTheConfiguredBridge) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, DawTypeValueName, 1);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 4}, {.id = 9, .type = 7, .link = 2}}});
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 60s));
    // The start-up's routing update titles the window with the linked channel's bit: on a loaded
    // machine it can go out after the key, so the key waits for it.
    ASSERT_TRUE(eventually([&] {
        auto lock = root.m_pEngine->LockEngine();
        return !root.m_pEngine->GetParts()->MdacData().IsPending(kUpdateRouting);
    }, 60s));
    const std::size_t before = companions.Calls().size();
    {
        auto lock = root.m_pEngine->LockEngine();
        CConsoleInput* input = root.m_pEngine->GetConsoleInput();
        ASSERT_NE(input, nullptr);
        input->OnConsoleButton(MonitorButton(110, true));
        input->OnConsoleButton(MonitorButton(110, false));
        EXPECT_EQ(input->DawMode(), 1);
    }
    // The kills and the start go on off the loop; the loop tells the Keyboard panel when they are done.
    ASSERT_TRUE(eventually([&] { return companions.Calls().size() >= before + 4; }, 60s));
    const std::vector<std::string> calls = companions.Calls();
    const std::vector<std::string> restart(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
    EXPECT_EQ(restart, (std::vector<std::string>{"kill HuiLink", "kill LogicLink", "kill NuendoLink",
                                                 "restart C:\\Korvane\\LogicLink"}));
    EXPECT_TRUE(eventually([&] {
        auto lock = root.m_pEngine->LockEngine();
        return root.m_pEngine->GetMdacLink()->TakeWindowTitle() == "Rebooting DAW Control";
    }, 60s)) << "the engine window's title mirrors the Keyboard panel's display";
}

}  // namespace
}  // namespace korvane
