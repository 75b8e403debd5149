// The host's share at the drive's folder: mounted where the machine can, an existing mount left,
// and otherwise the exact command for the operator in the event log.
#include "launcher/hostlink/MapHostDrive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// Checks the two decisions behind a mapped drive: what Map does for each state of the machine, and
// which share ConfiguredShare picks. Both tests walk a table of cases, with a fresh suite for each
// so that no folder or setting carries over. Map gets a fake System that answers from the table
// and records the mount arguments, so nothing is really mounted. In the case without the right to
// mount, the fake mount would succeed if called, so a false result also shows that it was not.
TEST(MapHostDriveTest, TheShareIsMountedWhereTheMachineCanElseTheOperatorIsToldHow) {
    constexpr const char* kShare = "\\\\192.168.1.200\\Hard Disk";
    const struct Case {
        const char* what;
        bool mounted, canMount, mountWorks;
        bool mapped;
        bool mountRuns;
        const char* logged;
        bool warning;
    } cases[] = {
        {"mounted already", true, true, true, true, false, "mounted at", false},
        {"mounted now", false, true, true, true, true, "mounted at", false},
        {"the mount fails", false, true, false, false, true, "as root run: mount.cifs '//192.168.1.200/Hard Disk'", true},
        {"no right to mount", false, false, true, false, false, "as root run: mount.cifs '//192.168.1.200/Hard Disk'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::ScopedSuite suite;
        testkit::EventLogCapture log;
        const std::string folder = (suite.root() / "N").string();
        std::vector<std::vector<std::string>> mounts;
        // The fake reports a mount only for the expected folder, so the "mounted already" case
        // also checks that Map asks about the right path.
        CMapHostDrive drive(CMapHostDrive::System{
            [&] { return c.canMount; }, [&](const std::string& at) { return c.mounted && at == folder; },
            [&](const std::vector<std::string>& arguments) {
                mounts.push_back(arguments);
                return c.mountWorks;
            }});
        EXPECT_EQ(drive.Map("N:", kShare, "", ""), c.mapped);
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the drive's folder is there to mount at";
        if (c.mountRuns) {
            // The backslashes of the share are turned round, and the empty user name gives the
            // guest option.
            const std::vector<std::vector<std::string>> expected{{"//192.168.1.200/Hard Disk", folder, "-o", "guest"}};
            EXPECT_EQ(mounts, expected);
        } else {
            EXPECT_TRUE(mounts.empty());
        }
        const auto entries = log.entries();
        // One entry per call, whatever the outcome: a failed mount must not log both a fault and a
        // separate hint.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_NE(entries[0].text.find(c.logged), std::string::npos) << entries[0].text;
        EXPECT_NE(entries[0].text.find(folder), std::string::npos) << entries[0].text;
        EXPECT_EQ(entries[0].type, c.warning ? platform::EventLog::Type::Warning : platform::EventLog::Type::Information);
    }
}

// The share is the operator's setting; without one it is the default share on the host's address.
TEST(MapHostDriveTest, TheShareIsTheSettingElseTheDefaultShareOfTheHost) {
    // An unwritten value and an empty one must give the same default. A written share is returned
    // whole, so the host passed in plays no part in it.
    const struct Case {
        const char* what;
        const char* setting;  // nullptr: not written
        const char* expected;
    } cases[] = {
        {"not set", nullptr, "\\\\10.0.0.7\\Hard Disk"},
        {"empty", "", "\\\\10.0.0.7\\Hard Disk"},
        {"set", "\\\\ConsoleHost\\Disk2", "\\\\ConsoleHost\\Disk2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::ScopedSuite suite;
        if (c.setting != nullptr) {
            ASSERT_TRUE(CLocalMachineRegistryObject().WriteString(SuiteRegistryKey, CMapHostDrive::kShareValueName, c.setting));
        }
        EXPECT_EQ(CMapHostDrive::ConfiguredShare("10.0.0.7"), c.expected);
    }
}

}  // namespace
}  // namespace korvane
