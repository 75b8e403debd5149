#include "deskengine/engine/EngineAutomation.h"

#include <algorithm>

#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/AutomationKeys.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/GenericReplies.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/AssignDlgUpdate.h"
#include "platform/system/Clock.h"

namespace korvane {

CEngineAutomation::CEngineAutomation(CEngineParts& parts, CEngineSends& sends) : m_Parts(parts), m_Sends(sends) {
    MixSetupRecord* mix = &parts.MixSetup();
    MixSetupRecord::LinkRing* tables[] = {&mix->linkRingsA, &mix->linkRingsB, &mix->linkRingsD, &mix->linkRingsC};
    std::array<CPathLinkTable*, 4> links{};
    for (std::size_t i = 0; i < m_PathLinks.size(); ++i) {
        m_PathLinks[i] = std::make_unique<CPathLinkTable>(tables[i], this);
        links[i] = m_PathLinks[i].get();
    }
    CGangStore* gangs = parts.GetGangStore();
    if (gangs != nullptr) gangs->SetHost(this);
    CConsoleInput* input = parts.GetConsoleInput();
    CSelectionModes* modes = parts.GetSelectionModes();

    CKeyModes::Parts keyParts;
    keyParts.host = this;
    keyParts.input = input;
    keyParts.mixSetup = mix;
    keyParts.gangStore = gangs;
    keyParts.pathLinks = links;
    keyParts.automation = &parts.State().automation;
    keyParts.pathCount = parts.State().automation.pathCount > 0 ? parts.State().automation.pathCount : CFaderAutomation::kPathCount;
    m_pKeyModes = std::make_unique<CKeyModes>(keyParts);

    CFaderAutomation::Parts faderParts;
    faderParts.host = this;
    faderParts.input = input;
    faderParts.pluginLink = parts.GetPluginLink();
    faderParts.mixSetup = mix;
    faderParts.gangStore = gangs;
    faderParts.keyModes = m_pKeyModes.get();
    faderParts.pathLinks = links;
    if (CEngineSections* sections = parts.GetSections()) {
        faderParts.eqStrip = [sections] { return sections->Eq().GetStrip(); };
        faderParts.dynStrip = [sections] { return sections->Dyn().GetStrip(); };
    }
    faderParts.pathCount = keyParts.pathCount;
    faderParts.automation = &parts.State().automation;
    m_pFaders = std::make_unique<CFaderAutomation>(faderParts);

    CAutomationKeys::Parts keys;
    keys.host = this;
    keys.input = input;
    keys.keyModes = m_pKeyModes.get();
    keys.faders = m_pFaders.get();
    keys.tableA = links[0];
    keys.modes = modes;
    keys.events = parts.GetSelectionEvents();
    keys.revLink = parts.GetSections() != nullptr ? &parts.GetSections()->Rev() : nullptr;
    keys.autoMode = &parts.State().automation.autoMode;
    keys.mixEngineRun = &parts.State().automation.mixEngineRun;
    keys.eightTrackEnable = &parts.State().desk.eightTrackEnable;
    m_pKeys = std::make_unique<CAutomationKeys>(keys);
}

CEngineAutomation::~CEngineAutomation() {
    if (CGangStore* gangs = m_Parts.GetGangStore()) gangs->SetHost(nullptr);
}

void CEngineAutomation::SendTag(const ByteArray& message) { m_Sends.SendMixEngineTag(message); }

void CEngineAutomation::MarkChanged(int changeSet, int strip) {
    if (m_Parts.GetMdacData() != nullptr && strip >= 0) m_Parts.GetMdacData()->MarkChanged(changeSet, strip);
}

void CEngineAutomation::MarkAllChanged(int changeSet) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkAllChanged(changeSet);
}

void CEngineAutomation::MarkControlChanged(int strip, int section, int control) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkControlChanged(strip, section, control);
}

// --- the automation control's tables, questions and trims --------------------------------------

CEngineAutomation::ReadModeAnswer CEngineAutomation::ReadMode(int path, int section, int subMode) {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    if (control == nullptr) return {};
    std::uint8_t second = 0;
    const std::uint8_t mode = control->ReadPathMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                                    static_cast<std::uint8_t>(subMode), second);
    // Without an answer the mode is "no automation answer" and nothing holds the control.
    return {mode, mode != CAutomationControl::kNoAnswer && second != 0};
}

int CEngineAutomation::ReadMetaMode(int path, int section, int parameter) {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    return control != nullptr ? control->ReadMetaMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                                      static_cast<std::uint8_t>(parameter))
                              : CAutomationControl::kNoAnswer;
}

int CEngineAutomation::ReadNullValue(int path, int section, int parameter) {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    return control != nullptr ? control->ReadPathNull(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                                      static_cast<std::uint8_t>(parameter))
                              : 0;
}

int CEngineAutomation::GetPathAutoState(int path, int section) const {
    const CAutomationControl* control = m_Parts.GetAutomationControl();
    if (control == nullptr || path < 0 || path >= AutomationState::kPaths || (section != 0 && section != 1)) return 0;
    return control->m_PathAutoState[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)];
}

bool CEngineAutomation::IsAutoRunning() const { return m_Parts.State().automation.autoRunning != 0; }

bool CEngineAutomation::IsTrimTouchReported() const { return m_Parts.State().automation.trimTouch != 0; }

bool CEngineAutomation::IsAutoMetaHold() const {
    const CAutomationControl* control = m_Parts.GetAutomationControl();
    return control != nullptr && control->m_bAutoMetaHold;
}

// The gang key in trim mode toggled the path's trim selection: the new state goes to MixEngine.
void CEngineAutomation::SendPathState(int path, int section) {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    if (control == nullptr || path < 0 || path >= AutomationState::kPaths || (section != 0 && section != 1)) return;
    control->SendPathState(path, section, m_Parts.State().automation.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)],
                           true);
}

void CEngineAutomation::ReportTrimTouch(int path, int section) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->NoteTrimTouch(path, section);
}

void CEngineAutomation::CopyPathModes(int fromPath, int fromSection, int path, int section) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->CopyPathModes(fromPath, fromSection, path, section);
}

void CEngineAutomation::SetPathAutoMode(int path, int mode, int section) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl())
        control->SetPathAutoMode(path, section, static_cast<std::uint8_t>(mode));
}

void CEngineAutomation::SetPathSubMode(int path, int mode, int section) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl())
        control->SetPathSubMode(path, static_cast<std::uint8_t>(mode), section);
}

void CEngineAutomation::SetAllPathModes(int mode, int shift, int flag) {
    if (CAutomationControl* control = m_Parts.GetAutomationControl())
        control->SetAllPathModes(static_cast<std::uint8_t>(mode), shift != 0, flag != 0);
}

bool CEngineAutomation::CanStartTrim() {
    CAutomationControl* control = m_Parts.GetAutomationControl();
    return control == nullptr || control->CanStartTrim();
}

bool CEngineAutomation::AnyTrimTouched() const {
    const CAutomationControl* control = m_Parts.GetAutomationControl();
    if (control == nullptr) return false;
    const int paths = std::min(m_Parts.State().automation.pathCount, AutomationState::kPaths);
    for (int path = 0; path < paths; ++path)
        for (const std::uint8_t touched : control->m_TrimTouched[static_cast<std::size_t>(path)])
            if (touched != 0) return true;
    return false;
}

void CEngineAutomation::RestoreAutoModes() {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->RestoreAutoModes();
}

void CEngineAutomation::EnterTrimStates() {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->EnterTrimStates();
}

void CEngineAutomation::SendActiveTrimPaths() {
    if (CAutomationControl* control = m_Parts.GetAutomationControl()) control->SendActiveTrimPaths();
}

// MixEngine's status flags are the row its message 19 sets.
bool CEngineAutomation::IsStatusFlagSet(int flag) const {
    return flag >= 0 && flag < static_cast<int>(m_Parts.State().replayTags.pathFlags.size()) &&
           m_Parts.State().replayTags.pathFlags[static_cast<std::size_t>(flag)] != 0;
}

bool CEngineAutomation::IsAutomationFiling() const {
    const CConsoleInput* input = m_Parts.GetConsoleInput();
    return input != nullptr && input->IsAutomationFiling();
}

void CEngineAutomation::RunAutomation() {
    m_Parts.AutomationControl().RunAutomation(m_Parts.State().links.timecode != nullptr ? static_cast<std::int32_t>(m_Parts.State().links.timecode->GetPosition())
                                                          : 0);
}

void CEngineAutomation::AbortAutomationRun() { m_Parts.AutomationControl().AbortAutomationRun(); }

bool CEngineAutomation::IsFaderTouched(int path, int section) const {
    const CConsoleInput* input = m_Parts.GetConsoleInput();
    return input != nullptr && path >= 0 && path < CConsoleInput::kPathCount && (section == 0 || section == 1) &&
           input->IsFaderTouched(path, section);
}

bool CEngineAutomation::IsTouchLatched(int path, int section) const {
    const CConsoleInput* input = m_Parts.GetConsoleInput();
    return input != nullptr && path >= 0 && path < CConsoleInput::kPathCount && (section == 0 || section == 1) &&
           input->IsTouchLatched(path, section);
}

void CEngineAutomation::RefreshSectionRecord(int strip) {
    if (CEngineSections* sections = m_Parts.GetSections()) sections->Keys().RefreshSectionRecord(strip);
}

void CEngineAutomation::ShowLinkChain(int strip) {
    if (CSelectionEvents* events = m_Parts.GetSelectionEvents()) events->ShowLinkChain(strip);
}

void CEngineAutomation::SetF1(int control, int state) {
    if (CSelectionModes* modes = m_Parts.GetSelectionModes()) modes->SetF1(control, state);
}

void CEngineAutomation::SendKeyboardLamp(int lamp, int state) {
    if (m_Parts.State().links.toConsole == nullptr) return;
    SendPanelLed(*m_Parts.State().links.toConsole, PanelId::Keys, enKeyboard, static_cast<std::uint8_t>(lamp),
                 static_cast<std::uint8_t>(state));
}

void CEngineAutomation::PostUpdate(int code, int value) { PostAssignDlgUpdate(code, value); }

bool CEngineAutomation::HasSectionPanel(int strip, int panelType) const {
    return m_Parts.State().links.panelMap != nullptr && strip >= 0 && m_Parts.State().links.panelMap->IsPanelPresent(strip / 8, panelType);
}

void CEngineAutomation::ToggleTrimSelect(int path, int section) {
    if (path < 0 || path >= static_cast<int>(m_Parts.State().automation.trimSelect.size()) || (section != 0 && section != 1)) return;
    auto& select = m_Parts.State().automation.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)];
    select = select == 0 ? 1 : 0;
}

void CEngineAutomation::RaiseRefreshAll() {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkEverythingChanged();
}

void CEngineAutomation::SetMixStepKey(bool minus, bool pressed) {
    (minus ? m_Parts.State().automation.minusKey : m_Parts.State().automation.plusKey) = pressed ? 1 : 0;
}

void CEngineAutomation::StartNudge(bool pressed) {
    if (pressed) m_Parts.State().automation.nudgeTime = platform::Clock::instance().tickCount();
    m_Parts.State().automation.nudgeStarted = 1;
}

int CEngineAutomation::ChannelStripCount() const {
    return m_Parts.State().links.panelMap != nullptr ? m_Parts.State().links.panelMap->GetChannelCount() : 0;
}

}  // namespace korvane
