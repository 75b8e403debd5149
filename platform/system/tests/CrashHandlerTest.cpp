/*
 * Runs child processes that crash on purpose and examines what they leave behind: the exit status,
 * the crash log in the folder given to the handler, and the note in the program's own log. The
 * child roles install the handler and then raise a fault, on the main thread or on a worker, and
 * the tests in the parent start them, wait and read the files. Parent and child work on the same
 * suite root, so a ScopedSuite is set up before a child starts. Further roles cover a blocked
 * standard error, an unusable folder and log entries still queued at the crash.
 */
#include "platform/system/CrashHandler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Thread.h"
#include "platform/system/EventLog.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/SanitizersLeaveSignalsAlone.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::CrashHandler;
using korvane::platform::Thread;
using korvane::testkit::ChildProcess;
using korvane::testkit::fileText;
using korvane::testkit::SanitizersLeaveSignalsAlone;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Far deeper than any thread stack allows; the buffer keeps each frame large and real.
volatile int g_depthLimit = 1 << 30;

// The addition after the inner call and the volatile buffer keep this from becoming a loop that
// uses no stack. At 512 bytes or more a frame, an 8 MiB stack is gone within 16384 calls, long
// before the depth limit of 1 << 30.
int recurse(int depth) {
    if (depth > g_depthLimit) return 0;
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}

// A kind that is not one of the three words is taken as a decimal signal number and raised, so "8"
// raises signal 8; other text makes std::stoi throw.
void crash(const std::string& kind) {
    if (kind == "segv") {
        // The page is mapped but read-only, so the write below is a real memory fault at a valid
        // address, not a null dereference that the compiler may treat as undefined and drop.
        void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else if (kind == "overflow") {
        recurse(0);
    } else if (kind == "abort") {
        std::abort();
    } else {
        ::raise(std::stoi(kind));
    }
}

// Local time, to compare with the date in the crash log's name and text. The result has ten
// characters, which fit the buffer with their terminator.
std::string localDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder give an empty list instead of
    // an exception, so a caller's check on the number of logs fails with its own message.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    return files;
}

struct LogName {
    pid_t thread;
    std::string date;
};

// "CrashProbe- 0x<hex thread> <YYYY-MM-DD>.log"
std::optional<LogName> parseLogName(const std::string& fileName) {
    const std::string prefix = "CrashProbe- 0x";
    const std::string suffix = ".log";
    if (fileName.rfind(prefix, 0) != 0 || !fileName.ends_with(suffix)) return std::nullopt;
    // The search starts after the 14 characters of the prefix because the prefix holds a blank
    // itself.
    const std::size_t blank = fileName.find(' ', prefix.size());
    if (blank == std::string::npos) return std::nullopt;
    const std::string hex = fileName.substr(prefix.size(), blank - prefix.size());
    // For "CrashProbe- 0x1a2b 2026-12-17.log" the blank is at 18 and the size is 33, so the date
    // has 33 - 4 - 18 - 1 = 10 characters. The suffix holds no blank, so the blank found lies
    // before it and the length cannot go below zero.
    const std::string date = fileName.substr(blank + 1, fileName.size() - suffix.size() - blank - 1);
    // Lower-case digits only, and at least one: std::stol would throw on an empty text and stop
    // silently at the first character that is no digit.
    if (hex.empty() || hex.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
    return LogName{static_cast<pid_t>(std::stol(hex, nullptr, 16)), date};
}

// A line as backtrace_symbols_fd writes it: "object(symbol+offset) [0xaddress]".
bool hasBacktraceLine(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.rfind("[0x");
        // The size test asks for at least one character between "[0x" and "]", so "[0x]" does not
        // count. A match also means the line is not empty, which back() needs.
        if (open != std::string::npos && line.back() == ']' && open + 4 < line.size()) return true;
    }
    return false;
}

}  // namespace

// args: kind of crash, crash-log folder, "thread" to crash on a second thread
KORVANE_CHILD_ROLE(crasher) {
    // No core file: these crashes are intended, and a dump for each would only cost time and disk
    // space.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // A failed install is reported but does not end the child: the test with an unusable folder
    // needs the crash to happen all the same.
    if (!CrashHandler::install(args.at(1), "CrashProbe")) std::printf("folder unusable\n");
    const std::string kind = args.at(0);
    if (args.size() > 2) {
        std::thread worker([&] {
            Thread::setCurrentName("Worker");
            // Called on the worker itself and before the crash. A thread that has used up its
            // stack can run a handler only on an alternate one, and alternate signal stacks belong
            // to a single thread.
            CrashHandler::prepareThread();
            crash(kind);
        });
        worker.join();
    } else {
        Thread::setCurrentName("Crasher");
        crash(kind);
    }
    return 0;
}

// args: crash-log folder. Installs the handler and ends without a crash.
KORVANE_CHILD_ROLE(installsAndEnds) { return CrashHandler::install(args.at(0), "CrashProbe") ? 0 : 1; }

// A program that never crashes (one that ends at once for want of a display) leaves nothing in
// the suite root: the crash-log folder and the log folder are made when a crash is written.
TEST(CrashHandlerTest, InstallingWritesNothingUntilACrash) {
    ScopedSuite suite;
    ChildProcess child("installsAndEnds", {(suite.root() / "C" / "Bravik" / "crashlogs").string()});
    EXPECT_EQ(child.wait(), 0) << "the folder can be made when needed";
    // The child has ended by now, so this also covers whatever its normal exit might have written.
    EXPECT_TRUE(fs::is_empty(suite.root())) << "no folder made before a crash";
}

TEST(CrashHandlerTest, AFatalSignalWritesACrashLogAndStillEndsTheProgramByIt) {
    ScopedSuite suite;
    SanitizersLeaveSignalsAlone sanitizers;
    const struct {
        std::string kind;
        int signal;
        bool onWorker;
    } cases[] = {
        {"segv", SIGSEGV, false},
        {"overflow", SIGSEGV, false},
        {"overflow", SIGSEGV, true},
        {"abort", SIGABRT, false},
        {"abort", SIGABRT, true},
        {std::to_string(SIGBUS), SIGBUS, false},
        {std::to_string(SIGILL), SIGILL, false},
        {std::to_string(SIGFPE), SIGFPE, false},
    };
    int run = 0;
    for (const auto& c : cases) {
        const std::string label = c.kind + (c.onWorker ? " on a worker" : "");
        // A folder of its own for each case lets the test ask for exactly one log in it. The
        // counter, raised here, is also the number of notes expected in the shared program log
        // further down.
        const fs::path folder = suite.root() / "C" / "bravik" / ("crashlogs" + std::to_string(run++));
        // The date is taken before and after the child runs, since midnight may pass in between;
        // the log may bear either one.
        const std::string before = localDate();
        std::vector<std::string> args{c.kind, folder.string()};
        if (c.onWorker) args.emplace_back("thread");
        ChildProcess child("crasher", args);
        // A death by signal is reported as 128 plus its number, so SIGSEGV (11) gives 139 and
        // SIGABRT (6) gives 134. A handler that swallowed the signal or exited by itself would
        // give another value.
        EXPECT_EQ(child.wait(60s), 128 + c.signal) << label;
        const std::string after = localDate();

        const std::vector<fs::path> logs = filesIn(folder);
        ASSERT_EQ(logs.size(), 1u) << label;
        const std::optional<LogName> name = parseLogName(logs[0].filename().string());
        ASSERT_TRUE(name.has_value()) << logs[0];
        // On Linux the main thread's id equals the process id, so the two must match when the main
        // thread crashed and differ when the worker did.
        EXPECT_EQ(name->thread == child.pid(), !c.onWorker) << label << ": the file is named after the crashing thread";
        EXPECT_TRUE(name->date == before || name->date == after) << logs[0];

        const std::string log = fileText(logs[0]);
        const std::string signalLine = "Signal: " + std::to_string(c.signal) + " ";
        EXPECT_NE(log.find("Program crash: CrashProbe\n"), std::string::npos) << log;
        EXPECT_NE(log.find(signalLine), std::string::npos) << label << '\n' << log;
        EXPECT_NE(log.find(std::string("\"") + (c.onWorker ? "Worker" : "Crasher") + "\""), std::string::npos) << log;
        EXPECT_NE(log.find("Time: " + name->date + " "), std::string::npos) << log;
        const std::size_t stack = log.find("Call stack:\n");
        ASSERT_NE(stack, std::string::npos) << log;
        // Only the text from the stack's heading on is searched, so that an address elsewhere in
        // the log cannot pass for a frame.
        EXPECT_TRUE(hasBacktraceLine(log.substr(stack))) << label << ": no backtrace line\n" << log;

        // The program's log file has one more line, the note of this crash and its log.
        std::istringstream programLog(fileText(korvane::platform::EventLog::file("CrashProbe")));
        std::vector<std::string> lines;
        for (std::string line; std::getline(programLog, line);) lines.push_back(line);
        // The children all write to the same program log, so it grows by one line a case: one
        // after the first, two after the second. Two notes for one crash, or none, would show
        // here.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(run)) << label;
        const std::string& note = lines.back();
        // sigabbrev_np gives the name without its prefix, "SEGV" for SIGSEGV, hence the "SIG" put
        // before it.
        EXPECT_NE(note.find(" critical: fatal SIG" + std::string(::sigabbrev_np(c.signal)) + " "), std::string::npos)
            << note;
        EXPECT_NE(note.find("\"" + logs[0].filename().string() + "\" written in " + logs[0].parent_path().string()),
                  std::string::npos)
            << note << ": the crash log and its folder";
        EXPECT_EQ(note.rfind(name->date, 0), 0u) << note;
    }
}

// args: crash-log folder. Standard error is a pipe that is full and that nobody reads.
KORVANE_CHILD_ROLE(crasherWithAFullStandardError) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    CrashHandler::install(args.at(0), "CrashProbe");
    int pipe[2];
    // Non-blocking at first, so that the loop below ends with an error once the pipe is full. The
    // flag is then cleared, and a later write to standard error blocks. The read end stays open in
    // this process; were it closed, a write would fail at once instead of blocking.
    if (::pipe2(pipe, O_NONBLOCK) != 0) return 2;
    const std::string block(4096, 'x');
    while (::write(pipe[1], block.data(), block.size()) > 0) {
    }
    ::fcntl(pipe[1], F_SETFL, 0);
    ::dup2(pipe[1], STDERR_FILENO);
    crash("segv");
    return 0;
}

TEST(CrashHandlerTest, AStandardErrorNobodyReadsDoesNotHoldTheDyingProgram) {
    ScopedSuite suite;
    SanitizersLeaveSignalsAlone sanitizers;
    const fs::path folder = suite.root() / "crashlogs";
    ChildProcess child("crasherWithAFullStandardError", {folder.string()});
    // The status tells the two endings apart: SIGSEGV gives 139, whereas SIGALRM (14) would give
    // 142.
    EXPECT_EQ(child.wait(60s), 128 + SIGSEGV) << "ended by its own signal, not by the handler's alarm";
    const std::vector<fs::path> logs = filesIn(folder);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(fileText(logs[0]).find("SIGSEGV"), std::string::npos);
}

TEST(CrashHandlerTest, WithoutAUsableFolderTheSignalStillEndsTheProgram) {
    ScopedSuite suite;
    SanitizersLeaveSignalsAlone sanitizers;
    const fs::path notAFolder = suite.root() / "crashlogs";
    // The temporary stream is closed at the end of the statement, so the text is on file before
    // the child starts.
    std::ofstream(notAFolder) << "a file where the folder should be";

    ChildProcess child("crasher", {"abort", notAFolder.string()});
    EXPECT_EQ(child.wait(60s), 128 + SIGABRT);
    EXPECT_EQ(fileText(notAFolder), "a file where the folder should be");
}

// args: crash-log folder. Logs a burst of entries, then crashes at once.
KORVANE_CHILD_ROLE(crasherAfterEntries) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (!CrashHandler::install(args.at(0), "CrashProbe")) return 2;
    const korvane::platform::EventLog log("CrashProbe");
    // No flush follows the burst, so the crash may come while entries are still queued.
    for (int i = 0; i < 200; ++i) log.information("before the crash " + std::to_string(i));
    crash("segv");
    return 0;
}

// The entries the log's thread had still to write when the crash came are in the program's log,
// ahead of the crash's note.
TEST(CrashHandlerTest, EntriesMadeJustBeforeACrashAreWrittenAheadOfItsNote) {
    ScopedSuite suite;
    SanitizersLeaveSignalsAlone sanitizers;
    ChildProcess child("crasherAfterEntries", {(suite.root() / "crashlogs").string()});
    EXPECT_EQ(child.wait(60s), 128 + SIGSEGV);
    std::istringstream programLog(fileText(korvane::platform::EventLog::file("CrashProbe")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(programLog, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 201u);
    EXPECT_NE(lines[199].find("info: before the crash 199"), std::string::npos) << lines[199];
    EXPECT_NE(lines[200].find(" critical: fatal SIGSEGV "), std::string::npos) << lines[200];
}
