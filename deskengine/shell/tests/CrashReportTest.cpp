/*
 * Checks what follows a crash: how a log is named and found again, what the user is asked, and
 * what the answer leads to. On the suite's console the report ends in a broadcast restart request;
 * on other consoles it starts the program again or leaves it ended. ScriptedQuestion stands in for
 * the user, BusWindow catches broadcasts and EventLogCapture the event log entry, so these and the
 * console type must be in place before HandleProgramCrash is called. The last test runs
 * CrashReport as a program of its own to check its arguments.
 */
#include "deskengine/base/CrashReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "deskengine/shell/HeadlessCrashQuestion.h"
#include "platform/system/Clock.h"
#include "platform/system/LinuxSettings.h"
#include "platform/bus/MessageBus.h"
#include "platform/process/ProcessTable.h"
#include "platform/bus/WindowDirectory.h"
#include "deskengine/shell/tests/BusWindow.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CCrashQuestion;
using korvane::CCrashReport;
using korvane::CHeadlessCrashQuestion;
using korvane::CLocalMachineRegistryObject;
using korvane::CrashOutcome;
using korvane::platform::Clock;
using korvane::platform::MessageBus;
using korvane::platform::ProcessTable;
using korvane::platform::RealClock;
using korvane::platform::WindowDirectory;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using korvane::testsupport::BusWindow;
using korvane::testkit::EventLogCapture;
using korvane::testkit::LoggedEntry;
using Answer = CCrashQuestion::Answer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Upper limit for waits on real processes; a wait that is met sooner ends sooner.
constexpr auto kWithin = 20s;

// std::tm counts years from 1900 and months from 0, so date(2026, 3, 3) holds tm_year 126 and
// tm_mon 2. Time and weekday stay zero, as the log names show the date alone.
std::tm date(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return tm;
}

// Answers every question with one answer and keeps what it was asked.
class ScriptedQuestion : public CCrashQuestion {
public:
    explicit ScriptedQuestion(Answer answer) : m_answer(answer) {}
    Answer Ask(std::string_view caption, std::string_view text) override {
        // Copied into strings, because the views need not outlive the call and the tests look at
        // them afterwards.
        asked.push_back({std::string(caption), std::string(text)});
        return m_answer;
    }
    std::vector<std::pair<std::string, std::string>> asked;

private:
    Answer m_answer;
};

std::uint32_t serviceControl() { return MessageBus::registerMessage("msgServiceControl"); }

// The report's own waits (500 ms, the diagnostic tool's 1000 ms and polls) pass at once.
class CrashReportTest : public testing::Test {
protected:

    // ASSERT_TRUE needs a function that returns void. On failure it leaves this method only: the
    // test goes on, marked as failed.
    void setConsoleType(int type) {
        ASSERT_TRUE(CLocalMachineRegistryObject().WriteInt(korvane::ConsoleConfigKey, "BravikConsoleType", type));
    }
    // The name is fixed, so a second call in one test overwrites the log and does not lengthen it.
    // The old date does no harm, since the tests hand the path straight to CCrashReport and
    // FindLog is not asked. The stream closes on return, so the caller finds the lines written.
    fs::path writeLog(int lines) {
        fs::create_directories(CCrashReport::LogFolder());
        const fs::path log = CCrashReport::LogFolder() / CCrashReport::LogFileName("DeskEngine", 0x1a2c, date(2026, 3, 3));
        std::ofstream out(log);
        for (int i = 0; i < lines; ++i) out << "frame " << i << "\n";
        return log;
    }
    fs::path programFolder() {
        fs::create_directories(ProcessTable::programFolder());
        return ProcessTable::programFolder();
    }

    ScopedSuite m_suite;
    // Optional so that a test that waits for a real process can drop it with reset() and run on
    // real time. It is declared after the suite and so goes before it.
    std::optional<ManualTime> m_time{std::in_place};
};

// The helper lies beside the test program, and /proc/self/exe finds that folder whatever the
// working directory is.
fs::path idleChild() { return fs::read_symlink("/proc/self/exe").parent_path() / "korvane-idle-child"; }

}  // namespace

TEST(CrashLogNameTest, NamesTheProgramTheThreadInHexAndTheLocalDate) {
    struct Case {
        const char* program;
        pid_t thread;
        std::tm date;
        const char* name;
    };
    // The thread is written in small hex digits without leading zeros (255 gives 0xff), up to the
    // largest pid_t, 0x7fffffff. The year is filled up to four digits (999 gives 0999), and a
    // space in the program's name stays.
    const Case cases[] = {
        {"DeskEngine", 0x1a2c, date(2026, 3, 3), "DeskEngine- 0x1a2c 2026-03-03.log"},
        {"MixEngine", 1, date(2025, 12, 31), "MixEngine- 0x1 2025-12-31.log"},
        {"DeskScreen", 0x7fffffff, date(2026, 1, 9), "DeskScreen- 0x7fffffff 2026-01-09.log"},
        {"Preamp Link", 255, date(2000, 2, 29), "Preamp Link- 0xff 2000-02-29.log"},
        {"HuiLink", 4096, date(999, 10, 1), "HuiLink- 0x1000 0999-10-01.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCrashReport::LogFileName(c.program, c.thread, c.date), c.name);
    }
}

TEST(CrashLogNameTest, FindsTheLogOfTheThreadFromTodayOrYesterdayOnly) {
    ScopedSuite suite;
    const fs::path folder = suite.root() / "logs";
    fs::create_directories(folder);
    // Taken once and handed to FindLog as well, so that the file names and the search agree on the
    // day even if midnight passes during the test.
    const std::time_t now = std::time(nullptr);
    auto localDay = [](std::time_t when) {
        std::tm tm{};
        ::localtime_r(&when, &tm);
        return tm;
    };
    constexpr std::time_t kDay = 24 * 60 * 60;
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool found;
        std::string expected;
    };
    // Thread 77 appears as 0x4d in the name. The "another thread's" case uses 78, 0x4e, which
    // differs in the last digit alone.
    const std::string today = CCrashReport::LogFileName("DeskEngine", 77, localDay(now));
    const std::string yesterday = CCrashReport::LogFileName("DeskEngine", 77, localDay(now - kDay));
    const Case cases[] = {
        {"today's", {today}, true, today},
        {"yesterday's, for a crash before midnight", {yesterday}, true, yesterday},
        {"today's before yesterday's", {yesterday, today}, true, today},
        {"two days old", {CCrashReport::LogFileName("DeskEngine", 77, localDay(now - 2 * kDay))}, false, ""},
        {"another thread's", {CCrashReport::LogFileName("DeskEngine", 78, localDay(now))}, false, ""},
        {"another program's", {CCrashReport::LogFileName("DeskScreen", 77, localDay(now))}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder. Otherwise "two days old" would find today's log
        // left by the case before it and fail.
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        for (const std::string& file : c.files) std::ofstream(folder / file) << "log\n";
        const auto log = CCrashReport::FindLog(folder, "DeskEngine", 77, now);
        // Ends the test on a mismatch, so the optional is read below only when it holds a path.
        ASSERT_EQ(log.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(log->filename(), c.expected);
        }
    }
}

TEST_F(CrashReportTest, OnTheSuiteConsoleAnsweringNoStillAsksTheLauncherToRestartTheSuite) {
    setConsoleType(CCrashReport::SuiteConsoleType);
    BusWindow window;
    EventLogCapture events;
    const fs::path log = writeLog(3);
    ScriptedQuestion question(Answer::No);

    // No program file is made at this path: on this console the report asks the launcher and
    // starts nothing from there itself.
    const CrashOutcome outcome =
        CCrashReport(ProcessTable::programFolder() / "DeskEngine", log).HandleProgramCrash(question);

    EXPECT_EQ(outcome, CrashOutcome::SuiteRestartRequested);
    ASSERT_EQ(question.asked.size(), 1u);
    EXPECT_EQ(question.asked[0].first, "Velk");
    EXPECT_EQ(question.asked[0].second,
              "Unfortunately the Korvane Software has encountered a problem and needs to be restarted\n\n"
              "Do you want the save a diagnostic file first?");
    // The bus delivers on its own time, so the message may come after HandleProgramCrash has
    // returned.
    const auto messages = window.waitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, serviceControl());
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[0].lParam, 0);
    const auto entries = events.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].type, korvane::platform::EventLog::Type::Error);
    // The 3 is the number of lines that writeLog(3) put into the log.
    EXPECT_EQ(entries[0].text, "Program Crash log " + log.string() + " line:3");
    // The answer was No, so no diagnostic tool may have been started.
    EXPECT_FALSE(ProcessTable::isRunning(CCrashReport::DiagnosticTool));
}

TEST_F(CrashReportTest, OnTheSuiteConsoleYesRunsTheDiagnosticToolToItsEndBeforeTheRestart) {
    // The report waits for another process here: on real time, as the tool runs on it.
    m_time.reset();
    setConsoleType(CCrashReport::SuiteConsoleType);
    BusWindow window;
    // The tool: a shell under the tool's name, so that it runs its argument "GetInfo" as a
    // script from its folder. It says it started and ends when the test lets it.
    const fs::path folder = programFolder();
    fs::copy_file("/bin/sh", folder / "FaultDigest");
    std::ofstream(folder / "GetInfo") << "echo started > started\nread line < release\n";
    // Opening a pipe to read blocks until someone opens it to write, so the script stops at its
    // second line and the tool stays alive for as long as the test wants.
    ASSERT_EQ(::mkfifo((folder / "release").c_str(), 0600), 0);
    ScriptedQuestion question(Answer::Yes);

    // HandleProgramCrash holds the main thread until the tool ends, so the tool has to be watched
    // and released from a second thread.
    std::thread tool([&] {
        ASSERT_TRUE(korvane::testkit::eventually([&] { return fs::exists(folder / "started"); }, kWithin));
        // The tool runs: the report waits for it and asks for no restart yet.
        EXPECT_EQ(window.count(), 0u);
        // This open waits in turn for the script to open its end, so it does not matter which of
        // the two gets there first.
        const int fd = ::open((folder / "release").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // The line end completes the script's "read line"; with nothing left to run, the shell
        // exits and the report can go on.
        ASSERT_EQ(::write(fd, "\n", 1), 1);
        ::close(fd);
    });
    const CrashOutcome outcome =
        CCrashReport(folder / "DeskEngine", writeLog(1)).HandleProgramCrash(question);
    tool.join();

    EXPECT_EQ(outcome, CrashOutcome::SuiteRestartRequested);
    const auto messages = window.waitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, serviceControl());
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_FALSE(ProcessTable::isRunning(CCrashReport::DiagnosticTool));
}

TEST_F(CrashReportTest, OnTheSuiteConsoleAToolThatCannotStartDelaysNothing) {
    setConsoleType(CCrashReport::SuiteConsoleType);
    BusWindow window;
    ScriptedQuestion question(Answer::Yes);
    // The report's waits move the manual time on, here counted in milliseconds: 500 before the
    // question and 1000 after the attempt to start the tool make the 1500 expected below. No
    // FaultDigest was put into the folder, so the start fails.
    const std::uint64_t before = m_time->now();
    EXPECT_EQ(CCrashReport(programFolder() / "DeskEngine", writeLog(1)).HandleProgramCrash(question),
              CrashOutcome::SuiteRestartRequested);
    // The pause before the question and the one after the start; no wait for a tool.
    EXPECT_EQ(m_time->now() - before, 1500u);
    EXPECT_EQ(window.waitFor(1).size(), 1u);
}

TEST_F(CrashReportTest, ElsewhereAnsweringNoLeavesTheProgramEndedAndTheSuiteAlone) {
    const fs::path program = programFolder() / "DeskEngine";
    // A program that can run is put there, so that finding none running afterwards is due to the
    // answer and not to a missing file.
    fs::copy_file(idleChild(), program);
    for (const int type : {1, 3, 6, 7}) {
        SCOPED_TRACE(type);
        setConsoleType(type);
        // The window, the event capture and the question are new for each type, so the counts
        // below start from zero every time.
        BusWindow window;
        EventLogCapture events;
        ScriptedQuestion question(Answer::No);

        EXPECT_EQ(CCrashReport(program, writeLog(2)).HandleProgramCrash(question), CrashOutcome::ProgramLeftEnded);

        ASSERT_EQ(question.asked.size(), 1u);
        EXPECT_EQ(question.asked[0].first, "Velk");
        EXPECT_EQ(question.asked[0].second,
                  "Unfortunately the Software Component DeskEngine has stopped responding\n\n Restart?");
        EXPECT_FALSE(ProcessTable::isRunning("DeskEngine"));
        EXPECT_EQ(events.entries().size(), 1u);
        // Whatever the report broadcast would have arrived before this.
        MessageBus::broadcast(MessageBus::registerMessage("CrashReportTestMarker"), 9, 0);
        // A restart request would have come first and carried wParam 0. The first message having 9
        // shows that the marker had nothing before it.
        const auto messages = window.waitFor(1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].wParam, 9u);
    }
}

TEST_F(CrashReportTest, ElsewhereYesStartsTheProgramAgainFromItsFolder) {
    setConsoleType(3);
    // A folder other than ProcessTable::programFolder(), so that a restart from the usual place
    // instead of the program's own path would show.
    const fs::path folder = m_suite.root() / "elsewhere";
    fs::create_directories(folder);
    fs::copy_file(idleChild(), folder / "DeskEngine");
    ScriptedQuestion question(Answer::Yes);

    EXPECT_EQ(CCrashReport(folder / "DeskEngine", writeLog(1)).HandleProgramCrash(question),
              CrashOutcome::ProgramRestarted);

    const auto running = ProcessTable::findByName("DeskEngine");
    ASSERT_EQ(running.size(), 1u);
    // findByName goes by the name alone; the exe link tells which file the process really runs.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(running[0]) + "/exe"), folder / "DeskEngine");
    // The restarted program is ended and waited for, so that it does not outlive the test and its
    // folder.
    ProcessTable::kill(running[0]);
    ProcessTable::waitForExit(running[0], kWithin);

    ScriptedQuestion again(Answer::Yes);
    // Nothing was ever put at "Vanished", so the answer is Yes but the start cannot succeed, and
    // the outcome must say so.
    EXPECT_EQ(CCrashReport(folder / "Vanished", writeLog(1)).HandleProgramCrash(again), CrashOutcome::RestartFailed);
}

// A log that is not there, or whose name stands for no regular file by the time of the report (a
// pipe nobody writes would hold the report up for ever), is a log of no lines.
TEST_F(CrashReportTest, ALogThatIsNoRegularFileIsReportedAsALogOfNoLines) {
    setConsoleType(3);
    struct Case {
        const char* name;
        // Plain function pointers are enough, as the lambdas below capture nothing; they return
        // void so that ASSERT_EQ may be used in them.
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}},
        {"a pipe", [](const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& log) { fs::create_directories(log); }},
    };
    fs::create_directories(CCrashReport::LogFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path log = CCrashReport::LogFolder() / "DeskEngine- 0x5 2026-03-03.log";
        // The cases share one path. remove_all clears whatever kind of thing the last one made
        // there, and does not mind when nothing is there, as in the first round.
        fs::remove_all(log);
        c.make(log);
        EventLogCapture events;
        ScriptedQuestion question(Answer::No);
        CCrashReport(programFolder() / "DeskEngine", log).HandleProgramCrash(question);
        ASSERT_EQ(events.entries().size(), 1u);
        EXPECT_EQ(events.entries()[0].text, "Program Crash log " + log.string() + " line:0");
        // A log without lines does not cut the report short: the question is still put once.
        EXPECT_EQ(question.asked.size(), 1u);
    }
}

TEST(HeadlessCrashQuestionTest, AnswersFromTheSettingAndNoWithoutOne) {
    ScopedSuite suite;
    struct Case {
        const char* setting;  // nullptr: not set
        Answer answer;
    };
    // The case without a setting has to stay first: the cases share one suite and none removes the
    // value, so a later one would read its predecessor's. Upper and lower case count alike, but
    // the whole value must be "yes": "Yes please" gives No.
    const Case cases[] = {
        {nullptr, Answer::No}, {"Yes", Answer::Yes}, {"YES", Answer::Yes}, {"yes", Answer::Yes},
        {"No", Answer::No},    {"maybe", Answer::No}, {"Yes please", Answer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        CLocalMachineRegistryObject machine;
        if (c.setting) {
            ASSERT_TRUE(machine.WriteString(korvane::platform::LinuxSettings::kKey,
                                            CHeadlessCrashQuestion::AnswerValueName, c.setting));
        }
        CHeadlessCrashQuestion question;
        EXPECT_EQ(question.Ask("Velk", "Restart?"), c.answer);
    }
}

// A number that does not fit a process's is refused with a clear word, at once: never cut down to
// another process's number (4294967297 would be pid 1) and waited on.
TEST(CrashReportProgramTest, ANumberThatDoesNotFitIsRefused) {
    const struct {
        const char* option;
        // 2147483648 is one above the largest number allowed, and the twenty nines do not fit 64
        // bits either. " 5", "+7" and the 12 of "12x" are what strtol would accept, so the program
        // has to be stricter than that.
        const char* value;
    } cases[] = {
        {"--pid", "4294967297"}, {"--pid", "2147483648"}, {"--pid", "99999999999999999999"}, {"--pid", "0"},
        {"--pid", "-1"},         {"--pid", "12x"},        {"--pid", " 5"},                   {"--pid", ""},
        {"--thread", "4294967297"}, {"--thread", "+7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        ScopedSuite suite;
        std::vector<std::string> arguments{"--pid", "1234", "--thread", "1234", "--program", "/nowhere/Velk", "--logs",
                                           (suite.root() / "logs").string()};
        // Index 1 holds the value of --pid and index 3 that of --thread. The other one keeps its
        // valid 1234, so the refusal can only be about the option under test.
        arguments[std::string(c.option) == "--pid" ? 1 : 3] = c.value;
        korvane::testkit::RunningProgram running("CrashReport", arguments);
        // The value is quoted back just as it was given, so a leading space or an empty text can
        // be seen in the message.
        EXPECT_EQ(running.errorLine(), std::string("CrashReport: ") + c.option + " takes a whole number from 1 to " +
                                           "2147483647, not \"" + c.value + "\"");
        EXPECT_EQ(running.waitForExit(), 2);
    }
}
