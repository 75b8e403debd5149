// The boot thread that command 104 starts: the marks it leaves, the engine stopped and started
// again, every failure's text shown and logged, two boots per run, one boot at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "common/registry/ConsoleConfig.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "framework/windows/WinConstants.h"
#include "mixengine/base/EngineNames.h"
#include "mixengine/boot/ConsoleBoot.h"
#include "mixengine/boot/DeskBootThread.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::ConsoleLinkSimulator;

std::uint32_t Booting() {
    std::uint32_t value = 99;
    CLocalMachineRegistryObject().ReadDword(engine_names::MixEngineKey, engine_names::BootingValue, value, 99);
    return value;
}

bool MixEngineReboot() {
    ServerSettings settings;
    ReadServerSettings(settings);
    return settings.MixEngineReboot;
}

// A process boots twice: a test that needs a boot but finds those of its process used up by the
// tests before it runs again alone, in a process of its own, and says true when it did.
KORVANE_CHILD_ROLE(runOneTest) {
    std::string program = "mixengine_tests";
    std::string filter = "--gtest_filter=" + args.at(0);
    std::vector<char*> argv{program.data(), filter.data(), nullptr};
    int argc = 2;
    ::testing::InitGoogleTest(&argc, argv.data());
    return RUN_ALL_TESTS();
}

bool RanAloneForWantOfABoot() {
    if (CDeskBootThread::BootRunCount() < CDeskBootThread::kMaxBoots) return false;
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    testkit::ChildProcess alone("runOneTest", {std::string(test.test_suite_name()) + "." + test.name()});
    EXPECT_EQ(alone.wait(std::chrono::minutes(2)), 0) << "the test in a process of its own";
    return true;
}

// A type-5 console restarted over link 0 of the simulator; the reboot dialog answers as told.
class DeskBootThreadTest : public ::testing::Test {
protected:
    DeskBootThreadTest() {
        const CConsoleConfig read(false);
        saved = GetConsoleConfiguration();
        ConsoleConfiguration configuration = saved;
        configuration.BravikConsoleType = 5;
        SetConsoleConfiguration(configuration);
        ServerSettings settings;
        ReadServerSettings(settings);
        settings.LinkType[0] = ServerSettings::SocketLinkType;
        settings.LinkNumber[0] = 0;
        settings.LinkLoopback[2] = true;
        WriteServerSettings(settings);
        ConsoleLinkSimulator::Options options;
        options.fileServer = true;
        simulator = std::make_unique<ConsoleLinkSimulator>(0, options);

        hooks.engineOffline = [] { return false; };
        hooks.stopEngine = [this] { events.push_back("stop"); };
        hooks.startEngine = [this] { events.push_back("start"); };
        hooks.showError = [this](const std::string& text) { events.push_back("error: " + text); };
        hooks.boot.runRebootDialog = [this](bool, int) {
            events.push_back(std::string("dialog, reboot mode ") + (MixEngineReboot() ? "on" : "off") + ", booting " +
                             std::to_string(Booting()));
            return dialogAnswer;
        };
    }
    ~DeskBootThreadTest() override {
        simulator.reset();
        SetConsoleConfiguration(saved);
    }

    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    testkit::ManualTime time;
    ConsoleConfiguration saved;
    std::unique_ptr<ConsoleLinkSimulator> simulator;
    std::vector<std::string> events;
    int dialogAnswer = IDOK;
    CDeskBootThread::Hooks hooks;
};

TEST_F(DeskBootThreadTest, ABootStopsTheEngineAndStartsItAgainWhenTheConsoleIsReady) {
    CDeskBootThread boot(hooks);
    time.runWhileTimeMoves([&] { return boot.DeskBootThread(); });
    EXPECT_EQ(events, (std::vector<std::string>{"stop", "dialog, reboot mode on, booting 1", "start"}));
    EXPECT_EQ(Booting(), 0u);
    EXPECT_FALSE(MixEngineReboot());
}

TEST_F(DeskBootThreadTest, AFailedBootIsShownAndLoggedAndLeavesTheEngineStoppedAndTheMarksCleared) {
    testkit::EventLogCapture log;
    simulator->stop();  // the link cannot be reset
    CDeskBootThread boot(hooks);
    time.runWhileTimeMoves([&] { return boot.DeskBootThread(); });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "stop");
    EXPECT_EQ(events[1].rfind("error: ", 0), 0u);
    EXPECT_EQ(Booting(), 0u);
    EXPECT_FALSE(MixEngineReboot());
    EXPECT_TRUE(log.contains("The console boot failed"));
}

TEST_F(DeskBootThreadTest, OfflineNothingIsBootedAndBootingIsBackToZero) {
    hooks.engineOffline = [] { return true; };
    CDeskBootThread boot(hooks);
    boot.DeskBootThread();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Booting(), 0u);
}

TEST_F(DeskBootThreadTest, AnEngineGoingOfflineWhileItStopsIsStartedAgainAndBootingIsBackToZero) {
    int looks = 0;
    hooks.engineOffline = [&looks] { return ++looks > 1; };  // online before the stop, offline after it
    hooks.stopEngine = [this] { events.push_back("stop, booting " + std::to_string(Booting())); };
    CDeskBootThread boot(hooks);
    time.runWhileTimeMoves([&] { return boot.DeskBootThread(); });
    EXPECT_EQ(events, (std::vector<std::string>{"stop, booting 1", "start"}));
    EXPECT_EQ(Booting(), 0u);
    EXPECT_FALSE(MixEngineReboot());
    EXPECT_EQ(simulator->state().dataConnections, 0u) << "no boot link is made";
}

TEST_F(DeskBootThreadTest, TheThirdBootOfARunIsRefusedWithoutTouchingTheConsole) {
    // The count is the process's: boots of earlier tests in this process count too.
    const int left = std::max(0, CDeskBootThread::kMaxBoots - CDeskBootThread::BootRunCount());
    testkit::EventLogCapture log;
    CDeskBootThread boot(hooks);
    for (int run = 0; run <= left; ++run) time.runWhileTimeMoves([&] { return boot.DeskBootThread(); });
    const std::vector<std::string> one{"stop", "dialog, reboot mode on, booting 1", "start"};
    std::vector<std::string> expected;
    for (int run = 0; run < left; ++run) expected.insert(expected.end(), one.begin(), one.end());
    expected.push_back("stop");
    expected.push_back("error: " + std::string(CDeskBootThread::kTooManyBoots));
    EXPECT_EQ(events, expected);
    EXPECT_GT(CDeskBootThread::BootRunCount(), CDeskBootThread::kMaxBoots);
    EXPECT_TRUE(log.contains("The console boot failed: " + std::string(CDeskBootThread::kTooManyBoots)))
        << "logged as every other failure";
    EXPECT_EQ(Booting(), 0u);
    EXPECT_FALSE(MixEngineReboot());
}

TEST_F(DeskBootThreadTest, ASecondRequestWhileABootRunsIsRefused) {
    if (RanAloneForWantOfABoot()) return;
    std::promise<void> inDialog;
    std::promise<void> release;
    auto released = release.get_future();
    hooks.boot.runRebootDialog = [&](bool, int) {
        inDialog.set_value();
        released.wait();
        return IDOK;
    };
    CDeskBootThread boot(hooks);
    const auto moving = time.moveInBackground();
    ASSERT_TRUE(boot.StartDeskBootThread());
    inDialog.get_future().wait();
    EXPECT_TRUE(boot.IsBooting());
    EXPECT_FALSE(boot.StartDeskBootThread());
    release.set_value();
    boot.Wait();
    EXPECT_FALSE(boot.IsBooting());
    EXPECT_EQ(events.size(), 2u) << "one boot: stopped and started once";
}

// Every way a boot can fail says why: the text goes to the operator and to the log, the engine
// stays stopped, and the marks are cleared.
struct Failure {
    const char* name;
    std::function<void(testkit::ConsoleLinkSimulator&, int& dialogAnswer)> spoil;
    bool dialog;  // the reboot dialog was shown
    std::string text;
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class DeskBootFailureTest : public DeskBootThreadTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(DeskBootFailureTest, IsShownAndLoggedWithItsText) {
    if (RanAloneForWantOfABoot()) return;
    const Failure& failure = GetParam();
    testkit::EventLogCapture log;
    int answer = IDOK;
    failure.spoil(*simulator, answer);
    dialogAnswer = answer;
    CDeskBootThread boot(hooks);
    // Seconds at a time: a request the console leaves unanswered waits out the link's time-out.
    time.runWhileTimeMoves([&] { return boot.DeskBootThread(); }, std::chrono::milliseconds(1000));
    std::vector<std::string> expected{"stop"};
    if (failure.dialog) expected.push_back("dialog, reboot mode on, booting 1");
    expected.push_back("error: " + failure.text);
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(log.contains("The console boot failed: " + failure.text));
    EXPECT_FALSE(log.contains(CDeskBootThread::kBooted));
    EXPECT_EQ(Booting(), 0u);
    EXPECT_FALSE(MixEngineReboot());
}

const std::string kDeskFailed = "The desk did not boot correctly.";

INSTANTIATE_TEST_SUITE_P(
    EveryEnd, DeskBootFailureTest,
    ::testing::Values(
        Failure{"TheConsoleCannotBeResetOnAPlainRestart",
                [](testkit::ConsoleLinkSimulator& console, int&) {
                    ConsoleLinkSimulator::Options options;
                    options.fileServer = true;
                    options.unansweredServiceCode = ConsoleLinkSimulator::kLinkControl1;
                    console.setOptions(options);
                },
                false, kDeskFailed},
        Failure{"TheRebootDialogIsLeftWithExitOnAPlainRestart",
                [](testkit::ConsoleLinkSimulator&, int& dialogAnswer) { dialogAnswer = IDCANCEL; }, true,
                kDeskFailed},
        Failure{"ATypeEightConsolesLauncherCannotBeStarted",
                [](testkit::ConsoleLinkSimulator&, int&) {
                    // Nothing is installed in the program folder.
                    ConsoleConfiguration configuration = GetConsoleConfiguration();
                    configuration.BravikConsoleType = 8;
                    SetConsoleConfiguration(configuration);
                },
                false,
                std::string(CConsoleBoot::kProgramFolder) + std::string(CConsoleBoot::kLauncherProgram) +
                    std::string(CConsoleBoot::kProgramNotStarted)}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
