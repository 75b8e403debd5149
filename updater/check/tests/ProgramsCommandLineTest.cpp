// SuiteUpdater's programs and its doubles follow the suite's command-line rule: --help prints the
// usage and ends with 0, an unknown argument is refused with 2; neither touches the suite.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testkit::RunningProgram;

// Runs each of six programs as a child process, once with --help and twice with arguments it does
// not know, and compares the line it prints and its exit code with fixed expectations. Every run
// gets a suite of its own, whose root must still be empty afterwards. That check follows
// waitForExit, because a program that is still running could yet write there.
bool Untouched(const fs::path& root) { return fs::is_empty(root); }

class UpdaterProgramsCommandLineTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UpdaterProgramsCommandLineTest, HelpPrintsTheUsageAndAnUnknownArgumentIsRefused) {
    const std::string program = GetParam();
    {
        testkit::ScopedSuite suite;
        RunningProgram running(program, {"--help"});
        // A search from position 0 backwards can match only at the very start, so the line must
        // begin with the usage and the program's own name.
        EXPECT_EQ(running.line().rfind("usage: " + program, 0), 0u);
        EXPECT_EQ(running.waitForExit(), 0);
        EXPECT_TRUE(Untouched(suite.root()));
    }
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--bogus"}, {"-x", "1"}}) {
        testkit::ScopedSuite suite;
        RunningProgram running(program, arguments);
        // The refusal names the first argument alone: for -x 1 it quotes "-x".
        EXPECT_EQ(running.errorLine(), program + ": unknown argument \"" + arguments[0] + "\" (--help shows the usage)");
        EXPECT_EQ(running.waitForExit(), 2);
        EXPECT_TRUE(Untouched(suite.root())) << arguments[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, UpdaterProgramsCommandLineTest,
                         ::testing::Values("SuiteUpdater", "updater-gallery", "korvane-update-server",
                                           "korvane-stub-installer", "DeskLcd", "desklcd-gallery"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest allows no hyphen in a test name, so updater-gallery
                             // becomes updater_gallery.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace korvane
