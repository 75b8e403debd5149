#pragma once
// The program folder and the files the suite keeps in it, with the folder, file and extension
// names of the older console system that MixEngine still uses. Paths are Windows texts; files
// are opened through platform::SuiteRoot::mapPath, which places them in the suite root.

#include <array>
#include <string_view>

namespace korvane {

// Ends with the separator, so a file name is appended directly.
inline constexpr std::string_view ProgramFolder = "C:\\Korvane\\";
// Where the programs' crash logs go; ends with the separator.
inline constexpr std::string_view CrashLogFolder = "c:\\bravik\\crashlogs\\";
inline constexpr std::string_view PathSeparator = "\\";

inline constexpr std::string_view SnapshotExtension = ".rcl";
// Where DeskEngine saves the "As Was" snapshot when DeskScreen exits.
inline constexpr std::string_view AsWasSnapshotPath = "C:\\Korvane\\default.rcl";
static_assert(AsWasSnapshotPath.starts_with(ProgramFolder) && AsWasSnapshotPath.ends_with(SnapshotExtension) &&
              AsWasSnapshotPath.substr(ProgramFolder.size()) == "default.rcl");

// In ProgramFolder.
inline constexpr std::string_view PreviousDeskSetupFile = "PrevDeskSetup.dat";
inline constexpr std::string_view BuildNotesFile = "Korvane Build Notes.txt";

inline constexpr std::string_view TftMeterConfigurationFolder = "Configuration\\TFT Meter Configuration\\";

// The older console system's names. MixEngine builds its console file server's root from the
// Windows drive letter, ":" and ConsoleFileServerFolder; its automation engine reads
// IoDefinitionsFile. Nothing in the suite reads the rest of these lists.
inline constexpr std::string_view ConsoleFileServerFolder = "\\bravik\\_Console_";
inline constexpr std::string_view IoDefinitionsFile = "IODefs.wnc";

inline constexpr std::array<std::string_view, 21> OlderConsoleFolders = {
    "c:\\tmp\\mix setup",
    "\\bravik\\IO Config",
    "\\bravik\\AES Config",
    "\\bravik\\GPI Config",
    "\\bravik\\Desk Setup Labels",
    "\\bravik\\Offline Desk Setups",
    "\\bravik\\Recall Files",
    "\\bravik\\Meter Designs",
    "\\bravik\\Default Values",
    "\\bravik\\Surround Macros",
    "\\bravik\\EDL Files",
    "\\bravik\\Automation Extracts",
    "\\bravik\\Copy Buffer Files",
    "\\bravik\\SurroundK7 Configs",
    ConsoleFileServerFolder,
    "\\bravik\\ConsoleTemp",
    "\\bravik\\OldConsole",
    "\\bravik\\Incomplete Console Transfer",
    "Bravik\\Relay Controls\\",
    "Bravik\\Help\\",
    "\\BravikSettingsBackup",
};

inline constexpr std::array<std::string_view, 14> OlderConsoleFiles = {
    "Labels.lbl",       "Notes.nte",        "Automation.aut",     "Nexus.ioc",   "Configuration.wnc",
    IoDefinitionsFile,  "RegistryData.wnc", "RegistryData.zpp",   "Rack Config.dta", "L2F.stem.selection",
    "MixPass.tree",     "DeskLyt.Dat",      "calibration.dat",    "_Default.rcc",
};

inline constexpr std::array<std::string_view, 15> OlderConsoleExtensions = {
    ".tqmsu", ".rcl", ".dsf", ".tree", ".aut", ".enc", ".env", ".cut",
    ".BLANK", ".edl", ".txt", ".ctl",  ".rcc", ".hlp", ".pdf",
};

// File-dialog filters: description and pattern pairs, separated and closed by "|".
inline constexpr std::array<std::string_view, 2> OlderConsoleFileFilters = {
    "Relay Control Commands (*.rcc)|*.rcc|All Files (*.*)|*.*||",
    "Portable Document Format (*.pdf)|*.pdf|Help File (*.hlp)|*.hlp||",
};

}  // namespace korvane
