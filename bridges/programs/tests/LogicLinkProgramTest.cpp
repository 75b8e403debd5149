// LogicLink and NuendoLink as programs, between the desk servers' double and the DAW simulator.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/process/ProcessTable.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/McuMessages.h"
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
using testkit::McuMessages;
using testkit::RunningProgram;

constexpr auto kWithin = 30s;
constexpr int kChannel = 2;

class LogicLinkProgramTest : public testing::Test {
protected:
    LogicLinkProgramTest() { CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, "HuiMidiChan", kChannel); }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble m_Engine{DeskServerDouble::kEngineBasePort};
    DeskServerDouble m_Screen{DeskServerDouble::kScreenBasePort};
    DawSimulator m_Daw{kChannel, DawSimulator::Dialect::MackieControl};
};

bool IsText(const DeskServerDouble::Packet& packet, std::uint8_t code, const std::u16string& start) {
    return packet.packet && packet.packet->code() == code && packet.packet->text().rfind(start, 0) == 0;
}

TEST_F(LogicLinkProgramTest, HandshakesThenCarriesFadersAndLcdNames) {
    RunningProgram logicLink("LogicLink");
    ASSERT_TRUE(m_Engine.waitForClient(kWithin));
    ASSERT_TRUE(m_Screen.waitForClient(kWithin));
    ASSERT_TRUE(m_Engine.waitForBytes(Bytes{0, 184, 0xFF, 0xFF}, kWithin));
    // The start keys, then the host connection query, which the DAW answers: the console hears
    // of the DAW by the port's channel.
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0x90, 0x19, 0x7F}, kWithin));
    ASSERT_TRUE(m_Daw.waitFor([](const Bytes& bytes) { return McuMessages::hostQuerySerial(bytes).has_value(); }, kWithin));
    EXPECT_TRUE(m_Engine.waitForBytes(Bytes{0, 185, kChannel, 0xFF}, kWithin));

    // The DAW section goes active and the console moves strip 2's fader to 0 dB.
    const std::size_t from = m_Daw.receivedCount();
    m_Engine.sendEvent(254, 184, 1);
    m_Engine.sendEvent(0, 69, 0, 0);
    EXPECT_TRUE(m_Daw.waitForBytes(Bytes{0xE1, 25, 97}, kWithin, from));

    // The DAW's LCD names the strips: DeskEngine gets the names, DeskScreen the line.
    m_Daw.send(McuMessages::lcd(0, "Kick   Snare  "));
    EXPECT_TRUE(m_Engine.waitFor([](const auto& p) { return IsText(p, 76, u"Kick"); }, kWithin));
    EXPECT_TRUE(m_Engine.waitFor([](const auto& p) { return IsText(p, 77, u"Snar"); }, kWithin));
    EXPECT_TRUE(m_Screen.waitFor([](const auto& p) { return IsText(p, 116, u"Kick   Snare"); }, kWithin));
    // And the DAW's fader move comes back as a console level.
    m_Daw.send(McuMessages::fader(0, 25, 97));
    EXPECT_TRUE(m_Engine.waitForBytes(Bytes{0, 68, 0, 0}, kWithin));
}

TEST_F(LogicLinkProgramTest, NuendoLinkAnswersOnAnyMackieSysExAndSendsNoNames) {
    // The DAW never answers a query: only its LCD text tells NuendoLink it is there.
    m_Daw.setHostQueryAnswer(DawSimulator::HostQueryAnswer::Withhold);
    RunningProgram nuendoLink("NuendoLink");
    ASSERT_TRUE(m_Engine.waitForBytes(Bytes{0, 184, 0xFF, 0xFF}, kWithin));
    // NuendoLink's own start keys: the third is 0x2D where LogicLink's is 0x2A.
    EXPECT_TRUE(m_Daw.waitForBytes(Bytes{0x90, 0x2D, 0x7F}, kWithin));
    m_Engine.sendEvent(254, 184, 1);
    ASSERT_TRUE(m_Daw.waitFor([](const Bytes& bytes) { return McuMessages::hostQuerySerial(bytes).has_value(); }, kWithin));
    m_Daw.send(McuMessages::lcd(0, "Kick   Snare  "));
    EXPECT_TRUE(m_Engine.waitForBytes(Bytes{0, 185, kChannel, 0xFF}, kWithin));
    EXPECT_TRUE(m_Screen.waitFor([](const auto& p) { return IsText(p, 116, u"Kick"); }, kWithin));
    for (const auto& packet : m_Engine.received()) EXPECT_FALSE(packet.bytes.size() > 1 && packet.bytes[1] == 76);
}

TEST_F(LogicLinkProgramTest, LogicLinkStartedBesideHuiLinkEndsIt) {
    RunningProgram huiLink("HuiLink");
    ASSERT_TRUE(m_Engine.waitForBytes(Bytes{0, 184, 0xFF, 0xFF}, kWithin));
    RunningProgram logicLink("LogicLink");
    EXPECT_TRUE(huiLink.waitForExit(kWithin).has_value());
    const auto started = m_Engine.waitForBytes(Bytes{0, 184, 0xFF, 0xFF}, kWithin, 1);
    ASSERT_TRUE(started.has_value());
    // LogicLink runs on past its start: it tells the console of the DAW's answer to its query.
    EXPECT_TRUE(m_Engine.waitForBytes(Bytes{0, 185, kChannel, 0xFF}, kWithin, started->index + 1));
    EXPECT_FALSE(logicLink.waitForExit(0ms).has_value());
    EXPECT_EQ(platform::ProcessTable::findByName("LogicLink"), std::vector<pid_t>{logicLink.pid()});
}

}  // namespace
}  // namespace korvane
