// The USB serial options dialog over a fake kernel tty tree and the suite's own dev/ folder,
// listing ports through the core's port enumeration, on the test's clock (its 20-second
// progress runs pass at once): what a re-scan writes in each mode, the links it makes, its
// questions and the restart broadcast; the installer and help paths; and the two page buttons
// that open it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/process/ProcessControl.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/devices/SocketComms.h"
#include "deskscreen/core/ComPortEnumeration.h"
#include "deskscreen/core/SocketPageSink.h"
#include "deskscreen/core/UsbSerialOptionsWiring.h"
#include "deskscreen/pages/modules/LSQ290Window.h"
#include "deskscreen/pages/settings/FW_Configurator.h"
#include "deskscreen/pages/settings/FireWireUSBOptions.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/process/DesktopOpener.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/FakeTtyTree.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using U = CFireWireUSBOptions;

// The default for values that were never written. It differs from 0 and 1, which a scan without a
// result leaves behind, and from any port number.
constexpr int kAbsent = -99;
// The captions serve as keys: the scripted answers are looked up by them and the boxes shown are
// recorded under them. They must equal the dialog's own captions to the letter.
constexpr const char* kRescanCaption = "USB Port Re-Scan";
constexpr const char* kDoneCaption = "USB Port Re-Scan Completed Successfully";
constexpr const char* kMultipleCaption = "Multiple USB Serial Cables Detected";
constexpr const char* kInstallCaption = "Install USB Serial Driver";
constexpr const char* kHelpCaption = "USB Serial Driver Install Help";

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// A click inside a bitmap button.
void Click(CWnd& button) {
    // Both messages are sent, not posted, so Click returns only when the button's whole action is
    // over, including the questions and progress runs it starts. Tests read the clock right after
    // it for that reason.
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(4, 4));
    button.SendMessage(WM_LBUTTONUP, 0, At(4, 4));
}

// Holds what the dialog touches from outside: message boxes, posted messages, the tty tree and the
// dev/ folder. Tests script answers by caption, run the dialog through Run or Press, and then read
// the recorded boxes, the registry values and the restarts.
class UsbSerialOptionsTest : public ::testing::Test {
protected:
    UsbSerialOptionsTest() {
        res::RegisterDeskScreenResources();
        // Stands in for the operator. Without it a message box would wait for a click; with it the
        // box is recorded and answered at once, with OK unless the test has set something else for
        // that caption.
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            boxes.push_back(r.caption);
            texts.push_back(r.text);
            icons.push_back(r.iconId);
            const auto it = answers.find(r.caption);
            return it == answers.end() ? IDOK : it->second;
        });
        MessageBusHooks hooks;
        // Only the service-control message sent to all windows is kept, by its wParam. The lock
        // lets the hook be called from a thread other than the test's.
        hooks.post = [this](HWND target, UINT msg, WPARAM wp, LPARAM) {
            std::lock_guard lock(mutex);
            if (target == HWND_BROADCAST && msg == RegisterWindowMessage(MessageName::msgServiceControl))
                restarts.push_back(wp);
            return true;
        };
        CMessageBusSeam::Install(hooks);
        main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr);
        // A built-in serial port is there from the start, so a scan that took any tty for a cable
        // would fail the cases with nothing plugged in.
        tree.uart("ttyS0");
        fs::create_directories(dev);
    }
    ~UsbSerialOptionsTest() override {
        // These hooks are global, and the first two hold a pointer to this fixture. They are taken
        // out here, before the members they write to are destroyed.
        CMessageBox::SetAnswerer(nullptr);
        CMessageBusSeam::Uninstall();
        platform::DesktopOpener::setHook(nullptr);
    }

    // Opens the dialog in a mode over the fake tree, runs `work` once it shows, then closes it
    // through its close box.
    INT_PTR Run(int mode, const std::function<void(U&)>& work) {
        U dialog(&main);
        dialog.m_nMode = mode;
        // The real enumeration runs, but over the folders given to the dialog, so the ports of the
        // machine running the test play no part.
        dialog.m_ListPorts = [](std::vector<std::uint32_t>& ports, std::vector<std::string>& names,
                                const platform::SerialPortFolders& folders) {
            return EnumerateComPortsSetupApi(ports, names, folders);
        };
        dialog.SetPortFolders(tree.folders(dev));
        // DoModal does not return until the dialog closes, so the work is queued first and runs
        // inside the modal loop. The captured references stay valid because Run is still waiting
        // in DoModal at that time.
        QTimer::singleShot(0, [&] {
            work(dialog);
            // OK and Cancel do not end this dialog, so without this message DoModal would not
            // return.
            dialog.SendMessage(WM_CLOSE);
        });
        return dialog.DoModal();
    }
    INT_PTR Press(int mode, U::Id button) {
        return Run(mode, [&](U& d) { Click(d.Button(button)); });
    }
    int Value(const char* name) const {
        int value = kAbsent;
        user.ReadInt(SuiteRegistryKey, name, value, kAbsent);
        return value;
    }
    // Forgets what was recorded and the scripted answers, so answers must be set after it.
    // Registry values, links and the tty tree stay as they are.
    void Clear() {
        boxes.clear();
        texts.clear();
        icons.clear();
        answers.clear();
        std::lock_guard lock(mutex);
        restarts.clear();
    }
    // Returns a copy made under the lock, so a test can compare it while the hook may still add to
    // the list.
    std::vector<WPARAM> Restarts() {
        std::lock_guard lock(mutex);
        return restarts;
    }

    // The order matters: the tree and the dev path below are built from this member's root, so it
    // must come before them.
    testkit::ScopedSuite suite;
    testkit::ManualTime time;
    testkit::FakeTtyTree tree{suite.root() / "fake"};
    fs::path dev = suite.root() / "dev";
    CCurrentUserRegistryObject user;
    CWnd main;
    std::vector<std::string> boxes, texts;
    std::vector<UINT> icons;
    std::map<std::string, int> answers;
    std::mutex mutex;
    std::vector<WPARAM> restarts;
};

TEST_F(UsbSerialOptionsTest, ReScansFindNoneOneOrSeveralAdaptors) {
    struct Case {
        const char* name;
        int mode;
        std::vector<std::string> adaptors;                            // USB ttys present
        std::vector<std::pair<std::string, std::string>> links;      // dev/ entry -> adaptor
        int answer;                                                   // to the restart question
        int value;                                                    // the mode's value after
        std::vector<std::string> boxes;
        std::vector<std::string> newLinks;                            // dev/ entries made
    };
    const std::string q290None = "Q290 USB Serial Cable Not Detected";
    const std::string fireWireNone = "FireWire USB Serial Cable Not Detected";
    // A scan that does not end with exactly one cable leaves 0 in preamplifier mode and 1 in
    // FireWire mode. A single cable gives its COM number, read from the link whatever its letter
    // case; one without a link gets a new one, COM2 here, or COM3 where COM2 is taken. Answering
    // No still keeps the number and only leaves out the restart.
    const Case cases[] = {
        {"preamplifiers, nothing plugged", U::kPreampMode, {}, {}, IDYES, 0, {kRescanCaption, q290None}, {}},
        {"FireWire, nothing plugged", U::kFireWireMode, {}, {}, IDYES, 1, {kRescanCaption, fireWireNone}, {}},
        {"the cable linked as COM12", U::kPreampMode, {"ttyUSB0"}, {{"COM12", "ttyUSB0"}}, IDYES, 12,
         {kRescanCaption, kDoneCaption}, {}},
        {"linked in lower case as com5", U::kFireWireMode, {"ttyUSB0"}, {{"com5", "ttyUSB0"}}, IDNO, 5,
         {kRescanCaption, kDoneCaption}, {}},
        {"a cable with no number yet", U::kFireWireMode, {"ttyUSB0"}, {}, IDYES, 2,
         {kRescanCaption, kDoneCaption}, {"COM2"}},
        {"a modem with no number, past a held COM2", U::kPreampMode, {"ttyACM0"}, {{"COM2", ""}}, IDNO, 3,
         {kRescanCaption, kDoneCaption}, {"COM3"}},
        {"two cables on COM5 and COM7", U::kPreampMode, {"ttyUSB0", "ttyUSB1"},
         {{"COM5", "ttyUSB0"}, {"COM7", "ttyUSB1"}}, IDYES, 0, {kRescanCaption, kMultipleCaption}, {}},
        {"one linked, one not", U::kFireWireMode, {"ttyUSB0", "ttyACM0"}, {{"COM4", "ttyUSB0"}}, IDYES, 1,
         {kRescanCaption, kMultipleCaption}, {}},
        {"two with no number", U::kFireWireMode, {"ttyUSB0", "ttyACM0"}, {}, IDYES, 1,
         {kRescanCaption, kMultipleCaption}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folders, so links and adaptors from the case before cannot be
        // found by this one. Run reads tree and dev when it is called, so replacing them here is
        // enough.
        const fs::path base = suite.root() / ("case" + std::to_string(++n));
        tree = testkit::FakeTtyTree(base / "fake");
        dev = base / "dev";
        fs::create_directories(dev);
        tree.uart("ttyS0");
        // The name decides the driver: a tty whose name starts with ttyACM is put under cdc_acm,
        // the rest under usbserial.
        for (const std::string& a : c.adaptors) tree.usbAdaptor(a, a.rfind("ttyACM", 0) == 0 ? "cdc_acm" : "usbserial");
        // An entry with no adaptor becomes a link to a device that does not exist. Its COM number
        // is held all the same, which is what pushes the modem case on to COM3.
        for (const auto& [link, tty] : c.links)
            fs::create_symlink(tty.empty() ? fs::path("/nonexistent/ttyUSB9") : tree.device(tty), dev / link);
        Clear();
        // A value from an earlier scan, which every scan first clears.
        user.WriteInt(SuiteRegistryKey, U::kPreampPortValue, 9);
        user.WriteInt(SuiteRegistryKey, U::kFireWirePortValue, 9);
        answers[kDoneCaption] = c.answer;

        // The dialog is closed through its close box, and that gives IDOK whatever the scan found.
        EXPECT_EQ(Press(c.mode, U::RescanButton), IDOK);
        EXPECT_EQ(boxes, c.boxes);
        // Questions carry the choice icon, the multiple-cables notice the notice icon, a cable not
        // found the warning.
        const std::map<std::string, UINT> icon = {{kRescanCaption, 950}, {kDoneCaption, 950}, {kMultipleCaption, 944},
                                                  {q290None, 946}, {fireWireNone, 946}};
        // Both sizes limit the loop, so a box missing from the record fails the comparison above
        // and not by reading past the end.
        for (std::size_t i = 0; i < boxes.size() && i < icons.size(); ++i) EXPECT_EQ(icons[i], icon.at(boxes[i])) << boxes[i];
        const bool preamp = c.mode == U::kPreampMode;
        EXPECT_EQ(Value(preamp ? U::kPreampPortValue : U::kFireWirePortValue), c.value);
        // Both values were set to 9, and no case expects 9 for its own mode. A 9 here therefore
        // shows that the scan left the other mode's value alone.
        EXPECT_EQ(Value(preamp ? U::kFireWirePortValue : U::kPreampPortValue), 9) << "the other mode's value";
        const std::string word = preamp ? "Q290" : "FireWire";
        // Stops the test before texts[1] is read if the second box did not come.
        ASSERT_GE(texts.size(), 2u);
        EXPECT_NE(texts[0].find("ONLY connect the " + word + " USB Cable"), std::string::npos) << texts[0];
        if (c.boxes.back() != kDoneCaption) {
            EXPECT_NE(texts[1].find(" " + word + " USB Cable"), std::string::npos) << texts[1];
        }
        // A restart needs both the completed scan and the answer Yes. Cases ending in another box
        // also have Yes set, but the question is not asked there, so no restart may follow.
        EXPECT_EQ(Restarts(), c.answer == IDYES && c.boxes.back() == kDoneCaption ? std::vector<WPARAM>{0}
                                                                                    : std::vector<WPARAM>{});
        std::vector<std::string> made;
        for (const std::string& link : c.newLinks) {
            ASSERT_TRUE(fs::is_symlink(dev / link)) << link;
            // The cases that expect a new link have a single adaptor, so the first one is the
            // link's target.
            EXPECT_EQ(fs::read_symlink(dev / link), tree.device(c.adaptors.front()));
            made.push_back(link);
        }
        std::size_t entries = 0;
        // is_symlink looks at the entry itself and not at its target, so the link to a missing
        // device is counted too.
        for (const auto& e : fs::directory_iterator(dev)) entries += e.is_symlink() ? 1 : 0;
        EXPECT_EQ(entries, c.links.size() + made.size()) << "no other link was made";
    }
}

// The walk over the enumeration's list: only the exact description counts, in the list's order.
TEST_F(UsbSerialOptionsTest, OnlyTheExactDescriptionIsACandidate) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::string>> listed;
        bool readable;
        int value;
        const char* box;
    };
    // The description must match in full: other capitals or a space at the end rule an entry out,
    // which is why 12 is found and 13 is passed over. With matches on 9 and 2 neither is chosen
    // and the value is 0. In the last case the list is filled but reported as unreadable, and the
    // good entry in it must be ignored.
    const Case cases[] = {
        {"another letter case", {{3, "USB serial port"}, {4, "usb serial port"}}, true, 0,
         "Q290 USB Serial Cable Not Detected"},
        {"one among others", {{1, "/dev/ttyS0 (serial8250)"}, {12, "USB Serial Port"}, {13, "USB Serial Port "}},
         true, 12, kDoneCaption},
        {"the second one stops the walk", {{9, "USB Serial Port"}, {2, "USB Serial Port"}}, true, 0,
         kMultipleCaption},
        {"the list cannot be read", {{12, "USB Serial Port"}}, false, 0, "Q290 USB Serial Cable Not Detected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // With No the number is still written, but no restart follows.
        answers[kDoneCaption] = IDNO;
        // Built here and not through Run, which would put the real enumeration in place of the
        // case's list.
        U dialog(&main);
        dialog.m_nMode = U::kPreampMode;
        dialog.SetPortFolders(tree.folders(dev));
        dialog.m_ListPorts = [&](std::vector<std::uint32_t>& ports, std::vector<std::string>& names,
                                 const platform::SerialPortFolders&) {
            // The two lists run in parallel: the number and the description of a port stand at the
            // same index.
            for (const auto& [number, name] : c.listed) {
                ports.push_back(number);
                names.push_back(name);
            }
            return c.readable;
        };
        QTimer::singleShot(0, [&] {
            Click(dialog.Button(U::RescanButton));
            dialog.SendMessage(WM_CLOSE);
        });
        dialog.DoModal();
        EXPECT_EQ(Value(U::kPreampPortValue), c.value);
        EXPECT_EQ(boxes, (std::vector<std::string>{kRescanCaption, c.box}));
    }
}

TEST_F(UsbSerialOptionsTest, CancelsEndTheScanOrOnlyShortenItsWaits) {
    tree.usbAdaptor("ttyUSB0");
    fs::create_symlink(tree.device("ttyUSB0"), dev / "COM6");
    user.WriteInt(SuiteRegistryKey, U::kPreampPortValue, 9);

    // Cancel at the first question: nothing is scanned or written.
    answers[kRescanCaption] = IDCANCEL;
    // Also the starting point for the second part: the first part takes less than a second of the
    // test's clock, so the scan's progress there begins close to this time.
    const std::uint64_t before = time.now();
    Press(U::kPreampMode, U::RescanButton);
    EXPECT_EQ(boxes, std::vector<std::string>{kRescanCaption});
    EXPECT_EQ(Value(U::kPreampPortValue), 9);
    // A progress run takes 20 s on the test's clock, so less than a second means that none was
    // started.
    EXPECT_LT(time.now() - before, 1000u) << "no progress ran";

    // Cancel in the scan's progress: the scan goes on at once and finds the cable.
    Clear();
    answers[kDoneCaption] = IDYES;
    std::uint64_t cancelledAt = 0, finishedAt = 0;
    std::vector<std::string> shown;
    Run(U::kPreampMode, [&](U& d) {
        d.m_OnProgressStep = [&](CProgressWnd& progress) {
            // The step handler is called many times with the same text. Only a change is recorded,
            // which leaves one entry for each stage.
            if (shown.empty() || shown.back() != progress.Text()) shown.push_back(progress.Text());
            EXPECT_TRUE(progress.IsWindowVisible());
            EXPECT_FALSE(d.IsWindowEnabled()) << "the progress is modal";
            // Cancels once, about 5 s into the scan's progress. The check on cancelledAt keeps the
            // finishing run, which comes through the same handler, from being cancelled as well.
            if (time.now() - before > 5000 && cancelledAt == 0) {
                cancelledAt = time.now();
                progress.OnCancel();
            }
        };
        Click(d.Button(U::RescanButton));
        // Click has come back, so the scan, the question, the finishing run and the restart are
        // all behind it.
        finishedAt = time.now();
        EXPECT_EQ(d.GetProgress(), nullptr) << "closed";
        EXPECT_TRUE(d.IsWindowEnabled());
    });
    EXPECT_EQ(boxes, (std::vector<std::string>{kRescanCaption, kDoneCaption}));
    EXPECT_EQ(Value(U::kPreampPortValue), 6);
    ASSERT_NE(cancelledAt, 0u);
    // The finishing run after Yes takes its full 20 s, then the restart waits a second.
    EXPECT_GE(finishedAt - cancelledAt, 21000u);
    // The finishing run and the wait make 20,000 + 1,000 = 21,000 ms, and the bound leaves less
    // than a second more. Had the cancelled run gone on to its end, about 15,000 ms would have
    // been added.
    EXPECT_LT(finishedAt - cancelledAt, 22000u);
    EXPECT_EQ(shown, (std::vector<std::string>{"Scanning Q290 USB Serial Port.\nPlease Wait...",
                                               "Finishing Q290 USB Serial Port Scan.\nPlease Wait..."}));
    EXPECT_EQ(Restarts(), std::vector<WPARAM>{0});
}

TEST_F(UsbSerialOptionsTest, AutoInstallNeedsTheInstallerAndTheDriverProcess) {
    // No driver package ships: the missing-installer message, nothing else.
    Press(U::kFireWireMode, U::AutoInstallButton);
    EXPECT_EQ(boxes, std::vector<std::string>{kInstallCaption});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Failed to find the USB Serial Driver Installer"), std::string::npos);

    // An installer that starts no driver process: after its question, the failure.
    const fs::path folder = platform::SuiteRoot::mapPath("C:\\Korvane\\");
    // The same folder the installer is looked for in; it was not needed for the first part, where
    // the installer has to be missing.
    fs::create_directories(folder);
    const fs::path installer = folder / U::kInstallerFile;
    // The script ends at once and starts nothing, so the dialog finds an installer but no driver
    // process.
    std::ofstream(installer) << "#!/bin/sh\nexit 0\n";
    // Without the execute permission the script could not be started. Rewriting the file further
    // down keeps its permissions, so this is needed once.
    fs::permissions(installer, fs::perms::owner_all);
    for (const int answer : {IDCANCEL, IDOK}) {
        Clear();
        answers[kInstallCaption] = answer;
        const std::uint64_t before = time.now();
        Press(U::kFireWireMode, U::AutoInstallButton);
        if (answer == IDCANCEL) {
            EXPECT_EQ(boxes, std::vector<std::string>{kInstallCaption});
            EXPECT_LT(time.now() - before, 1000u);
            continue;
        }
        // The question and the failure share one caption, so the count and the second text tell
        // them apart, and the scripted OK answers both.
        EXPECT_EQ(boxes, (std::vector<std::string>{kInstallCaption, kInstallCaption}));
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NE(texts[1].find("Failed to install the USB Serial Driver"), std::string::npos);
        // The failure is reported only after the full progress time, not as soon as the installer
        // has ended.
        EXPECT_GE(time.now() - before, static_cast<std::uint64_t>(U::kProgressMs));
    }

    // An installer whose driver process runs: the re-scan follows.
    Clear();
    const fs::path driver = testkit::Install("DPInst_Monx86");
    ASSERT_FALSE(driver.empty());
    // With exec the shell is replaced by the driver program, so no shell stays behind as its
    // parent. The quotes keep a path with spaces in one piece.
    std::ofstream(installer) << "#!/bin/sh\nexec \"" << driver.string() << "\"\n";
    // Cancelling the re-scan's first question ends the action there; that the question came at all
    // is the proof that the re-scan follows.
    answers[kRescanCaption] = IDCANCEL;
    Press(U::kFireWireMode, U::AutoInstallButton);
    EXPECT_EQ(boxes, (std::vector<std::string>{kInstallCaption, kRescanCaption}));
    // Clears away the driver process, because the next part measures the end of one it starts
    // itself.
    EXPECT_EQ(KillProgram(5000, "DPInst_Monx86"), 0);

    // The driver process still runs when the progress run is over: while its end is awaited,
    // with the progress shown, the GUI thread goes on handling what is posted to it, and the
    // wait ends at the first look after the process has gone.
    Clear();
    answers[kRescanCaption] = IDCANCEL;
    const std::uint64_t before = time.now();
    bool served = false, posted = false;
    std::uint64_t endedAt = 0, finishedAt = 0;
    Run(U::kFireWireMode, [&](U& d) {
        d.m_OnProgressStep = [&](CProgressWnd& progress) {
            // Leaves the normal progress run alone and acts only in the wait after it. Once the
            // process has been ended there is nothing more to do.
            if (time.now() - before <= static_cast<std::uint64_t>(U::kProgressMs) || endedAt != 0) return;
            EXPECT_TRUE(progress.IsWindowVisible());
            if (!posted) {
                posted = true;
                // The flag can be set only when the GUI thread gets back to its event loop. The
                // process is ended at a later step that finds it set, so the order proves that
                // posted work is handled during the wait.
                QTimer::singleShot(0, [&] { served = true; });
            } else if (served) {
                endedAt = time.now();
                EXPECT_EQ(KillProgram(5000, "DPInst_Monx86"), 0);
            }
        };
        Click(d.Button(U::AutoInstallButton));
        finishedAt = time.now();
    });
    EXPECT_TRUE(served) << "posted work waited for the installer";
    ASSERT_NE(endedAt, 0u);
    // The re-scan is cancelled at its first question, so no progress run adds to this time; what
    // is measured is how soon the wait notices that the process is gone.
    EXPECT_LT(finishedAt - endedAt, 1000u) << "the wait ends once the driver process is gone";
    EXPECT_EQ(boxes, (std::vector<std::string>{kInstallCaption, kRescanCaption}));
}

TEST_F(UsbSerialOptionsTest, ManualInstallExplainsAndOpensTheGuide) {
    using O = platform::DesktopOpener::Outcome;
    struct Case {
        const char* name;
        int answer;
        bool guide;  // the guide is in the program folder
        O viewer;    // what the desktop's opener does with it
        bool opened, failure;
    };
    const Case cases[] = {
        {"cancelled", IDCANCEL, true, O::Started, false, false},
        {"the guide opens", IDOK, true, O::Started, true, false},
        {"no viewer", IDOK, true, O::NoOpener, true, true},
        {"no guide", IDOK, false, O::Started, false, true},
    };
    const fs::path folder = platform::SuiteRoot::mapPath("C:\\Korvane\\");
    fs::create_directories(folder);
    const fs::path guide = folder / U::kGuideFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // Removes the guide an earlier case left. Removing a file that is not there is no error,
        // so the first case passes through here too.
        fs::remove(guide);
        if (c.guide) std::ofstream(guide) << "%PDF-1.4\n";
        std::vector<fs::path> opened;
        // Takes the place of the desktop's opener: it notes the file and returns the case's
        // outcome, so no viewer is started by the test.
        platform::DesktopOpener::setHook([&](const fs::path& file) {
            opened.push_back(file);
            return c.viewer;
        });
        answers[kHelpCaption] = c.answer;
        Press(U::kPreampMode, U::ManualInstallButton);
        // All the boxes share one caption, so only their number differs: the question alone when
        // cancelled, the explanation after OK, and a third box when the guide is missing or cannot
        // be opened.
        const std::size_t expected = c.answer != IDOK ? 1u : c.failure ? 3u : 2u;
        EXPECT_EQ(boxes, std::vector<std::string>(expected, kHelpCaption));
        // With no guide in the folder the opener must not be asked at all, so the list stays empty
        // although the failure is shown.
        EXPECT_EQ(opened, c.opened ? std::vector<fs::path>{guide} : std::vector<fs::path>{});
        if (c.answer != IDOK) continue;
        EXPECT_NE(texts[1].find(U::kDriverArchive), std::string::npos);
        if (c.failure) {
            EXPECT_NE(texts[2].find("There was a problem launching the Driver Install Help"), std::string::npos);
        }
    }
}

TEST_F(UsbSerialOptionsTest, OnlyTheCloseBoxClosesIt) {
    bool openAfterKeys = false;
    std::string word;
    const INT_PTR result = Run(U::kPreampMode, [&](U& d) {
        // These are the commands that Enter and Esc give in a dialog. Neither may close it.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        // Read here, while the dialog is still up, because Run closes it as soon as this work
        // returns.
        openAfterKeys = d.IsWindowVisible() != FALSE;
        word = d.GetDeviceWord();
        char caption[64] = {};
        d.GetWindowText(caption, sizeof caption);
        EXPECT_STREQ(caption, U::kCaption);
    });
    EXPECT_TRUE(openAfterKeys);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(word, "Q290");
    EXPECT_TRUE(boxes.empty());
}

// The preamplifier page's USB Serial Options button and the configurator's Re-Scan USB button
// open the dialog, each in its own mode, as the application wires them.
TEST_F(UsbSerialOptionsTest, ThePagesButtonsOpenItInTheirModes) {
    CSocketComms socket;
    CSocketPageSink sink(socket);
    CLSQ290Window preamp(sink, {{}, UsbSerialOptionsDialog(U::kPreampMode)});
    preamp.Create("", 0, CRect(0, 82, 640, 452), &main, CLSQ290Window::kPageId);
    preamp.Show(SW_SHOW);
    CFW_Configurator configurator(sink, UsbSerialOptionsDialog(U::kFireWireMode));
    ASSERT_TRUE(configurator.Create(CFW_Configurator::IDD, &main));

    // Runs a press that opens the dialog and returns the device word it showed. The press does not
    // come back until the dialog is closed, so reading the word and closing it are queued
    // beforehand and run inside the modal loop.
    auto opened = [&](const std::function<void()>& press) {
        std::string word;
        QTimer::singleShot(0, [&] {
            // The dialog belongs to the page and not to the test, so it is looked up by its
            // caption, with some time allowed for it to appear. If it does not, the word stays
            // empty and the comparison fails.
            testkit::eventually([&] { return CWnd::FindWindow(nullptr, U::kCaption) != nullptr; });
            auto* dialog = dynamic_cast<U*>(CWnd::FindWindow(nullptr, U::kCaption));
            if (dialog == nullptr) return;
            word = dialog->GetDeviceWord();
            dialog->SendMessage(WM_CLOSE);
        });
        press();
        return word;
    };
    EXPECT_EQ(opened([&] { Click(preamp.GetUsbButton()); }), "Q290");
    CWnd* rescan = configurator.GetDlgItem(CFW_Configurator::RescanButton);
    // The button is used through a reference below, so a missing one must end the test here.
    ASSERT_NE(rescan, nullptr);
    EXPECT_EQ(opened([&] { Click(*rescan); }), "FireWire");
    // The configurator was opened without a modal loop, so the test closes its window itself,
    // while the sink it was given still exists.
    configurator.DestroyWindow();
}

}  // namespace
