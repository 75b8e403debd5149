// The real DeskEngine program on the simulated console with the companion programs' doubles:
// what a preamplifier program or a DAW bridge sends arriving at the fake DeskScreen, the
// simulated panels and the other programs.

#include <gtest/gtest.h>

#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/preamp/PreampHuiClient.h"
#include "testkit/preamp/PreampLinkClient.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::PanelAddress;
using testkit::PreampHuiClient;
using testkit::PreampLinkClient;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

constexpr PanelAddress kChannel0{0, 1};
constexpr std::uint8_t kUnit = 4;

class DeskEngineCompanionLinksTest : public ::testing::Test {
protected:
    DeskEngineCompanionLinksTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        // Unit 4 sits on the first rack place of the channel board with ID 0.
        CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, "MicQ290KorAssign_4", 1);
    }

    bool WaitForMainLoop() { return m_Screen.waitForRecord<PanelListMessage>(60s).has_value(); }
    // Whether the panel on the link was sent the generic command with that data.
    bool PanelGot(int link, PanelAddress panel, std::uint8_t command, const Bytes& data) const {
        const auto expected = testkit::PanelMessage::genericCommand(panel, command, data).bytes();
        return m_Console.link(link)
            .waitFor([&](const testkit::ReceivedMessage& m) { return m.message.bytes() == expected; }, 30s)
            .has_value();
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
};

TEST_F(DeskEngineCompanionLinksTest, PreampReportsAndDawKeysReachThePanelDeskScreenAndBothPreampPrograms) {
    DeskEngineProgram program;
    ASSERT_TRUE(WaitForMainLoop());
    PreampLinkClient preampLink;
    PreampHuiClient preampHui;
    ASSERT_TRUE(preampLink.connect(30s));
    ASSERT_TRUE(preampHui.connect(30s));

    // DeskScreen's preamplifier page asks for slot states; then the unit reports itself.
    ASSERT_TRUE(m_Screen.send(EventMessage::withBytes(26, Bytes{1})));
    ASSERT_TRUE(preampLink.sendPresence(kUnit, true));
    const auto assigned = preampLink.waitFor(kUnit, 23, 30s);
    ASSERT_TRUE(assigned) << "a unit coming online is told its rack place";
    EXPECT_EQ(assigned->value, 1);

    // A DAW turns slot 2's line gain to step 3.
    const std::size_t controlsFrom = preampLink.receivedCount();
    ASSERT_TRUE(eventually([&] { return preampHui.sendChange(kUnit, 2, 11, 3) && m_Screen.waitForEvent(22, 500ms); }))
        << "the slot's change reaches DeskScreen";
    const auto event = m_Screen.waitForEvent(22, 1s);
    ASSERT_TRUE(event);
    EXPECT_EQ(Bytes(event->data.begin(), event->data.begin() + 14), (Bytes{kUnit, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}));
    const auto gain = preampLink.waitFor(kUnit, 65, 30s, controlsFrom);
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->channel, 2);
    EXPECT_EQ(gain->value, 6) << "line gain step 3 + 3";
    EXPECT_TRUE(PanelGot(4, kChannel0, 40, {0x04, 19, 0}))
        << "slot 2's bit, gain display 3 x 6 + 1";

    // The unit reports slot 0 as a mic at gain step 10 with switch 5: the panel and PreampHuiLink follow.
    PreampSettingsBlock block;
    block.channels[0].mic = true;
    block.channels[0].micGain = 10;
    block.channels[0].statusSwitches[0] = true;  // status bit 3
    block.channels[2].lineGain = 3;
    ASSERT_TRUE(preampLink.sendSettings(kUnit, block));
    const auto state = preampHui.waitFor(kUnit, 0, 30s);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->flags, 0x22) << "mic input and switch 5";
    EXPECT_EQ(state->gainStep, 14);
    EXPECT_TRUE(PanelGot(4, kChannel0, 40, {0x01, 26, 0x02}));
}

}  // namespace
}  // namespace korvane
