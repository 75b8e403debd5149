/*
 * Turns fader moves, touches and key presses from the console into mix values and automation tags,
 * and stores the values MixEngine replays. A move is parked until MixEngine answers with the read
 * mode, then applied as a delta to the path or to its whole link ring. Touch releases and gang or
 * link keys first flush parked moves, so that levels are settled before they are used. Held-key
 * and pending-cut flags tie the cut and gang keys together: a cut key still down changes what the
 * gang key and the other cut keys of the ring do. Locally made changes go out as tags, while
 * replayed ones are just stored and marked for refresh.
 */
#include "deskengine/engine/FaderAutomation.h"

#include "deskengine/base/EngineCodes.h"
#include "deskengine/links/PluginLink.h"

#include <algorithm>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "deskengine/engine/AutomationHost.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {

// The default range leaves out -32768; callers that need the full 16-bit range pass both limits.
std::int16_t Clamp(int value, int low = -32767, int high = 32767) {
    return static_cast<std::int16_t>(std::clamp(value, low, high));
}

// Path 72 is not included here, although KnobSwitchButton and GangSelect group it with 64-71.
bool IsEightTrackPath(int path) { return path >= 64 && path <= 71; }

// A path's fader touch (touched) or touch latch of a section, on the console input.
void SetTouch(CConsoleInput& input, bool touched, int path, int section, bool on) {
    if (touched)
        input.SetFaderTouched(path, section, on);
    else
        input.SetTouchLatched(path, section, on);
}

constexpr int kSmallFader = 1;  // panel type 1 (Channel/BP) moves the small fader
constexpr int kEqPanel = 2;
constexpr int kEq4Panel = 13;

}  // namespace

CFaderAutomation::CFaderAutomation(Parts parts, const AutomationState& automation)
    : m_Parts(parts), m_Automation(automation) {}

// --- helpers ------------------------------------------------------------------------------------

std::int16_t& CFaderAutomation::Value(int path, int section, int parameter) {
    return m_Parts.mixSetup.mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)]
                                      [static_cast<std::size_t>(parameter)];
}

// The path count in use may be below or above the size of the tables, so the smaller of the two is
// the limit.
bool CFaderAutomation::ValidFader(int path, int section) const {
    return path >= 0 && path < std::min(m_Parts.pathCount, kPathCount) && (section == 0 || section == 1);
}

int CFaderAutomation::AutoState(int path, int section) const {
    return m_Parts.host.GetPathAutoState(path, section);
}

bool CFaderAutomation::Running() const { return m_Parts.host.IsAutoRunning(); }
bool CFaderAutomation::MetaHold() const { return m_Parts.host.IsAutoMetaHold(); }

void CFaderAutomation::SendTag(const ByteArray& message) {
    m_Parts.mixEngine.SendTag(message);
}

// The flag is 0 for values that follow fader moves and touches, and 1 for cuts, knob switches and
// values set through SetControlValue.
void CFaderAutomation::Event(int path, int section, int parameter, int value, int flag) {
    SendTag(AutomationTags::encode(RecordTag::record_event, {path, section, parameter, value, flag}));
}

// State 1 opens a touch on the control and 0 closes it. Callers that change a value within a touch
// send its Event between the two.
void CFaderAutomation::Touch(int path, int section, int control, int state) {
    SendTag(AutomationTags::encode(RecordTag::record_touch, {path, section, control, state}));
}

void CFaderAutomation::MarkChanged(int changeSet, int path) {
    m_Parts.host.MarkChanged(changeSet, path);
}

// True for both roles: an element that has a leader, and an element that leads others.
bool CFaderAutomation::HasGang(int path, int section) const {
    const int element = CGangStore::ElementOf(path, section);
    return m_Parts.gangStore.LeaderOf(element) != -1 || m_Parts.gangStore.HasMembers(element);
}

// Suspending the table keeps the links but stops moves from following them.
bool CFaderAutomation::RingFollowed(int element) const {
    return TableA().IsLinked(element) && !TableA().IsSuspended();
}

bool CFaderAutomation::IsGangedPathSet(int path, int section) const {
    const CConsoleInput& input = m_Parts.input;
    if (path < 0 || path >= kPathCount || section < 0 || section > 1) return false;
    const auto touched = [&input](int strip, int side) { return input.IsFaderTouched(strip, side); };
    const bool latched = input.IsTouchLatched(path, section);
    // Paths above 63 are asked about as path 64. On a plug-in channel a touch or a latch is
    // enough, and gangs and links are not looked at.
    if (input.Actions().IsPluginChannel(path > 63 ? 64 : path)) return touched(path, section) || latched;
    // Without the automation link a latch does not count; with it, a touch of the fader itself
    // settles the answer at once.
    if (!input.IsAutomationLink() || touched(path, section)) return touched(path, section);
    const CGangStore& gangs = m_Parts.gangStore;
    // A touched gang member counts for this fader too, unless the gangs are held.
    if (!gangs.IsHeld()) {
        for (const int member : gangs.Members(CGangStore::ElementOf(path, section))) {
            const int strip = CGangStore::StripOf(member);
            if (strip < kPathCount && touched(strip, CGangStore::SectionOf(member))) return true;
        }
    }
    // A latch comes from a touch elsewhere in the link ring, so it stops counting while the links
    // are suspended.
    return latched && !TableA().IsSuspended();
}

// Finds the panel button behind a mix parameter, or -1 if there is none. The same parameter can
// sit on different buttons: section 2, parameter 1 is button 12 on a channel and 24 on paths
// 64-72.
int CFaderAutomation::KnobSwitchButton(int path, int section, int parameter) {
    struct Entry {
        int section, parameter, button;
    };
    static constexpr Entry kChannel[] = {{0, 2, 1},  {1, 2, 7},  {2, 0, 10}, {2, 1, 12}, {2, 6, 13},
                                         {2, 7, 11}, {2, 8, 20}, {3, 0, 9},  {3, 1, 14}, {3, 2, 15},
                                         {3, 3, 16}, {3, 4, 17}, {3, 5, 18}};
    static constexpr Entry kEightTrack[] = {{0, 2, 1},  {2, 1, 24}, {2, 6, 25}, {3, 1, 23},
                                            {3, 3, 21}, {3, 5, 22}, {3, 8, 28}};
    const bool eightTrack = path >= 64 && path <= 72;
    for (const Entry& e : eightTrack ? std::span<const Entry>(kEightTrack) : std::span<const Entry>(kChannel)) {
        if (e.section == section && e.parameter == parameter) return e.button;
    }
    return -1;
}

// --- values replayed by MixEngine ---------------------------------------------------------------

void CFaderAutomation::SetMixValue(std::uint32_t address, std::int16_t value) {
    // The address packs the path in the low 16 bits, the section in the next 8 and the parameter
    // in the top 8: 0x08020005 is path 5, section 2, parameter 8.
    const int path = static_cast<int>(address & 0xFFFF);
    const int section = static_cast<int>(address >> 16 & 0xFF);
    const int parameter = static_cast<int>(address >> 24);
    if (path >= std::min(m_Parts.pathCount, kPathCount) ||
        section >= MixSetupRecord::kSectionCount || parameter >= MixSetupRecord::kParameterCount)
        return;
    if (section <= 1) {
        // A replayed value for parameter 3 is dropped in the fader sections.
        if (parameter == 3) return;
        // Parameter 6 is stored without refreshing the gang or marking anything changed.
        if (parameter == 6) {
            Value(path, section, 6) = value;
            return;
        }
        if (parameter == 0 && AutoState(path, section) != 0) {
            CConsoleInput& input = m_Parts.input;
            const bool touched = input.IsFaderTouched(path, section);
            const bool latched = input.IsTouchLatched(path, section);
            // While a touched gang fader or a latched fader is in use, the replayed level goes to
            // slot 8 and not to slot 0, so replay does not overwrite the level being set. The next
            // move then compares its level with slot 8 to decide whether to send it.
            if ((touched && HasGang(path, section)) || latched) {
                Value(path, section, 8) = value;
                return;
            }
        }
    }
    // Handled before the IsMixParamUsed check, so it is stored for any path in range, and it ends
    // the path's touch.
    if (section == 2 && parameter == 8) {
        Value(path, 2, 8) = value;
        m_Parts.host.MarkControlChanged(path, 2, 8);
        m_Parts.input.ClearPathTouch(path);
        return;
    }
    if (IsMixParamUsed(path, section, parameter)) StorePathValue(path, section, parameter, value);
}

// Stores a value without sending a tag, so a replayed value is not echoed back to MixEngine.
void CFaderAutomation::StorePathValue(int path, int section, int parameter, int value) {
    if (!IsMixParamUsed(path, section, parameter)) return;
    std::int16_t& slot = Value(path, section, parameter);
    const std::int16_t stored = Clamp(value, -32767, 32767);
    if (section <= 1) {
        slot = stored;
        if (parameter == 2) {
            m_Parts.host.MarkChanged17(path);
            // A cut is reduced to 0 or 1: anything from 1 up is on, and zero or a negative value
            // is off.
            slot = value >= 1 ? 1 : 0;
        } else if (parameter == 0 || parameter == 1) {
            // Level is mirrored in slot 8 and trim in slot 4, the slots ApplyValueDelta compares
            // against before it sends an event.
            Value(path, section, parameter == 0 ? 8 : 4) = slot;
            MarkChanged(section == 0 ? 3 : 4, path);
        }
        if (HasGang(path, section)) m_Parts.gangStore.RefreshGang(path, section, parameter == 2, false);
    } else if (section <= 3) {
        slot = static_cast<std::int16_t>(value);
        m_Parts.host.MarkControlChanged(path, section, parameter);
        if (section == 2 && parameter == 8) m_Parts.input.ClearPathTouch(path);
    } else {
        slot = stored;
    }
}

// --- fader moves --------------------------------------------------------------------------------

void CFaderAutomation::MovePathValue(int path, int section, int level, int panelType) {
    if (section == 4) {
        // The mode is asked and nothing waits for it.
        m_Parts.mixEngine.AskReadModeAnswerLater(path, 4, 0, [](CMixEngineOutlet::ReadModeAnswer) {});
        return;
    }
    // At most one question per fader is outstanding. Later moves only replace the waiting level
    // and keep the first one's place in the order: if 100, 120 and 130 arrive before the answer,
    // only 130 is applied.
    if (!ValidFader(path, section)) return;
    const auto key = std::pair{path, section};
    const auto held = m_HeldMoves.find(key);
    if (held != m_HeldMoves.end()) {
        held->second.level = level;
        held->second.panelType = panelType;
        return;
    }
    // The move must be in the map before the question is asked, since the answer can come inside
    // the call and ApplyHeldMove would then find nothing.
    m_HeldMoves[key] = {level, panelType, m_nHeldOrder++};
    // A path with an automation state writes its trim, so the read mode of parameter 1 is asked
    // for instead of that of parameter 0.
    const bool writeTrim = AutoState(path, section) != 0;
    // Without a link the answer comes at once, inside the call.
    m_Parts.mixEngine.AskReadModeAnswerLater(
        path, section, writeTrim ? 1 : 0,
        [this, path, section](CMixEngineOutlet::ReadModeAnswer answer) { ApplyHeldMove(path, section, answer); });
}

bool CFaderAutomation::IsMoveHeld(int path, int section) const { return m_HeldMoves.contains(std::pair{path, section}); }

void CFaderAutomation::ApplyHeldMove(int path, int section, CMixEngineOutlet::ReadModeAnswer answer) {
    const auto held = m_HeldMoves.find(std::pair{path, section});
    // No entry means the move was already applied by a touch release or a flush, so an answer that
    // comes later has nothing to do.
    if (held == m_HeldMoves.end()) return;
    const HeldMove move = held->second;
    // The entry is copied and erased before it is applied, so a move that arrives afterwards
    // starts a new question.
    m_HeldMoves.erase(held);
    ApplyMove(path, section, move.level, move.panelType, answer);
}

// Applies the waiting moves now, using the last known read mode instead of waiting for answers.
void CFaderAutomation::ApplyHeldMoves() {
    std::vector<std::pair<std::uint64_t, std::pair<int, int>>> waiting;
    // The keys are collected first because ApplyHeldMove erases from the map. Sorting by the order
    // number restores the sequence of arrival, which the map's own path and section order does not
    // keep.
    for (const auto& [key, move] : m_HeldMoves) waiting.push_back({move.order, key});
    std::sort(waiting.begin(), waiting.end());
    for (const auto& [order, key] : waiting) {
        const auto [path, section] = key;
        ApplyHeldMove(path, section,
                      m_Parts.mixEngine.LastReadModeAskAgain(path, section, AutoState(path, section) != 0 ? 1 : 0));
    }
}

void CFaderAutomation::ApplyMove(int path, int section, int level, int panelType, CMixEngineOutlet::ReadModeAnswer answer) {
    if (!ValidFader(path, section)) return;
    CAutomationHost& host = m_Parts.host;
    const bool writeTrim = AutoState(path, section) != 0;
    CConsoleInput& input = m_Parts.input;
    // Small-fader moves are dropped during automation filing and on plug-in channels.
    if (panelType == kSmallFader && (host.IsAutomationFiling() || input.Actions().IsPluginChannel(path))) return;
    const int element = CPathLinkTable::ElementOf(path, section);
    const bool ring = RingFollowed(element);
    bool touchedLinked = false;
    if (ring) {
        // Looks for a second hand on the ring. If another member is touched too, this fader moves
        // alone, so two held faders do not pull each other about.
        TableA().ForEachMember(element, [&](int member) {
            const int strip = CPathLinkTable::StripOf(member);
            if (member != element && member < CPathLinkTable::kElements && strip < kPathCount &&
                input.IsFaderTouched(strip, CPathLinkTable::SectionOf(member)))
                touchedLinked = true;
        });
    }
    // Nothing is written when the answer is null, or when the mode is 1 while automation runs or
    // is in meta hold. Except for the small fader, the path's state is asked for instead.
    if (answer.null || (answer.mode == 1 && (Running() || MetaHold()))) {
        if (panelType != kSmallFader) host.GetPathState(path, section);
        return;
    }
    // Computed once, before any slot changes. Outside trim the fader position stands for slots 0,
    // 1 and 3 together: at position -500 with slot 0 at -600, trim -100 and slot 3 at 0, the delta
    // is 200, so slot 0 becomes -400 and the sum is -500 again.
    const int delta = writeTrim ? level - Value(path, section, 4)
                                : level - Value(path, section, 3) - Value(path, section, 1) - Value(path, section, 0);
    const int parameter = writeTrim ? 1 : 0;
    // A small fader does not carry its ring along, except on path 72, section 0.
    if (ring && !touchedLinked && (panelType != kSmallFader || (path == 72 && section == 0))) {
        TableA().ForEachMember(element, [&](int member) {
            if (member >= CPathLinkTable::kElements || CPathLinkTable::StripOf(member) >= std::min(m_Parts.pathCount, kPathCount))
                return;
            // Members get the same delta rather than the same level, so their offsets to each
            // other are kept until one reaches the clamp limit.
            ApplyValueDelta(CPathLinkTable::StripOf(member), CPathLinkTable::SectionOf(member), parameter, delta,
                            member == element, writeTrim, level, panelType);
        });
    } else {
        ApplyValueDelta(path, section, parameter, delta, true, writeTrim, level, panelType);
    }
}

void CFaderAutomation::ApplyValueDelta(int path, int section, int p, int delta, bool isMoved, bool writeTrim,
                                       int level, int panelType) {
    // Only level (0) and trim (1) can be moved this way.
    if (!ValidFader(path, section) || (p != 0 && p != 1)) return;
    std::int16_t& value = Value(path, section, p);
    value = Clamp(value + delta);
    // In trim, slot 4 holds the last fader position. If the fader reports that position again, no
    // event is sent.
    if (writeTrim) {
        if (level != Value(path, section, 4)) {
            Event(path, section, 1, value, 0);
            Value(path, section, 4) = Clamp(level, -32768, 32767);
        }
    } else if (value != Value(path, section, 8)) {
        Event(path, section, 0, value, 0);
        Value(path, section, 8) = value;
    }
    // The moved fader already stands at its new level; only the members that followed need a
    // refresh.
    if (!isMoved) MarkChanged(section == 0 ? 3 : 4, path);
    // Small-fader moves leave the gang alone.
    if (panelType == kSmallFader || !HasGang(path, section)) return;
    // With the gangs live the members are recomputed from the new level. With them held, the delta
    // is gathered in slot 6 and sent, so the members stay where they are.
    if (!m_Parts.gangStore.IsHeld()) {
        m_Parts.gangStore.RefreshGang(path, section, false, false);
    } else if (delta != 0) {
        std::int16_t& held = Value(path, section, 6);
        held = Clamp(held + delta, -32768, 32767);
        Event(path, section, 6, held, 0);
    }
}

void CFaderAutomation::SetControlValue(int path, int section, int parameter, int value, bool notify) {
    if (!IsMixParamUsed(path, section, parameter)) return;
    MixSetupRecord& mix = m_Parts.mixSetup;
    if (section == 2 || section == 3) {
        std::int16_t& slot = Value(path, section, parameter);
        // An unchanged value sends nothing, not even a touch.
        if (slot == value) return;
        slot = Clamp(value, -32768, 32767);
        if (notify) {
            // Press, event and release are sent in this order so that the value lies inside a
            // touch. The calls are forced, so the switch takes the given value and does not
            // toggle.
            OnKnobSwitch(path, section, parameter, 1, true, value);
            Event(path, section, parameter, value, 1);
            OnKnobSwitch(path, section, parameter, 0, true, value);
        }
        return;
    }
    if (section > 1) return;
    // For a cut, value is the state being left, not the one wanted: with value 0, a stored 0
    // becomes 1 and a stored 1 stays 1.
    if (parameter == 2) {
        std::int16_t& cut = Value(path, section, 2);
        if (IsEightTrackPath(path) && mix.eightTrackGroupsEnable != 0) {
            auto& onSwitch = mix.eightTrackMix[static_cast<std::size_t>(path - 64)].onSwitch;
            if (onSwitch == value) onSwitch = value == 0 ? 1 : 0;
            Event(path, section, 2, cut, 1);
            return;
        }
        if (cut == value) cut = value == 0 ? 1 : 0;
        if (notify) Touch(path, section, 2, 1);
        Event(path, section, 2, cut, 1);
        // The cut as it now stands goes to the lamps and the gang (not the state just left).
        if (notify) SetPathCut(path, section, cut, 0, true);
        return;
    }
    if (parameter == 0) {
        CConsoleInput& input = m_Parts.input;
        // The small fader's level is accepted from here only while its path is in DAW mode.
        if (section == 1 && !input.IsPathInDawMode(path)) return;
        const int law = section == 1 ? 8 : 6;
        const int level = FaderToDb(value, law);
        // Slot 0 holds only the part of the level that slots 3 and 1 do not supply: a level of
        // -300 with slot 3 at -100 and trim 50 stores -250.
        const int relative = level - Value(path, section, 3) - Value(path, section, 1);
        // An eight-track group keeps the whole level in its own record, and no touch or event is
        // sent.
        if (IsEightTrackPath(path) && mix.eightTrackGroupsEnable != 0) {
            mix.eightTrackMix[static_cast<std::size_t>(path - 64)].level = Clamp(level, -32768, 32767);
            return;
        }
        if (relative == Value(path, section, 0)) return;
        Value(path, section, 0) = Clamp(relative);
        // The touch is opened after slot 0 is set, so TouchPath works with the new level.
        if (notify) TouchPath(path, section, true, true);
        Event(path, section, 0, Value(path, section, 0), 1);
        if (notify) TouchPath(path, section, false, true);
    }
}

// --- touch ----------------------------------------------------------------------------------------

void CFaderAutomation::OnFaderTouch(const ConsoleMessage& message) {
    CConsoleInput& input = m_Parts.input;
    // Bytes 2, 3 and 5 are read below, so a shorter message is dropped.
    if (message.size() < 6) return;
    const int path = message[2];
    const int panelType = message[3];
    const bool pressed = message[5] > 0;
    if (path >= kPathCount) return;
    // A DAW strip's touch goes to the DAW as a button numbered within its bank of eight: path 10
    // sends 177. No automation tag is sent for it.
    if ((input.IsDawFader(path) || input.IsDawChannel(path)) && panelType == enFaders) {
        input.SetFaderTouched(path, 0, pressed);
        MarkChanged(ChangeKind::GangLamps, path);
        input.Actions().SendDawButton(path, 175 + path % 8, pressed ? 1 : 0);
        return;
    }
    if (IsEightTrackPath(path) && m_Parts.mixSetup.eightTrackGroupsSuspend != 0) return;
    // Without the automation link a touch only sets the flag and the lamps, or goes to the plug-in
    // link; no touch tag is sent.
    if (!input.IsAutomationLink()) {
        if (!input.Actions().IsPluginChannel(path)) {
            input.SetFaderTouched(path, 0, pressed);
            MarkChanged(ChangeKind::GangLamps, path);
        } else if (m_Parts.pluginLink != nullptr) {
            // The plug-in's group follows the touch, and the host hears of it: the large fader is
            // the channel fader, the small one the monitor fader.
            m_Parts.pluginLink->OnStripTouch(path, panelType == enChannelBP ? 1 : 0, pressed ? 1 : 0);
        }
        return;
    }
    // With swap on, the large and small faders trade sections, so everything below goes by section
    // and not by panel type.
    const bool swap = input.IsTouchSwap(path);
    int section = 0;
    const char* label = nullptr;
    if (panelType == enFaders) {
        section = swap ? 1 : 0;
    } else if (panelType == enChannelBP) {
        section = swap ? 0 : 1;
    } else {
        LogMessage("FADER TOUCH NONE");
        LogMessage("Touch Invalid");
        return;
    }
    label = section == 0 ? "L/F_touch_sw" : "SF_touch_sw";
    LogMessage(label);
    const int element = CGangStore::ElementOf(path, section);
    // A gang takes precedence over a link: only the fader itself is touched, and the link ring is
    // not walked.
    if (HasGang(path, section)) {
        m_Parts.gangStore.NoteTouched(element);
        TouchPath(path, section, pressed, true);
    } else if (TableA().IsLinked(element)) {
        LogMessage("linked touch");
        TableA().NoteTouched(element);
        if (TableA().IsSuspended()) {
            TouchPath(path, section, pressed, true);
        } else {
            // The touched fader gets the touch flag and the other members get the latch. That
            // difference lets ApplyMove tell a second hand on the ring from a member that merely
            // follows.
            TableA().ForEachMember(element, [&](int member) {
                if (member < CPathLinkTable::kElements)
                    TouchPath(CPathLinkTable::StripOf(member), CPathLinkTable::SectionOf(member), pressed,
                              member == element);
            });
        }
    } else {
        TouchPath(path, section, pressed, true);
    }
}

// Opens or closes a touch on one fader. isTouched is true for the fader under the hand and false
// for a ring member that follows it, and it picks the touch flag or the latch. What happens to
// level and trim depends on the path's automation state and on whether touches are being reported.
void CFaderAutomation::TouchPath(int path, int section, bool pressed, bool isTouched) {
    if (!ValidFader(path, section)) return;
    CAutomationHost& host = m_Parts.host;
    CConsoleInput& input = m_Parts.input;
    LogTwoValues(pressed ? "Touch Path;" : "UNTouch Path;", path, " Proc;", section);
    const auto p = static_cast<std::size_t>(path);
    const auto s = static_cast<std::size_t>(section);
    // The flag goes up first on a press and comes down last on a release, so other code sees the
    // fader as touched throughout.
    if (pressed) SetTouch(input, isTouched, path, section, true);
    const int state = AutoState(path, section);
    const bool reporting = Running() || host.IsTrimTouchReported();
    // Two entries per path: path 5, section 1 is entry 11.
    const std::size_t start = p * 2 + s;
    // A move still waiting for MixEngine belongs inside the touch: it goes before the release.
    if (!pressed && IsMoveHeld(path, section))
        ApplyHeldMove(path, section, m_Parts.mixEngine.LastReadModeAskAgain(path, section, state != 0 ? 1 : 0));
    if (state != 0) {
        if (pressed) {
            // The level at the press is kept, because a release in state 3 measures against it.
            m_TouchStartLevel[0][start] = m_TouchStartLevel[1][start] = Value(path, section, 0);
            if (reporting) Touch(path, section, 1, 1);
            if (state == 1 && Running()) Touch(path, section, 0, 1);
            const bool trimReference = m_Automation.trimReference != 0;
            const int trim = Value(path, section, 1);
            // Sets the fader position from which the next trim move is measured. With the trim
            // reference on, it is the trim less 800, so trim 0 gives -800, and any trim under
            // -31968 gives the floor of -32768. Otherwise it is the sum of level, trim and slot 3,
            // held at 800 or below.
            Value(path, section, 4) =
                trimReference ? Clamp(trim < -31968 ? -32768 : trim - 800, -32768, 32767)
                              : Clamp(Value(path, section, 0) + trim + Value(path, section, 3), -32768, 800);
        } else {
            if (reporting) {
                int m = 0;
                if (state == 1) {
                    // The null value moves from level to trim and the sum stays the same: level
                    // -300, trim 50 and null 20 become level -320 and trim 70, still -250
                    // together.
                    const int null = m_Parts.mixEngine.LastNullValueAskAgain(path, section, 0);
                    Value(path, section, 0) = Clamp(Value(path, section, 0) - null);
                    m = null + Value(path, section, 1);
                } else if (state == 3 && Running()) {
                    // What the level drifted during the touch is put into the trim: start -300,
                    // trim 50 and a level now at -320 give trim 70, so the sum is again -250. A
                    // ganged or latched fader goes back to its start level first, which leaves its
                    // trim as it was.
                    const bool latched = input.IsTouchLatched(p, s);
                    if (HasGang(path, section) || latched) Value(path, section, 0) = m_TouchStartLevel[1][start];
                    m = m_TouchStartLevel[0][start] + Value(path, section, 1) - Value(path, section, 0);
                } else {
                    m = Value(path, section, 1);
                }
                Value(path, section, 1) = Clamp(m);
                Event(path, section, 1, Value(path, section, 1), 0);
                host.ReportTrimTouch(path, section);
            } else if (Value(path, section, 1) != 0) {
                Value(path, section, 0) = Clamp(Value(path, section, 0) + Value(path, section, 1));
                Event(path, section, 0, Value(path, section, 0), 0);
                Value(path, section, 1) = 0;
                Event(path, section, 1, 0, 0);
            }
            // The touch is closed only after the final trim has been sent, so that value still
            // belongs to the touch.
            if (reporting) {
                Touch(path, section, 1, 0);
                if (state == 1 && Running()) Touch(path, section, 0, 0);
            }
        }
    } else {
        const CMixEngineOutlet::ReadModeAnswer answer =
            m_Parts.mixEngine.LastReadModeAskAgain(path, section, 0);
        // With a null answer or mode 0 the touch is just reported for level and trim, and no value
        // changes.
        if (answer.null || answer.mode == 0) {
            Touch(path, section, 0, pressed ? 1 : 0);
            Touch(path, section, 1, pressed ? 1 : 0);
        } else if (pressed) {
            // The touch is opened before the trim is folded into the level, so both events fall
            // inside it. The level is sent only if it differs from slot 8.
            Touch(path, section, 0, 1);
            Touch(path, section, 1, 1);
            Event(path, section, 1, 0, 0);
            Value(path, section, 4) = 0;
            const int trim = Value(path, section, 1);
            Value(path, section, 1) = 0;
            Value(path, section, 0) = Clamp(Value(path, section, 0) + trim);
            if (Value(path, section, 0) != Value(path, section, 8)) {
                Event(path, section, 0, Value(path, section, 0), 0);
                Value(path, section, 8) = Value(path, section, 0);
            }
        } else {
            Touch(path, section, 0, 0);
            Touch(path, section, 1, 0);
        }
    }
    if (!pressed) {
        SetTouch(input, isTouched, path, section, false);
        // While automation runs or is in meta hold, the path's state is asked for again once the
        // hand is off.
        if (Running() || MetaHold()) host.GetPathState(path, section);
    }
    host.MarkPathChanged(path, 0);
    // Path 72, section 1 is left out of the gang lamp refresh.
    if (!(path == 72 && section == 1)) MarkChanged(ChangeKind::GangLamps, path);
}

// --- cut keys -------------------------------------------------------------------------------------

void CFaderAutomation::OnMuteButton(const ConsoleMessage& message) {
    if (message.size() < 6) return;
    const int path = message[2];
    // Button 1 belongs to section 0; any other button number is taken as section 1.
    const int section = message[4] == 1 ? 0 : 1;
    const bool pressed = message[5] != 0;
    if (path >= kPathCount) return;
    if (IsEightTrackPath(path) && m_Parts.mixSetup.eightTrackGroupsSuspend != 0) {
        // A suspended eight-track group toggles its own switch on the press and ignores the
        // release; ring and automation are not involved.
        if (pressed) {
            auto& onSwitch = m_Parts.mixSetup.eightTrackMix[static_cast<std::size_t>(path - 64)].onSwitch;
            onSwitch = onSwitch == 1 ? 0 : 1;
            MarkChanged(ChangeKind::PathValues0, path);
        }
        return;
    }
    CutGang(path, section, pressed);
}

void CFaderAutomation::CutGang(int path, int section, bool pressed) {
    if (!ValidFader(path, section)) return;
    const auto p = static_cast<std::size_t>(path);
    const auto s = static_cast<std::size_t>(section);
    // Set before the ring is looked at and cleared at the very end, so the key counts as held
    // while its own release is handled. GangSelect and the other ring members read this flag.
    if (pressed) m_CutHeld[p][s] = 1;
    const int element = CPathLinkTable::ElementOf(path, section);
    // Read once before the ring is walked, so outside toggle mode members that differ all end in
    // the same state, the opposite of the pressed path's.
    const int cut = Value(path, section, 2);
    if (!TableA().IsLinked(element)) {
        SetPathCut(path, section, cut, pressed ? 1 : 0, false);
    } else {
        const bool all = !TableA().IsSuspended();
        bool otherHeld = false;
        if (all) {
            TableA().ForEachMember(element, [&](int member) {
                if (member != element && member < CPathLinkTable::kElements &&
                    m_CutHeld[static_cast<std::size_t>(CPathLinkTable::StripOf(member))]
                             [static_cast<std::size_t>(CPathLinkTable::SectionOf(member))] != 0)
                    otherHeld = true;
            });
        }
        // With another cut key of the ring still down, this key acts on its own path only. In
        // toggle mode the rest of the ring is also marked pending, and this path is marked after
        // its own release. When A and B are held and A is let go, A changes; B's release then
        // walks the whole ring, finds the marks and changes nobody.
        if (otherHeld) {
            if (m_Automation.cutToggleMode != 0) {
                MarkGangCutPending(path, section);
                m_CutPending[p][s] = 0;
                SetPathCut(path, section, cut, pressed ? 1 : 0, false);
                m_CutPending[p][s] = pressed ? 0 : 1;
            } else {
                SetPathCut(path, section, cut, pressed ? 1 : 0, false);
            }
        } else if (all) {
            TableA().ForEachMember(element, [&](int member) {
                if (member < CPathLinkTable::kElements && CPathLinkTable::StripOf(member) < kPathCount)
                    SetPathCut(CPathLinkTable::StripOf(member), CPathLinkTable::SectionOf(member), cut,
                               pressed ? 1 : 0, false);
            });
        } else {
            SetPathCut(path, section, cut, pressed ? 1 : 0, false);
        }
    }
    if (!pressed) m_CutHeld[p][s] = 0;
}

void CFaderAutomation::MarkGangCutPending(int path, int section) {
    const int element = CPathLinkTable::ElementOf(path, section);
    // Without a live ring only the path itself is marked.
    if (TableA().IsSuspended() || !TableA().IsLinked(element)) {
        if (ValidFader(path, section)) m_CutPending[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)] = 1;
        return;
    }
    TableA().ForEachMember(element, [&](int member) {
        if (member < CPathLinkTable::kElements)
            m_CutPending[static_cast<std::size_t>(CPathLinkTable::StripOf(member))]
                        [static_cast<std::size_t>(CPathLinkTable::SectionOf(member))] = 1;
    });
}

void CFaderAutomation::SetPathCut(int path, int section, int value, int touchState, bool force) {
    if (!ValidFader(path, section)) return;
    CAutomationHost& host = m_Parts.host;
    // A press only opens the touch; the cut changes on the release.
    if (touchState != 0) {
        Touch(path, section, 2, touchState);
        return;
    }
    const auto p = static_cast<std::size_t>(path);
    const auto s = static_cast<std::size_t>(section);
    LogTwoValues("F;", m_CutPending[p][0], " SF;", m_CutPending[p][1]);
    const CMixEngineOutlet::ReadModeAnswer answer =
        m_Parts.mixEngine.LastReadModeAskAgain(path, section, 2);
    const int meta = m_Parts.mixEngine.LastMetaModeAskAgain(path, section, 2);
    // A blocked cut changes nothing. A forced call still refreshes lamps and gang, since its
    // caller has already stored the new state.
    if (answer.null || (meta == 1 && (MetaHold() || Running()))) {
        LogMessage("SKIPPED MUTE");
        if (force) {
            host.MarkChanged17(path);
            if (HasGang(path, section)) m_Parts.gangStore.RefreshGang(path, section, true, false);
        }
        return;
    }
    // A pending mark uses up one release: it is cleared, a match inhibit is sent and the cut stays
    // as it is. Forced calls pass over the mark and leave it set.
    if (m_CutPending[p][s] != 0 && !force) {
        m_CutPending[p][s] = 0;
        SendTag(AutomationTags::encode(RecordTag::record_match_inhibit, {path, section, 2}));
        return;
    }
    std::int16_t& stored = Value(path, section, 2);
    // Three ways to the new state: forced takes value itself, toggle mode flips the path's own
    // stored cut, and otherwise it is the opposite of value. With value 0 and a stored 1, these
    // give 0, 0 and 1.
    const int cut = force ? value : m_Automation.cutToggleMode != 0 ? (stored == 0 ? 1 : 0) : (value == 0 ? 1 : 0);
    stored = static_cast<std::int16_t>(cut);
    Event(path, section, 2, cut, 1);
    host.MarkChanged17(path);
    if (HasGang(path, section)) m_Parts.gangStore.RefreshGang(path, section, true, false);
    Touch(path, section, 2, 0);
}

void CFaderAutomation::OnSoloButton(const ConsoleMessage& message) {
    CConsoleInput& input = m_Parts.input;
    if (message.size() < 6) return;
    const int path = message[2];
    const int button = message[4];
    const bool pressed = message[5] != 0;
    if (path >= kPathCount) return;
    // Fader swap changes which button counts as the strip's solo. Only DAW strips are served here,
    // and the DAW button is numbered within the bank: path 10 sends 38.
    const int dawButton = input.IsFaderSwap(path) ? 8 : 0;
    const bool dawStrip = button == dawButton && (input.IsDawFader(path) || input.IsDawChannel(path));
    if (dawStrip) input.Actions().SendDawButton(path, 36 + path % 8, pressed ? 1 : 0);
}

// --- knob switches --------------------------------------------------------------------------------

void CFaderAutomation::OnKnobSwitch(int path, int section, int parameter, int state, bool forced, int value) {
    if (path < 0 || path >= kPathCount || !IsMixParamUsed(path, section, parameter)) return;
    const int button = KnobSwitchButton(path, section, parameter);
    if (button < 0) return;
    CAutomationHost& host = m_Parts.host;
    // The meta mode is asked once for the switched path and used for the whole ring, while the
    // read mode is asked for each member.
    const int meta = m_Parts.mixEngine.LastMetaModeAskAgain(path, section, parameter);
    const bool card = m_Parts.input.Actions().IsCardGroupFitted(path / 8);
    const bool selector = section == 3 && parameter == 0;
    int newValue = 0;
    if (forced) {
        // Position 3 of the selector needs a card in the path's group of eight, so it is refused
        // without one.
        if (selector && value == 3 && !card) return;
        newValue = value;
    } else if (selector) {
        const int current = Value(path, 3, 0);
        newValue = current + 1;
        // The selector runs 0, 1, 2 and back to 0, with 3 included when a card is fitted. The next
        // value is taken from the switched path, so linked members take the same value even if
        // they differed before.
        if (newValue > (card ? 3 : 2)) newValue = 0;
    } else {
        newValue = Value(path, section, parameter) <= 0 ? 1 : 0;
    }
    const auto apply = [&](int member) {
        const CMixEngineOutlet::ReadModeAnswer answer =
            m_Parts.mixEngine.LastReadModeAskAgain(member, section, parameter);
        // A press only opens the touch; the value is written on the release.
        if (state != 0) {
            Touch(member, section, parameter, state);
            return;
        }
        // A blocked member keeps its value, but its touch is still closed below. A forced change
        // marks it so that the display is brought back in line.
        if (answer.null || (meta == 1 && (MetaHold() || Running()))) {
            if (forced) host.MarkControlChanged(member, section, parameter);
        } else {
            Value(member, section, parameter) = static_cast<std::int16_t>(newValue);
            host.MarkControlChanged(member, section, parameter);
            Event(member, section, parameter, newValue, 1);
        }
        Touch(member, section, parameter, 0);
    };
    if (m_Automation.linkKnobSwitches != 0 && !TableA().IsSuspended() && TableA().IsLinked(path)) {
        // The path number serves as the ring element here, and section 1 elements are skipped
        // because a knob switch belongs to the strip and not to one of its faders.
        TableA().ForEachMember(path, [&](int member) {
            if (member < CPathLinkTable::kSection1Base && member < kPathCount) apply(member);
        });
    } else {
        apply(path);
    }
}

// --- gang key -------------------------------------------------------------------------------------

void CFaderAutomation::OnGangButton(const ConsoleMessage& message) {
    if (message.size() < 6) return;
    GangSelect(message[2], message[3], 0, message[5] != 0);
}

// What the key does depends on the mode, tested in a fixed order: DAW strip, trim mode, a held cut
// key, gang mode, link mode, EQ links, dynamics links. If none applies, the key is passed on as a
// tag and 0 is returned; otherwise the result is 1.
int CFaderAutomation::GangSelect(int path, int panelType, int section, bool pressed) {
    CConsoleInput& input = m_Parts.input;
    CAutomationHost& host = m_Parts.host;
    CKeyModes& modes = m_Parts.keyModes;
    if (path < 0 || path >= kPathCount || (section != 0 && section != 1)) return 1;
    if (input.IsDawFader(path) || input.IsDawChannel(path)) {
        if (section == 0 && pressed) input.Actions().ApplyDawFader(path, true);
        return 1;
    }
    const auto p = static_cast<std::size_t>(path);
    const bool eightTrackOrRev = path >= 64 && path <= 72;
    const int channels = host.ChannelStripCount();
    if (modes.IsTrimMode()) {
        if (pressed) {
            host.ToggleTrimSelect(path, section);
            host.SendPathState(path, section);
        }
    } else if (m_CutHeld[p][0] != 0 || m_CutHeld[p][1] != 0) {
        // The gang key pressed under a held cut key marks the ring, so the release of the cut key
        // leaves the cuts unchanged.
        if (pressed) MarkGangCutPending(path, m_CutHeld[p][1] != 0 ? 1 : 0);
    } else if (modes.IsKeyMode2()) {
        // Gangs are edited on the release of the key. Paths 64-72 are allowed in section 0 even
        // when they lie beyond the channel strips.
        if (pressed || (section == 1 && eightTrackOrRev) || (path >= channels && !eightTrackOrRev)) return 1;
        CGangStore& gangs = m_Parts.gangStore;
        // The gang is taken with the levels of the moves that came before the key.
        ApplyHeldMoves();
        const int element = CGangStore::ElementOf(path, section);
        // The first key selects the gang, the same key again ends the selection, and any other key
        // adds its element to the selected gang or takes it out.
        if (gangs.SelectedGang() == -1) {
            LogValue("GANG SELECT;", -1);
            gangs.SelectGang(element);
            gangs.RefreshGang(path, section, false, true);
        } else if (gangs.SelectedGang() == element) {
            LogValue("GANG DESELECT;", element);
            gangs.SelectGang(-1);
            host.MarkAllChanged(ChangeKind::FaderSelectStates);
            host.MarkAllChanged(ChangeKind::ChannelSelectStates);
        } else {
            gangs.ToggleMember(element, gangs.SelectedGang());
            host.GetPathState(path, section);
        }
    } else if (modes.IsKeyMode1()) {
        // Waiting moves are applied under the old links, before the key can change who follows
        // whom.
        ApplyHeldMoves();
        TableA().OnLinkKey(path, section, pressed);
    } else if (modes.Flag(CKeyModes::kEqLinks) != 0 || modes.Flag(CKeyModes::kEq4Links) != 0) {
        // The EQ link flag wins if both flags are set. Table 1 holds the three-band links and
        // table 2 the four-band ones, and only section 1 keys on strips with the matching panel
        // are taken.
        const bool four = modes.Flag(CKeyModes::kEqLinks) == 0;
        const int panel = four ? kEq4Panel : kEqPanel;
        CPathLinkTable& table = m_Parts.pathLinks[four ? 2 : 1];
        if (section != 1 || !host.HasSectionPanel(path, panel)) return 1;
        table.OnSectionLinkKey(path, 1, pressed, m_Parts.eqStrip ? m_Parts.eqStrip() : -1);
    } else if (modes.Flag(CKeyModes::kDynLinks) != 0) {
        CPathLinkTable& table = m_Parts.pathLinks[3];
        if (section == 1)
            table.OnSectionLinkKey(path, 1, pressed, m_Parts.dynStrip ? m_Parts.dynStrip() : -1);
    } else {
        const std::uint8_t block[] = {1, static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(panelType), 4, 3,
                                      static_cast<std::uint8_t>(pressed ? 1 : 0)};
        SendTag(AutomationTags::encode(RecordTag::autom_to_pc_function_key, {6, 6, std::span<const std::uint8_t>(block)}));
        return 0;
    }
    host.MarkPathChanged(path, 0);
    return 1;
}

void CFaderAutomation::OnFaderStatusButton(const ConsoleMessage& message) {
    if (message.size() < 6) return;
    const int path = message[2];
    if (path >= kPathCount) return;
    // Marked on both press and release; the modes below are set on the release only, for both
    // faders of the path.
    MarkChanged(ChangeKind::Flag40, path);
    if (message[5] != 0) return;
    SetGangControlMode(path, 0, 0);
    SetGangControlMode(path, 0, 2);
    SetGangControlMode(path, 1, 0);
    SetGangControlMode(path, 1, 2);
}

void CFaderAutomation::SetGangControlMode(int path, int section, int which) {
    CAutomationHost& host = m_Parts.host;
    if (host.IsStatusFlagSet(3) || path < 0 || path >= std::min(m_Parts.pathCount, kPathCount)) return;
    const int element = CPathLinkTable::ElementOf(path, section);
    const auto apply = [&](int member) {
        if (member >= CPathLinkTable::kElements || CPathLinkTable::StripOf(member) >= kPathCount) return;
        const int strip = CPathLinkTable::StripOf(member);
        const int memberSection = CPathLinkTable::SectionOf(member);
        // Selector 0 sets the automation mode and 2 the sub-mode; any other value does nothing.
        if (which == 0)
            host.SetPathAutoMode(strip, 11, memberSection);
        else if (which == 2)
            host.SetPathSubMode(strip, 11, memberSection);
    };
    // A live ring takes the mode together; while the links are suspended only the path itself
    // does.
    if (!TableA().IsSuspended())
        TableA().ForEachMember(element, apply);
    else
        apply(element);
}

}  // namespace korvane
