/*
 * Passes requests from the automation parts on to whichever engine object holds the answer or does
 * the work. Mode, trim and run requests go to the automation control, touch questions to the
 * console input, and change marks to the MDAC data, while simple flags are read or written
 * directly in the shared engine state. Several methods check path and section ranges first,
 * because their callees or the state tables are indexed by them. Where an optional link is absent,
 * the method answers zero or false, or sends nothing.
 */
#include "deskengine/engine/EngineAutomationHost.h"

#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/AssignDlgUpdate.h"
#include "platform/system/Clock.h"

namespace korvane {

// A negative strip stands for no strip and is dropped here, so callers can pass on a failed lookup
// without testing it.
void CEngineAutomationHost::MarkChanged(int changeSet, int strip) {
    if (strip >= 0) m_MdacData.MarkChanged(changeSet, strip);
}

void CEngineAutomationHost::MarkAllChanged(int changeSet) {
    m_MdacData.MarkAllChanged(changeSet);
}

void CEngineAutomationHost::MarkControlChanged(int strip, int section, int control) {
    m_MdacData.MarkControlChanged(strip, section, control);
}

// --- the automation control's tables and trims -------------------------------------------------

int CEngineAutomationHost::GetPathAutoState(int path, int section) const {
    // A path or section outside the tables reads as state 0, the same answer a path in state 0
    // gives, so callers cannot tell the two apart.
    if (path < 0 || path >= AutomationState::kPaths || (section != 0 && section != 1)) return 0;
    return m_Control.PathAutoState(path, section);
}

bool CEngineAutomationHost::IsAutoRunning() const { return m_Engine.automation.autoRunning != 0; }

bool CEngineAutomationHost::IsTrimTouchReported() const { return m_Engine.automation.trimTouch != 0; }

bool CEngineAutomationHost::IsAutoMetaHold() const {
    return m_Control.IsAutoMetaHold();
}

// The gang key in trim mode toggled the path's trim selection: the new state goes to MixEngine.
void CEngineAutomationHost::SendPathState(int path, int section) {
    // This check must come before the trimSelect lookup below, whose arguments are evaluated
    // before the control sees the call.
    if (path < 0 || path >= AutomationState::kPaths || (section != 0 && section != 1)) return;
    // The value sent is whatever trimSelect holds now. ToggleTrimSelect changes the table without
    // sending, so it has to run first or the old state goes out.
    m_Control.SendPathState(path, section,
                            m_Engine.automation.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)],
                            true);
}

void CEngineAutomationHost::ReportTrimTouch(int path, int section) {
    m_Control.NoteTrimTouch(path, section);
}

void CEngineAutomationHost::CopyPathModes(int fromPath, int fromSection, int path, int section) {
    m_Control.CopyPathModes(fromPath, fromSection, path, section);
}

void CEngineAutomationHost::SetPathAutoMode(int path, int mode, int section) {
    // The control takes section before mode here, the reverse of this method's own order. Both are
    // integers, so a swapped pair would still compile. SetPathSubMode below keeps mode before
    // section on both sides.
    m_Control.SetPathAutoMode(path, section, static_cast<std::uint8_t>(mode));
}

void CEngineAutomationHost::SetPathSubMode(int path, int mode, int section) {
    m_Control.SetPathSubMode(path, static_cast<std::uint8_t>(mode), section);
}

void CEngineAutomationHost::SetAllPathModes(int mode, int shift, int flag) {
    m_Control.SetAllPathModes(static_cast<std::uint8_t>(mode), shift != 0, flag != 0);
}

bool CEngineAutomationHost::CanStartTrim() {
    return m_Control.CanStartTrim();
}

bool CEngineAutomationHost::AnyTrimTouched() const {
    return m_Control.AnyTrimTouched();
}

void CEngineAutomationHost::RestoreAutoModes() {
    m_Control.RestoreAutoModes();
}

void CEngineAutomationHost::EnterTrimStates() {
    m_Control.EnterTrimStates();
}

void CEngineAutomationHost::SendActiveTrimPaths() {
    m_Control.SendActiveTrimPaths();
}

// MixEngine's status flags are the row its message 19 sets.
bool CEngineAutomationHost::IsStatusFlagSet(int flag) const {
    // The range test runs first and short-circuits, so a flag below 0 or past the end of the row
    // reads as not set.
    return flag >= 0 && flag < static_cast<int>(m_Engine.replayTags.pathFlags.size()) &&
           m_Engine.replayTags.pathFlags[static_cast<std::size_t>(flag)] != 0;
}

bool CEngineAutomationHost::IsAutomationFiling() const {
    return m_Input.IsAutomationFiling();
}

void CEngineAutomationHost::RunAutomation() {
    // With no timecode receiver the run starts from position 0; otherwise the receiver's current
    // position is taken once, at the moment of the call.
    m_Control.RunAutomation(
        m_Engine.links.timecode != nullptr ? static_cast<std::int32_t>(m_Engine.links.timecode->GetPosition()) : 0);
}

void CEngineAutomationHost::AbortAutomationRun() { m_Control.AbortAutomationRun(); }

bool CEngineAutomationHost::IsFaderTouched(int path, int section) const {
    // Paths are held against the console input's own count here, not the automation state's, since
    // it is the input that gets indexed.
    return path >= 0 && path < CConsoleInput::kPathCount && (section == 0 || section == 1) &&
           m_Input.IsFaderTouched(path, section);
}

bool CEngineAutomationHost::IsTouchLatched(int path, int section) const {
    return path >= 0 && path < CConsoleInput::kPathCount && (section == 0 || section == 1) &&
           m_Input.IsTouchLatched(path, section);
}

void CEngineAutomationHost::RefreshSectionRecord(int strip) {
    m_Sections.Keys().RefreshSectionRecord(strip);
}

void CEngineAutomationHost::ShowLinkChain(int strip) {
    m_Selection.Events().ShowLinkChain(strip);
}

void CEngineAutomationHost::SetF1(int control, int state) {
    m_Selection.Modes().SetF1(control, state);
}

void CEngineAutomationHost::SendKeyboardLamp(int lamp, int state) {
    // Without a link to the console the lamp change is dropped, not queued, so it has to be sent
    // again once a link exists.
    if (m_Engine.links.toConsole == nullptr) return;
    SendPanelLed(*m_Engine.links.toConsole, PanelId::Keys, enKeyboard, static_cast<std::uint8_t>(lamp),
                 static_cast<std::uint8_t>(state));
}

void CEngineAutomationHost::PostUpdate(int code, int value) { PostAssignDlgUpdate(code, value); }

bool CEngineAutomationHost::HasSectionPanel(int strip, int panelType) const {
    // Eight strips share one panel position, so strip 17 asks about position 17 / 8 = 2. The test
    // for a negative strip is needed because integer division rounds toward zero: strip -1 would
    // otherwise become position 0 and answer for the first panel.
    return m_Engine.links.panelMap != nullptr && strip >= 0 && m_Engine.links.panelMap->IsPanelPresent(strip / 8, panelType);
}

void CEngineAutomationHost::ToggleTrimSelect(int path, int section) {
    if (path < 0 || path >= static_cast<int>(m_Engine.automation.trimSelect.size()) || (section != 0 && section != 1)) return;
    auto& select = m_Engine.automation.trimSelect[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)];
    // Any nonzero value counts as selected and goes to 0, and 0 goes to 1. Nothing is sent from
    // here; SendPathState does that.
    select = select == 0 ? 1 : 0;
}

void CEngineAutomationHost::SetMixStepKey(bool minus, bool pressed) {
    (minus ? m_Engine.automation.minusKey : m_Engine.automation.plusKey) = pressed ? 1 : 0;
}

void CEngineAutomationHost::StartNudge(bool pressed) {
    // A press takes a new start time, while a release keeps the time of the last press.
    if (pressed) m_Engine.automation.nudgeTime = platform::Clock::instance().tickCount();
    m_Engine.automation.nudgeStarted = 1;
}

int CEngineAutomationHost::ChannelStripCount() const {
    return m_Engine.links.panelMap != nullptr ? m_Engine.links.panelMap->GetChannelCount() : 0;
}

}  // namespace korvane
