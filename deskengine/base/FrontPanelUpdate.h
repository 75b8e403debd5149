#pragma once
// The codes of the front panel's display updates: what the engine's parts post with
// PostAssignDlgUpdate and what the main window's OnDlgUpdate shows for each. A run holds one
// code per strip of the front panel's bank (index 8: the master strip where a run has nine).

#include <cstdint>

namespace korvane {

struct FrontPanelCodeRun {
    std::int32_t first;
    std::int32_t count;

    constexpr bool holds(std::int32_t code) const { return code >= first && code < first + count; }
    constexpr int index(std::int32_t code) const { return static_cast<int>(code - first); }
    constexpr std::int32_t at(int index) const { return first + index; }
};

namespace FrontPanelUpdate {
// The bank's fader positions (the level reports' codes); the master fader's apart.
inline constexpr FrontPanelCodeRun kFaderPositions{68, 8};
inline constexpr std::int32_t kMasterFaderPosition = 1047;
// The bank's mute states ('M'); the master strip's apart.
inline constexpr FrontPanelCodeRun kMuteSwitches{20, 8};
inline constexpr std::int32_t kMasterMuteSwitch = 1048;
// The select states ('S') and the group states ('G'), the master strip's as index 8 or apart.
inline constexpr FrontPanelCodeRun kSelectSwitches{1009, 9};
inline constexpr std::int32_t kMasterSelectSwitch = 1049;
inline constexpr FrontPanelCodeRun kGroupSwitches{1018, 9};
inline constexpr std::int32_t kMasterGroupSwitch = 1050;
// A strip's other button to draw again.
inline constexpr FrontPanelCodeRun kOtherButtons{1036, 9};
// Keyboard lamps 5-12 (Run, Play, the record-to-end and NDAW lamps among them).
inline constexpr FrontPanelCodeRun kKeyboardLamps{1027, 8};
constexpr std::int32_t KeyboardLamp(int lamp) { return kKeyboardLamps.first - 5 + lamp; }
inline constexpr std::int32_t kDawMode = 184;        // value: the DAW mode is on
inline constexpr std::int32_t kSelMode = 1000;       // value: the selection mode
inline constexpr std::int32_t kStripNames = 1001;
inline constexpr std::int32_t kMasterLamps = 1002;
inline constexpr std::int32_t kSelectButtons = 1004;  // value: a bit per select button
inline constexpr std::int32_t kMasterFunctions = 1005;  // value: the master function bits
inline constexpr std::int32_t kKeyPadIndicator = 1007;
// The boot loader's window; posted whatever the update switch says.
inline constexpr std::int32_t kBootLoader = 1008;
// The engine has started: the link timing is shown.
inline constexpr std::int32_t kLinkTiming = 1045;
inline constexpr std::int32_t kExtMonKeys = 1046;
}  // namespace FrontPanelUpdate

}  // namespace korvane
