/*
 * Runs the dialog between doubles of DeskEngine and DeskScreen, once without a serial port and
 * once with simulated units on one. The first test follows the window: built under the popup,
 * hidden, then shown and hidden by the registered message alone. The second follows the data: a
 * unit's presence travels to both servers, and DeskEngine's commands travel back to the unit.
 */
#include "bridges/preamplink/PreampLinkDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "bridges/preamplink/PreampLinkResources.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/preamp/PreampUnitLine.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testkit::DeskServerDouble;

constexpr auto kWithin = 10s;
constexpr int kCom = 7;

// The full 21-byte record expected for a unit: its number, 2, then 1 or 0 for found, the rest
// zero. Unit 2 found gives 2, 2, 1 and 18 zeros.
Bytes Presence(std::uint8_t unit, bool found) {
    Bytes record(21, 0);
    record[0] = unit;
    record[1] = 2;
    record[2] = found ? 1 : 0;
    return record;
}

class PreampLinkDlgTest : public ::testing::Test {
protected:
    PreampLinkDlgTest() { AddPreampLinkResources(); }
    static UINT Message() { return RegisterWindowMessage(MessageName::msgShowHideQ290); }

    // Members are built in this order, so the suite is ready before the two servers take their
    // ports, and goes down after them.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble m_Engine{CPreampLinkDlg::kEnginePort};
    DeskServerDouble m_Screen{CPreampLinkDlg::kScreenPort};
};

TEST_F(PreampLinkDlgTest, BuildsItsLinksUnderTheModalPopupThenHidesAndOnlyTheMessageShowsIt) {
    CPreampLinkDlg dialog;
    ASSERT_TRUE(dialog.Create(CPreampLinkDlg::IDD));
    EXPECT_TRUE(dialog.WasBuiltUnderModalPopup());
    EXPECT_TRUE(dialog.IsWindowEnabled()) << "the popup's end enabled the dialog again";
    // The dialog is still visible when Create returns or shortly after, so the hiding is awaited
    // with messages pumped.
    ASSERT_TRUE(test::PumpUntil([&] { return !dialog.IsWindowVisible(); }));
    ASSERT_NE(dialog.GetSerialLink(), nullptr);
    EXPECT_FALSE(dialog.GetSerialLink()->HasLine()) << "no port configured: the link runs idle";
    EXPECT_TRUE(dialog.GetConsoleLink()->IsRunning());

    // A posted broadcast only lands in the queue, so the window shows after pumping; the direct
    // SendMessage at the end takes effect before it returns.
    PostMessage(HWND_BROADCAST, Message(), 1, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return dialog.IsWindowVisible() != 0; }));
    // Enter, Escape and the close box change nothing.
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    dialog.SendMessage(WM_CLOSE, 0, 0);
    // Lets anything the three messages may have posted run before the window is checked.
    test::Pump();
    EXPECT_TRUE(IsWindow(dialog.GetSafeHwnd()));
    EXPECT_TRUE(dialog.IsWindowVisible());
    dialog.SendMessage(Message(), 0, 0);
    EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST_F(PreampLinkDlgTest, AUnitOnTheConfiguredPortIsReportedAndTakesDeskEnginesCommands) {
    // The units and the setting have to be in place before Create, which builds the links and
    // opens the port once.
    testkit::PreampUnitLine line(kCom);
    line.units().AddUnit(2);
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, MicQ290UsbComPortValueName, kCom);
    CPreampLinkDlg dialog;
    ASSERT_TRUE(dialog.Create(CPreampLinkDlg::IDD));
    ASSERT_TRUE(dialog.GetSerialLink()->HasLine());
    ASSERT_TRUE(m_Engine.waitForClient(kWithin));
    // Both hear of the unit. Which of the two receivers takes it first says nothing of the order it
    // was sent in, so only its arrival is checked here.
    const auto atScreen = m_Screen.waitForBytes(Presence(2, true), kWithin);
    const auto atEngine = m_Engine.waitForBytes(Presence(2, true), kWithin);
    ASSERT_TRUE(atScreen && atEngine);
    // Presence is not all that is reported: a second 21-byte record, marked 4 in its second byte,
    // has to reach DeskScreen as well.
    EXPECT_TRUE(m_Screen.waitFor([](const DeskServerDouble::Packet& p) { return p.bytes.size() == 21 && p.bytes[1] == 4; },
                                 kWithin));
    ASSERT_TRUE(m_Engine.send(Bytes{2, 0x17, 0, 3}));
    // The command crosses a socket and the serial line before the unit has it, so the result is
    // polled for.
    ASSERT_TRUE(testkit::eventually([&] { return line.units().Assignment(2) == 3; }));
    // Packets for no unit are dropped by the link.
    ASSERT_TRUE(m_Engine.send(Bytes{16, 0x17, 0, 5}));
    // Sent after the packet for unit 16, which lies past the last of the 16 units (0 to 15). Its
    // arrival shows that the link still works after the drop.
    ASSERT_TRUE(m_Engine.send(Bytes{2, 0x17, 0, 4}));
    ASSERT_TRUE(testkit::eventually([&] { return line.units().Assignment(2) == 4; }));
    // The two frames are the assignments to 3 and 4; a third would mean that the packet for unit
    // 16 had reached unit 2.
    EXPECT_EQ(line.units().FramesOf(2, 0x17).size(), 2u);
}

}  // namespace
}  // namespace korvane
