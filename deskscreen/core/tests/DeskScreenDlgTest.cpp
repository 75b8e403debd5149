// The main dialog offscreen in the test, with the test as DeskEngine on the console link: the
// attach watch, and the exit flows on the manual clock with a probe on the message bus.

#include <gtest/gtest.h>

#include <algorithm>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/names/FolderNames.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/wire/StoreMessage.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/StatusDlg.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/bus/WindowDirectory.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/LinkClient.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::eventually;
using testkit::LinkClient;

// One post as the hook saw it. ServiceControls() filters on target and msg and hands out wp; lp is
// stored but not read by it.
struct Posted {
    HWND target;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// What the dialog posts to other programs.
class BusProbe {
public:
    BusProbe() {
        MessageBusHooks hooks;
        // The hook records the post and answers true; it passes nothing on itself. The lambda
        // holds this, so the probe has to stay where it was built until its destructor uninstalls
        // the hooks.
        hooks.post = [this](HWND target, UINT msg, WPARAM wp, LPARAM lp) {
            std::lock_guard lock(m_mutex);
            m_posted.push_back({target, msg, wp, lp});
            return true;
        };
        CMessageBusSeam::Install(hooks);
    }
    ~BusProbe() { CMessageBusSeam::Uninstall(); }
    // The wParams of the "msgServiceControl" broadcasts so far.
    std::vector<WPARAM> ServiceControls() const {
        // RegisterWindowMessage gives the same number for the same name each time, so this number
        // equals the one the dialog's own registration of the name yields. The result keeps the
        // order of posting and covers the probe's whole life, not just the time since the last
        // call.
        const UINT number = RegisterWindowMessage(MessageName::msgServiceControl);
        std::lock_guard lock(m_mutex);
        std::vector<WPARAM> out;
        for (const Posted& p : m_posted)
            if (p.target == HWND_BROADCAST && p.msg == number) out.push_back(p.wp);
        return out;
    }

private:
    // Mutable so that the const ServiceControls() can lock it as well.
    mutable std::mutex m_mutex;
    std::vector<Posted> m_posted;
};

// Answers the dialog's boxes by caption and keeps what was asked.
class BoxAnswers {
public:
    BoxAnswers() {
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            // Recorded before an answer is looked up, so boxes that fall through to their default
            // are in the list too. The form "caption|text" lets a test check either half with
            // starts_with or ends_with.
            asked.push_back(request.caption + "|" + request.text);
            // The first matching entry wins. An entry matches a whole caption, as "System Error"
            // does, or the beginning of a text, as "Do you wish" does. The list is read when a box
            // comes up, so a test can add entries between two boxes.
            for (const auto& [words, answer] : answers)
                if (words == request.caption || request.text.starts_with(words)) return answer;
            return request.defaultId;
        });
    }
    // The answerer captured this, so it must be gone before the lists are.
    ~BoxAnswers() { CMessageBox::SetAnswerer(nullptr); }
    // A caption, or the start of a text, and its answer.
    std::vector<std::pair<std::string, int>> answers;
    std::vector<std::string> asked;
};

// Drives the dialog from both sides: the test plays the engine through the link client and moves
// the dialog's time by hand. The usual order is a registry setting, Open(), then EngineStarted()
// or Attach(), then an exit. Waits for link traffic poll with eventually(), while the dialog's own
// waits pass through AdvanceTimers().
class DeskScreenDlgTest : public ::testing::Test {
protected:
    DeskScreenDlgTest() {
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
    }
    ~DeskScreenDlgTest() override {
        // The dialog is ended here, not left to member destruction, because the monitor layout it
        // was created on is uninstalled below. The pointer is empty after tests that loop over
        // cases, as they close the dialog themselves.
        if (dialog) dialog->DestroyWindow();
        dialog.reset();
        CMonitors::Uninstall();
    }

    void Open() {
        // The dialog comes first because the test connects to it as a client. A connection made on
        // the client's side does not mean the dialog has noticed it, hence the second wait on the
        // dialog's own view.
        dialog = std::make_unique<CDeskScreenDlg>();
        ASSERT_TRUE(dialog->Create(CDeskScreenDlg::IDD));
        ASSERT_TRUE(engine.connect(testkit::kEventuallyWithin));
        ASSERT_TRUE(eventually([&] { return dialog->Servers().IsConsoleConnected(); }));
    }
    // Ticks until the start of DeskEngine that the dialog runs on a thread of its own has
    // ended and the wait for the engine's first message begins.
    void EngineStarted() {
        // Each poll advances the clock by one service tick and then looks at the state, so the
        // loop stops at the first tick that shows the start as ended. Callers can therefore
        // measure kAttachWaitMs from here to within one 20 ms step.
        ASSERT_TRUE(eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            return dialog->GetAttachState() != CDeskScreenDlg::AttachState::Starting;
        }));
    }
    // The engine's first message, taken by the next tick.
    void Attach() {
        // A default page record is enough to attach. The wait for data has to come before the
        // tick: the record travels over the link while the clock stands still, and a tick taken
        // too early would find nothing. Tests that don't look at the start itself call this
        // straight after Open(), without EngineStarted().
        const PageMessage hello;
        ASSERT_TRUE(engine.send(hello.encode()));
        ASSERT_TRUE(eventually([&] { return dialog->Servers().ConsoleHasData(); }));
        test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
        ASSERT_EQ(dialog->GetAttachState(), CDeskScreenDlg::AttachState::Attached);
    }
    // Sends from the engine and lets the service timer hand it on.
    void EngineSends(const ByteArray& bytes) {
        // As in Attach(), the record must have arrived before the single tick that hands it on.
        // Waits the record sets off are counted by the tests from that tick.
        ASSERT_TRUE(engine.send(bytes));
        ASSERT_TRUE(eventually([&] { return dialog->Servers().ConsoleHasData(); }));
        test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
    }
    // The page, store and event records the engine got from the screen (not the keypad's lamp,
    // which a new link brings), waiting for `count` of them.
    std::vector<std::vector<std::uint8_t>> EngineGot(std::size_t count) {
        const auto exitRecords = [&] {
            std::vector<std::vector<std::uint8_t>> out;
            for (const auto& r : engine.received())
                if (!r.bytes.empty() && (r.bytes[0] == PageMessage::kType || r.bytes[0] == StoreMessage::kType ||
                                         r.bytes[0] == EventMessage::kType))
                    out.push_back(r.bytes);
            return out;
        };
        // The result is dropped on purpose: after a time-out the caller gets what there is, and
        // its own size check reports the shortfall. A count of 0 returns at once with the records
        // so far. The list is cumulative, so a later call repeats the earlier records.
        eventually([&] { return exitRecords().size() >= count; }, std::chrono::seconds(10));
        return exitRecords();
    }
    // With 0 an exit goes ahead without the snapshot question; with 1 an exit to the desktop or a
    // shutdown asks it, but a restart of the applications does not. The tests set it before
    // Open().
    void SetAsWas(int value) {
        CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, AsWasSnapshotValueName, value);
    }

    // Members are built in this order and destroyed in reverse: the clock and the suite stand
    // before the link client and the dialog exist, and the bus probe and box answerer outlive the
    // dialog that uses them.
    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    testkit::EventLogCapture log;
    BusProbe bus;
    BoxAnswers boxes;
    LinkClient engine{CScreenServers::kConsolePort};
    std::unique_ptr<CDeskScreenDlg> dialog;
};

// Finds a part of a text in any entry captured since the fixture was built, so in a test that
// loops over cases an entry from an earlier case counts too.
bool Logged(const testkit::EventLogCapture& log, const std::string& part) {
    for (const auto& entry : log.entries())
        if (entry.text.find(part) != std::string::npos) return true;
    return false;
}

TEST_F(DeskScreenDlgTest, StartUpListensAndWaitsForTheEngineWithoutBlocking) {
    Open();
    EXPECT_NE(dialog->GetAttachState(), CDeskScreenDlg::AttachState::NotStarted);
    EngineStarted();
    EXPECT_EQ(dialog->GetAttachState(), CDeskScreenDlg::AttachState::Waiting);
    EXPECT_TRUE(Logged(log, "Cannot start C:\\Korvane\\DeskEngine.exe (not installed)")) << "no DeskEngine in this suite's program folder";
    EXPECT_TRUE(Logged(log, "DeskLcd is not installed"));
    EXPECT_EQ(platform::WindowDirectory::find(CDeskScreenDlg::kWindowClass), std::nullopt)
        << "off the bus in this test; the class is the template's";
    // The test is connected but silent here. A connection alone does not attach; the state stays
    // Waiting until the record that Attach() sends.
    test::AdvanceTimers(time, 5 * CDeskScreenDlg::kServiceTimerMs);
    EXPECT_EQ(dialog->GetAttachState(), CDeskScreenDlg::AttachState::Waiting);
    Attach();
    EXPECT_TRUE(boxes.asked.empty());
}

TEST_F(DeskScreenDlgTest, TheProductionTestWarningShowsWhileTestingIsOnAndNormalModeEndsIt) {
    constexpr const char* kCaption = "FireWire/MADI Production Testing.";
    struct Case {
        std::optional<int> value;  // "FWProductionTesting" before the start; none: not set
        int answer;
        bool warned;
        int after;
    };
    const Case cases[] = {
        {std::nullopt, IDCUSTOM1, false, 0},
        {0, IDCUSTOM1, false, 0},
        {2, IDCUSTOM1, false, 2},  // only 1 is the testing mode
        {1, IDCUSTOM1, true, 0},   // "Normal Mode"
        {1, IDCUSTOM2, true, 1},   // "Continue in Test Mode": warned again at the next start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or(-1));
        CLocalMachineRegistryObject machine;
        // An earlier case leaves its value behind, for example 2 after the third one, so each case
        // starts from a deleted value and the first one really runs with none.
        machine.DeleteValue(SuiteRegistryKey, "FWProductionTesting");
        if (c.value) machine.WriteInt(SuiteRegistryKey, "FWProductionTesting", *c.value);
        boxes.asked.clear();
        std::vector<std::string> buttons;
        // Takes the place of the answerer in boxes for this test, because the button texts are
        // needed too; it still fills boxes.asked. It refers to locals of this pass, so the dialog
        // is destroyed before the pass ends.
        CMessageBox::SetAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
            boxes.asked.push_back(request.caption + "|" + request.text);
            if (request.caption != kCaption) return request.defaultId;
            buttons = request.buttonTexts;
            return c.answer;
        });
        Open();
        const bool warned = !boxes.asked.empty() && boxes.asked[0].starts_with(std::string(kCaption) + "|WARNING: "
                                                                                "FireWire/MADI BOARD TESTING IS ENABLED !!");
        EXPECT_EQ(warned, c.warned);
        if (c.warned) {
            EXPECT_EQ(buttons, (std::vector<std::string>{"Normal Mode", "Continue in Test Mode"}));
        }
        // No case expects -1, so a read that sets nothing fails the check below.
        int after = -1;
        machine.ReadInt(SuiteRegistryKey, "FWProductionTesting", after, 0);
        EXPECT_EQ(after, c.after);
        dialog->DestroyWindow();
        dialog.reset();
        // The link client is a fixture member and outlives the dialog; it lets go here so that the
        // next Open() connects it to the new one.
        engine.disconnect();
    }
}

TEST_F(DeskScreenDlgTest, AnEngineSilentForThreeHundredSecondsBringsTheRetryBox) {
    struct Case {
        int answer;
        CDeskScreenDlg::AttachState after;
    };
    for (const Case c : {Case{IDRETRY, CDeskScreenDlg::AttachState::Starting},
                         Case{IDCANCEL, CDeskScreenDlg::AttachState::GaveUp}}) {
        SCOPED_TRACE(c.answer);
        boxes.answers = {{"System Error", c.answer}};
        boxes.asked.clear();
        Open();
        EngineStarted();
        // The two steps pin the limit from both sides: 300,000 - 20 = 299,980 ms brings no box,
        // and the last 20 ms bring exactly one.
        test::AdvanceTimers(time, CDeskScreenDlg::kAttachWaitMs - 20);
        EXPECT_TRUE(boxes.asked.empty()) << "299.98 s is still in time";
        test::AdvanceTimers(time, 20);
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_EQ(boxes.asked[0], "System Error|WARNING: Could not attach to the console!");
        EXPECT_EQ(dialog->GetAttachState(), c.after);
        if (c.answer == IDRETRY) {
            // A retry goes back to Starting, so the new start has to end before the second wait
            // can be measured. That wait is again taken to 20 ms short of its end, where the count
            // is still the one box from before.
            EngineStarted();
            test::AdvanceTimers(time, CDeskScreenDlg::kAttachWaitMs - 20);
            EXPECT_EQ(boxes.asked.size(), 1u) << "the retry waits the whole time again";
        }
        dialog->DestroyWindow();
        dialog.reset();
        engine.disconnect();
    }
}

TEST_F(DeskScreenDlgTest, RestartingTheApplicationsNeverAsksAndBroadcastsAfterTheWait) {
    SetAsWas(1);
    Open();
    Attach();
    // False means the exit went straight to the engine's exit event; true, as in the 'As Was'
    // tests below, means a store was requested first. The caller window may be null.
    EXPECT_FALSE(dialog->BeginExit(CDeskScreenDlg::kExitRestartApps, nullptr));
    EXPECT_TRUE(boxes.asked.empty()) << "no 'As Was' question for a restart";
    const auto got = EngineGot(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(PageMessage::decode(got[0])->page, 0);
    const auto event = EventMessage::decode(got[1]);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 5);
    EXPECT_EQ(event->argument, 0);
    EXPECT_EQ(dialog->StatusDialog()->StatusText(), "Exiting Korvane Applications");

    // Event 5 coming back from the engine is its answer to the exit event 5 checked above.
    EngineSends(EventMessage::withBytes(5, {}).encode());
    test::AdvanceTimers(time, CDeskScreenDlg::kExitAcknowledgedWaitMs);
    // The braces make a list of one element, 0, and not an empty list: a restart broadcasts 0
    // once, where an exit to the desktop broadcasts 1.
    EXPECT_EQ(bus.ServiceControls(), std::vector<WPARAM>{0});
    EXPECT_EQ(dialog->GetExitAction(), CDeskScreenDlg::kExitNone);
    EXPECT_TRUE(boxes.asked.empty());
}

// The engine answers the exit event only once its mix setup is saved. Without the answer the exit
// waits for it, and when the wait ends (a save that failed or hangs) the operator is told and
// decides: staying (the default) cancels the exit, and the next exit sends the event again.
TEST_F(DeskScreenDlgTest, AnExitTheEngineDoesNotConfirmAsSavedEndsOnlyWhenTheOperatorSaysSo) {
    SetAsWas(0);
    const struct {
        int answer;
        std::vector<WPARAM> broadcast;
    } cases[] = {{IDNO, {}}, {IDYES, {1}}};
    // The order of the cases matters, as the bus probe keeps its posts across them. IDNO runs
    // first and must leave no broadcast, so that IDYES can then expect exactly one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        boxes.answers = {{"DeskEngine has not confirmed", c.answer}};
        boxes.asked.clear();
        Open();
        Attach();
        const std::size_t before = EngineGot(0).size();  // the link client keeps earlier cases' records
        EXPECT_FALSE(dialog->BeginExit(CDeskScreenDlg::kExitToDesktop, nullptr));
        // Two records belong to each exit, the page record and the event. The first case starts
        // from 0, waits for 2 and, after its second exit, for 4; the second case then starts from
        // 4 and waits for 6.
        ASSERT_EQ(EngineGot(before + 2).size(), before + 2);
        test::AdvanceTimers(time, CDeskScreenDlg::kExitDirectWaitMs - 20);
        EXPECT_TRUE(boxes.asked.empty()) << "the answer is waited for";
        test::AdvanceTimers(time, 20);
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_NE(boxes.asked[0].find("the mix setup is saved: the last changes may be lost."), std::string::npos)
            << boxes.asked[0];
        EXPECT_TRUE(Logged(log, "DeskEngine has not confirmed that the mix setup is saved"));
        EXPECT_EQ(bus.ServiceControls(), c.broadcast);
        EXPECT_EQ(dialog->GetExitAction(), CDeskScreenDlg::kExitNone);
        if (c.answer == IDNO) {
            EXPECT_FALSE(dialog->StatusDialog()->IsWindowVisible()) << "the screen is the operator's again";
            test::AdvanceTimers(time, CDeskScreenDlg::kExitDirectWaitMs);
            EXPECT_EQ(boxes.asked.size(), 1u) << "a cancelled exit asks nothing more";
            // A late answer to the cancelled exit exits nothing.
            EngineSends(EventMessage::withBytes(5, {}).encode());
            test::AdvanceTimers(time, CDeskScreenDlg::kExitAcknowledgedWaitMs);
            EXPECT_TRUE(bus.ServiceControls().empty());
            EXPECT_FALSE(dialog->BeginExit(CDeskScreenDlg::kExitToDesktop, nullptr));
            const auto again = EngineGot(before + 4);
            ASSERT_EQ(again.size(), before + 4);
            EXPECT_EQ(EventMessage::decode(again.back())->code, 5) << "the next exit asks the engine to save again";
        }
        dialog->DestroyWindow();
        dialog.reset();
        engine.disconnect();
    }
}

TEST_F(DeskScreenDlgTest, TheEnginesAcknowledgementShortensTheWaitToFiveSeconds) {
    SetAsWas(0);
    Open();
    Attach();
    EXPECT_FALSE(dialog->BeginExit(CDeskScreenDlg::kExitToDesktop, nullptr));
    EXPECT_TRUE(boxes.asked.empty()) << "\"AsWasSnapshot\" 0 never asks";
    EngineSends(EventMessage::withBytes(5, {}).encode());
    // One 20 ms step short of the shortened wait nothing may go out; the next step completes it
    // and brings the broadcast.
    test::AdvanceTimers(time, CDeskScreenDlg::kExitAcknowledgedWaitMs - 20);
    EXPECT_TRUE(bus.ServiceControls().empty());
    test::AdvanceTimers(time, 20);
    EXPECT_EQ(bus.ServiceControls(), std::vector<WPARAM>{1});
}

TEST_F(DeskScreenDlgTest, TheAsWasStoreIsRequestedAndItsConfirmationLeadsTheExit) {
    SetAsWas(1);
    boxes.answers = {{"Do you wish", IDYES}};
    Open();
    Attach();
    CWnd caller;
    ASSERT_TRUE(caller.CreateEx(0, AfxRegisterWndClass(0), "caller", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_TRUE(dialog->BeginExit(CDeskScreenDlg::kExitToDesktop, &caller));
    // Just the end of the entry is compared, which leaves the box's caption open.
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_TRUE(boxes.asked[0].ends_with("|Do you wish to update the 'As Was' Snapshot?")) << boxes.asked[0];
    const auto got = EngineGot(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(PageMessage::decode(got[0])->page, 0);
    // On this path the second record is the store request in place of exit event 5, and the exact
    // count of two shows that the event was not sent as well.
    const auto store = StoreMessage::decode(got[1]);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->action, 1);
    EXPECT_EQ(store->path, u"C:\\Korvane\\default.rcl");
    test::Pump();
    EXPECT_EQ(dialog->StatusDialog()->StatusText(), "Updating the 'As Was' Snapshot ");
    EXPECT_EQ(dialog->GetExitAction(), CDeskScreenDlg::kExitToDesktop);

    // The confirmation is a store record with action 5 and the requested path, where the request
    // had action 1. It changes the status text at once, but the broadcast waits for
    // kExitStoredWaitMs more.
    StoreMessage done;
    done.action = 5;
    done.path = u"C:\\Korvane\\default.rcl";
    EngineSends(done.encode());
    EXPECT_EQ(dialog->StatusDialog()->StatusText(), "Updated Successfully...Exiting");
    EXPECT_TRUE(bus.ServiceControls().empty());
    test::AdvanceTimers(time, CDeskScreenDlg::kExitStoredWaitMs);
    EXPECT_EQ(bus.ServiceControls(), std::vector<WPARAM>{1});
}

TEST_F(DeskScreenDlgTest, AStoreTheEngineDoesNotConfirmInTimeEndsInTheExitOnlyWhenTheOperatorSaysSo) {
    // The first time out the operator waits on (the box's default); the second time they leave.
    SetAsWas(1);
    boxes.answers = {{"Do you wish", IDYES}};
    Open();
    Attach();
    EXPECT_TRUE(dialog->BeginExit(CDeskScreenDlg::kExitToDesktop, nullptr));
    test::AdvanceTimers(time, CDeskScreenDlg::kExitStoreWaitMs - 20);
    EXPECT_TRUE(bus.ServiceControls().empty());
    // Counts just the time-out boxes, since boxes.asked also holds the snapshot question from
    // BeginExit().
    const auto asked = [&] {
        return std::count_if(boxes.asked.begin(), boxes.asked.end(),
                             [](const std::string& a) { return a.find("has not confirmed") != std::string::npos; });
    };
    EXPECT_EQ(asked(), 0);
    test::AdvanceTimers(time, 20);
    EXPECT_EQ(asked(), 1) << "the operator is asked, not left";
    EXPECT_TRUE(bus.ServiceControls().empty()) << "waiting is the default";
    // Until now no entry matched this box, so the first time-out got its default, which is to wait
    // on. The wait then runs its full length again, and the second box finds this IDYES and lets
    // the exit go on.
    boxes.answers.emplace_back("DeskEngine has not confirmed", IDYES);
    test::AdvanceTimers(time, CDeskScreenDlg::kExitStoreWaitMs);
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(bus.ServiceControls(), std::vector<WPARAM>{1});
}

TEST_F(DeskScreenDlgTest, ARefusedShutdownIsReportedAndTheScreenStaysOpen) {
    SetAsWas(1);
    boxes.answers = {{"Do you wish", IDNO}};
    Open();
    Attach();
    EXPECT_FALSE(dialog->BeginExit(CDeskScreenDlg::kExitShutdown, nullptr)) << "No takes the direct path";
    const auto got = EngineGot(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(EventMessage::decode(got[1])->code, 5);
    EngineSends(EventMessage::withBytes(5, {}).encode());
    // The shutdown is tried once the wait after the engine's answer is over. Its refusal leaves
    // the window alive, sends no service broadcast and sets the exit action back to kExitNone, as
    // a cancelled exit does.
    test::AdvanceTimers(time, CDeskScreenDlg::kExitAcknowledgedWaitMs);
    test::Pump();
    EXPECT_TRUE(Logged(log, "The computer could not be shut down."))
        << "this suite has no power command configured";
    EXPECT_EQ(dialog->StatusDialog()->StatusText(), "The computer could not be shut down.");
    EXPECT_TRUE(IsWindow(dialog->GetSafeHwnd()));
    EXPECT_TRUE(bus.ServiceControls().empty());
    EXPECT_EQ(dialog->GetExitAction(), CDeskScreenDlg::kExitNone);
}

}  // namespace
}  // namespace korvane
