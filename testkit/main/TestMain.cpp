// The main of every test program: a run with --korvane-child=<role> is a helper process of a
// test; any other run is the GoogleTest runner.

#include <gtest/gtest.h>

#include "testkit/fixtures/ChildProcess.h"

int main(int argc, char** argv) {
    if (const auto code = korvane::testkit::ChildRoles::runIfChild(argc, argv)) return *code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
