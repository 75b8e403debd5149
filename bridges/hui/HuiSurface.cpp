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
// The state machine

CHuiSurface::Wakes CHuiSurface::ApplyConsoleEvent(std::uint8_t code, std::uint8_t value, std::uint8_t extra) {
    Wakes wakes;
    CFastSingleLock main(m_MainLock);
    int entryMode = AssignMode;
    bool unconsumed = true;
    bool forced = false;
    const bool typeOne = ConsoleType == 1;
    const auto active = [this] { return DawSectionState == kActive; };

    // Ends the event: the mode lamps go to the console when nothing took the event, or when a
    // hold changed.
    const auto finish = [&]() {
        if (unconsumed || forced) {
            ReportModeLamps();
            wakes.reporter = true;
        }
        return wakes;
    };

    // 1. Special codes.
    if (code == ConsoleCode::kSendMuteToggle && value == 1) {
        SendMuteToggleRequest = 1;
        wakes.writer = true;
    }
    if (code == ConsoleCode::kResynchronise) {
        if (typeOne) {
            ResynchroniseTypeOne(value);
            entryMode = kUnset;
            wakes.writer = true;
            ReportAssignMode();
            wakes.reporter = true;
        } else {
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
        }
    }
    // 2. The DAW section's on key.
    if (code == ConsoleCode::kDawSectionKey && value == 1 && !active() && !typeOne) {
        DawSectionState = kActive;
        AssignMode = kNone;
        if (entryMode != kNone) ReportAssignMode();
        wakes.reporter = true;
    }
    // 3. Holding the section (console type 0).
    if (ConsoleType == 0) {
        if (code == ConsoleCode::kHoldSection && value == 0) {
            DawSectionState = kHeld;
            forced = true;
        } else if (DawSectionState == kHeld && code == ConsoleCode::kHoldSection && value == 1) {
            DawSectionState = kActive;
            forced = true;
        }
        if (DawSectionState == kHeld) unconsumed = false;
    }
    // 4. Shift, mute re-report, meter refresh.
    if (code == ConsoleCode::kShiftKey) ShiftHeld = value == 1;
    if (code == ConsoleCode::kReportMutes) {
        RefreshRequests[kRefreshMutes] = 1;
        wakes.reporter = true;
        return wakes;
    }
    if (code == ConsoleCode::kMeterReports && value == 1) RefreshRequests[kRefreshMeters] = 1;

    // 5. Mode and send keys that only blank or re-send.
    if (active()) {
        if (AssignMode == kSends && ConsoleCode::kSendKeys.holds(code)) {
            int dawSend = 0;
            {
                CFastSingleLock daw(m_DawLock);
                dawSend = DawImage.SelectedSend;
            }
            if (ConsoleCode::kSendKeys.index(code) == dawSend) {
                SendMuteToggleRequest = 1;
                wakes.writer = true;
            }
        }
        if (value == 1) {
            switch (code) {
                case ConsoleCode::kDawSectionKey:
                    MarkStripNamesDirty();
                    return wakes;
                case ConsoleCode::kPluginModeKey:
                    if (AssignMode == kPlugin) {
                        PluginShiftHeld = 1;
                        return wakes;
                    }
                    BlankVpotLamps();
                    break;
                case ConsoleCode::kPanModeKey:
                case ConsoleCode::kSendsModeKey:
                    if (AssignMode == (code == ConsoleCode::kPanModeKey ? kPan : kSends)) return wakes;
                    BlankVpotLamps();
                    BlankVpotValues();
                    break;
                case ConsoleCode::kBankScrollModeKey:
                    if (AssignMode == kBankScroll && !typeOne) return wakes;
                    BlankVpotLamps();
                    break;
                case ConsoleCode::kRecordReadyModeKey:
                    if (AssignMode == kRecReady && !typeOne) return wakes;
                    break;
                case ConsoleCode::kAutomationModeKey:
                    if (AssignMode == kAutoMode && !typeOne) return wakes;
                    break;
                case ConsoleCode::kStateKey1:
                case ConsoleCode::kStateKey2:
                    BlankVpotLamps();
                    break;
                default:
                    break;
            }
        }
    }

    // 6. Bank toggle and the plug-in keys.
    if (active()) {
        if (code == ConsoleCode::kScrollToggleKey && value == 1) {
            if (AssignMode != kBankScroll) return wakes;
            BankByBank = !BankByBank;
        }
        if (AssignMode == kPlugin) {
            if (code == ConsoleCode::kPluginModeKey) PluginShiftHeld = value == 1;
            if (ConsoleCode::kSelectKeys.holds(code) && PortIndex == 0) {
                CFastSingleLock report(m_ReportLock);
                ConsoleImage.SelectedInsert = ConsoleCode::kSelectKeys.index(code);
                ConsoleImage.InsertSelectRequest = 1;
                wakes.writer = true;
            }
            if (value == 1 && ConsoleCode::kSendKeys.holds(code)) {
                switch (code) {
                    case ConsoleCode::kPluginWindowKey: ConsoleImage.PluginWindowRequest = 1; break;
                    case ConsoleCode::kInsertKey: ConsoleImage.PluginInsertTapRequest = 1; break;
                    case ConsoleCode::kPageDownKey: ConsoleImage.PluginPageRequest = -1; break;
                    case ConsoleCode::kPageUpKey: ConsoleImage.PluginPageRequest = 1; break;
                    default:
                        (PluginShiftHeld ? ConsoleImage.PluginBypassRequest : ConsoleImage.PluginCompareRequest) = 1;
                        break;
                }
                wakes.writer = true;
            }
        }
    }

    // 7. Record-ready, automation-mode steps and the send selection.
    if (active()) {
        if (value == 1) {
            if ((typeOne && ConsoleCode::kRecordReadyKeys.holds(code)) ||
                (!typeOne && AssignMode == kRecReady && ConsoleCode::kSelectKeys.holds(code))) {
                RecArmRequest = 1;
                RecArmStrip = (typeOne ? ConsoleCode::kRecordReadyKeys : ConsoleCode::kSelectKeys).index(code);
                unconsumed = false;
                wakes.writer = true;
            }
            if ((typeOne && ConsoleCode::kAutomationKeys.holds(code)) ||
                (!typeOne && AssignMode == kAutoMode && ConsoleCode::kSelectKeys.holds(code))) {
                AutoModeRequest = 1;
                AutoModeStrip = (typeOne ? ConsoleCode::kAutomationKeys : ConsoleCode::kSelectKeys).index(code);
                unconsumed = false;
                wakes.writer = true;
            }
        }
        if (value == 0 && AssignMode == kSends && ConsoleCode::kSendKeys.holds(code)) {
            const int send = ConsoleCode::kSendKeys.index(code);
            if (send != ConsoleImage.SelectedSend) {
                ConsoleImage.SelectedSend = send;
                BlankVpotLamps();
                BlankVpotValues();
                ConsoleImage.SendSelectRequest = 1;
                wakes.writer = true;
            }
        }
    }

    // 8. The section's alternative states and the mode keys.
    bool modeKeys = active();
    if (active() && (code == ConsoleCode::kStateKey1 || code == ConsoleCode::kStateKey2) && value == 1 && !typeOne) {
        CFastSingleLock report(m_ReportLock);
        DawSectionState = code == ConsoleCode::kStateKey1 ? kAlternative1 : kAlternative2;
        wakes.writer = true;
        modeKeys = false;
    }
    if (modeKeys && (InRange(code, ConsoleCode::kSendsModeKey, ConsoleCode::kRecordReadyModeKey) ||
                     InRange(code, ConsoleCode::kDownKey, ConsoleCode::kPluginModeKey))) {
        if (value != 1) {
            unconsumed = false;
        } else {
            CFastSingleLock report(m_ReportLock);
            ApplyModeKey(code, wakes);
            wakes.writer = true;
            if (AssignMode != entryMode) {
                ReportAssignMode();
                if (typeOne) {
                    RefreshRequests[kRefreshStripLamps] = 1;
                    RefreshRequests[kRefreshMeters] = 1;
                    wakes.reporter = true;
                }
            }
        }
    }

    // 9. The console's four V-pots.
    if (active() && ConsoleCode::kVpots.holds(code)) {
        unconsumed = false;
        if (AssignMode == kSends || AssignMode == kPan || AssignMode == kPlugin) {
            int strip = ConsoleCode::kVpots.index(code);
            if ((AssignMode == kSends && SendsUpperHalf) || (AssignMode == kPan && PanUpperHalf)) strip += 4;
            if (value == 3) {
                ConsoleImage.VpotDelta[strip] = 1;
            } else if (value == 2) {
                ConsoleImage.VpotDelta[strip] = -1;
            } else if (value == 1) {
                if (AssignMode == kPan) {
                    {
                        CFastSingleLock daw(m_DawLock);
                        DawImage.VselLamp.fill(CHuiStateSnapshot::kNoVpotValue);
                    }
                    BlankVpotLamps();
                    RefreshRequests[kRefreshVpots] = 1;
                    wakes.reporter = true;
                    ConsoleImage.PreviousImageMode = ConsoleImage.ImageMode;
                    ConsoleImage.ImageMode = kPan;
                    ConsoleImage.ModeChanged = 1;
                } else if (AssignMode == kSends) {
                    ConsoleImage.VpotDelta[strip] = 2;
                    ReportVpotLamp(strip, 1);
                }
            }
            wakes.writer = true;
        }
    }

    const bool working = DawSectionState == kActive || DawSectionState == kHeld;
    // 10. Mute set: exactly one toggle to the DAW when it shows the other state.
    if (working && ConsoleCode::kSetMutes.holds(code)) {
        CFastSingleLock report(m_ReportLock);
        unconsumed = false;
        const int strip = ConsoleCode::kSetMutes.index(code);
        bool dawMuted = false;
        {
            CFastSingleLock daw(m_DawLock);
            dawMuted = DawImage.StripMute[strip] > 0;
        }
        if (dawMuted == (value != 0)) {
            RefreshRequests[kRefreshMutes] = 1;
            wakes.reporter = true;
            return wakes;
        }
        ConsoleImage.StripMute[strip] = value ? 0x40 : 0;
        SentImage.StripMute[strip] = value ? 0 : 0x40;
        wakes.writer = true;
    }
    // 11. Strip keys and fader levels.
    if (working) {
        if (ConsoleCode::kMuteKeys.holds(code)) {
            unconsumed = false;
            if (value == 0) {
                auto& mute = ConsoleImage.StripMute[ConsoleCode::kMuteKeys.index(code)];
                mute = mute ? 0 : 1;
                wakes.writer = true;
            }
        } else if (ConsoleCode::kSoloKeys.holds(code)) {
            unconsumed = false;
            if (value == 1) {
                auto& solo = ConsoleImage.StripSolo[ConsoleCode::kSoloKeys.index(code)];
                solo = solo ? 0 : 1;
                wakes.writer = true;
            }
        } else if (ConsoleCode::kFaderLevels.holds(code)) {
            unconsumed = false;
            const auto level = static_cast<std::int16_t>(value | (extra << 8));
            const int strip = ConsoleCode::kFaderLevels.index(code);
            HuiFaderFromLevel(level, ConsoleImage.FaderHigh[strip], ConsoleImage.FaderLow[strip]);
            wakes.writer = true;
        }
    }
    // 12. Fader touches, or with the half select held, the V-pots' half.
    if (active() && InRange(code, ConsoleCode::kFaderTouches.first, ConsoleCode::kVpotHalfSelect)) {
        unconsumed = false;
        if (code == ConsoleCode::kVpotHalfSelect) {
            VpotHalfSelectHeld = value == 1;
            return finish();
        }
        const int strip = ConsoleCode::kFaderTouches.index(code);
        if (VpotHalfSelectHeld) {
            int* half = AssignMode == kSends ? &SendsUpperHalf : AssignMode == kPan ? &PanUpperHalf : nullptr;
            if (half && *half != (strip >= 4)) {
                *half = strip >= 4;
                RefreshRequests[kRefreshVpots] = 1;
                wakes.reporter = true;
                wakes.writer = true;
            }
        } else {
            ConsoleImage.FaderTouch[strip] = value;
            wakes.writer = true;
        }
    }
    // 13. Transport, in every state.
    if (ConsoleCode::kTransportKeys.holds(code) && value == 1) {
        if (ShiftHeld && (code == ConsoleCode::kRewindKey || code == ConsoleCode::kFastForwardKey ||
                          code == ConsoleCode::kRecordKey)) {
            PendingKeyPresses[code == ConsoleCode::kRewindKey        ? kRewindShifted
                              : code == ConsoleCode::kFastForwardKey ? kFastForwardShifted
                                                                     : kRecordShifted] = 1;
        } else {
            unconsumed = false;
            static constexpr std::array<int, 5> kRequests{2, 3, 0, 1, 5};
            ConsoleImage.TransportRequest = kRequests[ConsoleCode::kTransportKeys.index(code)];
        }
        wakes.writer = true;
    }
    // 14. Meters, jog, memory locations and single keys, in every state.
    if (code == ConsoleCode::kMeterReports) {
        MeterReportEnable = value == 1;
        if (typeOne) RefreshRequests[kRefreshMeters] = 1;
        return finish();
    }
    if (code == ConsoleCode::kJog) {
        const int delta = value - 128;
        JogDelta = std::clamp(delta, -kMaxJogSteps, kMaxJogSteps);
        if (delta != 0) JogRequest = 1;
        wakes.writer = true;
    }
    if (InRange(code, ConsoleCode::kDawKeys.first, ConsoleCode::kCycleKey) && value == 1) {
        if (typeOne && ConsoleCode::kDawKeys.holds(code)) {
            static constexpr std::array<int, 6> kKeys{kKey148, kKey149, kKey150, kKey151, kKey152, kKey153};
            PendingKeyPresses[code == ConsoleCode::kDropKey && ShiftHeld ? kKey153Shifted
                                                                       : kKeys[ConsoleCode::kDawKeys.index(code)]] = 1;
        }
        if (code == ConsoleCode::kMemoryDownKey) {
            if (ShiftHeld) {
                MemoryLocation = 1;
            } else if (MemoryLocation > 1) {
                --MemoryLocation;
            }
            PendingKeyPresses[kMemoryDown] = 1;
        }
        if (code == ConsoleCode::kMemoryUpKey) {
            if (ShiftHeld && MemoryLocation < 989) {
                MemoryLocation += 10;
            } else if (!ShiftHeld && MemoryLocation < kMaxMemoryLocation) {
                ++MemoryLocation;
            }
            PendingKeyPresses[kMemoryUp] = 1;
        }
        if (code == ConsoleCode::kMarkerKey) PendingKeyPresses[ShiftHeld ? kKey157Shifted : kKey157] = 1;
        if (code == ConsoleCode::kScrubKey) ScrubShuttleStepRequest = 1;
        if (code == ConsoleCode::kCycleKey) PendingKeyPresses[kKey161] = 1;
        wakes.writer = true;
    }
    return finish();
}

void CHuiSurface::ResynchroniseTypeOne(std::uint8_t value) {
    CFastSingleLock report(m_ReportLock);
    DawSectionState = value ? kActive : kOff;
    ConsoleImage.ImageMode = ConsoleImage.PreviousImageMode = 0;
    {
        CFastSingleLock daw(m_DawLock);
        DawImage.StripNameDirty.fill(1);
        DawImage.ImageMode = DawImage.PreviousImageMode = 0;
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
    MeterReportEnable = 1;
    RefreshRequests[kRefreshFadersAndNames] = 1;
    RefreshRequests[kRefreshStripLamps] = 1;
    RefreshRequests[kRefreshStatus] = 1;
    RefreshRequests[kRefreshMeters] = 1;
}

void CHuiSurface::SelectMode(int mode) {
    ConsoleImage.PreviousImageMode = ConsoleImage.ImageMode;
    ConsoleImage.ImageMode = mode;
    ConsoleImage.ModeChanged = 1;
}

void CHuiSurface::ApplyModeKey(std::uint8_t code, Wakes& wakes) {
    const bool typeOne = ConsoleType == 1;
    CFastSingleLock daw(m_DawLock);
    if (code == ConsoleCode::kSendsModeKey || code == ConsoleCode::kPanModeKey || code == ConsoleCode::kPluginModeKey)
        DawImage.PreviousImageMode = DawImage.ImageMode;
    switch (code) {
        case ConsoleCode::kSendsModeKey:
            if (AssignMode != kSends) {
                AssignMode = kSends;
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
                ConsoleImage.SelectedInsert = insert;
                if ((up && insert < kStrips - 1) || (!up && insert > 0)) {
                    ConsoleImage.SelectedInsert = insert + (up ? 1 : -1);
                    ConsoleImage.InsertSelectRequest = 1;
                }
            } else if (AssignMode == kSends || AssignMode == kPan) {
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
    DawImage.ImageMode = ConsoleImage.ImageMode;
}

void CHuiSurface::BlankVpotValues() {
    {
        CFastSingleLock daw(m_DawLock);
        DawImage.VselLamp.fill(CHuiStateSnapshot::kNoVpotValue);
    }
    CFastSingleLock report(m_ReportLock);
    ReportedImage.VselLamp.fill(CHuiStateSnapshot::kNoVpotValue);
}

void CHuiSurface::MarkStripNamesDirty() {
    CFastSingleLock daw(m_DawLock);
    DawImage.StripNameDirty.fill(1);
}

// ---------------------------------------------------------------------------------------------
// The DAW's messages

bool CHuiSurface::DecodeDawMessage(std::span<const std::uint8_t> message) {
    int kind = CHuiStateSnapshot::kNothing;
    {
        CFastSingleLock daw(m_DawLock);
        if (message.size() == 3) {
            kind = DawImage.DecodeChannelMessage(message[0], message[1], message[2]);
        } else if (!message.empty() && message.size() <= CHuiStateSnapshot::kMaxSysEx) {
            kind = DawImage.DecodeSysEx(message);
        }
    }
    return kind != CHuiStateSnapshot::kNothing &&
           (DawSectionState == kActive || kind == CHuiStateSnapshot::kLampsOrTimecode);
}

// ---------------------------------------------------------------------------------------------
// The report queue

std::optional<std::vector<std::uint8_t>> CHuiSurface::PopReportEntry() {
    CFastSingleLock report(m_ReportLock);
    if (m_ReportQueue.size() < 2) return std::nullopt;
    const auto end = m_ReportQueue.begin() + static_cast<std::ptrdiff_t>(2 + m_ReportQueue[1]);
    std::vector<std::uint8_t> entry(m_ReportQueue.begin(), end);
    m_ReportQueue.erase(m_ReportQueue.begin(), end);
    return entry;
}

void CHuiSurface::TakeReportQueue(std::vector<std::uint8_t>& queue) {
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
    m_ReportQueue.push_back(static_cast<std::uint8_t>(data.size()));
    m_ReportQueue.insert(m_ReportQueue.end(), data.begin(), data.end());
}

void CHuiSurface::QueueValue(std::uint8_t code, std::uint8_t value) {
    const std::array<std::uint8_t, 1> data{value};
    Queue(code, data);
}

void CHuiSurface::QueueText(std::uint8_t code, std::string_view text) {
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
    lamp(ReportCode::kUpperHalfLamp, active && ((mode == kSends && SendsUpperHalf) || (mode == kPan && PanUpperHalf)));
    lamp(ReportCode::kLowerHalfLamp,
         active && ((mode == kSends && !SendsUpperHalf) || (mode == kPan && !PanUpperHalf)));
    lamp(ReportCode::kBankScrollLamp, active && mode == kBankScroll);
    for (int k = 0; k < 5; ++k) {
        lamp(ReportCode::kSendLamps.at(k), !typeOne && active && mode == kSends && ConsoleImage.SelectedSend == k);
    }
}

void CHuiSurface::ReportStripLamp(int strip, int kind, int value) {
    static constexpr std::array<BridgeCodeRun, 4> kLamps{ReportCode::kRecordReadyLamps, ReportCode::kAutomationLamps,
                                                         ReportCode::kSoloLamps, ReportCode::kMuteLamps};
    if (kind >= 0 && kind <= 3) {
        if (strip < 0 || strip >= kStrips) return;
        QueueValue(kLamps[static_cast<std::size_t>(kind)].at(strip), value != 0 ? 1 : 0);
    } else if (ReportCode::kTransportLamps.holds(kind) || ReportCode::kScrubLamps.holds(kind) ||
               (ConsoleType == 1 && ReportCode::kStatusLamps.holds(kind))) {
        QueueValue(static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(value));
    }
}

void CHuiSurface::ReportMeter(int strip, int side, int level) {
    if (!MeterReportEnable || strip < 0 || strip >= kStrips) return;
    const std::array<std::uint8_t, 2> data{static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(level)};
    Queue(ReportCode::kMeters.at(strip), data);
}

bool CHuiSurface::ActiveAndVisible(int strip) const {
    if (DawSectionState != kActive || strip < 0 || strip >= kStrips) return false;
    if (AssignMode == kSends) return SendsUpperHalf ? strip >= 4 : strip < 4;
    if (AssignMode == kPan) return PanUpperHalf ? strip >= 4 : strip < 4;
    return false;
}

void CHuiSurface::ReportVpotLamp(int strip, int value) {
    if (!ActiveAndVisible(strip)) return;
    QueueValue(ReportCode::kConsoleVpotRings.at(strip % 4), static_cast<std::uint8_t>(value));
}

void CHuiSurface::ReportSendLamps() {
    CFastSingleLock report(m_ReportLock);
    for (int k = 0; k < ReportCode::kSendLamps.count; ++k) QueueValue(ReportCode::kSendLamps.at(k), 0);
    if (AssignMode == kSends) {
        int send = 0;
        {
            CFastSingleLock daw(m_DawLock);
            send = DawImage.SelectedSend;
        }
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
        CFastSingleLock daw(m_DawLock);
        for (int j = 0; j < 4; ++j) values[j] = DawImage.VselLamp[base + j];
    }
    CFastSingleLock report(m_ReportLock);
    for (int j = 0; j < 4; ++j) ReportVpotLamp(base + j, values[j]);
}

void CHuiSurface::BlankVpotLamps() {
    CFastSingleLock report(m_ReportLock);
    for (int k = 0; k < ReportCode::kConsoleVpotRings.count; ++k)
        QueueValue(ReportCode::kConsoleVpotRings.at(k), CHuiStateSnapshot::kNoVpotValue);
}

void CHuiSurface::ReportFaderPosition(int strip, std::int16_t position) {
    if (strip < 0 || strip >= kStrips) return;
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
