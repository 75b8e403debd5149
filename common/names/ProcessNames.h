#pragma once
// The suite's programs by executable name. Every program names another by its index in
// SuiteProcessList: with ProgramFolder to start it, by name to find or end a running one.
//
// The programs of this PC are Linux files without ".exe". The three programs of the embedded
// console computer keep their ".exe", since that computer runs them under those file names and
// the commands sent to it carry them. Names match ignoring case and a trailing ".exe", as image
// names always have.

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/names/NameTable.h"

namespace korvane {

enum class SuiteProcess : std::size_t {
    HuiLink = 0,
    LogicLink = 1,
    NuendoLink = 2,
    DeskEngine = 3,
    DeskScreen = 4,
    SuiteLauncher = 5,
    DeskEngineCE = 6,
    KorvaneConsoleScreenCE = 7,
    HostWatchCE = 8,
    DeskLcd = 9,
    Reserved = 10,  // keeps 11 and 12 in their places; names no program
    PreampLink = 11,
    PreampHuiLink = 12,
};

inline constexpr auto SuiteProcessList =
    MakeNameTable("HuiLink", "LogicLink", "NuendoLink", "DeskEngine", "DeskScreen", "SuiteLauncher",
                  "DeskEngineCE.exe", "KorvaneConsoleScreen_CE.exe", "HostWatchCE.exe", "DeskLcd", "", "PreampLink",
                  "PreampHuiLink");
static_assert(SuiteProcessList.size() == 13);

// Not in SuiteProcessList: the programs that end or start it name it on its own.
inline constexpr std::string_view MixEngineProcessName = "MixEngine";

constexpr std::string_view SuiteProcessName(SuiteProcess process) {
    return SuiteProcessList[static_cast<std::size_t>(process)];
}

// Whether two executable names name the same program: case ignored, a trailing ".exe" ignored.
// An empty name names no program and matches nothing.
bool IsSameProcessName(std::string_view a, std::string_view b);

// The entry of SuiteProcessList that a name matches.
std::optional<SuiteProcess> FindSuiteProcess(std::string_view name);

// The DAW bridge DeskEngine starts for its "DAWType" setting: 0 HuiLink, 1 LogicLink,
// 2 NuendoLink; any other value HuiLink.
constexpr SuiteProcess DawBridgeProcess(long long dawType) {
    switch (dawType) {
        case 1: return SuiteProcess::LogicLink;
        case 2: return SuiteProcess::NuendoLink;
        default: return SuiteProcess::HuiLink;
    }
}

}  // namespace korvane
