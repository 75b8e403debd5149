// DeskEngine, the launcher's double and the simulated console as separate programs: the launcher's
// save-now request is answered with "saved" only once the mix setup is on disk; the monitor's
// commands reports and the converter card's status reach the screen through the engine.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::RunningProgram;
using testkit::ScopedSuite;
namespace fs = std::filesystem;

// An exit status keeps only the low eight bits, so -3 arrives here as 256 - 3 = 253.
constexpr int kEndedExitCode = 253;  // the program's -3

// The tests address these panels by id and type: the monitor is {9, 7} and the panel on link 14 is
// {4, 11}, so a change here must be carried into those addresses.
constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
link 14
panel id=4 type=11
)";

// The fixture holds everything around the engine but not the engine itself. Each test starts its
// own DeskEngineProgram after the console, the screen and the registry values are in place, and
// ends it with SIGTERM.
class DeskEngineLauncherTest : public ::testing::Test {
protected:
    // This body runs after the members are built, so the values are written with m_Suite already
    // in force and before any test starts the engine.
    DeskEngineLauncherTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
    }
    // The waits run one after the other, up to 60 s each, and a missing connection skips the
    // second. Tests call this first, so that nothing is sent to an engine still starting.
    bool Started() { return m_Screen.waitForConnection(60s) && m_Screen.waitForRecord<PanelListMessage>(60s); }

    // Must stay the first member: m_Console reads its link ports from the registry while it is
    // built, and members are destroyed in reverse order, so the suite also outlives the console
    // and the screen.
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
};

TEST_F(DeskEngineLauncherTest, TheLaunchersSaveNowIsAnsweredOnlyWithTheMixSetupOnDisk) {
    const fs::path file = platform::SuiteRoot::mapPath(DefaultMixSetupPath);
    DeskEngineProgram program;
    ASSERT_TRUE(Started());

    // A folder in the file's place: no save, so no answer; the launcher goes on after its wait.
    fs::remove(file);
    // A directory at this path makes opening it as a file for writing fail, whatever rights the
    // test runs with.
    fs::create_directories(file);
    {
        RunningProgram launcher("korvane-launcher-double", {"--save-now", "--file", file.string(), "--wait-ms", "3000"});
        // rfind with position 0 can match only at the start, so this is a prefix test and the
        // elapsed time that follows in the line is left open.
        EXPECT_EQ(launcher.line(30s).rfind("no answer after", 0), 0u);
        EXPECT_EQ(launcher.waitForExit(30s), 1);
    }
    // fs::remove also deletes a directory, but only an empty one; it would throw if something had
    // been put inside.
    fs::remove(file);
    {
        RunningProgram launcher("korvane-launcher-double", {"--save-now", "--file", file.string()});
        const std::string answer = launcher.line(30s);
        // The number in the answer must equal the full record size, so a partly written file would
        // fail here.
        EXPECT_EQ(answer.rfind("saved " + std::to_string(MixSetupRecord::kSize) + " after", 0), 0u)
            << answer << ": the whole file was there when saved came";
        EXPECT_EQ(launcher.waitForExit(30s), 0);
    }
    ::kill(program.Pid(), SIGTERM);
    // Checking the code tells an orderly end after SIGTERM from a crash or a plain kill.
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineLauncherTest, AnExitWhoseSaveFailsAnswersNeitherTheScreenNorTheLauncherUntilTheFileIsWritten) {
    const fs::path file = platform::SuiteRoot::mapPath(DefaultMixSetupPath);
    DeskEngineProgram program;
    ASSERT_TRUE(Started());
    fs::remove(file);
    fs::create_directories(file);  // as a full disk: nothing can be written there

    // Taken before the event is sent, so an answer that comes at once still lies in the range
    // searched later.
    const std::size_t from = m_Screen.receivedCount();
    ASSERT_TRUE(m_Screen.send(EventMessage::withBytes(5, {})));
    // The answer carries the same code 5 as the request sent to the engine.
    const auto isExitAnswer = [](const testkit::ReceivedDeskMessage& m) {
        const auto* event = m.as<EventMessage>();
        return event != nullptr && event->code == 5;
    };
    {
        // The launcher's save-now after the exit: the exit's save failed, so no "saved".
        RunningProgram launcher("korvane-launcher-double", {"--save-now", "--file", file.string(), "--wait-ms", "3000"});
        EXPECT_EQ(launcher.line(30s).rfind("no answer after", 0), 0u);
        EXPECT_EQ(launcher.waitForExit(30s), 1);
    }
    // With 0s this only looks through what has already arrived. The launcher's 3000 ms wait above
    // is the time in which a wrong answer could have shown up.
    EXPECT_FALSE(m_Screen.waitFor(isExitAnswer, 0s, from)) << "the exit was not answered for a mix not on the disk";

    fs::remove(file);
    {
        // The exit event is not sent again; this second save-now is the only new request after the
        // path became writable.
        RunningProgram launcher("korvane-launcher-double", {"--save-now", "--file", file.string()});
        const std::string answer = launcher.line(30s);
        EXPECT_EQ(answer.rfind("saved " + std::to_string(MixSetupRecord::kSize) + " after", 0), 0u)
            << answer << ": the save is tried again and answered once written";
        EXPECT_EQ(launcher.waitForExit(30s), 0);
    }
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineLauncherTest, TheMonitorsCommandsAndTheCardsStatusReachTheScreen) {
    DeskEngineProgram program;
    ASSERT_TRUE(Started());
    const testkit::PanelAddress monitor{9, 7};
    // Set on the simulated card, not sent to the screen: the record awaited next has to come
    // through the engine.
    m_Console.setFireWireStatus({4, 11}, {2, 1, 1, 1, 0, 1, 1});
    const auto status = m_Screen.waitForRecord<ConverterStatusMessage>(30s);
    ASSERT_TRUE(status) << "the card poll brings the card's status";

    // The first full report after the start is the panels' power-up state and is passed over.
    const std::size_t from = m_Screen.receivedCount();
    // The two reports differ in their first byte, 0x0F against 0x05, and the predicates below tell
    // them apart by it.
    const std::uint8_t powerUp[] = {0x0F, 0, 0};
    const std::uint8_t settings[] = {0x05, 0x80, 0x01};
    // The order matters: this report has to be the first one, since the engine passes over only
    // that.
    m_Console.reportCommands(monitor, 0, false, powerUp);
    m_Console.reportCommands(monitor, 0, false, settings);
    const auto stored = m_Screen.waitFor(
        [](const testkit::ReceivedDeskMessage& m) {
            const auto* record = m.as<SettingsMessage>();
            return record != nullptr && record->flagBytes[0] == 0x05;
        },
        30s, from);
    EXPECT_TRUE(stored);
    // Checked after the 0x05 record has arrived. The 0x0F report was sent earlier, so had it been
    // forwarded it would already be here, and no further wait is needed.
    EXPECT_FALSE(m_Screen.waitFor(
        [](const testkit::ReceivedDeskMessage& m) {
            const auto* record = m.as<SettingsMessage>();
            return record != nullptr && record->flagBytes[0] == 0x0F;
        },
        0s, from));
    // An item report is a pair of index and value: {5, 42} must come out as index 5 and value 42.
    const std::uint8_t trim[] = {5, 42};
    m_Console.reportCommands(monitor, 1, true, trim);
    const auto item = m_Screen.waitForRecord<SettingsItemMessage>(30s, from);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->index, 5);
    EXPECT_EQ(item->value, 42);

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

}  // namespace
}  // namespace korvane
