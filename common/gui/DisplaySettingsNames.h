#pragma once
// The registry keys and values behind screen placement, scaling and the colour scheme. The
// screen-location keys themselves (window name appended) are shared constants of RegistryNames.h.

#include <string_view>

namespace korvane {

// HKCU: the operator's display choices and the button colours.
inline constexpr std::string_view InterfaceSettingsKey = "Software\\ZETVELK\\Zet Velk Bravik\\BravikInterface";
inline constexpr std::string_view NormalDisplayValueName = "NormalDisplay";
inline constexpr std::string_view SaveScreenValueName = "SaveScreen";
inline constexpr std::string_view ClassicStyleValueName = "ClassicStyleBravik";
inline constexpr std::string_view ColourButtonOffValueName = "ColourButtonOFF";
inline constexpr std::string_view ButtonTextOkValueName = "ButtonFGOK";
inline constexpr std::string_view ButtonBackOkValueName = "ButtonBGOK";
inline constexpr std::string_view ButtonTextCancelValueName = "ButtonFGCancel";
inline constexpr std::string_view ButtonBackCancelValueName = "ButtonBGCancel";
inline constexpr std::string_view ButtonTextExitValueName = "ButtonFGExit";
inline constexpr std::string_view ButtonBackExitValueName = "ButtonBGExit";
inline constexpr std::string_view ButtonTextHelpValueName = "ButtonFGHelp";
inline constexpr std::string_view ButtonBackHelpValueName = "ButtonBGHelp";

// HKLM: whether a PC with several screens is used as one.
inline constexpr std::string_view ScreenOrientationKey = "SOFTWARE\\ZETVELK\\Zet Velk Bravik\\Screen Orientation";
inline constexpr std::string_view SingleScreenValueName = "Single Screen";

// HKLM: the dialogs' background and text colours.
inline constexpr std::string_view DisplayColoursKey = "Software\\Zet Velk Bravik\\Display";
inline constexpr std::string_view BackgroundColourValueName = "BackGroundColour";
inline constexpr std::string_view ForegroundColourValueName = "ForeGroundColour";

}  // namespace korvane
