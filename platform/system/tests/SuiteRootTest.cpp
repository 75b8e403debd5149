#include "platform/system/SuiteRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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
        {"/already/linux", fs::path("/already/linux")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SuiteRoot::mapPath(c.windows), c.expected) << c.windows;
    }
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
