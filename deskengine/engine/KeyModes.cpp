/*
 * Holds which key mode is on and turns a key press or a desk change into flags, lamps and
 * MixEngine tags. SetKeyMode ends the old mode, clears the flags, sets at most one, then refreshes
 * lamps and reports the mode bits. OnDeskChange runs the resets and suspends, and calls back into
 * SetKeyMode when a suspend has to end a mode. Trim mode lives in the shared AutomationState while
 * the other flags are members here, so code that clears the modes must clear both places.
 */
#include "deskengine/engine/KeyModes.h"

#include <memory>

#include "common/wire/AutomationTags.h"
#include "deskengine/engine/AutomationHost.h"
#include "deskengine/engine/MixEngineOutlet.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/FrontPanelUpdate.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

CKeyModes::CKeyModes(Parts parts, AutomationState& automation)
    : m_Parts(parts),
      m_Automation(automation) {}

// The slots are not in the order of the kinds: 11 maps to slot 0, 13 to slot 1 and 12 to slot 2,
// so kind minus 11 would swap dynamics and four-band EQ. Any other kind gives null, which callers
// test before writing.
std::uint8_t* CKeyModes::LinksFlag(int kind) {
    switch (kind) {
    case kEqLinks:
        return &m_LinksModeFlags[0];
    case kEq4Links:
        return &m_LinksModeFlags[1];
    case kDynLinks:
        return &m_LinksModeFlags[2];
    default:
        return nullptr;
    }
}

std::uint8_t CKeyModes::Flag(int kind) const {
    switch (kind) {
    case kKeyMode1:
        return m_bKeyMode1;
    case kKeyMode2:
        return m_bKeyMode2;
    case kTrimMode:
        return m_Automation.trimMode;
    case kEqLinks:
        return Links()[0];
    case kEq4Links:
        return Links()[1];
    case kDynLinks:
        return Links()[2];
    default:
        return 0;
    }
}

// Clears state only. Unlike SetKeyMode(kAllOff, 0), it sends no mode bits, refreshes no lamps and
// does not restore the automation states trim mode saved.
void CKeyModes::Reset() {
    m_bKeyMode1 = m_bKeyMode2 = false;
    m_Automation.trimMode = 0;
    m_LinksModeFlags.fill(0);
    m_nOtherKeyMode = 1;
    m_bKeyModeActive = false;
}

void CKeyModes::LeaveLinksMode(int kind) {
    if (std::uint8_t* flag = LinksFlag(kind)) *flag = 0;
}

// current is the mode's state before the press, so 0 switches it on and anything else leaves all
// modes off: (kKeyMode1, 0) turns key mode 1 on, (kKeyMode1, 1) turns it off. kAllOff matches no
// flag below, so it clears everything whatever current is.
void CKeyModes::SetKeyMode(int kind, std::uint8_t current) {
    CAutomationHost& host = m_Parts.host;
    LogTwoValues("Desk mode;", kind, " State;", current);
    // Only entering trim mode can be refused. The check comes before any flag is touched, so after
    // a refusal the mode that was on stays on, and the mode bits sent back are the unchanged ones.
    if (kind == kTrimMode && current == 0) {
        const bool can = host.CanStartTrim();
        LogValue("CAN CHANGE:", can ? 1 : 0);
        if (!can) {
            m_Parts.mixEngine.SendTag(AutomationTags::encode(RecordTag::autom_to_pc_select_trim_state, {-1, 0, 0}));
            SendKeyModeBits();
            return;
        }
    }
    for (CPathLinkTable& table : m_Parts.pathLinks) table.ForgetLastTouched();
    m_Parts.gangStore.ForgetLastTouched();
    // Trim mode has to be ended before its flag is cleared below, and this also runs when the
    // press selects a different mode. Touched trims end the automation run; untouched ones only
    // need the paths' saved modes back.
    if (m_Automation.trimMode != 0) {
        m_Automation.trimWriteCode = 3;
        const bool dirty = host.AnyTrimTouched();
        LogValue("ff_trim_dirty;", dirty ? 1 : 0);
        if (dirty)
            host.AbortAutomationRun();
        else
            host.RestoreAutoModes();
    }
    // Clearing everything first and then setting at most one flag is what keeps the modes
    // exclusive.
    m_bKeyMode1 = m_bKeyMode2 = false;
    m_Automation.trimMode = 0;
    m_LinksModeFlags.fill(0);
    const bool on = current == 0;
    if (kind == kKeyMode1) m_bKeyMode1 = on;
    if (kind == kKeyMode2) m_bKeyMode2 = on;
    if (kind == kTrimMode) m_Automation.trimMode = on;
    if (std::uint8_t* flag = LinksFlag(kind)) *flag = on;
    // Only trim mode sets this here; while it is set, desk change 0 is ignored.
    m_bKeyModeActive = m_Automation.trimMode != 0;
    RefreshKeyModeLamps();
    // The flag was cleared above, so it is set here only when this call has just entered trim
    // mode.
    if (m_Automation.trimMode != 0) {
        m_Automation.trimWriteCode = 3;
        LogValue("Enter TRIM MODE;", 3);
        host.EnterTrimStates();
        host.SendActiveTrimPaths();
    }
    SendKeyModeBits();
}

// Packs the modes into one byte: bit 0 key mode 1, bit 1 key mode 2, bit 2 the toggle, bit 4
// prearm, bit 6 the run state. Key mode 2 with a run state of 1 gives 2 + 64 = 66. Trim and links
// modes are not in it.
void CKeyModes::SendKeyModeBits() {
    const auto bit = [](std::uint8_t flag, int n) {
        // The flag is read as signed, so values from 128 up count as off: 200 becomes -56 and
        // gives no bit.
        return static_cast<std::uint8_t>(static_cast<std::int8_t>(flag) > 0 ? 1 << n : 0);
    };
    const std::uint8_t run = m_Automation.mixEngineRun;
    const std::uint8_t bits[] = {static_cast<std::uint8_t>(bit(m_bKeyMode1, 0) | bit(m_bKeyMode2, 1) |
                                                           bit(m_bModeBitsToggle, 2) | bit(m_Automation.prearm, 4) | bit(run, 6))};
    m_Parts.mixEngine.SendTag(AutomationTags::encode(RecordTag::autom_generic_command,
                                                     {5, 0, 1, std::span<const std::uint8_t>(bits)}));
}

void CKeyModes::SetOtherKeyMode(int value, bool active) {
    LogTwoValues("othey key mode;", value, " On;", active ? 1 : 0);
    m_nOtherKeyMode = value;
    m_bKeyModeActive = active;
}

void CKeyModes::RefreshKeyModeLamps() {
    CConsoleInput& input = m_Parts.input;
    CAutomationHost& host = m_Parts.host;
    // RefreshAutoMasterLamps writes lamps 8 and 9 too. It stores their state in the console input,
    // and that state is what a lamp returns to when its key mode ends.
    const std::pair<int, bool> lamps[] = {{9, m_bKeyMode2}, {8, m_bKeyMode1}};
    for (const auto& [lamp, flag] : lamps) {
        // The lamp flashes while its mode is on; off, it shows its own state again.
        input.SetLampFlash(lamp, flag);
        if (!flag) host.SendKeyboardLamp(lamp, input.KeyboardLampState(lamp));
    }
    host.SetF1(106, AnyLinksMode() ? 1 : 0);
    MarkAllSelChanged();
}

void CKeyModes::MarkAllSelChanged() {
    m_Parts.host.MarkAllChanged(ChangeKind::FaderSelectStates);
    m_Parts.host.MarkAllChanged(ChangeKind::ChannelSelectStates);
}

void CKeyModes::MarkPathChanged(int path, int kind) {
    // Paths 64-75 pass even when pathCount is smaller: with a pathCount of 48, path 50 is dropped
    // and path 70 is marked.
    if (!((path >= 0 && path < m_Parts.pathCount) || (path >= 64 && path <= 75))) return;
    m_Parts.host.MarkPathChanged(path, kind);
}

void CKeyModes::RefreshAutoMasterLamps() {
    // Lamps 6 record, 7 play, 8 trim, 9 glide.
    std::array<std::uint8_t, 4> on{};
    // Adds the lamps of one master mode: mode 9 sets on[0] and on[1], so lamps 6 and 7 light. Mode
    // 10 lights 6 and 9, but nothing without withGlide; modes outside 7-10 light nothing.
    const auto fromMode = [&on](int mode, bool withGlide) {
        switch (mode) {
        case 7:
            on[1] = 1;
            break;
        case 8:
            on[0] = 1;
            break;
        case 9:
            on[0] = on[1] = 1;
            break;
        case 10:
            if (withGlide) on[0] = on[3] = 1;
            break;
        default:
            break;
        }
    };
    // Auto shift wins over trim mode and shows the second master mode, so the trim lamp is dark
    // while shift is held.
    const bool shift = m_Parts.input.IsAutoShift();
    if (shift)
        fromMode(m_Automation.masterMode[1], false);
    else if (IsTrimMode())
        on[2] = 1;
    else
        fromMode(m_Automation.masterMode[0], true);
    for (int i = 0; i < 4; ++i) {
        const int lamp = 6 + i;
        m_Parts.input.SetKeyboardLampState(lamp, on[static_cast<std::size_t>(i)]);
        m_Parts.host.SendKeyboardLamp(lamp, on[static_cast<std::size_t>(i)]);
        m_Parts.host.PostUpdate(FrontPanelUpdate::KeyboardLamp(lamp), on[static_cast<std::size_t>(i)]);
    }
}

void CKeyModes::ResetTableA() {
    m_Parts.pathLinks[0].get().Reset();
}

void CKeyModes::ResetGangs() {
    m_Parts.gangStore.ResendAllGangs();
}

void CKeyModes::ResetLinksAndGangs() {
    ResetTableA();
    ResetGangs();
}

void CKeyModes::OnDeskChange(std::uint8_t code) {
    LogValue("desk change:", code);
    CAutomationHost& host = m_Parts.host;
    // Marks the paths of the table for resending; used by the changes that alter gangs or mix
    // values.
    const auto markPaths = [&] {
        for (int path = 0; path < m_Parts.pathCount; ++path) {
            host.MarkChanged(ChangeKind::MdacSection0, path);
            host.MarkChanged17(path);
        }
    };
    // A desk change that links, unlinks, holds or releases faders acts after the moves made
    // before it: a move still waiting for MixEngine lands as the gangs and links stood then.
    if (code >= 2 && code <= 7 && m_Parts.applyHeldMoves) m_Parts.applyHeldMoves();
    switch (code) {
    case 0:
        if (m_bKeyModeActive) return;
        // Swaps the other key mode between 1 and 2, but will not go from 1 to 2 while trim mode is
        // on.
        m_nOtherKeyMode = m_nOtherKeyMode == 1 ? (IsTrimMode() ? 1 : 2) : 1;
        SetOtherKeyMode(m_nOtherKeyMode, false);
        RefreshKeyModeLamps();
        break;
    case 2:
        ResetTableA();
        MarkAllSelChanged();
        break;
    case 3:
        ResetLinksAndGangs();
        MarkAllSelChanged();
        break;
    case 4: {
        CPathLinkTable& a = m_Parts.pathLinks[0];
        if (a.IsSuspended() && m_bKeyMode1) SetKeyMode(kAllOff, 0);
        a.ToggleSuspend();
        MarkAllSelChanged();
        break;
    }
    case 5:
        m_Parts.gangStore.ToggleHold();
        if (m_Parts.gangStore.IsHeld() && m_bKeyMode2) SetKeyMode(kAllOff, 0);
        markPaths();
        break;
    case 6:
        ResetGangs();
        MarkAllSelChanged();
        break;
    case 7: {
        // The table's reset ends its suspend, the gangs' resend their hold.
        ResetLinksAndGangs();
        MixSetupRecord& mix = m_Parts.mixSetup;
        // A freshly made record supplies the default values, so no separate list of defaults has
        // to be kept in step with it.
        const std::unique_ptr<MixSetupRecord> defaults = MixSetupRecord::CreateNew();
        for (int path = 0; path < MixSetupRecord::kStripCount; ++path) {
            for (int section = 0; section < MixSetupRecord::kSectionCount; ++section) {
                for (int parameter = 0; parameter < MixSetupRecord::kParameterCount; ++parameter) {
                    auto& value = mix.mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)]
                                                [static_cast<std::size_t>(parameter)];
                    const std::int16_t wanted =
                        defaults->mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)]
                                           [static_cast<std::size_t>(parameter)];
                    // Only values that differ are written and sent, which keeps a reset of a
                    // nearly default desk from sending a tag for each parameter of each path.
                    if (value == wanted) continue;
                    value = wanted;
                    m_Parts.mixEngine.SendTag(AutomationTags::encode(RecordTag::record_event,
                                                                     {path, section, parameter, wanted, 1}));
                }
            }
        }
        MarkAllSelChanged();
        markPaths();
        break;
    }
    default:
        break;
    }
}

}  // namespace korvane
