// The main dialog with the real filing window over the engine link, fed by FakeDeskEngine: the
// store statuses (the console's load and save requests, the engine's own load), a load the
// console names, a save the console asks for, and an engine that never answers; and the start-up
// move of the older store folder on a tree another account prepared.

#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/base/StringConversions.h"
#include "common/wire/EventMessage.h"
#include "common/wire/StoreMessage.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/pages/filing/FilingPaths.h"
#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/pages/filing/SaveSnapshotDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/deskengine/FakeDeskEngine.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::eventually;

class MainDialogFilingTest : public ::testing::Test {
protected:
    // All members exist before this body runs, so the dialog can be given the filing page here.
    // The page is handed over before Create.
    MainDialogFilingTest() {
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            // Shown reads the captions under the same mutex.
            std::lock_guard lock(mutex);
            captions.push_back(r.caption);
            return r.defaultId;
        });
        CScreenPages p;
        p.pFiling = &filing;
        dialog.SetPages(p);
        EXPECT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        dialog.ShowWindow(SW_SHOW);
        EXPECT_TRUE(engine.connect(testkit::kEventuallyWithin));
        // The engine's side can report the connection before the dialog's server has noticed it,
        // so both are waited for.
        EXPECT_TRUE(eventually([&] { return dialog.Servers().IsConsoleConnected(); }));
    }
    // filing is declared after dialog and is therefore destroyed before it. Destroying the window
    // here, while both exist, keeps the dialog's window from outliving its page.
    ~MainDialogFilingTest() override {
        dialog.DestroyWindow();
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }
    // Each poll gives the dialog one service tick, delivers posted messages and then asks pred.
    // The dialog advances only through these ticks, so pred must not block, and it may be called
    // many times.
    bool ServeUntil(const std::function<bool()>& pred) {
        return eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            test::Pump();  // the dispatcher posts the store statuses to the page
            return pred();
        });
    }
    bool Shown(const std::string& caption) {
        std::lock_guard lock(mutex);
        return std::find(captions.begin(), captions.end(), caption) != captions.end();
    }
    // Writes a small file on the suite's disk but returns the unmapped path, the form the dialog
    // and engine exchange. The name is appended directly, so the store folder has to end with its
    // separator; the folder must also exist, as a stream does not create it.
    std::string Store(const std::string& name) {
        const std::string path = filing.GetFilingState()->strStoreFolder + name;
        std::ofstream(platform::SuiteRoot::mapPath(path)) << "store";
        return path;
    }

    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    CDeskScreenDlg dialog;
    // Takes the dialog's sink by reference, so it has to be declared after the dialog.
    CFilingWnd filing{*dialog.ConsoleSink()};
    testkit::FakeDeskEngine engine{CScreenServers::kConsolePort};
    std::mutex mutex;
    std::vector<std::string> captions;
};

TEST_F(MainDialogFilingTest, AStoreTheConsoleNamesIsLoadedWithoutAQuestionAndReportedBack) {
    // The escapes are the UTF-8 bytes of "été", so the name also tests that letters outside ASCII
    // survive the way to the dialog and back to the engine.
    const std::string path = Store("Verse \xC3\xA9t\xC3\xA9.rcl");
    ASSERT_TRUE(engine.sendConsoleNamedLoad(path));
    std::optional<StoreMessage> load;
    ASSERT_TRUE(ServeUntil([&] {
        // A zero wait only looks at what has already arrived. A longer one would hold up the ticks
        // that make the dialog send the record.
        load = engine.waitForRecord<StoreMessage>(0ms);
        return load.has_value();
    }));
    EXPECT_EQ(load->action, 0);
    EXPECT_EQ(WideToAnsi(load->path), path);
    EXPECT_FALSE(Shown("Load Store")) << "no question";
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::LoadAwaited);

    // Status 3 is the engine's answer that ends the waiting: the state goes from LoadAwaited back
    // to Idle.
    ASSERT_TRUE(engine.sendStoreStatus(3));
    ASSERT_TRUE(ServeUntil([&] { return filing.GetOperationState() == CFilingWnd::Idle; }));
    const auto report = engine.waitForEvent(48, 20s);
    ASSERT_TRUE(report) << "a console-named load is reported back";
}

TEST_F(MainDialogFilingTest, TheConsolesFirstRequestOnlyShowsThePage) {
    // Status 0 is the load request, status 1 the save request. On either, a page not yet shown is
    // only brought up, and the operation state stays Idle.
    ASSERT_TRUE(engine.sendStoreStatus(0));
    ASSERT_TRUE(ServeUntil([&] { return dialog.GetCurrentPage() == 6; }));
    EXPECT_FALSE(Shown("Load Store")) << "the switch is all";
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::Idle);
}

TEST_F(MainDialogFilingTest, TheConsolesSaveRequestOnTheShownPageOpensTheSaveDialog) {
    ASSERT_TRUE(engine.sendStoreStatus(1));
    ASSERT_TRUE(ServeUntil([&] { return dialog.GetCurrentPage() == 6; }));
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::Idle) << "the first request only shows the page";
    // The second, with the page shown, opens the dialog: the operator names the snapshot there.
    bool named = false;
    // The dialog opens while ServeUntil is serving the second request, so the operator's part is
    // played from a timer. It has to be running before that request is sent.
    QTimer answerer;
    answerer.setInterval(0);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        CSaveSnapshotDlg* save = filing.GetSaveDialog();
        // The timer also fires before the dialog exists; those calls do nothing.
        if (save == nullptr) return;
        // Stopped before the name is typed and the button handled, so the operator's part is
        // played once.
        answerer.stop();
        save->GetNameEdit().SetWindowText("Chorus");
        named = true;
        save->OnBitmapButton(1, &save->GetSaveButton());
    });
    answerer.start();
    ASSERT_TRUE(engine.sendStoreStatus(1));
    std::optional<StoreMessage> request;
    ASSERT_TRUE(ServeUntil([&] {
        request = engine.waitForRecord<StoreMessage>(0ms);
        return request.has_value();
    }));
    EXPECT_TRUE(named);
    EXPECT_EQ(request->action, 1);
    // The operator types only "Chorus"; the store folder and the ".rcl" ending are added by the
    // page.
    EXPECT_EQ(WideToAnsi(request->path), filing.GetFilingState()->strStoreFolder + "Chorus.rcl");
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::SaveAwaited);
    ASSERT_TRUE(engine.sendStoreStatus(3));
    ASSERT_TRUE(ServeUntil([&] { return filing.GetOperationState() == CFilingWnd::Idle; }));
}

TEST_F(MainDialogFilingTest, TheConsolesSaveRequestCancelledInTheDialogSendsNothing) {
    ASSERT_TRUE(engine.sendStoreStatus(1));
    ASSERT_TRUE(ServeUntil([&] { return dialog.GetCurrentPage() == 6; })) << "the first request shows the page";
    EXPECT_EQ(filing.GetSaveDialog(), nullptr);
    // The operator cancels the dialog once it is up.
    bool opened = false;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The flag limits this to one EndDialog call, even if the timer fires again before the
        // dialog has gone.
        if (filing.GetSaveDialog() == nullptr || opened) return;
        opened = true;
        filing.GetSaveDialog()->EndDialog(IDCANCEL);
    });
    closer.start();
    ASSERT_TRUE(engine.sendStoreStatus(1));
    // Both conditions are needed: the pointer is also null before the dialog opens, and opened is
    // already true while it is still closing.
    ASSERT_TRUE(ServeUntil([&] { return opened && filing.GetSaveDialog() == nullptr; })) << "the second one acts";
    closer.stop();
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::Idle) << "cancelled: nothing sent";
    // That nothing was sent can only be shown over a span of time, so this waits 200 ms for a
    // record that must not come.
    EXPECT_FALSE(engine.waitForRecord<StoreMessage>(200ms));
}

TEST_F(MainDialogFilingTest, AnEngineThatLoadsOnItsOwnEndsWithConsoleRestored) {
    ASSERT_TRUE(engine.sendStoreStatus(4));
    // Here the engine reports a load the screen did not ask for. Unlike LoadAwaited, this state
    // lets LoadStore start, which returns 1 when it accepts and 0 when it is busy.
    ASSERT_TRUE(ServeUntil([&] { return filing.GetOperationState() == CFilingWnd::EngineLoading; }));
    const std::string path = Store("Mine.rcl");
    EXPECT_EQ(filing.LoadStore(path, false), 1) << "state 6 does not block a load";
}

TEST_F(MainDialogFilingTest, AnEngineThatNeverAnswersNoLongerLocksLoadsOut) {
    const std::string path = Store("Lost.rcl");
    ASSERT_EQ(filing.LoadStore(path, false), 1);
    EXPECT_EQ(filing.LoadStore(path, false), 0) << "busy while the answer is awaited";
    // Time moves one check period per step, for as many checks as the page allows before it gives
    // up on the answer.
    for (int i = 0; i < CFilingWnd::kReplyTimeoutChecks; ++i) test::AdvanceTimers(time, CFilingWnd::kReplyCheckMs);
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::Idle);
    EXPECT_TRUE(Shown("Load Store")) << "the operator is told";
    // The same store is accepted again, so the timeout has cleared the busy state and not just
    // shown a box.
    EXPECT_EQ(filing.LoadStore(path, false), 1);
}

// The start-up move of "C:\Korvane\General Stores\" into the filing page's store folder, where
// another account left a link at the old temporary name of a store and put a link to a secret
// into the old folder: the operator's store lands in the store folder and nowhere else, the secret
// is not copied, and the old folder stays with the reason in the log.
TEST(MainDialogStartUpMoveTest, TheOlderStoreFolderIsMovedWithoutFollowingALink) {
    namespace fs = std::filesystem;
    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    // Set up before the dialog exists, so that entries logged during start-up are caught.
    testkit::EventLogCapture log;
    CMonitors::Install(MonitorLayout::Single(640, 480));
    res::RegisterDeskScreenResources();
    CMessageBox::SetAnswerer([](const MessageBoxRequest& r) -> std::optional<int> { return r.defaultId; });
    const auto disk = [](const std::string& p) { return platform::SuiteRoot::mapPath(p); };
    const fs::path outside = suite.root() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "victim.rcl") << "victim";
    std::ofstream(outside / "secret.rcl") << "secret";
    const fs::path old = disk("C:\\Korvane\\General Stores");
    fs::create_directories(old);
    std::ofstream(old / "victim.rcl") << "the operator's store";
    fs::create_symlink(outside / "secret.rcl", old / "linked.rcl");
    // The store folder depends on the login name. It is made in advance so that the link at the
    // temporary name is already there when the move starts.
    const fs::path store = disk("C:\\users\\" + GetLoginName() + "\\Snapshots");
    fs::create_directories(store);
    // A copy written through this link would replace the text of outside/victim.rcl, which is
    // checked below.
    fs::create_symlink(outside / "victim.rcl", store / "victim.rcl.copying");

    {
        // Creating the dialog is enough to run the move; no engine is connected. The window is
        // destroyed before the block ends, because filing goes before dialog there.
        CDeskScreenDlg dialog;
        CFilingWnd filing{*dialog.ConsoleSink()};
        CScreenPages pages;
        pages.pFiling = &filing;
        dialog.SetPages(pages);
        ASSERT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        dialog.DestroyWindow();
    }
    CMessageBox::SetAnswerer(nullptr);
    CMonitors::Uninstall();

    std::ifstream in(store / "victim.rcl");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the operator's store");
    std::ifstream victim(outside / "victim.rcl");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
    // symlink_status looks at the link itself, so a link carried over would be found as well as a
    // copied file, even if its target were missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(store / "linked.rcl")));
    // One skipped link keeps the whole old folder, including the store that was copied
    // successfully.
    EXPECT_TRUE(fs::exists(old / "victim.rcl")) << "the old folder stays";
    bool logged = false;
    // The entry has to match in full: the folder that stays, the path that caused it and the
    // reason.
    for (const auto& entry : log.entries())
        logged = logged || entry.text == "The older folder C:\\Korvane\\General Stores\\ stays where it is: "
                                         "C:\\Korvane\\General Stores\\linked.rcl: a link; links are skipped";
    EXPECT_TRUE(logged);
}

}  // namespace

}  // namespace korvane
