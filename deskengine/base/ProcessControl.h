#pragma once
// DeskEngine's companion programs: the settings that choose the DAW bridge, the bridges' and
// preamplifier programs' kills and starts, MixEngine's restart and whether the legacy automation
// program is installed. Finding, ending and starting a program is the suite's process toolkit.

#include <string>
#include <string_view>

#include "common/process/ProcessControl.h"

namespace korvane {

struct ServerSettings;

// The machine's "DAWType" setting: 1 or 2 as stored; missing, unreadable or any other value 0.
// Read anew at every call.
int ReadDawType();
// The image name of the DAW bridge the setting selects: "HuiLink", "LogicLink" or "NuendoLink".
std::string_view GetDawBridgeProgram();

// Kills the three DAW bridges in table order. True when none of them runs any more.
bool KillDawBridgePrograms();
// Kills every DAW bridge and starts the selected one from the program folder.
ProgramStart StartDawBridgeProgram();

// Kills PreampHuiLink, then PreampLink. True when neither runs any more.
bool KillPreampPrograms();
// Kills both preamplifier programs, then starts PreampLink and PreampHuiLink from the program
// folder, in this order. Started when both started, otherwise the first failure.
ProgramStart StartPreampPrograms();

// Restarts MixEngine from the legacy automation folder, killing a running copy first.
ProgramStart RestartMixEngine();

// "C", the drive that holds the suite's system folders.
std::string GetSystemDrive();
// "C:\Bravik\": the legacy automation folder, from which MixEngine is started.
std::string GetLegacyAutomationFolder();
// "C:\bravik\BravikPlus.exe": whose presence says the legacy automation program is installed.
std::string GetLegacyAutomationProgram();

// True when the automation link is not looped back, the legacy automation program is installed
// and, when readSetting is set, the operator's "AutomationType" setting is 1.
bool CheckLegacyAutomation(const ServerSettings& settings, bool readSetting);

}  // namespace korvane
