// Every program of the build, the simulators' and doubles' too, answers --help with its usage and
// refuses an argument it does not know before it touches anything of the suite.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::RunningProgram;
using testkit::ScopedSuite;
namespace fs = std::filesystem;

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
    "korvane-pc-client-double",
    "korvane-serial-card", "ComPortProbe",
    "HuiLink", "LogicLink", "NuendoLink", "korvane-daw-sim", "PreampLink", "PreampHuiLink", "korvane-preamp-units",
    "SuiteLauncher", "korvane-host-shell-double", "korvane-notifier-stub",
};

std::vector<std::string> contentsOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// One test per program, so that each runs on its own and a slow start of one cannot take the
// time of the others.
class ProgramCommandLineTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramCommandLineTest, HelpPrintsTheUsageAndEndsWithZero) {
    const std::string program = GetParam();
    ScopedSuite suite;
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        RunningProgram running(program, {help});
        const std::string first = running.line();
        const std::string prefix = "usage: " + program;
        EXPECT_TRUE(first == prefix || first.rfind(prefix + " ", 0) == 0) << first;
        EXPECT_EQ(running.waitForExit(), 0);
    }
    EXPECT_TRUE(contentsOf(suite.root()).empty()) << "help touches nothing of the suite";
}

TEST_P(ProgramCommandLineTest, AnUnknownArgumentIsRefusedBeforeAnythingIsTouched) {
    const std::string program = GetParam();
    const std::vector<std::string> unknown[] = {{"--bogus"}, {"-x", "1"}};
    for (const std::vector<std::string>& arguments : unknown) {
        SCOPED_TRACE(arguments[0]);
        ScopedSuite suite;
        RunningProgram running(program, arguments);
        EXPECT_EQ(running.errorLine(), program + ": unknown argument \"" + arguments[0] + "\" (--help shows the usage)");
        EXPECT_EQ(running.errorLine().rfind("usage: " + program, 0), 0u) << "then the usage";
        EXPECT_EQ(running.waitForExit(), 2);
        EXPECT_TRUE(contentsOf(suite.root()).empty()) << "no registry, log, port or device was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramCommandLineTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace korvane
