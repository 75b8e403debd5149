#include "platform/system/SuiteRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::SuiteRoot;
namespace fs = std::filesystem;

TEST(SuiteRootTest, RootFollowsTheEnvironment) {
    korvane::testkit::ScopedSuite suite;
    EXPECT_EQ(SuiteRoot::path(), suite.root());
    EXPECT_EQ(SuiteRoot::runDirectory(), suite.root() / "run");
    EXPECT_TRUE(fs::is_directory(suite.root() / "run"));
}

TEST(SuiteRootTest, WindowsPathsMapOntoTheRoot) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    fs::create_directories(root / "C" / "Korvane" / "Logs");
    std::ofstream(root / "C" / "Korvane" / "Logs" / "Engine.log") << "x";

    struct Case {
        const char* windows;
        fs::path expected;
    } cases[] = {
        {"C:\\Korvane\\Logs\\Engine.log", root / "C/Korvane/Logs/Engine.log"},
        {"c:\\KORVANE\\logs\\ENGINE.LOG", root / "C/Korvane/Logs/Engine.log"},  // existing spelling wins
        {"C:/Korvane/logs/new.txt", root / "C/Korvane/Logs/new.txt"},            // new names as spelled
        {"\\Korvane\\", root / "C/Korvane"},                                      // system drive
        {"D:\\Snap\\a.rcl", root / "D/Snap/a.rcl"},
        {"C:\\Korvane\\Logs\\..\\x", root / "C/Korvane/x"},
        {"C:\\..\\..\\x", root / "C/x"},                                      // never above the drive
        {"\\\\server\\..\\..\\x", root / "UNC/x"},
        {"C:\\Korvane\\..\\..\\..\\etc\\passwd", root / "C/etc/passwd"},
        {"\\\\?\\C:\\..\\..\\x", root / "UNC/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SuiteRoot::mapPath(c.windows), c.expected) << c.windows;
    }
}

// A path from a file or a peer that names a place outside the root by a Linux path, or climbs
// out of it, is refused; one inside the root is taken as it stands.
TEST(SuiteRootTest, LinuxPathsStayInsideTheRoot) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    const std::string inside = (root / "C" / "Korvane" / "a.mix").string();
    EXPECT_EQ(SuiteRoot::mapPath(inside), root / "C/Korvane/a.mix");
    EXPECT_EQ(SuiteRoot::mapPath(root.string() + "/C/x/../y"), root / "C/y");
    for (const std::string& outside :
         {std::string("/etc/passwd"), std::string("/already/linux"), root.string() + "/../elsewhere",
          root.string() + "-twin/C/a.mix", root.parent_path().string()}) {
        EXPECT_THROW(SuiteRoot::mapPath(outside), std::invalid_argument) << outside;
    }
}

// A name ends at its first zero byte, as the system reads it: what is checked and mapped is the
// file that is opened, never a longer name that only looks inside the root.
TEST(SuiteRootTest, APathEndsAtItsFirstZeroByte) {
    using namespace std::string_literals;
    using namespace std::string_view_literals;
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    EXPECT_EQ(SuiteRoot::mapPath("C:\\Korvane\\a.rcl\0.damaged"sv), root / "C/Korvane/a.rcl");
    EXPECT_EQ(SuiteRoot::mapPath("C:\\Korvane\0\\..\\..\\x"sv), root / "C/Korvane");
    EXPECT_EQ(SuiteRoot::mapPath(root.string() + "/C/a\0/../../.."s), root / "C/a");
    EXPECT_THROW(SuiteRoot::mapPath("/etc/passwd\0"sv), std::invalid_argument);
}

// A relative path is taken from the working folder while that lies in the root, and cannot
// climb above it; from a working folder elsewhere it is refused.
TEST(SuiteRootTest, RelativePathsNeedAWorkingFolderInsideTheRoot) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    const fs::path before = fs::current_path();
    fs::create_directories(root / "C" / "Korvane");
    fs::current_path(root / "C" / "Korvane");
    EXPECT_EQ(SuiteRoot::mapPath("Logs\\a.log"), root / "C/Korvane/Logs/a.log");
    EXPECT_EQ(SuiteRoot::mapPath("..\\..\\..\\..\\x"), root / "C/Korvane/x");
    fs::current_path(before);
    EXPECT_THROW(SuiteRoot::mapPath("Logs\\a.log"), std::invalid_argument);
}

TEST(SuiteRootTest, PortsCarryTheOffset) {
    korvane::testkit::ScopedSuite suite(korvane::testkit::ScopedSuite::Ports::Leased);
    EXPECT_GT(suite.portOffset(), 0);
    EXPECT_EQ(SuiteRoot::port(5501), 5501 + suite.portOffset());
    EXPECT_THROW(SuiteRoot::port(0), std::out_of_range);
    EXPECT_THROW(SuiteRoot::port(65535), std::out_of_range);
}

TEST(SuiteRootTest, BadOffsetIsRefused) {
    korvane::testkit::ScopedSuite suite;
    for (const char* bad : {"-1", "12x", "99999"}) {
        ::setenv("KORVANE_PORT_OFFSET", bad, 1);
        EXPECT_THROW(SuiteRoot::portOffset(), std::invalid_argument) << bad;
    }
}

// Links are judged where they lead. The USB drive's letter is itself a link to the stick, outside
// the root: a path on the stick stays on the stick, one on C stays on C, and a link that leads
// nowhere is refused before a file is made through it.
TEST(SuiteRootTest, LinksAreFollowedOnlyWhileTheyStayOnTheirDrive) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    const fs::path stick = root.parent_path() / (root.filename().string() + "-stick");
    fs::create_directories(stick / "KorvaneFiles");
    std::ofstream(stick / "KorvaneFiles" / "ok.rcl") << "x";
    fs::create_directories(root / "C" / "Korvane");
    fs::create_directory_symlink(stick, root / "E");
    fs::create_directory_symlink("/etc", stick / "evil");
    fs::create_directory_symlink("KorvaneFiles", stick / "inner");
    fs::create_directory_symlink(root / "C" / "Korvane", stick / "back");
    fs::create_symlink(stick / "KorvaneFiles" / "ok.rcl", stick / "KorvaneFiles" / "abs.rcl");
    fs::create_symlink(stick / "nothing" / "here", stick / "dangling.rcl");
    fs::create_directory_symlink(stick, root / "C" / "Korvane" / "usb");
    fs::create_symlink("../../../../../etc/passwd", root / "C" / "Korvane" / "climb.txt");

    for (const char* allowed : {"E:\\KorvaneFiles\\ok.rcl", "E:\\inner\\ok.rcl", "e:\\INNER\\new.rcl",
                                "E:\\KorvaneFiles\\abs.rcl", "E:\\", "C:\\Korvane\\new.txt"}) {
        EXPECT_NO_THROW(SuiteRoot::mapPath(allowed)) << allowed;
    }
    EXPECT_EQ(SuiteRoot::mapPath("E:\\inner\\ok.rcl"), root / "E/inner/ok.rcl") << "the mapping keeps the names";
    for (const std::string& refused :
         {std::string("E:\\evil\\passwd"), std::string("E:\\evil"), std::string("e:\\EVIL\\shadow"),
          std::string("E:\\back\\default.rcl"), std::string("E:\\dangling.rcl"), std::string("C:\\Korvane\\usb\\ok.rcl"),
          std::string("C:\\Korvane\\climb.txt"), root.string() + "/E/evil/passwd", root.string() + "/C/Korvane/usb"}) {
        EXPECT_THROW(SuiteRoot::mapPath(refused), std::invalid_argument) << refused;
    }
    fs::remove_all(stick);
}
