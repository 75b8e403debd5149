/*
 * Crashes a child process on purpose and checks what the crash leaves behind: the exit status, one
 * broadcast on the message bus and one log file with the call stack. The child installs the crash
 * handling and then aborts or writes to a read-only page, while the parent holds the suite, the
 * sanitizer options and the listening window. All three must be set up before the child starts, as
 * it takes over the environment and its report may broadcast as soon as it has ended.
 */
#include "deskengine/base/CrashHandling.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/base/CrashReport.h"
#include "deskengine/shell/tests/BusWindow.h"
#include "platform/bus/MessageBus.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CCrashHandling;
using korvane::CCrashReport;
using korvane::platform::MessageBus;
using korvane::testkit::ChildProcess;
using korvane::testkit::ScopedSuite;
using korvane::testsupport::BusWindow;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The sanitizers of the test build leave these signals to the program under test.
class SanitizersLeaveSignalsAlone {
public:
    SanitizersLeaveSignalsAlone() {
        if (const char* value = std::getenv("ASAN_OPTIONS")) m_previous = value;
        // Added after the previous options because the sanitizer lets a later setting of the same
        // flag win. It reads the variable at program start, so this reaches children started from
        // now on, not the running test.
        const std::string options = m_previous.value_or("") +
                                    ":handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0"
                                    ":allow_user_segv_handler=1";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    ~SanitizersLeaveSignalsAlone() {
        if (m_previous) {
            ::setenv("ASAN_OPTIONS", m_previous->c_str(), 1);
        } else {
            ::unsetenv("ASAN_OPTIONS");
        }
    }

private:
    // Empty when the variable was not set at all, so that the destructor removes it again and does
    // not leave it set to an empty text.
    std::optional<std::string> m_previous;
};

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace

// args: "segv" or "abort"
KORVANE_CHILD_ROLE(crashWithReport) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const CCrashHandling::Installed installed = CCrashHandling::Install();
    // 3 and 4 tell a failed setup apart from the crash, for which the parent expects 128 plus the
    // signal.
    if (!installed.logFolderUsable) return 3;
    if (!installed.reporter) return 4;
    if (args.at(0) == "abort") std::abort();
    // A write to a page mapped for reading only is sure to raise SIGSEGV, and volatile keeps the
    // compiler from dropping the write. If it did not fault, the 0 returned below would fail the
    // parent's check.
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    return 0;
}

TEST(CrashHandlingTest, ACrashIsLoggedAndReportedOnceTheProgramHasEnded) {
    ScopedSuite suite;
    SanitizersLeaveSignalsAlone sanitizers;
    // On the suite's console the report ends in the launcher's restart request, whatever the
    // (headless) answer: the broadcast shows that the reporter ran.
    ASSERT_TRUE(korvane::CLocalMachineRegistryObject().WriteInt(korvane::ConsoleConfigKey, "BravikConsoleType",
                                                                CCrashReport::SuiteConsoleType));
    BusWindow window;
    const std::uint32_t serviceControl = MessageBus::registerMessage("msgServiceControl");

    struct Case {
        const char* kind;
        int signal;
    };
    const Case cases[] = {{"segv", SIGSEGV}, {"abort", SIGABRT}};
    std::size_t reports = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ChildProcess child("crashWithReport", {c.kind});
        // On Linux that is 139 for SIGSEGV (11) and 134 for SIGABRT (6).
        ASSERT_EQ(child.wait(), 128 + c.signal);
        // The window keeps its messages over both cases, so the total to wait for grows: 1 after
        // "segv", 2 after "abort". The newest is at the back.
        const auto messages = window.waitFor(++reports);
        ASSERT_EQ(messages.size(), reports);
        EXPECT_EQ(messages.back().message, serviceControl);
        EXPECT_EQ(messages.back().wParam, 0u);
        EXPECT_EQ(messages.back().lParam, 0);
    }

    // One log per crash, named after the program and its crashing thread, holding the stack.
    std::size_t logs = 0;
    for (const auto& entry : fs::directory_iterator(CCrashReport::LogFolder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.starts_with("deskengine_tests- 0x")) << name;
        EXPECT_TRUE(name.ends_with(" " + today() + ".log")) << name;
        std::stringstream text;
        text << std::ifstream(entry.path()).rdbuf();
        EXPECT_NE(text.str().find("Call stack:"), std::string::npos);
        ++logs;
    }
    // Program name and date are alike in both names, so the thread number is what keeps the second
    // log from taking the first one's place.
    EXPECT_EQ(logs, std::size(cases));
}
