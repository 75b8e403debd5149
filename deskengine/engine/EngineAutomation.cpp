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
#include "deskengine/engine/MainAss.h"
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

CEngineAutomation::CEngineAutomation(CMainAss& engine) : m_Engine(engine) {
    MixSetupRecord* mix = engine.m_pMixSetup;
    MixSetupRecord::LinkRing* tables[] = {&mix->linkRingsA, &mix->linkRingsB, &mix->linkRingsD, &mix->linkRingsC};
    std::array<CPathLinkTable*, 4> links{};
    for (std::size_t i = 0; i < m_PathLinks.size(); ++i) {
        m_PathLinks[i] = std::make_unique<CPathLinkTable>(tables[i]);
        m_PathLinks[i]->SetHost(this);
        links[i] = m_PathLinks[i].get();
    }
    CGangStore* gangs = engine.GetGangStore();
    if (gangs != nullptr) gangs->SetHost(this);
    CConsoleInput* input = engine.GetConsoleInput();
    CSelectionModes* modes = engine.GetSelectionModes();

    CKeyModes::Parts keyParts;
    keyParts.host = this;
    keyParts.input = input;
    keyParts.mixSetup = mix;
    keyParts.gangStore = gangs;
    keyParts.pathLinks = links;
    keyParts.automation = &engine.m_Automation;
    keyParts.linksModeFlags = modes != nullptr ? &modes->m_LinksModeFlags : nullptr;
    keyParts.pathCount = engine.m_Automation.pathCount > 0 ? engine.m_Automation.pathCount : CMainAss::kPathCount;
    m_pKeyModes = std::make_unique<CKeyModes>(keyParts);

    CFaderAutomation::Parts faderParts;
    faderParts.host = this;
    faderParts.input = input;
    faderParts.pluginLink = engine.m_pPluginLink;
    faderParts.mixSetup = mix;
    faderParts.gangStore = gangs;
    faderParts.keyModes = m_pKeyModes.get();
    faderParts.pathLinks = links;
    if (CEngineSections* sections = engine.GetSections()) {
        faderParts.eqStrip = [sections] { return sections->Eq().GetStrip(); };
        faderParts.dynStrip = [sections] { return sections->Dyn().GetStrip(); };
    }
    faderParts.pathCount = keyParts.pathCount;
    faderParts.automation = &engine.m_Automation;
    m_pFaders = std::make_unique<CFaderAutomation>(faderParts);

    CAutomationKeys::Parts keys;
    keys.host = this;
    keys.input = input;
    keys.keyModes = m_pKeyModes.get();
    keys.faders = m_pFaders.get();
    keys.tableA = links[0];
    keys.modes = modes;
    keys.events = engine.GetSelectionEvents();
    keys.revLink = engine.GetSections() != nullptr ? &engine.GetSections()->Rev() : nullptr;
    keys.autoMode = &engine.m_Automation.autoMode;
    keys.mixEngineRun = &engine.m_Automation.mixEngineRun;
    m_pKeys = std::make_unique<CAutomationKeys>(keys);
    if (CGenericReplies* replies = engine.GetGenericReplies()) m_pKeys->m_pEightTrackEnable = replies->m_EightTrackEnable.data();
    // The select buttons show the key modes' gangs and rings and the gang store's suspension.
    if (CSelectionEvents* events = engine.GetSelectionEvents())
        events->JoinAutomation({m_pKeyModes.get(), gangs, {links[0], links[1], links[2], links[3]}});
}

CEngineAutomation::~CEngineAutomation() {
    if (CGangStore* gangs = m_Engine.GetGangStore()) gangs->SetHost(nullptr);
}

void CEngineAutomation::SendTag(const ByteArray& message) { m_Engine.SendMixEngineTag(message); }

void CEngineAutomation::MarkChanged(int changeSet, int strip) {
    if (m_Engine.m_pMdacData != nullptr && strip >= 0) m_Engine.m_pMdacData->MarkChanged(changeSet, strip);
}

void CEngineAutomation::MarkAllChanged(int changeSet) {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkAllChanged(changeSet);
}

void CEngineAutomation::MarkControlChanged(int strip, int section, int control) {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkControlChanged(strip, section, control);
}

// --- the automation control's tables, questions and trims --------------------------------------

CEngineAutomation::ReadModeAnswer CEngineAutomation::ReadMode(int path, int section, int subMode) {
    CAutomationControl* control = m_Engine.GetAutomationControl();
    if (control == nullptr) return {};
    std::uint8_t second = 0;
    const std::uint8_t mode = control->ReadPathMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                                    static_cast<std::uint8_t>(subMode), second);
    // Without an answer the mode is "no automation answer" and nothing holds the control.
    return {mode, mode != CAutomationControl::kNoAnswer && second != 0};
}

int CEngineAutomation::ReadMetaMode(int path, int section, int parameter) {
    CAutomationControl* control = m_Engine.GetAutomationControl();
    return control != nullptr ? control->ReadMetaMode(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                                      static_cast<std::uint8_t>(parameter))
                              : CAutomationControl::kNoAnswer;
}

int CEngineAutomation::ReadNullValue(int path, int section, int parameter) {
    CAutomationControl* control = m_Engine.GetAutomationControl();
    return control != nullptr ? control->ReadPathNull(static_cast<std::int16_t>(path), static_cast<std::uint8_t>(section),
                                                      static_cast<std::uint8_t>(parameter))
                              : 0;
}

int CEngineAutomation::GetPathAutoState(int path, int section) const {
    const CAutomationControl* control = m_Engine.GetAutomationControl();
    if (control == nullptr || path < 0 || path >= AutomationState::kPaths || (section != 0 && section != 1)) return 0;
    return control->m_PathAutoState[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)];
}

bool CEngineAutomation::IsAutoRunning() const { return m_Engine.m_Automation.autoRunning != 0; }

bool CEngineAutomation::IsTrimTouchReported() const { return m_Engine.m_Automation.trimTouch != 0; }

bool CEngineAutomation::IsAutoMetaHold() const {
    const CAutomationControl* control = m_Engine.GetAutomationControl();
    return control != nullptr && control->m_bAutoMetaHold;
}

// The gang key in trim mode toggled the path's trim selection: the new state goes to MixEngine.
void CEngineAutomation::SendPathState(int path, int section) {
    CAutomationControl* control = m_Engine.GetAutomationControl();
    if (control == nullptr || path < 0 || path >= AutomationState::kPaths || (section != 0 && section != 1)) return;
    control->SendPathState(path, section, m_Engine.m_Automation.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)],
                           true);
}

void CEngineAutomation::ReportTrimTouch(int path, int section) {
    if (CAutomationControl* control = m_Engine.GetAutomationControl()) control->NoteTrimTouch(path, section);
}

void CEngineAutomation::CopyPathModes(int fromPath, int fromSection, int path, int section) {
    if (CAutomationControl* control = m_Engine.GetAutomationControl()) control->CopyPathModes(fromPath, fromSection, path, section);
}

void CEngineAutomation::SetPathAutoMode(int path, int mode, int section) {
    if (CAutomationControl* control = m_Engine.GetAutomationControl())
        control->SetPathAutoMode(path, section, static_cast<std::uint8_t>(mode));
}

void CEngineAutomation::SetPathSubMode(int path, int mode, int section) {
    if (CAutomationControl* control = m_Engine.GetAutomationControl())
        control->SetPathSubMode(path, static_cast<std::uint8_t>(mode), section);
}

void CEngineAutomation::SetAllPathModes(int mode, int shift, int flag) {
    if (CAutomationControl* control = m_Engine.GetAutomationControl())
        control->SetAllPathModes(static_cast<std::uint8_t>(mode), shift != 0, flag != 0);
}

bool CEngineAutomation::CanStartTrim() {
    CAutomationControl* control = m_Engine.GetAutomationControl();
    return control == nullptr || control->CanStartTrim();
}

bool CEngineAutomation::AnyTrimTouched() const {
    const CAutomationControl* control = m_Engine.GetAutomationControl();
    if (control == nullptr) return false;
    const int paths = std::min(m_Engine.m_Automation.pathCount, AutomationState::kPaths);
    for (int path = 0; path < paths; ++path)
        for (const std::uint8_t touched : control->m_TrimTouched[static_cast<std::size_t>(path)])
            if (touched != 0) return true;
    return false;
}

void CEngineAutomation::RestoreAutoModes() {
    if (CAutomationControl* control = m_Engine.GetAutomationControl()) control->RestoreAutoModes();
}

void CEngineAutomation::EnterTrimStates() {
    if (CAutomationControl* control = m_Engine.GetAutomationControl()) control->EnterTrimStates();
}

void CEngineAutomation::SendActiveTrimPaths() {
    if (CAutomationControl* control = m_Engine.GetAutomationControl()) control->SendActiveTrimPaths();
}

// MixEngine's status flags are the row its message 19 sets.
bool CEngineAutomation::IsStatusFlagSet(int flag) const {
    return flag >= 0 && flag < static_cast<int>(m_Engine.m_PathFlags.size()) &&
           m_Engine.m_PathFlags[static_cast<std::size_t>(flag)] != 0;
}

bool CEngineAutomation::IsAutomationFiling() const {
    const CConsoleInput* input = m_Engine.GetConsoleInput();
    return input != nullptr && input->IsAutomationFiling();
}

void CEngineAutomation::RunAutomation() {
    m_Engine.RunAutomation(m_Engine.m_pTimecode != nullptr ? static_cast<std::int32_t>(m_Engine.m_pTimecode->GetPosition())
                                                          : 0);
}

void CEngineAutomation::AbortAutomationRun() { m_Engine.AbortAutomationRun(); }

bool CEngineAutomation::IsFaderTouched(int path, int section) const {
    const CConsoleInput* input = m_Engine.GetConsoleInput();
    return input != nullptr && path >= 0 && path < CConsoleInput::kPathCount && (section == 0 || section == 1) &&
           input->IsFaderTouched(path, section);
}

bool CEngineAutomation::IsTouchLatched(int path, int section) const {
    const CConsoleInput* input = m_Engine.GetConsoleInput();
    return input != nullptr && path >= 0 && path < CConsoleInput::kPathCount && (section == 0 || section == 1) &&
           input->IsTouchLatched(path, section);
}

void CEngineAutomation::RefreshSectionRecord(int strip) {
    if (CEngineSections* sections = m_Engine.GetSections()) sections->Keys().RefreshSectionRecord(strip);
}

void CEngineAutomation::ShowLinkChain(int strip) {
    if (CSelectionEvents* events = m_Engine.GetSelectionEvents()) events->ShowLinkChain(strip);
}

void CEngineAutomation::SetF1(int control, int state) {
    if (CSelectionModes* modes = m_Engine.GetSelectionModes()) modes->SetF1(control, state);
}

void CEngineAutomation::SendKeyboardLamp(int lamp, int state) {
    if (m_Engine.m_pToConsole == nullptr) return;
    SendPanelLed(*m_Engine.m_pToConsole, PanelId::Keys, enKeyboard, static_cast<std::uint8_t>(lamp),
                 static_cast<std::uint8_t>(state));
}

void CEngineAutomation::PostUpdate(int code, int value) { PostAssignDlgUpdate(code, value); }

bool CEngineAutomation::HasSectionPanel(int strip, int panelType) const {
    return m_Engine.m_pPanelMap != nullptr && strip >= 0 && m_Engine.m_pPanelMap->IsPanelPresent(strip / 8, panelType);
}

void CEngineAutomation::ToggleTrimSelect(int path, int section) {
    if (path < 0 || path >= static_cast<int>(m_Engine.m_Automation.trimSelect.size()) || (section != 0 && section != 1)) return;
    auto& select = m_Engine.m_Automation.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)];
    select = select == 0 ? 1 : 0;
}

void CEngineAutomation::RaiseRefreshAll() {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkEverythingChanged();
}

void CEngineAutomation::SetMixStepKey(bool minus, bool pressed) {
    (minus ? m_Engine.m_Automation.minusKey : m_Engine.m_Automation.plusKey) = pressed ? 1 : 0;
}

void CEngineAutomation::StartNudge(bool pressed) {
    if (pressed) m_Engine.m_Automation.nudgeTime = platform::Clock::instance().tickCount();
    m_Engine.m_Automation.nudgeStarted = 1;
}

int CEngineAutomation::ChannelStripCount() const {
    return m_Engine.m_pPanelMap != nullptr ? m_Engine.m_pPanelMap->GetChannelCount() : 0;
}

}  // namespace korvane
