// The hidden window as its users meet it: the tray menu with its check marks, the commands, the
// close requests, the preference broadcast and the PPC flags message; and the tray's pictures.

#include <gtest/gtest.h>

#include <QColor>

#include "common/gui/TrayIcon.h"
#include "framework/windows/Menu.h"
#include "framework/windows/NotifyArea.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "mixengine/app/EngineBitmaps.h"
#include "mixengine/app/HiddenWindow.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/EngineNames.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// One popup row as the chooser saw it; the defaulted equality lets a whole menu be compared in a
// single expectation.
struct MenuLine {
    UINT id;
    std::string text;
    bool checked;
    bool operator==(const MenuLine&) const = default;
};

// Builds the window with actions that only record what they are given, so each test sends messages
// and then reads the members to see what the window passed out.
class HiddenWindowTest : public ::testing::Test {
protected:
    HiddenWindowTest() {
        // The window is not handed these flags, so they are set here to known values; the two that
        // are true account for the two ticked rows the menu test expects.
        EngineFlags& flags = Flags();
        flags.DebugMode = false;
        flags.BufferDebug = false;
        flags.DebugTags = true;
        flags.StartDebug = false;
        flags.ThinningOnTheFly = true;
        CHiddenWindow::Actions actions;
        actions.command = [this](UINT id) { m_Commands.push_back(id); };
        actions.quit = [this] { ++m_Quits; };
        actions.readPrefs = [this] { ++m_PrefReads; };
        actions.ppcFlag = [this](int flag, bool on) { m_PpcFlags.emplace_back(flag, on); };
        m_pWindow = std::make_unique<CHiddenWindow>(actions);
        EXPECT_TRUE(m_pWindow->Create());
    }
    // The chooser is static and the menu test's lambda refers to that test's locals, so it is
    // cleared here, which also covers a test that an ASSERT left early.
    ~HiddenWindowTest() override { CMenu::SetChooser(nullptr); }

    // Declared before the window so that it is set up first and torn down after the window is
    // gone.
    testkit::ScopedSuite m_Suite;
    std::unique_ptr<CHiddenWindow> m_pWindow;
    std::vector<UINT> m_Commands;
    std::vector<std::pair<int, bool>> m_PpcFlags;
    int m_Quits = 0;
    int m_PrefReads = 0;
};

TEST_F(HiddenWindowTest, IsAnUnshownWindowOfItsClass) {
    EXPECT_FALSE(m_pWindow->IsWindowVisible());
    std::string title;
    m_pWindow->GetWindowText(title);
    EXPECT_EQ(title, "MixEng Hidden Window");
    // A null title matches any title, so the window is found by its class alone.
    EXPECT_EQ(CWnd::FindWindow("MixEngineUniqueClass", nullptr), m_pWindow.get());
}

TEST_F(HiddenWindowTest, ARightClickOnTheTrayShowsTheMenuWithItsChecksAndALeftClickNothing) {
    CTrayIcon tray;
    ASSERT_TRUE(tray.Add(m_pWindow->m_hWnd, nullptr, engine_names::TrayIconId, engine_names::TrayTip));
    std::vector<MenuLine> shown;
    int popups = 0;
    // Plays the user: it is called in place of a real popup, and the id it returns is taken as the
    // chosen row.
    CMenu::SetChooser([&](CMenu& menu, CWnd*) -> UINT {
        ++popups;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            const UINT id = menu.GetMenuItemID(i);
            std::string text;
            menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            shown.push_back({id, text, (menu.GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0});
        }
        return CHiddenWindow::kBufferDebug;
    });

    ASSERT_TRUE(CNotifyArea::Clicked(m_pWindow->m_hWnd, engine_names::TrayIconId, CNotifyArea::Click::Left));
    // Delivers whatever the left click queued, so zero popups means the click was ignored and not
    // merely still waiting.
    test::Pump();
    EXPECT_EQ(popups, 0);

    ASSERT_TRUE(CNotifyArea::Clicked(m_pWindow->m_hWnd, engine_names::TrayIconId, CNotifyArea::Click::Right));
    ASSERT_TRUE(test::PumpUntil([&] { return !m_Commands.empty(); }));
    const std::vector<MenuLine> expected = {
        {105, "&Debug Mode", false},
        {106, "&Dump Tag Stats", false},
        {107, "&Write Buffers to Disk", false},
        {108, "&Buffer Debug", false},
        {109, "Debug Tags", true},
        {110, "Start Debug", false},
        {111, "&Automation Thinning on the Fly", true},
        {1, "&Exit", false},
    };
    // The list grows with each popup, so a menu shown twice would double it and fail here.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(m_Commands, std::vector<UINT>{CHiddenWindow::kBufferDebug});
    EXPECT_EQ(m_Quits, 0);
}

TEST_F(HiddenWindowTest, CommandsReachTheProgramAndExitAndCloseRequestsEndIt) {
    // Only 111 is a row of the menu; 102 and 42 show that other ids are passed on unfiltered.
    for (UINT id : {102u, 111u, 42u}) m_pWindow->SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(m_Commands, (std::vector<UINT>{102, 111, 42}));
    EXPECT_EQ(m_Quits, 0);
    m_pWindow->SendMessage(WM_COMMAND, CHiddenWindow::kExit, 0);
    EXPECT_EQ(m_Quits, 1);
    m_pWindow->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(m_Quits, 1);
    m_pWindow->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    m_pWindow->SendMessage(WM_CLOSE, 0, 0);
    // One from the exit command, one from SC_CLOSE and one from WM_CLOSE; a system close counted
    // both as itself and as a following WM_CLOSE would give 4.
    EXPECT_EQ(m_Quits, 3);
}

TEST_F(HiddenWindowTest, ThePreferenceBroadcastAndThePpcFlagsMessageAreTaken) {
    const UINT prefs = RegisterWindowMessage(engine_names::ReadAutomationPrefsMessage);
    const UINT hui = RegisterWindowMessage(engine_names::HuiMidiMessage);
    m_pWindow->SendMessage(prefs, 0, 0);
    EXPECT_EQ(m_PrefReads, 1);
    // The low word of wParam is the flag and the high word its state: 0x10002 arrives as flag 2
    // on, and the plain 3 below as flag 3 off.
    m_pWindow->SendMessage(hui, 2 | (1u << 16), 0);
    m_pWindow->SendMessage(hui, 3, 0);
    m_pWindow->SendMessage(hui, 4 | (1u << 16), 0);  // no such flag
    m_pWindow->SendMessage(hui, 1 | (1u << 16), 7);  // lParam must be 0
    EXPECT_EQ(m_PpcFlags, (std::vector<std::pair<int, bool>>{{2, true}, {3, false}}));
}

TEST(EngineBitmaps, TheTrayStripHoldsTwoFramesThatDifferOnlyInTheCap) {
    const QImage strip = CEngineBitmaps::DrawTrayStrip();
    ASSERT_EQ(strip.width(), 32);
    ASSERT_EQ(strip.height(), 16);
    // The mask is a packed Windows colour, so it is split into its channels before it can be
    // compared with a Qt pixel.
    const QColor mask(GetRValue(CTrayIcon::kMaskColour), GetGValue(CTrayIcon::kMaskColour),
                      GetBValue(CTrayIcon::kMaskColour));
    // Each frame is 16 pixels wide, so frame 1 starts at x = 16 and its slot is probed at x = 23.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(strip.pixelColor(frame * 16, 0), mask) << "frame " << frame << " leaves its edge out";
        EXPECT_EQ(strip.pixelColor(frame * 16 + 7, 7), QColor(160, 160, 160)) << "the slot";
    }
    EXPECT_EQ(strip.pixelColor(4, 10), QColor(200, 200, 200)) << "resting cap low";
    EXPECT_EQ(strip.pixelColor(16 + 4, 5), QColor(255, 160, 0)) << "busy cap high and lit";
    // Both probes hit the same spot within their frame, x = 4 and y = 5, so a strip with two equal
    // frames, which would show no pulse, fails.
    EXPECT_NE(strip.pixelColor(4, 5), strip.pixelColor(16 + 4, 5));
}

}  // namespace
}  // namespace korvane
