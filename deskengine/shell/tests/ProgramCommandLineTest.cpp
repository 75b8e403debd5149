// Every program of the build, the simulators' and doubles' too, answers --help with its usage and
// refuses an argument it does not know before it touches anything of the suite.

#include <gtest/gtest.h>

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
    "widget-gallery", "korvane-loopback-peers", "MixEngine", "korvane-automation-double", "korvane-mixengine-double",
    "korvane-ltc-box", "korvane-mtc-sender", "korvane-bridge-client", "korvane-preamp-client", "korvane-fslink-peer",
    "korvane-launcher-double",
    "fake-deskengine",
    "DeskScreen",
    "core-gallery",
    "korvane-pc-client-double",
    "korvane-serial-card", "ComPortProbe",
};

std::vector<std::string> contentsOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

TEST(ProgramCommandLineTest, HelpPrintsTheUsageAndEndsWithZero) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        ScopedSuite suite;
        for (const char* help : {"--help", "-h"}) {
            RunningProgram running(program, {help});
            const std::string first = running.line();
            const std::string prefix = std::string("usage: ") + program;
            EXPECT_TRUE(first == prefix || first.rfind(prefix + " ", 0) == 0) << first;
            EXPECT_EQ(running.waitForExit(), 0);
        }
        EXPECT_TRUE(contentsOf(suite.root()).empty()) << "help touches nothing of the suite";
    }
}

TEST(ProgramCommandLineTest, AnUnknownArgumentIsRefusedBeforeAnythingIsTouched) {
    const std::vector<std::string> unknown[] = {{"--bogus"}, {"-x", "1"}};
    for (const char* program : kPrograms) {
        for (const std::vector<std::string>& arguments : unknown) {
            SCOPED_TRACE(std::string(program) + " " + arguments[0]);
            ScopedSuite suite;
            RunningProgram running(program, arguments);
            EXPECT_EQ(running.errorLine(),
                      std::string(program) + ": unknown argument \"" + arguments[0] + "\" (--help shows the usage)");
            EXPECT_EQ(running.errorLine().rfind(std::string("usage: ") + program, 0), 0u) << "then the usage";
            EXPECT_EQ(running.waitForExit(), 2);
            EXPECT_TRUE(contentsOf(suite.root()).empty()) << "no registry, log, port or device was touched";
        }
    }
}

}  // namespace
}  // namespace korvane
