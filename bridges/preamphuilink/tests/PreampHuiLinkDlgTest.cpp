/*
 * Runs the dialog between a double of DeskEngine's server and a simulated DAW, and checks both its
 * window behaviour and the traffic it carries. The channel setting decides the course: one test
 * writes it before building the dialog and sees bytes pass both ways, the other leaves it out and
 * sees the port off while the console link runs on.
 */
#include "bridges/preamphuilink/PreampHuiLinkDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "bridges/preamphuilink/PreampHuiLinkResources.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testkit::DawSimulator;
using testkit::DeskServerDouble;

constexpr auto kWithin = 10s;

class PreampHuiLinkDlgTest : public ::testing::Test {
protected:
    // Create needs the template, so it is registered before any test body runs.
    PreampHuiLinkDlgTest() { AddPreampHuiLinkResources(); }
    // Windows returns the same number for the same name, so this is the message the dialog listens
    // for.
    static UINT Message() { return RegisterWindowMessage(MessageName::msgShowHideQ290PRE); }

    // Declared ahead of the server double, so it is set up before the double takes its port and
    // outlasts it.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble m_Engine{CPreampHuiLinkDlg::kEnginePort};
};

TEST_F(PreampHuiLinkDlgTest, StartsHiddenWithThePortOnItsChannelAndNeverCloses) {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, 3);
    DawSimulator daw(3, DawSimulator::Dialect::PreampControl);
    CPreampHuiLinkDlg dialog;
    ASSERT_TRUE(dialog.Create(CPreampHuiLinkDlg::IDD));
    // Hiding comes with a later message, so messages are pumped until it has happened.
    ASSERT_TRUE(test::PumpUntil([&] { return !dialog.IsWindowVisible(); }));
    ASSERT_TRUE(dialog.GetPort()->IsOn());
    EXPECT_EQ(dialog.GetPort()->GetMidiChannel(), 3);
    // This bridge is built with kNoScreen, so there is no DeskScreen socket to get.
    EXPECT_EQ(dialog.GetConsoleLink()->GetScreenSocket(), nullptr);

    dialog.SendMessage(Message(), 1, 0);
    EXPECT_TRUE(dialog.IsWindowVisible());
    // SendMessage returns once the message is handled; the pump then runs whatever that handling
    // may have posted, so a late close would show too.
    dialog.SendMessage(WM_CLOSE, 0, 0);
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    test::Pump();
    EXPECT_TRUE(dialog.IsWindowVisible());

    ASSERT_TRUE(m_Engine.waitForClient(kWithin));
    // One packet each way proves the whole road: DeskEngine's reaches the DAW as MIDI, and the
    // DAW's reply comes back as a packet for the same first two bytes, 15 and 3.
    ASSERT_TRUE(m_Engine.send(Bytes{15, 3, 0, 5}));
    ASSERT_TRUE(daw.waitForBytes(Bytes{0xB7, 0x79, 0x08}, kWithin).has_value());
    ASSERT_TRUE(daw.send(Bytes{0xB7, 0x79, 0x0A}));
    EXPECT_TRUE(m_Engine.waitForBytes(Bytes{15, 3, 11, 6}, kWithin).has_value());
}

TEST_F(PreampHuiLinkDlgTest, WithoutAChannelThePortIsOffAndTheProgramStillRuns) {
    CPreampHuiLinkDlg dialog;
    ASSERT_TRUE(dialog.Create(CPreampHuiLinkDlg::IDD));
    ASSERT_TRUE(test::PumpUntil([&] { return !dialog.IsWindowVisible(); }));
    EXPECT_FALSE(dialog.GetPort()->IsOn());
    ASSERT_TRUE(m_Engine.waitForClient(kWithin));
    // The off port is still the link's sink, so this packet is handed to it and dropped there.
    EXPECT_TRUE(m_Engine.send(Bytes{0, 0, 0x20, 4}));
    EXPECT_TRUE(dialog.GetConsoleLink()->IsRunning());
}

}  // namespace
}  // namespace korvane
