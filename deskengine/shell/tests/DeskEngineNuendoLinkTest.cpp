// The real DeskEngine with "DAWType" 2 starts the real NuendoLink, which meets the Mackie Control
// DAW simulator: the DAW's meters, sent as a DAW on network MIDI sends them (one channel-pressure
// message D0 <strip << 4 | level> per datagram, eight strips a round), reach the console's Meters
// panel only once the console's DAW meter key (generic reply 32) is pressed in DAW mode.

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/PanelListMessage.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/McuMessages.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using Bytes = std::vector<std::uint8_t>;
using testkit::ConsoleSimulator;
using testkit::DawSimulator;
using testkit::DeskDescription;
using testkit::McuMessages;

constexpr int kChannel = 7;

constexpr const char* kDesk = R"(
link 0
panel id=0 type=Meters
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

constexpr testkit::PanelAddress kChannel0{0, 1};
constexpr testkit::PanelAddress kFaders0{0, 0};
constexpr testkit::PanelAddress kMeters0{0, 4};
constexpr int kMetersLink = 0;  // the channels' meters hang on the left side's link
constexpr testkit::PanelAddress kMonitor{9, 7};
constexpr int kDawKey = 110;
constexpr int kDawMeterKey = 32;  // the generic reply of the console's DAW meter key
constexpr int kMetersCommand = 32;  // the generic command that sets a Meters panel's levels

// Levels 0-14 as the Meters panel shows them from a Mackie Control DAW.
constexpr std::uint8_t kShown[] = {0, 1, 4, 7, 10, 12, 14, 16, 17, 18, 19, 20, 21, 22, 22};

class DeskEngineNuendoLinkTest : public ::testing::Test {
protected:
    DeskEngineNuendoLinkTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        CLocalMachineRegistryObject machine;
        machine.WriteInt(SuiteRegistryKey, "DAWType", 2);
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(1), kChannel);
        machine.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(1), 0);
    }

    // One round of the DAW's meters: strip i at level levels[i], each in a datagram of its own.
    void SendMeters(const std::uint8_t (&levels)[8]) {
        for (std::uint8_t strip = 0; strip < 8; ++strip) m_Daw.send(McuMessages::meter(strip, levels[strip]));
    }
    // What the Meters panel of strips 1-8 shows per strip, from every levels message the engine
    // sent it since the link's log entry from (a message carries the strips its mask names);
    // -1 for a strip it was never sent.
    std::vector<int> MetersShown(std::size_t from = 0) {
        std::vector<int> shown(8, -1);
        for (const auto& received : m_Console.link(kMetersLink).received()) {
            const auto& m = received.message;
            // [length][0x0D][ID][type][command][data length][mask][8 levels]
            if (received.index < from || m.type() != 0x0D || m.panel() != kMeters0 || m.at(4) != kMetersCommand) continue;
            for (int i = 0; i < 8; ++i)
                if ((m.at(6) >> i & 1) != 0) shown[static_cast<std::size_t>(i)] = m.at(7 + static_cast<std::size_t>(i));
        }
        return shown;
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    testkit::FakeDeskScreen m_Screen;
    testkit::DeskServerDouble m_ScreenBridgeServer{testkit::DeskServerDouble::kScreenBasePort};
    DawSimulator m_Daw{kChannel, DawSimulator::Dialect::MackieControl};
    testkit::InstalledPrograms m_Programs{{"NuendoLink"}};
};

TEST_F(DeskEngineNuendoLinkTest, TheDawsMetersReachTheConsolesMetersOnceTheDawMeterKeyIsPressed) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(m_Daw.waitFor([](const Bytes& bytes) { return McuMessages::hostQuerySerial(bytes).has_value(); }, 60s));
    ASSERT_TRUE(m_ScreenBridgeServer.waitForClient(30s));
    m_Console.pressButton(kMonitor, 0, kDawKey);
    m_Console.releaseButton(kMonitor, 0, kDawKey);
    ASSERT_TRUE(testkit::eventually([&] { return m_Console.view(kChannel0).dawMode > 0; }, 30s));

    // Without the meter key the meters stay off. That nothing comes cannot be waited for: the DAW's
    // fader move sent after them comes the same road and moves the motor fader; the meters, had
    // they been let through, would have been shown by then.
    const std::uint8_t before[8] = {14, 13, 12, 11, 10, 9, 8, 7};
    const int faderBefore = m_Console.view(kFaders0).faders[0];
    ASSERT_TRUE(testkit::eventually(
        [&] {
            SendMeters(before);
            m_Daw.send(McuMessages::fader(0, 25, 97));  // 0 dB
            return testkit::eventually([&] { return m_Console.view(kFaders0).faders[0] != faderBefore; }, 200ms);
        },
        60s));
    for (const int level : MetersShown()) EXPECT_LE(level, 0) << "a meter shown without the meter key";

    // The DAW meter key, in DAW mode: the Meters panel is told to show the DAW's meters, and the
    // levels come through as the panel shows them. The bridge reports a level when it changes and
    // the key reaches it a moment after the panel's answer: two rounds of levels take turns until
    // one is shown.
    const std::size_t from = m_Console.link(kMetersLink).receivedCount();
    m_Console.sendGenericReply(kMonitor, kDawMeterKey, {});
    EXPECT_TRUE(m_Console.link(kMetersLink)
                    .waitFor([](const auto& m) { return m.message.type() == 0x0C && m.message.panel() == kMeters0 &&
                                                        m.message.at(4) == 3; },
                             30s, from));
    const std::uint8_t rounds[2][8] = {{1, 3, 5, 7, 9, 11, 13, 14}, {2, 4, 6, 8, 10, 12, 14, 13}};
    int round = 0;
    std::vector<int> expected;
    EXPECT_TRUE(testkit::eventually(
        [&] {
            round = 1 - round;
            SendMeters(rounds[round]);
            expected.clear();
            for (std::uint8_t level : rounds[round]) expected.push_back(kShown[level]);
            return testkit::eventually([&] { return MetersShown(from) == expected; }, 200ms);
        },
        60s))
        << testing::PrintToString(MetersShown(from));

    ::kill(program.Pid(), SIGTERM);
    program.WaitForExit();
}

}  // namespace
}  // namespace korvane
