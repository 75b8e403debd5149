// The selection modes inside the running engine: a DAW key press with no DAW bridge connected
// restarts the configured bridge through the companion programs, as the start-up does, and
// switches DAW mode on.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <cstdint>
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

// A channel strip's swap key puts its monitor path on the large fader: the periodic refresh then
// sends the strip's routing from the monitor path's bus byte and its solo as button 8; the key
// again gives the channel path's byte and button 0 back.
TEST(SelectionEngineTest, TheSwapKeyGivesTheStripsRoutingAndSoloToItsMonitorPath) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 4}, {.id = 0, .type = 4, .link = 4}}});
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 60s));
    constexpr int kStrip = 2;
    {
        auto lock = root.m_pEngine->LockEngine();
        root.m_pEngine->GetParts()->MixSetup().routing[kStrip] = {0x11, 0x03, 0x44, 0};
    }
    // A multi-strip update of the bank that holds the strip's entry: header (head bytes), the strip
    // mask, then one entry of the size for each strip in the mask.
    const auto entryOf = [](const std::vector<std::uint8_t>& m, const std::vector<std::uint8_t>& head,
                            std::size_t size) -> std::optional<std::vector<std::uint8_t>> {
        if (m.size() <= head.size() || !std::equal(head.begin(), head.end(), m.begin())) return std::nullopt;
        const std::uint8_t mask = m[head.size()];
        if ((mask >> kStrip & 1) == 0) return std::nullopt;
        const auto before = static_cast<std::size_t>(std::popcount(static_cast<unsigned>(mask & ((1u << kStrip) - 1))));
        const std::size_t at = head.size() + 1 + before * size;
        if (m.size() < at + size) return std::nullopt;
        return std::vector<std::uint8_t>(m.begin() + static_cast<std::ptrdiff_t>(at),
                                         m.begin() + static_cast<std::ptrdiff_t>(at + size));
    };
    const auto sees = [&](const std::vector<std::uint8_t>& head, const std::vector<std::uint8_t>& entry,
                          std::size_t from) {
        return eventually([&] {
            const auto sent = host.consoleMessages();
            for (std::size_t i = from; i < sent.size(); ++i)
                if (entryOf(sent[i], head, entry.size()) == entry) return true;
            return false;
        }, 30s);
    };
    const std::vector<std::uint8_t> routingLevels{0, 0x0F, 0, 4}, soloChannel{0, 0x1E, 0, 1, 0}, soloMonitor{0, 0x1E, 0, 1, 8};
    const auto swapKey = [&] {
        const std::size_t from = host.consoleMessages().size();
        for (const std::uint8_t pressed : {1, 0}) {
            const std::uint8_t key[] = {6, 0x67, kStrip, 1, 19, pressed};
            EXPECT_TRUE(host.sendToEngine(key));
        }
        return from;
    };
    std::size_t from = swapKey();
    EXPECT_TRUE(sees(routingLevels, {0x44, 0x03}, from)) << "the monitor path's bus byte";
    EXPECT_TRUE(sees(soloMonitor, {0}, from)) << "the solo on button 8";
    from = swapKey();
    EXPECT_TRUE(sees(routingLevels, {0x11, 0x03}, from)) << "the channel path's bus byte again";
    EXPECT_TRUE(sees(soloChannel, {0}, from)) << "the solo on button 0 again";
}

}  // namespace
}  // namespace korvane
