/*
 * Tests the debugger output from two sides. Whether lines reach stderr is checked in a child
 * process, whose stderr goes to a file that the parent compares; what DebugPrint and LogNewThread
 * write is checked in this process through a DebugCapture. Each test runs a table of cases and
 * starts every case with a fresh file or capture.
 */
#include "common/base/DebugOutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "common/base/DebugPrint.h"
#include "common/base/LogNewThread.h"
#include "common/base/ProgramName.h"
#include "common/base/tests/DebugCapture.h"
#include "platform/process/Thread.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::DebugOutput;
using korvane::DebugPrint;
using korvane::LogNewThread;
using korvane::ProgramName;
using korvane::testkit::fileText;
using korvane::testsupport::DebugCapture;

namespace {

// Sends stderr to the file args[0], then writes args[1] and args[2] to the debugger output.
KORVANE_CHILD_ROLE(debug_output_writer) {
    // Exit code 2 marks a failed redirection, so the parent's check of the code tells that apart
    // from wrong output.
    const int fd = ::open(args.at(0).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 2;
    DebugOutput::write(args.at(1));
    DebugOutput::write(args.at(2));
    return 0;
}

// Gives the process a fixed name for one scope; the destructor returns to the executable's name
// even when a test leaves early.
class ProgramNamed {
public:
    explicit ProgramNamed(const char* name) { ProgramName::set(name); }
    ~ProgramNamed() { ProgramName::set({}); }
};

}  // namespace

TEST(DebugOutputTest, StderrCarriesLinesOnlyWhenTheEnvironmentAsks) {
    korvane::testkit::ScopedSuite suite;
    struct Case {
        const char* variable;  // nullptr: not set
        const char* expected;
    };
    // The first text is passed without a line end and the second with one, yet both are expected
    // to end in exactly one: it is added only where it is missing.
    const Case cases[] = {
        {nullptr, ""},
        {"1", "Engine started\nNew Thread:MainAss\n"},
        {"", "Engine started\nNew Thread:MainAss\n"},  // set, even empty, turns it on
    };
    int index = 0;
    for (const Case& c : cases) {
        // Set before the child is started, so that it inherits the value, and cleared after the
        // wait so that the next test does not see it.
        if (c.variable) {
            ::setenv("KORVANE_DEBUG_OUTPUT", c.variable, 1);
        } else {
            ::unsetenv("KORVANE_DEBUG_OUTPUT");
        }
        const auto file = suite.root() / ("stderr" + std::to_string(index++));
        korvane::testkit::ChildProcess child("debug_output_writer",
                                             {file.string(), "Engine started", "New Thread:MainAss\n"});
        const std::optional<int> code = child.wait();
        ::unsetenv("KORVANE_DEBUG_OUTPUT");
        // Stops the test here, since the file's contents mean nothing if the child failed. A child
        // that was never asked for output must still leave an empty file.
        ASSERT_EQ(code, 0);
        EXPECT_EQ(fileText(file), c.expected) << (c.variable ? c.variable : "(unset)");
    }
}

TEST(DebugOutputTest, DebugPrintFormatsAndNamesTheProgramBeforeLongerTexts) {
    ProgramNamed named("DeskEngine");
    struct Case {
        std::function<void()> print;
        std::vector<std::string> texts;
    };
    const std::string longText(3000, 'x');
    // Texts of no or one character come alone; the longer ones follow a separate text that holds
    // the program name.
    const Case cases[] = {
        {[] { DebugPrint("Link %d down: %s", 7, "timeout"); }, {"DeskEngine", "Link 7 down: timeout"}},
        {[] { DebugPrint("."); }, {"."}},
        {[] { DebugPrint("%c", 'Q'); }, {"Q"}},
        {[] { DebugPrint("%s", ""); }, {""}},
        // Longer than any guess of a buffer: nothing is cut.
        {[&] { DebugPrint("%s|", longText.c_str()); }, {"DeskEngine", longText + "|"}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the comparison covers exactly what that one print wrote.
        DebugCapture capture;
        c.print();
        EXPECT_EQ(capture.texts(), c.texts);
    }
}

TEST(DebugOutputTest, NewThreadsAreAnnouncedAndNamed) {
    struct Case {
        std::string name;
        std::string kept;  // what the system keeps
    };
    // The system's limit of 15 bytes cuts the last name, "AutomationReceiver", after "Recei".
    const Case cases[] = {
        {"Q2Con", "Q2Con"},
        {"MainAss", "MainAss"},
        {"AutomationReceiver", "AutomationRecei"},
    };
    for (const Case& c : cases) {
        DebugCapture capture;
        pid_t id = 0;
        std::string named;
        // The thread writes id and named, and the test reads them only after join, so they need no
        // lock.
        std::thread thread([&] {
            id = ::gettid();
            LogNewThread(c.name);
            named = korvane::platform::Thread::currentName();
        });
        thread.join();
        char expected[128];
        // The announcement carries the full name even where the system keeps a shortened one.
        std::snprintf(expected, sizeof expected, "New Thread:%s ID:%d x:%x\n", c.name.c_str(), id,
                      static_cast<unsigned>(id));
        EXPECT_EQ(capture.texts(), std::vector<std::string>{expected});
        EXPECT_EQ(named, c.kept);
    }
}
