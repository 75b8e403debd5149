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
#include "deskengine/engine/MainAss.h"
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

bool CEnginePluginHost::IsBootloading() const { return m_Engine.m_bBootloading.load(); }
bool CEnginePluginHost::IsAutomationRunning() const { return m_Engine.m_Automation.autoRunning != 0; }
bool CEnginePluginHost::IsPluginHold() const { return m_Engine.m_bPluginHold; }
bool CEnginePluginHost::IsAllChannels() const { return m_Engine.m_bAllChannelsOnPlugin; }
bool CEnginePluginHost::IsDawMode() const {
    return m_Engine.GetConsoleInput() != nullptr && m_Engine.GetConsoleInput()->DawMode() != 0;
}
int CEnginePluginHost::PathCount() const { return m_Engine.m_Automation.pathCount; }
MixSetupRecord& CEnginePluginHost::MixSetup() { return *m_Engine.m_pMixSetup; }
const CConsolePanelMap& CEnginePluginHost::PanelMap() const { return *m_Engine.m_pPanelMap; }
int CEnginePluginHost::EqStrip() const {
    return m_Engine.GetSections() != nullptr ? m_Engine.GetSections()->Eq().GetStrip() : 0;
}
int CEnginePluginHost::DynStrip() const {
    return m_Engine.GetSections() != nullptr ? m_Engine.GetSections()->Dyn().GetStrip() : 0;
}
std::string CEnginePluginHost::MixSetupName() const {
    const std::string path = GetCurrentMixSetupPath();
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
bool CEnginePluginHost::ShowPluginChannel() const { return m_Engine.m_bShowPluginChannel; }
int CEnginePluginHost::ConsoleTypeSettings() const {
    return m_Engine.GetConsoleInput() != nullptr ? m_Engine.GetConsoleInput()->ConsoleType() : 0;
}
std::string CEnginePluginHost::StoresFolder() const {
    return platform::SuiteRoot::mapPath(std::string(ProgramFolder) + std::string(GeneralStoresFolderName)).string();
}

bool CEnginePluginHost::IsTouched(int path, int kind) const {
    const CConsoleInput* input = m_Engine.GetConsoleInput();
    return input != nullptr && IsPath(path) && kind >= 0 && kind <= 1 &&
           input->IsFaderTouched(path, kind);
}
void CEnginePluginHost::SetTouched(int path, int kind, bool on) {
    CConsoleInput* input = m_Engine.GetConsoleInput();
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
    return m_Engine.GetAutomation() != nullptr && m_Engine.GetAutomation()->Faders().IsGangedPathSet(path, kind);
}
bool CEnginePluginHost::IsFaderSwapped(int path) const {
    const CConsoleInput* input = m_Engine.GetConsoleInput();
    return input != nullptr && IsPath(path) && input->IsFaderSwap(path);
}
void CEnginePluginHost::SetFaderSwapped(int path, bool on) {
    CConsoleInput* input = m_Engine.GetConsoleInput();
    if (input != nullptr && IsPath(path)) input->SetFaderSwap(path, on);
}
void CEnginePluginHost::ButtonFaderSwap(int path) {
    if (m_Engine.GetConsoleInput() != nullptr) m_Engine.GetConsoleInput()->ButtonFaderSwap(path, true);
}
void CEnginePluginHost::ClearPathTouch(int path) {
    if (m_Engine.GetConsoleInput() != nullptr) m_Engine.GetConsoleInput()->ClearPathTouch(path);
}
bool CEnginePluginHost::IsMonitorLaw8(int path) const {
    const CConsoleInput* input = m_Engine.GetConsoleInput();
    if (input == nullptr || path < 0 || path >= 64) return false;
    return (input->SmallFaderLawBits(path / 8) >> (path % 8) & 1) != 0;
}
void CEnginePluginHost::SetSelectedChannel(int channel) {
    if (m_Engine.GetSelectionModes() != nullptr) m_Engine.GetSelectionModes()->m_nSelectedStrip = channel;
}

void CEnginePluginHost::MarkChanged(int changeSet, int strip) {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkChanged(changeSet, strip);
}
void CEnginePluginHost::MarkControlChanged(int path, int kind, int index) {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkControlChanged(path, kind, index);
}
void CEnginePluginHost::SetMasterBit(int control, int state) {
    if (m_Engine.GetSelectionModes() != nullptr) m_Engine.GetSelectionModes()->SetMasterBit(control, state);
}

void CEnginePluginHost::SetEq4Values(std::span<const std::int16_t, 12> values, int channel, std::uint8_t flag) {
    if (m_Engine.GetSections() != nullptr) m_Engine.GetSections()->Eq().SetEq4Values(values, channel, flag);
}
void CEnginePluginHost::SetEqValues(std::span<const std::int16_t, 7> values, int channel, std::uint8_t flag) {
    if (m_Engine.GetSections() != nullptr) m_Engine.GetSections()->Eq().SetEqValues(values, channel, flag);
}
void CEnginePluginHost::SetDynParams(std::span<const std::int16_t, 12> values, int channel, std::uint8_t first,
                                     std::uint8_t second) {
    if (m_Engine.GetSections() != nullptr) m_Engine.GetSections()->Dyn().SetParams(values, channel, 2, first, second);
}
void CEnginePluginHost::EqLinkChannelIfPanel(int channel) {
    if (m_Engine.GetSections() != nullptr) m_Engine.GetSections()->Eq().LinkChannelIfPanel(channel);
}
void CEnginePluginHost::DynLinkChannel(int channel) {
    if (m_Engine.GetSections() != nullptr) m_Engine.GetSections()->Dyn().LinkChannel(channel);
}
void CEnginePluginHost::SendEqRecord(int channel) {
    if (m_Engine.GetSections() == nullptr || !IsPath(channel)) return;
    const auto bytes = m_Engine.GetSections()->Eq().GetStateRecord(channel).encode();
    SendToScreen(bytes);
}
void CEnginePluginHost::SendEq4Record(int channel) {
    if (m_Engine.GetSections() == nullptr || !IsPath(channel)) return;
    const auto bytes = m_Engine.GetSections()->Eq().GetEq4StateRecord(channel).encode();
    SendToScreen(bytes);
}
void CEnginePluginHost::SendDynRecord(int channel) {
    if (m_Engine.GetSections() == nullptr || !IsPath(channel)) return;
    const auto bytes = m_Engine.GetSections()->Dyn().GetStateRecord(channel).encode();
    SendToScreen(bytes);
}

void CEnginePluginHost::SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) {
    m_Engine.SendToPanel(panelId, panelType, command, data);
}
void CEnginePluginHost::SendKeyboardLamp(int lamp, bool on) {
    CConsoleInput* input = m_Engine.GetConsoleInput();
    if (input == nullptr || lamp < 0 || lamp >= CConsoleInput::kKeyboardLamps) return;
    if (m_Engine.m_pToConsole != nullptr)
        SendPanelLed(*m_Engine.m_pToConsole, 10, 8, static_cast<std::uint8_t>(lamp), on ? 1 : 0);
    input->SetKeyboardLampState(lamp, on ? 1 : 0);
}
void CEnginePluginHost::SendToScreen(std::span<const std::uint8_t> bytes) { m_Engine.SendToScreen(bytes); }
void CEnginePluginHost::LogMessage(std::string_view text) { korvane::LogMessage(text); }

}  // namespace korvane
