// The launcher's main dialog offscreen in the test, on the manual clock, with a probe on the
// message bus: the operation table and its save handshake, the heartbeat's tray animation, the
// stop order against stand-ins of the suite's programs, the tray's commands, and messages whose
// values are outside their tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/names/ProcessNames.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Menu.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/NotifyArea.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "launcher/app/LauncherResources.h"
#include "launcher/app/RemoteKeysControllerDlg.h"
#include "launcher/app/SuiteLauncherDlg.h"
#include "platform/process/ProcessTable.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// One recorded call of the bus's post hook. The target is kept so that Broadcasts can tell a post
// to HWND_BROADCAST from one to a single window.
struct Posted {
    HWND target;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// What the dialog broadcasts to the other programs.
class BusProbe {
public:
    // The hook captures this, so the probe must stay at one address until its destructor
    // uninstalls the hook. The hook records and forwards nothing itself, and it returns true so
    // that the sender takes the post as done.
    BusProbe() {
        MessageBusHooks hooks;
        hooks.post = [this](HWND target, UINT msg, WPARAM wp, LPARAM lp) {
            std::lock_guard lock(m_mutex);
            m_posted.push_back({target, msg, wp, lp});
            return true;
        };
        CMessageBusSeam::Install(hooks);
    }
    ~BusProbe() { CMessageBusSeam::Uninstall(); }
    // (wParam, lParam) of the broadcasts of one registered message so far.
    std::vector<std::pair<WPARAM, LPARAM>> Broadcasts(std::string_view name) const {
        // A registered message has no fixed number. Registering the same name again gives the
        // number the sender got, so the records can be matched by it.
        const UINT number = RegisterWindowMessage(name);
        std::lock_guard lock(m_mutex);
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const Posted& p : m_posted)
            if (p.target == HWND_BROADCAST && p.msg == number) out.emplace_back(p.wp, p.lp);
        return out;
    }
    // Counts over all records since the probe was made or last cleared, so a test that expects a
    // second request compares with 2. Broadcasts takes the mutex itself; holding it here too would
    // deadlock, as std::mutex is not recursive.
    std::size_t SaveRequests() const {
        std::size_t n = 0;
        for (const auto& [wp, lp] : Broadcasts(MessageName::msgServiceControl))
            if (wp == static_cast<WPARAM>(ServiceControlCode::SaveNow) && lp == 0) ++n;
        return n;
    }
    // Counts posts to single windows as well as broadcasts, which lets a test show that nothing at
    // all was posted.
    std::size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_posted.size();
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_posted.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Posted> m_posted;
};

// Answers the boxes the dialog shows and keeps their texts.
class BoxAnswers {
public:
    // The answerer is one global slot. The destructor empties it and does not put an earlier
    // answerer back, so two of these must not overlap: tests that need a second answer close the
    // first object's block before they make the next.
    explicit BoxAnswers(int answer) : m_answer(answer) {
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            asked.push_back(request.text);
            defaults.push_back(request.defaultId);
            return m_answer;
        });
    }
    ~BoxAnswers() { CMessageBox::SetAnswerer(nullptr); }
    // asked and defaults grow together, so the same index in both means the same box.
    std::vector<std::string> asked;
    std::vector<int> defaults;

private:
    int m_answer;
};

// The wParam values the tests pass to OnServiceControl. kRestart and kExit begin an operation,
// kHeartbeat moves the tray animation on, and kSaved is DeskEngine's answer to a SaveNow
// broadcast.
constexpr WPARAM kRestart = 0, kExit = 1, kHeartbeat = 2, kSaved = 4;

class SuiteLauncherDlgTest : public ::testing::Test {
protected:
    // This body runs before the members are destroyed, so the end handler's counter and the bus
    // probe still exist while the window goes down. A test may have reset the dialog already,
    // hence the null check.
    ~SuiteLauncherDlgTest() override {
        if (dialog && dialog->GetSafeHwnd() != nullptr) dialog->DestroyWindow();
        dialog.reset();
    }
    // The registry value has to be written before Create, because the tray menu is chosen from it.
    // Zero pauses keep the start sequence from waiting on the manual clock. A failed ASSERT in
    // here leaves this helper and not the calling test.
    void Open(int newComputer = 1) {
        CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, NewComputerValueName, newComputer);
        dialog = std::make_unique<CSuiteLauncherDlg>();
        dialog->SetPauses(0, 0);
        dialog->SetEndHandler([this] { ++ends; });
        ASSERT_TRUE(dialog->Create(CSuiteLauncherDlg::IDD));
    }
    // Calls the handler directly, so its effects can be checked on the next line without pumping
    // messages.
    LRESULT Service(WPARAM wp) { return dialog->OnServiceControl(wp, 0); }
    // SendMessage returns after the command has been handled, so this is synchronous as well. The
    // high word of wParam is zero, which is how a menu choice arrives.
    void Command(UINT id) { dialog->SendMessage(WM_COMMAND, id, 0); }
    // A stand-in of a suite program, running.
    pid_t Stub(const std::string& name) {
        testkit::Install(name);
        return testkit::StartOldCopy(name);
    }
    // A wait of zero milliseconds is a poll: it reports whether the process has ended at this
    // moment and does not block the test.
    static bool Runs(pid_t pid) { return !platform::ProcessTable::waitForExit(pid, std::chrono::milliseconds(0)); }
    // A killed program cannot refuse to end; the kernel takes a moment to tear it down.
    static bool Gone(pid_t pid) { return testkit::eventually([&] { return !Runs(pid); }); }

    // Members are built in this order and destroyed in reverse. The manual clock, the suite's own
    // settings and the bus hook are therefore in place before a dialog exists, and they outlast
    // it.
    testkit::ManualTime time;
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    BusProbe bus;
    std::unique_ptr<CSuiteLauncherDlg> dialog;
    int ends = 0;
};

TEST_F(SuiteLauncherDlgTest, ExitWithDeskEngineAnsweringStopsTheSuiteAtOnceAndEnds) {
    Open();
    const pid_t engine = Stub("DeskEngine");
    const pid_t automation = Stub("MixEngine");
    // The exit is not run here. It broadcasts SaveNow and becomes the pending operation, and the
    // kSaved below is what runs it, with no advance of the clock in between.
    Service(kExit);
    EXPECT_EQ(bus.SaveRequests(), 1u);
    EXPECT_EQ(dialog->PendingOperation(), enOpExit);
    EXPECT_TRUE(Runs(engine)) << "nothing ends before DeskEngine has saved";
    Service(kSaved);
    EXPECT_TRUE(Gone(engine));
    EXPECT_TRUE(Gone(automation));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(dialog->PendingOperation(), enOpNone);
    EXPECT_EQ(dialog->LastOperation(), enOpExit);
}

// Without an answer the operation runs when the save wait ends. A DeskEngine that runs and did not
// answer has not saved: that is told (the event log, and the operator unless the stop came from
// outside) before the operation goes on; one that is not running has nothing to lose.
TEST_F(SuiteLauncherDlgTest, WithoutAnAnswerTheOperationRunsWhenTheSaveWaitEndsAndAnUnsavedStateIsTold) {
    const struct {
        const char* what;
        bool engineRuns;
        bool stopFromOutside;
        bool logged;
        bool boxed;
    } cases[] = {
        {"the operator's exit, DeskEngine runs", true, false, true, true},
        {"a stop from outside, DeskEngine runs", true, true, true, false},
        {"no DeskEngine", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The log capture and the box answers are new for each case, so their counts start at
        // zero. The fixture lives through all cases, which is why ends is reset by hand.
        testkit::EventLogCapture log;
        BoxAnswers boxes(IDOK);
        ends = 0;
        Open();
        const pid_t engine = c.engineRuns ? Stub("DeskEngine") : -1;
        // The heartbeat must come before RequestStop. A stop from outside asks for a save when
        // DeskEngine beats; without the beat no request would be sent and the shorter wait would
        // apply, so this case would not reach the unanswered save.
        if (c.stopFromOutside) {
            Service(kHeartbeat);
            dialog->RequestStop();
        }
        Command(CSuiteLauncherDlg::ID_EXIT);
        EXPECT_EQ(bus.SaveRequests(), 1u);
        // Stops one millisecond short of the wait and then adds that millisecond, so both an early
        // and a late expiry would fail the test.
        test::AdvanceTimers(time, CSuiteLauncherDlg::kSaveWaitMs - 1);
        EXPECT_EQ(ends, 0);
        EXPECT_TRUE(boxes.asked.empty());
        if (c.engineRuns) {
            EXPECT_TRUE(Runs(engine));
        }
        test::AdvanceTimers(time, 1);
        EXPECT_EQ(ends, 1);
        if (c.engineRuns) {
            EXPECT_TRUE(Gone(engine));
        }
        const auto entries = log.entries();
        const auto told = std::count_if(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.text == CSuiteLauncherDlg::kSaveUnconfirmedText;
        });
        EXPECT_EQ(told, c.logged ? 1 : 0);
        EXPECT_EQ(boxes.asked, c.boxed ? std::vector<std::string>{CSuiteLauncherDlg::kSaveUnconfirmedText}
                                       : std::vector<std::string>{});
        // The dialog is destroyed while this case's answerer and log capture still exist. Without
        // the Clear, the next case would count this case's save request too and see 2 instead of
        // 1.
        dialog->DestroyWindow();
        dialog.reset();
        bus.Clear();
    }
}

// A "saved" that comes while the operator reads that it did not come runs nothing of its own: the
// operation runs once, when the box goes.
TEST_F(SuiteLauncherDlgTest, ALateSavedWhileTheOperatorIsToldRunsTheOperationOnce) {
    Open();
    const pid_t engine = Stub("DeskEngine");
    int shown = 0;
    // The answerer runs inside the dialog's own call to show the box, so kSaved re-enters the
    // dialog while the timed-out operation is still on the stack. If that answer ran the exit,
    // ends would be 1 here and 2 afterwards.
    CMessageBox::SetAnswerer([&](const MessageBoxRequest&) -> std::optional<int> {
        ++shown;
        Service(kSaved);
        EXPECT_EQ(ends, 0) << "nothing runs while the box is up";
        return IDOK;
    });
    Command(CSuiteLauncherDlg::ID_EXIT);
    test::AdvanceTimers(time, CSuiteLauncherDlg::kSaveWaitMs);
    // The lambda refers to locals of this test, so it is removed before they go out of scope.
    CMessageBox::SetAnswerer(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(Gone(engine));
    EXPECT_EQ(dialog->LastOperation(), enOpExit);
}

TEST_F(SuiteLauncherDlgTest, AfterAStopTheNextOperationAsksNoSaveAndRunsAfterTwoSeconds) {
    Open();
    Command(CSuiteLauncherDlg::ID_STOP_ALL);
    // The answer completes the stop and leaves enOpStopApps as the last operation. That record is
    // what makes the next operation skip the save and use kStoppedWaitMs.
    Service(kSaved);
    EXPECT_EQ(dialog->LastOperation(), enOpStopApps);
    EXPECT_EQ(ends, 0) << "a stop leaves the launcher running";
    const pid_t screen = Stub("DeskScreen");
    Command(CSuiteLauncherDlg::ID_FULL_REBOOT);
    // The one request counted is the stop's own. The restart then replaces enOpStopApps as the
    // last operation, so the exit at the end asks again and the count becomes 2.
    EXPECT_EQ(bus.SaveRequests(), 1u) << "no save request after a stop";
    test::AdvanceTimers(time, CSuiteLauncherDlg::kStoppedWaitMs - 1);
    EXPECT_EQ(dialog->PendingOperation(), enOpRestartKorSoftware);
    EXPECT_TRUE(Runs(screen));
    test::AdvanceTimers(time, 1);
    EXPECT_EQ(dialog->PendingOperation(), enOpNone);
    EXPECT_EQ(dialog->LastOperation(), enOpRestartKorSoftware);
    EXPECT_TRUE(Gone(screen)) << "the restart stopped the suite (DeskScreen is not installed to start again)";
    Command(CSuiteLauncherDlg::ID_EXIT);
    EXPECT_EQ(bus.SaveRequests(), 2u) << "after a restart the save is asked for again";
}

// The first request wins and later ones are dropped, not queued. After kSaved the restart is the
// last operation and ends stays 0, so neither exit was kept for later. Advancing by the full save
// wait shows that the answer also cancelled the timer.
TEST_F(SuiteLauncherDlgTest, RequestsWhileAnOperationWaitsAreDropped) {
    Open();
    Service(kRestart);
    Command(CSuiteLauncherDlg::ID_FULL_REBOOT);
    Command(CSuiteLauncherDlg::ID_EXIT);
    Command(CSuiteLauncherDlg::ID_STOP_ALL);
    Service(kExit);
    EXPECT_EQ(bus.SaveRequests(), 1u);
    EXPECT_EQ(dialog->PendingOperation(), enOpRestartKorSoftware);
    Service(kSaved);
    EXPECT_EQ(dialog->LastOperation(), enOpRestartKorSoftware);
    EXPECT_EQ(ends, 0);
    test::AdvanceTimers(time, CSuiteLauncherDlg::kSaveWaitMs);
    EXPECT_EQ(ends, 0) << "the answered operation's wait is over";
}

TEST_F(SuiteLauncherDlgTest, SavedWithNothingWaitingClearsTheLastOperation) {
    Open();
    Command(CSuiteLauncherDlg::ID_STOP_ALL);
    Service(kSaved);
    // The first kSaved completes the stop. The second finds nothing pending and resets the last
    // operation to enOpNone, so the next stop asks for a save and does not take the path that
    // follows a stop.
    Service(kSaved);
    EXPECT_EQ(dialog->LastOperation(), enOpNone);
    Command(CSuiteLauncherDlg::ID_STOP_ALL);
    EXPECT_EQ(bus.SaveRequests(), 2u) << "a save is asked for again";
}

TEST_F(SuiteLauncherDlgTest, ValuesOutsideTheTablesDoNothing) {
    Open();
    // Taken after Open, so that posts made during the start are not counted against the values
    // below.
    const std::size_t before = bus.Count();
    // The last value has its low 32 bits all zero. Cut down to 32 bits it would equal kRestart and
    // begin a restart, so the handler has to compare the full width.
    for (const WPARAM wp : {WPARAM(3), WPARAM(5), WPARAM(255), WPARAM(0x100000000ull)}) {
        SCOPED_TRACE(wp);
        EXPECT_EQ(Service(wp), 0);
        EXPECT_EQ(dialog->PendingOperation(), enOpNone);
    }
    ASSERT_NE(dialog->RemoteKeys(), nullptr);
    for (const WPARAM wp : {WPARAM(4), WPARAM(5), WPARAM(1000)}) {
        SCOPED_TRACE(wp);
        // The lParam is 77 so that a wrongly stored key code would differ from the 0 expected
        // below.
        EXPECT_EQ(dialog->OnRemoteKeysControl(wp, 77), 0);
        EXPECT_EQ(dialog->RemoteKeys()->KeyCode(), 0) << "only 0 and 1 store a key code";
    }
    EXPECT_EQ(bus.Count(), before);
    EXPECT_EQ(dialog->LastOperation(), enOpNone);
}

TEST_F(SuiteLauncherDlgTest, TheTrayAnimatesOnTheHeartbeatAndShowsTheIdleIconASecondAfterTheLast) {
    Open();
    const HWND hwnd = dialog->GetSafeHwnd();
    // QImage's comparison depends on the pixel format, so the shown image and the resource icon
    // are brought to the same format first.
    const auto shown = [&] { return CNotifyArea::ImageOf(hwnd, launcher_res::kMenuNewComputer).convertToFormat(QImage::Format_ARGB32); };
    const auto icon = [](UINT id) { return CResources::Icon(id)->convertToFormat(QImage::Format_ARGB32); };
    ASSERT_TRUE(CNotifyArea::Exists(hwnd, launcher_res::kMenuNewComputer));
    EXPECT_EQ(CNotifyArea::TipOf(hwnd, launcher_res::kMenuNewComputer), "Velk Korvane");
    EXPECT_EQ(shown(), icon(launcher_res::kProgramIcon));
    // Fourteen beats over twelve frames go past the end once: beats 12 and 13 show frames 0 and 1.
    // The 250 ms between beats stay within the watch time, so the idle icon does not come in
    // between.
    for (int beat = 0; beat < 14; ++beat) {
        Service(kHeartbeat);
        EXPECT_EQ(dialog->TrayFrame(), beat % 12);
        EXPECT_EQ(shown(), icon(launcher_res::kFirstFrameIcon + static_cast<UINT>(beat % 12)));
        test::AdvanceTimers(time, 250);
    }
    // The loop ended 250 ms after the last beat. Adding the watch time less 251 gives 250 + 749 =
    // 999 ms, and the next millisecond completes the watch.
    test::AdvanceTimers(time, CSuiteLauncherDlg::kHeartbeatWatchMs - 251);
    EXPECT_EQ(dialog->TrayFrame(), 1) << "999 ms after the last heartbeat";
    test::AdvanceTimers(time, 1);
    EXPECT_EQ(dialog->TrayFrame(), -1);
    EXPECT_EQ(shown(), icon(launcher_res::kProgramIcon));
    EXPECT_EQ(test::AdvanceTimers(time, CSuiteLauncherDlg::kHeartbeatWatchMs), 1) << "and again every second";
    // After idling, the animation starts again at frame 0 and does not go on from frame 1, where
    // it stopped.
    Service(kHeartbeat);
    EXPECT_EQ(dialog->TrayFrame(), 0);
}

TEST_F(SuiteLauncherDlgTest, StopAppsEndsEverySuiteProgramWithMixEngineLastAndNeverTheLauncher) {
    Open();
    std::vector<pid_t> pids;
    // MixEngine starts first, so a pass in process order meets it before the others.
    pids.push_back(Stub("MixEngine"));
    for (const std::string& name : CSuiteLauncherDlg::SuiteKillList()) pids.push_back(Stub(name));
    const pid_t launcher = Stub("SuiteLauncher");
    std::vector<std::string> killed;
    dialog->SetKillObserver([&](const std::string& image) { killed.push_back(image); });
    dialog->StopApps();
    ASSERT_EQ(killed.size(), pids.size());
    EXPECT_EQ(killed.back(), "MixEngine");
    for (const pid_t pid : pids) EXPECT_TRUE(Gone(pid));
    EXPECT_TRUE(Runs(launcher));
    EXPECT_EQ(std::count(killed.begin(), killed.end(), "SuiteLauncher"), 0);
    platform::ProcessTable::kill(launcher);
}

TEST_F(SuiteLauncherDlgTest, ProgramsStartedWhileTheStopRunsAreEndedByTheNextPass) {
    Open();
    const pid_t engine = Stub("DeskEngine");
    // Both are installed beforehand so that the observer can start them in the middle of the stop.
    testkit::Install("HuiLink");
    testkit::Install("PreampLink");
    // As DeskEngine is killed it has just started the DAW bridge and a preamp program: after
    // the pass looked at the bridge, and before it reached the preamp program.
    std::vector<pid_t> late;
    dialog->SetKillObserver([&](const std::string& image) {
        // The observer is called for the late programs' kills too. Without this test each of those
        // kills would start two more programs.
        if (image != "DeskEngine") return;
        late.push_back(testkit::StartOldCopy("HuiLink"));
        late.push_back(testkit::StartOldCopy("PreampLink"));
    });
    dialog->StopApps();
    EXPECT_TRUE(Gone(engine));
    ASSERT_EQ(late.size(), 2u);
    for (const pid_t pid : late) EXPECT_TRUE(Gone(pid)) << "no program outlives the stop";
}

// The start sequence's pauses (before the kills of an earlier run's programs, before DeskScreen
// starts) are waits that a stop request ends: a stop during the start is not held up by them.
TEST_F(SuiteLauncherDlgTest, AStopRequestEndsTheStartSequencesPausesAtOnce) {
    // Open is not used here: it sets the pauses to zero, and it offers no point between
    // construction and Create at which to request the stop.
    CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
    testkit::Install("DeskScreen");
    dialog = std::make_unique<CSuiteLauncherDlg>();
    dialog->SetPauses(CSuiteLauncherDlg::kStopPauseMs, CSuiteLauncherDlg::kStartPauseMs);
    dialog->SetEndHandler([this] { ++ends; });
    dialog->RequestStop();
    // Reads the manual clock, so the difference is the time the start sequence waited and not how
    // long the test really took.
    const std::uint64_t before = time.clock().uptimeMs();
    ASSERT_TRUE(dialog->Create(CSuiteLauncherDlg::IDD));
    EXPECT_LT(time.clock().uptimeMs() - before, std::uint64_t{CSuiteLauncherDlg::kStopPauseMs})
        << "no pause ran its length";
    EXPECT_FALSE(platform::ProcessTable::isRunning("DeskScreen")) << "nothing starts once the stop has begun";
}

TEST_F(SuiteLauncherDlgTest, AStopFromOutsideWhileDeskEngineDoesNotBeatAsksNoSaveAndStartsNothing) {
    Open();
    const pid_t engine = Stub("DeskEngine");  // started, still booting: no heartbeat yet
    // With DeskScreen installed, a false result from StartProgram comes from the stop and not from
    // a missing program.
    testkit::Install("DeskScreen");
    dialog->RequestStop();
    EXPECT_FALSE(dialog->StartProgram("DeskScreen")) << "nothing starts once the stop has begun";
    EXPECT_FALSE(platform::ProcessTable::isRunning("DeskScreen"));
    // No heartbeat has been seen, so the exit sends no SaveNow and runs after kStoppedWaitMs
    // without waiting for an answer.
    Service(kExit);
    EXPECT_EQ(bus.SaveRequests(), 0u) << "nobody could answer";
    test::AdvanceTimers(time, CSuiteLauncherDlg::kStoppedWaitMs);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(Gone(engine));
}

TEST_F(SuiteLauncherDlgTest, AStopFromOutsideWhileDeskEngineBeatsWaitsForItsSave) {
    Open();
    const pid_t engine = Stub("DeskEngine");
    Service(kHeartbeat);
    dialog->RequestStop();
    Service(kExit);
    EXPECT_EQ(bus.SaveRequests(), 1u);
    // This is the wait after which an exit without a save would have run. The earlier heartbeat
    // makes the difference, and DeskEngine must still be alive to answer.
    test::AdvanceTimers(time, CSuiteLauncherDlg::kStoppedWaitMs);
    EXPECT_EQ(ends, 0) << "the save is waited for";
    EXPECT_TRUE(Runs(engine));
    Service(kSaved);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(Gone(engine));
}

TEST_F(SuiteLauncherDlgTest, TheKillListIsTheSuiteButTheLauncherAndTheReservedEntry) {
    // The comparison covers the order as well as the names. MixEngine is absent because StopApps
    // ends it last, apart from this list.
    EXPECT_EQ(CSuiteLauncherDlg::SuiteKillList(),
              (std::vector<std::string>{"HuiLink", "LogicLink", "NuendoLink", "DeskEngine", "DeskScreen",
                                        "DeskEngineCE.exe", "KorvaneConsoleScreen_CE.exe", "HostWatchCE.exe", "DeskLcd",
                                        "PreampLink", "PreampHuiLink"}));
    EXPECT_TRUE(CSuiteLauncherDlg::LegacyProcessList().empty());
}

TEST_F(SuiteLauncherDlgTest, ADoubleClickOnTheTrayIconAsksForAFullReboot) {
    Open();
    ASSERT_TRUE(CNotifyArea::Clicked(dialog->GetSafeHwnd(), launcher_res::kMenuNewComputer, CNotifyArea::Click::Double));
    // The click takes effect through the message queue, unlike Service and Command, so messages
    // are pumped until the operation appears. No answer is sent, so it stays pending long enough
    // to be seen.
    EXPECT_TRUE(test::PumpUntil([&] { return dialog->PendingOperation() == enOpRestartKorSoftware; }));
    EXPECT_EQ(bus.SaveRequests(), 1u);
}

// One configuration with the menu it must select, command ids that menu must contain, and ids of
// the other menu that it must not.
struct MenuCase {
    int newComputer;
    UINT menu;
    std::vector<UINT> present;
    std::vector<UINT> absent;
};

class SuiteLauncherMenuTest : public SuiteLauncherDlgTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(SuiteLauncherMenuTest, TheTrayMenuFollowsTheComputersConfiguration) {
    const MenuCase& c = GetParam();
    BoxAnswers boxes(IDOK);  // the embedded host's failures, where there is no host
    Open(c.newComputer);
    EXPECT_EQ(dialog->MenuId(), c.menu);
    std::vector<UINT> states;
    std::optional<UINT> checked;
    // The chooser stands in for the popup: it inspects the menu while it is open and returns the
    // command to be carried out. GetMenuState gives UINT(-1) for an id the menu lacks.
    CMenu::SetChooser([&](CMenu& menu, CWnd*) -> UINT {
        for (const UINT id : c.present) states.push_back(menu.GetMenuState(id, MF_BYCOMMAND));
        for (const UINT id : c.absent) EXPECT_EQ(menu.GetMenuState(id, MF_BYCOMMAND), UINT(-1)) << id;
        checked = menu.GetMenuState(CSuiteLauncherDlg::ID_NEW_COMPUTER, MF_BYCOMMAND);
        return CSuiteLauncherDlg::ID_CONSOLE_DEBUG_WINDOW;
    });
    ASSERT_TRUE(CNotifyArea::Clicked(dialog->GetSafeHwnd(), c.menu, CNotifyArea::Click::Right));
    EXPECT_TRUE(test::PumpUntil([&] { return !bus.Broadcasts(MessageName::msgShowHideAssign).empty(); }));
    CMenu::SetChooser(nullptr);
    // Had the chooser not run, states would be empty and the loop below would pass without
    // checking anything.
    ASSERT_EQ(states.size(), c.present.size());
    for (const UINT state : states) EXPECT_NE(state, UINT(-1));
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ((*checked & MF_CHECKED) != 0, c.newComputer != 0);
    EXPECT_EQ(bus.Broadcasts(MessageName::msgShowHideAssign), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}));
}

// The generated names come from the menu id, giving Menu129 and Menu130. They must stay unique and
// alphanumeric for the test framework, so two cases with the same menu would need another name.
INSTANTIATE_TEST_SUITE_P(Menus, SuiteLauncherMenuTest,
                         ::testing::Values(MenuCase{1, 129, {32791, 32792, 32793, 32788, 32789, 32790}, {32778, 32779, 32780}},
                                           MenuCase{0, 130, {32778, 32779, 32780}, {32791, 32788, 32790}}),
                         [](const ::testing::TestParamInfo<MenuCase>& info) { return "Menu" + std::to_string(info.param.menu); });

TEST_F(SuiteLauncherDlgTest, ThePhaseIsInvertedOnlyWhenTheOperatorAgrees) {
    Open();
    {
        BoxAnswers boxes(IDCANCEL);
        Command(CSuiteLauncherDlg::ID_PHASE_INVERT);
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_EQ(boxes.asked[0],
                  "Click OK to CORRECT the PHASE of the Monitor FireWire/MADI board.\n\nContact Zet Velk Support if you "
                  "need assistance.");
        EXPECT_EQ(boxes.defaults[0], IDCANCEL);
    }
    EXPECT_EQ(dialog->PhaseFlag(), 1);
    EXPECT_TRUE(bus.Broadcasts(MessageName::msgToAssign).empty());
    BoxAnswers boxes(IDOK);
    Command(CSuiteLauncherDlg::ID_PHASE_INVERT);
    EXPECT_EQ(dialog->PhaseFlag(), 0);
    // Starts at -1, which is also the read's default, so a value that was never written cannot
    // pass for the 0 expected.
    int stored = -1;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, "_FireWire_MonPhaseInv", stored, -1);
    EXPECT_EQ(stored, 0);
    Command(CSuiteLauncherDlg::ID_CALIBRATE_MIN);
    Command(CSuiteLauncherDlg::ID_CALIBRATE_MAX);
    Command(CSuiteLauncherDlg::ID_RESET_FADER_TOUCH);
    // Four commands give four broadcasts in the order sent: phase 1, minimum 2, maximum 3, fader
    // touch 0. The boxes number three, because the fader touch reset asks nothing.
    EXPECT_EQ(bus.Broadcasts(MessageName::msgToAssign),
              (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}, {2, 0}, {3, 0}, {0, 0}}));
    ASSERT_EQ(boxes.asked.size(), 3u);
    EXPECT_NE(boxes.asked[1].find("Click OK when the Faders/Pots are at their Minimum positions."), std::string::npos);
    EXPECT_NE(boxes.asked[2].find("(Pots: Hard-right, Faders: Top)"), std::string::npos);
}

TEST_F(SuiteLauncherDlgTest, SwitchingTheComputerConfigurationWritesItAndExitsTheSuite) {
    Open();
    {
        BoxAnswers boxes(IDNO);
        Command(CSuiteLauncherDlg::ID_NEW_COMPUTER);
        ASSERT_EQ(boxes.asked.size(), 1u);
        // rfind with position 0 can match at the start alone, so this checks the beginning of the
        // text and leaves its remainder open.
        EXPECT_EQ(boxes.asked[0].rfind("The Korvane computer board is currently configured as \n'Windows Vista/7 or later'.\n\n"
                                       "This will change the computer board configuration to \n'Windows Embedded'.\n\n",
                                       0),
                  0u);
        EXPECT_EQ(boxes.defaults[0], IDNO);
    }
    EXPECT_EQ(dialog->PendingOperation(), enOpNone);
    BoxAnswers boxes(IDYES);
    Command(CSuiteLauncherDlg::ID_NEW_COMPUTER);
    int stored = -1;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, NewComputerValueName, stored, -1);
    // Open stored 1 and the switch inverts it to 0. The exit that follows takes the usual way
    // through the save request and is still pending here.
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(dialog->PendingOperation(), enOpExit);
    EXPECT_EQ(bus.SaveRequests(), 1u);
}

TEST_F(SuiteLauncherDlgTest, TheSingleProgramCommandsRestartAtOnceWhateverWaits) {
    Open();
    // The value 5 lies outside the table of DAW types, so the DAW restart falls back to HuiLink
    // although the bridge that was running is LogicLink.
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, DawTypeValueName, 5);
    const pid_t oldEngine = Stub("DeskEngine");
    const pid_t bridge = Stub("LogicLink");
    testkit::Install("HuiLink");
    Command(CSuiteLauncherDlg::ID_EXIT);
    // The single-program commands do not go through the pending operation: DeskEngine is replaced
    // at once while the exit still waits for its answer.
    Command(CSuiteLauncherDlg::ID_CONSOLE_REBOOT);
    EXPECT_TRUE(Gone(oldEngine));
    ASSERT_EQ(testkit::Running("DeskEngine").size(), 1u) << "a new DeskEngine runs";
    Command(CSuiteLauncherDlg::ID_DAW_REBOOT);
    EXPECT_TRUE(Gone(bridge)) << "every DAW bridge is ended";
    EXPECT_EQ(testkit::Running("HuiLink").size(), 1u) << "a DAWType out of range starts HuiLink";
    EXPECT_EQ(dialog->PendingOperation(), enOpExit) << "the exit still waits";
    // The answer runs the exit that waited all along, and it also ends the DeskEngine and HuiLink
    // started since the exit was requested.
    Service(kSaved);
    EXPECT_TRUE(testkit::eventually([] { return testkit::Running("DeskEngine").empty(); }));
    EXPECT_TRUE(testkit::eventually([] { return testkit::Running("HuiLink").empty(); }));
}

}  // namespace
}  // namespace korvane
