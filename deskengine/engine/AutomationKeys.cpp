/*
 * Turns key events of the centre section and the strips into automation modes, run commands, strip
 * selections and links modes. Master keys act mostly on release, looking at which other keys are
 * still held, and a shared flag keeps the second release of a two-key combination from setting a
 * mode of its own. The three select handlers work together through the console input: each records
 * its held path there, whichever key comes second performs the combination, and a toggled flag
 * makes the strip select's release do nothing more. Results leave through the host, the MixEngine
 * outlet, the key modes and the optional selection parts. Key state is kept in plain members
 * without locking, so the handlers must stay on one thread.
 */
#include "deskengine/engine/AutomationKeys.h"

#include <fmt/printf.h>

#include "common/wire/AutomationTags.h"
#include "deskengine/engine/AutomationHost.h"
#include "deskengine/engine/MixEngineOutlet.h"
#include "deskengine/engine/AutomationState.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/DeskSettings.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/engine/RevLink.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/EngineLog.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {


void LogBoth(const char* text) {
    TraceLine(text);
    EngineEventLog().LogInformation(text);
}

// Panel types as they arrive in byte 3 of a select message. A rev/aux panel shifts the selection
// target, and a channel panel offers its key to the gangs first.
constexpr int kRevAuxPanel = 6;
constexpr int kChannelPanel = 1;

// The section of a links mode's interrogate flags.
CSelectionModes::Section LinksSection(int kind) {
    // Any kind other than the two EQ kinds falls through to dynamics, so pass only links kinds.
    return kind == CKeyModes::kEqLinks    ? CSelectionModes::kEqSection
           : kind == CKeyModes::kEq4Links ? CSelectionModes::kEq4Section
                                          : CSelectionModes::kDynSection;
}

}  // namespace

// Parts is copied, but its references and pointers still lead to the caller's objects, which must
// outlive this one. The desk settings stay a reference, so later changes to the eight-track
// enables are seen.
CAutomationKeys::CAutomationKeys(Parts parts, AutomationState& automation, const DeskSettings& desk)
    : m_Parts(parts), m_Automation(automation), m_Desk(desk) {}

bool CAutomationKeys::Shift() const { return m_Parts.input.IsAutoShift(); }

// The master keys use mode 7 for Play, 8 for Rec, 9 for Rec with Play, 10 for Rec with Glide and
// 11 for Glide alone.
void CAutomationKeys::SetAll(int mode) {
    // The automation control stores the master mode (or none, when the same mode comes again).
    m_Parts.host.SetAllPathModes(mode, Shift() ? 1 : 0, 0);
}

void CAutomationKeys::SendFunctionKey(int code, bool pressed) {
    // Code 5 pressed gives 1, FF, FF, 1, 5, 1 (the FFs in hex); its release differs only in the
    // last byte, 0. The tag is encoded within the next statement, while this local array is still
    // alive.
    const std::uint8_t block[] = {1, 0xFF, 0xFF, 1, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(pressed ? 1 : 0)};
    m_Parts.mixEngine.SendTag(AutomationTags::encode(RecordTag::autom_to_pc_function_key, {6, 6, std::span<const std::uint8_t>(block)}));
}

// --- the master keys ----------------------------------------------------------------------------

void CAutomationKeys::OnAutomationMaster(int button, bool pressed) {
    // Example of a combination: with Rec and Play both down, releasing Play finds Rec held, sets
    // mode 9 and raises m_bMasterComboTaken. Releasing Rec then finds Play up and the flag raised,
    // so it only lowers the flag; without it, mode 8 would overwrite mode 9 at once.
    CConsoleInput& input = m_Parts.input;
    CKeyModes& modes = m_Parts.keyModes;
    const bool rec = input.IsKeyboardButtonHeld(kRecKey);
    const bool play = input.IsKeyboardButtonHeld(kPlayKey);
    const bool trim = input.IsKeyboardButtonHeld(kTrimKey);
    const bool glide = input.IsKeyboardButtonHeld(kGlideKey);
    const bool shift = Shift();
    switch (button) {
    case kRecKey:
        LogBoth("MAut_rec");
        if (pressed) return;
        // Glide is tested before Play, so with all three keys down Rec's release picks the Glide
        // combination. With shift no mode is set, but the combination still counts as taken, so
        // Glide's own release won't set mode 11 even if shift has been let go by then.
        if (glide) {
            if (!shift) SetAll(10);
            m_bMasterComboTaken = true;
        } else if (play) {
            SetAll(9);
            m_bMasterComboTaken = true;
        } else if (m_bMasterComboTaken) {
            m_bMasterComboTaken = false;
        } else {
            SetAll(8);
        }
        LogTwoValues("Console in Prearm:", modes.Prearm(), "", 0);
        break;
    case kPlayKey:
        LogBoth("MAut_play");
        if (pressed) return;
        if (rec) {
            SetAll(9);
            m_bMasterComboTaken = true;
        } else if (m_bMasterComboTaken) {
            m_bMasterComboTaken = false;
        } else {
            SetAll(7);
        }
        break;
    case kGlideKey: {
        LogBoth("MAut_glide");
        // The press only lights the lamp, on the panel and in the console input's record of it;
        // the work is done on release.
        if (pressed) {
            m_Parts.host.SendKeyboardLamp(9, 1);
            input.SetKeyboardLampState(9, 1);
            return;
        }
        // Kept from before the calls below, which may change key mode 2. A release that found the
        // mode on is used up by it and must not set an automation mode as well.
        const bool mode2WasOn = modes.IsKeyMode2();
        if (!shift) {
            if (mode2WasOn) modes.SetKeyMode(CKeyModes::kKeyMode2, 1);
        } else if (!modes.IsTrimMode()) {
            modes.SetKeyMode(CKeyModes::kKeyMode2, modes.IsKeyMode2());
        }
        if (!mode2WasOn) {
            if (rec) {
                if (!shift) SetAll(10);
                m_bMasterComboTaken = true;
            } else if (trim) {
                // Trim held: the glide only changed the key mode.
            } else if (m_bMasterComboTaken) {
                m_bMasterComboTaken = false;
            } else {
                LogBoth("MGlide released");
                if (!shift) SetAll(11);
            }
        }
        // The press lit lamp 9 and no line of this case puts it out; what the master lamps show
        // after the release is left to this refresh.
        modes.RefreshAutoMasterLamps();
        break;
    }
    case kTrimKey: {
        LogBoth("MAut_trim");
        // On release this call is made for its effect on key mode 1 as well as for the shift
        // state, so it must run even when the condition below fails.
        const bool trimShift = pressed ? shift : EndKeyMode1(false);
        // Needs a release without shift or Glide while automation is filing, and the console input
        // must still report Trim as held at that moment. The mode number is passed back unchanged;
        // only the second argument flips, to the opposite of trim mode.
        if (!trimShift && !pressed && trim && !glide && m_Parts.host.IsAutomationFiling())
            modes.SetOtherKeyMode(modes.OtherKeyMode(), !modes.IsTrimMode());
        break;
    }
    default:
        LogValue("Unknown master: ", button);
        break;
    }
}

// With shift or force the mode's present flag is handed to SetKeyMode, unless trim mode is on or
// table A is suspended. Otherwise the call is made only if the mode is on. The result is the shift
// state, not whether anything changed: a forced call without shift returns false.
bool CAutomationKeys::EndKeyMode1(bool force) {
    CKeyModes& modes = m_Parts.keyModes;
    const bool shift = Shift();
    if (shift || force) {
        const bool suspended = m_Parts.tableA.IsSuspended();
        if (!modes.IsTrimMode() && !suspended) modes.SetKeyMode(CKeyModes::kKeyMode1, modes.IsKeyMode1());
    } else if (modes.IsKeyMode1()) {
        modes.SetKeyMode(CKeyModes::kKeyMode1, 1);
    }
    return shift;
}

void CAutomationKeys::OnAutomationRunKey(bool pressed) {
    CAutomationHost& host = m_Parts.host;
    // MixEngine's run state and the host's own run are separate facts. Both are read before
    // anything is sent, so the choice below rests on the state at the moment of the press.
    const std::uint8_t run = m_Automation.mixEngineRun;
    const bool running = host.IsAutoRunning();
    const auto sendRun = [&mixEngine = m_Parts.mixEngine](int flag) {
        mixEngine.SendTag(AutomationTags::encode(RecordTag::autom_automation_run, {flag}));
    };
    if (pressed) {
        if (Shift()) {
            // Any nonzero mode switches to 0, and 0 to 1. With selection events present the switch
            // goes through them, and this method doesn't write autoMode itself.
            const std::uint8_t on = m_Automation.autoMode == 0 ? 1 : 0;
            if (m_Parts.events != nullptr)
                m_Parts.events->SetKeyboardLamps(on);
            else
                m_Automation.autoMode = on;
        } else if (m_Automation.autoMode != 0) {
            // With the automation mode on, the key first gets MixEngine running and only then
            // starts or aborts the pass: run 0 sends flag 1, a later press starts the pass, and
            // the next one aborts it.
            if (run == 0)
                sendRun(1);
            else if (running)
                host.AbortAutomationRun();
            else
                host.RunAutomation();
        } else {
            // With the mode off the key toggles MixEngine's run. A pass still going is aborted
            // before the stop goes out: run 1 with a pass on gives the abort, then flag 0.
            if (run != 0 && running) host.AbortAutomationRun();
            sendRun(run == 0 ? 1 : 0);
        }
    }
    // Outside the test, so press and release both send the key mode bits; a release does nothing
    // else.
    m_Parts.keyModes.SendKeyModeBits();
}

void CAutomationKeys::OnAutoMixStep(int, bool pressed) {
    CConsoleInput& input = m_Parts.input;
    const bool shift = Shift();
    int code = 5;
    if (!shift) {
        LogBoth("Aut_mix_plus");
        m_Parts.host.SetMixStepKey(false, pressed);
    } else {
        LogBoth("Aut_mix_minus");
        m_Parts.host.SetMixStepKey(true, pressed);
        code = 6;
    }
    // Outside trim mode the key is MixEngine's function key 5, or 6 with shift, and lamp 11 is lit
    // while it is down. In trim mode neither is sent: the direction set above is already in place
    // when the nudge starts or stops.
    if (!m_Parts.keyModes.IsTrimMode()) {
        SendFunctionKey(code, pressed);
        m_Parts.host.SendKeyboardLamp(11, pressed ? 1 : 0);
        input.SetKeyboardLampState(11, pressed ? 1 : 0);
    } else {
        m_Parts.host.StartNudge(pressed);
    }
}

// --- the select keys ------------------------------------------------------------------------------

void CAutomationKeys::OnSelButton(const ConsoleMessage& message) {
    CConsoleInput& input = m_Parts.input;
    // Bytes 2, 3 and 5 (path, panel type, pressed) are read below, so anything shorter than six
    // bytes is dropped.
    if (message.size() < 6) return;
    const int path = message[2];
    const int panelType = message[3];
    const bool pressed = message[5] > 0;
    if (path >= CConsoleInput::kPathCount) return;
    // Path 3 on a rev/aux panel aims at 11; on other panels the target is the path itself.
    const int target = panelType == kRevAuxPanel ? path + 8 : path;
    // A result of 1 means the gangs used the key. Leaving here keeps that press out of the hold
    // and double-press times.
    if (panelType == kChannelPanel && m_Parts.faders.GangSelect(path, kChannelPanel, 1, pressed) == 1)
        return;
    const std::uint32_t now = platform::tickCount();
    // Seeds the last path on the first event, so that the marks at the end name a real path and
    // not -1.
    if (m_bFirstSelect) {
        m_bFirstSelect = false;
        m_dwSelReleaseTime = now;
        m_nLastSelectedPath = path;
    }
    if (pressed) {
        TraceLine(fmt::sprintf("Sel Press:%d\n", path));
        input.SetSelHeldPath(path);
        // The old press time has to move over before it is overwritten, as the double-press test
        // measures from press to press.
        m_dwSelPreviousPressTime = m_dwSelPressTime;
        m_dwSelPressTime = now;
    } else {
        TraceLine(fmt::sprintf("Sel Release:%d\n", path));
        m_dwSelReleaseTime = now;
        input.SetSelHeldPath(-1);
    }
    CSelectionEvents* events = m_Parts.events;
    // A combination has already acted on this key, so its release must not select again. With the
    // eight-track key of path 3 held, pressing select 3 picks the routing page and raises the
    // flag; releasing select 3 comes here, lowers it and selects nothing.
    if (input.IsToggledLocalSel()) {
        TraceLine("m_bToggledLocalSel");
        input.SetToggledLocalSel(false);
    } else if (pressed) {
        if (input.Held8TSelectPath() == path) {
            TraceLine("SetSelRoutingPath");
            input.SetToggledLocalSel(true);
            if (events != nullptr) events->SelectRoutingPath(path, target);
        } else if (input.LocalSelPath() == path) {
            TraceLine("ORDPressed");
            input.SetToggledLocalSel(true);
            if (events != nullptr) events->SelectOrdPath(path);
        }
    } else {
        // Unsigned subtraction stays right when the tick counter wraps: pressed at FFFFFF00 and
        // released at 00000100 (hex) gives 512.
        const std::uint32_t held = m_dwSelReleaseTime - m_dwSelPressTime;
        // All ones means there was no earlier press, so the first press can't pass for the second
        // of a pair.
        const bool hadPrevious = m_dwSelPreviousPressTime != ~std::uint32_t{0};
        // kLongPressMs is 88,888,888, more than 24 hours in milliseconds, so ordinary holds,
        // however slow, go on to the double and single press tests.
        if (held > kLongPressMs) {
            TraceLine("Long press");
            if (m_Parts.modes != nullptr) m_Parts.modes->SetSelectedStrip(-1);
            TraceLine("ConsoleSolMode");
        } else if (hadPrevious && m_dwSelPressTime - m_dwSelPreviousPressTime < kDoublePressMs) {
            // Presses at 1000 and 1300 are 300 apart and land here; at 1000 and 1400 they don't,
            // as the limit is exclusive. The action waits for the second release, by which time
            // the first release has normally made its single selection.
            TraceLine("Dyn mode");
            if (events != nullptr) {
                if (panelType == kRevAuxPanel)
                    events->SelectRoutingPath(path, 2 * (path % 64) + 65);
                else
                    events->OnDynSelect(path);
            }
        } else {
            TraceLine("release");
            // Rev/aux codes come in pairs: path 3 gives 70 for a single press and 71 for a double
            // one.
            const int code = panelType == kRevAuxPanel ? 2 * (path % 64) + 64 : target;
            CSelectionModes* modes = m_Parts.modes;
            const int mode = modes != nullptr ? modes->GetSelMode() : 0;
            const int revPosition = m_Parts.revLink != nullptr ? m_Parts.revLink->GetPosition() : -1;
            const int sectionStrip = modes != nullptr ? modes->SectionStrip() : -1;
            bool selected = false;
            // Decides whether this strip is the one already shown. In mode 7 that depends on the
            // Rev link's position: for path 3 on a rev/aux panel 70, 71 and 11 all count. Modes
            // 12, 1 and 2 compare the section strip instead, and in other modes nothing counts as
            // selected.
            if (mode == 7)
                selected = revPosition == code ||
                           (panelType == kRevAuxPanel && (revPosition == 2 * (path % 64) + 65 || revPosition == path + 8));
            else if (mode == 12 || mode == 1 || mode == 2)
                selected = path == sectionStrip;
            // Pressing the strip that is already selected switches the selection off.
            if (selected) {
                if (modes != nullptr) modes->SetSelMode(0, false, false);
            } else if (panelType == kRevAuxPanel) {
                if (events != nullptr) events->SelectRoutingPath(path, code);
            } else {
                TraceLine("EQ MODE\n");
                if (events != nullptr) events->OnEqSelect(path);
            }
        }
    }
    // Both the new path and the one selected before are marked, so the old select lamp is
    // refreshed too. This also runs for events that a combination used up.
    m_Parts.host.MarkChanged(ChangeKind::ChannelSelectStates, path);
    m_Parts.host.MarkChanged(ChangeKind::ChannelSelectStates, m_nLastSelectedPath);
    TraceLine(fmt::sprintf("Update Sel %d %d\n", path, m_nLastSelectedPath));
    // Must stay after the marks, which still need the old path, and waits for the release so that
    // the press marks the old path as well.
    if (!pressed) m_nLastSelectedPath = path;
}

void CAutomationKeys::On8TSelButton(const ConsoleMessage& message) {
    CConsoleInput& input = m_Parts.input;
    if (message.size() < 6) return;
    const int path = message[2];
    const int panelType = message[3];
    const int button = message[4];
    const bool pressed = message[5] > 0;
    if (path >= CConsoleInput::kPathCount) return;
    const int target = panelType == kRevAuxPanel ? path + 8 : path;
    if (pressed) {
        input.Hold8TSelect(path, platform::Clock::instance().uptimeMs());
    } else {
        input.Release8TSelect();
    }
    // The combination in the other order: select was down first. It returns before the eight-track
    // bits, so they are left alone.
    if (pressed && input.SelHeldPath() == path) {
        input.SetToggledLocalSel(true);
        TraceLine("8t m_bToggledLocalSel");
        if (m_Parts.events != nullptr) m_Parts.events->SelectRoutingPath(path, target);
        return;
    }
    if (button != 4 || m_Parts.revLink == nullptr || m_Parts.revLink->m_b8TRouting == 0) return;
    const int bank = path / 8;
    // Only paths 0-63 have a bit, since the array holds eight banks of eight. Path 19 is bank 2,
    // mask 8.
    if (bank >= 8) return;
    const std::uint8_t bit = static_cast<std::uint8_t>(1 << (path % 8));
    std::uint8_t& select = m_EightTrackSelect[static_cast<std::size_t>(bank)];
    const bool enabled = (m_Desk.eightTrackEnable[static_cast<std::size_t>(bank)] & bit) != 0;
    // For a path enabled for eight-track routing the bit follows the key, and its levels are
    // marked for refresh. Otherwise the bit is only cleared, so one left over from when the path
    // was enabled doesn't linger.
    if (enabled) {
        select = static_cast<std::uint8_t>(pressed ? select | bit : select & ~bit);
        m_Parts.host.MarkChanged(ChangeKind::RoutingLevels, path);
    } else {
        select = static_cast<std::uint8_t>(select & ~bit);
    }
}

void CAutomationKeys::OnLocalSelButton(const ConsoleMessage& message) {
    CConsoleInput& input = m_Parts.input;
    if (message.size() < 6) return;
    const int path = message[2];
    const bool pressed = message[5] != 0;
    // Recorded on press and set to -1 on release, so that OnSelButton can recognise the
    // combination when the select key comes second; the test below covers the other order.
    input.SetLocalSelPath(pressed ? path : -1);
    if (pressed && input.SelHeldPath() == path) {
        input.SetToggledLocalSel(true);
        TraceLine("8t m_bToggledLocalSel");
        if (m_Parts.events != nullptr) m_Parts.events->SelectOrdPath(path);
    }
}

// --- the section links keys -------------------------------------------------------------------------

int CAutomationKeys::EqLinksKey(int key, int state) { return LinksKey(CKeyModes::kEqLinks, 1, key, state); }
// Both EQ kinds belong to selection mode 1 and dynamics to mode 2; LinksKey ends a links mode
// found on outside its selection mode.
int CAutomationKeys::Eq4LinksKey(int key, int state) { return LinksKey(CKeyModes::kEq4Links, 1, key, state); }
int CAutomationKeys::DynLinksKey(int key, int state) { return LinksKey(CKeyModes::kDynLinks, 2, key, state); }

void CAutomationKeys::ClearInterrogateFlags(int kind) {
    if (m_Parts.modes == nullptr) return;
    // Marks are made only when ClearInterrogate reports true, which spares the panels a refresh of
    // all strips for nothing.
    if (!m_Parts.modes->ClearInterrogate(LinksSection(kind))) return;
    m_Parts.host.MarkAllChanged(ChangeKind::FaderSelectStates);
    m_Parts.host.MarkAllChanged(ChangeKind::ChannelSelectStates);
}

// Works in two steps: the key is handled first, then the result is checked against the selection
// mode. Interrogate follows both press and release, while the other keys act on release only.
int CAutomationKeys::LinksKey(int kind, int selectionMode, int key, int state) {
    CKeyModes& keyModes = m_Parts.keyModes;
    CSelectionModes* modes = m_Parts.modes;
    const CSelectionModes::Section section = LinksSection(kind);
    const auto markAll = [this] {
        m_Parts.host.MarkAllChanged(ChangeKind::FaderSelectStates);
        m_Parts.host.MarkAllChanged(ChangeKind::ChannelSelectStates);
    };
    if (key == kInterrogateKey && modes != nullptr) {
        modes->Interrogate(section, state != 0);
        markAll();
    } else if (key == kLinksKey && state == 0) {
        // A links mode that is on can be ended even in trim mode, but one that is off can't be
        // started there. SetKeyMode is given the present flag, not the wanted one.
        const std::uint8_t flag = keyModes.Flag(kind);
        if (flag != 0)
            keyModes.SetKeyMode(kind, flag);
        else if (!keyModes.IsTrimMode())
            keyModes.SetKeyMode(kind, flag);
    } else if (key != kInterrogateKey && key != kLinksKey && state == 0) {
        // The release of any other key ends the links mode; a key of -1 with state 0 takes this
        // way too.
        if (keyModes.Flag(kind) != 0) keyModes.SetKeyMode(kind, 1);
    }
    // Without the selection part the mode is taken to match, so only a key of -1 can still end an
    // EQ links mode in the test below.
    const int mode = modes != nullptr ? modes->GetSelMode() : selectionMode;
    // With the wrong selection mode, or a key of -1 for the EQ kinds, the links mode is ended. If
    // it was already off, leftover interrogate flags are cleared instead, including one that this
    // same call has just set.
    if (mode != selectionMode || (kind != CKeyModes::kDynLinks && key == -1)) {
        if (keyModes.Flag(kind) != 0) {
            keyModes.SetKeyMode(kind, 1);
        } else if (modes != nullptr && modes->ClearInterrogate(section)) {
            markAll();
        }
    }
    return keyModes.Flag(kind);
}

}  // namespace korvane
