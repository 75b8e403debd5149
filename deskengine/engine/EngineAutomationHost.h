#pragma once
// What the engine's automation keys, fader values, path links and gangs use of the rest of the
// engine besides MixEngine (their CAutomationHost): marks go to the engine's CMdacData, the touch
// flags are the console input's, and the automation states, trims and runs are the engine's
// automation control's (CAutomationControl): one set of
// tables, one master mode, one prearm flag. Made before the gang store and the automation parts
// it serves, it is given the automation control and the selection parts, made after it, by
// reference, and reaches neither before the parts owner has made them all.
//
// "MainAss" thread only.

#include "deskengine/engine/AutomationHost.h"

namespace korvane {

class CAutomationControl;
class CConsoleInput;
class CEngineSections;
class CMdacData;
class CSelectionParts;
struct EngineState;

class CEngineAutomationHost : public CAutomationHost {
public:
    CEngineAutomationHost(EngineState& engine, CConsoleInput& input, CMdacData& mdacData,
                          CEngineSections& sections, CSelectionParts& selection, CAutomationControl& control)
        : m_Engine(engine), m_Input(input), m_MdacData(mdacData), m_Sections(sections),
          m_Selection(selection), m_Control(control) {}

    void MarkChanged(int changeSet, int strip) override;
    void MarkAllChanged(int changeSet) override;
    void MarkControlChanged(int strip, int section, int control) override;
    int GetPathAutoState(int path, int section) const override;
    bool IsAutoRunning() const override;
    bool IsTrimTouchReported() const override;
    bool IsAutoMetaHold() const override;
    void SendPathState(int path, int section) override;
    void ReportTrimTouch(int path, int section) override;
    void CopyPathModes(int fromPath, int fromSection, int path, int section) override;
    void SetPathAutoMode(int path, int mode, int section) override;
    void SetPathSubMode(int path, int mode, int section) override;
    void SetAllPathModes(int mode, int shift, int flag) override;
    bool CanStartTrim() override;
    bool AnyTrimTouched() const override;
    void RestoreAutoModes() override;
    void EnterTrimStates() override;
    void SendActiveTrimPaths() override;
    bool IsStatusFlagSet(int flag) const override;
    bool IsAutomationFiling() const override;
    void RunAutomation() override;
    void AbortAutomationRun() override;
    bool IsFaderTouched(int path, int section) const override;
    bool IsTouchLatched(int path, int section) const override;
    void RefreshSectionRecord(int strip) override;
    void ShowLinkChain(int strip) override;
    void SetF1(int control, int state) override;
    void SendKeyboardLamp(int lamp, int state) override;
    void PostUpdate(int code, int value) override;
    bool HasSectionPanel(int strip, int panelType) const override;
    void ToggleTrimSelect(int path, int section) override;
    void SetMixStepKey(bool minus, bool pressed) override;
    void StartNudge(bool pressed) override;
    int ChannelStripCount() const override;

private:
    EngineState& m_Engine;
    CConsoleInput& m_Input;
    CMdacData& m_MdacData;
    CEngineSections& m_Sections;
    CSelectionParts& m_Selection;
    CAutomationControl& m_Control;
};

}  // namespace korvane
