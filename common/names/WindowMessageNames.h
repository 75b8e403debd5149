#pragma once
// The registered window messages by which the suite's programs steer one another, and the
// window classes under which they find one another's windows. A message's number is handed out
// per name at run time (RegisteredMessages), so these names are the contract between programs.

#include <array>
#include <cstdint>
#include <string_view>

namespace korvane {

namespace MessageName {

inline constexpr std::string_view msgServiceControl = "msgServiceControl";
inline constexpr std::string_view msgShowHideAssign = "msgShowHideAssign";
inline constexpr std::string_view msgToAssign = "msgToAssign";
inline constexpr std::string_view msgShowHideHUI = "msgShowHideHUI";
inline constexpr std::string_view msgShowHideQ290 = "msgShowHideQ290";
inline constexpr std::string_view msgShowHideQ290PRE = "msgShowHideQ290PRE";
inline constexpr std::string_view msgKorvaneRKControl = "msgKorvaneRKControl";
// Registered by every program for the sake of older peers; nothing in the suite sends them.
inline constexpr std::string_view msgHereAreThePmapMessages = "HereAreThePmapMessages";
inline constexpr std::string_view msgZetConsoleLoopIsStrolling = "Zet Console Loop is strolling";
inline constexpr std::string_view msgZetShowTBIcons = "Zet Show TB Icons";
// DeskEngine's timecode reader to DeskScreen: wParam the state flag, lParam the position in frames.
inline constexpr std::string_view TimecodeMessage = "TimecodeMessage";
// From the older automation system's front end to DeskScreen: lParam the page to show.
inline constexpr std::string_view FROMBravikMessage = "FROMBravikMessage";

}  // namespace MessageName

// wParam of msgServiceControl; lParam is 0.
enum class ServiceControlCode : std::uint32_t {
    Restart = 0,    // restart the software (SuiteLauncher's "Full Korvane Reboot")
    Exit = 1,       // exit the software (SuiteLauncher's "Exit")
    Heartbeat = 2,  // DeskEngine's main loop is alive
    SaveNow = 3,    // SuiteLauncher asks DeskEngine to save before an operation
    Saved = 4,      // DeskEngine has saved
};

// wParam of msgShowHideAssign to DeskEngine; lParam is 0.
enum class ShowHideAssignCode : std::uint32_t {
    Hide = 0,
    Show = 1,
    ToggleDebugTrace = 2,
    ToggleDiagnostics = 3,
};

// wParam of msgToAssign, SuiteLauncher's console commands to DeskEngine.
enum class ToAssignCode : std::uint32_t {
    ResetFaderTouch = 0,
    MonitorBoardPhaseInvert = 1,  // lParam 1 inverted, 0 normal
    FadersAndPotsToMinimum = 2,
    FadersAndPotsToMaximum = 3,
};

namespace WindowClassName {

// DeskScreen's main dialog, where DeskEngine posts TimecodeMessage.
inline constexpr std::string_view DeskScreen = "KorvaneFrontAppUniqueClass";
inline constexpr std::string_view SuiteLauncher = "SuiteLauncherUniqueClass";
// MixEngine's hidden main window: how a running MixEngine is found.
inline constexpr std::string_view MixEngine = "MixEngineUniqueClass";

}  // namespace WindowClassName

// The main windows of the older console system's programs, which may run beside the suite.
inline constexpr std::array<std::string_view, 6> OlderConsoleWindowClasses = {
    "SlotPlannerUniqueClass", "SlotPlannerWPKUniqueClass", "SlotPlannerZPKUniqueClass",
    "PanelMappingsUniqueClass", "FileKeeperUniqueClass", "BravikUniqueClass",
};

}  // namespace korvane
