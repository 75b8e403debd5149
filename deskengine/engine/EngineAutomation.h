#pragma once
// The engine's automation keys, fader values and gangs, made with the parts in the start
// sequence: the four path-link tables over the live record (A, B, D, C), the key modes, the
// fader, touch, cut and gang keys and the automation master and select keys, joined to the gang
// store and the console input. It is also their CAutomationHost over the engine: tags go out on
// the automation link, marks to the engine's CMdacData, the touch flags are the console input's,
// and the automation states, trims, runs and MixEngine's queries are the engine's automation
// control's (CAutomationControl): one set of tables, one master mode, one prearm flag.
//
// "MainAss" thread only.

#include <array>
#include <memory>

#include "deskengine/engine/AutomationHost.h"

namespace korvane {

class CAutomationKeys;
class CFaderAutomation;
class CKeyModes;
class CEngineSends;
class CEngineParts;
class CPathLinkTable;

class CEngineAutomation : public CAutomationHost {
public:
    CEngineAutomation(CEngineParts& parts, CEngineSends& sends);
    ~CEngineAutomation() override;

    CKeyModes& KeyModes() { return *m_pKeyModes; }
    CFaderAutomation& Faders() { return *m_pFaders; }
    CAutomationKeys& Keys() { return *m_pKeys; }
    // Table 0 A (faders), 1 B (EQ), 2 D (four-band EQ), 3 C (dynamics).
    CPathLinkTable& PathLinks(int table) { return *m_PathLinks[static_cast<std::size_t>(table)]; }

    // --- CAutomationHost over the engine
    void SendTag(const ByteArray& message) override;
    void MarkChanged(int changeSet, int strip) override;
    void MarkAllChanged(int changeSet) override;
    void MarkControlChanged(int strip, int section, int control) override;
    ReadModeAnswer ReadMode(int path, int section, int subMode) override;
    int ReadMetaMode(int path, int section, int parameter) override;
    int ReadNullValue(int path, int section, int parameter) override;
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
    void RaiseRefreshAll() override;
    void SetMixStepKey(bool minus, bool pressed) override;
    void StartNudge(bool pressed) override;
    int ChannelStripCount() const override;

private:
    CEngineParts& m_Parts;
    CEngineSends& m_Sends;
    std::array<std::unique_ptr<CPathLinkTable>, 4> m_PathLinks;
    std::unique_ptr<CKeyModes> m_pKeyModes;
    std::unique_ptr<CFaderAutomation> m_pFaders;
    std::unique_ptr<CAutomationKeys> m_pKeys;
};

}  // namespace korvane
