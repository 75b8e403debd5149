// The desk and mix resets as the panels and the registry see them: the engine started against the
// embedded host double with a small desk, then what it sent to the panels and wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/MainAss.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

// Gives the position of the first message equal to this one in every byte, so the order checks
// compare first sendings. A message that was not sent gives -1, which is less than any position:
// check that it is there before trusting a "sent before" comparison.
std::ptrdiff_t IndexOf(const std::vector<Bytes>& sent, const Bytes& message) {
    const auto found = std::find(sent.begin(), sent.end(), message);
    return found == sent.end() ? -1 : found - sent.begin();
}

// The settings and the panel list are written first and the engine is started on them. The checks
// then go from the messages sent during the start to the registry values written back, the
// engine's own state under its lock, and last the calibration, which comes only once the main loop
// runs.
TEST(DeskResetTest, ThePanelsGetTheirSetUpFromTheDeskAndTheSettings) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CCurrentUserRegistryObject user;
    CLocalMachineRegistryObject machine;
    user.WriteDword(SuiteRegistryKey, "KorvaneBlack_FirstDAWFader", 60);  // out of range: 9
    user.WriteDword(SuiteRegistryKey, "ConsoleType_Settings", 1);
    machine.WriteDword(SuiteRegistryKey, "MicQ290KorAssign_3", 5);       // channel 5: bank 2, odd
    CompanionRecorder companions;
    WatchWindow window;
    // Type 1 is fitted with IDs 0 and 2 but not 1. This gap in the banks is what the bank 1 check
    // and the strip counts below rely on.
    EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 4},
                                        {.id = 2, .type = 1, .link = 5},
                                        {.id = 0, .type = 13, .link = 4},
                                        {.id = 0, .type = 3, .link = 4},
                                        {.id = 1, .type = 0, .link = 4},
                                        {.id = 2, .type = 4, .link = 5},
                                        {.id = 1, .type = 11, .link = 3},
                                        {.id = 8, .type = 14, .link = 2},
                                        {.id = 9, .type = 7, .link = 2}}});
    // Made after the settings and the host, which the start reads and talks to, and so destroyed
    // before them: the engine is gone while its host still stands.
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 60s));
    // A copy taken once, so the positions compared below stay fixed while the engine goes on
    // sending.
    const auto sent = host.consoleMessages();

    struct Case {
        // In the messages to the panels listed above, the third and fourth bytes are the panel's
        // ID and type: 2, 4 is the type 4 panel with ID 2.
        Bytes message;
        const char* what;
    } cases[] = {
        {{0, 0x0D, 1, 0, 48, 4, 1, 0, 0, 0}, "the first DAW fader's Faders panel: a DAW-controller desk"},
        {{0, 0x0D, 2, 4, 48, 4, 1, 0, 0, 0}, "the next bank's Meters panel"},
        {{0, 0x0C, 8, 14, 2, 0}, "the jog panel's DAW mode for the HUI bridge"},
        {{0, 0x03, 10, 8, 11, 0}, "keyboard lamp 11 off on the DAW-controller desk"},
        {{0, 0x0D, 2, 1, 41, 2, 15, 1}, "the preamplifier on channel 5"},
        {{0, 0x0D, 0, 1, 10, 1, 3}, "bank 0 has a four-band EQ and a dynamics panel"},
        {{0, 0x0D, 2, 1, 10, 1, 0}, "bank 2 has neither"},
        {{0, 0x0D, 9, 7, 10, 1, 0}, "the monitor's options"},
        {{0, 0x0D, 0, 1, 28, 0}, "start, bank 0"},
        {{0, 0x0D, 2, 1, 28, 0}, "start, bank 2"},
        {{0, 0x0D, 0, 3, 44, 0}, "the dynamics panel's start"},
        {{0, 0x0D, 2, 1, 36, 10, 0x80, 0, 3, 4, 0, 0, 0, 0, 0, 0}, "strip 23's insert order"},
        {{0, 0x0D, 2, 1, 15, 4, 0, 0, 0, 0}, "the value broadcast up to the channel extent"},
        {{0, 0x0D, 8, 6, 15, 4, 0, 0, 0, 0}, "the value broadcast to the Rev/Aux panel"},
        {{0, 0x0D, 0, 1, 21, 1, 0}, "automation lock off"},
    };
    // The order checks below pick cases 0, 5 and 8 by index, so a case put in ahead of them shifts
    // what they compare.
    for (const Case& c : cases) EXPECT_GE(IndexOf(sent, c.message), 0) << c.what;
    EXPECT_LT(IndexOf(sent, cases[5].message), IndexOf(sent, cases[8].message)) << "options before start";
    for (std::uint8_t lamp = 0; lamp <= 4; ++lamp) {
        const std::ptrdiff_t off = IndexOf(sent, {0, 0x03, 10, 8, lamp, 0});
        EXPECT_GE(off, 0) << "keyboard lamp " << int(lamp) << " off";
        EXPECT_LT(off, IndexOf(sent, cases[0].message)) << "keyboard lamp " << int(lamp) << " before the DAW faders";
    }
    EXPECT_EQ(IndexOf(sent, {0, 0x0D, 1, 1, 10, 1, 0}), -1) << "no Channel/BP panel in bank 1";
    // Two boards of eight strips make 16, and a strip sent twice would fail as well. The size is
    // tested first because shorter messages have no fifth byte.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const Bytes& m) { return m.size() > 4 && m[1] == 0x0D && m[4] == 36; }),
              16)
        << "every strip of the two channel boards";

    std::uint32_t value = 0;
    user.ReadDword(SuiteRegistryKey, "KorvaneBlack_FirstDAWFader", value, 0);
    // The 60 written above was replaced in the registry too, not just in the engine's memory.
    EXPECT_EQ(value, 9u);
    machine.ReadDword(SuiteRegistryKey, "BucketsDetected", value, 99);
    // ID 1 stands at bit 2 here, but the Faders panel with ID 1 stands at bit 1 in the fader panel
    // bits below: the two masks number their bits differently.
    EXPECT_EQ(value, 1u << 2) << "the AES/FireWire panel with ID 1";
    int number = 0;
    machine.ReadInt(CConsoleConfig::KeyPath, "KorvaneFaderPanelBits", number, 99);
    EXPECT_EQ(number, 1 << 1);
    machine.ReadInt(CConsoleConfig::KeyPath, "NumberOfFaders", number, 0);
    EXPECT_EQ(number, 73);
    machine.ReadInt(CConsoleConfig::KeyPath, "NumberOfChannelStrips", number, 0);
    // Three banks of eight: the number reaches the end of bank 2 and takes in the empty bank 1,
    // although only 16 strips are fitted.
    EXPECT_EQ(number, 24);

    CConsoleInput* input = root.m_pEngine->GetConsoleInput();
    ASSERT_NE(input, nullptr);
    // The main loop is running by now, so the state below is read under the engine's lock.
    auto lock = root.m_pEngine->LockEngine();
    // The setting counts from 1 and the engine from 0: the stored 9 is fader 8, the first of bank
    // 1.
    EXPECT_EQ(input->FirstDawFader(), 8);
    EXPECT_TRUE(input->IsDawFader(8)) << "bank 1 belongs to the DAW on this desk";
    EXPECT_FALSE(input->IsDawFader(253));

    // What the resets leave for the automation service and the engine timers.
    const AutomationState& automation = root.m_pEngine->Automation();
    EXPECT_EQ(automation.autoMode, 0);
    EXPECT_EQ(automation.autoStopped, 1);
    const CEngineTimers& timers = root.m_pEngine->GetParts()->Timers();
    EXPECT_TRUE(timers.m_bCardPoll);
    EXPECT_EQ(timers.m_qwCardPollPeriod, 3000u);
    EXPECT_TRUE(timers.IsRoutingHardwareCheckPending());
    EXPECT_TRUE(timers.m_bOptionsCheck);
    EXPECT_EQ(timers.m_qwOptionsCheckPeriod, 5500u);
    EXPECT_EQ(timers.m_nOptionsCheckCount, 5);
    // The tick itself depends on when the reset ran, so the test asks only that one is set.
    EXPECT_NE(timers.m_qwOptionsCheckTick, CEngineTimers::kNone) << "armed by the mix reset";
    // Let go before the waits below, which need the engine to go on working; the last one also
    // takes the lock anew at each poll.
    lock.unlock();

    // The mix reset asks for the calibration: the automation service sends both types to each
    // Channel/BP panel (banks 0 and 2 here), then takes the request.
    for (const std::uint8_t bank : {0, 2}) {
        for (const std::uint8_t type : {0, 1}) {
            EXPECT_TRUE(eventually([&] {
                // Asks the host afresh at each poll, as the copy taken earlier cannot show later
                // messages. The size test comes first and keeps the byte reads in range.
                for (const Bytes& m : host.consoleMessages())
                    if (m.size() == 14 && m[1] == 0x21 && m[2] == bank && m[3] == 1 && m[4] == type && m[5] == 0xFF)
                        return true;
                return false;
            })) << "calibration type " << int{type} << " to bank " << int{bank};
        }
    }
    EXPECT_TRUE(eventually([&] {
        auto relock = root.m_pEngine->LockEngine();
        return root.m_pEngine->Automation().calibrationRequest == 0;
    }));
}

}  // namespace
}  // namespace korvane
