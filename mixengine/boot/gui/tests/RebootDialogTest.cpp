// The reboot dialog against the console link simulator's file server: the console programs it
// starts first and its wait for them (off the window's thread), the report files' new text in the subsystem lists and the
// main list, the software in use, the blinking warning, the end on the readiness phrase, the poll
// errors, its size on the screen, and how it looks.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "framework/controls/ListBox.h"
#include "framework/controls/ProgressCtrl.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Rect.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "mixengine/base/EngineNames.h"
#include "mixengine/boot/BootResources.h"
#include "mixengine/boot/RebootDialog.h"
#include "mixengine/boot/gui/tests/BootTestSupport.h"
#include "mixengine/console/FlashSettings.h"
#include "platform/process/ProcessTable.h"
#include "platform/sync/NamedEvent.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ConsoleTypeFor.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/IdleChildInstall.h"

namespace korvane {
namespace {

using boottest::BootSetup;
using boottest::BootSuite;
using testkit::ConsoleFileServer;
using Lines = std::vector<std::string>;

Lines LinesOf(const CWnd& dialog, int id) {
    Lines lines;
    auto* list = dynamic_cast<CListBox*>(dialog.GetDlgItem(id));
    if (list == nullptr) return {"(no list " + std::to_string(id) + ")"};
    for (int i = 0; i < list->GetCount(); ++i) {
        std::string line;
        list->GetText(i, line);
        lines.push_back(line);
    }
    return lines;
}

// The dialog's wait for the console has started: the programs are up and the link attached.
bool CountdownStarted(const CWnd& dialog, int wait) {
    auto* bar = dynamic_cast<CProgressCtrl*>(dialog.GetDlgItem(CRebootDialog::kCountdownBar));
    if (bar == nullptr) return false;
    int lower = -1;
    int upper = -1;
    bar->GetRange(lower, upper);
    return lower == 0 && upper == wait;
}

// Pumps the window's messages until the condition holds: a poll's answer comes from the
// dialog's watch thread.
bool Shows(const std::function<bool()>& condition) {
    return testkit::eventually([&] {
        test::Pump();
        return condition();
    });
}

bool Visible(const CWnd& dialog, int id) {
    const CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr && item->IsWindowVisible();
}

void SetRebootMode(bool on) {
    ServerSettings settings;
    ReadServerSettings(settings);
    settings.MixEngineReboot = on;
    WriteServerSettings(settings);
}

// The part of the picture a control covers.
QImage Part(const QImage& picture, const CWnd& dialog, int id) {
    CRect r;
    dialog.GetDlgItem(id)->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return picture.copy(r.left, r.top, r.Width(), r.Height());
}

// Whether the image holds the colour (give or take the display's rounding).
bool Holds(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(image.pixelColor(x, y).red() - colour.red()) <= 2 &&
                std::abs(image.pixelColor(x, y).green() - colour.green()) <= 2 &&
                std::abs(image.pixelColor(x, y).blue() - colour.blue()) <= 2)
                return true;
    return false;
}

void Keep(const QImage& picture, const std::string& name) {
    if (const char* keep = std::getenv("KORVANE_TEST_PICTURES")) picture.save(QString(keep) + "/" + name.c_str());
}

class RebootDialogTest : public ::testing::Test {
protected:
    // Moves the clock in steps of 100 ms, so that every timer fires as often as it would.
    void Advance(int ms) {
        for (int done = 0; done < ms; done += 100) test::AdvanceTimers(suite.time(), 100);
    }

    RebootDialogTest() {
        CMonitors::Install(MonitorLayout::Single(1280, 1024));
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            boxes.push_back(request.text);
            return IDOK;
        });
    }
    ~RebootDialogTest() override {
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }

    // Made, then the clock moves until the dialog's wait has started (the link is cleared, drained
    // until quiet, on the way).
    void Create(CRebootDialog& dialog, int wait) {
        ASSERT_TRUE(dialog.Create(CRebootDialog::IDD, nullptr));
        const auto moving = suite.time().moveInBackground();
        ASSERT_TRUE(Shows([&] { return CountdownStarted(dialog, wait); }));
    }

    BootSuite suite{BootSetup{.consoleType = 4}};
    std::vector<std::string> boxes;
};

TEST_F(RebootDialogTest, StartsTheConsoleProgramWhenInstalledElseLogsItAndWaitsBoundedForIt) {
    struct Case {
        const char* what;
        int consoleType;
        bool fileServer;   // the console's own file server is not used (link entry 2 not looped back)
        bool panelMapper;  // the assignment program is asked for
        bool installed;
        bool staleCopy;    // a copy of the program runs already
        bool signalled;    // the program sets the file keeper's event once it runs
        std::string program;
        bool refused;      // the assignment program is not supported on this console
    };
    const Case cases[] = {
        {"the PC file server, installed: started, then the wait runs out", 4, true, false, true, false, false,
         "FileKeeper", false},
        {"the PC file server, installed, sets its event: the wait ends at once", 4, true, false, true, false, true,
         "FileKeeper", false},
        {"the PC file server, not installed: its start is logged, the wait runs out", 4, true, false, false, false,
         false, "FileKeeper", false},
        {"the assignment program of a type-2 console", 2, false, true, true, false, false, "PanelMapperPXT", false},
        {"the assignment program of a type-3 console, a stale copy ended first", 3, false, true, true, true, false,
         "PanelMapper", false},
        {"no assignment program for a type-4 console: the box, and nothing else", 4, false, true, true, false, false,
         "PanelMapperPXT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        const testkit::ConsoleTypeFor type(c.consoleType);
        ServerSettings settings;
        ReadServerSettings(settings);
        settings.LinkLoopback[2] = !c.fileServer;
        settings.PanelMapperEnable = c.panelMapper;
        settings.PanelMapperLoopback = false;
        settings.SlotPlannerEnable = false;
        WriteServerSettings(settings);
        if (c.installed)
            testkit::Install(c.program, "C:\\bravik\\");
        else
            std::filesystem::remove(platform::SuiteRoot::mapPath("C:\\bravik\\" + c.program));
        pid_t stale = 0;
        if (c.staleCopy) {
            const auto started =
                platform::ProcessTable::start(c.program, {}, platform::SuiteRoot::mapPath("C:\\bravik\\"));
            ASSERT_TRUE(started.has_value());
            stale = *started;
        }
        const unsigned connectionsBefore = suite.simulator().state().dataConnections;
        testkit::EventLogCapture log;

        CRebootDialog dialog(false, 1, nullptr);
        const std::uint64_t start = suite.time().now();
        // The clock stands still: the window is made and runs while the program's wait goes on.
        ASSERT_TRUE(dialog.Create(CRebootDialog::IDD, nullptr));
        std::uint64_t made = 0;
        if (!c.refused) {
            if (c.installed) {
                EXPECT_TRUE(testkit::eventually([&] { return !testkit::Running(c.program).empty(); }));
            }
            test::Pump();
            EXPECT_FALSE(CountdownStarted(dialog, 1)) << "the wait for the program is still on";
            EXPECT_EQ(suite.simulator().state().dataConnections, connectionsBefore) << "not attached before it ends";
            if (c.signalled)
                platform::NamedEvent::create(engine_names::FileKeeperEventName, platform::ResetMode::Manual, false)
                    .set();
            const auto moving = suite.time().moveInBackground();
            EXPECT_TRUE(Shows([&] { return CountdownStarted(dialog, 1); }));
            made = suite.time().now() - start;
        }

        const std::vector<pid_t> running = testkit::Running(c.program);
        if (c.refused) {
            EXPECT_EQ(boxes, std::vector<std::string>{std::string(CRebootDialog::kUnsupportedAssignText)});
            EXPECT_TRUE(running.empty()) << "nothing started";
            dialog.ShowWindow(SW_SHOW);  // as the modal run shows it
            EXPECT_TRUE(Visible(dialog, IDCANCEL)) << "Exit is the way out";
            Advance(5000);
            EXPECT_TRUE(LinesOf(dialog, CRebootDialog::kMainList).empty()) << "no timers";
            EXPECT_EQ(suite.simulator().state().dataConnections, connectionsBefore) << "no link";
        } else {
            EXPECT_TRUE(boxes.empty());
            if (c.installed) {
                EXPECT_TRUE(testkit::eventually([&] {
                    const std::vector<pid_t> now = testkit::Running(c.program);
                    return now.size() == 1 && now[0] != stale;
                })) << "one new copy";
                EXPECT_FALSE(log.contains("not installed"));
            } else {
                EXPECT_TRUE(running.empty());
                EXPECT_TRUE(log.contains("The console program C:\\bravik\\" + c.program + " is not installed: not started"));
            }
            if (c.signalled) {
                EXPECT_LT(made, 20000u) << "the event ended the wait";
            } else {
                EXPECT_GE(made, 20000u) << "the wait for the event ran out after its 20 seconds";
            }
            EXPECT_GT(suite.simulator().state().dataConnections, connectionsBefore) << "then attached to the link";
            EXPECT_FALSE(Visible(dialog, IDCANCEL));
        }
        dialog.DestroyWindow();
        for (const pid_t pid : testkit::Running(c.program)) platform::ProcessTable::kill(pid);
    }
}

TEST_F(RebootDialogTest, FollowsTheReportsIntoTheListsAndEndsOnTheHandshake) {
    SetRebootMode(true);
    ConsoleFileServer& console = suite.simulator().fileServer();
    console.InstallSoftware("V7", "live set", "BUILD IS 4711:rest");
    console.UseSoftware("V7");
    console.PutText("Engineering\\SCS", "file server started\r\n");
    console.GrowOnSize("Engineering\\Reports dump",
                       {"SCS>disk mounted\r\nSPS>card 3 FAILED self test\n",
                        "IOS tested\nACS>Allocation booted ok\nACS>one\nACS>two\nACS>three\n",
                        "CPS>Waiting For LR Handshake\n"});

    CRebootDialog dialog(false, 5, nullptr);
    Create(dialog, 5);
    EXPECT_FALSE(Visible(dialog, IDCANCEL)) << "no Exit before the console's reports are there";
    EXPECT_FALSE(Visible(dialog, CRebootDialog::kWarning));
    EXPECT_TRUE(Visible(dialog, CRebootDialog::kPleaseWait));

    Advance(5000);
    EXPECT_TRUE(LinesOf(dialog, CRebootDialog::kMainList).empty()) << "no poll before the wait is over";
    Advance(2000);
    const Lines first{"Currently running V7 (live set)", "Version : 4711", "card 3 FAILED self test"};
    EXPECT_TRUE(Shows([&] { return LinesOf(dialog, CRebootDialog::kMainList) == first; }))
        << testing::PrintToString(LinesOf(dialog, CRebootDialog::kMainList));
    EXPECT_EQ(LinesOf(dialog, CConsoleReportLines::kFileServerList), (Lines{"disk mounted", "file server started"}));
    EXPECT_EQ(LinesOf(dialog, CConsoleReportLines::kSspList), (Lines{"card 3 FAILED self test"}));
    EXPECT_TRUE(Visible(dialog, IDCANCEL));
    EXPECT_TRUE(dialog.SspErrorsSeen());
    EXPECT_FALSE(Visible(dialog, CRebootDialog::kPleaseWait)) << "the countdown is over";

    const QImage picture = test::WidgetOf(dialog)->grab().toImage();
    Keep(picture, "reboot-dialog.png");
    EXPECT_TRUE(Holds(Part(picture, dialog, CRebootDialog::kPicture), QColor(0, 0, 128))) << "the console picture";
    EXPECT_TRUE(Holds(Part(picture, dialog, 40002), QColor(40, 110, 200))) << "the file server's icon";
    EXPECT_TRUE(Holds(Part(picture, dialog, 40005), QColor(190, 40, 40))) << "the SSP cards' icon";

    // The warning blinks opposite to the rebooting line; the second tick brings the next poll.
    for (int tick = 0; tick < 2; ++tick) {
        Advance(1000);
        EXPECT_NE(Visible(dialog, CRebootDialog::kWarning), Visible(dialog, CRebootDialog::kRebooting));
    }
    EXPECT_TRUE(Shows([&] { return LinesOf(dialog, CRebootDialog::kMainList).size() == 5; }));
    const Lines main = LinesOf(dialog, CRebootDialog::kMainList);
    EXPECT_EQ(Lines(main.begin() + 3, main.end()), (Lines{"Audio subsystem ready.", "Automation system ready."}));
    EXPECT_EQ(LinesOf(dialog, CConsoleReportLines::kAutomationList), (Lines{"one", "two", "three"}))
        << "three lines at most, the newest";
    EXPECT_TRUE(dialog.IsWindowVisible());

    Advance(2000);
    EXPECT_TRUE(Shows([&] { return !dialog.IsWindowVisible(); }));
    EXPECT_EQ(LinesOf(dialog, CRebootDialog::kMainList).back(), "Desk is ready for MixEngine.");
    EXPECT_EQ(LinesOf(dialog, CConsoleReportLines::kConsoleList), (Lines{"Waiting For LR Handshake"}));
    EXPECT_FALSE(dialog.IsWindowVisible()) << "ended with OK";
    dialog.DestroyWindow();
}

TEST_F(RebootDialogTest, OutsideRebootModeTheAllocationEndsItAndAFlashBootIsSaid) {
    SetRebootMode(false);
    CLocalMachineRegistryObject().WriteDword(CFlashSettings::kKey, "Mask", 2);
    ConsoleFileServer& console = suite.simulator().fileServer();
    console.GrowOnSize("Engineering\\Reports dump", {"waiting for lr handshake\n", "Mix setup allocated\n"});
    CRebootDialog dialog(false, 1, nullptr);
    Create(dialog, 1);
    Advance(1000);
    Advance(2000);
    std::string text;
    EXPECT_TRUE(Shows([&] {
        dialog.GetDlgItemText(CRebootDialog::kRebooting, text);
        return text == CRebootDialog::kPressExit && LinesOf(dialog, CRebootDialog::kMainList).size() == 2;
    })) << text;
    EXPECT_TRUE(dialog.IsWindowVisible()) << "the handshake alone does not end it";
    Advance(2000);
    EXPECT_TRUE(Shows([&] { return !dialog.IsWindowVisible(); }));
    EXPECT_EQ(LinesOf(dialog, CRebootDialog::kMainList),
              (Lines{"Currently booting from FLASH RAM.", "The software on the hard disk will be ignored.",
                     "Desk has allocated and is ready."}));
    dialog.DestroyWindow();
}

TEST_F(RebootDialogTest, FailedPollsAreListedAndTheTwentyFirstInARowShowsTheBox) {
    CRebootDialog dialog(false, 1, nullptr);
    Create(dialog, 1);
    suite.simulator().stop();
    Advance(1000);
    for (int poll = 0; poll < 20; ++poll) {
        Advance(2000);
        ASSERT_TRUE(Shows([&] { return dialog.GetErrorCount() == poll + 1; })) << poll;
    }
    EXPECT_TRUE(boxes.empty());
    const Lines main = LinesOf(dialog, CRebootDialog::kMainList);
    ASSERT_GE(main.size(), 2u);
    EXPECT_EQ(main[0], CRebootDialog::kCannotAccess);
    EXPECT_EQ(main[1].rfind("Error", 0), 0u);
    Advance(2000);
    ASSERT_TRUE(Shows([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0], CRebootDialog::kAccessBoxText);
    EXPECT_TRUE(Visible(dialog, IDCANCEL)) << "the operator can leave";
    Advance(2000);
    EXPECT_TRUE(Shows([&] { return boxes.size() == 2; })) << "polling goes on, and so does the box";
    dialog.DestroyWindow();
}

TEST_F(RebootDialogTest, WithoutALinkItSaysSoAndOffersExit) {
    suite.simulator().stop();
    CRebootDialog dialog(false, 2, nullptr);
    Create(dialog, 2);
    Advance(2000);
    EXPECT_EQ(LinesOf(dialog, CRebootDialog::kMainList), (Lines{std::string(CRebootDialog::kNotAttached)}));
    EXPECT_TRUE(Visible(dialog, IDCANCEL));
    dialog.DestroyWindow();
}

TEST_F(RebootDialogTest, CoversThePrimaryScreenOrHalfOfADoubleWideOne) {
    struct Case {
        const char* what;
        MonitorLayout layout;
        int width;
        int height;
    };
    const Case cases[] = {
        {"one screen twice as wide as high", MonitorLayout::Single(2048, 1024), 1024, 1024},
        {"one ordinary screen", MonitorLayout::Single(1280, 1024), 1280, 1024},
        {"two screens", MonitorLayout::Several({RECT{0, 0, 1600, 1200}, RECT{1600, 0, 3200, 1200}}), 1600, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMonitors::Install(c.layout);
        CRebootDialog dialog(false, 25, nullptr);
        Create(dialog, 25);
        CRect r;
        dialog.GetWindowRect(&r);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.Width(), c.width);
        EXPECT_EQ(r.Height(), c.height);
        // The children grew with it: the main list's right edge keeps its share of the width.
        CRect list;
        dialog.GetDlgItem(CRebootDialog::kMainList)->GetWindowRect(&list);
        EXPECT_NEAR(static_cast<double>(list.right) / r.Width(), 414.0 / 428.0, 0.02);
        Keep(test::WidgetOf(dialog)->grab().toImage(), std::string("reboot-dialog-") + std::to_string(c.width) + ".png");
        dialog.DestroyWindow();
    }
}

}  // namespace
}  // namespace korvane
