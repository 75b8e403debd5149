// MixEngine and its automation double answer --help with their usage and refuse an argument they
// do not know before they touch anything of the suite.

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

const char* const kPrograms[] = {"MixEngine", "korvane-automation-double"};

std::vector<std::string> contentsOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

TEST(MixEngineCommandLine, HelpPrintsTheUsageAndEndsWithZero) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        ScopedSuite suite;
        for (const char* help : {"--help", "-h"}) {
            RunningProgram running(program, {help});
            const std::string first = running.line();
            EXPECT_EQ(first.rfind(std::string("usage: ") + program + " ", 0), 0u) << first;
            EXPECT_EQ(running.waitForExit(), 0);
        }
        EXPECT_TRUE(contentsOf(suite.root()).empty()) << "help touches nothing of the suite";
    }
}

TEST(MixEngineCommandLine, AnUnknownArgumentIsRefusedBeforeAnythingIsTouched) {
    const std::vector<std::string> unknown[] = {{"--bogus"}, {"-x", "1"}, {"/debug", "/regx"}};
    for (const char* program : kPrograms) {
        for (const std::vector<std::string>& arguments : unknown) {
            const std::string refused = arguments.size() > 1 && arguments[0] == "/debug" ? arguments[1] : arguments[0];
            if (refused == "/regx" && std::string(program) != "MixEngine") continue;
            SCOPED_TRACE(std::string(program) + " " + refused);
            ScopedSuite suite;
            RunningProgram running(program, arguments);
            EXPECT_EQ(running.errorLine(),
                      std::string(program) + ": unknown argument \"" + refused + "\" (--help shows the usage)");
            EXPECT_EQ(running.waitForExit(), 2);
            EXPECT_TRUE(contentsOf(suite.root()).empty()) << "no registry, log, port or device was touched";
        }
    }
}

}  // namespace
}  // namespace korvane
