#include "deskengine/engine/EngineInputActions.h"

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/AutomationKeys.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/SectionKeys.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "kcinterface/Com.h"

namespace korvane {

std::int16_t& CEngineInputActions::MixValue(int path, int section, int parameter) {
    return m_Links.mixSetup->mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)]
                                      [static_cast<std::size_t>(parameter)];
}

void CEngineInputActions::SendDawButton(int channel, int code, int state) {
    if (m_pDawKeys != nullptr) m_pDawKeys->SendDawButton(channel, code, state);
}
void CEngineInputActions::OnFaderTouch(const ConsoleMessage& m) {
    if (m_pFaderAutomation != nullptr) m_pFaderAutomation->OnFaderTouch(m);
}
void CEngineInputActions::OnSoloButton(const ConsoleMessage& m) {
    if (m_pFaderAutomation != nullptr) m_pFaderAutomation->OnSoloButton(m);
}
void CEngineInputActions::OnMuteButton(const ConsoleMessage& m) {
    if (m_pFaderAutomation != nullptr) m_pFaderAutomation->OnMuteButton(m);
}
void CEngineInputActions::OnSelButton(const ConsoleMessage& m) {
    if (m_pAutomationKeys != nullptr) m_pAutomationKeys->OnSelButton(m);
}
void CEngineInputActions::On8TSelButton(const ConsoleMessage& m) {
    if (m_pAutomationKeys != nullptr) m_pAutomationKeys->On8TSelButton(m);
}
void CEngineInputActions::OnLocalSelButton(const ConsoleMessage& m) {
    if (m_pAutomationKeys != nullptr) m_pAutomationKeys->OnLocalSelButton(m);
}
void CEngineInputActions::OnGangButton(const ConsoleMessage& m) {
    if (m_pFaderAutomation != nullptr) m_pFaderAutomation->OnGangButton(m);
}
void CEngineInputActions::OnFaderStatusButton(const ConsoleMessage& m) {
    if (m_pFaderAutomation != nullptr) m_pFaderAutomation->OnFaderStatusButton(m);
}
void CEngineInputActions::OnKnobSwitch(int path, int section, int parameter, bool pressed, int forced, int value) {
    if (m_pFaderAutomation != nullptr) m_pFaderAutomation->OnKnobSwitch(path, section, parameter, pressed ? 1 : 0, forced != 0, value);
}
void CEngineInputActions::MovePathValue(int path, int section, int level, int panelType) {
    if (m_pFaderAutomation != nullptr) {
        m_pFaderAutomation->MovePathValue(path, section, level, panelType);
        return;
    }
    // Without the automation parts the move is the level itself.
    MixValue(path, section, 0) = static_cast<std::int16_t>(level);
}
bool CEngineInputActions::OnEqSectionKey(int button, bool pressed) {
    return m_pSectionKeys != nullptr && m_pSectionKeys->OnEqSectionKey(button, pressed) != 0;
}
bool CEngineInputActions::OnDynSectionKey(int button, bool pressed) {
    return m_pSectionKeys != nullptr && m_pSectionKeys->OnDynSectionKey(button, pressed) != 0;
}
bool CEngineInputActions::OnSelectionStepKey(int button, bool pressed) {
    return m_pSectionKeys != nullptr && m_pSectionKeys->OnSelectStepKey(button, pressed) != 0;
}
bool CEngineInputActions::OnDawFunctionKey(int button, bool pressed) {
    return m_pDawKeys != nullptr && m_pDawKeys->OnDawFunctionKey(button, pressed ? 1 : 0);
}
bool CEngineInputActions::OnMasterNavKey(int button, bool pressed) {
    return m_pSelectionModes != nullptr && m_pSelectionModes->OnMasterNavKey(button, pressed ? 1 : 0);
}
void CEngineInputActions::SetDawMode(int kind, int value) {
    if (m_pDawKeys != nullptr)
        m_pDawKeys->SetDawMode(kind, value);
    else if (m_pInput != nullptr)
        m_pInput->SetDawModeFlag(kind, value != 0);
}
void CEngineInputActions::SetSelMode(int mode) {
    if (m_pSelectionModes != nullptr) m_pSelectionModes->SetSelMode(mode, false, false);
}
void CEngineInputActions::AutoTalkbackOff() {
    if (m_pDawKeys != nullptr)
        m_pDawKeys->AutoTalkbackOff();
    else if (m_pInput != nullptr)
        m_pInput->SetTalkbackOn(false);
}
void CEngineInputActions::RefreshMasterLamps() {
    if (m_pKeyModes != nullptr) m_pKeyModes->RefreshAutoMasterLamps();
}
void CEngineInputActions::OnAutomationRunKey(bool pressed) {
    if (m_pAutomationKeys != nullptr) m_pAutomationKeys->OnAutomationRunKey(pressed);
}
void CEngineInputActions::OnAutomationMaster(int button, bool pressed) {
    if (m_pAutomationKeys != nullptr) m_pAutomationKeys->OnAutomationMaster(button, pressed);
}
void CEngineInputActions::OnAutoMixStep(int button, bool pressed) {
    if (m_pAutomationKeys != nullptr) m_pAutomationKeys->OnAutoMixStep(button, pressed);
}
void CEngineInputActions::ApplyDawFader(int path, bool on) {
    if (m_Links.applyDawFader) m_Links.applyDawFader(path, on);
}
void CEngineInputActions::SendDawValue(int path, int code, std::int16_t level) {
    if (m_pDawKeys != nullptr) m_pDawKeys->SendDawValue(path, code, level);
}
void CEngineInputActions::OnDawKnob(const ConsoleMessage& message) {
    if (m_pDawKeys != nullptr) m_pDawKeys->OnDawKnob(message);
}
bool CEngineInputActions::IsPluginChannel(int path) const {
    return m_pPluginLink != nullptr && m_pPluginLink->IsPluginChannel(path);
}
int CEngineInputActions::PluginStripSpan(int path) const {
    return m_pPluginLink != nullptr ? m_pPluginLink->GetCurrentMap().Span(path) : 0;
}
void CEngineInputActions::OnPluginControlRecord(std::span<const std::uint8_t> record) {
    if (m_pPluginLink != nullptr) m_pPluginLink->OnControlRecord(record);
}
bool CEngineInputActions::IsDawBucketPath(int path) const { return m_Links.isDawBucketPath && m_Links.isDawBucketPath(path); }
void CEngineInputActions::SetKnobTouch(int path, int section, int parameter, bool touched) {
    if (m_pPluginLink != nullptr) m_pPluginLink->SetKnobTouch(path, section, parameter, touched);
}
void CEngineInputActions::SetPluginParameter(int path, int parameter) {
    if (m_pPluginLink != nullptr) m_pPluginLink->SetParameter(path, parameter, false, false);
}
void CEngineInputActions::SetKnobMoves(int channel, int control, int value) {
    if (m_pPluginLink != nullptr) KCP::com::setKnobMoves(channel, static_cast<unsigned char>(control), value);
}
void CEngineInputActions::MarkChanged(int changeSet, int path) {
    if (m_Links.mdacData != nullptr) m_Links.mdacData->MarkChanged(changeSet, path);
}
void CEngineInputActions::MarkAllChanged(int changeSet) {
    if (m_Links.mdacData != nullptr) m_Links.mdacData->MarkAllChanged(changeSet);
}
bool CEngineInputActions::KeyModeShowsSelects() const {
    return m_pKeyModes != nullptr &&
           (m_pKeyModes->m_bKeyMode1 || m_pKeyModes->m_bKeyMode2 || m_pKeyModes->IsTrimMode());
}
void CEngineInputActions::SetControlValue(int path, int section, int parameter, int value, bool notify) {
    if (m_pFaderAutomation != nullptr && m_pInput != nullptr && m_pInput->IsAutomationLink()) {
        m_pFaderAutomation->SetControlValue(path, section, parameter, value, notify);
        return;
    }
    MixValue(path, section, parameter) = static_cast<std::int16_t>(value);
}
void CEngineInputActions::SendMdacData() {
    // The 8T strips' faders follow the groups at once.
    if (m_Links.mdacData != nullptr) m_Links.mdacData->DataMdac(8, 0xFF, 0xFF);
}
bool CEngineInputActions::IsCardGroupFitted(int group) const {
    return m_Links.panelMap != nullptr && m_Links.panelMap->IsCardGroupFitted(group);
}
int CEngineInputActions::ReadAutoTalkbackSetting(std::string_view name) const {
    int value = 0;
    if (!CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, name, value, 0)) return 0;
    return value;
}

}  // namespace korvane
