// HuiLink as a program, between the desk servers' double and the DAW simulator.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/process/ProcessTable.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/HuiMessages.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testkit::DawSimulator;
using testkit::DeskServerDouble;
using testkit::HuiMessages;
using testkit::RunningProgram;

constexpr auto kWithin = 20s;
constexpr int kChannel = 1;

class HuiLinkProgramTest : public testing::Test {
protected:
    HuiLinkProgramTest() { CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, "HuiMidiChan", kChannel); }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble m_Engine{DeskServerDouble::kEngineBasePort};
    DeskServerDouble m_Screen{DeskServerDouble::kScreenBasePort};
    DawSimulator m_Daw{kChannel};
};

TEST_F(HuiLinkProgramTest, PlaysTheMuteKeysRoadBetweenTheDeskAndTheDaw) {
    RunningProgram huiLink("HuiLink");
    ASSERT_TRUE(m_Engine.waitForClient(kWithin));
    ASSERT_TRUE(m_Screen.waitForClient(kWithin));
    // Port 0 announces the start to DeskEngine, and the surface introduces itself to the DAW.
    ASSERT_TRUE(m_Engine.waitForBytes(Bytes{0, 184, 0xFF, 0xFF}, kWithin));
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x0F, 0x1B}, kWithin));
    ASSERT_TRUE(testkit::eventually([&] { return m_Daw.receivedCount() >= 20; }, kWithin));
    // The DAW says nothing: the console learns that no DAW is there.
    ASSERT_TRUE(m_Screen.waitForBytes(Bytes{0, 185, 255, 0xFF}, kWithin));
    const std::size_t from = m_Daw.receivedCount();

    // The operator presses and releases strip 3's mute key in the DAW section.
    m_Engine.sendEvent(254, 9, 1);
    m_Engine.sendEvent(0, 22, 1);
    m_Engine.sendEvent(0, 22, 0);
    const std::vector<Bytes> tap{{0xB0, 0x0F, 0x02}, {0xB0, 0x2F, 0x42}, {0xB0, 0x0F, 0x02}, {0xB0, 0x2F, 0x02}};
    ASSERT_TRUE(testkit::eventually([&] { return m_Daw.receivedCount() >= from + tap.size(); }, kWithin));
    const auto received = m_Daw.received();
    for (std::size_t i = 0; i < tap.size(); ++i) EXPECT_EQ(received[from + i].bytes, tap[i]) << i;

    // The DAW lights the mute lamp: DeskEngine and DeskScreen hear of it.
    const std::size_t engineFrom = m_Engine.receivedCount();
    const std::size_t screenFrom = m_Screen.receivedCount();
    m_Daw.sendTogether({HuiMessages::lamp(0x02, 2, true)});
    EXPECT_TRUE(m_Engine.waitForBytes(Bytes{0, 22, 1, 0xFF}, kWithin, engineFrom));
    EXPECT_TRUE(m_Screen.waitForBytes(Bytes{0, 22, 1, 0xFF}, kWithin, screenFrom));

    // A ping is answered, and the console learns the DAW is there by the port's channel.
    const std::size_t pingFrom = m_Daw.receivedCount();
    m_Daw.startPinging(200ms);
    EXPECT_TRUE(m_Daw.waitForBytes(Bytes{0x90, 0x00, 0x7F}, kWithin, pingFrom));
    EXPECT_TRUE(m_Engine.waitForBytes(Bytes{0, 185, kChannel, 0xFF}, kWithin, engineFrom));
    m_Daw.stopPinging();
}

TEST_F(HuiLinkProgramTest, ANewCopyEndsTheRunningOneAndNeverItself) {
    RunningProgram first("HuiLink");
    ASSERT_TRUE(m_Engine.waitForBytes(Bytes{0, 184, 0xFF, 0xFF}, kWithin));
    RunningProgram second("HuiLink");
    EXPECT_TRUE(first.waitForExit(kWithin).has_value());
    // The new copy runs on: DeskEngine's server takes it once the old connection is gone.
    ASSERT_TRUE(m_Engine.waitForBytes(Bytes{0, 184, 0xFF, 0xFF}, kWithin, 1));
    // It runs on past its start: it answers the DAW's ping.
    const std::size_t pingFrom = m_Daw.receivedCount();
    ASSERT_TRUE(m_Daw.ping());
    EXPECT_TRUE(m_Daw.waitForBytes(Bytes{0x90, 0x00, 0x7F}, kWithin, pingFrom));
    EXPECT_FALSE(second.waitForExit(0ms).has_value());
    EXPECT_EQ(platform::ProcessTable::findByName("HuiLink"), std::vector<pid_t>{second.pid()});
}

}  // namespace
}  // namespace korvane
