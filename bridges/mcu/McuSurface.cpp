/*
 * Turns console events into changes of ConsoleImage and request flags, takes the DAW's messages
 * into DawImage, and queues the reports the console is to receive. ApplyConsoleEvent passes one
 * event through a fixed series of steps and returns which of the writer, reporter and sender have
 * work; the flags it sets stay behind as the description of that work. Reports are one byte stream
 * of code, length and data, filled by the Report functions and drained by PopReportByte or
 * TakeReportQueue. Locks are taken in the order main, report, DAW, and the report lock is taken
 * again by nested calls, so it must allow re-entry by its owner.
 */
#include "bridges/mcu/McuSurface.h"

#include <algorithm>

#include "common/base/FastSingleLock.h"
#include "common/wire/BridgePacket.h"

namespace korvane {

namespace {

bool InRange(int code, int first, int last) { return code >= first && code <= last; }

// The three assignments in which V-pots and cursor keys act; with any other mode their events
// leave no request behind.
bool IsVpotImage(int mode) {
    return mode == CMcuStateSnapshot::kPan || mode == CMcuStateSnapshot::kSend || mode == CMcuStateSnapshot::kPlugin;
}

}  // namespace

// All three values steer branches throughout: the variant splits Nuendo from the rest, port 0
// alone reports timecode, and console type 1 has its own keys and resynchronisation.
CMcuSurface::CMcuSurface(const CMcuVariant& variant, int portIndex, int consoleType)
    : Variant(variant), PortIndex(portIndex), ConsoleType(consoleType) {}

// Returns a pointer into VpotUpperHalf so that callers can both read and set the half. Null means
// the mode has no halves, so a caller that has not already narrowed the mode must test for it.
int* CMcuSurface::UpperHalfOf(int imageMode) {
    switch (imageMode) {
        case CMcuStateSnapshot::kPlugin: return &VpotUpperHalf[0];
        case CMcuStateSnapshot::kSend: return &VpotUpperHalf[1];
        case CMcuStateSnapshot::kPan: return &VpotUpperHalf[2];
        default: return nullptr;
    }
}

// Translates the internal mode into the number the console is told, which differs from the enum:
// kSend is 4 here but goes out as 1, kPlugin is 5 and goes out as 9. The number for kNoMode
// depends on the variant.
int CMcuSurface::AssignModeNumber(int imageMode) const {
    switch (imageMode) {
        case CMcuStateSnapshot::kPan: return 2;
        case CMcuStateSnapshot::kSend: return 1;
        case CMcuStateSnapshot::kPlugin: return 9;
        case CMcuStateSnapshot::kNoMode: return Variant.noImageModeNumber;
        default: return 0;
    }
}

// Takes the DAW lock itself, so callers that already hold the main or report lock keep the lock
// order. The answer is a momentary one: the DAW can change the text as soon as the lock is
// released.
bool CMcuSurface::DawAssignTextHasDot() const {
    CFastSingleLock daw(m_DawLock);
    return DawImage.AssignTextHasDot();
}

// Drops the held states along with the presses. If they stayed, a key whose release never arrives
// would keep altering later keys; with DropHeld at 0, a release that arrives after the reset
// equals the stored state and sets no change flag.
void CMcuSurface::ClearPendingKeys() {
    PendingKeyPresses.fill(0);
    NuendoKeyPresses.fill(0);
    NuendoShiftedKeyPresses.fill(0);
    ShiftHeld = MarkerAlternativeHeld = DropHeld = CycleHeld = WindHeld = 0;
    JogDelta = JogRequest = 0;
}

// ---------------------------------------------------------------------------------------------
// Console events

void CMcuSurface::Resynchronise(std::uint8_t value, Wakes& wakes) {
    // Any nonzero value activates the DAW section and 0 switches it off. On console type 1 the
    // full reset below runs in both cases.
    DawSectionState = value != 0 ? kActive : kOff;
    // Other console types keep their assignment, V-pot half and pending keys; they only get the
    // current assignment, if there is one, and the key lamps again.
    if (ConsoleType != 1) {
        if (ConsoleImage.ImageMode != 0) ReportAssignMode();
        RefreshRequests[kRefreshKeyLamps] = 1;
        wakes.reporter = true;
        return;
    }
    CFastSingleLock report(m_ReportLock);
    // The mode has to be saved before the lines below overwrite it.
    if (!Variant.IsNuendo()) SavedImageMode = ConsoleImage.ImageMode;
    // Port 0 starts without an assignment and every other port starts in pan. Both images get the
    // same mode, so the reset itself leaves no difference between the console's and the DAW's
    // assignment.
    const int mode = PortIndex == 0 ? CMcuStateSnapshot::kNoMode : CMcuStateSnapshot::kPan;
    ConsoleImage.ImageMode = mode;
    {
        // Held just for this one assignment; DawAssignTextHasDot takes the same lock further down.
        CFastSingleLock daw(m_DawLock);
        DawImage.ImageMode = mode;
    }
    BankByBank = 0;
    VpotUpperHalf.fill(0);
    SubMode = kNoSubMode;
    RefreshRequests[kRefreshVpots] = 0;
    RefreshRequests[kRefreshRecLamps] = 0;
    RecArmRequest = 0;
    AutoModeRequest = 0;
    ClearPendingKeys();
    MeterReportEnable = 1;
    ConsoleImage.BankNavigation = 0;
    // On variants other than Nuendo, a mode change is requested only while the DAW's assignment
    // display shows a dot.
    if (Variant.IsNuendo() || DawAssignTextHasDot()) ConsoleImage.ModeChanged = 1;
    for (int refresh : {kRefreshAllStrip, kRefreshFadersAndLines, kRefreshMeters, kRefreshKeyLamps, kRefreshVpots})
        RefreshRequests[static_cast<std::size_t>(refresh)] = 1;
    ReportAssignMode();
    wakes.reporter = true;
    wakes.writer = true;
}

// Returns true only for a mode key event that is not a press, which tells the caller to skip the
// mode lamps. False covers both a key that is no mode key and a press that was carried out, so it
// does not mean that nothing happened.
bool CMcuSurface::ApplyModeKey(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    const bool modeKey = InRange(code, ConsoleCode::kSendsModeKey, ConsoleCode::kRecordReadyModeKey) ||
                         InRange(code, ConsoleCode::kDownKey, ConsoleCode::kPluginModeKey) ||
                         code == ConsoleCode::kLowerHalfKey || code == ConsoleCode::kUpperHalfKey;
    if (!modeKey || DawSectionState != kActive) return false;
    if (value != 1) return true;
    CFastSingleLock report(m_ReportLock);
    CMcuStateSnapshot& c = ConsoleImage;
    // Shared by the three assignment keys. ModeChanged is set even if the mode is already chosen,
    // so pressing the same key again makes a new request.
    const auto selectImage = [&](int mode) {
        c.ImageMode = mode;
        c.ModeChanged = 1;
        RefreshRequests[kRefreshVpots] = 1;
        wakes.writer = wakes.reporter = true;
    };
    switch (code) {
        case ConsoleCode::kSendsModeKey: selectImage(CMcuStateSnapshot::kSend); break;
        case ConsoleCode::kPanModeKey: selectImage(CMcuStateSnapshot::kPan); break;
        case ConsoleCode::kPluginModeKey: selectImage(CMcuStateSnapshot::kPlugin); break;
        case ConsoleCode::kAutomationModeKey:
            if (ConsoleType == 1) break;
            // SubMode holds a single value, so choosing automation select ends record-ready select
            // and the other way round; a second press of the same key returns to kNoSubMode.
            SubMode = SubMode == kAutoModeSelect ? kNoSubMode : kAutoModeSelect;
            wakes.writer = true;
            break;
        case ConsoleCode::kRecordReadyModeKey:
            if (ConsoleType == 1) break;
            SubMode = SubMode == kRecReadySelect ? kNoSubMode : kRecReadySelect;
            RefreshRequests[kRefreshRecLamps] = 1;
            wakes.writer = wakes.reporter = true;
            break;
        case ConsoleCode::kBankScrollModeKey:
            // The key toggles bank navigation. Only switching it on touches the assignment;
            // switching it off withdraws a mode change that is still pending.
            c.BankNavigation = c.BankNavigation != 0 ? 0 : 1;
            if (c.BankNavigation != 0) {
                if (Variant.IsNuendo()) {
                    c.ImageMode = ConsoleType == 1 ? CMcuStateSnapshot::kNoMode : CMcuStateSnapshot::kPan;
                    c.ModeChanged = 1;
                } else {
                    // The assignment stays as it is here and is only remembered, whereas the
                    // Nuendo branch replaces it at once.
                    SavedImageMode = c.ImageMode;
                    if (DawAssignTextHasDot()) c.ModeChanged = 1;
                }
            } else {
                c.ModeChanged = 0;
            }
            RefreshRequests[kRefreshVpots] = 1;
            wakes.writer = wakes.reporter = true;
            break;
        default: {
            // Four keys share this branch. Down and up scroll banks while navigation is on and
            // otherwise choose the half, while the lower-half and upper-half keys choose the half
            // in both cases.
            const bool left = code == ConsoleCode::kDownKey || code == ConsoleCode::kLowerHalfKey;
            const bool scroll = code == ConsoleCode::kDownKey || code == ConsoleCode::kUpKey;
            if (scroll && c.BankNavigation != 0) {
                c.BankScrollRequest = left ? -1 : 1;
                RefreshRequests[kRefreshMeters] = 1;
                wakes.writer = wakes.sender = true;
            } else if (c.ImageMode == CMcuStateSnapshot::kPlugin || c.ImageMode == CMcuStateSnapshot::kPan ||
                       c.ImageMode == CMcuStateSnapshot::kSend) {
                // All three modes get the same half, so switching from pan to send keeps the
                // V-pots on the strips they were on. The pointer needs no test because each listed
                // mode has an entry.
                for (int mode : {CMcuStateSnapshot::kPlugin, CMcuStateSnapshot::kSend, CMcuStateSnapshot::kPan})
                    *UpperHalfOf(mode) = left ? 0 : 1;
                RefreshRequests[kRefreshVpots] = 1;
                wakes.reporter = wakes.writer = wakes.sender = true;
            }
            break;
        }
    }
    // Runs for every press handled above, including one that changed nothing, so the console's
    // view of assignment, submode and navigation is confirmed each time.
    ReportAssignMode();
    if (ConsoleType == 1 && (code == ConsoleCode::kSendsModeKey || code == ConsoleCode::kPanModeKey ||
                             code == ConsoleCode::kBankScrollModeKey || code == ConsoleCode::kPluginModeKey)) {
        for (int refresh : {kRefreshAllStrip, kRefreshMeters, kRefreshKeyLamps})
            RefreshRequests[static_cast<std::size_t>(refresh)] = 1;
        wakes.reporter = true;
    }
    // A mode key leaves the unconsumed flag set: the mode lamps follow.
    return false;
}

// Expects the main lock to be held and the DAW section to be active. Sets done for each code it
// recognises, even if the value is ignored, so that a release or a repeated state does not bring
// the mode lamps again.
void CMcuSurface::ApplyStripKey(std::uint8_t code, std::uint8_t value, std::uint8_t extra, Wakes& wakes, bool& done) {
    CMcuStateSnapshot& c = ConsoleImage;
    if (ConsoleCode::kVpots.holds(code) || ConsoleCode::kStripVpots.holds(code)) {
        done = true;
        if (!IsVpotImage(c.ImageMode)) return;
        const bool console = ConsoleCode::kVpots.holds(code);
        int strip = console ? ConsoleCode::kVpots.index(code) : ConsoleCode::kStripVpots.index(code);
        if (console) {
            const int* upper = UpperHalfOf(c.ImageMode);
            // The kVpots codes reach half of the eight strips at a time: index 1 means strip 1 in
            // the lower half and strip 5 in the upper. Their index must stay below 4, or the strip
            // would leave the array. The kStripVpots codes name the strip directly.
            if (upper != nullptr && *upper != 0) strip += 4;
        }
        auto& delta = c.VpotDelta[static_cast<std::size_t>(strip)];
        // Turns become +1 or -1 and value 1 becomes 2, which keeps it apart from a turn. The
        // assignment replaces an earlier delta that has not been taken yet.
        if (value == 3) delta = 1;
        if (value == 2) delta = -1;
        if (value == 1) delta = 2;
        wakes.writer = true;
    } else if (ConsoleCode::kMuteKeys.holds(code)) {
        done = true;
        // Mute toggles on value 0, unlike solo below, which toggles on value 1. Reacting to both
        // values would flip the lamp twice for one keystroke.
        if (value != 0) return;
        const auto strip = static_cast<std::size_t>(ConsoleCode::kMuteKeys.index(code));
        int& mute = c.StripLamps[strip][CMcuStateSnapshot::kMuteLamp];
        mute = mute != 0 ? 0 : 1;
        wakes.writer = true;
    } else if (ConsoleCode::kSoloKeys.holds(code)) {
        done = true;
        if (value != 1) return;
        const auto strip = static_cast<std::size_t>(ConsoleCode::kSoloKeys.index(code));
        int& solo = c.StripLamps[strip][CMcuStateSnapshot::kSoloLamp];
        solo = solo != 0 ? 0 : 1;
        wakes.writer = true;
    } else if (ConsoleCode::kSelectKeys.holds(code)) {
        done = true;
        const int strip = ConsoleCode::kSelectKeys.index(code);
        if (ConsoleType == 0) {
            // In record-ready select the key arms the strip instead of selecting it, so
            // SelectedStrip and SelectSent stay untouched and the release is swallowed as well.
            if (SubMode == kRecReadySelect) {
                if (value == 1) {
                    RecArmRequest = 1;
                    RecArmStrip = strip;
                    wakes.writer = true;
                }
                return;
            }
            if (value == 0) {
                // -1 equals no strip number, so after the release the next press differs from
                // SelectSent even if it names the same strip.
                c.SelectSent = -1;
            } else {
                c.SelectedStrip = strip;
                wakes.writer = true;
            }
            // The press selects the strip and requests its automation mode; this is in addition to
            // the selection above, not instead of it.
            if (SubMode == kAutoModeSelect && value == 1) {
                AutoModeRequest = 1;
                AutoModeStrip = strip;
                wakes.writer = true;
            }
        } else if (ConsoleType == 1) {
            if (value == 0) {
                c.SelectSent = -1;
            } else {
                c.SelectedStrip = strip;
                wakes.writer = true;
            }
        }
    } else if (ConsoleCode::kRecordReadyKeys.holds(code)) {
        done = true;
        if (ConsoleType == 1 && value == 1) {
            RecArmRequest = 1;
            RecArmStrip = ConsoleCode::kRecordReadyKeys.index(code);
            wakes.writer = true;
        }
    } else if (ConsoleCode::kFaderLevels.holds(code)) {
        done = true;
        // The level arrives low byte first: value 0x34 and extra 0x12 give 0x1234. The cast to a
        // signed 16-bit number makes levels with the top bit set negative, for example 0xFFFE
        // becomes -2.
        const auto level = static_cast<std::int16_t>(value | (extra << 8));
        const McuFaderPosition position = ConsoleLevelToPitchBend(level);
        const auto strip = static_cast<std::size_t>(ConsoleCode::kFaderLevels.index(code));
        c.FaderMsb[strip] = position.msb;
        c.FaderLsb[strip] = position.lsb;
        wakes.writer = true;
    } else if (ConsoleCode::kSetMutes.holds(code)) {
        done = true;
        const auto strip = static_cast<std::size_t>(ConsoleCode::kSetMutes.index(code));
        // The report lock comes before the DAW lock here, as in Resynchronise; taking them the
        // other way round could deadlock with those paths.
        CFastSingleLock report(m_ReportLock);
        bool dawMuted = false;
        {
            CFastSingleLock daw(m_DawLock);
            dawMuted = DawImage.StripLamps[strip][CMcuStateSnapshot::kMuteLamp] > 0;
        }
        // This event carries the wanted state rather than a toggle, so it is compared with what
        // the DAW shows. A key press sent when both agree would turn the mute the wrong way.
        if (dawMuted == (value != 0)) {
            // The DAW already agrees: no key press, only the lamps again.
            RefreshRequests[kRefreshMutes] = 1;
            wakes.reporter = true;
            return;
        }
        c.StripLamps[strip][CMcuStateSnapshot::kMuteLamp] = value != 0 ? 127 : 0;
        // SentImage gets the opposite value on purpose: a wish to mute stores 127 in the console
        // image and 0 here. The two then differ whatever was sent before, which leaves a change
        // for the writer to find.
        SentImage.StripLamps[strip][CMcuStateSnapshot::kMuteLamp] = value != 0 ? 0 : 127;
        wakes.writer = true;
    } else if (ConsoleCode::kFaderTouches.holds(code)) {
        done = true;
        c.FaderTouch[static_cast<std::size_t>(ConsoleCode::kFaderTouches.index(code))] = value != 0 ? 1 : 0;
        wakes.writer = true;
    }
}

// Called in every section state and never marks the event as consumed. On Nuendo each key becomes
// a note looked up in a table; elsewhere it becomes a PendingKeyPresses flag.
void CMcuSurface::ApplyOtherKeys(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    if (code == ConsoleCode::kJog) {
        // 128 is the resting point: 130 gives +2 and 125 gives -3. A value of 128 sets the delta
        // to 0 but leaves a request that is already waiting.
        JogDelta = value - 128;
        JogRequest = value != 128 ? 1 : JogRequest;
        wakes.writer = true;
        return;
    }
    if (Variant.IsNuendo()) {
        if (!InRange(code, ConsoleCode::kDawKeys.first, ConsoleCode::kCycleKey)) return;
        wakes.writer = true;
        if (value != 1) return;
        const auto key = [&](std::uint8_t note) {
            // The note must be present in NuendoKeys, because its position is used as the index of
            // the press flag; a note that is not found would yield the end position. The same
            // holds for the shifted table below.
            const auto at = std::find(NuendoKeys.begin(), NuendoKeys.end(), note);
            NuendoKeyPresses[static_cast<std::size_t>(at - NuendoKeys.begin())] = 1;
        };
        const auto shifted = [&](std::uint8_t note) {
            const auto at = std::find(NuendoShiftedKeys.begin(), NuendoShiftedKeys.end(), note);
            NuendoShiftedKeyPresses[static_cast<std::size_t>(at - NuendoShiftedKeys.begin())] = 1;
        };
        if (ConsoleType == 1 && InRange(code, ConsoleCode::kDawKeys.first, ConsoleCode::kSoloKey)) {
            // Indexed by the key's place in kDawKeys, so the codes up to kSoloKey must number no
            // more than these three notes, in this order.
            static constexpr std::array<std::uint8_t, 3> kNotes{0x54, 0x55, 0x52};
            const std::uint8_t note = kNotes[static_cast<std::size_t>(ConsoleCode::kDawKeys.index(code))];
            if (ShiftHeld != 0) {
                shifted(note);
            } else {
                key(note);
            }
            return;
        }
        if (ConsoleType == 1 && code == ConsoleCode::kDropKey) {
            key(0x57);
            return;
        }
        switch (code) {
            case ConsoleCode::kMemoryDownKey: key(0x58); break;
            case ConsoleCode::kMarkerKey: key(0x59); break;
            case ConsoleCode::kMemoryUpKey: key(0x5A); break;
            case ConsoleCode::kScrubKey: key(0x65); break;
            case ConsoleCode::kCycleKey: key(0x56); break;
            default: break;
        }
        return;
    }
    if (code == ConsoleCode::kDropKey && ConsoleType == 1) {
        const int held = value == 1 ? 1 : 0;
        // Both edges count for this key and for cycle below: press and release each set the change
        // flag, while a repeated event with the same state does not. DropHeld then tells which
        // edge it was.
        if (held != DropHeld) PendingKeyPresses[kDropKeyChange] = 1;
        DropHeld = held;
        wakes.writer = true;
    }
    if (code == ConsoleCode::kCycleKey) {
        const int held = value == 1 ? 1 : 0;
        if (held != CycleHeld) PendingKeyPresses[kCycleKeyChange] = 1;
        CycleHeld = held;
        wakes.writer = true;
    }
    // From here on only presses matter. The drop and cycle keys had to be handled first because
    // their releases would be stopped at this line.
    if (!InRange(code, ConsoleCode::kDawKeys.first, ConsoleCode::kCycleKey) || value != 1) return;
    if (ConsoleType == 1) {
        if (code == ConsoleCode::kSoloKey) PendingKeyPresses[ShiftHeld ? kShiftedSoloKey : kSoloKey] = 1;
        if (code == ConsoleCode::kClickKey) PendingKeyPresses[ShiftHeld ? kShiftedClickKey : kClickKey] = 1;
        if (code == ConsoleCode::kReplaceKey) PendingKeyPresses[kReplaceKey] = 1;
    }
    if (code == ConsoleCode::kMemoryDownKey)
        PendingKeyPresses[MarkerAlternativeHeld ? kMarkerAlternative2 : kPreviousMarker] = 1;
    if (code == ConsoleCode::kMemoryUpKey)
        PendingKeyPresses[MarkerAlternativeHeld ? kMarkerAlternative1 : kNextMarker] = 1;
    if (code == ConsoleCode::kScrubKey) PendingKeyPresses[kScrubKey] = 1;
    wakes.writer = true;
}

CMcuSurface::Wakes CMcuSurface::ApplyConsoleEvent(std::uint8_t code, std::uint8_t value, std::uint8_t extra) {
    // Held for the whole event, so the steps see and leave one consistent state. The wakes are
    // only collected here and handed back to the caller.
    CFastSingleLock main(m_MainLock);
    Wakes wakes;
    bool unconsumed = true;
    CMcuStateSnapshot& c = ConsoleImage;
    const bool active = DawSectionState == kActive;
    // Reads unconsumed at the time of the call. Events that no step has claimed end with a full
    // set of mode lamps, and this includes strip keys pressed while the section is inactive.
    const auto finish = [&] {
        if (unconsumed) {
            ReportModeLamps();
            wakes.reporter = true;
        }
        return wakes;
    };

    // 1. Resynchronise.
    if (code == ConsoleCode::kResynchronise) Resynchronise(value, wakes);

    // 2. The DAW key: its release while active changes nothing.
    if (code == ConsoleCode::kDawSectionKey) {
        if (active || ConsoleType == 1 || value != 1) {
            // The plain return skips finish, so this release queues no lamps.
            if (value == 0 && active) return wakes;
        } else {
            // Reached only by a press that is about to activate the section. The assignment is
            // queued before step 3 changes the state, so it precedes the lamps that finish adds.
            if (c.ImageMode != 0) ReportAssignMode();
            wakes.reporter = true;
        }
    }

    // 3. State keys.
    if ((code == ConsoleCode::kStateKey1 || code == ConsoleCode::kStateKey2 || code == ConsoleCode::kDawSectionKey) &&
        value == 1 && ConsoleType != 1) {
        CFastSingleLock report(m_ReportLock);
        const int state = DawSectionState;
        // Pressing the key of the current state switches the section off; pressing the other one
        // moves straight to that state. The DAW key has no such toggle and always ends in kActive.
        if (code == ConsoleCode::kStateKey1) DawSectionState = state == kAlternative1 ? kOff : kAlternative1;
        if (code == ConsoleCode::kStateKey2) DawSectionState = state == kAlternative2 ? kOff : kAlternative2;
        if (code == ConsoleCode::kDawSectionKey) DawSectionState = kActive;
        wakes.writer = true;
    }
    if (code == ConsoleCode::kScrollToggleKey && value == 1 && DawSectionState == kActive)
        BankByBank = BankByBank != 0 ? 0 : 1;
    if (code == ConsoleCode::kShiftKey) ShiftHeld = value == 1 ? 1 : 0;
    if (code == ConsoleCode::kMarkerKey && !Variant.IsNuendo()) MarkerAlternativeHeld = value == 1 ? 1 : 0;
    if (code == ConsoleCode::kReportMutes) {
        RefreshRequests[kRefreshMutes] = 1;
        wakes.reporter = true;
        return wakes;
    }

    // Read again because steps 1 and 3 may have changed the state; the earlier value would treat
    // the activating key press as inactive.
    const bool nowActive = DawSectionState == kActive;
    // 4. Mode keys.
    if (ApplyModeKey(code, value, wakes)) unconsumed = false;

    // 5. Cursor keys.
    if (nowActive && value == 1 && IsVpotImage(c.ImageMode) && ConsoleCode::kSendKeys.holds(code)) {
        if (code == ConsoleCode::kCompareKey) {
            // The compare key has a fixed arrow number and no V-pot refresh. The other keys take
            // theirs from the variant's table, since the same key can mean different arrows.
            ArrowKey = 4;
        } else {
            ArrowKey = Variant.arrowForCode[static_cast<std::size_t>(ConsoleCode::kSendKeys.index(code))];
            RefreshRequests[kRefreshVpots] = 1;
        }
        ArrowRequest = 1;
        wakes.writer = true;
    }

    // 6. V-pots and strip keys.
    if (nowActive) {
        bool done = false;
        ApplyStripKey(code, value, extra, wakes, done);
        if (done) unconsumed = false;
    }

    // 7. In every state: the automation-mode key and the transport.
    if (code == ConsoleCode::kAutomationKeys.first && ConsoleType == 1) {
        // Only port 0 turns the press into a request. Other ports still consume the key, so it
        // adds no lamps there.
        if (value == 1 && PortIndex == 0) {
            AutoModeRequest = 1;
            AutoModeStrip = 0;
            wakes.writer = true;
        }
        unconsumed = false;
    }
    if (ConsoleCode::kTransportKeys.holds(code)) {
        if (Variant.IsNuendo() && (code == ConsoleCode::kRewindKey || code == ConsoleCode::kFastForwardKey)) {
            // Nuendo needs the release as well: it repeats request 2 or 3 with WindHeld at 0, so
            // the writer can tell which wind key was let go.
            WindHeld = value == 1 ? 1 : 0;
            c.TransportRequest = code == ConsoleCode::kRewindKey ? 2 : 3;
            wakes.writer = true;
        } else if (value == 1) {
            // Ordered like kTransportKeys, so the third key gives 0, which is stop. Zero is a real
            // request; kNoTransport is -1.
            static constexpr std::array<int, 5> kRequests{2, 3, 0, 1, 5};
            c.TransportRequest = kRequests[static_cast<std::size_t>(ConsoleCode::kTransportKeys.index(code))];
            wakes.writer = true;
        }
        unconsumed = false;
    }

    // 8. Display keys and the meter switch.
    if (nowActive) {
        if (code == ConsoleCode::kSmpteBeatsKey) {
            PendingKeyPresses[kSmpteBeatsKey] = 1;
            wakes.writer = true;
        }
        if (code == ConsoleCode::kNameValueKey) {
            PendingKeyPresses[kNameValueKey] = 1;
            wakes.writer = true;
        }
        if (code == ConsoleCode::kMeterReports) {
            MeterReportEnable = value == 1 ? 1 : 0;
            // Every strip's level at once, on every console type: reports only of changes would
            // never show a level that holds steady (the reported image moved on while they were off).
            RefreshRequests[kRefreshMeters] = 1;
            wakes.reporter = true;
        }
    }

    // 9. The jog wheel and the utility keys.
    ApplyOtherKeys(code, value, wakes);

    return finish();
}

// Returns false only for an empty message; true does not mean that the content was understood. Two
// or three bytes count as a channel message and every other length goes to the SysEx parser.
bool CMcuSurface::DecodeDawMessage(std::span<const std::uint8_t> message) {
    if (message.empty()) return false;
    if (message.size() == 3 && message[0] >= 0xE0 && message[0] <= 0xE7 && message[1] <= 0x7F && message[2] <= 0x7F) {
        // A fader the DAW moved: the main lock first, as everywhere, for SentImage and ConsoleImage.
        CFastSingleLock main(m_MainLock);
        CFastSingleLock daw(m_DawLock);
        DawImage.DecodeChannelMessage(Variant, message[0], message[1], message[2]);
        // The status byte carries the strip: 0xE3 is strip 3. The range test above keeps the index
        // within the eight strips.
        FollowDawFader(static_cast<std::size_t>(message[0] - 0xE0));
        return true;
    }
    // These messages touch DawImage alone, so they need no main lock and do not wait for a console
    // event in progress.
    CFastSingleLock daw(m_DawLock);
    if (message.size() == 2 || message.size() == 3) {
        DawImage.DecodeChannelMessage(Variant, message[0], message[1], message.size() == 3 ? message[2] : 0);
    } else {
        DawImage.ParseLcdSysEx(message);
    }
    return true;
}

// The caller must hold the main and DAW locks. The pending test has to come before SentImage is
// overwritten. With console and sent at 40, a DAW move to 70 sets both to 70; with the console at
// 50 and 40 sent, sent becomes 70 and 50 still differs, so it goes out.
void CMcuSurface::FollowDawFader(std::size_t strip) {
    CMcuStateSnapshot& c = ConsoleImage;
    CMcuStateSnapshot& s = SentImage;
    const CMcuStateSnapshot& d = DawImage;
    // A console move the writer has not sent yet stays: the DAW's move never reverts it.
    const bool consoleMovePending = c.FaderLsb[strip] != s.FaderLsb[strip] || c.FaderMsb[strip] != s.FaderMsb[strip];
    // The writer compares the console's next move with where the DAW's fader is now, so a move
    // back to a level sent earlier goes out once the DAW has moved away from it.
    s.FaderLsb[strip] = d.FaderLsb[strip];
    s.FaderMsb[strip] = d.FaderMsb[strip];
    if (consoleMovePending) return;
    c.FaderLsb[strip] = d.FaderLsb[strip];
    c.FaderMsb[strip] = d.FaderMsb[strip];
}

// ---------------------------------------------------------------------------------------------
// Report queue and operations

void CMcuSurface::Queue(std::uint8_t code, std::span<const std::uint8_t> data) {
    // One lock covers code, length and data, so reports from different threads cannot interleave.
    // The length is a single byte, so data must not exceed 255 bytes.
    CFastSingleLock report(m_ReportLock);
    m_ReportQueue.push_back(code);
    m_ReportQueue.push_back(static_cast<std::uint8_t>(data.size()));
    m_ReportQueue.insert(m_ReportQueue.end(), data.begin(), data.end());
}

void CMcuSurface::QueueValue(std::uint8_t code, std::uint8_t value) {
    const std::array<std::uint8_t, 1> data{value};
    Queue(code, data);
}

void CMcuSurface::QueueText(std::uint8_t code, std::string_view text) {
    // The cut comes first so that the length byte matches the text that follows it; longer text
    // loses its end.
    text = text.substr(0, std::min(text.size(), kMaxReportText));
    std::vector<std::uint8_t> data(text.begin(), text.end());
    Queue(code, data);
}

std::uint8_t CMcuSurface::PopReportByte() {
    CFastSingleLock report(m_ReportLock);
    // The head moves forward instead of erasing bytes from the front, and the storage is cleared
    // once the last byte is out. The index therefore goes back to 0 together with the vector.
    if (m_ReportHead >= m_ReportQueue.size()) return kReportQueueEmpty;
    const std::uint8_t byte = m_ReportQueue[m_ReportHead++];
    if (m_ReportHead == m_ReportQueue.size()) {
        m_ReportQueue.clear();
        m_ReportHead = 0;
    }
    return byte;
}

void CMcuSurface::TakeReportQueue(std::vector<std::uint8_t>& queue) {
    queue.clear();
    CFastSingleLock report(m_ReportLock);
    // Copies from the head onwards, so bytes already popped are not delivered twice. If popping
    // stopped inside a report, the result starts with the rest of that report.
    queue.assign(m_ReportQueue.begin() + static_cast<std::ptrdiff_t>(m_ReportHead), m_ReportQueue.end());
    m_ReportQueue.clear();
    m_ReportHead = 0;
}

std::size_t CMcuSurface::ReportQueueSize() const {
    CFastSingleLock report(m_ReportLock);
    return m_ReportQueue.size() - m_ReportHead;
}

void CMcuSurface::ReportModeLamps() {
    // Held across all the lamps, which makes them one unbroken run in the queue; Queue takes the
    // same lock again for each.
    CFastSingleLock report(m_ReportLock);
    const bool active = DawSectionState == kActive;
    const int state = DawSectionState;
    const CMcuStateSnapshot& c = ConsoleImage;
    const auto lamp = [&](std::uint8_t code, bool on) { QueueValue(code, on ? 1 : 0); };
    lamp(ReportCode::kStateLamp1, state == kAlternative1);
    lamp(ReportCode::kStateLamp2, state == kAlternative2);
    if (ConsoleType != 1) {
        lamp(ReportCode::kSectionLamp, active);
        lamp(ReportCode::kRecordReadyModeLamp, active && SubMode == kRecReadySelect);
        lamp(ReportCode::kAutomationModeLamp, active && SubMode == kAutoModeSelect);
    }
    lamp(ReportCode::kSendsModeLamp, active && c.ImageMode == CMcuStateSnapshot::kSend);
    lamp(ReportCode::kPanModeLamp, active && c.ImageMode == CMcuStateSnapshot::kPan);
    lamp(ReportCode::kPluginModeLamp, active && c.ImageMode == CMcuStateSnapshot::kPlugin);
    // The cursor keys' lamps: the flip lamp (8) has its own report.
    for (int k = 0; k < 4; ++k) lamp(ReportCode::kSendLamps.at(k), false);
    const bool navigation = c.BankNavigation != 0;
    lamp(ReportCode::kBankByBankLamp, active && BankByBank != 0 && navigation);
    lamp(ReportCode::kBankScrollLamp, active && navigation);
    bool lower = false;
    bool upper = false;
    // A mode with halves lights exactly one of the two lamps. During bank navigation both stay
    // dark, because the down and up keys scroll then.
    if (int* half = UpperHalfOf(c.ImageMode)) {
        upper = *half != 0;
        lower = !upper;
    } else if (c.ImageMode == CMcuStateSnapshot::kNoMode && Variant.IsNuendo()) {
        // NuendoLink's image without assignment shows the lower half.
        lower = true;
    }
    lamp(ReportCode::kLowerHalfLamp, active && lower && !navigation);
    lamp(ReportCode::kUpperHalfLamp, active && upper && !navigation);
}

void CMcuSurface::ReportAssignMode() {
    CFastSingleLock report(m_ReportLock);
    QueueValue(ReportCode::kAssignMode, static_cast<std::uint8_t>(AssignModeNumber(ConsoleImage.ImageMode)));
    if (ConsoleType != 1) QueueValue(ReportCode::kSubMode, static_cast<std::uint8_t>(SubMode));
    QueueValue(ReportCode::kBankNavigation, static_cast<std::uint8_t>(ConsoleImage.BankNavigation & 0xFF));
}

void CMcuSurface::ReportStripLamp(int strip, int kind, int value) {
    // Most lamps are sent as 0 or 1, so a stored 127 becomes 1. The automation and transport kinds
    // need the raw low byte, since they hold more than on and off.
    const auto on = static_cast<std::uint8_t>(value != 0 ? 1 : 0);
    const auto raw = static_cast<std::uint8_t>(value & 0xFF);
    const auto s = static_cast<std::uint8_t>(strip);
    // Kinds 0 to 4 are the LampKind values and use the strip. Kinds 6 and 8 belong to the whole
    // surface and ignore it.
    switch (kind) {
        case 0: QueueValue(ReportCode::kRecordReadyLamps.at(s), on); return;
        case 1: QueueValue(ReportCode::kAutomationLamps.at(s), raw); return;
        case 2: QueueValue(ReportCode::kSoloLamps.at(s), on); return;
        case 3: QueueValue(ReportCode::kMuteLamps.at(s), on); return;
        case 4: QueueValue(ReportCode::kSelectLamps.at(s), on); return;
        case 6: QueueValue(ReportCode::kBankScrollLamp, on); return;
        case 8: QueueValue(ReportCode::kFlipLamp, on); return;
        default: break;
    }
    // Any other kind is taken as the report code itself and is dropped unless it lies in one of
    // these ranges; status lamps pass only on console type 1.
    if (ReportCode::kTransportLamps.holds(kind) || ReportCode::kScrubLamps.holds(kind) ||
        (ReportCode::kStatusLamps.holds(kind) && ConsoleType == 1))
        QueueValue(static_cast<std::uint8_t>(kind), raw);
}

void CMcuSurface::ReportMeter(int strip, int level) {
    CFastSingleLock report(m_ReportLock);
    if (MeterReportEnable == 0) return;
    const std::array<std::uint8_t, 2> data{0, static_cast<std::uint8_t>(level)};
    Queue(ReportCode::kMeters.at(strip), data);
}

void CMcuSurface::ReportVpotRing(int strip, int value) {
    if (DawSectionState != kActive) return;
    QueueValue(ReportCode::kVpotRings.at(strip), static_cast<std::uint8_t>(value));
}

void CMcuSurface::ReportVpotRings() {
    // The report lock keeps the eight rings together in the queue. The DAW lock is held just long
    // enough to copy them, so decoding does not wait for the queueing.
    CFastSingleLock report(m_ReportLock);
    std::array<std::uint8_t, kStrips> rings{};
    {
        CFastSingleLock daw(m_DawLock);
        rings = DawImage.VpotRing;
    }
    for (int i = 0; i < kStrips; ++i) ReportVpotRing(i, rings[static_cast<std::size_t>(i)]);
}

void CMcuSurface::ReportFaderPosition(int strip, std::int16_t level) {
    // Going through the unsigned type makes the shift well defined for negative levels: -2 becomes
    // 0xFFFE and is sent as FE, FF. The low byte comes first, as in the fader events from the
    // console.
    const auto bits = static_cast<std::uint16_t>(level);
    const std::array<std::uint8_t, 2> data{static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)};
    Queue(ReportCode::kFaderLevels.at(strip), data);
}

void CMcuSurface::ReportStripName(std::uint8_t code, std::string_view text) {
    // The field is always four bytes: "Vox" is padded with one space and a longer name is cut.
    // Empty text therefore blanks the name instead of leaving the old one.
    std::array<std::uint8_t, 4> data{' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < data.size() && i < text.size(); ++i) data[i] = static_cast<std::uint8_t>(text[i]);
    Queue(code, data);
}

void CMcuSurface::ReportTimecodeText(std::string_view text) {
    if (PortIndex != 0) return;
    QueueText(ReportCode::kTimecode, text);
}

void CMcuSurface::ReportDisplayLine(int line, std::string_view text) {
    if (text.empty()) return;
    if (line >= 0 && line <= 3 && text.find_first_not_of(' ') == std::string_view::npos) return;
    QueueText(ReportCode::kParameterTexts.at(line), text);
}

void CMcuSurface::ReportDawStatus(std::uint8_t value) { QueueValue(ReportCode::kLinkStatus, value); }

void CMcuSurface::ReportClosing() { QueueValue(ReportCode::kClosing, 0); }

}  // namespace korvane
