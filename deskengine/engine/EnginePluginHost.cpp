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
#include "deskengine/engine/EngineParts.h"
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

bool IsPath(int path) { return path >= 0 && path < 76; }

}  // namespace

bool CEnginePluginHost::IsBootloading() const { return m_Parts.State().console.bootloading.load(); }
bool CEnginePluginHost::IsAutomationRunning() const { return m_Parts.State().automation.autoRunning != 0; }
bool CEnginePluginHost::IsPluginHold() const { return m_Parts.State().desk.pluginHold; }
bool CEnginePluginHost::IsAllChannels() const { return m_Parts.State().desk.allChannelsOnPlugin; }
bool CEnginePluginHost::IsDawMode() const {
    return m_Parts.GetConsoleInput() != nullptr && m_Parts.GetConsoleInput()->DawMode() != 0;
}
int CEnginePluginHost::PathCount() const { return m_Parts.State().automation.pathCount; }
MixSetupRecord& CEnginePluginHost::MixSetup() { return m_Parts.MixSetup(); }
const CConsolePanelMap& CEnginePluginHost::PanelMap() const { return *m_Parts.State().links.panelMap; }
int CEnginePluginHost::EqStrip() const {
    return m_Parts.GetSections() != nullptr ? m_Parts.GetSections()->Eq().GetStrip() : 0;
}
int CEnginePluginHost::DynStrip() const {
    return m_Parts.GetSections() != nullptr ? m_Parts.GetSections()->Dyn().GetStrip() : 0;
}
std::string CEnginePluginHost::MixSetupName() const {
    const std::string path = GetCurrentMixSetupPath();
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
bool CEnginePluginHost::ShowPluginChannel() const { return m_Parts.State().desk.showPluginChannel; }
int CEnginePluginHost::ConsoleTypeSettings() const {
    return m_Parts.GetConsoleInput() != nullptr ? m_Parts.GetConsoleInput()->ConsoleType() : 0;
}
std::string CEnginePluginHost::StoresFolder() const {
    return platform::SuiteRoot::mapPath(std::string(ProgramFolder) + std::string(GeneralStoresFolderName)).string();
}

bool CEnginePluginHost::IsTouched(int path, int kind) const {
    const CConsoleInput* input = m_Parts.GetConsoleInput();
    return input != nullptr && IsPath(path) && kind >= 0 && kind <= 1 &&
           input->IsFaderTouched(path, kind);
}
void CEnginePluginHost::SetTouched(int path, int kind, bool on) {
    CConsoleInput* input = m_Parts.GetConsoleInput();
    if (input == nullptr || !IsPath(path) || kind < 0 || kind > 1) return;
    input->SetFaderTouched(path, kind, on);
}
void CEnginePluginHost::SetRemoteTouched(int path, int kind, bool on) {
    if (!IsPath(path) || kind < 0 || kind > 1) return;
    m_RemoteTouched[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] = on ? 1 : 0;
}
bool CEnginePluginHost::IsRemoteTouched(int path, int kind) const {
    return IsPath(path) && kind >= 0 && kind <= 1 &&
           m_RemoteTouched[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] != 0;
}
bool CEnginePluginHost::IsGangedPathSet(int path, int kind) const {
    return m_Parts.GetAutomation() != nullptr && m_Parts.GetAutomation()->Faders().IsGangedPathSet(path, kind);
}
bool CEnginePluginHost::IsFaderSwapped(int path) const {
    const CConsoleInput* input = m_Parts.GetConsoleInput();
    return input != nullptr && IsPath(path) && input->IsFaderSwap(path);
}
void CEnginePluginHost::SetFaderSwapped(int path, bool on) {
    CConsoleInput* input = m_Parts.GetConsoleInput();
    if (input != nullptr && IsPath(path)) input->SetFaderSwap(path, on);
}
void CEnginePluginHost::ButtonFaderSwap(int path) {
    if (m_Parts.GetConsoleInput() != nullptr) m_Parts.GetConsoleInput()->ButtonFaderSwap(path, true);
}
void CEnginePluginHost::ClearPathTouch(int path) {
    if (m_Parts.GetConsoleInput() != nullptr) m_Parts.GetConsoleInput()->ClearPathTouch(path);
}
bool CEnginePluginHost::IsMonitorLaw8(int path) const {
    const CConsoleInput* input = m_Parts.GetConsoleInput();
    if (input == nullptr || path < 0 || path >= 64) return false;
    return (input->SmallFaderLawBits(path / 8) >> (path % 8) & 1) != 0;
}
void CEnginePluginHost::SetSelectedChannel(int channel) {
    if (m_Parts.GetSelectionModes() != nullptr) m_Parts.GetSelectionModes()->SetSelectedStrip(channel);
}

void CEnginePluginHost::MarkChanged(int changeSet, int strip) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkChanged(changeSet, strip);
}
void CEnginePluginHost::MarkControlChanged(int path, int kind, int index) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkControlChanged(path, kind, index);
}
void CEnginePluginHost::SetMasterBit(int control, int state) {
    if (m_Parts.GetSelectionModes() != nullptr) m_Parts.GetSelectionModes()->SetMasterBit(control, state);
}

void CEnginePluginHost::SetEq4Values(std::span<const std::int16_t, 12> values, int channel, std::uint8_t flag) {
    if (m_Parts.GetSections() != nullptr) m_Parts.GetSections()->Eq().SetEq4Values(values, channel, flag);
}
void CEnginePluginHost::SetEqValues(std::span<const std::int16_t, 7> values, int channel, std::uint8_t flag) {
    if (m_Parts.GetSections() != nullptr) m_Parts.GetSections()->Eq().SetEqValues(values, channel, flag);
}
void CEnginePluginHost::SetDynParams(std::span<const std::int16_t, 12> values, int channel, std::uint8_t first,
                                     std::uint8_t second) {
    if (m_Parts.GetSections() != nullptr) m_Parts.GetSections()->Dyn().SetParams(values, channel, 2, first, second);
}
void CEnginePluginHost::EqLinkChannelIfPanel(int channel) {
    if (m_Parts.GetSections() != nullptr) m_Parts.GetSections()->Eq().LinkChannelIfPanel(channel);
}
void CEnginePluginHost::DynLinkChannel(int channel) {
    if (m_Parts.GetSections() != nullptr) m_Parts.GetSections()->Dyn().LinkChannel(channel);
}
void CEnginePluginHost::SendEqRecord(int channel) {
    if (m_Parts.GetSections() == nullptr || !IsPath(channel)) return;
    const auto bytes = m_Parts.GetSections()->Eq().GetStateRecord(channel).encode();
    SendToScreen(bytes);
}
void CEnginePluginHost::SendEq4Record(int channel) {
    if (m_Parts.GetSections() == nullptr || !IsPath(channel)) return;
    const auto bytes = m_Parts.GetSections()->Eq().GetEq4StateRecord(channel).encode();
    SendToScreen(bytes);
}
void CEnginePluginHost::SendDynRecord(int channel) {
    if (m_Parts.GetSections() == nullptr || !IsPath(channel)) return;
    const auto bytes = m_Parts.GetSections()->Dyn().GetStateRecord(channel).encode();
    SendToScreen(bytes);
}

void CEnginePluginHost::SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) {
    m_Parts.SendToPanel(panelId, panelType, command, data);
}
void CEnginePluginHost::SendKeyboardLamp(int lamp, bool on) {
    CConsoleInput* input = m_Parts.GetConsoleInput();
    if (input == nullptr || lamp < 0 || lamp >= CConsoleInput::kKeyboardLamps) return;
    if (m_Parts.State().links.toConsole != nullptr)
        SendPanelLed(*m_Parts.State().links.toConsole, 10, 8, static_cast<std::uint8_t>(lamp), on ? 1 : 0);
    input->SetKeyboardLampState(lamp, on ? 1 : 0);
}
void CEnginePluginHost::SendToScreen(std::span<const std::uint8_t> bytes) { m_Sends.SendToScreen(bytes); }
void CEnginePluginHost::LogMessage(std::string_view text) { korvane::LogMessage(text); }

}  // namespace korvane
