// Every program of the build, the simulators' and doubles' too, answers --help with its usage and
// refuses an argument it does not know before it touches anything of the suite.

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::RunningProgram;
using testkit::ScopedSuite;
namespace fs = std::filesystem;

// Each entry is both the name handed to RunningProgram and the text its usage and refusal lines
// must carry, so a program has to print exactly this name. The entries also become test names, so
// two of them must not differ in punctuation alone.
const char* const kPrograms[] = {
    "DeskEngine", "CrashReport", "console-sim", "korvane-console-link-sim", "fake-deskscreen", "korvane-idle-child",
    "widget-gallery", "korvane-loopback-peers", "korvane-setting", "MixEngine", "korvane-automation-double", "korvane-mixengine-double",
    "korvane-ltc-box", "korvane-mtc-sender", "korvane-bridge-client", "korvane-preamp-client", "korvane-fslink-peer",
    "korvane-launcher-double",
    "fake-deskengine",
    "DeskScreen",
    "core-gallery",
    "pages-gallery",
    "diagnostics-gallery",
    "frontpanel-gallery",
    "korvane-pc-client-double", "korvane-ppc-client",
    "korvane-serial-card", "ComPortProbe",
    "HuiLink", "LogicLink", "NuendoLink", "korvane-daw-sim", "PreampLink", "PreampHuiLink", "korvane-preamp-units",
    "SuiteLauncher", "korvane-host-shell-double", "korvane-notifier-stub",
};

// Lists the top level only, which is enough to prove a folder empty. The iterator throws when the
// folder cannot be opened, so a missing root fails the test instead of passing as empty.
std::vector<std::string> contentsOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// One test per program, so that each runs on its own and a slow start of one cannot take the
// time of the others.
class ProgramCommandLineTest : public ::testing::TestWithParam<const char*> {};

// Both spellings run in the same suite, so the check after the loop catches whatever either of
// them left behind.
TEST_P(ProgramCommandLineTest, HelpPrintsTheUsageAndEndsWithZero) {
    const std::string program = GetParam();
    ScopedSuite suite;
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        RunningProgram running(program, {help});
        const std::string first = running.line();
        const std::string prefix = "usage: " + program;
        // The name must end the line or be followed by a space: for DeskEngine, "usage: DeskEngine
        // [x]" passes and "usage: DeskEngine2" does not. Searching backwards from position 0 can
        // match only at the very start.
        EXPECT_TRUE(first == prefix || first.rfind(prefix + " ", 0) == 0) << first;
        EXPECT_EQ(running.waitForExit(), 0);
    }
    EXPECT_TRUE(contentsOf(suite.root()).empty()) << "help touches nothing of the suite";
}

TEST_P(ProgramCommandLineTest, AnUnknownArgumentIsRefusedBeforeAnythingIsTouched) {
    const std::string program = GetParam();
    // One long option alone and one short option with a value. For the second, the message must
    // name "-x", the first argument, and not the "1" after it.
    const std::vector<std::string> unknown[] = {{"--bogus"}, {"-x", "1"}};
    for (const std::vector<std::string>& arguments : unknown) {
        SCOPED_TRACE(arguments[0]);
        // A fresh suite for each case, so a leftover is charged to the arguments that caused it.
        ScopedSuite suite;
        RunningProgram running(program, arguments);
        EXPECT_EQ(running.errorLine(), program + ": unknown argument \"" + arguments[0] + "\" (--help shows the usage)");
        // Each call takes the next line of the error output, so the order of these two checks is
        // the order the program must print in.
        EXPECT_EQ(running.errorLine().rfind("usage: " + program, 0), 0u) << "then the usage";
        EXPECT_EQ(running.waitForExit(), 2);
        EXPECT_TRUE(contentsOf(suite.root()).empty()) << "no registry, log, port or device was touched";
    }
}

// The environment of a shell with no display (over ssh, say): no platform asked for, no display
// named. Restored when the test ends.
class NoDisplayEnvironment {
public:
    // Copies each value before unsetting it, because the pointer from getenv need not stay valid
    // afterwards. A variable that was not set is kept as nullopt, which is different from one set
    // to an empty string.
    NoDisplayEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_previous.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // What was unset before is unset again, so a DISPLAY the test itself has set does not leak
    // into later tests.
    ~NoDisplayEnvironment() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (m_previous[i]) ::setenv(kNames[i], m_previous[i]->c_str(), 1);
            else ::unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    // Parallel to kNames: entry i holds the earlier value of name i.
    std::vector<std::optional<std::string>> m_previous;
};

// A crash log is known by "- 0x" in its file name, at any depth. The error-code overloads turn a
// failure into the end iterator, so an unreadable root gives false rather than an exception.
bool HasCrashLog(const fs::path& root) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->path().filename().string().find("- 0x") != std::string::npos) return true;
    return false;
}

// Every file and folder below the suite root, by its path there.
std::vector<std::string> Contents(const fs::path& root) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error))
        found.push_back(fs::relative(it->path(), root, error).string());
    // Directory order is unspecified; sorting lets two listings be compared with ==.
    std::sort(found.begin(), found.end());
    return found;
}

// The suite's own programs: each shows a window or a tray icon.
const char* const kWindowedPrograms[] = {
    "DeskEngine", "DeskScreen", "MixEngine", "HuiLink", "LogicLink", "NuendoLink", "PreampLink", "PreampHuiLink",
    "SuiteLauncher", "SuiteUpdater", "DeskLcd", "ComPortProbe",
};

// One test per program, named after it, so a failure points at the program.
class WindowedProgramTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowedProgramTest, WithoutADisplayItSaysSoInOneLineAndEndsWithoutACrash) {
    const std::string program = GetParam();
    const std::string headless = "; QT_QPA_PLATFORM=offscreen runs it headless";
    struct Case {
        const char* display;  // DISPLAY, or none
        std::string line;
    };
    // The expected text differs by cause: no display named at all, or one named that does not
    // open. Both end with the same hint and the same exit code.
    const Case cases[] = {
        {nullptr, program + ": no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" + headless},
        // A display that is named but cannot be opened: Qt's fatal message ends it the same way.
        {":4711", program + ": cannot open the display DISPLAY=:4711" + headless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display != nullptr ? c.display : "no DISPLAY");
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        NoDisplayEnvironment environment;
        // Has to follow the NoDisplayEnvironment, whose constructor clears DISPLAY and whose
        // destructor puts the earlier value back.
        if (c.display != nullptr) ::setenv("DISPLAY", c.display, 1);
        // Taken after the suite is set up and before the program starts, so only what the program
        // adds or removes makes a difference.
        const std::vector<std::string> before = Contents(suite.root());
        RunningProgram running(program);
        EXPECT_EQ(running.errorLine(), c.line);
        EXPECT_EQ(running.waitForExit(), 69);
        // No wait is needed: the program has ended, so whatever it wrote is already there.
        EXPECT_EQ(running.errorLine(std::chrono::milliseconds(0)), "") << "one line, nothing after it";
        EXPECT_FALSE(HasCrashLog(suite.root())) << "nothing crashed";
        EXPECT_EQ(Contents(suite.root()), before) << "nothing is written into the suite root";
    }
}

// These names are purely alphanumeric and can serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(Programs, WindowedProgramTest, ::testing::ValuesIn(kWindowedPrograms),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Programs, ProgramCommandLineTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest does not accept hyphens in a parameter's name, so
                             // korvane-ltc-box becomes korvane_ltc_box.
                             std::string name = info.param;
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace korvane
