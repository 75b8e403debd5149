#pragma once
// What the automation keys, the fader values and the gangs use of the rest of the engine: the
// record tags to MixEngine, the change marks of the panel refresh, MixEngine's synchronous
// queries, the paths' automation states and trims, the automation run and the touch flags of
// the console input. Each operation has the meaning the engine operation of the same name gives
// it. The bodies here are neutral (nothing sent, nothing marked, every query answered "no mode,
// not held", no path in an automation state); the engine's host (CEngineAutomation) overrides
// them with its own, and tests override them to see the calls.

#include <cstdint>

#include "common/wire/ByteArray.h"

#include "deskengine/base/EngineCodes.h"

namespace korvane {

class CAutomationHost {
public:
    // The read-mode query's answer: MixEngine's mode of the control and whether it holds it
    // (the null flag: the console must not change it now).
    struct ReadModeAnswer {
        int mode = 0;
        bool null = false;
    };

    virtual ~CAutomationHost() = default;

    // One encoded RECORD tag to MixEngine; dropped when there is no automation link.
    virtual void SendTag(const ByteArray& message) { (void)message; }

    // --- change marks of the panel refresh (CMdacData)
    virtual void MarkChanged(int changeSet, int strip) { (void)changeSet, (void)strip; }
    virtual void MarkAllChanged(int changeSet) { (void)changeSet; }
    virtual void MarkControlChanged(int strip, int section, int control) { (void)strip, (void)section, (void)control; }
    // CMainAss::GetPathState: the fader of the path and section goes out again (change set 3 or 4).
    virtual void GetPathState(int path, int section) { MarkChanged(section == 0 ? 3 : 4, path); }
    // CMainAss::MarkPathChanged: the select lamps of the path (kind 0 change set 19, 1 set 18).
    virtual void MarkPathChanged(int path, int kind) { MarkChanged(kind == 0 ? 19 : 18, path); }
    // CMainAss::MarkChanged17: the cut lamps (change sets 17 and 21).
    virtual void MarkChanged17(int path) {
        MarkChanged(ChangeKind::PathValues0, path);
        MarkChanged(ChangeKind::PathValues1, path);
    }

    // --- MixEngine's synchronous queries (each waits for its answer with a deadline)
    virtual ReadModeAnswer ReadMode(int path, int section, int subMode) {
        return (void)path, (void)section, (void)subMode, ReadModeAnswer{};
    }
    virtual int ReadMetaMode(int path, int section, int parameter) { return (void)path, (void)section, (void)parameter, 0; }
    // The read-null query's null value.
    virtual int ReadNullValue(int path, int section, int parameter) {
        return (void)path, (void)section, (void)parameter, 0;
    }

    // --- automation states, trims and runs
    // The automation state of a path and section (0 none; 1, 2, 3 the writing states).
    virtual int GetPathAutoState(int path, int section) const { return (void)path, (void)section, 0; }
    virtual bool IsAutoRunning() const { return false; }
    virtual bool IsTrimTouchReported() const { return false; }
    virtual int GetTrimReference() const { return 0; }
    virtual bool IsAutoMetaHold() const { return false; }
    virtual bool IsAutomationFiling() const { return false; }
    // CMainAss::SendPathState and the trim-touch report of a path and section.
    virtual void SendPathState(int path, int section) { (void)path, (void)section; }
    virtual void ReportTrimTouch(int path, int section) { (void)path, (void)section; }
    virtual void CopyPathModes(int fromPath, int fromSection, int path, int section) {
        (void)fromPath, (void)fromSection, (void)path, (void)section;
    }
    virtual void SetPathAutoMode(int path, int mode, int section) { (void)path, (void)mode, (void)section; }
    virtual void SetPathSubMode(int path, int mode, int section) { (void)path, (void)mode, (void)section; }
    // CMainAss::SetAllPathModes (mode, shift, flag).
    virtual void SetAllPathModes(int mode, int shift, int flag) { (void)mode, (void)shift, (void)flag; }
    virtual bool CanStartTrim() { return true; }
    // Some path below the path count has a trim touch flag.
    virtual bool AnyTrimTouched() const { return false; }
    virtual void RestoreAutoModes() {}
    virtual void EnterTrimStates() {}
    virtual void SendActiveTrimPaths() {}
    virtual void RunAutomation() {}
    virtual void AbortAutomationRun() {}
    // MixEngine's status flag n (its reply message 19).
    virtual bool IsStatusFlagSet(int flag) const { return (void)flag, false; }

    // --- the console input's touch flags (m_FaderTouched, m_TouchLatched)
    virtual bool IsFaderTouched(int path, int section) const { return (void)path, (void)section, false; }
    virtual bool IsTouchLatched(int path, int section) const { return (void)path, (void)section, false; }

    // --- the section links (the EQ and dynamics records and link chains)
    virtual void RefreshSectionRecord(int strip) { (void)strip; }
    virtual void ShowLinkChain(int strip) { (void)strip; }
    // CMainAss::SetF1: one centre-section lamp of the monitor panel.
    virtual void SetF1(int control, int state) { (void)control, (void)state; }
    // A keyboard panel lamp (panel ID 10, type 8) and a front-panel update ("AssignDlgUpdate").
    virtual void SendKeyboardLamp(int lamp, int state) { (void)lamp, (void)state; }
    virtual void PostUpdate(int code, int value) { (void)code, (void)value; }
    // Whether a panel of the type serves the strip's group of 8 (the EQ panels of the links keys).
    virtual bool HasSectionPanel(int strip, int panelType) const { return (void)strip, (void)panelType, false; }
    // The trim selection of a path and section in trim mode (AutomationState::trimSelect).
    virtual void ToggleTrimSelect(int path, int section) { (void)path, (void)section; }
    // The MDAC refresh of everything (master refresh flag 20).
    virtual void RaiseRefreshAll() {}
    // The mix-step key's state (AutomationState::plusKey, or minusKey with shift) and, in trim
    // mode, the nudge repeat's start (nudgeTime on a press, nudgeStarted on both).
    virtual void SetMixStepKey(bool minus, bool pressed) { (void)minus, (void)pressed; }
    virtual void StartNudge(bool pressed) { (void)pressed; }
    // The panel map's channel-strip count, 0-64.
    virtual int ChannelStripCount() const { return 64; }
};

}  // namespace korvane
