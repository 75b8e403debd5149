// The console boot against the console link simulator's boot loader: the step-by-step boot of
// types 1 and 6 (the main image and the 23 boot files byte-exact, the desk setup with its mask,
// the calibration file brought to version 3), its software chooser, its dry run, its faults, the
// dispatch by console type, the other consoles' image boot and restart, and type 8's programs.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "mixengine/boot/BootProgressDialog.h"
#include "mixengine/boot/ConsoleBoot.h"
#include "mixengine/boot/gui/tests/BootTestSupport.h"
#include "mixengine/console/FileServerLinkChecker.h"
#include "mixengine/console/FlashSettings.h"
#include "mixengine/console/TQCalibrationObject.h"
#include "mixengine/console/TraskSeriesDeskSetupDaemonSettings.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/IdleChildInstall.h"

namespace korvane {
namespace {

using boottest::BootSetup;
using boottest::BootSuite;
using boottest::Bytes;
using testkit::ConsoleFileServer;
using State = testkit::ConsoleLinkSimulator::State;

// Must stay the folder that InstallBootFiles writes to, as the tests read the expected bytes back
// from here.
const std::string kBase = "C:\\Bravik\\Analog Boot";

// Low byte first: 0x1234 becomes 34 12 00 00.
Bytes Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The left operand is a copy that grows, so neither argument changes and a chain such as Le32(3) +
// a + b joins its parts from left to right.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A calibration file of version 2 for the running path mode, and what version 3 of it holds.
struct Calibration {
    // A version number of four bytes, then the records.
    Bytes version2;
    // The same records behind the version number and two reference values, so eight bytes longer
    // than version 2.
    Bytes version3;
};

// Asks a fresh calibration object for the number of paths, so the record block fits the console
// type in force at the call; call it after the suite is built.
Calibration MakeCalibration() {
    const std::size_t paths = CTQCalibrationObject().GetPathCount();
    Bytes records;
    for (std::size_t p = 0; p < paths; ++p)
        for (int v = 0; v < 4; ++v) {
            // Numbers the values through, so a lost or shifted record changes the bytes: path 2,
            // value 3 gives 8 + 3 + 1000 = 1011, stored as F3 03.
            const auto value = static_cast<std::uint16_t>(p * 4 + static_cast<std::size_t>(v) + 1000);
            records.push_back(static_cast<std::uint8_t>(value));
            records.push_back(static_cast<std::uint8_t>(value >> 8));
        }
    return {Le32(2) + records, Le32(3) + Le32(CTQCalibrationObject::kDefaultReferenceA) +
                                   Le32(CTQCalibrationObject::kDefaultReferenceB) + records};
}

// Stores the mask even when restore is false. The step-by-step test relies on that: with 0x1234
// stored and the restore off, the console must still get a mask of zero.
void RestoreDeskSetup(bool restore, std::uint32_t mask) {
    const CLocalMachineRegistryObject machine;
    machine.WriteDword(CTraskSeriesDeskSetupDaemonSettings::kKey, CTraskSeriesDeskSetupDaemonSettings::kAskValue, 0);
    machine.WriteDword(CTraskSeriesDeskSetupDaemonSettings::kKey, CTraskSeriesDeskSetupDaemonSettings::kAtRestartValue,
                       restore ? 1 : 0);
    machine.WriteDword(CTraskSeriesDeskSetupDaemonSettings::kKey, CTraskSeriesDeskSetupDaemonSettings::kLoadMaskValue,
                       mask);
}

// Carries the boot's return value and its text from the work thread to the test. A false booted
// with an empty error is a valid outcome, as the type 8 test shows.
struct BootResult {
    bool booted = false;
    std::string error;
};

// Builds the link and the boot inside the work, so both are made, used and destroyed on the work
// thread while the calling thread serves the windows. With flashCode the boot sequence is called
// directly, past the dispatch by console type in BootConsole.
BootResult Boot(BootSuite& suite, bool flashCode = false) {
    return suite.Run<BootResult>([flashCode] {
        CFileServerLinkChecker link(CFileServerLinkChecker::kBootCheckTimeoutSeconds);
        CConsoleBoot boot(link);
        BootResult result;
        if (flashCode)
            result.booted = boot.RunBootSequence(result.error, true);
        else
            result.booted = boot.BootConsole(result.error, false, false);
        return result;
    });
}

// Compares what the simulator took in with the files on disk, type by type. Types below the
// calibration must match their files as they are; the calibration and the desk setup are built by
// the boot and have expectations of their own.
TEST(ConsoleBootTest, TheStepByStepBootSendsTheMainImageAndEveryBootFileAsItIs) {
    struct Case {
        const char* what;
        int consoleType;
        bool flashCode;
        bool restoreDeskSetup;
    };
    const Case cases[] = {
        {"type 1, the last desk setup restored with its mask", 1, false, true},
        {"type 1, the desk setup not restored: a zero mask and no file", 1, false, false},
        {"type 6 in the flash-code boot: the flash channel code and no desk setup", 6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new suite for each case, so no file, setting or recorded request of one case reaches
        // the next.
        BootSuite suite(BootSetup{.consoleType = c.consoleType});
        suite.InstallBootFiles();
        const Calibration calibration = MakeCalibration();
        // Written as version 2, so that the boot has something to convert.
        BootSuite::WriteFile(kBase + "\\calibration.dat", calibration.version2);
        constexpr std::uint32_t kMask = 0x1234;
        RestoreDeskSetup(c.restoreDeskSetup, kMask);
        const Bytes image = BootSuite::ReadFile(kBase + "\\bravik.btl");
        // Announced to the simulator before the boot starts, with the length the image has on
        // disk.
        suite.simulator().expectFile(false, image.size(), Bytes{13, 1});

        const BootResult result = Boot(suite, c.flashCode);
        EXPECT_TRUE(result.booted) << result.error;

        const State state = suite.simulator().state();
        ASSERT_EQ(state.files.size(), 1u);
        EXPECT_TRUE(state.files[0] == image) << "the main image comes first, whole";
        ConsoleFileServer& console = suite.simulator().fileServer();
        // The list 0, 1, 2 and so on up to the last type. Comparing whole lists catches a boot
        // file that is missing, sent twice or out of order.
        std::vector<std::uint8_t> types(CConsoleBoot::kBootFileCount);
        std::iota(types.begin(), types.end(), 0);
        EXPECT_EQ(console.BootFileTypes(), types);
        for (int type = 0; type < CConsoleBoot::kCalibrationType; ++type) {
            // In the flash-code boot type 9 is read from another file than the table names; the
            // other types keep their names.
            const std::string name = c.flashCode && type == 9 ? "chanK7fl.btl" : CConsoleBoot::kBootFiles[type].name;
            EXPECT_TRUE(console.Downloaded(static_cast<std::uint8_t>(type)) == BootSuite::ReadFile(kBase + "\\" + name))
                << "boot file " << type;
        }
        EXPECT_TRUE(console.Downloaded(21) == calibration.version3) << "calibration sent as version 3";
        EXPECT_TRUE(BootSuite::ReadFile(kBase + "\\calibration.dat") == calibration.version3)
            << "and kept as version 3";
        // The flash-code case has the restore switched on and still expects no desk setup, so the
        // flash code must win over the setting.
        const bool deskSent = c.restoreDeskSetup && !c.flashCode;
        // With the restore this is 34 12 00 00 and then the 5000 bytes of the file, 5004 in all;
        // without it, four zero bytes.
        const Bytes expectedDesk =
            deskSent ? Le32(kMask) + BootSuite::ReadFile(kBase + "\\desksetup.dat") : Le32(0);
        EXPECT_TRUE(console.Downloaded(22) == expectedDesk);

        const auto timeouts = boottest::TimeoutsSet(state);
        // Stops the test here when no time-out was set, as back() on an empty vector is undefined.
        ASSERT_FALSE(timeouts.empty());
        EXPECT_NE(std::find(timeouts.begin(), timeouts.end(), 15u), timeouts.end()) << "the boot's own time-out";
        // The boot works with its own time-out of 15, so the last one set has to be the normal 37
        // again.
        EXPECT_EQ(timeouts.back(), static_cast<std::uint32_t>(boottest::kNormalTimeout));
    }
}

// Covers a first boot with neither a desk setup nor a calibration on disk: both count as four zero
// bytes and the boot still succeeds. It also expects the boot to clear away a half-written desk
// setup file.
TEST(ConsoleBootTest, AMissingDeskSetupIsCreatedAsFourZeroBytesBeforeItIsSent) {
    BootSuite suite(BootSetup{});
    suite.InstallBootFiles();
    std::filesystem::remove(platform::SuiteRoot::mapPath(kBase + "\\desksetup.dat"));
    // InstallBootFiles writes no calibration file; remove just returns false if there is none.
    std::filesystem::remove(platform::SuiteRoot::mapPath(kBase + "\\calibration.dat"));
    // What a boot killed while it wrote the file left beside it.
    const std::filesystem::path leftover = platform::SuiteRoot::mapPath(kBase + "\\.desksetup.dat.q1W2e3");
    // The temporary stream closes at the end of the statement, so the leftover is complete on disk
    // before the boot looks at the folder.
    std::ofstream(leftover) << "cut";
    RestoreDeskSetup(true, 7);
    suite.simulator().expectFile(false, BootSuite::ReadFile(kBase + "\\bravik.btl").size(), Bytes{13, 1});
    const BootResult result = Boot(suite);
    ASSERT_TRUE(result.booted) << result.error;
    EXPECT_EQ(BootSuite::ReadFile(kBase + "\\desksetup.dat"), Le32(0));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    // Eight bytes: the mask 7 as 07 00 00 00, then the four zero bytes of the newly created file.
    EXPECT_EQ(suite.simulator().fileServer().Downloaded(22), Le32(7) + Le32(0));
    EXPECT_EQ(suite.simulator().fileServer().Downloaded(21), Le32(0)) << "a missing calibration file too";
}

// Checks that the length announced for a boot file and the bytes sent for it belong together. The
// file is changed from the simulator's callback, between the announcement and the transfer.
TEST(ConsoleBootTest, ABootFileThatChangesWhileItIsAnnouncedIsNotSentAndTheBootFails) {
    BootSuite suite(BootSetup{});
    suite.InstallBootFiles();
    // Taken before the boot, so the callback can write the old content plus one byte.
    const Bytes panel = BootSuite::ReadFile(kBase + "\\mcsPanel.btl");
    suite.simulator().expectFile(false, BootSuite::ReadFile(kBase + "\\bravik.btl").size(), Bytes{13, 1});
    // The first boot file grows by one byte after its length went out, before the console asks
    // for it: the console waits for the length it was told.
    suite.simulator().fileServer().OnBootFileStart([&panel](std::uint8_t type) {
        // Type 0 was installed with 100 bytes, so 100 were announced and the file now holds 101.
        // Later types are left alone, which ties the failure to this file.
        if (type == 0) BootSuite::WriteFile(kBase + "\\mcsPanel.btl", panel + Bytes{0x55});
    });
    const BootResult result = Boot(suite);
    EXPECT_FALSE(result.booted);
    EXPECT_EQ(result.error, CConsoleBoot::FailureText(enBootDeskFailed));
    ConsoleFileServer& console = suite.simulator().fileServer();
    // The type is recorded when the file is announced, so type 0 is listed although none of its
    // bytes arrive.
    EXPECT_EQ(console.BootFileTypes(), std::vector<std::uint8_t>{0}) << "no boot file after it";
    EXPECT_TRUE(console.Downloaded(0).empty()) << "not a byte of the changed file";
}

TEST(ConsoleBootTest, TheDryRunShowsEveryStepAndSendsNothing) {
    // The link is looped back but the simulator still runs, so that anything sent to it by mistake
    // would be counted.
    BootSuite suite(BootSetup{.loopbackFileServer = true});
    // No boot file is there: a dry run does not look for them.
    const BootResult result = Boot(suite);
    EXPECT_TRUE(result.booted) << result.error;
    const State state = suite.simulator().state();
    // Zero bytes on the link is the stronger check; the empty request list says which kinds of
    // traffic would be the likely cause.
    EXPECT_EQ(state.linkBytes, 0u);
    EXPECT_TRUE(state.serviceRequests.empty()) << "no link reset, no time-out";
}

// Spoils one thing per case and checks the text, how far the boot got and the time-out left
// behind. A missing boot file has a text of its own, while a missing main image gives the general
// one.
TEST(ConsoleBootTest, AFailedBootSaysWhyAndPutsTheNormalTimeOutBack) {
    struct Case {
        const char* what;
        // Runs after the files are installed and the image is announced, right before the boot.
        std::function<void(BootSuite&)> spoil;
        // False just for the missing main image; in the other cases the image has gone out before
        // the fault is met.
        bool mainImageSent;
        std::string error;
    };
    const std::string deskFailed = "The desk did not boot correctly.";
    const Case cases[] = {
        {"the console refuses a boot file", [](BootSuite& s) {
             // Type 22 is the desk setup, the last boot file, so the fault comes after the main
             // image and the other boot files have gone through.
             s.simulator().fileServer().InjectFault(ConsoleFileServer::Fault::WrongType, 22);
         }, true, deskFailed},
        {"the console is silent", [](BootSuite& s) {
             s.simulator().fileServer().InjectFault(ConsoleFileServer::Fault::Silence, 22);
         }, true, deskFailed},
        {"the answer is cut short", [](BootSuite& s) {
             s.simulator().fileServer().InjectFault(ConsoleFileServer::Fault::CutShort, 22);
         }, true, deskFailed},
        {"a boot file is missing", [](BootSuite&) {
             // The main image is still sent in this case: the missing file is noticed after it.
             std::filesystem::remove(platform::SuiteRoot::mapPath(kBase + "\\vitc.lca"));
         }, true, "The boot files (BTLs) could not be found."},
        {"the main image is missing", [](BootSuite&) {
             std::filesystem::remove(platform::SuiteRoot::mapPath(kBase + "\\bravik.btl"));
         }, false, deskFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BootSuite suite(BootSetup{});
        suite.InstallBootFiles();
        // With the restore off type 22 still goes out, as four zero bytes, so the faults set on it
        // are met.
        RestoreDeskSetup(false, 0);
        // Has to come before spoil: once the main image is removed, ReadFile returns nothing and
        // the announced length would be 0.
        suite.simulator().expectFile(false, BootSuite::ReadFile(kBase + "\\bravik.btl").size(), Bytes{13, 1});
        c.spoil(suite);
        const BootResult result = Boot(suite);
        EXPECT_FALSE(result.booted);
        EXPECT_EQ(result.error, c.error);
        const State state = suite.simulator().state();
        EXPECT_EQ(state.files.size(), c.mainImageSent ? 1u : 0u);
        // Without the main image the console has no use for the boot files, so not one may be
        // announced.
        if (!c.mainImageSent) {
            EXPECT_TRUE(suite.simulator().fileServer().BootFileTypes().empty());
        }
        const auto timeouts = boottest::TimeoutsSet(state);
        ASSERT_FALSE(timeouts.empty());
        EXPECT_EQ(timeouts.back(), static_cast<std::uint32_t>(boottest::kNormalTimeout));
    }
}

// A folder counts with either of the two main images in it. The base folder's own image is not
// listed and neither is a folder without an image; the names come back in upper case, SPARE before
// V2-LIVE although it was written second.
TEST(ConsoleBootTest, TheChooserOffersTheFoldersThatHoldAMainImage) {
    BootSuite suite(BootSetup{.simulator = false});
    BootSuite::WriteFile(kBase + "\\v2-live\\bravik.btl", Bytes{1});
    BootSuite::WriteFile(kBase + "\\Spare\\bravikPC.btl", Bytes{1});
    BootSuite::WriteFile(kBase + "\\notes\\readme.txt", Bytes{1});
    BootSuite::WriteFile(kBase + "\\bravik.btl", Bytes{1});
    EXPECT_EQ(CBootProgressDialog::FindSoftwareSets(kBase + "\\"), (std::vector<std::string>{"SPARE", "V2-LIVE"}));
}

TEST(ConsoleBootTest, WithSeveralSoftwareSetsTheChooserWaitsFiveSecondsThenBootsTheDefault) {
    BootSuite suite(BootSetup{});
    suite.InstallBootFiles();
    // A main image alone makes the folder a software set. Ten bytes of 0xEE differ from the
    // default's 40000 bytes, so booting the wrong set would show.
    BootSuite::WriteFile(kBase + "\\Other\\bravik.btl", Bytes(10, 0xEE));
    RestoreDeskSetup(false, 0);
    const Bytes image = BootSuite::ReadFile(kBase + "\\bravik.btl");
    suite.simulator().expectFile(false, image.size(), Bytes{13, 1});
    const std::uint64_t start = suite.time().now();
    const BootResult result = Boot(suite);
    ASSERT_TRUE(result.booted) << result.error;
    // Measured on the test's clock, so the five seconds are 50 steps and do not depend on the
    // speed of the machine.
    EXPECT_GE(suite.time().now() - start, 5000u);
    // at() throws when no file arrived, where an index would be undefined.
    EXPECT_TRUE(suite.simulator().state().files.at(0) == image) << "the default set's image";
}

// Plays the user from the GUI thread: a look before each step finds the chooser, picks the second
// set and, in one case, presses Enter. The test clock at the choice and at the end of the
// countdown tells the two cases apart.
TEST(ConsoleBootTest, TheChosenSoftwareSetIsBootedAndEnterEndsTheCountdown) {
    struct Case {
        const char* what;
        bool enter;
    };
    const Case cases[] = {
        {"Enter pressed and released: the countdown ends at once", true},
        {"no Enter: the set chosen when the countdown runs out", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BootSuite suite(BootSetup{});
        suite.InstallBootFiles();
        // Seed 50 gives the second set other bytes of the same lengths: its main image starts with
        // 70, the default's with 56.
        suite.InstallBootFiles("\\Other\\", 50);
        RestoreDeskSetup(false, 0);
        const Bytes image = BootSuite::ReadFile(kBase + "\\Other\\bravik.btl");
        // Were the two images equal, the check of the image sent could not tell which set was
        // booted.
        ASSERT_FALSE(image == BootSuite::ReadFile(kBase + "\\bravik.btl"));
        suite.simulator().expectFile(false, image.size(), Bytes{13, 1});

        // The boot and its link outlive the run, so the looks below never meet them gone.
        std::unique_ptr<CFileServerLinkChecker> link;
        // Declared after the link it refers to, and released before it once the run is over.
        std::unique_ptr<CConsoleBoot> boot;
        // Written on the work thread and read by the look on the GUI thread, hence atomic. It is
        // set once the boot is fully built and cleared when BootConsole returns.
        std::atomic<CConsoleBoot*> booting{nullptr};
        // Moves forward from Counting to Chosen to Over. It and the times below are touched by the
        // look and, after the run, by the test, both on the same thread, so they need no lock.
        enum class Phase { Counting, Chosen, Over } phase = Phase::Counting;
        std::uint64_t chosenAt = 0;
        std::uint64_t overAt = 0;
        bool enterSeen = false;
        std::chrono::steady_clock::time_point lastStepReal;
        // Returns whether the clock may move on; with false, events are still handled and the look
        // is called again.
        const auto look = [&]() -> bool {
            if (phase == Phase::Over) return true;
            CConsoleBoot* running = booting.load();
            // The look also runs before the boot exists and before its window is created, so each
            // stage is tested before the next is used.
            CBootProgressDialog* window = running != nullptr ? running->ProgressWindow() : nullptr;
            CWnd* chooser = window != nullptr && window->GetSafeHwnd() != nullptr
                                ? window->GetDlgItem(CBootProgressDialog::kChooser)
                                : nullptr;
            if (phase == Phase::Counting) {
                // The countdown starts once the chooser is enabled: choose before the clock moves.
                if (chooser == nullptr || !chooser->IsWindowEnabled()) return true;
                // Two entries: the default set and Other. Index 1, selected next, is Other.
                EXPECT_EQ(window->SendDlgItemMessage(CBootProgressDialog::kChooser, CB_GETCOUNT), 2);
                window->SendDlgItemMessage(CBootProgressDialog::kChooser, CB_SETCURSEL, 1);
                // keyClick sends the press and the release, so EnterReleased can be read right
                // after it.
                if (c.enter) QTest::keyClick(test::WidgetOf(*chooser), Qt::Key_Return);
                enterSeen = window->EnterReleased();
                // Read before this look lets the clock move, so the countdown's steps after the
                // choice are counted.
                chosenAt = suite.time().now();
                lastStepReal = std::chrono::steady_clock::now();
                phase = Phase::Chosen;
                return true;
            }
            // An enabled chooser means that the countdown is still going on; once it is disabled
            // or gone, the countdown is over.
            if (chooser != nullptr && chooser->IsWindowEnabled()) {
                if (!c.enter) return true;
                // After Enter the clock moves only one step per 200 ms of real time: a countdown
                // that Enter ended is over within a step or two, one that goes on shows in the times.
                const auto now = std::chrono::steady_clock::now();
                // The work thread needs real time to notice Enter. At about 2 ms a round, the 1000
                // ms allowed below would be used up in some 20 ms; held back to one step per 200
                // ms, it lasts two seconds. Even a full countdown of 50 steps then takes 10
                // seconds, within the 60 that Pump waits.
                if (now - lastStepReal < std::chrono::milliseconds(200)) return false;
                lastStepReal = now;
                return true;
            }
            // Taken once, at the first look after the countdown; from then on the look lets the
            // clock run freely.
            overAt = suite.time().now();
            phase = Phase::Over;
            return true;
        };
        const BootResult result = suite.Run<BootResult>(
            [&] {
                link = std::make_unique<CFileServerLinkChecker>(CFileServerLinkChecker::kBootCheckTimeoutSeconds);
                boot = std::make_unique<CConsoleBoot>(*link);
                // Published after construction, so the look cannot meet a half-built boot.
                booting = boot.get();
                BootResult r;
                r.booted = boot->BootConsole(r.error, false, false);
                // Cleared before the work ends, so later looks find no window.
                booting = nullptr;
                return r;
            },
            look);
        boot.reset();
        link.reset();
        ASSERT_TRUE(result.booted) << result.error;
        // If the end was not seen, overAt is still 0 and the unsigned differences below would wrap
        // to huge values.
        ASSERT_EQ(phase, Phase::Over);
        EXPECT_EQ(enterSeen, c.enter);
        if (c.enter) {
            EXPECT_LE(overAt - chosenAt, 1000u) << "ended by Enter";
        } else {
            // Less than the full 5000, as steps may pass between the start of the countdown and
            // the look that first sees the chooser enabled.
            EXPECT_GE(overAt - chosenAt, 4500u) << "the countdown ran out";
        }

        ConsoleFileServer& console = suite.simulator().fileServer();
        const State state = suite.simulator().state();
        ASSERT_EQ(state.files.size(), 1u);
        EXPECT_TRUE(state.files[0] == image) << "the chosen set's main image";
        for (int type = 0; type < CConsoleBoot::kCalibrationType; ++type)
            EXPECT_TRUE(console.Downloaded(static_cast<std::uint8_t>(type)) ==
                        BootSuite::ReadFile(kBase + "\\Other\\" + CConsoleBoot::kBootFiles[type].name))
                << "boot file " << type << " from the chosen set";
        // Calibration and desk setup come from the analogue boot folder itself, whatever the set.
        EXPECT_TRUE(console.Downloaded(21) == BootSuite::ReadFile(kBase + "\\calibration.dat"));
        // The chosen set's folder must not get a calibration file of its own.
        EXPECT_FALSE(std::filesystem::exists(platform::SuiteRoot::mapPath(kBase + "\\Other\\calibration.dat")));
        EXPECT_EQ(console.Downloaded(22), Le32(0));
    }
}

// Runs real child processes and tells a restart from a process left alone by comparing process
// ids. No case reports a boot, so the error text is what separates success, where it is empty,
// from failure.
TEST(ConsoleBootTest, ATypeEightBootRestartsTheScreenProgramOrStartsTheLauncher) {
    struct Case {
        const char* what;
        bool launcherRunning;
        bool launcherInstalled;
        bool newScreen;       // the screen program was restarted
        bool launcherStarted;
        std::string error;
    };
    const Case cases[] = {
        {"the launcher runs: a new screen program in place of the old one", true, true, true, false, ""},
        {"no launcher: the launcher is started and the screen program left alone", false, true, false, true, ""},
        {"no launcher and none installed: it says so", false, false, false, false,
         "C:\\Korvane\\SuiteLauncher could not be started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No link traffic: the file-server link is looped back and no console is there.
        BootSuite suite(BootSetup{.consoleType = 8, .loopbackFileServer = true, .simulator = false});
        testkit::Install("DeskScreen");
        if (c.launcherInstalled) testkit::Install("SuiteLauncher");
        // 0 stands for no launcher; the value is compared just in the case where one was started.
        const pid_t launcher = c.launcherRunning ? testkit::StartOldCopy("SuiteLauncher") : 0;
        // An old screen program runs in all three cases, so each shows whether it is replaced or
        // kept.
        const pid_t oldScreen = testkit::StartOldCopy("DeskScreen");
        const std::uint64_t start = suite.time().now();
        const BootResult result = Boot(suite);
        EXPECT_FALSE(result.booted) << "no console boot: the engine is not started again";
        EXPECT_EQ(result.error, c.error);
        // At least 30 steps of the clock, expected also when the launcher could not be started.
        EXPECT_GE(suite.time().now() - start, 3000u) << "the pause after the start";
        const std::vector<pid_t> screens = testkit::Running("DeskScreen");
        if (c.newScreen) {
            // Exactly one process with another id: the old one must be gone, not merely joined by
            // a second.
            EXPECT_TRUE(screens.size() == 1 && screens[0] != oldScreen)
                << "a new screen program: running " << testing::PrintToString(screens) << ", the old one "
                << oldScreen;
        } else {
            // The same single process id as before the boot.
            EXPECT_EQ(screens, std::vector<pid_t>{oldScreen});
        }
        const std::vector<pid_t> launchers = testkit::Running("SuiteLauncher");
        if (c.launcherRunning) {
            EXPECT_EQ(launchers, std::vector<pid_t>{launcher});
        } else {
            EXPECT_EQ(launchers.size(), c.launcherStarted ? 1u : 0u);
            if (!launchers.empty()) {
                // Compares the files themselves, so two spellings of one path still count as
                // equal.
                EXPECT_TRUE(std::filesystem::equivalent(testkit::ExeOf(launchers[0]),
                                                        platform::SuiteRoot::mapPath("C:\\Korvane\\SuiteLauncher")))
                    << "from the program folder";
            }
        }
        // The children would outlive this case and be counted by the next one. The checks above
        // are EXPECTs, which go on after a failure, so this clean-up is reached.
        for (const auto* name : {"SuiteLauncher", "DeskScreen"})
            for (const pid_t pid : testkit::Running(name)) platform::ProcessTable::kill(pid);
    }
}

// Replaces the reboot dialog with a hook that records the wait it is given and returns the case's
// answer. Each case then checks the result, the text, the wait and whether an image reached the
// console.
TEST(ConsoleBootTest, OtherConsolesBootByImageOrRestartAndFailWithTheirTexts) {
    struct Case {
        const char* what;
        BootSetup setup;
        // Writes the files and settings of the case once its suite exists.
        std::function<void()> prepare;
        int dialogAnswer;
        bool booted;
        std::string error;
        int dialogWait;  // 0: no dialog
        // The path of the image that must arrive; empty when no file may be sent.
        std::string imageSent;
    };
    const std::string flashLive = "C:\\Bravik\\Boot\\SPS\\Flash Live\\bootl1.btl";
    const auto useFlash = [] {
        CLocalMachineRegistryObject().WriteDword(CFlashSettings::kKey, "Use Flash", 1);
    };
    const Case cases[] = {
        {"type 4 from files without its primary image: the flash fallback, then the dialog",
         {.consoleType = 4, .bootFromWhat = 1}, [&] {
             useFlash();
             // The two images differ in length and bytes, 1000 against 10, so the check shows
             // which one was picked.
             BootSuite::WriteFile(flashLive, BootSuite::Pattern(1000, 4));
             BootSuite::WriteFile("C:\\Bravik\\Boot\\SPS\\bootl1.btl", BootSuite::Pattern(10, 5));
         }, IDOK, true, "", 25, flashLive},
        {"type 4 whose dialog is left with Exit", {.consoleType = 4, .bootFromWhat = 1}, [] {
             // The image is sent before the dialog opens, so it arrives although leaving the
             // dialog makes the boot fail.
             BootSuite::WriteFile("C:\\halden\\source\\FileServerUpdate\\new\\bootl1.btl", BootSuite::Pattern(900, 6));
         }, IDCANCEL, false, "The desk did not boot correctly.", 25,
         "C:\\halden\\source\\FileServerUpdate\\new\\bootl1.btl"},
        {"type 3 with no image", {.consoleType = 3, .bootFromWhat = 1}, [] {}, IDOK, false,
         "The boot files (BTLs) could not be found.", 0, ""},
        {"a control card of another kind", {.consoleType = 2, .bootFromWhat = 1, .controlCard = 5}, [] {}, IDOK,
         false, "This type of controller is not supported.", 0, ""},
        {"a console type outside 1 to 8", {.consoleType = 12, .bootFromWhat = 1}, [] {}, IDOK, false,
         "Cannot boot this type of console.", 0, ""},
        {"type 5 restarted: reset and the dialog", {.consoleType = 5}, [] {}, IDOK, true, "", 25, ""},
        {"type 5 restarted without the boot link: detached, a shorter wait",
         {.consoleType = 5, .loopbackBootLink = false}, [] {}, IDOK, true, "", 8, ""},
        {"type 2 restarted with the console booting from its flash RAM: a short wait", {.consoleType = 2}, [] {
             // With these settings the wait given to the dialog is 5, against 25 for the plain
             // restart of type 5.
             const CLocalMachineRegistryObject machine;
             machine.WriteDword(CFlashSettings::kKey, "Enable Flash", 1);
             machine.WriteDword(CFlashSettings::kKey, "Mask", 2);
         }, IDOK, true, "", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BootSuite suite(c.setup);
        // Comes after the suite, as the paths and registry values it writes belong to the suite in
        // force, and before the image is read below.
        c.prepare();
        Bytes image;
        if (!c.imageSent.empty()) {
            image = BootSuite::ReadFile(c.imageSent);
            suite.simulator().expectFile(false, image.size());
        }
        // Stays 0 if the dialog is not opened, which is what the cases without one expect. The
        // hook writes it during the run and it is read after Run has returned.
        int dialogWait = 0;
        const BootResult result = suite.Run<BootResult>([&] {
            CFileServerLinkChecker link(CFileServerLinkChecker::kBootCheckTimeoutSeconds);
            CConsoleBoot::Hooks hooks;
            hooks.runRebootDialog = [&](bool, int wait) {
                dialogWait = wait;
                return c.dialogAnswer;
            };
            CConsoleBoot boot(link, hooks);
            BootResult r;
            r.booted = boot.BootConsole(r.error, false, false);
            return r;
        });
        EXPECT_EQ(result.booted, c.booted);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(dialogWait, c.dialogWait);
        if (!c.imageSent.empty()) {
            // No answer is asked for the image: the boot goes on while the console may still be
            // taking its last bytes in.
            ASSERT_TRUE(testkit::eventually([&] { return !suite.simulator().state().fileExpected; }))
                << "the image arrives whole";
            // Taken after the wait, so that the comparison sees the complete image.
            const State state = suite.simulator().state();
            ASSERT_EQ(state.files.size(), 1u);
            EXPECT_TRUE(state.files[0] == image);
        } else {
            // Covers the boots that stop before an image is sent and the restarts that need none.
            EXPECT_TRUE(suite.simulator().state().files.empty());
        }
    }
}

// Calls SendFlashMask on its own, without a boot, and reads the requests in the order the console
// got them.
TEST(ConsoleBootTest, TheFlashMaskGoesBetweenTwoProbesWhenTheConsoleBootsFromFlash) {
    struct Case {
        const char* what;
        int consoleType;
        bool useFlash;
        std::vector<std::int32_t> masks;
    };
    // The third case has the flash setting on and still expects no mask, so the console type
    // decides as well as the setting.
    const Case cases[] = {
        {"type 4 using its flash", 4, true, {0x8B}},
        {"type 4 not using it", 4, false, {}},
        {"type 3 never", 3, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BootSuite suite(BootSetup{.consoleType = c.consoleType});
        const CLocalMachineRegistryObject machine;
        machine.WriteDword(CFlashSettings::kKey, "Mask", 0x8B);
        machine.WriteDword(CFlashSettings::kKey, "Use Flash", c.useFlash ? 1 : 0);
        // The bool merely gives Run a result to return; what happened is read from the simulator.
        suite.Run<bool>([] {
            CFileServerLinkChecker link(CFileServerLinkChecker::kBootCheckTimeoutSeconds);
            CConsoleBoot(link).SendFlashMask();
            return true;
        });
        ConsoleFileServer& console = suite.simulator().fileServer();
        EXPECT_EQ(console.FlashMasks(), c.masks);
        const auto requests = console.counters().requests;
        if (!c.masks.empty()) {
            // The mask request 67 stands between two requests 31. The whole list is compared, so
            // an extra request or a missing second probe fails too.
            EXPECT_EQ(requests, (std::vector<std::uint8_t>{31, 67, 31}));
        }
        const auto timeouts = boottest::TimeoutsSet(suite.simulator().state());
        // Where nothing was sent there may be no time-out at all; if one was set, the last must be
        // the normal one.
        if (!timeouts.empty()) {
            EXPECT_EQ(timeouts.back(), static_cast<std::uint32_t>(boottest::kNormalTimeout));
        }
    }
}

}  // namespace
}  // namespace korvane
