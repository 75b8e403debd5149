/*
 * Keeps the spelling of the panel's registry value names in one place, as compile-time constants.
 * The texts are the keys of stored settings, so a changed text no longer finds a value saved under
 * the old one.
 */
#pragma once
// The registry values the engineering front panel shows and writes (HKCU
// "Software\ZETVELK\Korvane" unless said otherwise).

#include <string_view>

#include "common/names/RegistryNames.h"

namespace korvane::FrontPanelSetting {

inline constexpr std::string_view ComPort = "ComPort";
inline constexpr std::string_view TestCom = "TestCom";
inline constexpr std::string_view TestComMon = "TestComMon";
inline constexpr std::string_view GlideFrame = "GlideFrame";
// The space belongs to the stored name, as in "Cal Debug"; the constant's own name can't have it.
inline constexpr std::string_view AssServer = "Ass Server";
inline constexpr std::string_view TimedBKSel = "TimedBKSel";
inline constexpr std::string_view PretendDesk = "PretendDesk";
inline constexpr std::string_view CalDebug = "Cal Debug";
inline constexpr std::string_view FireWireDebug = "bCC_FireWireDebug";
inline constexpr std::string_view ShowPluginChannel = "showPluginChannel";
// HKLM.
inline constexpr std::string_view FWProductionTesting = FwProductionTestingValueName;
inline constexpr std::string_view RTSDelay = "RTSDelay";
inline constexpr std::string_view ComPortTimeout = "ComPortTimeout";
inline constexpr std::string_view SerialDelay = "SerialDelay";
inline constexpr std::string_view BlockSize = "BlockSize";

}  // namespace korvane::FrontPanelSetting
