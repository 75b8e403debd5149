#pragma once
// The strip operations behind the faders and strip switches when the engine works with
// MixEngine: a fader move becomes a level or a trim, spread over the strip's path links and
// sent as tag 13 (record_event); a fader touch becomes tag 15 (record_touch) and decides what
// the trim becomes when the fader is let go; the cut, solo and knob switches toggle their mix
// values with touch tags around them; the gang key selects, joins and leaves gangs or works on
// the path links, by the key mode. Values MixEngine replays come back through SetMixValue. A
// decision that depends on MixEngine's view of a control asks it through the MixEngine outlet
// (its read-mode, meta-mode and null questions), whose answers come in a later pass.
//
// Paths, sections and parameters from a message or from MixEngine are checked before use:
// values outside the mix setup are ignored.
//
// Runs on the "MainAss" thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "deskengine/engine/AutomationHost.h"
#include "deskengine/engine/AutomationState.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/MixEngineOutlet.h"

namespace korvane {

class CAutomationHost;
class CGangStore;
class CKeyModes;
class CPathLinkTable;
class ConsoleMessage;
struct MixSetupRecord;
class CPluginLink;

class CFaderAutomation {
public:
    static constexpr int kPathCount = 76;
    static constexpr int kFlagPaths = 132;

    struct Parts {
        CAutomationHost& host;
        // The tags and the read-mode, meta-mode and null questions.
        CMixEngineOutlet& mixEngine;
        CConsoleInput& input;
        // The DAW plug-in link a plug-in channel's strip touch goes to; none: it goes nowhere.
        CPluginLink* pluginLink = nullptr;
        MixSetupRecord& mixSetup;
        CGangStore& gangStore;
        CKeyModes& keyModes;
        // Tables A, B, D, C.
        std::array<std::reference_wrapper<CPathLinkTable>, 4> pathLinks;
        // The EQ and dynamics sections' strips (section 1 link keys join to them); -1 none.
        std::function<int()> eqStrip;
        std::function<int()> dynStrip;
        int pathCount = kPathCount;
    };

    // automation: the engine's shared automation flags (the status options: cut toggle, linked
    // knob switches, trim reference).
    CFaderAutomation(Parts parts, const AutomationState& automation);

    void SetMixValue(std::uint32_t address, std::int16_t value);
    void StorePathValue(int path, int section, int parameter, int value);
    // A fader move asks MixEngine the control's read mode and is held until the answer comes;
    // moves of the same fader meanwhile only change the held level. The answer applies it
    // (ApplyMove); a touch let go first applies it as MixEngine's last answer says, and so does a
    // gang or link key for every held move, so that moves made before a gang is changed land
    // before the change, as they came.
    void MovePathValue(int path, int section, int level, int panelType);
    // Whether a move of the fader waits for MixEngine's answer.
    bool IsMoveHeld(int path, int section) const;
    // Every held move, in the order the faders' moves came, as MixEngine's last answers say (also
    // before a desk change re-forms the links or the gangs, CKeyModes).
    void ApplyHeldMoves();
    void ApplyValueDelta(int path, int section, int parameter, int delta, bool isMoved, bool writeTrim, int level,
                         int panelType);
    void SetControlValue(int path, int section, int parameter, int value, bool notify);
    void OnFaderTouch(const ConsoleMessage& message);
    void TouchPath(int path, int section, bool pressed, bool isTouched);
    void OnMuteButton(const ConsoleMessage& message);
    void CutGang(int path, int section, bool pressed);
    void SetPathCut(int path, int section, int value, int touchState, bool force);
    void MarkGangCutPending(int path, int section);
    void OnSoloButton(const ConsoleMessage& message);
    void OnKnobSwitch(int path, int section, int parameter, int state, bool forced, int value);
    void OnGangButton(const ConsoleMessage& message);
    // 0 when the key went to MixEngine as a function key, else 1.
    int GangSelect(int path, int panelType, int section, bool pressed);
    void OnFaderStatusButton(const ConsoleMessage& message);
    void SetGangControlMode(int path, int section, int which);

    // Whether the path's fader of the section (0 or 1) counts as touched for its touch lamp: a
    // plug-in channel's own or latched touch; without automation its own touch; with automation
    // its own touch, a touched member of its gang (while the gang store does not hold) or a touch
    // a linked strip took (while path-link table A is followed).
    bool IsGangedPathSet(int path, int section) const;

    // The knob switch's panel button for a control of the path; -1 none.
    static int KnobSwitchButton(int path, int section, int parameter);

    // Whether the path's cut key of the section (0 or 1) is held; false outside the table.
    bool IsCutHeld(int path, int section) const {
        return path >= 0 && path < kFlagPaths && (section == 0 || section == 1) &&
               m_CutHeld[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)] != 0;
    }

    std::array<std::array<std::uint8_t, 2>, kFlagPaths> m_CutHeld{};
    std::array<std::array<std::uint8_t, 2>, kFlagPaths> m_CutPending{};
    std::array<std::array<std::int16_t, 264>, 2> m_TouchStartLevel{};

private:
    struct HeldMove {
        int level;
        int panelType;
        std::uint64_t order;  // when the fader's first held move came
    };
    void ApplyMove(int path, int section, int level, int panelType, CMixEngineOutlet::ReadModeAnswer answer);
    // The held move of the fader, applied as the answer says.
    void ApplyHeldMove(int path, int section, CMixEngineOutlet::ReadModeAnswer answer);
    std::int16_t& Value(int path, int section, int parameter);
    bool ValidFader(int path, int section) const;
    int AutoState(int path, int section) const;
    bool Running() const;
    bool MetaHold() const;
    void SendTag(const ByteArray& message);
    void Event(int path, int section, int parameter, int value, int flag);
    void Touch(int path, int section, int control, int state);
    bool HasGang(int path, int section) const;
    CPathLinkTable& TableA() const { return m_Parts.pathLinks[0]; }
    // Whether table A has a ring through the element and is followed (not suspended).
    bool RingFollowed(int element) const;
    void MarkChanged(int changeSet, int path);

    Parts m_Parts;
    const AutomationState& m_Automation;
    // By path and section: the move that waits for MixEngine's read mode.
    std::map<std::pair<int, int>, HeldMove> m_HeldMoves;
    std::uint64_t m_nHeldOrder = 0;
};

}  // namespace korvane
