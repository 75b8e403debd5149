/*
 * Routes decoded console actions to the engine part that handles them. A message enters through
 * one of these methods, which looks up the selection, automation or section part and forwards the
 * call with its arguments adapted. Parts and links may be absent: most actions are then dropped or
 * answer false or zero, while a few fall back to a plain write into the mix record or the console
 * input's flags. Values written by the fallbacks land in the same mix record that the automation
 * parts work on.
 */
#include "deskengine/engine/EngineInputActions.h"

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/AutomationKeys.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/SectionKeys.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "kcinterface/Com.h"

namespace korvane {

// This and the next five lookups turn a missing owner into a null pointer, which lets the
// forwarders below make a single test. The pointer is fetched anew at each call and not kept.
CSelectionModes* CEngineInputActions::SelectionModes() const {
    return m_Parts.selection != nullptr ? &m_Parts.selection->Modes() : nullptr;
}
CDawKeys* CEngineInputActions::DawKeys() const {
    return m_Parts.selection != nullptr ? &m_Parts.selection->DawKeys() : nullptr;
}
CFaderAutomation* CEngineInputActions::Faders() const {
    return m_Parts.automation != nullptr ? &m_Parts.automation->Faders() : nullptr;
}
CAutomationKeys* CEngineInputActions::AutomationKeys() const {
    return m_Parts.automation != nullptr ? &m_Parts.automation->Keys() : nullptr;
}
CKeyModes* CEngineInputActions::KeyModes() const {
    return m_Parts.automation != nullptr ? &m_Parts.automation->KeyModes() : nullptr;
}
CSectionKeys* CEngineInputActions::SectionKeys() const {
    return m_Parts.sections != nullptr ? &m_Parts.sections->Keys() : nullptr;
}

// Returns a reference into the live mix record, so assigning to it changes the mix at once.
// Nothing is checked: the mix record must exist and all three indexes must be in range before the
// call.
std::int16_t& CEngineInputActions::MixValue(int path, int section, int parameter) {
    return m_Links.mixSetup->mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)]
                                      [static_cast<std::size_t>(parameter)];
}

void CEngineInputActions::SendDawButton(int channel, int code, int state) {
    if (DawKeys() != nullptr) DawKeys()->SendDawButton(channel, code, state);
}
void CEngineInputActions::OnFaderTouch(const ConsoleMessage& m) {
    if (Faders() != nullptr) Faders()->OnFaderTouch(m);
}
void CEngineInputActions::OnSoloButton(const ConsoleMessage& m) {
    if (Faders() != nullptr) Faders()->OnSoloButton(m);
}
void CEngineInputActions::OnMuteButton(const ConsoleMessage& m) {
    if (Faders() != nullptr) Faders()->OnMuteButton(m);
}
void CEngineInputActions::OnSelButton(const ConsoleMessage& m) {
    if (AutomationKeys() != nullptr) AutomationKeys()->OnSelButton(m);
}
void CEngineInputActions::On8TSelButton(const ConsoleMessage& m) {
    if (AutomationKeys() != nullptr) AutomationKeys()->On8TSelButton(m);
}
void CEngineInputActions::OnLocalSelButton(const ConsoleMessage& m) {
    if (AutomationKeys() != nullptr) AutomationKeys()->OnLocalSelButton(m);
}
void CEngineInputActions::OnGangButton(const ConsoleMessage& m) {
    if (Faders() != nullptr) Faders()->OnGangButton(m);
}
void CEngineInputActions::OnFaderStatusButton(const ConsoleMessage& m) {
    if (Faders() != nullptr) Faders()->OnFaderStatusButton(m);
}
void CEngineInputActions::OnKnobSwitch(int path, int section, int parameter, bool pressed, int forced, int value) {
    // The fader part takes the press as an integer and the forced mark as a bool, the opposite of
    // this interface, so both are converted here. Any nonzero forced value counts as forced.
    if (Faders() != nullptr) Faders()->OnKnobSwitch(path, section, parameter, pressed ? 1 : 0, forced != 0, value);
}
void CEngineInputActions::MovePathValue(int path, int section, int level, int panelType) {
    // With faders present they decide what the move does to the record, so the direct write below
    // must not run as well; hence the early return.
    if (Faders() != nullptr) {
        Faders()->MovePathValue(path, section, level, panelType);
        return;
    }
    // Without the automation parts the move is the level itself.
    MixValue(path, section, 0) = static_cast<std::int16_t>(level);
}
// The null test short-circuits, so a key pressed while there are no section keys answers false.
// The handler's integer result is reduced to a bool: any nonzero value becomes true. The dynamics
// and selection step keys work the same way.
bool CEngineInputActions::OnEqSectionKey(int button, bool pressed) {
    return SectionKeys() != nullptr && SectionKeys()->OnEqSectionKey(button, pressed) != 0;
}
bool CEngineInputActions::OnDynSectionKey(int button, bool pressed) {
    return SectionKeys() != nullptr && SectionKeys()->OnDynSectionKey(button, pressed) != 0;
}
bool CEngineInputActions::OnSelectionStepKey(int button, bool pressed) {
    return SectionKeys() != nullptr && SectionKeys()->OnSelectStepKey(button, pressed) != 0;
}
bool CEngineInputActions::OnDawFunctionKey(int button, bool pressed) {
    return DawKeys() != nullptr && DawKeys()->OnDawFunctionKey(button, pressed ? 1 : 0);
}
bool CEngineInputActions::OnMasterNavKey(int button, bool pressed) {
    return SelectionModes() != nullptr && SelectionModes()->OnMasterNavKey(button, pressed ? 1 : 0);
}
void CEngineInputActions::SetDawMode(int kind, int value) {
    // Without the DAW keys the mode is still kept as a flag in the console input, where only zero
    // or nonzero survives: a value of 3 is stored as on.
    if (DawKeys() != nullptr)
        DawKeys()->SetDawMode(kind, value);
    else
        m_Input.SetDawModeFlag(kind, value != 0);
}
void CEngineInputActions::SetSelMode(int mode) {
    if (SelectionModes() != nullptr) SelectionModes()->SetSelMode(mode, false, false);
}
void CEngineInputActions::AutoTalkbackOff() {
    // Talkback has to go off even when no DAW keys exist, so the fallback clears the console
    // input's flag directly instead of dropping the request.
    if (DawKeys() != nullptr)
        DawKeys()->AutoTalkbackOff();
    else
        m_Input.SetTalkbackOn(false);
}
void CEngineInputActions::RefreshMasterLamps() {
    if (KeyModes() != nullptr) KeyModes()->RefreshAutoMasterLamps();
}
void CEngineInputActions::OnAutomationRunKey(bool pressed) {
    if (AutomationKeys() != nullptr) AutomationKeys()->OnAutomationRunKey(pressed);
}
void CEngineInputActions::OnAutomationMaster(int button, bool pressed) {
    if (AutomationKeys() != nullptr) AutomationKeys()->OnAutomationMaster(button, pressed);
}
void CEngineInputActions::OnAutoMixStep(int button, bool pressed) {
    if (AutomationKeys() != nullptr) AutomationKeys()->OnAutoMixStep(button, pressed);
}
void CEngineInputActions::ApplyDawFader(int path, bool on) {
    // The callback is optional. It is tested before use because calling an empty std::function
    // would throw; isDawBucketPath below is guarded likewise and answers false when unset.
    if (m_Links.applyDawFader) m_Links.applyDawFader(path, on);
}
void CEngineInputActions::SendDawValue(int path, int code, std::int16_t level) {
    if (DawKeys() != nullptr) DawKeys()->SendDawValue(path, code, level);
}
void CEngineInputActions::OnDawKnob(const ConsoleMessage& message) {
    if (DawKeys() != nullptr) DawKeys()->OnDawKnob(message);
}
bool CEngineInputActions::IsPluginChannel(int path) const {
    return m_pPluginLink != nullptr && m_pPluginLink->IsPluginChannel(path);
}
int CEngineInputActions::PluginStripSpan(int path) const {
    // Without a plugin link the span is 0. Otherwise the current map is asked on each call, so the
    // answer follows a change of map.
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
    // The plugin link serves here just as a condition; the call itself goes to the KCP::com
    // function and not through the link. The control number is cut to 8 bits on the way.
    if (m_pPluginLink != nullptr) KCP::com::setKnobMoves(channel, static_cast<unsigned char>(control), value);
}
void CEngineInputActions::MarkChanged(int changeSet, int path) {
    if (m_Links.mdacData != nullptr) m_Links.mdacData->MarkChanged(changeSet, path);
}
void CEngineInputActions::MarkAllChanged(int changeSet) {
    if (m_Links.mdacData != nullptr) m_Links.mdacData->MarkAllChanged(changeSet);
}
bool CEngineInputActions::KeyModeShowsSelects() const {
    // True if at least one of the three modes is on. The null test comes first, so without
    // automation parts the answer is false and no mode is read.
    return KeyModes() != nullptr &&
           (KeyModes()->IsKeyMode1() || KeyModes()->IsKeyMode2() || KeyModes()->IsTrimMode());
}
void CEngineInputActions::SetControlValue(int path, int section, int parameter, int value, bool notify) {
    // Both conditions are needed: the fader part must exist and the input must report an
    // automation link. If either fails, the value goes straight into the mix record, and the
    // notify argument has no effect.
    if (Faders() != nullptr && m_Input.IsAutomationLink()) {
        Faders()->SetControlValue(path, section, parameter, value, notify);
        return;
    }
    // The record holds 16-bit values, so the caller must keep within -32768 to 32767; 40000 would
    // be stored as -25536.
    MixValue(path, section, parameter) = static_cast<std::int16_t>(value);
}
void CEngineInputActions::SendMdacData() {
    // The 8T strips' faders follow the groups at once.
    if (m_Links.mdacData != nullptr) m_Links.mdacData->DataMdac(8, 0xFF, 0xFF);
}
void CEngineInputActions::RaisePendingUpdate(int update) {
    // Updates raised while there is no MDAC data object are lost, not remembered, and the same
    // holds for the change marks above.
    if (m_Links.mdacData != nullptr) m_Links.mdacData->SetPending(update);
}
void CEngineInputActions::ResetLinksAndGangs() {
    if (KeyModes() != nullptr) KeyModes()->ResetLinksAndGangs();
}
bool CEngineInputActions::IsCardGroupFitted(int group) const {
    // No panel map means no card group is reported as fitted, so callers need no test of their own
    // for a console that has not been mapped.
    return m_Links.panelMap != nullptr && m_Links.panelMap->IsCardGroupFitted(group);
}
int CEngineInputActions::ReadAutoTalkbackSetting(std::string_view name) const {
    int value = 0;
    // A failed read returns 0 whatever the call left in value, so a setting that cannot be read
    // and one stored as 0 look the same to the caller. The registry is read again on each call, so
    // a changed setting takes effect at the next one.
    if (!CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, name, value, 0)) return 0;
    return value;
}

}  // namespace korvane
