/*
 * Answers the DAW plug-in link's questions about the engine and carries out its requests, mostly
 * by passing each call on to the part that holds the state: the engine's record, the console
 * input, the EQ and dynamics sections, the selection modes or the change marks. The one piece of
 * state kept here is the table of remote touches. Where a method tests a path, channel, kind or
 * lamp number itself, a number out of range reads as false or is dropped without a message.
 * Section records are encoded here and leave for DeskScreen through the engine's sends, while
 * panel commands leave through its links.
 */
#include "deskengine/engine/EnginePluginHost.h"

#include <filesystem>

#include "common/names/FilingNames.h"
#include "common/names/FolderNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/wire/DeskRecords.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

// Paths run from 0 to 75, matching the 76 rows of m_RemoteTouched, so a path that passes may index
// that table; -1 and 76 do not pass.
bool IsPath(int path) { return path >= 0 && path < 76; }

}  // namespace

bool CEnginePluginHost::IsBootloading() const { return m_Engine.console.bootloading.load(); }
bool CEnginePluginHost::IsAutomationRunning() const { return m_Engine.automation.autoRunning != 0; }
bool CEnginePluginHost::IsDawMode() const {
    return m_Input.Input().DawMode() != 0;
}
int CEnginePluginHost::PathCount() const { return m_Engine.automation.pathCount; }
MixSetupRecord& CEnginePluginHost::MixSetup() { return m_MixSetup; }
// The map is held by pointer and followed without a test, so links.panelMap has to be set before
// the plug-in link asks for it.
const CConsolePanelMap& CEnginePluginHost::PanelMap() const { return *m_Engine.links.panelMap; }
int CEnginePluginHost::EqStrip() const {
    return m_Sections.Eq().GetStrip();
}
int CEnginePluginHost::DynStrip() const {
    return m_Sections.Dyn().GetStrip();
}
// Cuts the path after its last slash of either kind: "Mixes\Rock/One.mix" gives "One.mix". A path
// without a slash comes back whole, and one that ends in a slash gives an empty name.
std::string CEnginePluginHost::MixSetupName() const {
    const std::string path = GetCurrentMixSetupPath();
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
bool CEnginePluginHost::ShowPluginChannel() const { return m_Engine.desk.showPluginChannel; }
int CEnginePluginHost::ConsoleTypeSettings() const {
    return m_Input.Input().ConsoleType();
}
// The two names are joined with nothing between them, so any separator has to come from the names
// themselves.
std::string CEnginePluginHost::StoresFolder() const {
    return platform::SuiteRoot::mapPath(std::string(ProgramFolder) + std::string(GeneralStoresFolderName)).string();
}

// The range tests stand first in the && chain, so the console input is asked only about paths 0 to
// 75 and kinds 0 and 1.
bool CEnginePluginHost::IsTouched(int path, int kind) const {
    const CConsoleInput& input = m_Input.Input();
    return IsPath(path) && kind >= 0 && kind <= 1 &&
           input.IsFaderTouched(path, kind);
}
void CEnginePluginHost::SetTouched(int path, int kind, bool on) {
    CConsoleInput& input = m_Input.Input();
    if (!IsPath(path) || kind < 0 || kind > 1) return;
    input.SetFaderTouched(path, kind, on);
}
// Writes this host's own table and leaves the console input's touch flags as they are;
// IsRemoteTouched reads it back.
void CEnginePluginHost::SetRemoteTouched(int path, int kind, bool on) {
    if (!IsPath(path) || kind < 0 || kind > 1) return;
    m_RemoteTouched[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] = on ? 1 : 0;
}
bool CEnginePluginHost::IsRemoteTouched(int path, int kind) const {
    return IsPath(path) && kind >= 0 && kind <= 1 &&
           m_RemoteTouched[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] != 0;
}
bool CEnginePluginHost::IsGangedPathSet(int path, int kind) const {
    return m_Automation.Faders().IsGangedPathSet(path, kind);
}
bool CEnginePluginHost::IsFaderSwapped(int path) const {
    const CConsoleInput& input = m_Input.Input();
    return IsPath(path) && input.IsFaderSwap(path);
}
void CEnginePluginHost::SetFaderSwapped(int path, bool on) {
    CConsoleInput& input = m_Input.Input();
    if (IsPath(path)) input.SetFaderSwap(path, on);
}
void CEnginePluginHost::ButtonFaderSwap(int path) {
    m_Input.Input().ButtonFaderSwap(path, true);
}
void CEnginePluginHost::ClearPathTouch(int path) {
    m_Input.Input().ClearPathTouch(path);
}
bool CEnginePluginHost::IsMonitorLaw8(int path) const {
    const CConsoleInput& input = m_Input.Input();
    if (path < 0 || path >= 64) return false;
    // The law bits are kept in groups of eight paths: path 13 reads group 13 / 8 = 1 and bit 13 %
    // 8 = 5. The shift binds tighter than &, so the path's bit reaches position 0 before the mask.
    // The limit of 64 above keeps the group within 0 to 7.
    return (input.SmallFaderLawBits(path / 8) >> (path % 8) & 1) != 0;
}
void CEnginePluginHost::SetSelectedChannel(int channel) {
    m_Selection.Modes().SetSelectedStrip(channel);
}

void CEnginePluginHost::MarkChanged(int changeSet, int strip) {
    m_MdacData.MarkChanged(changeSet, strip);
}
void CEnginePluginHost::MarkControlChanged(int path, int kind, int index) {
    m_MdacData.MarkControlChanged(path, kind, index);
}
void CEnginePluginHost::SetMasterBit(int control, int state) {
    m_Selection.Modes().SetMasterBit(control, state);
}

void CEnginePluginHost::SetEq4Values(std::span<const std::int16_t, 12> values, int channel, std::uint8_t flag) {
    m_Sections.Eq().SetEq4Values(values, channel, flag);
}
void CEnginePluginHost::SetEqValues(std::span<const std::int16_t, 7> values, int channel, std::uint8_t flag) {
    m_Sections.Eq().SetEqValues(values, channel, flag);
}
// The mode handed to SetParams is fixed at 2 here, whereas CEngineScreenLink::SetDynParams takes
// it from its caller.
void CEnginePluginHost::SetDynParams(std::span<const std::int16_t, 12> values, int channel, std::uint8_t first,
                                     std::uint8_t second) {
    m_Sections.Dyn().SetParams(values, channel, 2, first, second);
}
void CEnginePluginHost::EqLinkChannelIfPanel(int channel) {
    m_Sections.Eq().LinkChannelIfPanel(channel);
}
void CEnginePluginHost::DynLinkChannel(int channel) {
    m_Sections.Dyn().LinkChannel(channel);
}
// The record is read from the section at the time of the call, so a change made just before is in
// it. The encoded bytes stay in a local because SendToScreen gets only a view of them.
void CEnginePluginHost::SendEqRecord(int channel) {
    if (!IsPath(channel)) return;
    const auto bytes = m_Sections.Eq().GetStateRecord(channel).encode();
    SendToScreen(bytes);
}
void CEnginePluginHost::SendEq4Record(int channel) {
    if (!IsPath(channel)) return;
    const auto bytes = m_Sections.Eq().GetEq4StateRecord(channel).encode();
    SendToScreen(bytes);
}
void CEnginePluginHost::SendDynRecord(int channel) {
    if (!IsPath(channel)) return;
    const auto bytes = m_Sections.Dyn().GetStateRecord(channel).encode();
    SendToScreen(bytes);
}

void CEnginePluginHost::SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) {
    m_Engine.links.SendToPanel(panelId, panelType, command, data);
}
void CEnginePluginHost::SendKeyboardLamp(int lamp, bool on) {
    CConsoleInput& input = m_Input.Input();
    if (lamp < 0 || lamp >= CConsoleInput::kKeyboardLamps) return;
    if (m_Engine.links.toConsole != nullptr)
        SendPanelLed(*m_Engine.links.toConsole, 10, 8, static_cast<std::uint8_t>(lamp), on ? 1 : 0);
    // The state is noted even when there is no console link, so the input holds the last state
    // asked for, which does not prove that a panel was told.
    input.SetKeyboardLampState(lamp, on ? 1 : 0);
}
void CEnginePluginHost::SendToScreen(std::span<const std::uint8_t> bytes) { m_Sends.SendToScreen(bytes); }
// The korvane:: prefix picks the free function; a plain LogMessage(text) would find this method
// and call itself without end.
void CEnginePluginHost::LogMessage(std::string_view text) { korvane::LogMessage(text); }

}  // namespace korvane
