// The watch of a program folder: a start and an end of one of its programs are noted, a quiet
// folder is not, and a folder that cannot be watched always says "look".

#include "platform/process/ProgramFolderWatch.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/process/ProcessTable.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::platform {
namespace {

TEST(ProgramFolderWatchTest, AProgramsStartAndEndAreNotedAndAQuietFolderIsNot) {
    testkit::ScopedSuite suite;
    testkit::Install("DeskScreen");
    ProgramFolderWatch watch(ProcessTable::programFolder());
    ASSERT_TRUE(watch.watching());
    EXPECT_FALSE(watch.takeActivity()) << "nothing ran since the watch was made";

    const pid_t screen = testkit::StartOldCopy("DeskScreen");
    ASSERT_NE(screen, 0);
    EXPECT_TRUE(testkit::eventually([&] { return watch.takeActivity(); })) << "the start";
    EXPECT_FALSE(watch.takeActivity()) << "a note is taken once";

    ASSERT_TRUE(ProcessTable::kill(screen));
    ASSERT_TRUE(ProcessTable::waitForExit(screen, std::chrono::seconds(20)));
    EXPECT_TRUE(testkit::eventually([&] { return watch.takeActivity(); })) << "the end";
}

TEST(ProgramFolderWatchTest, AFolderThatCannotBeWatchedAlwaysSaysLook) {
    testkit::ScopedSuite suite;
    ProgramFolderWatch watch(ProcessTable::programFolder() / "missing");
    EXPECT_FALSE(watch.watching());
    EXPECT_TRUE(watch.takeActivity());
    EXPECT_TRUE(watch.takeActivity());
}

}  // namespace
}  // namespace korvane::platform
