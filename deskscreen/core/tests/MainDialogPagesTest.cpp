// The main dialog's pages on the recording fakes: page buttons, the engine's page choice, the
// 2-track page over the settings, recall mode, and the page records the engine receives.

#include <gtest/gtest.h>

#include <QTimer>

#include <string>
#include <vector>

#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/timecode/TCode.h"
#include "common/base/StringConversions.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/WindowMessageNames.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/DialogIds.h"
#include "deskscreen/widgets/KorvaneMessageTickBox.h"
#include "deskscreen/widgets/StatusDlg.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/LinkClient.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/pages/PageFakes.h"

namespace korvane {
namespace {

using testkit::eventually;
using testkit::LinkClient;

// Drives a real CDeskScreenDlg with fake pages behind it and a LinkClient in the engine's place on
// the console port. Input goes in as button messages, window messages, keys or engine records.
// Results are read back from the dialog's state, the fakes' flags and shared call log, and the
// records the engine received. The clock is manual, so engine data is handled when a test advances
// the service timer, after waiting for it to arrive. The fixture is built anew for each test, but
// the tests that loop over cases carry the dialog's state from one case to the next.
class MainDialogPagesTest : public ::testing::Test {
protected:
    // The order matters: monitors, resources, the message box answerer and the page pointers are
    // in place before Create, which already uses them. The engine connects only once the dialog
    // exists, since the dialog owns the servers it connects to.
    MainDialogPagesTest() {
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        // Message boxes answer themselves with their default button, so no test hangs in a modal
        // box. A test that wants to see the texts installs its own answerer over this one.
        CMessageBox::SetAnswerer([](const MessageBoxRequest& r) -> std::optional<int> { return r.defaultId; });
        CScreenPages p;
        p.pEqModule = &pages.eq;
        p.pDynModule = &pages.dyn;
        p.pEq4Band = &pages.eq4;
        p.pPreamp = &pages.preamp;
        p.pOrd = &pages.ord;
        p.pDaw = &pages.daw;
        p.pSettings = &pages.settings;
        p.pRouting = &pages.routing;
        p.pTwoTrack = &pages.twoTrack;
        p.pFiling = &pages.filing;
        p.pRecall = &pages.recall;
        p.pExtMon = &pages.extMon;
        p.pConfigurator = &pages.configurator;
        dialog.SetPages(p);
        EXPECT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        dialog.ShowWindow(SW_SHOW);
        EXPECT_TRUE(engine.connect(testkit::kEventuallyWithin));
        // The client's connect speaks for its own end only. Waiting for the dialog's side as well
        // means a test's first record has a connection to travel on.
        EXPECT_TRUE(eventually([&] { return dialog.Servers().IsConsoleConnected(); }));
        // Cleared last, so the log a test reads holds nothing from creation and start-up.
        pages.log.Clear();
    }
    // The window goes first, while the answerer and the monitor layout are still installed. Both
    // are process-wide settings, so they are taken back here for the tests that follow.
    ~MainDialogPagesTest() override {
        dialog.DestroyWindow();
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }

    // A click on a page button as the button reports it: its new state, then the message.
    void Click(int id) {
        CStaticBitmapButton* button = dialog.PageButton(id);
        ASSERT_NE(button, nullptr);
        // A toggle button flips: from off it is checked and reports 1, and the next click unchecks
        // it and reports 0. A push button has no state to flip and reports 1 each time. The check
        // is set before the message, so a handler that reads the button finds the new state.
        const bool on = button->m_bToggle ? !IsOn(id) : true;
        if (button->m_bToggle) button->SetCheck(on ? TRUE : FALSE);
        dialog.SendMessage(WM_BITMAPBUTTON, on ? 1 : 0, reinterpret_cast<LPARAM>(button));
    }
    bool IsOn(int id) { return dialog.PageButton(id)->GetState() == CStaticBitmapButton::On; }
    // The ids come back in the order of kPageButtonIds, not in the order of the clicks, so an
    // expected list with two buttons has to follow that order.
    std::vector<int> ButtonsOn() {
        std::vector<int> on;
        for (const int id : CDeskScreenDlg::kPageButtonIds)
            if (IsOn(id)) on.push_back(id);
        return on;
    }
    // The pages the engine was told, waiting for `count` of them.
    std::vector<int> PagesSent(std::size_t count) {
        // The list is cumulative from the start of the test, so an expected list must include
        // earlier pages too. The wait's result is not checked here: when it runs out, the pages
        // received so far are returned and the caller's comparison fails with both lists printed.
        eventually([&] { return engine.receivedCount() >= count; }, std::chrono::seconds(10));
        std::vector<int> out;
        for (const auto& r : engine.received())
            if (const auto page = PageMessage::decode(r.bytes)) out.push_back(page->page);
        return out;
    }
    // Three steps that must stay in this order: send, wait until the bytes are at the dialog's
    // server, then advance one service period so the timer takes them. Were the clock moved first,
    // the tick could find nothing and the record would stay unhandled.
    void EngineSends(const ByteArray& bytes) {
        ASSERT_TRUE(engine.send(bytes));
        ASSERT_TRUE(eventually([&] { return dialog.Servers().ConsoleHasData(); }));
        test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
    }
    void EngineEvent(int code, std::vector<std::uint8_t> data) { EngineSends(EventMessage::withBytes(code, data).encode()); }
    // Looks at the picture's own style bit, so the answer does not depend on whether a parent
    // window is visible.
    bool Shown(UINT bitmap) { return (dialog.StatusPicture(bitmap)->GetStyle() & WS_VISIBLE) != 0; }
    // The result follows the order of this id list, in which 3455 and 3813 come before 3445.
    // Expected lists must be written the same way, as in 3813, 3447, 3452, 3456.
    std::vector<UINT> PicturesShown() {
        std::vector<UINT> shown;
        for (UINT id : {3455u, 3813u, 3445u, 3446u, 3447u, 3448u, 3449u, 3450u, 3451u, 3452u, 3453u, 3454u, 3456u, 3457u,
                        3859u, 3871u, 3872u})
            if (Shown(id)) shown.push_back(id);
        return shown;
    }
    // The page record goes the same way as in EngineSends: sent, awaited at the server, then taken
    // by one service tick. On return the dialog has had its chance to switch.
    void EngineChoosesPage(int page) {
        PageMessage message;
        message.page = page;
        ASSERT_TRUE(engine.send(message.encode()));
        ASSERT_TRUE(eventually([&] { return dialog.Servers().ConsoleHasData(); }));
        test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
    }

    // Members are built in this order and destroyed in reverse. The clock and the suite exist
    // before the dialog, the pages outlive the dialog that was given pointers to them, and the
    // engine's end is the first to go.
    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    test::CFakePages pages;
    CDeskScreenDlg dialog;
    LinkClient engine{CScreenServers::kConsolePort};
};

TEST_F(MainDialogPagesTest, StartUpCreatesEveryPageHiddenAndShowsTheBackground) {
    EXPECT_EQ(dialog.GetCurrentPage(), 0);
    EXPECT_TRUE(dialog.IsBackgroundShown());
    for (const test::CFakePageBase* page : std::initializer_list<const test::CFakePageBase*>{
             &pages.eq, &pages.dyn, &pages.daw, &pages.settings, &pages.filing, &pages.recall, &pages.preamp})
        EXPECT_FALSE(page->m_bShown);
    // What a page sends on the console link (the pages are made on it: CScreenPageSet) reaches
    // DeskEngine's end as one frame, unchanged.
    const std::vector<std::uint8_t> sent = {9, 8, 7, 6, 5};
    EXPECT_TRUE(dialog.ConsoleSink()->IsOpen());
    ASSERT_TRUE(dialog.ConsoleSink()->Send(sent));
    // The frame is matched by its whole content, so other records the dialog may have sent in the
    // meantime do not disturb the check.
    EXPECT_TRUE(engine.waitFor([&](const testkit::LinkClient::Received& r) { return r.bytes == sent; },
                               testkit::kEventuallyWithin));
    EXPECT_TRUE(dialog.PageButton(CDeskScreenDlg::kRecallButton)->IsWindowVisible());
    EXPECT_FALSE(dialog.PageButton(CDeskScreenDlg::kAutomationButton)->IsWindowEnabled())
        << "until the engine reports automation";
}

TEST_F(MainDialogPagesTest, APageButtonClickedTwiceShowsThenLeavesItsPageAndTellsTheEngine) {
    struct Case {
        int button;
        int page;
        test::CFakePageBase* window;
    };
    // Page numbers do not follow the button ids: 1029 is page 5, 1030 is page 6 and 1031 is page
    // 7. Every case starts and ends on page 0, so the rows do not depend on each other.
    const Case cases[] = {{1025, 1, &pages.eq},      {1026, 2, &pages.dyn},   {1028, 3, &pages.daw},
                          {1031, 7, &pages.routing}, {3129, 12, &pages.ord},  {3176, 13, &pages.preamp},
                          {1030, 6, &pages.filing},  {1029, 5, &pages.settings}};
    std::vector<int> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Click(c.button);
        EXPECT_EQ(dialog.GetCurrentPage(), c.page);
        EXPECT_TRUE(c.window->m_bShown);
        EXPECT_EQ(ButtonsOn(), std::vector<int>{c.button});
        EXPECT_EQ(dialog.IsBackgroundShown(), c.page != 5 && c.page != 6) << "settings and filing hide it";
        Click(c.button);
        EXPECT_EQ(dialog.GetCurrentPage(), 0);
        EXPECT_FALSE(c.window->m_bShown);
        EXPECT_TRUE(ButtonsOn().empty());
        EXPECT_TRUE(dialog.IsBackgroundShown());
        // Each button adds its page and then 0 for leaving it, so the first two cases give 1, 0,
        // 2, 0 and the eight cases give sixteen records.
        expected.insert(expected.end(), {c.page, 0});
    }
    EXPECT_EQ(PagesSent(expected.size()), expected);
}

TEST_F(MainDialogPagesTest, APageTheEngineChoosesSwitchesTheButtonsAndIsNotEchoed) {
    Click(1025);
    // The engine has page 1 from the click and now chooses 2 itself. The dialog must switch as if
    // 1026 had been clicked, yet send no page 2 back.
    EngineChoosesPage(2);
    EXPECT_EQ(dialog.GetCurrentPage(), 2);
    EXPECT_FALSE(pages.eq.m_bShown);
    EXPECT_TRUE(pages.dyn.m_bShown);
    EXPECT_EQ(ButtonsOn(), std::vector<int>{1026});
    EXPECT_EQ(PagesSent(1), std::vector<int>{1}) << "only the click was reported";
}

TEST_F(MainDialogPagesTest, TheTwoTrackPageOverTheSettingsKeepsBothButtons) {
    Click(1029);
    Click(1027);
    EXPECT_EQ(dialog.GetCurrentPage(), 10);
    EXPECT_EQ(ButtonsOn(), (std::vector<int>{1027, 1029}));
    EXPECT_TRUE(pages.settings.m_bShown);
    EXPECT_TRUE(pages.twoTrack.m_bShown);
    EXPECT_EQ(pages.log.With("2T.ShowExtended").back(), "2T.ShowExtended(false)");
    Click(1027);
    EXPECT_EQ(dialog.GetCurrentPage(), 5);
    EXPECT_EQ(ButtonsOn(), std::vector<int>{1029});
    EXPECT_FALSE(pages.twoTrack.m_bShown);

    // The settings button is still on, so this click turns it off and leads to page 0. That is the
    // 0 between 5 and 4 in the pages sent, and it is what makes the next click open page 4 instead
    // of page 10.
    Click(1029);
    Click(1027);
    EXPECT_EQ(dialog.GetCurrentPage(), 4) << "alone it is the extended 2-track page";
    EXPECT_EQ(pages.log.With("2T.ShowExtended").back(), "2T.ShowExtended(true)");
    EXPECT_EQ(PagesSent(5), (std::vector<int>{5, 10, 5, 0, 4}));
}

TEST_F(MainDialogPagesTest, RecallFollowsTheEnginesPermission) {
    Click(CDeskScreenDlg::kRecallButton);
    EXPECT_EQ(dialog.GetCurrentPage(), 6) << "not enabled: the recall button is the filing button";
    EXPECT_EQ(ButtonsOn(), std::vector<int>{CDeskScreenDlg::kFilingButton});

    RecallCommandMessage enable;
    // Action 0 is the engine's permission. Once the tick has handled it, the same recall button
    // that led to page 6 above leads to page 9.
    enable.action = 0;
    ASSERT_TRUE(engine.send(enable.encode()));
    ASSERT_TRUE(eventually([&] { return dialog.Servers().ConsoleHasData(); }));
    test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
    ASSERT_TRUE(dialog.IsRecallEnabled());

    pages.log.Clear();
    Click(CDeskScreenDlg::kRecallButton);
    EXPECT_EQ(dialog.GetCurrentPage(), 9);
    EXPECT_TRUE(pages.recall.m_bShown);
    EXPECT_FALSE(pages.filing.m_bShown);
    const auto commands = pages.log.With("Recall.SendRecallCommand");
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "Recall.SendRecallCommand(2, 0)");

    // The fake is marked as running by hand; the click on another page then has to stop it with
    // command 4.
    pages.recall.SetRecallActive(true);
    pages.log.Clear();
    Click(1026);
    const auto& lines = pages.log.Lines();
    const auto stop = std::find(lines.begin(), lines.end(), "Recall.SendRecallCommand(4, -1)");
    const auto shown = std::find(lines.begin(), lines.end(), "Dyn.Show(5)");
    // Both lines must be found before they are compared. If the Show line were missing, its
    // iterator would be the end and the order check would pass for nothing.
    ASSERT_NE(stop, lines.end());
    ASSERT_NE(shown, lines.end());
    EXPECT_LT(stop, shown) << "recall stops before the new page shows";
    EXPECT_FALSE(pages.recall.IsRecallActive());
    EXPECT_EQ(ButtonsOn(), std::vector<int>{1026});
}

TEST_F(MainDialogPagesTest, OtherWindowsChoosePagesAndLockTheButtons) {
    const UINT fromBravik = RegisterWindowMessage(MessageName::FROMBravikMessage);
    // This message carries a code in wParam and the page in lParam, whereas WM_PAGE_SELECT below
    // has the page in wParam.
    dialog.SendMessage(fromBravik, 1, 3);
    EXPECT_EQ(dialog.GetCurrentPage(), 0) << "only code 0 chooses a page";
    dialog.SendMessage(fromBravik, 0, 3);
    EXPECT_EQ(dialog.GetCurrentPage(), 3);
    EXPECT_EQ(ButtonsOn(), std::vector<int>{1028});
    dialog.SendMessage(CDeskScreenDlg::WM_PAGE_SELECT, 2, 0);
    EXPECT_EQ(dialog.GetCurrentPage(), 2);
    // Unlike a page the engine chose, pages chosen by other windows are reported to it. The
    // message with code 1 leaves no record.
    EXPECT_EQ(PagesSent(2), (std::vector<int>{3, 2}));

    dialog.SendMessage(CDeskScreenDlg::WM_ENABLE_PAGE_BUTTONS, 0, 0);
    for (const int id : CDeskScreenDlg::kPageButtonIds) {
        const bool stays = id == CDeskScreenDlg::kRecallButton || id == CDeskScreenDlg::kDiagnosticsButton;
        EXPECT_EQ(dialog.PageButton(id)->IsWindowEnabled() != FALSE, stays) << id;
    }
}

TEST_F(MainDialogPagesTest, TheConverterStatusStripFollowsTheConfigurator) {
    pages.configurator.m_bShowStatus = true;
    pages.configurator.m_nMadi = 1;
    pages.configurator.m_nSync = 2;
    pages.configurator.m_nRate = 3;
    pages.configurator.m_bLocked = true;
    ConverterStatusMessage status;
    // The same status record is sent three times in this test while the fake configurator's fields
    // change in between. The pictures follow those fields, and the record is what makes the dialog
    // look at them again.
    EngineSends(status.encode());
    EXPECT_TRUE(dialog.IsStatusStripOn());
    EXPECT_EQ(PicturesShown(), (std::vector<UINT>{3813, 3447, 3452, 3456}));
    CRect indicator;
    dialog.StatusPicture(3859)->GetWindowRect(&indicator);
    // GetWindowRect gives screen coordinates; converted to the dialog's client area, the top reads
    // 62 with the strip shown and 1 without it, wherever the dialog stands.
    dialog.ScreenToClient(&indicator);
    EXPECT_EQ(indicator.top, 62) << "the DAW Active indicator moves below the strip";

    pages.configurator.m_nRate = -1;
    pages.configurator.m_bLocked = false;
    EngineSends(status.encode());
    EXPECT_EQ(PicturesShown(), (std::vector<UINT>{3813, 3447, 3457})) << "no rate selected: no rate picture";

    // The point (250, 20) lies on the strip while it is shown. The same double-click is repeated
    // after the strip is gone, and the count must then still be 1.
    dialog.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(250, 20));
    EXPECT_EQ(pages.log.With("Configurator.ShowConfigurator").size(), 1u);

    pages.configurator.m_bShowStatus = false;
    EngineSends(status.encode());
    EXPECT_FALSE(dialog.IsStatusStripOn());
    EXPECT_TRUE(PicturesShown().empty());
    dialog.StatusPicture(3859)->GetWindowRect(&indicator);
    dialog.ScreenToClient(&indicator);
    EXPECT_EQ(indicator.top, 1);
    dialog.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(250, 20));
    EXPECT_EQ(pages.log.With("Configurator.ShowConfigurator").size(), 1u) << "no strip, no configurator";
}

TEST_F(MainDialogPagesTest, EngineEventsDriveTheAutomationButtonAndTheIndicators) {
    struct Case {
        int code;
        std::vector<std::uint8_t> data;
        std::vector<UINT> shown;
    };
    // The cases run on one dialog, so each also shows that the picture before it went out. Event
    // 38 lights 3859 for any non-zero byte, 2 as well as 1. In event 41 the first byte switches
    // the indicator on and the second picks 3871 or 3872; with a first byte of 0 the second does
    // not matter.
    const Case cases[] = {
        {38, {1}, {3859}},        {38, {0}, {}},          {41, {1, 0}, {3871}},
        {41, {1, 1}, {3872}},     {41, {0, 1}, {}},       {38, {2}, {3859}},
    };
    for (const Case& c : cases) {
        EngineEvent(c.code, c.data);
        EXPECT_EQ(PicturesShown(), c.shown) << c.code << " " << int(c.data[0]);
    }
    EXPECT_FALSE(dialog.PageButton(CDeskScreenDlg::kAutomationButton)->IsWindowEnabled());
    // The two events differ in their second byte alone: 1 enables the button, 0 disables it again.
    EngineEvent(1, {0, 1});
    EXPECT_TRUE(dialog.PageButton(CDeskScreenDlg::kAutomationButton)->IsWindowEnabled()) << "DAW automation";
    EXPECT_EQ(pages.log.With("Settings.SetDawMode").back(), "Settings.SetDawMode(0)");
    EngineEvent(1, {0, 0});
    EXPECT_FALSE(dialog.PageButton(CDeskScreenDlg::kAutomationButton)->IsWindowEnabled());
}

TEST_F(MainDialogPagesTest, ThePluginLinksEventLightsTheTimecodeStripsIndicatorAtOnce) {
    const CDoubleBufferedStatic& indicator = dialog.TimecodeWindow().GetPluginIndicator();
    // Each record is handled at the service tick that takes it, long before the strip's 10 s look.
    for (const std::uint8_t on : {1, 0, 3}) {
        // The value 3 stands for any non-zero byte: it lights the indicator just as 1 does, right
        // after 0 has put it out.
        EngineEvent(49, {on});
        EXPECT_EQ(indicator.IsWindowVisible() != FALSE, on != 0) << int(on);
    }
}

TEST_F(MainDialogPagesTest, ALoadedSnapshotIsReportedOnlyToAnEngineThatAskedWithinAMinute) {
    // With the choice remembered, the end of a load opens no tick box, and the auto-start value
    // alone decides whether recall starts.
    pages.recall.SetRememberChoice(1);
    struct Case {
        std::uint64_t after;  // ms from the engine's request to the load's end
        int autoStart;
        bool reported;
        const char* report;
        int page;
    };
    // The limit is one minute from the request: 59000 ms is still reported, 61000 ms is not. The
    // auto-start case comes last because it leaves the dialog on page 9, while the others expect
    // page 0.
    const Case cases[] = {
        {59000, 0, true, "Snapshot Loaded Successfully", 0},
        {61000, 0, false, "", 0},
        {1000, 1, true, "Snapshot Loaded, Recall is ready now...", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        pages.recall.SetAutoStart(c.autoStart);
        EngineEvent(47, {'m', 'i', 'x', 0});
        // Marks where this case's records begin. The engine keeps what it received in earlier
        // cases, and without the mark the first case's report would count for the second.
        const std::size_t before = engine.receivedCount();
        time.clock().advance(std::chrono::milliseconds(c.after));
        dialog.SendMessage(CDeskScreenDlg::WM_STATUS_CODE, 2, 0);
        EXPECT_EQ(dialog.StatusDialog()->StatusText(), "Snapshot Loaded Successfully");
        EXPECT_EQ(dialog.GetCurrentPage(), c.page) << "recall starts only when asked to after a load";
        std::optional<EventMessage> report;
        // A report that is due gets up to 10 s and ends the wait as soon as it comes. One that
        // must not come can only be waited out, so that case spends 300 ms before its absence is
        // checked.
        eventually([&] {
            for (const auto& r : engine.received()) {
                if (r.index < before) continue;
                if (auto event = EventMessage::decode(r.bytes); event && event->code == 48) report = *event;
            }
            return report.has_value();
        }, std::chrono::milliseconds(c.reported ? 10000 : 300));
        ASSERT_EQ(report.has_value(), c.reported);
        if (report) {
            EXPECT_EQ(report->wideText(), AnsiToWide(c.report));
        }
    }
}

TEST_F(MainDialogPagesTest, TheSnapshotTickBoxAsksWhetherToStartRecallAndKeepsTheTick) {
    // The operator's hands on the box while it runs modally: the tick first, then an answer.
    bool asked = false;
    // Must be called before the message that opens the box, because that SendMessage does not
    // return until the box is answered. The zero-delay shot runs inside the box's own event loop.
    // It takes tick and answer by value, as the parameters are gone by then.
    const auto answerBox = [&](bool tick, int answer) {
        asked = false;
        QTimer::singleShot(0, [&asked, tick, answer] {
            CWnd* found = CWnd::FindWindow(nullptr, "Snapshot Loaded Successfully");
            // The status dialog uses the same words as the box's title, so the window found is
            // also checked for its type. If it is not the tick box, nothing is pressed and asked
            // stays false.
            auto* box = dynamic_cast<CKorvaneMessageTickBox*>(
                found != nullptr ? CWnd::FromHandlePermanent(found->GetSafeHwnd()) : nullptr);
            if (box == nullptr) return;
            asked = true;
            CWnd* button = box->GetDlgItem(answer);
            ASSERT_NE(button, nullptr);
            if (tick) box->TickBox().SendMessage(BM_CLICK);
            button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        });
    };
    struct Case {
        bool tick;
        int answer;
        int page;      // recall (9) starts only on Yes
        int remember;  // the recall page's remember-for-this-session flag afterwards
    };
    const Case cases[] = {
        {false, res::IDC_TICK_NO, 0, 0},
        {false, res::IDC_TICK_YES, 9, 0},
        {true, res::IDC_TICK_NO, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tick << " " << c.answer);
        // The flags and the page are put back because the cases share one dialog: the Yes case
        // leaves auto-start at 1 and page 9, which would spoil the No case after it.
        pages.recall.SetRememberChoice(0);
        pages.recall.SetAutoStart(0);
        if (dialog.GetCurrentPage() != 0) EngineChoosesPage(0);
        EngineEvent(47, {'m', 'i', 'x', 0});
        const std::size_t before = engine.receivedCount();
        answerBox(c.tick, c.answer);
        dialog.SendMessage(CDeskScreenDlg::WM_STATUS_CODE, 2, 0);
        // If no box opened, the queued shot is still waiting and runs here, while the variables it
        // refers to exist.
        test::Pump();
        EXPECT_TRUE(asked) << "the tick box shows";
        EXPECT_EQ(dialog.GetCurrentPage(), c.page);
        EXPECT_EQ(IsOn(CDeskScreenDlg::kRecallButton), c.page == 9);
        EXPECT_EQ(pages.recall.GetRememberChoice(), c.remember);
        EXPECT_EQ(pages.recall.GetAutoStart(), c.answer == res::IDC_TICK_YES ? 1 : 0) << "the answer is kept";
        // The engine that asked for the load hears that recall is ready, whatever the answer.
        std::optional<EventMessage> report;
        EXPECT_TRUE(eventually([&] {
            for (const auto& r : engine.received())
                if (auto event = EventMessage::decode(r.bytes); r.index >= before && event && event->code == 48)
                    report = *event;
            return report.has_value();
        }, std::chrono::seconds(10)));
        if (report) {
            EXPECT_EQ(report->wideText(), AnsiToWide("Snapshot Loaded, Recall is ready now..."));
        }
    }
    // Remembered: the next load asks nothing and starts no recall unless told to.
    EngineChoosesPage(0);
    pages.recall.SetRememberChoice(1);
    pages.recall.SetAutoStart(0);
    // Yes is lined up on purpose: had a box opened, it would have set asked and moved the dialog
    // to page 9, so both checks below would fail.
    answerBox(false, res::IDC_TICK_YES);
    dialog.SendMessage(CDeskScreenDlg::WM_STATUS_CODE, 2, 0);
    test::Pump();
    EXPECT_FALSE(asked);
    EXPECT_EQ(dialog.GetCurrentPage(), 0);
}

TEST_F(MainDialogPagesTest, AHiddenStatusStopsItsTimeOutAndDots) {
    CStatusDlg& status = *dialog.StatusDialog();
    // Each hide ends the busy state of the show before it; the next show without timers (the
    // file operations) neither times out nor animates.
    struct Case {
        int code;
        LPARAM argument;
    };
    // Two ways to hide the status: code 6, and code 5 with argument 0. Code 5 with argument 1
    // shows it without timers.
    const Case hides[] = {{6, 0}, {5, 0}};
    for (const Case& hide : hides) {
        SCOPED_TRACE(hide.code);
        dialog.SendMessage(CDeskScreenDlg::WM_STATUS_CODE, 3, 1);  // saving: time-out and dots run
        EXPECT_TRUE(status.IsWindowVisible());
        dialog.SendMessage(CDeskScreenDlg::WM_STATUS_CODE, hide.code, hide.argument);
        EXPECT_FALSE(status.IsWindowVisible());
        dialog.SendMessage(CDeskScreenDlg::WM_STATUS_CODE, 5, 1);
        // Goes one second past the time-out. A timer left over from the saving status would by now
        // have changed the text or brought up the OK button, and leftover dots would break the
        // exact text comparison.
        test::AdvanceTimers(time, CStatusDlg::kTimeoutMs + 1000);
        EXPECT_EQ(status.ShownText(), "Processing Files/Folders");
        EXPECT_FALSE(status.OkButton().IsWindowVisible());
        dialog.SendMessage(CDeskScreenDlg::WM_STATUS_CODE, 5, 0);
    }
}

TEST_F(MainDialogPagesTest, KeysWalkTheRecallOnlyWhileItRuns) {
    // Hands the key straight to PreTranslateMessage, so neither focus nor a message loop plays a
    // part. True means the dialog used the key up itself.
    const auto key = [&](int vk) {
        MSG msg{};
        msg.hwnd = dialog.GetSafeHwnd();
        msg.message = WM_KEYDOWN;
        msg.wParam = static_cast<WPARAM>(vk);
        return dialog.PreTranslateMessage(&msg) != FALSE;
    };
    EXPECT_TRUE(key(VK_ESCAPE)) << "Escape never closes the screen";
    key(VK_TAB);  // no recall: the dialog's own handling
    key(VK_RIGHT);
    EXPECT_TRUE(pages.log.With("Recall.").empty()) << "no recall runs: the keys leave it alone";

    pages.recall.SetRecallActive(true);
    pages.log.Clear();
    EXPECT_TRUE(key(VK_TAB));
    EXPECT_EQ(pages.log.With("Recall.ToggleSelectMode").size(), 1u);
    EXPECT_TRUE(key(VK_RIGHT));
    EXPECT_FALSE(pages.log.With("Recall.SendRecallCommand(3,").empty()) << "the next strip is selected";
    EXPECT_TRUE(key(VK_RETURN));
    // Enter ends the recall with command 4, -1, the same one sent when another page is opened
    // during a recall.
    EXPECT_FALSE(pages.recall.IsRecallActive()) << "Enter stops the recall";
    EXPECT_EQ(pages.log.With("Recall.SendRecallCommand").back(), "Recall.SendRecallCommand(4, -1)");
}

TEST_F(MainDialogPagesTest, TheAutomationButtonUnderDawAutomationNamesTheConfiguredAutomation) {
    std::vector<std::string> texts;
    CMessageBox::SetAnswerer([&](const MessageBoxRequest& r) -> std::optional<int> {
        texts.push_back(r.text);
        return r.defaultId;
    });
    EngineEvent(1, {0, 1});
    for (const int type : {2, 1}) {
        // The setting is written between the clicks with no event in between, so the differing
        // texts show that it is read at the click: type 2 names the Control Plugin, type 1 the
        // Active Faders.
        CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "AutomationType", type);
        Click(CDeskScreenDlg::kAutomationButton);
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].starts_with("Korvane Automation is set to Korvane Control Plugin.")) << texts[0];
    EXPECT_TRUE(texts[1].starts_with("Korvane Automation is set to Active Faders (DAW).")) << texts[1];
    EXPECT_TRUE(ButtonsOn().empty()) << "a push button: no page changes";
}

TEST_F(MainDialogPagesTest, TheTimecodeMessageReachesTheTimecodeWindow) {
    const UINT timecode = RegisterWindowMessage(MessageName::TimecodeMessage);
    EXPECT_TRUE(IsWindow(dialog.TimecodeWindow().GetSafeHwnd()));
    EngineEvent(1, {1, 0});  // DAW automation on: the strip may show LTC
    dialog.TimecodeWindow().SetMode(CTimeCodeWindow::kLtc, false, false);
    ASSERT_EQ(dialog.TimecodeWindow().GetSourceMode(), CTimeCodeWindow::kLtc);
    CTCode position;
    position.SetTime(1, 2, 3, 4);
    // The whole position travels packed in lParam. 1, 2, 3, 4 are hours, minutes, seconds and
    // frames, with a space before the frames on the display.
    dialog.SendMessage(timecode, 0, static_cast<LPARAM>(position.GetValue()));
    EXPECT_EQ(dialog.TimecodeWindow().GetDisplay().ShownText(), u"01:02:03 04");
}

}  // namespace
}  // namespace korvane
