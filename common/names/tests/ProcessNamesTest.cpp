/*
 * Checks how program names are compared, looked up and listed, and which bridge program belongs to
 * a DAW type. The comparison ignores case and one trailing .exe, and the lookup is expected to
 * accept the same spellings. The list is indexed by the SuiteProcess value, so name and enumerator
 * must lead back to each other.
 */
#include "common/names/ProcessNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/names/IoNames.h"

using korvane::DawBridgeProcess;
using korvane::FindSuiteProcess;
using korvane::IsSameProcessName;
using korvane::SuiteProcess;
using korvane::SuiteProcessList;
using korvane::SuiteProcessName;

namespace {

// Only one .exe is dropped: DeskEngine.exe.exe becomes DeskEngine.exe, while the other side
// becomes DeskEngine, so they differ. A name with nothing left after that matches nothing, not
// even another empty one.
TEST(ProcessNames, NamesMatchIgnoringCaseAndExe) {
    const struct {
        std::string_view a;
        std::string_view b;
        bool same;
    } cases[] = {
        {"DeskEngine", "DeskEngine", true},
        {"DeskEngine", "deskengine", true},
        {"DeskEngine.exe", "DESKENGINE", true},
        {"deskengine.EXE", "DeskEngine.exe", true},
        {"HostWatchCE.exe", "hostwatchce", true},
        {"MixEngine", "Mixengine.exe", true},
        {"DeskEngine", "DeskEngineCE", false},
        {"DeskEngine", "DeskEngin", false},
        {"DeskEngine.exe.exe", "DeskEngine.exe", false},
        {"DeskEngine.ex", "DeskEngine", false},
        {"DeskEngineexe", "DeskEngine", false},
        {"", "", false},
        {".exe", "", false},
        {".EXE", ".exe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSameProcessName(c.a, c.b), c.same) << c.a << " / " << c.b;
        // The swapped call shows that the result does not depend on which side carries the
        // extension.
        EXPECT_EQ(IsSameProcessName(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(ProcessNames, FindSuiteProcessByAnySpelling) {
    const struct {
        std::string_view name;
        std::optional<SuiteProcess> found;
    } cases[] = {
        {"HuiLink", SuiteProcess::HuiLink},
        {"DESKSCREEN", SuiteProcess::DeskScreen},
        {"deskscreen.exe", SuiteProcess::DeskScreen},
        {"KorvaneConsoleScreen_CE", SuiteProcess::KorvaneConsoleScreenCE},
        {"PreampLink", SuiteProcess::PreampLink},
        {"PreampHuiLink.exe", SuiteProcess::PreampHuiLink},
        {"", std::nullopt},  // the reserved entry names no program
        {".exe", std::nullopt},
        {"MixEngine", std::nullopt},
        {"SuiteUpdater", std::nullopt},
        {"Preamp", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FindSuiteProcess(c.name), c.found) << c.name;
}

TEST(ProcessNames, EveryProgramIsFoundAtItsOwnIndex) {
    for (std::size_t i = 0; i < SuiteProcessList.size(); ++i) {
        const auto process = static_cast<SuiteProcess>(i);
        // The reserved entry keeps its index but has an empty name, which the lookup rejects, so
        // it cannot make the round trip below.
        if (process == SuiteProcess::Reserved) {
            EXPECT_EQ(SuiteProcessName(process), "");
            continue;
        }
        // This also fails if two entries have names that compare equal, since one lookup can
        // return only one of the two indexes.
        EXPECT_EQ(FindSuiteProcess(SuiteProcessName(process)), process) << i;
        const bool onEmbeddedComputer = process == SuiteProcess::DeskEngineCE ||
                                        process == SuiteProcess::KorvaneConsoleScreenCE ||
                                        process == SuiteProcess::HostWatchCE;
        // The three programs of the embedded computer are listed with their extension and the
        // others without it, so code that builds a path must not add .exe to these.
        EXPECT_EQ(SuiteProcessName(process).ends_with(".exe"), onEmbeddedComputer) << SuiteProcessName(process);
    }
    // The list has 13 entries, 0 to 12, so 13 is the first value past its end.
    EXPECT_EQ(SuiteProcessName(static_cast<SuiteProcess>(13)), "");
}

// The command that ends the embedded computer's shell monitor carries this path and its length.
TEST(ProcessNames, EmbeddedShellMonitorPathHasTheLengthItsCommandCarries) {
    const std::string path =
        std::string(korvane::EmbeddedHostProgramFolder) + std::string(SuiteProcessName(SuiteProcess::HostWatchCE));
    EXPECT_EQ(path, "\\Hard Disk\\Korvane\\HostWatchCE.exe");
    // Counted out, the folder with its separators takes 19 characters and HostWatchCE.exe takes
    // 15. Renaming either one changes the length.
    EXPECT_EQ(path.size(), 34u);
}

// Types other than 1 and 2 fall back to HuiLink, negative ones included. The value 0x100000001
// would become 1 if cut to 32 bits and would wrongly choose LogicLink, so the type has to be
// compared at full width.
TEST(ProcessNames, DawTypeChoosesTheBridge) {
    const struct {
        long long dawType;
        SuiteProcess bridge;
    } cases[] = {
        {0, SuiteProcess::HuiLink},  {1, SuiteProcess::LogicLink}, {2, SuiteProcess::NuendoLink},
        {3, SuiteProcess::HuiLink},  {-1, SuiteProcess::HuiLink},  {0x100000001LL, SuiteProcess::HuiLink},
    };
    for (const auto& c : cases) EXPECT_EQ(DawBridgeProcess(c.dawType), c.bridge) << c.dawType;
}

}  // namespace
