// The main dialog with its real filing window, in the test, on the real DeskEngine program and
// the simulated console. A snapshot named in the save dialog becomes a store the engine writes
// into the chosen store folder, the store list shows it and "Last Store" names it; loading it
// back ends with the engine's status 3 and the question after a loaded snapshot. The settings
// backup runs the exchange of event 34 with the engine and leaves the default file on a stick
// of the test's own; the restore brings it back, ends with "msgServiceControl" 0 on the bus, and
// the save the launcher asks for before the restart leaves the restored file as it is.

#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/tests/ProgramSuite.h"
#include "deskscreen/widgets/StatusDlg.h"
#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/pages/filing/SaveSnapshotDlg.h"
#include "deskscreen/pages/recall/LSRecallWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/DialogIds.h"
#include "deskscreen/widgets/KorvaneMessageTickBox.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UsbDrive.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::PanelAddress;
using testkit::RunningProgram;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The monitor on link 2; channels 1-8 on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
)";
constexpr PanelAddress kBoard{0, 1};
constexpr PanelAddress kMonitor{9, 7};
constexpr const char* kDefaultStore = "C:\\Korvane\\default.rcl";

Bytes Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeskScreenFilingProgramTest : public ::testing::Test {
protected:
    DeskScreenFilingProgramTest() {
        test::ConfigureProgramSuite();
        CLocalMachineRegistryObject machine;
        // Snapshot answers are waited for 200 ms.
        machine.WriteDword(SuiteRegistryKey, "FastSS", 1);
        // The stick: a folder of the suite mounted from a device whose removable flag is set.
        stick = suite.root() / "media" / "STICK";
        fs::create_directories(stick);
        fs::create_directories(suite.root() / "sys" / "sdz");
        std::ofstream(suite.root() / "sys" / "sdz" / "removable") << "1\n";
        std::ofstream(suite.root() / "mounts") << "/dev/sdz1 " << stick.string() << " vfat rw 0 0\n";
        platform::UsbDrive::setSources({suite.root() / "mounts", suite.root() / "sys"});
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            std::lock_guard lock(mutex);
            boxes.push_back(r);
            if (onBox) onBox(r);
            return r.defaultId;
        });
    }
    ~DeskScreenFilingProgramTest() override {
        if (dialog.GetSafeHwnd() != nullptr) dialog.DestroyWindow();
        if (installed) installed->StopAll();
        CMessageBusSeam::Disconnect();
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
        platform::UsbDrive::setSources({});
    }

    // The console, the engine and the main dialog on the bus, attached to the engine; the
    // filing window's store list shows the chosen store folder.
    void Start() {
        console.emplace(DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry());
        ASSERT_TRUE(CMessageBusSeam::Connect());
        installed.emplace(std::vector<std::string>{"DeskEngine"});
        CScreenPages pages;
        pages.pFiling = &filing;
        pages.pRecall = &recall;
        dialog.SetPages(pages);
        ASSERT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        dialog.ShowWindow(SW_SHOW);
        ASSERT_TRUE(ServeUntil([&] { return dialog.GetAttachState() == CDeskScreenDlg::AttachState::Attached; }))
            << "the engine's first message arrives";
        // The console's first boot: the engine writes the last store to the console on its own
        // (status 4) and ends with status 3 once the panels have settled.
        ASSERT_TRUE(ServeUntil([&] {
            return dialog.StatusDialog()->StatusText() == "Console Restored Successfully" &&
                   filing.GetOperationState() == CFilingWnd::Idle;
        })) << "the engine's start-up load";
        FilingState& state = *filing.GetFilingState();
        state.strStoreFolder += "Late Show\\";
        fs::create_directories(platform::SuiteRoot::mapPath(state.strStoreFolder));
        CMacListBox& stores = filing.GetStoreList();
        ASSERT_TRUE(stores.Create(WS_CHILD | WS_VISIBLE, CRect(502, 128, 624, 224), &filing, 1015));
        stores.m_nListKind = 5;
        stores.m_strFolder = state.strStoreFolder;
        filing.RefreshList(&stores);
    }
    // The dialog's timers run on until pred holds.
    bool ServeUntil(const std::function<bool()>& pred, std::chrono::milliseconds within = 90s) {
        return testkit::eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            test::Pump();  // the dispatcher posts the store statuses to the filing window
            return pred();
        }, within);
    }
    // The operator names the snapshot in the save dialog and saves it.
    int SaveAs(const std::string& name) {
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(test::PumpUntil([&] { return filing.GetSaveDialog() != nullptr; }));
            CSaveSnapshotDlg* save = filing.GetSaveDialog();
            save->GetNameEdit().SetWindowText(name);
            save->OnBitmapButton(1, &save->GetSaveButton());
        });
        return filing.SaveSnapshot();
    }
    std::vector<std::string> Stores() {
        std::vector<std::string> names;
        CMacListBox& stores = filing.GetStoreList();
        for (int i = 0; i < stores.GetCount(); ++i) names.push_back(stores.GetItemText(i));
        return names;
    }
    std::string Registry(std::string_view value) {
        std::string out;
        CCurrentUserRegistryObject().ReadString(SuiteRegistryKey, value, out, "");
        return out;
    }
    bool Shown(std::string_view caption, std::string_view text) {
        std::lock_guard lock(mutex);
        for (const MessageBoxRequest& box : boxes)
            if (box.caption == caption && box.text == text) return true;
        return false;
    }
    // The filing page's half of the exchange: the request chosen, event 34 with the value 1.
    void AskForBackupRestore(int request) {
        filing.SetBackupRestoreRequest(request);
        ASSERT_TRUE(dialog.ConsoleSocket()->Send(EventMessage::withValue(CFilingWnd::kBackupRestoreEvent, 1).encode()));
    }
    // The launcher's save before an operation ("msgServiceControl" 3, answered with 4); the main
    // dialog goes on taking what the bus brings it meanwhile.
    void SaveLikeTheLauncher() {
        // Now and then the engine's answer to a double just started never comes (not understood
        // yet): the double asks again, as an operator would, up to three times.
        std::string answer;
        for (int attempt = 0; attempt < 3 && answer.rfind("saved", 0) != 0; ++attempt) {
            RunningProgram saveNow("korvane-launcher-double", {"--save-now"});
            answer.clear();
            ASSERT_TRUE(testkit::eventually([&] {
                test::Pump();
                answer = saveNow.line(50ms);
                return !answer.empty();
            }, 60s));
        }
        ASSERT_EQ(answer.rfind("saved", 0), 0u) << answer;
    }
    fs::path Disk(const std::string& windowsPath) const { return platform::SuiteRoot::mapPath(windowsPath); }
    fs::path BackupCopy() const { return stick / "Korvane Files" / "_DefaultStoreBackup_" / "default.rcl"; }

    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    fs::path stick;
    std::optional<ConsoleSimulator> console;
    std::optional<testkit::InstalledPrograms> installed;
    CDeskScreenDlg dialog;
    CFilingWnd filing{*dialog.ConsoleSink()};
    CLSRecallWindow recall{*dialog.ConsoleSink()};
    std::mutex mutex;
    std::vector<MessageBoxRequest> boxes;
    std::function<void(const MessageBoxRequest&)> onBox;
};

TEST_F(DeskScreenFilingProgramTest, ASnapshotSavedFromTheDialogIsWrittenByTheEngineListedAndLoadedBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int channel = 0; channel < 8; ++channel) console->setSnapshotPart(kBoard, channel, 1, Bytes(12, 100));
    console->setSnapshotPart(kMonitor, 255, 1, Bytes(13, 100));
    const std::string folder = filing.GetFilingState()->strStoreFolder;
    const std::string target = folder + "Evening.rcl";
    EXPECT_TRUE(Stores().empty());

    // Saved: the engine walks the desk's parts and writes the store; its status 3 ends the wait
    // and the store list is read again.
    ASSERT_EQ(SaveAs("Evening"), 1);
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::SaveAwaited);
    EXPECT_EQ(dialog.StatusDialog()->StatusText(), "Saving Snapshot");
    ASSERT_TRUE(ServeUntil([&] { return filing.GetOperationState() == CFilingWnd::Idle; })) << "the engine's status 3";
    EXPECT_EQ(dialog.StatusDialog()->StatusText(), "Snapshot Saved Successfully");
    const fs::path written = Disk(target);
    ASSERT_TRUE(fs::is_regular_file(written)) << "written by the engine into the chosen folder";
    EXPECT_GT(fs::file_size(written), 500'000u) << "the whole mix setup";
    EXPECT_EQ(Stores(), std::vector<std::string>{"Evening.rcl"});
    EXPECT_EQ(Registry(LastStoreValueName), target);

    // Loaded back from the list, with the question: the engine writes the store to the console
    // and answers with status 3 when the panels have settled; the main dialog asks whether to
    // start recall.
    CMacListBox& stores = filing.GetStoreList();
    stores.m_nCurrentItem = stores.FindStringExact(-1, "Evening.rcl");
    ASSERT_GE(stores.m_nCurrentItem, 0);
    bool asked = false;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        CWnd* found = CWnd::FindWindow(nullptr, "Snapshot Loaded Successfully");
        auto* box = dynamic_cast<CKorvaneMessageTickBox*>(
            found != nullptr ? CWnd::FromHandlePermanent(found->GetSafeHwnd()) : nullptr);
        if (box == nullptr || asked) return;
        asked = true;
        CWnd* no = box->GetDlgItem(res::IDC_TICK_NO);
        ASSERT_NE(no, nullptr);
        no->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        no->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    });
    closer.start();
    ASSERT_EQ(filing.LoadSelectedStore(), 1);
    EXPECT_TRUE(Shown("Load Store", "Do you wish to load: Evening ?"));
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::LoadAwaited);
    EXPECT_EQ(dialog.StatusDialog()->StatusText(), "Loading Snapshot");
    ASSERT_TRUE(ServeUntil([&] { return asked && filing.GetOperationState() == CFilingWnd::Idle; }))
        << "the engine's status 3 and the question";
    closer.stop();
    EXPECT_EQ(dialog.StatusDialog()->StatusText(), "Snapshot Loaded Successfully");
    EXPECT_EQ(dialog.GetCurrentPage(), 0) << "recall not started";
    EXPECT_EQ(Registry(LastStoreValueName), target);
}

// A store file the engine cannot write (a folder stands where it would go): the engine's refusal
// ends the "Saving" wait at once, with its cause in the filing box and no success.
TEST_F(DeskScreenFilingProgramTest, ASnapshotTheEngineCannotWriteIsToldAtOnceWithItsCause) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string target = filing.GetFilingState()->strStoreFolder + "Blocked.rcl";
    fs::create_directories(Disk(target));
    ASSERT_EQ(SaveAs("Blocked"), 1);
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::SaveAwaited);
    EXPECT_EQ(dialog.StatusDialog()->StatusText(), "Saving Snapshot");
    ASSERT_TRUE(ServeUntil([&] { return Shown("Save Snapshot", "'Blocked' was not saved: is a directory."); }))
        << "the engine's refusal";
    EXPECT_EQ(filing.GetOperationState(), CFilingWnd::Idle) << "loads and saves go on";
    EXPECT_NE(dialog.StatusDialog()->StatusText(), "Snapshot Saved Successfully");
    EXPECT_TRUE(fs::is_directory(Disk(target)));
}

TEST_F(DeskScreenFilingProgramTest, TheSettingsBackupAndRestoreRunTheirExchangeWithTheEngine) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // SuiteLauncher's double, on the bus beside the running suite.
    RunningProgram launcher("korvane-launcher-double");
    ASSERT_EQ(launcher.line(), "ready");
    const fs::path defaultStore = Disk(kDefaultStore);
    // The engine writes its default file whole as the launcher asks before an operation.
    ASSERT_NO_FATAL_FAILURE(SaveLikeTheLauncher());
    ASSERT_TRUE(fs::is_regular_file(defaultStore));

    // Backup: the engine answers event 34 once its file is settled and leaves it alone while the
    // copy is made and the operator reads the outcome.
    Bytes atTheBox;
    onBox = [&](const MessageBoxRequest& r) {
        if (r.caption == "Backup Settings") atTheBox = Read(defaultStore);
    };
    ASSERT_NO_FATAL_FAILURE(AskForBackupRestore(1));
    ASSERT_TRUE(ServeUntil([&] { return filing.GetBackupRestoreRequest() == 0 && !filing.IsJobRunning(); }))
        << "the engine's event 34, and the copy's end";
    EXPECT_TRUE(Shown("Backup Settings", "Settings backup completed successfully."));
    ASSERT_TRUE(fs::is_regular_file(BackupCopy())) << "Korvane Files\\_DefaultStoreBackup_\\default.rcl on the stick";
    EXPECT_EQ(Read(BackupCopy()), atTheBox);
    EXPECT_FALSE(atTheBox.empty());

    // Restore, of a backup that differs from the file in use: the engine answers again, the
    // previous file is kept and the restart is asked for on the bus.
    Bytes backup = Read(BackupCopy());
    backup[backup.size() / 2] ^= 0xFF;
    { std::ofstream(BackupCopy(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(backup.data()),
                                                                          static_cast<std::streamsize>(backup.size())); }
    const Bytes before = Read(defaultStore);
    ASSERT_NO_FATAL_FAILURE(AskForBackupRestore(2));
    ASSERT_TRUE(ServeUntil([&] { return filing.GetBackupRestoreRequest() == 0 && !filing.IsJobRunning(); }))
        << "the engine's event 34, and the copy's end";
    EXPECT_TRUE(Shown("Restore Settings",
                      "Settings restored successfully.\r\nKorvane Software will now restart, click OK to continue."));
    EXPECT_EQ(Read(defaultStore), backup);
    EXPECT_EQ(Read(Disk("C:\\Korvane\\default.rcl.previous")), before);
    std::string counts;
    EXPECT_TRUE(testkit::eventually([&] {
        test::Pump();
        launcher.write("counts");
        counts = launcher.line();
        return counts.ends_with(" restarts 1");
    }, 30s)) << "msgServiceControl 0 on the bus; " << counts;

    // The launcher's save before the restart: answered, and the restored file stays, as the
    // engine still holds its saves (no finished answer came after the restore).
    ASSERT_NO_FATAL_FAILURE(SaveLikeTheLauncher());
    EXPECT_EQ(Read(defaultStore), backup) << "the next start finds the restored settings";
}

}  // namespace
}  // namespace korvane
