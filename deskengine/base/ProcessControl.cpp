/*
 * Picks, ends and starts the desk's companion programs and decides whether legacy automation
 * applies. The registry setting selects one DAW bridge name, but a bridge start first kills all
 * three, since the one running may come from an earlier setting. Starting the preamplifier pair
 * likewise depends on both kills succeeding. Settings are read again at each call, so a change
 * takes effect at the next start without any cached value to refresh.
 */
#include "deskengine/base/ProcessControl.h"

#include <exception>
#include <filesystem>
#include <initializer_list>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/FolderNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/ProcessNames.h"
#include "common/names/RegistryNames.h"
#include "common/registry/ServerSettings.h"
#include "platform/system/SuiteRoot.h"

namespace fs = std::filesystem;

namespace korvane {

using platform::SuiteRoot;

namespace {

// HKCU under SuiteRegistryKey: 1 when the operator runs the legacy automation.
constexpr std::string_view kAutomationTypeValueName = "AutomationType";
constexpr std::string_view kExe = ".exe";

constexpr std::uint32_t KillWaitMs() { return static_cast<std::uint32_t>(kProgramKillWait.count()); }

// A lookup error counts as not installed: the error_code overload reports it as false, and the
// catch does the same for standard exceptions thrown while the path is mapped or built.
bool IsInstalled(const std::string& windowsPath) {
    try {
        std::error_code ec;
        if (fs::exists(SuiteRoot::mapPath(windowsPath), ec)) return true;
        // The programs of this PC carry no ".exe": the same file without it counts too.
        std::string_view bare = windowsPath;
        // For example, "BravikPlus.exe" is tried again as "BravikPlus". The comparison is
        // case-sensitive, so a name ending in ".EXE" gets no second try.
        if (!bare.ends_with(kExe)) return false;
        bare.remove_suffix(kExe.size());
        return fs::exists(SuiteRoot::mapPath(bare), ec);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int ReadDawType() {
    int dawType = DawTypeDefault;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, DawTypeValueName, dawType, DawTypeDefault);
    // A stored 3 or -1 becomes 0, so the bridge lookup receives only 0, 1 or 2.
    return dawType == 1 || dawType == 2 ? dawType : 0;
}

std::string_view GetDawBridgeProgram() { return SuiteProcessName(DawBridgeProcess(ReadDawType())); }

bool KillDawBridgePrograms() {
    bool allGone = true;
    for (const SuiteProcess bridge : {SuiteProcess::HuiLink, SuiteProcess::LogicLink, SuiteProcess::NuendoLink}) {
        // A failed kill clears the flag but does not end the loop, so the remaining bridges are
        // still killed.
        if (KillProgram(KillWaitMs(), SuiteProcessName(bridge)) != 0) allGone = false;
    }
    return allGone;
}

ProgramStart StartDawBridgeProgram() {
    if (!KillDawBridgePrograms()) return ProgramStart::OldCopyRunning;
    return RestartProgramFromPath(std::string(ProgramFolder).append(GetDawBridgeProgram()), true, false);
}

bool KillPreampPrograms() {
    bool allGone = true;
    for (const SuiteProcess preamp : {SuiteProcess::PreampHuiLink, SuiteProcess::PreampLink}) {
        if (KillProgram(KillWaitMs(), SuiteProcessName(preamp)) != 0) allGone = false;
    }
    return allGone;
}

ProgramStart StartPreampPrograms() {
    if (!KillPreampPrograms()) return ProgramStart::OldCopyRunning;
    ProgramStart result = ProgramStart::Started;
    for (const SuiteProcess preamp : {SuiteProcess::PreampLink, SuiteProcess::PreampHuiLink}) {
        const ProgramStart started = StartProgram(ProgramFolder, SuiteProcessName(preamp), {}, false);
        // Only a result that is still Started can be replaced. If PreampLink fails, PreampHuiLink
        // is still launched, but the first failure is what the caller gets.
        if (result == ProgramStart::Started) result = started;
    }
    return result;
}

ProgramStart RestartMixEngine() {
    return RestartProgram(GetLegacyAutomationFolder(), MixEngineProcessName, {}, true, false);
}

std::string GetSystemDrive() {
    static const std::string drive = "C";
    return drive;
}

std::string GetLegacyAutomationFolder() {
    static const std::string folder = GetSystemDrive() + ":\\Bravik\\";
    return folder;
}

std::string GetLegacyAutomationProgram() { return GetSystemDrive() + ":\\bravik\\BravikPlus.exe"; }

bool CheckLegacyAutomation(const ServerSettings& settings, bool readSetting) {
    // A looped-back link settles the answer before the disk or registry is consulted.
    if (settings.LinkLoopback[ServerSettings::AutomationLink]) return false;
    if (!IsInstalled(GetLegacyAutomationProgram())) return false;
    if (!readSetting) return true;
    int automationType = 0;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, kAutomationTypeValueName, automationType, 0);
    return automationType == 1;
}

}  // namespace korvane
