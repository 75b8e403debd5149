#include "bridges/frame/PreampBridgeDlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/ProcessTable.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

constexpr long kResidentMiB = 256;

long ResidentMiB(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE) >> 20;
}

// A new copy takes over what the old ones held (PreampLink's serial line opens for one holder
// at a time): when the call returns, no older copy is left to hold it. The old copies hold
// memory, so their end takes the kernel a while, as a real program's does.
TEST(PreampBridgeDlgTest, EndingTheOlderCopiesReturnsOnceTheyAreGone) {
    testkit::ScopedSuite suite;
    testkit::Install("PreampLink");
    const pid_t unrelated = (testkit::Install("PreampHuiLink"), testkit::StartOldCopy("PreampHuiLink"));
    std::vector<pid_t> older;
    for (int i = 0; i < 2; ++i) {
        const auto pid = platform::ProcessTable::start("PreampLink", {"--resident", std::to_string(kResidentMiB)});
        ASSERT_TRUE(pid);
        ASSERT_TRUE(testkit::eventually([&] { return ResidentMiB(*pid) >= kResidentMiB; })) << "never filled";
        older.push_back(*pid);
    }
    CPreampBridgeDlg::EndOlderCopies("PreampLink");
    // Ended, not only out of the process list (a process leaves it as its end begins, and lets
    // go of what it holds only as that end is done).
    for (const pid_t pid : older)
        EXPECT_TRUE(platform::ProcessTable::waitForExit(pid, std::chrono::milliseconds(0))) << pid;
    EXPECT_EQ(testkit::Running("PreampLink"), std::vector<pid_t>{});
    EXPECT_EQ(testkit::Running("PreampHuiLink"), std::vector<pid_t>{unrelated});
    // The caller is never among them: this test runs on.
    CPreampBridgeDlg::EndOlderCopies("bridges_frame_tests");
    CPreampBridgeDlg::EndOlderCopies("PreampHuiLink");
    EXPECT_EQ(testkit::Running("PreampHuiLink"), std::vector<pid_t>{});
}

}  // namespace
}  // namespace korvane
