// The page set makes every page on the links it is given: what a page sends reaches the console
// link, and the speaker set the settings page selects reaches the monitor-select link.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/core/ScreenPageSet.h"
#include "deskscreen/pages/settings/ExitTarget.h"
#include "deskscreen/pages/settings/SettingsBkgndWindow.h"
#include "deskscreen/pages/tests/MemoryPageSink.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// None of these tests leads to an exit.
class NoExit : public CExitTarget {
public:
    // Adds a non-fatal failure, so a page that asks to exit fails the running test while the
    // checks after it still run.
    BOOL BeginExit(int, CWnd*) override {
        ADD_FAILURE() << "an exit was asked for";
        return FALSE;
    }
};

// Members are built from the top down and destroyed in reverse. The suite therefore stands before
// anything else is made, and the pages, built last on the two sinks and the exit target, go first.
class ScreenPageSetTest : public ::testing::Test {
protected:
    testkit::ScopedSuite suite;
    test::CMemoryPageSink console;
    test::CMemoryPageSink monitor;
    NoExit exit;
    CScreenPageSet pages{console, monitor, exit};
};

TEST_F(ScreenPageSetTest, EveryPageSendsOnTheConsoleLink) {
    const struct {
        const char* page;
        std::function<bool(CScreenPageSet&)> send;
    } cases[] = {
        {"EQ", [](CScreenPageSet& p) { return p.EqModule().SendLinkCommand(1); }},
        {"dynamics", [](CScreenPageSet& p) { return p.DynModule().SendLinkCommand(1); }},
        {"DAW", [](CScreenPageSet& p) { return p.Daw().SendMetersCheck(true); }},
        {"routing", [](CScreenPageSet& p) { return p.Routing().SendTable(); }},
        {"2-track", [](CScreenPageSet& p) { return p.TwoTrack().SendSwitches(); }},
        {"processing order", [](CScreenPageSet& p) { return p.ProcessingOrder().SendOrder(); }},
        {"recall",
         [](CScreenPageSet& p) {
             // The result of this call is not looked at. The lambda returns true by itself, so the
             // message found on the console sink below is what proves the recall page sent.
             p.Recall().SendRecallCommand(CRecallWnd::StartRecall, 0);
             return true;
         }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.send(pages)) << c.page;
        // Next takes the message off the sink. The Empty check after it then finds a second
        // message, and the next case starts with an empty sink.
        EXPECT_FALSE(console.Next().empty()) << c.page << " sends on the console link";
        EXPECT_TRUE(console.Empty()) << c.page << " sends one message";
    }
    // Nothing reads the monitor sink during the loop, so one check here covers all seven cases.
    EXPECT_TRUE(monitor.Empty());
}

TEST_F(ScreenPageSetTest, TheSettingsPageSelectsTheSpeakerSetOnTheMonitorLink) {
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
    CLSConsoleSettingsWindow& settings = pages.Settings();
    ASSERT_TRUE(settings.Create("", WS_CHILD, CRect(0, 97, 640, 453), &main, CConsoleSettingsWnd::kPageId));
    settings.Show(SW_SHOW);
    // The click point comes from the page's own table of places, so the test follows a changed
    // layout. A null result must stop the test, as the next line reads through it.
    const CSettingsBkgndWindow::Place* place = CSettingsBkgndWindow::Find({SettingsArea::SpeakerSet, 2});
    ASSERT_NE(place, nullptr);
    const CPoint at = place->hit.CenterPoint();
    // SendMessage returns only after the handler has run, so the sinks can be read at once without
    // waiting. The position travels in lParam, x in the low word and y in the high word.
    settings.GetSurface().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    const std::vector<std::uint8_t> sent = monitor.Next();
    ASSERT_FALSE(sent.empty());
    const auto selected = MonitorSelectMessage::decode(sent);
    ASSERT_TRUE(selected.ok());
    EXPECT_EQ(selected.value().entry, 2);
    EXPECT_TRUE(monitor.Empty()) << "only the selection goes to the monitor select";
    EXPECT_FALSE(console.Empty()) << "the set's trims go to the engine";
    // The parent window is a local and ends with this function, while the page belongs to the
    // fixture and lives longer. The child window is therefore destroyed first.
    settings.DestroyWindow();
}

TEST_F(ScreenPageSetTest, TheDispatcherDrivesEveryPageAndTheConfigurator) {
    const CScreenPages driven = pages.Pages();
    for (CScreenPage* page : pages.Windows()) {
        const std::vector<CScreenPage*> seen = {driven.pEqModule, driven.pEq4Band, driven.pRecall, driven.pDynModule,
                                                driven.pExtMon,   driven.pTwoTrack, driven.pOrd,    driven.pRouting,
                                                driven.pFiling,   driven.pDaw,      driven.pPreamp, driven.pSettings};
        // A count of 0 would mean a page that the dispatcher never drives, and 2 a page put in two
        // slots.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), page), 1);
    }
    EXPECT_EQ(driven.pConfigurator, &pages.Configurator());
}

}  // namespace
}  // namespace korvane
