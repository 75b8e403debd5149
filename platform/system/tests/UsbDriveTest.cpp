// The USB drive finder over a mount table and a sysfs tree of the test's own.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/system/SuiteRoot.h"
#include "platform/system/UsbDrive.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using korvane::platform::SuiteRoot;
using korvane::platform::UsbDrive;
namespace fs = std::filesystem;

TEST(UsbDriveTest, TheMountTableGivesDevicesAndDecodedMountPoints) {
    // "\040" is octal for 32, the space. In "\09" the 9 is no octal digit, so nothing is decoded.
    // The empty line and the line of spaces give no entry.
    const auto mounts = UsbDrive::parseMountTable(
        "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n\n  \n/dev/sdb1 /media/u/MY\\040STICK vfat rw 0 0\n"
        "/dev/sdc1 /bad\\09x vfat rw 0 0\nlonely\n");
    const std::vector<UsbDrive::Mount> expected = {
        {"/dev/sda1", "/"}, {"proc", "/proc"}, {"/dev/sdb1", "/media/u/MY STICK"}, {"/dev/sdc1", "/bad\\09x"}};
    EXPECT_EQ(mounts, expected) << "a malformed escape stays as it was; a line of one field is no mount";
}

// Puts a mount table and a block device tree inside the suite in place of the system's, with sda
// as a fixed disk and sdb as a removable one.
class UsbDriveLinkTest : public ::testing::Test {
protected:
    UsbDriveLinkTest() {
        sys = suite.root() / "fake-sys" / "block";
        stick = suite.root() / "media" / "STICK";
        fs::create_directories(stick);
        Flag("sda", '0');
        Flag("sdb", '1');
        fs::create_directories(sys / "sdb1");  // a partition: its disk's flag counts
        UsbDrive::setSources({suite.root() / "mounts", sys});
    }
    // The sources are static and would outlast the test, so the defaults are put back. This runs
    // before the members are destroyed, while the suite's folder still belongs to the test.
    ~UsbDriveLinkTest() override { UsbDrive::setSources({}); }
    void Flag(const std::string& disk, char value) {
        fs::create_directories(sys / disk);
        std::ofstream(sys / disk / "removable") << value << "\n";
    }
    // Replaces the whole table, so each call stands for a new state of the mounts.
    void Mounts(const std::string& text) { std::ofstream(suite.root() / "mounts") << text; }

    korvane::testkit::ScopedSuite suite;
    fs::path sys;
    fs::path stick;
};

TEST_F(UsbDriveLinkTest, TheFirstRemovableMountBecomesALinkedDriveLetter) {
    Mounts("/dev/sda2 " + (suite.root() / "media").string() + " ext4 rw 0 0\n");
    EXPECT_EQ(UsbDrive::driveLetter(), '\0') << "a fixed disk is no USB drive";
    // The first two lines must be passed over: sda2 is on a fixed disk, and tmpfs has no block
    // device. The partition sdb1 has no flag file of its own and counts as removable through sdb.
    Mounts("/dev/sda2 / ext4 rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n/dev/sdb1 " + stick.string() + " vfat rw 0 0\n");
    fs::create_directories(SuiteRoot::drive('D'));
    EXPECT_EQ(UsbDrive::driveLetter(), 'E') << "D is a folder of the suite already";
    EXPECT_EQ(fs::read_symlink(SuiteRoot::path() / "E"), stick);
    EXPECT_EQ(UsbDrive::driveLetter(), 'E') << "the same link again";
    Mounts("");
    EXPECT_EQ(UsbDrive::driveLetter(), '\0') << "pulled";
}

// The kernel's table is read again only once it says it has changed; until then the answer
// is the one a plain copy of the same table gives.
TEST(UsbDriveTest, TheKernelsMountTableGivesWhatACopyOfItGives) {
    korvane::testkit::ScopedSuite suite;
    const fs::path copy = suite.root() / "mounts";
    fs::create_directories(suite.root());
    fs::copy_file("/proc/self/mounts", copy);
    // The copy is paired with the system's own device tree, so the two answers can differ only by
    // where the table was read.
    UsbDrive::setSources({copy, "/sys/class/block"});
    const auto fromCopy = UsbDrive::removableMounts();
    UsbDrive::setSources({});
    const auto first = UsbDrive::removableMounts();
    EXPECT_EQ(first, fromCopy);
    EXPECT_EQ(UsbDrive::removableMounts(), first) << "asked again with nothing changed";
    // Changing the sources must also drop the answer kept from the kernel's table; the copy is
    // then emptied, so no mount may be reported.
    UsbDrive::setSources({copy, "/sys/class/block"});
    std::ofstream(copy) << "";
    EXPECT_TRUE(UsbDrive::removableMounts().empty()) << "another table is read, not the kept answer";
    // No fixture does it here, so the test itself restores the default sources for those that
    // follow.
    UsbDrive::setSources({});
}

}  // namespace
