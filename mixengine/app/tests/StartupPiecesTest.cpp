// The small rules of the start: revision thresholds, the preferences' defaults, the debug log
// kept ten deep, and the TCP/IP check.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/registry/CurrentUserRegistryObject.h"
#include "mixengine/app/AutoKeepWatcher.h"
#include "mixengine/app/DebugLogRotation.h"
#include "mixengine/app/MixEngineApp.h"
#include "mixengine/base/AutomationPrefs.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/EngineNames.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// The cases cover each entry of the table, 0 to 5, then values past its end: 6, 7 and 100 all fall
// back to 10.
TEST(AutoKeep, RevisionThresholdByFrequency) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 5}, {3, 10}, {4, 20}, {5, 50}, {6, 10}, {7, 10}, {100, 10}};
    for (const auto& [frequency, threshold] : cases) EXPECT_EQ(RevisionThresholdFor(frequency), threshold) << frequency;
}

// Runs in a child process, so the value comes from outside the test's own process. The frequency
// to write is the first argument, and the exit code, 0 for a successful write, is what the test
// checks through wait().
KORVANE_CHILD_ROLE(autoKeepWriter) {
    return CCurrentUserRegistryObject().WriteInt(engine_names::AutoKeepKey, engine_names::AutoKeepValue,
                                                 std::stoi(args.at(0)))
               ? 0
               : 1;
}

// While the value is missing the watcher looks again every retry; a value set then, by this
// program or another, is followed, and so is its deletion and a new value after it.
TEST(AutoKeep, TheWatcherFollowsTheValueWhoeverSetsIt) {
    testkit::ScopedSuite suite;
    // 99 is none of the thresholds awaited below. The flag's initial value is 1, so without this
    // the first check would pass even if the watcher had written nothing.
    Flags().RevisionThreshold = 99;
    CAutoKeepWatcher watcher;
    watcher.Start();
    // The watcher stores the threshold in its own time, so each step polls the flag until the
    // wanted number appears instead of reading it once.
    const auto threshold = [](int wanted) {
        return testkit::eventually([&] { return Flags().RevisionThreshold.load() == wanted; });
    };
    // A missing value is not the same as a stored 1: RevisionThresholdFor(1) would give 0, whereas
    // the watcher's default of 1 bypasses that table.
    EXPECT_TRUE(threshold(1)) << "missing: the default, unmapped";
    EXPECT_EQ(testkit::ChildProcess("autoKeepWriter", {"5"}).wait(), 0);
    EXPECT_TRUE(threshold(50)) << "set by another program while missing";
    CCurrentUserRegistryObject registry;
    // From here the value exists, so this step tests a change, where the one before tested its
    // first appearance. Frequency 4 maps to 20, a number not awaited earlier, so a stale flag
    // cannot satisfy the check.
    ASSERT_TRUE(registry.WriteInt(engine_names::AutoKeepKey, engine_names::AutoKeepValue, 4));
    EXPECT_TRUE(threshold(20)) << "changed";
    ASSERT_TRUE(registry.DeleteValue(engine_names::AutoKeepKey, engine_names::AutoKeepValue));
    EXPECT_TRUE(threshold(1)) << "deleted";
    // After the deletion the watcher is back to a missing value and has to pick up a new one once
    // more; frequency 3 maps to 10.
    ASSERT_TRUE(registry.WriteInt(engine_names::AutoKeepKey, engine_names::AutoKeepValue, 3));
    EXPECT_TRUE(threshold(10)) << "set by this program while missing";
    watcher.Stop();
}

TEST(AutomationPrefs, MissingValuesReadAsDefaultsAndSetOnesAsSet) {
    testkit::ScopedSuite suite;
    // Nothing has been written in this suite yet, so the read falls back to the default passed
    // with each value: on for AutoAddScope, off or 0 for the rest.
    ReadAutomationPrefs();
    EXPECT_TRUE(Prefs().AutoAddScope);
    EXPECT_FALSE(Prefs().CTClearScope);
    EXPECT_FALSE(Prefs().SafetyStopOn);
    EXPECT_EQ(Prefs().KorvaneAutDef, 0);
    CCurrentUserRegistryObject registry;
    // Each written value differs from its default, so the second read can only match if it took
    // the stored values. KorvaneAutDef is kept as a number, hence 4 and not merely nonzero.
    registry.WriteInt(engine_names::AutomationPrefsKey, engine_names::AutoAddScope, 0);
    registry.WriteInt(engine_names::AutomationPrefsKey, engine_names::SafetyStopOn, 1);
    registry.WriteInt(engine_names::AutomationPrefsKey, engine_names::KorvaneAutDef, 4);
    ReadAutomationPrefs();
    EXPECT_FALSE(Prefs().AutoAddScope);
    EXPECT_TRUE(Prefs().SafetyStopOn);
    EXPECT_EQ(Prefs().KorvaneAutDef, 4);
    // The preferences are the process's: the tests after this one find the defaults again.
    registry.WriteInt(engine_names::AutomationPrefsKey, engine_names::AutoAddScope, 1);
    registry.WriteInt(engine_names::AutomationPrefsKey, engine_names::SafetyStopOn, 0);
    registry.WriteInt(engine_names::AutomationPrefsKey, engine_names::KorvaneAutDef, 0);
    // Writing the registry alone changes nothing in memory; Prefs() is one static object that
    // outlives this suite, and only this read puts the defaults back into it.
    ReadAutomationPrefs();
    EXPECT_FALSE(Prefs().SafetyStopOn);
}

TEST(DebugLogRotation, MovesThePreviousLogAsideAndKeepsTheTenNewest) {
    testkit::ScopedSuite suite;
    // Each pass plays one program start: a log left by the previous run, then its rotation. Twelve
    // passes are two more than the folder keeps.
    for (std::uint32_t start = 1; start <= 12; ++start) {
        std::filesystem::create_directories(CDebugLogRotation::LogPath().parent_path());
        std::ofstream(CDebugLogRotation::LogPath()) << "run " << start << "\n";
        // Logs written in a quick loop could end up with almost equal write times. Setting them at
        // least a second apart gives the files a clear order of age.
        std::filesystem::last_write_time(CDebugLogRotation::LogPath(),
                                         std::filesystem::file_time_type::clock::now() + std::chrono::seconds(start));
        // The number handed in becomes part of the file name, so the passes leave debug1000.txt,
        // debug2000.txt and so on up to debug12000.txt.
        CDebugLogRotation::Rotate(start * 1000);
        EXPECT_FALSE(std::filesystem::exists(CDebugLogRotation::LogPath()));
    }
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(CDebugLogRotation::OldLogFolder()))
        kept.push_back(entry.path().filename().string());
    std::sort(kept.begin(), kept.end());
    // Of twelve rotated logs the two oldest, debug1000.txt and debug2000.txt, are gone, and 3000
    // to 12000 remain.
    EXPECT_EQ(kept.size(), 10u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "debug1000.txt"), 0) << "the oldest went";
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "debug2000.txt"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "debug12000.txt"), 1);
    // A start without a previous log moves nothing.
    CDebugLogRotation::Rotate(99);
    EXPECT_FALSE(std::filesystem::exists(CDebugLogRotation::OldLogFolder() / "debug99.txt"));
}

TEST(Startup, TcpIpIsPresentWhereLoopbackWorks) { EXPECT_TRUE(CMixEngineApp::IsTcpIpInstalled()); }

TEST(Startup, TheLinkFlagsFollowSettingsAndConsoleType) {
    struct Case {
        bool loopback, mapper, mapperLoopback, sharedMem;
        int consoleType;
        bool offline, enabled, shared;
    };
    // Row by row: the mapper with shared memory turns both link flags on; mapper loopback alone
    // enables the link without shared memory; shared memory without a mapper gives nothing;
    // loopback takes the engine offline and beats the mapper. Types 1 and 6 clear only the enabled
    // flag, so shared stays true. Type 8 turns both on whatever the settings, even with loopback,
    // where the engine is still offline.
    const Case cases[] = {
        {false, true, false, true, 3, false, true, true},   {false, false, true, false, 3, false, true, false},
        {false, false, false, true, 3, false, false, false}, {true, true, false, true, 3, true, false, false},
        {false, true, false, true, 1, false, false, true},   {false, true, false, true, 6, false, false, true},
        {false, false, false, false, 8, false, true, true},  {true, false, false, false, 8, true, true, true},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, not the process-wide Flags(), so no case inherits flags
        // from the one before or leaks them into other tests.
        EngineFlags flags;
        flags.ChooseLink(c.loopback, c.mapper, c.mapperLoopback, c.sharedMem, c.consoleType);
        EXPECT_EQ(flags.EngineOffline, c.offline) << "type " << c.consoleType;
        EXPECT_EQ(flags.AutomationLinkEnabled, c.enabled) << "type " << c.consoleType << " mapper " << c.mapper;
        EXPECT_EQ(flags.AutomationLinkSharedMemory, c.shared) << "type " << c.consoleType;
    }
}

}  // namespace
}  // namespace korvane
