#pragma once
// The folder names and special list entries of DeskScreen's filing, and a few small texts
// kept with them.

#include <array>
#include <string_view>

namespace korvane {

// A user's filing tree is <drive>:\users\<user name>.
inline constexpr std::string_view UsersFolderName = "users";
inline constexpr std::string_view SnapshotsFolderName = "Snapshots";
inline constexpr std::string_view AutomationPassesFolderName = "Automation Passes";
// What a restore of settings renames AutomationPassesFolderName to.
inline constexpr std::string_view KorvaneFilesFolderName = "Korvane Files";
// Both also folders under ProgramFolder.
inline constexpr std::string_view ClientsFolderName = "Clients";
inline constexpr std::string_view GeneralStoresFolderName = "General Stores";
inline constexpr std::string_view GeneralMixesName = "General Mixes";

// List entries of the filing window that stand for something other than a file or folder.
inline constexpr std::string_view StoresEntry = "STORES";
inline constexpr std::string_view MixesEntry = "MIXES";
inline constexpr std::string_view NewEntry = "#NEW#";

// True for a list text that is one of the special entries and so never names a file or folder.
constexpr bool IsSpecialFilingEntry(std::string_view listText) {
    return listText == StoresEntry || listText == MixesEntry || listText == NewEntry;
}

// Texts of the older desk-setup lists; nothing in the suite reads them.
inline constexpr std::string_view TechDeskSetupsMarker = "__TECH_DESK_SETUPS__";
inline constexpr std::string_view StudioDeskSetupsMarker = "__STUDIO_DESK_SETUPS__";
inline constexpr std::array<std::string_view, 2> DeskSetupMarkers = {TechDeskSetupsMarker, StudioDeskSetupsMarker};
inline constexpr std::string_view SpsPrompt = "SPS> ";
inline constexpr std::array<std::string_view, 5> OneLetterCodes = {"W", "I", "a", "A", "S"};

}  // namespace korvane
