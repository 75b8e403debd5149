/*
 * Runs the state machine of one surface port. A console event changes modes, images and requests
 * under the main lock and says which threads to wake; a DAW message changes DawImage under the DAW
 * lock. What the console should show is queued as entries of code, length and data under the
 * report lock, which the sender takes out whole. Where locks nest, the order is main, report, DAW,
 * and code that holds the DAW lock alone lets it go before taking the report lock. Many methods
 * take a lock their caller already holds, so the locks must let the same thread in again.
 */
#include "bridges/hui/HuiSurface.h"

#include <algorithm>

#include "bridges/hui/HuiFaderLaw.h"
#include "common/base/FastSingleLock.h"
#include "common/wire/BridgePacket.h"

namespace korvane {

namespace {

bool InRange(int code, int first, int last) { return code >= first && code <= last; }

// The console's assignment display number of each AssignMode.
std::uint8_t AssignModeNumber(int mode) {
    switch (mode) {
        case CHuiSurface::kSends: return 1;
        case CHuiSurface::kPan: return 2;
        case CHuiSurface::kPlugin: return 3;
        case CHuiSurface::kBankScroll: return 6;
        case CHuiSurface::kRecReady: return 7;
        case CHuiSurface::kAutoMode: return 8;
        // kNone and a mode without a number of its own show as 0.
        default: return 0;
    }
}

}  // namespace

CHuiSurface::CHuiSurface(int portIndex, int consoleType, int jogBoard)
    : PortIndex(portIndex), ConsoleType(consoleType), JogBoardPresent(jogBoard) {
    // The console has asked for no insert yet: without this the writer's first pass would press
    // the first strip's insert key on the DAW twice.
    ConsoleImage.InsertSelectRequest = 0;
}

// ---------------------------------------------------------------------------------------------
// The state machine: one handler for each range of console codes

CHuiSurface::Wakes CHuiSurface::ApplyConsoleEvent(std::uint8_t code, std::uint8_t value, std::uint8_t extra) {
    Wakes wakes;
    // Held until the mode lamps are queued, so one event is finished before the next changes the
    // mode.
    CFastSingleLock main(m_MainLock);
    const EventEnd end = ApplyByCode(code, value, extra, wakes);
    // The mode lamps go to the console when nothing took the event, unless the section is held
    // (then only a change of the hold sends them).
    const bool held = ConsoleType == 0 && DawSectionState == kHeld;
    // kUntaken doesn't mean that nothing changed: ApplyModeKey returns it after a change of mode,
    // and that is what sends the new mode lamps.
    if (end == EventEnd::kHoldChanged || (end == EventEnd::kUntaken && !held)) {
        ReportModeLamps();
        wakes.reporter = true;
    }
    return wakes;
}

// The handlers in the order of their codes.
CHuiSurface::EventEnd CHuiSurface::ApplyByCode(std::uint8_t code, std::uint8_t value, std::uint8_t extra,
                                               Wakes& wakes) {
    namespace C = ConsoleCode;
    // The first test that holds takes the code, so a new handler whose codes fall into an earlier
    // range would not see them.
    if (code == C::kStateKey1 || code == C::kStateKey2) return ApplyStateKey(code, value, wakes);
    if (C::kSendKeys.holds(code)) return ApplySendKey(code, value, wakes);
    if (code == C::kDawSectionKey) return ApplyDawSectionKey(value, wakes);
    if (code == C::kScrollToggleKey) return ApplyScrollToggleKey(value);
    if (InRange(code, C::kSendsModeKey, C::kRecordReadyModeKey) || InRange(code, C::kDownKey, C::kPluginModeKey))
        return ApplyModeKey(code, value, wakes);
    if (C::kMuteKeys.holds(code) || C::kSoloKeys.holds(code) || C::kFaderLevels.holds(code))
        return ApplyStripKey(code, value, extra, wakes);
    if (C::kSelectKeys.holds(code) || C::kRecordReadyKeys.holds(code) || C::kAutomationKeys.holds(code))
        return ApplySelectKey(code, value, wakes);
    if (C::kTransportKeys.holds(code)) return ApplyTransportKey(code, value, wakes);
    if (C::kVpots.holds(code)) return ApplyVpot(code, value, wakes);
    if (code == C::kMeterReports) return ApplyMeterReportsKey(value);
    if (InRange(code, C::kDawKeys.first, C::kCycleKey)) return ApplySingleKey(code, value, wakes);
    if (code == C::kJog) return ApplyJog(value, wakes);
    if (code == C::kReportMutes) return ApplyReportMutes(wakes);
    if (C::kSetMutes.holds(code)) return ApplyMuteSet(code, value, wakes);
    if (InRange(code, C::kFaderTouches.first, C::kVpotHalfSelect)) return ApplyFaderTouch(code, value, wakes);
    if (code == C::kResynchronise) return Resynchronise(value, wakes);
    if (code == C::kHoldSection) return ApplyHoldKey(value);
    if (code == C::kSendMuteToggle) return ApplySendMuteToggle(value, wakes);
    // A code no handler takes changes nothing; the console gets the mode lamps again.
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyStateKey(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    // The keys act on a press while the section is active; from an alternative state
    // ApplyDawSectionKey leads back.
    if (DawSectionState != kActive || value != 1) return EventEnd::kUntaken;
    BlankVpotLamps();
    // Console type 1 has no alternative states: its rings go blank and the section stays active.
    if (ConsoleType != 1) {
        CFastSingleLock report(m_ReportLock);
        DawSectionState = code == ConsoleCode::kStateKey1 ? kAlternative1 : kAlternative2;
        wakes.writer = true;
    }
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplySendKey(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    if (DawSectionState != kActive) return EventEnd::kUntaken;
    const int send = ConsoleCode::kSendKeys.index(code);
    if (AssignMode == kSends) {
        // The key of the send the DAW shows toggles its mute, on press and on release; another
        // send is selected on release.
        int dawSend = 0;
        {
            CFastSingleLock daw(m_DawLock);
            dawSend = DawImage.SelectedSend;
        }
        if (send == dawSend) {
            SendMuteToggleRequest = 1;
            wakes.writer = true;
        }
        // The comparison is with the console's own last choice, not with dawSend: if the console
        // chose send 2 and the DAW still shows 0, another release of key 2 asks for nothing.
        if (value == 0 && send != ConsoleImage.SelectedSend) {
            ConsoleImage.SelectedSend = send;
            BlankVpotLamps();
            BlankVpotValues();
            ConsoleImage.SendSelectRequest = 1;
            wakes.writer = true;
        }
    } else if (AssignMode == kPlugin && value == 1) {
        // In plug-in mode they are the plug-in keys.
        switch (code) {
            case ConsoleCode::kPluginWindowKey: ConsoleImage.PluginWindowRequest = 1; break;
            case ConsoleCode::kInsertKey: ConsoleImage.PluginInsertTapRequest = 1; break;
            // The sign is the direction of the page step; 0 means no request, which is what
            // CopyAndClear puts back.
            case ConsoleCode::kPageDownKey: ConsoleImage.PluginPageRequest = -1; break;
            case ConsoleCode::kPageUpKey: ConsoleImage.PluginPageRequest = 1; break;
            // The remaining send key asks for compare, or for bypass while the plug-in shift is
            // held.
            default:
                (PluginShiftHeld ? ConsoleImage.PluginBypassRequest : ConsoleImage.PluginCompareRequest) = 1;
                break;
        }
        wakes.writer = true;
    }
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyDawSectionKey(std::uint8_t value, Wakes& wakes) {
    if (value != 1) return EventEnd::kUntaken;
    if (DawSectionState == kActive) {
        // Pressed while on, it only asks for the strip names again.
        MarkStripNamesDirty();
        return EventEnd::kTaken;
    }
    // Console type 1 can't be switched on by this key; its section comes on through
    // ResynchroniseTypeOne.
    if (ConsoleType == 1) return EventEnd::kUntaken;
    DawSectionState = kActive;
    // Coming on from another state drops the mode that was chosen, and the assignment display is
    // sent just when there was one to drop.
    const int entryMode = AssignMode;
    AssignMode = kNone;
    if (entryMode != kNone) ReportAssignMode();
    wakes.reporter = true;
    // On now, it asks for the strip names too.
    MarkStripNamesDirty();
    return EventEnd::kTaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyScrollToggleKey(std::uint8_t value) {
    if (DawSectionState != kActive || value != 1) return EventEnd::kUntaken;
    // Only bank scroll mode has the bank-by-bank choice.
    if (AssignMode != kBankScroll) return EventEnd::kTaken;
    // The kUntaken below makes ApplyConsoleEvent queue the mode lamps, kBankByBankLamp with its
    // new state among them.
    BankByBank = !BankByBank;
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyModeKey(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    if (DawSectionState != kActive) return EventEnd::kUntaken;
    if (value != 1) {
        // A mode key acts on its press; the plug-in key's release ends the plug-in shift.
        if (code == ConsoleCode::kPluginModeKey && AssignMode == kPlugin) PluginShiftHeld = 0;
        return EventEnd::kTaken;
    }
    const bool typeOne = ConsoleType == 1;
    // The key of the mode already chosen changes nothing (the plug-in key holds the plug-in
    // shift); the plug-in, pan, sends and bank scroll keys blank the V-pot rings first.
    switch (code) {
        case ConsoleCode::kPluginModeKey:
            if (AssignMode == kPlugin) {
                PluginShiftHeld = 1;
                return EventEnd::kTaken;
            }
            BlankVpotLamps();
            break;
        case ConsoleCode::kPanModeKey:
        case ConsoleCode::kSendsModeKey:
            if (AssignMode == (code == ConsoleCode::kPanModeKey ? kPan : kSends)) return EventEnd::kTaken;
            BlankVpotLamps();
            BlankVpotValues();
            break;
        case ConsoleCode::kBankScrollModeKey:
            // Console type 1 goes on when the mode is already chosen, because ActOnModeKey then
            // switches bank scroll off for it.
            if (AssignMode == kBankScroll && !typeOne) return EventEnd::kTaken;
            BlankVpotLamps();
            break;
        case ConsoleCode::kRecordReadyModeKey:
            if (AssignMode == kRecReady && !typeOne) return EventEnd::kTaken;
            break;
        case ConsoleCode::kAutomationModeKey:
            if (AssignMode == kAutoMode && !typeOne) return EventEnd::kTaken;
            break;
        default:
            break;
    }
    const int entryMode = AssignMode;
    // Taken before ActOnModeKey takes the DAW lock, to keep the lock order, and held so that the
    // entries of this mode change follow each other in the queue.
    CFastSingleLock report(m_ReportLock);
    ActOnModeKey(code, wakes);
    wakes.writer = true;
    // A key that leaves the mode alone, such as up or down, sends no assignment number.
    if (AssignMode != entryMode) {
        ReportAssignMode();
        if (typeOne) {
            RefreshRequests[kRefreshStripLamps] = 1;
            RefreshRequests[kRefreshMeters] = 1;
            wakes.reporter = true;
        }
    }
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyStripKey(std::uint8_t code, std::uint8_t value, std::uint8_t extra,
                                                 Wakes& wakes) {
    // Mutes, solos and fader levels work while the section is on or held.
    if (DawSectionState != kActive && DawSectionState != kHeld) return EventEnd::kUntaken;
    if (ConsoleCode::kMuteKeys.holds(code)) {
        // Mutes toggle on release and solos on press; the other edge of either key is taken
        // without effect.
        if (value == 0) {
            auto& mute = ConsoleImage.StripMute[ConsoleCode::kMuteKeys.index(code)];
            // Any value but 0 counts as muted, so a 0x40 left by ApplyMuteSet turns to 0 here, and
            // 0 turns to 1.
            mute = mute ? 0 : 1;
            wakes.writer = true;
        }
    } else if (ConsoleCode::kSoloKeys.holds(code)) {
        if (value == 1) {
            auto& solo = ConsoleImage.StripSolo[ConsoleCode::kSoloKeys.index(code)];
            solo = solo ? 0 : 1;
            wakes.writer = true;
        }
    } else {
        // The value is the low byte and extra the high one: 0x34 and 0x12 give 0x1234, and 0xF0
        // and 0xFF give -16 through the signed cast.
        const auto level = static_cast<std::int16_t>(value | (extra << 8));
        const int strip = ConsoleCode::kFaderLevels.index(code);
        HuiFaderFromLevel(level, ConsoleImage.FaderHigh[strip], ConsoleImage.FaderLow[strip]);
        wakes.writer = true;
    }
    return EventEnd::kTaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplySelectKey(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    if (DawSectionState != kActive) return EventEnd::kUntaken;
    const bool typeOne = ConsoleType == 1;
    const bool select = ConsoleCode::kSelectKeys.holds(code);
    EventEnd end = EventEnd::kUntaken;
    // In plug-in mode port 0's select keys choose the insert, on press and on release.
    if (select && AssignMode == kPlugin && PortIndex == 0) {
        CFastSingleLock report(m_ReportLock);
        // Press and release write the same strip and the same request, so a release after the
        // writer has taken the press asks for the insert once more.
        ConsoleImage.SelectedInsert = ConsoleCode::kSelectKeys.index(code);
        ConsoleImage.InsertSelectRequest = 1;
        wakes.writer = true;
    }
    // The steps below act on a press; the insert choice above has to come before this test because
    // it acts on a release too.
    if (value != 1) return end;
    // Record-ready and automation-mode steps: console type 1 has keys of their own, the others
    // use the select keys in record-ready or automation mode.
    if (typeOne ? ConsoleCode::kRecordReadyKeys.holds(code) : (select && AssignMode == kRecReady)) {
        RecArmRequest = 1;
        // There is room for one strip: a second key pressed before the request is taken replaces
        // the first. The index comes from the same key range that the condition tested.
        RecArmStrip = (typeOne ? ConsoleCode::kRecordReadyKeys : ConsoleCode::kSelectKeys).index(code);
        end = EventEnd::kTaken;
        wakes.writer = true;
    }
    if (typeOne ? ConsoleCode::kAutomationKeys.holds(code) : (select && AssignMode == kAutoMode)) {
        AutoModeRequest = 1;
        AutoModeStrip = (typeOne ? ConsoleCode::kAutomationKeys : ConsoleCode::kSelectKeys).index(code);
        end = EventEnd::kTaken;
        wakes.writer = true;
    }
    return end;
}

CHuiSurface::EventEnd CHuiSurface::ApplyTransportKey(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    // The section state isn't tested, so the transport keys act even while the DAW section is off.
    if (value != 1) return EventEnd::kUntaken;
    wakes.writer = true;
    // With shift, rewind, fast forward and record are keys of their own.
    if (ShiftHeld && (code == ConsoleCode::kRewindKey || code == ConsoleCode::kFastForwardKey ||
                      code == ConsoleCode::kRecordKey)) {
        PendingKeyPresses[code == ConsoleCode::kRewindKey        ? kRewindShifted
                          : code == ConsoleCode::kFastForwardKey ? kFastForwardShifted
                                                                 : kRecordShifted] = 1;
        return EventEnd::kUntaken;
    }
    // Indexed by the key's place in kTransportKeys: the first key asks for 2 and the third for 0.
    // An image starts with -1, so 0 is a request like the others.
    static constexpr std::array<int, 5> kRequests{2, 3, 0, 1, 5};
    ConsoleImage.TransportRequest = kRequests[ConsoleCode::kTransportKeys.index(code)];
    return EventEnd::kTaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyVpot(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    if (DawSectionState != kActive) return EventEnd::kUntaken;
    // Outside the V-pot modes the V-pots do nothing.
    if (AssignMode != kSends && AssignMode != kPan && AssignMode != kPlugin) return EventEnd::kTaken;
    int strip = ConsoleCode::kVpots.index(code);
    // The V-pots reach one half of the eight strips at a time: with the upper half chosen, V-pot
    // index 1 turns strip 5. In plug-in mode nothing is added.
    if ((AssignMode == kSends && SendsUpperHalf) || (AssignMode == kPan && PanUpperHalf)) strip += 4;
    if (value == 3) {
        // The step is set, not added up, so two values of 3 before the writer takes the image
        // leave 1.
        ConsoleImage.VpotDelta[strip] = 1;
    } else if (value == 2) {
        ConsoleImage.VpotDelta[strip] = -1;
    } else if (value == 1) {
        if (AssignMode == kPan) {
            // A push in pan mode selects pan again, with blank rings until the DAW shows them.
            {
                CFastSingleLock daw(m_DawLock);
                DawImage.VselLamp.fill(CHuiStateSnapshot::kNoVpotValue);
            }
            // The DAW lock was let go at the end of the block above, because this call takes the
            // report lock, which comes first in the order.
            BlankVpotLamps();
            RefreshRequests[kRefreshVpots] = 1;
            wakes.reporter = true;
            // The mode is pan already, so ModeChanged is what shows a reader of the image that pan
            // was chosen again.
            ConsoleImage.PreviousImageMode = ConsoleImage.ImageMode;
            ConsoleImage.ImageMode = kPan;
            ConsoleImage.ModeChanged = 1;
        } else if (AssignMode == kSends) {
            // In sends mode 2 marks a push, apart from the turns 1 and -1. The ring is set to 1 at
            // once, without waiting for the DAW.
            ConsoleImage.VpotDelta[strip] = 2;
            ReportVpotLamp(strip, 1);
        }
    }
    wakes.writer = true;
    return EventEnd::kTaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyMeterReportsKey(std::uint8_t value) {
    // No wake is set here: the kUntaken result has ApplyConsoleEvent wake the reporter, unless a
    // console of type 0 holds its section.
    MeterReportEnable = value == 1;
    if (value == 1 || ConsoleType == 1) RefreshRequests[kRefreshMeters] = 1;
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplySingleKey(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    // This stands before the press test because the release has to end the shift.
    if (code == ConsoleCode::kShiftKey) ShiftHeld = value == 1;
    if (value != 1) return EventEnd::kUntaken;
    // Every key of the range wakes the writer, also one that sets nothing.
    wakes.writer = true;
    if (ConsoleType == 1 && ConsoleCode::kDawKeys.holds(code)) {
        static constexpr std::array<int, 6> kKeys{kKey148, kKey149, kKey150, kKey151, kKey152, kKey153};
        // The slot follows the key's place in kDawKeys, except that the drop key has a slot of its
        // own while shift is held.
        PendingKeyPresses[code == ConsoleCode::kDropKey && ShiftHeld ? kKey153Shifted
                                                                   : kKeys[ConsoleCode::kDawKeys.index(code)]] = 1;
    }
    switch (code) {
        case ConsoleCode::kMemoryDownKey:
            // Shift goes straight to location 1; without it the number steps down and stops at 1.
            // The key press is requested even when the number stays.
            if (ShiftHeld) {
                MemoryLocation = 1;
            } else if (MemoryLocation > 1) {
                --MemoryLocation;
            }
            PendingKeyPresses[kMemoryDown] = 1;
            break;
        case ConsoleCode::kMemoryUpKey:
            // With shift the limit is tested before the step: 988 goes to 998, while 989 and above
            // stay. Without shift the number climbs by one up to kMaxMemoryLocation.
            if (ShiftHeld && MemoryLocation < 989) {
                MemoryLocation += 10;
            } else if (!ShiftHeld && MemoryLocation < kMaxMemoryLocation) {
                ++MemoryLocation;
            }
            PendingKeyPresses[kMemoryUp] = 1;
            break;
        case ConsoleCode::kMarkerKey: PendingKeyPresses[ShiftHeld ? kKey157Shifted : kKey157] = 1; break;
        case ConsoleCode::kScrubKey: ScrubShuttleStepRequest = 1; break;
        case ConsoleCode::kCycleKey: PendingKeyPresses[kKey161] = 1; break;
        default: break;
    }
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyJog(std::uint8_t value, Wakes& wakes) {
    // The value 128 means no movement: 131 gives 3 and 125 gives -3, each then limited to
    // kMaxJogSteps. A delta of 0 raises no request.
    const int delta = value - 128;
    JogDelta = std::clamp(delta, -kMaxJogSteps, kMaxJogSteps);
    if (delta != 0) JogRequest = 1;
    wakes.writer = true;
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyReportMutes(Wakes& wakes) {
    RefreshRequests[kRefreshMutes] = 1;
    wakes.reporter = true;
    return EventEnd::kTaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyMuteSet(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    if (DawSectionState != kActive && DawSectionState != kHeld) return EventEnd::kUntaken;
    // Exactly one toggle to the DAW, and only when it shows the other state.
    CFastSingleLock report(m_ReportLock);
    const int strip = ConsoleCode::kSetMutes.index(code);
    bool dawMuted = false;
    {
        CFastSingleLock daw(m_DawLock);
        // DecodeLampPort stores 0x40 for a lit mute lamp, so anything above 0 is muted.
        dawMuted = DawImage.StripMute[strip] > 0;
    }
    // The DAW already shows the wanted state, and a toggle would undo it; the console just gets
    // its mute lamps again.
    if (dawMuted == (value != 0)) {
        RefreshRequests[kRefreshMutes] = 1;
        wakes.reporter = true;
        return EventEnd::kTaken;
    }
    // The two images are set to opposite states so that their difference makes the writer send one
    // toggle, whatever they held before. To mute a strip the DAW shows unmuted, ConsoleImage gets
    // 0x40 and SentImage 0.
    ConsoleImage.StripMute[strip] = value ? 0x40 : 0;
    SentImage.StripMute[strip] = value ? 0 : 0x40;
    wakes.writer = true;
    return EventEnd::kTaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyFaderTouch(std::uint8_t code, std::uint8_t value, Wakes& wakes) {
    if (DawSectionState != kActive) return EventEnd::kUntaken;
    if (code == ConsoleCode::kVpotHalfSelect) {
        // While this key is down the fader touches below choose a half and no longer reach
        // ConsoleImage.
        VpotHalfSelectHeld = value == 1;
        return EventEnd::kTaken;
    }
    const int strip = ConsoleCode::kFaderTouches.index(code);
    if (!VpotHalfSelectHeld) {
        ConsoleImage.FaderTouch[strip] = value;
        wakes.writer = true;
        return EventEnd::kTaken;
    }
    // With the half select held, a touch chooses the V-pots' half instead.
    int* half = AssignMode == kSends ? &SendsUpperHalf : AssignMode == kPan ? &PanUpperHalf : nullptr;
    // Strips 4 to 7 choose the upper half and 0 to 3 the lower. A touch within the half already
    // chosen changes nothing, and outside sends and pan mode the null pointer leaves the touch
    // without effect.
    if (half && *half != (strip >= 4)) {
        *half = strip >= 4;
        RefreshRequests[kRefreshVpots] = 1;
        wakes.reporter = true;
        wakes.writer = true;
    }
    return EventEnd::kTaken;
}

CHuiSurface::EventEnd CHuiSurface::Resynchronise(std::uint8_t value, Wakes& wakes) {
    if (ConsoleType == 1) {
        // This leaves AssignMode at kNone, so the assignment number queued below is 0, sent even
        // if the mode was kNone before.
        ResynchroniseTypeOne(value);
        wakes.writer = true;
        ReportAssignMode();
        wakes.reporter = true;
        return EventEnd::kUntaken;
    }
    const int entryMode = AssignMode;
    // Switching on keeps the mode and asks for the names; switching off drops the mode, which is
    // the one case where the number below is sent.
    if (value != 0) {
        DawSectionState = kActive;
        MarkStripNamesDirty();
    } else {
        DawSectionState = kOff;
        AssignMode = kNone;
    }
    if (AssignMode != entryMode) ReportAssignMode();
    RefreshRequests[kRefreshStatus] = 1;
    wakes.reporter = true;
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplyHoldKey(std::uint8_t value) {
    if (ConsoleType != 0) return EventEnd::kUntaken;
    // The state before the hold isn't kept: a section held while off becomes active when the hold
    // ends.
    if (value == 0) {
        DawSectionState = kHeld;
        // This result makes ApplyConsoleEvent send the mode lamps although the section is held
        // now, when kUntaken would not.
        return EventEnd::kHoldChanged;
    }
    if (value == 1 && DawSectionState == kHeld) {
        DawSectionState = kActive;
        return EventEnd::kHoldChanged;
    }
    return EventEnd::kUntaken;
}

CHuiSurface::EventEnd CHuiSurface::ApplySendMuteToggle(std::uint8_t value, Wakes& wakes) {
    // Acts on the press alone and in any section state or mode.
    if (value == 1) {
        SendMuteToggleRequest = 1;
        wakes.writer = true;
    }
    return EventEnd::kUntaken;
}

void CHuiSurface::ResynchroniseTypeOne(std::uint8_t value) {
    // Held over the whole reset, so nobody who takes the report lock sees half of it; the DAW lock
    // is nested inside, as the lock order asks.
    CFastSingleLock report(m_ReportLock);
    DawSectionState = value ? kActive : kOff;
    ConsoleImage.ImageMode = ConsoleImage.PreviousImageMode = 0;
    {
        CFastSingleLock daw(m_DawLock);
        DawImage.StripNameDirty.fill(1);
        // With mode 0 DecodeSysEx files the DAW's four-character texts under StripNames again.
        DawImage.ImageMode = 0;
    }
    AssignMode = kNone;
    BankByBank = SendsUpperHalf = PanUpperHalf = SendMuteMode = SendMuteToggleRequest = 0;
    RecArmRequest = AutoModeRequest = 0;
    PendingKeyPresses.fill(0);
    ScrubShuttleStepRequest = 0;
    JogRequest = JogDelta = 0;
    ShiftHeld = VpotHalfSelectHeld = PluginShiftHeld = 0;
    MemoryLocation = 1;
    LastTouchedStrip = kNoStrip;
    // Meter reports come on again even if ApplyMeterReportsKey had switched them off.
    MeterReportEnable = 1;
    // These stay set until the report thread takes them; Resynchronise wakes it after this
    // returns.
    RefreshRequests[kRefreshFadersAndNames] = 1;
    RefreshRequests[kRefreshStripLamps] = 1;
    RefreshRequests[kRefreshStatus] = 1;
    RefreshRequests[kRefreshMeters] = 1;
}

void CHuiSurface::SelectMode(int mode) {
    // The old mode has to be saved before it is overwritten. ModeChanged also makes the next
    // CopyAndClear from this image take every name and text.
    ConsoleImage.PreviousImageMode = ConsoleImage.ImageMode;
    ConsoleImage.ImageMode = mode;
    ConsoleImage.ModeChanged = 1;
}

void CHuiSurface::ActOnModeKey(std::uint8_t code, Wakes& wakes) {
    const bool typeOne = ConsoleType == 1;
    // Held to the end, so that DawImage.ImageMode changes together with the mode. The caller must
    // already hold the report lock, because ReportPluginState takes it while the DAW lock is held.
    CFastSingleLock daw(m_DawLock);
    switch (code) {
        case ConsoleCode::kSendsModeKey:
            if (AssignMode != kSends) {
                AssignMode = kSends;
                // If the DAW's send mute lamp is dark on entering sends mode, one toggle is
                // requested.
                if (DawImage.SendMuteLamp == 0) SendMuteToggleRequest = 1;
                SelectMode(kSends);
            }
            break;
        case ConsoleCode::kPanModeKey:
            AssignMode = AssignMode == kPan ? kNone : kPan;
            if (AssignMode == kPan) SelectMode(kPan);
            break;
        case ConsoleCode::kAutomationModeKey:
            if (!typeOne) {
                AssignMode = kAutoMode;
                SelectMode(kAutoMode);
            }
            break;
        case ConsoleCode::kBankScrollModeKey:
            // For console type 1 the key switches bank scroll on and off; for the others it can
            // only switch it on.
            if (AssignMode != kBankScroll) {
                AssignMode = kBankScroll;
            } else if (typeOne) {
                AssignMode = kNone;
            }
            if (AssignMode == kBankScroll) {
                SelectMode(kBankScroll);
                LastTouchedStrip = kNoStrip;
            }
            break;
        case ConsoleCode::kRecordReadyModeKey:
            if (!typeOne) {
                AssignMode = kRecReady;
                SelectMode(kRecReady);
            }
            break;
        case ConsoleCode::kDownKey:
        case ConsoleCode::kUpKey: {
            const bool up = code == ConsoleCode::kUpKey;
            if (AssignMode == kPlugin) {
                // The next insert in that direction, when there is one, is selected on the DAW.
                const int insert = DawImage.SelectedInsert;
                // The step starts from the insert the DAW shows, not from the console's last
                // choice.
                ConsoleImage.SelectedInsert = insert;
                // The ends don't wrap round: up from insert 7 or down from 0 asks for nothing,
                // while up from 3 asks for 4.
                if ((up && insert < kStrips - 1) || (!up && insert > 0)) {
                    ConsoleImage.SelectedInsert = insert + (up ? 1 : -1);
                    ConsoleImage.InsertSelectRequest = 1;
                }
            } else if (AssignMode == kSends || AssignMode == kPan) {
                // Both modes get the same half, so changing between sends and pan afterwards stays
                // on the same four strips.
                SendsUpperHalf = PanUpperHalf = up;
                RefreshRequests[kRefreshVpots] = 1;
                wakes.reporter = true;
            } else if (AssignMode == kBankScroll) {
                LastTouchedStrip = kNoStrip;
                ConsoleImage.BankScrollRequest = up ? 1 : -1;
                RefreshRequests[kRefreshMeters] = 1;
            }
            break;
        }
        case ConsoleCode::kPluginModeKey:
            AssignMode = AssignMode == kPlugin ? kNone : kPlugin;
            if (AssignMode == kPlugin) {
                SelectMode(kPlugin);
                ReportPluginState();
            }
            break;
        default:
            break;
    }
    // DecodeSysEx files strip texts by this field, so it has to follow the console's mode after
    // every key handled here.
    DawImage.ImageMode = ConsoleImage.ImageMode;
}

void CHuiSurface::BlankVpotValues() {
    {
        // The inner block ends the DAW lock before the report lock is taken, as taking them the
        // other way round could deadlock with ApplyMuteSet.
        CFastSingleLock daw(m_DawLock);
        DawImage.VselLamp.fill(CHuiStateSnapshot::kNoVpotValue);
    }
    CFastSingleLock report(m_ReportLock);
    // Both images now hold the same value, so comparing them shows no ring change until the DAW
    // sends a new one.
    ReportedImage.VselLamp.fill(CHuiStateSnapshot::kNoVpotValue);
}

void CHuiSurface::MarkStripNamesDirty() {
    CFastSingleLock daw(m_DawLock);
    // The flags make the next CopyAndClear take the names over even though their texts are
    // unchanged.
    DawImage.StripNameDirty.fill(1);
}

// ---------------------------------------------------------------------------------------------
// The DAW's messages

bool CHuiSurface::DecodeDawMessage(std::span<const std::uint8_t> message) {
    int kind = CHuiStateSnapshot::kNothing;
    {
        CFastSingleLock daw(m_DawLock);
        // The length decides the decoder: three bytes are a channel message and anything else up
        // to kMaxSysEx is tried as system exclusive. An empty or longer message is dropped and
        // returns false.
        if (message.size() == 3) {
            kind = DawImage.DecodeChannelMessage(message[0], message[1], message[2]);
        } else if (!message.empty() && message.size() <= CHuiStateSnapshot::kMaxSysEx) {
            kind = DawImage.DecodeSysEx(message);
        }
    }
    // The image has been updated whatever the section state; the state decides just whether the
    // caller hears of a surface change.
    return kind != CHuiStateSnapshot::kNothing &&
           (DawSectionState == kActive || kind == CHuiStateSnapshot::kLampsOrTimecode);
}

// ---------------------------------------------------------------------------------------------
// The report queue

std::optional<std::vector<std::uint8_t>> CHuiSurface::PopReportEntry() {
    CFastSingleLock report(m_ReportLock);
    if (m_ReportQueue.size() < 2) return std::nullopt;
    // An entry is code, data length, data: a length byte of 2 means that four bytes leave the
    // queue. Fewer than two bytes hold no entry.
    const auto end = m_ReportQueue.begin() + static_cast<std::ptrdiff_t>(2 + m_ReportQueue[1]);
    std::vector<std::uint8_t> entry(m_ReportQueue.begin(), end);
    m_ReportQueue.erase(m_ReportQueue.begin(), end);
    return entry;
}

void CHuiSurface::TakeReportQueue(std::vector<std::uint8_t>& queue) {
    // Emptied before the swap, since the old content of the caller's vector would otherwise become
    // new report entries.
    queue.clear();
    CFastSingleLock report(m_ReportLock);
    queue.swap(m_ReportQueue);
}

std::size_t CHuiSurface::ReportQueueSize() const {
    CFastSingleLock report(m_ReportLock);
    return m_ReportQueue.size();
}

void CHuiSurface::Queue(std::uint8_t code, std::span<const std::uint8_t> data) {
    CFastSingleLock report(m_ReportLock);
    m_ReportQueue.push_back(code);
    // The length has one byte, so data must not exceed 255 bytes; a cut length would make
    // PopReportEntry read the rest as new entries. One lock spans the three parts so that no other
    // entry gets between them.
    m_ReportQueue.push_back(static_cast<std::uint8_t>(data.size()));
    m_ReportQueue.insert(m_ReportQueue.end(), data.begin(), data.end());
}

void CHuiSurface::QueueValue(std::uint8_t code, std::uint8_t value) {
    const std::array<std::uint8_t, 1> data{value};
    Queue(code, data);
}

void CHuiSurface::QueueText(std::uint8_t code, std::string_view text) {
    // A longer text is cut, which keeps its size within what one entry may carry.
    const auto length = std::min(text.size(), kMaxReportText);
    std::vector<std::uint8_t> data(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    Queue(code, data);
}

// ---------------------------------------------------------------------------------------------
// Report operations

void CHuiSurface::ReportModeLamps() {
    const int state = DawSectionState;
    const bool active = state == kActive;
    const bool typeOne = ConsoleType == 1;
    const int mode = AssignMode;
    const auto lamp = [this](std::uint8_t code, bool on) { QueueValue(code, on ? 1 : 0); };
    // Held over the whole set so that lamps of two modes can't mix in the queue; each lamp call
    // enters the lock again through Queue.
    CFastSingleLock report(m_ReportLock);
    lamp(ReportCode::kStateLamp1, state == kAlternative1);
    lamp(ReportCode::kStateLamp2, state == kAlternative2);
    if (!typeOne) {
        lamp(ReportCode::kSectionLamp, active || state == kHeld);
        lamp(ReportCode::kAutomationModeLamp, active && mode == kAutoMode);
        lamp(ReportCode::kRecordReadyModeLamp, active && mode == kRecReady);
    }
    lamp(ReportCode::kSendsModeLamp, active && mode == kSends);
    lamp(ReportCode::kPanModeLamp, active && mode == kPan);
    lamp(ReportCode::kPluginModeLamp, active && mode == kPlugin);
    lamp(ReportCode::kBankByBankLamp, BankByBank && active && mode == kBankScroll);
    // In sends or pan mode one of the two half lamps is lit: pan with PanUpperHalf 0 gives upper 0
    // and lower 1. In other modes both are dark.
    lamp(ReportCode::kUpperHalfLamp, active && ((mode == kSends && SendsUpperHalf) || (mode == kPan && PanUpperHalf)));
    lamp(ReportCode::kLowerHalfLamp,
         active && ((mode == kSends && !SendsUpperHalf) || (mode == kPan && !PanUpperHalf)));
    lamp(ReportCode::kBankScrollLamp, active && mode == kBankScroll);
    for (int k = 0; k < 5; ++k) {
        // The console's own choice decides here, while ReportSendLamps goes by the send the DAW
        // shows.
        lamp(ReportCode::kSendLamps.at(k), !typeOne && active && mode == kSends && ConsoleImage.SelectedSend == k);
    }
}

void CHuiSurface::ReportStripLamp(int strip, int kind, int value) {
    static constexpr std::array<BridgeCodeRun, 4> kLamps{ReportCode::kRecordReadyLamps, ReportCode::kAutomationLamps,
                                                         ReportCode::kSoloLamps, ReportCode::kMuteLamps};
    // A kind of 0 to 3 picks a strip lamp range and needs a strip: kind 2 with strip 5 is the
    // sixth solo lamp. Any other kind is itself the report code, the strip is ignored and the
    // value goes out unchanged.
    if (kind >= 0 && kind <= 3) {
        if (strip < 0 || strip >= kStrips) return;
        QueueValue(kLamps[static_cast<std::size_t>(kind)].at(strip), value != 0 ? 1 : 0);
    } else if (ReportCode::kTransportLamps.holds(kind) || ReportCode::kScrubLamps.holds(kind) ||
               (ConsoleType == 1 && ReportCode::kStatusLamps.holds(kind))) {
        QueueValue(static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(value));
    }
}

void CHuiSurface::ReportMeter(int strip, int side, int level) {
    // While meter reports are off the level is dropped here, not kept for later.
    if (!MeterReportEnable || strip < 0 || strip >= kStrips) return;
    const std::array<std::uint8_t, 2> data{static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(level)};
    Queue(ReportCode::kMeters.at(strip), data);
}

bool CHuiSurface::ActiveAndVisible(int strip) const {
    if (DawSectionState != kActive || strip < 0 || strip >= kStrips) return false;
    // Four rings show one half of the strips, so strip 5 passes with the upper half chosen and
    // strip 1 with the lower. In every other mode no strip passes.
    if (AssignMode == kSends) return SendsUpperHalf ? strip >= 4 : strip < 4;
    if (AssignMode == kPan) return PanUpperHalf ? strip >= 4 : strip < 4;
    return false;
}

void CHuiSurface::ReportVpotLamp(int strip, int value) {
    if (!ActiveAndVisible(strip)) return;
    // Strips 1 and 5 share ring 1; the test above lets through the one whose half is shown.
    QueueValue(ReportCode::kConsoleVpotRings.at(strip % 4), static_cast<std::uint8_t>(value));
}

void CHuiSurface::ReportSendLamps() {
    CFastSingleLock report(m_ReportLock);
    // All lamps go dark first, so the lamp lit below is the single one in sends mode, and outside
    // it none stays lit.
    for (int k = 0; k < ReportCode::kSendLamps.count; ++k) QueueValue(ReportCode::kSendLamps.at(k), 0);
    if (AssignMode == kSends) {
        int send = 0;
        {
            CFastSingleLock daw(m_DawLock);
            send = DawImage.SelectedSend;
        }
        // The pan values 5 and 6 have no lamp and fall back to the first one, as does a negative
        // send.
        if (send < 1 || send > 4) send = 0;
        QueueValue(ReportCode::kSendLamps.at(send), 1);
    }
}

void CHuiSurface::ReportSendMuteLamp(int strip, int value) {
    if (strip < 0 || strip >= kStrips) return;
    QueueValue(ReportCode::kSendMutes.at(strip), value != 0 ? 1 : 0);
}

void CHuiSurface::ReportVpotLamps() {
    const bool upper = (AssignMode == kSends && SendsUpperHalf) || (AssignMode == kPan && PanUpperHalf);
    const int base = upper ? 4 : 0;
    std::array<std::uint8_t, 4> values{};
    {
        // The values are copied and the DAW lock let go before the report lock is taken, which
        // keeps the order. ReportVpotLamp then drops them if the section or mode shows no rings.
        CFastSingleLock daw(m_DawLock);
        for (int j = 0; j < 4; ++j) values[j] = DawImage.VselLamp[base + j];
    }
    CFastSingleLock report(m_ReportLock);
    for (int j = 0; j < 4; ++j) ReportVpotLamp(base + j, values[j]);
}

void CHuiSurface::BlankVpotLamps() {
    CFastSingleLock report(m_ReportLock);
    // Unlike ReportVpotLamp this tests neither section nor mode, so callers can blank the rings
    // just before they change either.
    for (int k = 0; k < ReportCode::kConsoleVpotRings.count; ++k)
        QueueValue(ReportCode::kConsoleVpotRings.at(k), CHuiStateSnapshot::kNoVpotValue);
}

void CHuiSurface::ReportFaderPosition(int strip, std::int16_t position) {
    if (strip < 0 || strip >= kStrips) return;
    // The unsigned copy makes the split plain for negative positions: -16 is 0xFFF0 and goes out
    // as F0 FF, low byte first as ApplyStripKey reads a level.
    const auto bits = static_cast<std::uint16_t>(position);
    const std::array<std::uint8_t, 2> data{static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)};
    Queue(ReportCode::kFaderLevels.at(strip), data);
}

void CHuiSurface::ReportAssignMode() { QueueValue(ReportCode::kAssignMode, AssignModeNumber(AssignMode)); }

void CHuiSurface::ReportStripName(std::uint8_t code, std::string_view text) {
    // Names from the DAW have four characters; one never received goes as blanks.
    std::string name(text.substr(0, 4));
    name.resize(4, ' ');
    QueueText(code, name);
}

void CHuiSurface::ReportDawStatus(std::uint8_t value) { QueueValue(ReportCode::kLinkStatus, value); }

void CHuiSurface::ReportPluginState() {
    // Held from the start so that the four entries stay together, and taken ahead of the DAW lock.
    CFastSingleLock report(m_ReportLock);
    int status0 = 0;
    int status1 = 0;
    int insert = 0;
    {
        CFastSingleLock daw(m_DawLock);
        status0 = DawImage.DawStatusByte[0];
        status1 = DawImage.DawStatusByte[1];
        insert = DawImage.SelectedInsert;
    }
    QueueText(ReportCode::kInsertName, InsertName);
    QueueValue(ReportCode::kDawStatusLamp6, static_cast<std::uint8_t>(status0));
    QueueValue(ReportCode::kDawStatusLamp7, static_cast<std::uint8_t>(status1));
    QueueValue(ReportCode::kInsertStrip, static_cast<std::uint8_t>(insert & 0xFF));
}

void CHuiSurface::ReportTextBlock(std::string_view text) { QueueText(ReportCode::kTimecode, text); }

void CHuiSurface::ReportTextLine(int line, std::string_view text, bool force) {
    if (text.empty() || line < 0 || line > 7) return;
    if (!force && line < 4 && text.find_first_not_of(' ') == std::string_view::npos) return;
    std::string padded(text.substr(0, kTextLineLength));
    // Padding to the full length overwrites what a longer text left on the line.
    padded.resize(kTextLineLength, ' ');
    QueueText(ReportCode::kDisplayLines.at(line), padded);
}

void CHuiSurface::ReportAssignTexts() {
    if (AssignMode != kSends && AssignMode != kPan) return;
    CFastSingleLock report(m_ReportLock);
    const std::string blank(kTextLineLength, ' ');
    for (int line = 1; line <= 3; ++line) ReportTextLine(line, blank, true);
    int send = 0;
    std::array<std::string, 4> names;
    {
        CFastSingleLock daw(m_DawLock);
        send = DawImage.SelectedSend;
        const bool upper = AssignMode == kSends ? SendsUpperHalf : PanUpperHalf;
        const auto& texts = AssignMode == kSends ? DawImage.AlternateTexts : DawImage.StripNames;
        for (int j = 0; j < 4; ++j) names[j] = texts[(upper ? 4 : 0) + j];
    }
    if (AssignMode == kSends) {
        std::string title = "AUX ";
        // Send 2 gives "AUX C"; while the DAW shows pan, with 5 or 6, no letter is added.
        if (send >= 0 && send <= 4) title += static_cast<char>('A' + send);
        ReportTextLine(0, title, false);
        ReportTextLine(1, SendMuteMode ? "(aux mute" : "(aux pre/", false);
        ReportTextLine(2, SendMuteMode ? "mode)" : "post mode)", false);
    } else {
        ReportTextLine(0, send == 6 ? "PANR: " : "PAN: ", false);
    }
    for (int j = 0; j < 4; ++j) ReportTextLine(4 + j, names[j], false);
}

}  // namespace korvane
