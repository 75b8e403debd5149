#pragma once
// The engine's key modes: at most one of the two automation key modes (1: path links, 2: gangs),
// trim mode (3: fader moves write trims) and the three section links modes (11 EQ, 12 dynamics,
// 13 four-band EQ) is on at a time. SetKeyMode is the one place that switches them: it starts
// and ends trim mode (saving and restoring the paths' automation states, ending the automation
// pass when trims were touched) and reports the mode bits to MixEngine (tag 140, kind 5). The
// desk changes MixEngine reports (reset links or gangs, suspend them, reset the mix values) and
// the automation master lamps are here too.
//
// Runs on the "MainAss" thread only.

#include <array>
#include <functional>
#include <cstdint>

#include "deskengine/engine/AutomationState.h"

namespace korvane {

class CAutomationHost;
class CMixEngineOutlet;
class CConsoleInput;
class CGangStore;
class CPathLinkTable;
struct MixSetupRecord;

class CKeyModes {
public:
    static constexpr int kKeyMode1 = 1;
    static constexpr int kKeyMode2 = 2;
    static constexpr int kTrimMode = 3;
    static constexpr int kAllOff = 10;
    static constexpr int kEqLinks = 11;
    static constexpr int kDynLinks = 12;
    static constexpr int kEq4Links = 13;

    struct Parts {
        CAutomationHost& host;
        // Where the tags go.
        CMixEngineOutlet& mixEngine;
        CConsoleInput& input;
        MixSetupRecord& mixSetup;
        CGangStore& gangStore;
        // Tables A, B, D, C in the engine's order.
        std::array<std::reference_wrapper<CPathLinkTable>, 4> pathLinks;
        int pathCount = 76;
        // Lands the fader moves still waiting for MixEngine's answer, in the order they came
        // (CFaderAutomation::ApplyHeldMoves; the fader part is made over the key modes).
        std::function<void()> applyHeldMoves;
    };

    // automation: the engine's shared automation flags (trim mode, the trim write code, the master
    // modes, the prearm flag and MixEngine's run state).
    CKeyModes(Parts parts, AutomationState& automation);

    void SetKeyMode(int kind, std::uint8_t current);
    void SendKeyModeBits();
    void SetOtherKeyMode(int value, bool active);
    void RefreshKeyModeLamps();
    void OnDeskChange(std::uint8_t code);
    void RefreshAutoMasterLamps();
    void MarkAllSelChanged();
    void MarkPathChanged(int path, int kind);

    // The flag of a kind (1, 2, 3, 11, 12, 13); 0 for any other kind.
    std::uint8_t Flag(int kind) const;
    bool IsTrimMode() const { return m_Automation.trimMode != 0; }
    bool IsKeyMode1() const { return m_bKeyMode1; }
    bool IsKeyMode2() const { return m_bKeyMode2; }
    bool AnyLinksMode() const { return Links()[0] != 0 || Links()[1] != 0 || Links()[2] != 0; }
    // The selection leaving a section's mode switches that section's links mode (kind 11, 12 or
    // 13) off; the lamps and mode bits are the key mode's own toggle's.
    void LeaveLinksMode(int kind);
    // Resets of the desk reset: every mode off, the other key mode 1.
    void Reset();
    // Path-link table A back to every element its own ring with its suspend off, and every gang
    // cleared and its clear sent to MixEngine (desk changes 3 and 7, the 8T groups' link reset).
    void ResetLinksAndGangs();

    // EQ, four-band EQ and dynamics links modes (kinds 11, 13, 12).
    const std::array<std::uint8_t, 3>& Links() const { return m_LinksModeFlags; }
    int OtherKeyMode() const { return m_nOtherKeyMode; }
    // Toggled by MixEngine's mode result 2, cleared by an undone pass.
    bool ModeBitsToggle() const { return m_bModeBitsToggle; }
    void SetModeBitsToggle(bool on) { m_bModeBitsToggle = on; }
    // The prearm flag (a status option) as the shared flags hold it.
    std::uint8_t Prearm() const { return m_Automation.prearm; }

private:
    std::uint8_t* LinksFlag(int kind);
    void ResetTableA();
    void ResetGangs();

    Parts m_Parts;
    AutomationState& m_Automation;
    bool m_bKeyMode1 = false;
    bool m_bKeyMode2 = false;
    std::int32_t m_nOtherKeyMode = 1;
    bool m_bKeyModeActive = false;
    bool m_bModeBitsToggle = false;
    // The EQ, four-band EQ and dynamics links modes, which the selection parts read.
    std::array<std::uint8_t, 3> m_LinksModeFlags{};
};

}  // namespace korvane
