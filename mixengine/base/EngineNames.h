#pragma once
// MixEngine's fixed names: its registered window messages, the automation-preference key and
// values, its shared-memory links and named event, its window class and title, its registry key.

#include <string_view>

namespace korvane::engine_names {

// Registered window messages.
inline constexpr std::string_view ReadAutomationPrefsMessage = "MixEngineReadAutoamationPrefs";
inline constexpr std::string_view AutomationStartTimeMessage = "Automation Start Time";
inline constexpr std::string_view AutomationPollTimeMessage = "Automation Poll Time";
inline constexpr std::string_view AutoKeepCounterMessage = "AutoKeepCounter";
inline constexpr std::string_view SetRecordActiveMessage = "SetRecordActive";
inline constexpr std::string_view SetRecordActiveAfterKeepMessage = "SetRecordActiveAfterKeep";
inline constexpr std::string_view HuiMidiMessage = "msgHUIMIDIMessage";

// Windows of outside programs.
inline constexpr std::string_view MonitorWindowTitle = "Zet-Velk Automation Monitor";
inline constexpr std::string_view FrontEndWindowClass = "BravikUniqueClass";

// The hidden window.
inline constexpr const char* HiddenWindowClass = "MixEngineUniqueClass";
inline constexpr const char* HiddenWindowTitle = "MixEng Hidden Window";
inline constexpr const char* TrayTip = "Automation Engine";
inline constexpr unsigned TrayIconId = 102;
inline constexpr unsigned TrayBitmapId = 105;

// Automation preferences (HKCU).
inline constexpr std::string_view AutomationPrefsKey = "Software\\ZetSettings\\ZULServer\\AutomationPrefs";
inline constexpr std::string_view AutoAddScope = "AutoAddScope";
inline constexpr std::string_view CTClearScope = "CTClearScope";
inline constexpr std::string_view SafetyStopOn = "SafetyStopOn";
inline constexpr std::string_view KorvaneAutDef = "KorvaneAutDef";

// Shared-memory links and the filer's event.
inline constexpr std::string_view ConsoleLinkBaseName = "FS_LINK";
inline constexpr std::string_view RecordLinkName = "RECORD_LINK";
inline constexpr std::string_view ReplayLinkName = "REPLAY_LINK";
inline constexpr std::string_view FileKeeperEventName = "FileKeeperNamedEvent";

// HKLM: the program's own key, its "Booting" and "Run" values.
inline constexpr std::string_view MixEngineKey = "SOFTWARE\\ZETVELK\\MIXENGINE";
inline constexpr std::string_view BootingValue = "Booting";
inline constexpr std::string_view RunValue = "Run";

// The console link is in use by another program while this named lock is held.
inline constexpr std::string_view LinkAdaptorMutex = "TransputerLinkMutex";

// HKCU: how often the auto keep makes a revision.
inline constexpr std::string_view AutoKeepKey = "Software\\ZetVelk\\Zet Velk Bravik\\Main";
inline constexpr std::string_view AutoKeepValue = "Auto Keep Frequency";

}  // namespace korvane::engine_names
