/*
 * Checks the shared list of windows: adding, finding, renaming and removing entries, from one
 * thread, from several, and across processes. Each test works in a suite root of its own, so the
 * list starts empty and its order and size can be checked exactly. The last test starts a child
 * process that lists a window and ends without removing it; parent and child coordinate through a
 * file in the suite root.
 */
#include "platform/bus/WindowDirectory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::kBroadcastWindow;
using korvane::platform::SuiteRoot;
using korvane::platform::WindowDirectory;
using korvane::platform::WindowEntry;
using korvane::platform::WindowHandle;
using korvane::testkit::eventually;
using korvane::testkit::fileText;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Lists a window, then waits for the parent's word (a file) and ends without taking the
// window off the list, as a program that crashes would.
KORVANE_CHILD_ROLE(directoryWindowHolder) {
    WindowDirectory::add(args.at(0), "held");
    // The parent creates a file of this name, built from the same class name, to let the child
    // end.
    const fs::path release = SuiteRoot::path() / ("release-" + args.at(0));
    // Exits with 0 once the file appears and with 1 after 60 s, so the parent can tell a proper
    // release from a child that gave up.
    return eventually([&] { return fs::exists(release); }, 60s) ? 0 : 1;
}

TEST(WindowDirectoryTest, FindMatchesClassAndTitleLikeFindWindow) {
    korvane::testkit::ScopedSuite suite;
    // The order of these calls matters, as a search with several matches returns the window listed
    // first.
    const WindowHandle front = WindowDirectory::add("KorvaneFrontAppUniqueClass", "DeskScreen");
    const WindowHandle monitor = WindowDirectory::add("#32770", "Zet-Velk Automation Monitor");
    const WindowHandle other = WindowDirectory::add("#32770", "Other Dialog");
    const WindowHandle engine = WindowDirectory::add("MixEngineUniqueClass", "");

    // An empty class or title matches anything, and nullopt stands for a search that must find
    // nothing.
    struct Case {
        const char* className;
        const char* title;
        std::optional<WindowHandle> expected;
    } cases[] = {
        {"KorvaneFrontAppUniqueClass", "", front},
        {"korvanefrontappUNIQUECLASS", "", front},  // class names ignore case
        {"", "zet-velk AUTOMATION monitor", monitor},  // and so do titles
        {"#32770", "", monitor},                     // the first listed of a class
        {"#32770", "Other Dialog", other},
        {"MixEngineUniqueClass", "", engine},
        {"", "", front},                             // anything: the first listed
        {"MixEngineUniqueClass", "DeskScreen", std::nullopt},  // both must match
        {"BravikUniqueClass", "", std::nullopt},
        {"#3277", "", std::nullopt},                 // whole names only
        {"", "DeskScreen ", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = WindowDirectory::find(c.className, c.title);
        // Comparing presence first, and stopping if it differs, makes sure that `expected` holds a
        // value when it is read below.
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.className << " / " << c.title;
        if (found) {
            EXPECT_EQ(found->handle, *c.expected) << c.className << " / " << c.title;
            EXPECT_EQ(found->ownerPid, ::getpid());
        }
    }

    EXPECT_TRUE(WindowDirectory::remove(front));
    EXPECT_FALSE(WindowDirectory::find("KorvaneFrontAppUniqueClass"));
    // With the first window gone, a search for anything falls to the next one listed.
    EXPECT_EQ(WindowDirectory::find("", "")->handle, monitor);

    EXPECT_TRUE(WindowDirectory::setTitle(other, "Renamed"));
    EXPECT_FALSE(WindowDirectory::find("", "Other Dialog"));
    // The class alone would give `monitor`, listed earlier; the new title, again ignoring case,
    // picks this one. Its handle survived the renaming.
    EXPECT_EQ(WindowDirectory::find("#32770", "renamed")->handle, other);
}

TEST(WindowDirectoryTest, HandlesAreUniqueAndNotReused) {
    korvane::testkit::ScopedSuite suite;
    std::set<WindowHandle> seen;
    for (int i = 0; i < 20; ++i) {
        const WindowHandle handle = WindowDirectory::add("Cls", "t" + std::to_string(i));
        EXPECT_NE(handle, 0u);
        EXPECT_NE(handle, kBroadcastWindow);
        EXPECT_TRUE(seen.insert(handle).second);
        // Every second window is removed before the next is added, so a directory that reused
        // freed handles would hand out one already in `seen`.
        if (i % 2 == 0) {
            EXPECT_TRUE(WindowDirectory::remove(handle));
        }
    }
    for (const WindowHandle handle : seen) {
        EXPECT_EQ(WindowDirectory::isWindow(handle), WindowDirectory::entry(handle).has_value());
    }
    // Of the 20 windows, the 10 with an even number were removed.
    EXPECT_EQ(WindowDirectory::list().size(), 10u);

    // The smallest handle belongs to the first window, which was removed, as long as handles are
    // given out in rising order.
    const WindowHandle gone = *seen.begin();
    EXPECT_FALSE(WindowDirectory::isWindow(gone));
    EXPECT_FALSE(WindowDirectory::remove(gone));
    EXPECT_FALSE(WindowDirectory::setTitle(gone, "x"));
    EXPECT_FALSE(WindowDirectory::isWindow(kBroadcastWindow));
}

TEST(WindowDirectoryTest, AnyTextSurvivesInNamesAndTitles) {
    korvane::testkit::ScopedSuite suite;
    // Tabs, line breaks and backslashes are characters a text table could take for its own marks.
    // The third text has a backslash followed by a t, which must not come back as a tab, and the
    // one of three spaces must not count as empty.
    const std::string texts[] = {
        "tab\there", "two\nlines", "back\\slash\\t", "trailing\\", "Über – ünïcode ∞", "   ", "N\t1",
    };
    std::vector<WindowEntry> expected;
    for (const std::string& text : texts) {
        expected.push_back({WindowDirectory::add(text, text + "!"), text, text + "!", ::getpid()});
    }
    // Compares whole entries in the order they were added, so a text split into two records or cut
    // short would show.
    EXPECT_EQ(WindowDirectory::list(), expected);
    for (const WindowEntry& entry : expected) {
        EXPECT_EQ(WindowDirectory::find(entry.className, entry.title), entry) << entry.className;
    }
}

TEST(WindowDirectoryTest, ConcurrentAddsAllGetTheirOwnHandle) {
    korvane::testkit::ScopedSuite suite;
    constexpr int kThreads = 8;
    constexpr int kEach = 15;
    // Sized before the threads start: each one appends only to its own inner vector, so they need
    // no lock among themselves.
    std::vector<std::vector<WindowHandle>> handles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &handles] {
            for (int i = 0; i < kEach; ++i) handles[t].push_back(WindowDirectory::add("T" + std::to_string(t), ""));
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<WindowHandle> all;
    for (const auto& list : handles) all.insert(list.begin(), list.end());
    // The set merges equal handles, so fewer than 8 * 15 = 120 means that two adds shared one.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    // The list must hold all 120 as well, or one thread's write has wiped out another's.
    EXPECT_EQ(WindowDirectory::list().size(), all.size());
}

TEST(WindowDirectoryTest, WindowsOfEndedProcessesAreIgnoredAndCleaned) {
    korvane::testkit::ScopedSuite suite;
    const WindowHandle mine = WindowDirectory::add("Mine", "");
    korvane::testkit::ChildProcess child("directoryWindowHolder", {"HeldByChild"});
    std::optional<WindowEntry> held;
    // The child needs time to start and list its window, so the search is repeated, and the last
    // result is kept for the checks below.
    ASSERT_TRUE(eventually([&] { return (held = WindowDirectory::find("heldbychild")).has_value(); }));
    EXPECT_EQ(held->ownerPid, child.pid());
    EXPECT_EQ(held->title, "held");

    std::ofstream(suite.root() / "release-HeldByChild") << "go";
    // The child must have ended before the checks that follow, since its window counts for as long
    // as its process lives.
    ASSERT_EQ(child.wait(), 0);

    EXPECT_FALSE(WindowDirectory::find("HeldByChild"));
    EXPECT_FALSE(WindowDirectory::isWindow(held->handle));
    const auto live = WindowDirectory::list();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live.front().handle, mine);
    // Nothing of the ended window is left in the shared table.
    EXPECT_EQ(fileText(SuiteRoot::runDirectory() / "windows").find("HeldByChild"), std::string::npos);
}
