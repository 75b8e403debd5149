// MixEngine's own switches never let an unknown argument through: after "/debug" a switch that
// only looks like "/reg" is refused before anything of the suite is touched. (--help and plain
// unknown arguments are tested for every program in deskengine/shell/tests/ProgramCommandLineTest.)

#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::RunningProgram;
using testkit::ScopedSuite;

TEST(MixEngineCommandLine, ASwitchThatOnlyLooksLikeOneOfItsOwnIsRefused) {
    ScopedSuite suite;
    RunningProgram running("MixEngine", {"/debug", "/regx"});
    EXPECT_EQ(running.errorLine(), "MixEngine: unknown argument \"/regx\" (--help shows the usage)");
    EXPECT_EQ(running.waitForExit(), 2);
    EXPECT_TRUE(std::filesystem::is_empty(suite.root())) << "no registry, log, port or device was touched";
}

}  // namespace
}  // namespace korvane
