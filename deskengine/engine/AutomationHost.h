#pragma once
// What the automation keys, the fader values and the gangs use of the rest of the engine besides
// MixEngine (which they reach through CMixEngineOutlet): the change marks of the panel refresh,
// the paths' automation states and trims, the automation run and the touch flags of the console
// input. Each operation has the meaning the engine operation of the same name gives it. The
// engine's host (CEngineAutomationHost) implements it; tests use RecordingAutomationHost.

#include <cstdint>

#include "deskengine/base/EngineCodes.h"

namespace korvane {

class CAutomationHost {
public:
    virtual ~CAutomationHost() = default;

    // --- change marks of the panel refresh (CMdacData)
    virtual void MarkChanged(int changeSet, int strip) = 0;
    virtual void MarkAllChanged(int changeSet) = 0;
    virtual void MarkControlChanged(int strip, int section, int control) = 0;
    // The fader of the path and section goes out again (change set 3 or 4).
    void GetPathState(int path, int section) { MarkChanged(section == 0 ? 3 : 4, path); }
    // The select lamps of the path (kind 0 change set 19, 1 set 18).
    void MarkPathChanged(int path, int kind) { MarkChanged(kind == 0 ? 19 : 18, path); }
    // The cut lamps (change sets 17 and 21).
    void MarkChanged17(int path) {
        MarkChanged(ChangeKind::PathValues0, path);
        MarkChanged(ChangeKind::PathValues1, path);
    }

    // --- automation states, trims and runs
    // The automation state of a path and section (0 none; 1, 2, 3 the writing states).
    virtual int GetPathAutoState(int path, int section) const = 0;
    virtual bool IsAutoRunning() const = 0;
    virtual bool IsTrimTouchReported() const = 0;
    virtual bool IsAutoMetaHold() const = 0;
    virtual bool IsAutomationFiling() const = 0;
    // The automation state of a path and section to the panels, and its trim-touch report.
    virtual void SendPathState(int path, int section) = 0;
    virtual void ReportTrimTouch(int path, int section) = 0;
    virtual void CopyPathModes(int fromPath, int fromSection, int path, int section) = 0;
    virtual void SetPathAutoMode(int path, int mode, int section) = 0;
    virtual void SetPathSubMode(int path, int mode, int section) = 0;
    // Every path's automation mode (mode, shift, flag).
    virtual void SetAllPathModes(int mode, int shift, int flag) = 0;
    virtual bool CanStartTrim() = 0;
    // Some path below the path count has a trim touch flag.
    virtual bool AnyTrimTouched() const = 0;
    virtual void RestoreAutoModes() = 0;
    virtual void EnterTrimStates() = 0;
    virtual void SendActiveTrimPaths() = 0;
    virtual void RunAutomation() = 0;
    virtual void AbortAutomationRun() = 0;
    // MixEngine's status flag n (its reply message 19).
    virtual bool IsStatusFlagSet(int flag) const = 0;

    // --- the console input's touch flags (m_FaderTouched, m_TouchLatched)
    virtual bool IsFaderTouched(int path, int section) const = 0;
    virtual bool IsTouchLatched(int path, int section) const = 0;

    // --- the section links (the EQ and dynamics records and link chains)
    virtual void RefreshSectionRecord(int strip) = 0;
    virtual void ShowLinkChain(int strip) = 0;
    // One centre-section lamp of the monitor panel (the selection modes' SetF1).
    virtual void SetF1(int control, int state) = 0;
    // A keyboard panel lamp (panel ID 10, type 8) and a front-panel update ("AssignDlgUpdate").
    virtual void SendKeyboardLamp(int lamp, int state) = 0;
    virtual void PostUpdate(int code, int value) = 0;
    // Whether a panel of the type serves the strip's group of 8 (the EQ panels of the links keys).
    virtual bool HasSectionPanel(int strip, int panelType) const = 0;
    // The trim selection of a path and section in trim mode (AutomationState::trimSelect).
    virtual void ToggleTrimSelect(int path, int section) = 0;
    // The mix-step key's state (AutomationState::plusKey, or minusKey with shift) and, in trim
    // mode, the nudge repeat's start (nudgeTime on a press, nudgeStarted on both).
    virtual void SetMixStepKey(bool minus, bool pressed) = 0;
    virtual void StartNudge(bool pressed) = 0;
    // The panel map's channel-strip count, 0-64.
    virtual int ChannelStripCount() const = 0;
};

}  // namespace korvane
