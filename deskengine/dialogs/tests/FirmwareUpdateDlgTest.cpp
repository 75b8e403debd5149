// The firmware window on an engine of the test's own: the desk mode while it is open, the
// controls it shows, the lists and what they select, the hidden menu, the relaunch question,
// the log's images, one exchange at a time with the controls disabled meanwhile, and its pictures.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/names/PanelNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "deskengine/dialogs/FirmwareUpdateDlg.h"
#include "deskengine/dialogs/FirmwareUpdateResources.h"
#include "deskengine/dialogs/gallery/FirmwareUpdateGallery.h"
#include "deskengine/firmware/FirmwareLinks.h"
#include "deskengine/shell/FirmwareEngineHost.h"
#include "framework/controls/ComboBox.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Menu.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/windows/tests/PopupClicker.h"
#include "framework/windows/tests/WindowPicture.h"
#include "framework/windows/Monitors.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using D = CFirmwareUpdateDlg;

// Sends window messages to a real firmware dialog and checks what comes back. The fake engine
// below turns each call that matters into a line of text, so tests compare whole call lists, order
// included, and clear the list first when just the next step counts. The fixture fills the
// engine's panel map and catches message boxes, while helpers press buttons and pick list entries
// by posting the notifications a user's action would give. Exchanges run beside the test's thread,
// so tests pump messages until the dialog reports that none is running. The last two tests need no
// fixture and look at drawn pixels.
class FakeFirmwareEngine : public FirmwareEngineHost {
public:
    CConsolePanelMap map;
    std::vector<std::string> calls;
    const CConsolePanelMap* PanelMap() const override { return &map; }
    // Null both ways: a dialog made with this engine and no links of its own has no device to
    // exchange data with, while generic commands are still recorded.
    CGenericCommunicationsDevice* ToConsole() const override { return nullptr; }
    CGenericCommunicationsDevice* FromConsole() const override { return nullptr; }
    int GetChannelCount() const override { return map.GetChannelCount(); }
    void SetBootloadingMode(bool on) override { calls.push_back(on ? "bootloading on" : "bootloading off"); }
    void SetDeskModeEnabled(bool on) override { calls.push_back(on ? "desk mode on" : "desk mode off"); }
    // The text is "generic id/type command" followed by the data bytes in decimal. Id 2, type 1,
    // command 7 with the byte 255 gives "generic 2/1 7 255"; with empty data nothing follows the
    // command, as in "generic 8/6 7".
    bool SendGenericCommand(int id, int type, int command, std::span<const std::uint8_t> data) override {
        std::string call = "generic " + std::to_string(id) + "/" + std::to_string(type) + " " + std::to_string(command);
        for (std::uint8_t b : data) call += " " + std::to_string(b);
        calls.push_back(call);
        return true;
    }
    void RequestSuiteRestart() override { calls.push_back("restart"); }
};

// Links without a muxer whose bootloading switch can hold the exchange that asks for it.
class HoldingLinks : public FirmwareLinks {
public:
    CGenericCommunicationsDevice* ToConsole() override { return nullptr; }
    CGenericCommunicationsDevice* FromConsole() override { return nullptr; }
    // Switching on counts the entry first and then blocks the calling thread while the hold is
    // set; switching off returns at once. The wait gives up the mutex, so the test's thread can
    // still call Entered and Release. It must therefore be called from another thread than the one
    // that releases it.
    void SetBootloadingMode(bool on) override {
        std::unique_lock lock(m_Mutex);
        if (on) {
            ++m_nEntered;
            m_Changed.notify_all();
            // The predicate is checked before sleeping, so without a hold, or after a release that
            // came first, this passes straight through.
            m_Changed.wait(lock, [&] { return !m_bHold; });
        }
    }
    // Has to be called before the exchange starts, or the exchange may already be past the switch.
    void Hold() {
        std::lock_guard lock(m_Mutex);
        m_bHold = true;
    }
    // Ends the wait of an exchange that is held. Without this call a held exchange would stay in
    // the switch for good.
    void Release() {
        std::lock_guard lock(m_Mutex);
        m_bHold = false;
        m_Changed.notify_all();
    }
    // Read by polling while messages are pumped; a count of 1 means the exchange has reached the
    // switch, held or not.
    int Entered() {
        std::lock_guard lock(m_Mutex);
        return m_nEntered;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_bHold = false;
    int m_nEntered = 0;
};

// Sends the notification straight to the dialog, so it arrives even when the control is disabled
// or hidden. Tests use that to show that the dialog itself refuses commands during an exchange. An
// id without a control sends a null handle.
void Command(CWnd& dialog, int id, UINT code = BN_CLICKED) {
    CWnd* control = dialog.GetDlgItem(id);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<DWORD>(id), code),
                       reinterpret_cast<LPARAM>(control != nullptr ? control->GetSafeHwnd() : nullptr));
}

// The control must exist, as the pointer is not checked. Visibility in Windows also depends on the
// parent, so the dialog has to be shown before a true result can be expected.
bool Shown(CWnd& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowVisible() != FALSE; }
bool Enabled(CWnd& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

// Selecting by code does not raise CBN_SELCHANGE in Windows, so the notification is sent by hand;
// without it the dialog would not learn of the new choice. The id must belong to a combo box,
// since the cast is unchecked.
void Choose(CWnd& dialog, int list, int index) {
    static_cast<CComboBox*>(dialog.GetDlgItem(list))->SetCurSel(index);
    Command(dialog, list, CBN_SELCHANGE);
}

// The answerer is global and holds a pointer to this object, so it is removed in the destructor
// before the members it uses go away. The menu chooser is reset there too, for the test that sets
// one.
class FirmwareDlgTest : public ::testing::Test {
protected:
    testkit::ScopedSuite suite;
    testkit::ManualTime time;
    FakeFirmwareEngine engine;
    std::vector<MessageBoxRequest> boxes;
    // Read each time a box opens, so a test can change the reply between two boxes. The default of
    // No declines any question a test did not expect.
    int answer = IDNO;

    FirmwareDlgTest() {
        // Six panels with ids 0 to 5. The list sizes expected later follow from this number: 6 x 8
        // = 48 single channels, and 6 fader cards plus "Master" = 7.
        for (std::uint8_t id = 0; id < 6; ++id) engine.map.AddFoundPanel(3, {0, 1, id, 1, 0, 0, 0, 0});
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            boxes.push_back(r);
            return answer;
        });
    }
    ~FirmwareDlgTest() override {
        CMessageBox::SetAnswerer(nullptr);
        CMenu::SetChooser(nullptr);
    }
};

// The inner block makes the dialog end before the last check, so calls made by its destructor
// would show up as well.
TEST_F(FirmwareDlgTest, OpeningTurnsTheDeskModeOffAndClosingOnAgain) {
    {
        D dialog(&engine, nullptr);
        ASSERT_TRUE(dialog.Create(D::IDD));
        EXPECT_EQ(engine.calls, (std::vector<std::string>{"desk mode off", "generic 10/8 13 0", "generic 9/7 13 0"}));
        // Drops the opening's three calls, leaving just what closing adds.
        engine.calls.clear();
        dialog.DestroyWindow();
    }
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"desk mode on"}));
}

TEST_F(FirmwareDlgTest, TheWindowOpensIdleWithTheAdvancedControlsHidden) {
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    dialog.ShowWindow(SW_SHOW);
    std::string status;
    dialog.GetDlgItemText(FirmwareScanWindow::IDC_STATUS, status);
    EXPECT_EQ(status, "Status: Idle. Waiting for User Action...");
    for (int id : {D::IDC_AUTO_UPDATE, D::IDC_SHOW_ADVANCED, D::IDC_LOG, D::IDC_EXIT, D::IDC_ADVANCED_NOTE})
        EXPECT_TRUE(Shown(dialog, id)) << id;
    // The element type is spelled out because the ids come from two classes, and a braced list in
    // a range-for is deduced only when its elements share one type.
    for (int id : std::initializer_list<int>{D::IDC_PANEL_LIST, D::IDC_ID_LIST, D::IDC_PROGRAM, D::IDC_RESET,
                                             D::IDC_CHECK_PANEL, D::IDC_GET_VERSIONS, D::IDC_TIME,
                                             FirmwareScanWindow::IDC_OVERALL_BAR})
        EXPECT_FALSE(Shown(dialog, id)) << id;
    Command(dialog, D::IDC_SHOW_ADVANCED);
    for (int id : {D::IDC_PANEL_LIST, D::IDC_ID_LIST, D::IDC_PROGRAM, D::IDC_RESET, D::IDC_CHECK_PANEL})
        EXPECT_TRUE(Shown(dialog, id)) << id;
    // The button goes away once used, so the advanced controls are revealed in one direction.
    EXPECT_FALSE(Shown(dialog, D::IDC_SHOW_ADVANCED));
    auto* panels = static_cast<CComboBox*>(dialog.GetDlgItem(D::IDC_PANEL_LIST));
    EXPECT_EQ(panels->GetCount(), 23);
    CRect window;
    dialog.GetWindowRect(&window);
    // 640 x 480 (with the frame where the platform draws one).
    EXPECT_NEAR(window.Width(), 640, 8);
    EXPECT_NEAR(window.Height(), 480, 8);
    // The system menu's About item, and the application icon as the window's icons.
    CMenu* menu = dialog.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // The About item is looked up by position as the last one and then by its command id 16, which
    // proves that both lead to the same entry.
    const int count = menu->GetMenuItemCount();
    ASSERT_GE(count, 2);
    EXPECT_EQ(menu->GetMenuItemID(count - 1), 16u);
    std::string item;
    menu->GetMenuString(16, item, MF_BYCOMMAND);
    EXPECT_EQ(item, "&About DeskEngine...");
    EXPECT_NE(dialog.GetIcon(TRUE), nullptr);
    EXPECT_NE(dialog.GetIcon(FALSE), nullptr);
    dialog.DestroyWindow();
}

// The window as the operator sees it, on the console's 640 x 480 monitor and on a larger one,
// as it opens and with its advanced controls: every shown control is drawn (the Advanced
// group's too, which the group box listed before them lies over), texts fit, and all of the
// window, Exit with it, is on the screen.
TEST_F(FirmwareDlgTest, EveryControlIsDrawnAndOnTheScreenOnSmallAndLargeMonitors) {
    for (const QSize monitor : {QSize(640, 480), QSize(1280, 1024)}) {
        // Installed before the dialog is made, so that its creation and placement already see this
        // monitor.
        CMonitors::Install(MonitorLayout::Single(monitor.width(), monitor.height()));
        for (const bool advanced : {false, true}) {
            SCOPED_TRACE(std::to_string(monitor.width()) + (advanced ? " advanced" : " as opened"));
            D dialog(&engine, nullptr);
            ASSERT_TRUE(dialog.Create(D::IDD));
            if (advanced) Command(dialog, D::IDC_SHOW_ADVANCED);
            dialog.ShowWindow(SW_SHOW);
            // Lets pending paint and layout messages run before the picture is taken.
            test::Pump();
            const test::WindowPicture picture(dialog);
            // Compared with an empty list instead of testing for emptiness, so a failure prints
            // the faults themselves.
            EXPECT_EQ(picture.Faults(), std::vector<std::string>{});
            CRect exit;
            dialog.GetDlgItem(D::IDC_EXIT)->GetWindowRect(&exit);
            EXPECT_TRUE(QRect(QPoint(0, 0), monitor).contains(QRect(exit.left, exit.top, exit.Width(), exit.Height())))
                << exit.left << "," << exit.top;
            CRect client;
            dialog.GetClientRect(&client);
            // The rectangle is in screen coordinates and is converted to the client area's before
            // the comparison.
            CRect inside = exit;
            dialog.ScreenToClient(&inside);
            // Right and bottom lie one past the last pixel, hence the - 1: this tests the button's
            // own last pixel, which fails if the window cuts its lower right corner.
            EXPECT_TRUE(client.PtInRect(CPoint(inside.right - 1, inside.bottom - 1))) << "Exit lies inside the window";
            dialog.DestroyWindow();
        }
        CMonitors::Uninstall();
    }
}

TEST_F(FirmwareDlgTest, TheListsSelectThePanelBoardAndChannels) {
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    Choose(dialog, D::IDC_PANEL_LIST, 11);  // "Single Channel"
    auto* ids = static_cast<CComboBox*>(dialog.GetDlgItem(D::IDC_ID_LIST));
    // Eight entries for each of the six panels in the map.
    EXPECT_EQ(ids->GetCount(), 48);
    EXPECT_TRUE(Enabled(dialog, D::IDC_ID_LIST));
    Choose(dialog, D::IDC_ID_LIST, 13);
    // Entry 13 is panel 13 / 8 = 1 and channel 13 % 8 = 5, and the channel becomes the mask 1 << 5
    // = 0x20.
    EXPECT_EQ(dialog.GetSelection(), (FirmwareSelection{1, 1, 2, 0x20}));
    Choose(dialog, D::IDC_PANEL_LIST, 9);  // "Faders": six cards and "Master"
    // The same control is refilled for the new row, so its count drops from 48 to 7 instead of
    // growing.
    EXPECT_EQ(ids->GetCount(), 7);
    Choose(dialog, D::IDC_ID_LIST, 6);
    EXPECT_EQ(dialog.GetSelection(), (FirmwareSelection{0, 8, 10, 0}));
    Choose(dialog, D::IDC_PANEL_LIST, 5);  // "Monitor Panel": one fixed panel
    EXPECT_FALSE(Enabled(dialog, D::IDC_ID_LIST));
    EXPECT_EQ(dialog.GetSelection(), (FirmwareSelection{7, 9, 1, 0}));
    dialog.DestroyWindow();
}

TEST_F(FirmwareDlgTest, ResetSendsTheSelectionsResetCommand) {
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    // Row 1 picks a whole panel, so entry 2 is panel 2 with all eight mask bits set, 255. Row 11
    // picks one channel, so entry 13 is panel 1 with the single bit 32. Row 7 sends the command
    // with no data at all.
    struct Case {
        int row, entry;
        std::string call;
    } cases[] = {{1, 2, "generic 2/1 7 255"}, {11, 13, "generic 1/1 7 32"}, {6, 1, "generic 9/7 7 6"},
                 {7, 0, "generic 8/6 7"}};
    for (const Case& c : cases) {
        Choose(dialog, D::IDC_PANEL_LIST, c.row);
        // Rows that stand for one fixed panel leave the second list disabled, and then there is no
        // entry to pick.
        if (Enabled(dialog, D::IDC_ID_LIST)) Choose(dialog, D::IDC_ID_LIST, c.entry);
        // Cleared after the choices, so the comparison covers the reset alone.
        engine.calls.clear();
        Command(dialog, D::IDC_RESET);
        EXPECT_EQ(engine.calls, (std::vector<std::string>{c.call})) << c.row;
    }
    dialog.DestroyWindow();
}

TEST_F(FirmwareDlgTest, OnlyExitClosesAndItAsksForARelaunchOnlyAfterAnUpdate) {
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    dialog.ShowWindow(SW_SHOW);
    // Escape, Enter and the title bar's close button produce these three messages in a Windows
    // dialog; each must leave the window open and ask nothing.
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    dialog.SendMessage(WM_CLOSE, 0, 0);
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(boxes.empty());

    // Marks an update as done without running one, which is what makes Exit ask.
    dialog.SetUpdated();
    answer = IDYES;
    engine.calls.clear();
    Command(dialog, D::IDC_EXIT);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Restart Korvane Software");
    EXPECT_EQ(boxes[0].iconId, static_cast<UINT>(FirmwareScanWindow::kIconRelaunch));
    // The exact match also shows that no "desk mode on" has been recorded by this point, unlike
    // when the window is destroyed in the first test.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"restart"}));
}

TEST_F(FirmwareDlgTest, ExitWithoutAnUpdateClosesWithoutAQuestion) {
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    Command(dialog, D::IDC_EXIT);
    EXPECT_TRUE(boxes.empty());
    // Counts the one entry because the list still holds the calls made on opening and closing.
    EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "restart"), 0);
}

TEST_F(FirmwareDlgTest, TheHiddenMenuNeedsCtrlHeldOverAutoUpdateAndEveryOtherRightClickGivesTheWindowMenu) {
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    std::vector<std::vector<UINT>> shown;
    // Takes the place of the popup: it notes the item ids and returns 0, meaning nothing was
    // chosen, so no command follows.
    CMenu::SetChooser([&](CMenu& menu, CWnd*) -> UINT {
        std::vector<UINT> items;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) items.push_back(menu.GetMenuItemID(i));
        shown.push_back(items);
        return 0;
    });
    CRect button;
    dialog.GetDlgItem(D::IDC_AUTO_UPDATE)->GetWindowRect(&button);
    // WM_CONTEXTMENU carries screen coordinates, which is what GetWindowRect gives; 5 pixels in
    // from the corner is inside the button.
    const LPARAM over = MAKELPARAM(button.left + 5, button.top + 5);
    MSG ctrl{dialog.GetSafeHwnd(), WM_KEYDOWN, static_cast<WPARAM>(VK_CONTROL), 0, 0, {}};
    // The 0 in the middle is the separator, which has no command id.
    const std::vector<UINT> windowMenu{SC_CLOSE, 0, 16};
    const std::vector<UINT> hiddenMenu{D::ID_AUTO_UPDATE, D::ID_FORCE_UPDATE_ALL};

    dialog.SendMessage(WM_CONTEXTMENU, 0, over);
    // The key is handed to the message filter, where the dialog takes note of Ctrl, and not sent
    // as an ordinary message.
    static_cast<CWnd&>(dialog).PreTranslateMessage(&ctrl);
    EXPECT_TRUE(dialog.IsCtrlHeld());
    // A click elsewhere does not use up the held Ctrl, as the next click over the button still
    // gets the hidden menu. That one does use it up, so the last click gets the window menu.
    dialog.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(button.right + 40, button.bottom + 40));
    dialog.SendMessage(WM_CONTEXTMENU, 0, over);
    dialog.SendMessage(WM_CONTEXTMENU, 0, over);
    // No Ctrl, away from the button, the hidden menu, and a second click that needs Ctrl again.
    EXPECT_EQ(shown, (std::vector<std::vector<UINT>>{windowMenu, windowMenu, hiddenMenu, windowMenu}));
    dialog.DestroyWindow();
}

TEST_F(FirmwareDlgTest, ARightClickOpensTheWindowMenuWhoseAboutItemOpensTheAboutBox) {
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    dialog.ShowWindow(SW_SHOW);
    bool seen = false;
    test::PopupClicker user("About DeskEngine");
    QTimer looker;
    looker.setInterval(2);
    // The About box appears some time after the popup's item is picked, so a timer keeps looking
    // for it and runs inside whatever event loop is active then. The flag keeps it from answering
    // the box twice.
    QObject::connect(&looker, &QTimer::timeout, [&] {
        CWnd* about = CWnd::FindWindow(nullptr, "About DeskEngine");
        if (about == nullptr || seen) return;
        seen = true;
        about->SendMessage(WM_COMMAND, IDOK);
    });
    looker.start();
    // On the log, where no control of the window takes the click for itself.
    QWidget* log = test::WidgetOf(*dialog.GetDlgItem(D::IDC_LOG));
    QTest::mouseClick(log, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(test::PumpUntil([&] { return seen; }));
    EXPECT_EQ(user.texts, (std::vector<std::string>{"&Close", "-", "&About DeskEngine..."}));
    EXPECT_TRUE(dialog.IsWindowVisible()) << "the window stays open";
    dialog.DestroyWindow();
}

TEST_F(FirmwareDlgTest, LogLinesCarryTheImageOfTheirResult) {
    // Small codes name an image directly, as 0 and 3 show, while codes from 100 up are results
    // mapped to one: 101 and 109 to the tick, 100, 105 and 108 to the cross, 104, 106 and 107 to
    // the warning triangle, 110 to the "i".
    struct Case {
        int code, image;
    } cases[] = {{0, 0}, {3, 3}, {101, 0}, {109, 0}, {100, 2}, {105, 2}, {108, 2}, {104, 3}, {106, 3}, {107, 3},
                 {110, 1}};
    for (const Case& c : cases) EXPECT_EQ(D::LogImageOf(c.code), c.image) << c.code;
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    dialog.AddLogLine("Updating: x", 1, false);
    // True replaces the last line instead of adding one, so "Updating: x" is gone and three calls
    // leave two lines. Each line is stored with a leading space, and its image follows the new
    // code: 101 gives 0.
    dialog.AddLogLine("x  Update Successful! ", 101, true);
    dialog.AddLogLine("pending", 106, false);
    EXPECT_EQ(dialog.LogLines(), (std::vector<std::string>{" x  Update Successful! ", " pending"}));
    EXPECT_EQ(dialog.LogImages(), (std::vector<int>{0, 3}));
    dialog.DestroyWindow();
}

TEST_F(FirmwareDlgTest, OneExchangeAtATimeWithTheCommandsDisabledMeanwhile) {
    engine.map.AddFoundPanel(0, {0, 1, 9, 7, 0, 0, 0, 0});  // a monitor to identify
    HoldingLinks links;
    // Set before the command so that the exchange is sure to stop in the switch, giving the checks
    // below a steady state to look at.
    links.Hold();
    D dialog(&engine, &links);
    ASSERT_TRUE(dialog.Create(D::IDD));
    Command(dialog, D::IDC_SHOW_ADVANCED);
    Command(dialog, D::IDC_GET_VERSIONS);
    // The exchange is now blocked inside the links while this thread goes on pumping, so it cannot
    // be running on the window's thread.
    ASSERT_TRUE(test::PumpUntil([&] { return links.Entered() == 1; }));
    test::Pump();
    EXPECT_TRUE(dialog.IsExchangeRunning());
    for (int id : {D::IDC_AUTO_UPDATE, D::IDC_GET_VERSIONS, D::IDC_CHECK_PANEL, D::IDC_PROGRAM, D::IDC_RESET,
                   D::IDC_PANEL_LIST, D::IDC_ID_LIST, D::IDC_EXIT})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    // Commands that reach the window anyway start nothing.
    Command(dialog, D::IDC_CHECK_PANEL);
    Command(dialog, D::IDC_PROGRAM);
    Command(dialog, D::IDC_AUTO_UPDATE);
    // Exit is refused too, so the window outlives the exchange that reports to it.
    Command(dialog, D::IDC_EXIT);
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
    // Must come before the wait below, which could not end while the exchange is held.
    links.Release();
    ASSERT_TRUE(test::PumpUntil([&] { return !dialog.IsExchangeRunning(); }));
    test::Pump();
    EXPECT_GE(links.Entered(), 1);
    for (int id : {D::IDC_AUTO_UPDATE, D::IDC_GET_VERSIONS, D::IDC_CHECK_PANEL, D::IDC_PROGRAM, D::IDC_EXIT})
        EXPECT_TRUE(Enabled(dialog, id)) << id;
    const auto lines = dialog.LogLines();
    ASSERT_FALSE(lines.empty());
    // The scan's closing line is the last one, so none of the refused commands logged anything
    // after it.
    EXPECT_EQ(lines.back(), " *** FIRMWARE VERSION SCAN FINISHED ***");
    dialog.DestroyWindow();
}

TEST_F(FirmwareDlgTest, ProgramAndCheckPanelRunFromTheirButtonsAndReportWhatTheyFound) {
    // No muxer and no image files: the converter has nothing to be written with, and the monitor
    // does not answer.
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    Command(dialog, D::IDC_SHOW_ADVANCED);
    Choose(dialog, D::IDC_PANEL_LIST, 14);  // "AES/Firewire", first entry "Monitor"
    // The reply for the error box that the missing image file brings up.
    answer = IDOK;
    Command(dialog, D::IDC_PROGRAM);
    ASSERT_TRUE(test::PumpUntil([&] { return !dialog.IsExchangeRunning(); }));
    test::Pump();
    EXPECT_EQ(dialog.LogLines(),
              (std::vector<std::string>{" Updating Firmware on Monitor Card AES/Firewire Panel Type:AES/FireWire...",
                                        " Total time taken: 0h : 0m : 00s",
                                        " " + std::string(PanelUpdateResultTexts[8])}));
    // The two progress lines carry the "i" and the result line the cross.
    EXPECT_EQ(dialog.LogImages(), (std::vector<int>{1, 1, 2}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error: Cannot locate/open the panel firmware file!");
    // The flag is set although nothing was written, so after a failed attempt Exit asks about the
    // relaunch as well.
    EXPECT_TRUE(dialog.IsUpdated());
    EXPECT_TRUE(Enabled(dialog, D::IDC_PROGRAM));
    EXPECT_TRUE(Enabled(dialog, D::IDC_RESET));

    Choose(dialog, D::IDC_PANEL_LIST, 5);  // "Monitor Panel"
    boxes.clear();
    Command(dialog, D::IDC_CHECK_PANEL);
    ASSERT_TRUE(test::PumpUntil([&] { return !dialog.IsExchangeRunning(); }));
    test::Pump();
    const auto lines = dialog.LogLines();
    ASSERT_GE(lines.size(), 2u);
    // The log keeps the lines of the first exchange, so just the last two are compared.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{" Check Panel...", " Warning: Failed to Connect to Panel Type: 'Monitor' [attempt:1]"}));
    // A panel that does not answer is reported in the log alone, without a box to dismiss.
    EXPECT_TRUE(boxes.empty());
    dialog.DestroyWindow();
}

TEST_F(FirmwareDlgTest, ForceUpdateAllAsksTheEngineersFirst) {
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    answer = IDNO;
    // Sends the menu item's command directly, without going through the hidden menu. Answering No
    // must leave both the force flag and the exchange untouched.
    dialog.SendMessage(WM_COMMAND, D::ID_FORCE_UPDATE_ALL, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Zet Velk Engineers Only!\n\nThis will update all panels. Are you sure?");
    EXPECT_FALSE(dialog.IsForceUpdate());
    EXPECT_FALSE(dialog.IsExchangeRunning());
    dialog.DestroyWindow();
}

TEST(FirmwareDlgPictures, TheIconsAndLogImagesAreDrawn) {
    const QImage strip = DrawFirmwareLogStrip();
    ASSERT_EQ(strip.size(), QSize(64, 16));
    EXPECT_EQ(strip.pixelColor(0, 0), QColor(255, 0, 255)) << "the transparent colour around the images";
    // The centre of each image: green tick, blue "i", red cross, yellow triangle.
    auto dominant = [&](int image) {
        int r = 0, g = 0, b = 0;
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x) {
                const QColor c = strip.pixelColor(16 * image + x, y);
                if (c == QColor(255, 0, 255) || c == QColor(Qt::white) || c == QColor(Qt::black)) continue;
                r += c.red();
                g += c.green();
                b += c.blue();
            }
        return std::array<int, 3>{r, g, b};
    };
    const auto tick = dominant(0), info = dominant(1), cross = dominant(2), warning = dominant(3);
    EXPECT_GT(tick[1], tick[0]);
    EXPECT_GT(info[2], info[0]);
    EXPECT_GT(cross[0], cross[1]);
    // Yellow is red and green together, so both must exceed blue.
    EXPECT_GT(warning[0], warning[2]);
    EXPECT_GT(warning[1], warning[2]);
    for (unsigned id : {141u, 142u, 143u, 145u, 147u}) {
        const QImage icon = DrawFirmwareIcon(id);
        EXPECT_EQ(icon.size(), QSize(32, 32));
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << id;
        // The shapes differ, so it is enough that one of the two points, low in the middle or at
        // the left, is painted.
        EXPECT_GT(icon.pixelColor(16, 28).alpha() + icon.pixelColor(6, 16).alpha(), 0) << id;
    }
}

TEST(FirmwareDlgPictures, TheGalleryShowsTheWindowOnItsBackground) {
    testkit::ScopedSuite suite;
    const std::vector<std::string> files = SaveFirmwareUpdateGallery(suite.root().string());
    // The first file is the window as opened, the second the one with the advanced controls.
    ASSERT_EQ(files.size(), 2u);
    const QImage opened(QString::fromStdString(files[0]));
    const QImage advanced(QString::fromStdString(files[1]));
    ASSERT_FALSE(opened.isNull());
    ASSERT_FALSE(advanced.isNull());
    EXPECT_GE(opened.width(), 600);
    EXPECT_GE(opened.height(), 400);
    // Most of the window is the firmware window's dark background.
    int background = 0, samples = 0, green = 0;
    for (int y = 0; y < advanced.height(); y += 4)
        for (int x = 0; x < advanced.width(); x += 4) {
            const QColor c = advanced.pixelColor(x, y);
            ++samples;
            background += c == QColor(49, 56, 57) ? 1 : 0;
        }
    // The limit is a third of the samples. At 640 x 480 every fourth pixel each way gives 160 x
    // 120 = 19200 samples, so more than 6400 must have the background colour.
    EXPECT_GT(background * 3, samples) << background << "/" << samples;
    // The Auto Update button's green face.
    for (int y = 0; y < advanced.height(); ++y)
        for (int x = advanced.width() / 2; x < advanced.width(); ++x) {
            const QColor c = advanced.pixelColor(x, y);
            green += c.green() > 150 && c.red() < 120 && c.blue() < 120 ? 1 : 0;
        }
    EXPECT_GT(green, 500);
    EXPECT_NE(opened, advanced);

    // Every control the pictures show is drawn there: none is a flat patch of one colour.
    FakeFirmwareEngine engine;
    // This second dialog is not shown; it supplies the controls' positions, which are then looked
    // up in the saved pictures.
    D dialog(&engine, nullptr);
    ASSERT_TRUE(dialog.Create(D::IDD));
    // Compares each pixel with the top left one and stops at the first difference. An empty
    // rectangle counts as flat, so a control without size fails the check too.
    const auto flat = [](const QImage& picture, const CRect& r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (picture.pixel(x, y) != picture.pixel(r.left, r.top)) return false;
        return true;
    };
    // Converts to client coordinates, which are used directly as pixel positions in the pictures.
    const auto place = [&](int id) {
        CRect r;
        dialog.GetDlgItem(id)->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        return r;
    };
    // Each picture is checked for controls visible in its own state; the Show Advanced button, for
    // example, is looked for in the first one alone.
    for (int id : {D::IDC_SHOW_ADVANCED, D::IDC_EXIT, D::IDC_AUTO_UPDATE}) EXPECT_FALSE(flat(opened, place(id))) << id;
    for (int id : {D::IDC_PANEL_LIST, D::IDC_ID_LIST, D::IDC_PROGRAM, D::IDC_EXIT, D::IDC_RESET})
        EXPECT_FALSE(flat(advanced, place(id))) << id;
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace korvane
