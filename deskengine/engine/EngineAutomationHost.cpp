#include "deskengine/engine/EngineAutomationHost.h"

#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/AssignDlgUpdate.h"
#include "platform/system/Clock.h"

namespace korvane {

void CEngineAutomationHost::SendTag(const ByteArray& message) { m_Sends.SendMixEngineTag(message); }

void CEngineAutomationHost::MarkChanged(int changeSet, int strip) {
    if (m_Parts.GetMdacData() != nullptr && strip >= 0) m_Parts.GetMdacData()->MarkChanged(changeSet, strip);
}

void CEngineAutomationHost::MarkAllChanged(int changeSet) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkAllChanged(changeSet);
}

void CEngineAutomationHost::MarkControlChanged(int strip, int section, int control) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkControlChanged(strip, section, control);
}

// --- the automation control's tables, questions and trims --------------------------------------

CEngineAutomationHost::ReadModeAnswer CEngineAutomationHost::ReadMode(int path, int section, int subMode) {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    if (control == nullptr) return {};
    std::uint8_t second = 0;
    const std::uint8_t mode = control->ReadPathMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                                    static_cast<std::uint8_t>(subMode), second);
    // Without an answer the mode is "no automation answer" and nothing holds the control.
    return {mode, mode != CAutomationControl::kNoAnswer && second != 0};
}

int CEngineAutomationHost::ReadMetaMode(int path, int section, int parameter) {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    return control != nullptr ? control->ReadMetaMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                                      static_cast<std::uint8_t>(parameter))
                              : CAutomationControl::kNoAnswer;
}

int CEngineAutomationHost::ReadNullValue(int path, int section, int parameter) {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    return control != nullptr ? control->ReadPathNull(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                                      static_cast<std::uint8_t>(parameter))
                              : 0;
}

int CEngineAutomationHost::GetPathAutoState(int path, int section) const {
    const CAutomationControl* control = m_Parts.GetAutomationControl();
    if (control == nullptr || path < 0 || path >= AutomationState::kPaths || (section != 0 && section != 1)) return 0;
    return control->PathAutoState(path, section);
}

bool CEngineAutomationHost::IsAutoRunning() const { return m_Parts.State().automation.autoRunning != 0; }

bool CEngineAutomationHost::IsTrimTouchReported() const { return m_Parts.State().automation.trimTouch != 0; }

bool CEngineAutomationHost::IsAutoMetaHold() const {
    const CAutomationControl* control = m_Parts.GetAutomationControl();
    return control != nullptr && control->IsAutoMetaHold();
}

// The gang key in trim mode toggled the path's trim selection: the new state goes to MixEngine.
void CEngineAutomationHost::SendPathState(int path, int section) {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    if (control == nullptr || path < 0 || path >= AutomationState::kPaths || (section != 0 && section != 1)) return;
    control->SendPathState(path, section, m_Parts.State().automation.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)],
                           true);
}

void CEngineAutomationHost::ReportTrimTouch(int path, int section) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->NoteTrimTouch(path, section);
}

void CEngineAutomationHost::CopyPathModes(int fromPath, int fromSection, int path, int section) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->CopyPathModes(fromPath, fromSection, path, section);
}

void CEngineAutomationHost::SetPathAutoMode(int path, int mode, int section) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl())
        control->SetPathAutoMode(path, section, static_cast<std::uint8_t>(mode));
}

void CEngineAutomationHost::SetPathSubMode(int path, int mode, int section) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl())
        control->SetPathSubMode(path, static_cast<std::uint8_t>(mode), section);
}

void CEngineAutomationHost::SetAllPathModes(int mode, int shift, int flag) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl())
        control->SetAllPathModes(static_cast<std::uint8_t>(mode), shift != 0, flag != 0);
}

bool CEngineAutomationHost::CanStartTrim() {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    return control == nullptr || control->CanStartTrim();
}

bool CEngineAutomationHost::AnyTrimTouched() const {
    const CAutomationControl* control = m_Parts.GetAutomationControl();
    return control != nullptr && control->AnyTrimTouched();
}

void CEngineAutomationHost::RestoreAutoModes() {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->RestoreAutoModes();
}

void CEngineAutomationHost::EnterTrimStates() {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->EnterTrimStates();
}

void CEngineAutomationHost::SendActiveTrimPaths() {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->SendActiveTrimPaths();
}

// MixEngine's status flags are the row its message 19 sets.
bool CEngineAutomationHost::IsStatusFlagSet(int flag) const {
    return flag >= 0 && flag < static_cast<int>(m_Parts.State().replayTags.pathFlags.size()) &&
           m_Parts.State().replayTags.pathFlags[static_cast<std::size_t>(flag)] != 0;
}

bool CEngineAutomationHost::IsAutomationFiling() const {
    const CConsoleInput* input = m_Parts.GetConsoleInput();
    return input != nullptr && input->IsAutomationFiling();
}

void CEngineAutomationHost::RunAutomation() {
    m_Parts.AutomationControl().RunAutomation(m_Parts.State().links.timecode != nullptr ? static_cast<std::int32_t>(m_Parts.State().links.timecode->GetPosition())
                                                          : 0);
}

void CEngineAutomationHost::AbortAutomationRun() { m_Parts.AutomationControl().AbortAutomationRun(); }

bool CEngineAutomationHost::IsFaderTouched(int path, int section) const {
    const CConsoleInput* input = m_Parts.GetConsoleInput();
    return input != nullptr && path >= 0 && path < CConsoleInput::kPathCount && (section == 0 || section == 1) &&
           input->IsFaderTouched(path, section);
}

bool CEngineAutomationHost::IsTouchLatched(int path, int section) const {
    const CConsoleInput* input = m_Parts.GetConsoleInput();
    return input != nullptr && path >= 0 && path < CConsoleInput::kPathCount && (section == 0 || section == 1) &&
           input->IsTouchLatched(path, section);
}

void CEngineAutomationHost::RefreshSectionRecord(int strip) {
    if (CEngineSections* sections = m_Parts.GetSections()) sections->Keys().RefreshSectionRecord(strip);
}

void CEngineAutomationHost::ShowLinkChain(int strip) {
    if (CSelectionEvents* events = m_Parts.GetSelectionEvents()) events->ShowLinkChain(strip);
}

void CEngineAutomationHost::SetF1(int control, int state) {
    if (CSelectionModes* modes = m_Parts.GetSelectionModes()) modes->SetF1(control, state);
}

void CEngineAutomationHost::SendKeyboardLamp(int lamp, int state) {
    if (m_Parts.State().links.toConsole == nullptr) return;
    SendPanelLed(*m_Parts.State().links.toConsole, PanelId::Keys, enKeyboard, static_cast<std::uint8_t>(lamp),
                 static_cast<std::uint8_t>(state));
}

void CEngineAutomationHost::PostUpdate(int code, int value) { PostAssignDlgUpdate(code, value); }

bool CEngineAutomationHost::HasSectionPanel(int strip, int panelType) const {
    return m_Parts.State().links.panelMap != nullptr && strip >= 0 && m_Parts.State().links.panelMap->IsPanelPresent(strip / 8, panelType);
}

void CEngineAutomationHost::ToggleTrimSelect(int path, int section) {
    if (path < 0 || path >= static_cast<int>(m_Parts.State().automation.trimSelect.size()) || (section != 0 && section != 1)) return;
    auto& select = m_Parts.State().automation.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)];
    select = select == 0 ? 1 : 0;
}

void CEngineAutomationHost::RaiseRefreshAll() {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkEverythingChanged();
}

void CEngineAutomationHost::SetMixStepKey(bool minus, bool pressed) {
    (minus ? m_Parts.State().automation.minusKey : m_Parts.State().automation.plusKey) = pressed ? 1 : 0;
}

void CEngineAutomationHost::StartNudge(bool pressed) {
    if (pressed) m_Parts.State().automation.nudgeTime = platform::Clock::instance().tickCount();
    m_Parts.State().automation.nudgeStarted = 1;
}

int CEngineAutomationHost::ChannelStripCount() const {
    return m_Parts.State().links.panelMap != nullptr ? m_Parts.State().links.panelMap->GetChannelCount() : 0;
}

}  // namespace korvane
