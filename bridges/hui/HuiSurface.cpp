#include "bridges/hui/HuiSurface.h"

#include <algorithm>

#include "bridges/hui/HuiFaderLaw.h"
#include "common/base/FastSingleLock.h"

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
    if (code == 240 && value == 1) {
        SendMuteToggleRequest = 1;
        wakes.writer = true;
    }
    if (code == 184) {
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
    if (code == 9 && value == 1 && !active() && !typeOne) {
        DawSectionState = kActive;
        AssignMode = kNone;
        if (entryMode != kNone) ReportAssignMode();
        wakes.reporter = true;
    }
    // 3. Holding the section (console type 0).
    if (ConsoleType == 0) {
        if (code == 186 && value == 0) {
            DawSectionState = kHeld;
            forced = true;
        } else if (DawSectionState == kHeld && code == 186 && value == 1) {
            DawSectionState = kActive;
            forced = true;
        }
        if (DawSectionState == kHeld) unconsumed = false;
    }
    // 4. Shift, mute re-report, meter refresh.
    if (code == 155) ShiftHeld = value == 1;
    if (code == 165) {
        RefreshRequests[kRefreshMutes] = 1;
        wakes.reporter = true;
        return wakes;
    }
    if (code == 147 && value == 1) RefreshRequests[kRefreshMeters] = 1;

    // 5. Mode and send keys that only blank or re-send.
    if (active()) {
        if (AssignMode == kSends && InRange(code, 4, 8)) {
            int dawSend = 0;
            {
                CFastSingleLock daw(m_DawLock);
                dawSend = DawImage.SelectedSend;
            }
            if (code - 4 == dawSend) {
                SendMuteToggleRequest = 1;
                wakes.writer = true;
            }
        }
        if (value == 1) {
            switch (code) {
                case 9:
                    MarkStripNamesDirty();
                    return wakes;
                case 18:
                    if (AssignMode == kPlugin) {
                        PluginShiftHeld = 1;
                        return wakes;
                    }
                    BlankVpotLamps();
                    break;
                case 11:
                case 10:
                    if (AssignMode == (code == 11 ? kPan : kSends)) return wakes;
                    BlankVpotLamps();
                    BlankVpotValues();
                    break;
                case 13:
                    if (AssignMode == kBankScroll && !typeOne) return wakes;
                    BlankVpotLamps();
                    break;
                case 14:
                    if (AssignMode == kRecReady && !typeOne) return wakes;
                    break;
                case 12:
                    if (AssignMode == kAutoMode && !typeOne) return wakes;
                    break;
                case 1:
                case 2:
                    BlankVpotLamps();
                    break;
                default:
                    break;
            }
        }
    }

    // 6. Bank toggle and the plug-in keys.
    if (active()) {
        if (code == 15 && value == 1) {
            if (AssignMode != kBankScroll) return wakes;
            BankByBank = !BankByBank;
        }
        if (AssignMode == kPlugin) {
            if (code == 18) PluginShiftHeld = value == 1;
            if (InRange(code, 28, 35) && PortIndex == 0) {
                CFastSingleLock report(m_ReportLock);
                ConsoleImage.SelectedInsert = code - 28;
                ConsoleImage.InsertSelectRequest = 1;
                wakes.writer = true;
            }
            if (value == 1 && InRange(code, 4, 8)) {
                switch (code) {
                    case 4: ConsoleImage.PluginWindowRequest = 1; break;
                    case 5: ConsoleImage.PluginInsertTapRequest = 1; break;
                    case 6: ConsoleImage.PluginPageRequest = -1; break;
                    case 7: ConsoleImage.PluginPageRequest = 1; break;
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
            if ((typeOne && InRange(code, 52, 59)) || (!typeOne && AssignMode == kRecReady && InRange(code, 28, 35))) {
                RecArmRequest = 1;
                RecArmStrip = code - (typeOne ? 52 : 28);
                unconsumed = false;
                wakes.writer = true;
            }
            if ((typeOne && InRange(code, 60, 67)) || (!typeOne && AssignMode == kAutoMode && InRange(code, 28, 35))) {
                AutoModeRequest = 1;
                AutoModeStrip = code - (typeOne ? 60 : 28);
                unconsumed = false;
                wakes.writer = true;
            }
        }
        if (value == 0 && AssignMode == kSends && InRange(code, 4, 8)) {
            const int send = code - 4;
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
    if (active() && (code == 1 || code == 2) && value == 1 && !typeOne) {
        CFastSingleLock report(m_ReportLock);
        DawSectionState = code == 1 ? kAlternative1 : kAlternative2;
        wakes.writer = true;
        modeKeys = false;
    }
    if (modeKeys && (InRange(code, 10, 14) || InRange(code, 16, 18))) {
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
    if (active() && InRange(code, 97, 100)) {
        unconsumed = false;
        if (AssignMode == kSends || AssignMode == kPan || AssignMode == kPlugin) {
            int strip = code - 97;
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
    if (working && InRange(code, 167, 174)) {
        CFastSingleLock report(m_ReportLock);
        unconsumed = false;
        const int strip = code - 167;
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
        if (InRange(code, 20, 27)) {
            unconsumed = false;
            if (value == 0) {
                auto& mute = ConsoleImage.StripMute[code - 20];
                mute = mute ? 0 : 1;
                wakes.writer = true;
            }
        } else if (InRange(code, 36, 43)) {
            unconsumed = false;
            if (value == 1) {
                auto& solo = ConsoleImage.StripSolo[code - 36];
                solo = solo ? 0 : 1;
                wakes.writer = true;
            }
        } else if (InRange(code, 68, 75)) {
            unconsumed = false;
            const auto level = static_cast<std::int16_t>(value | (extra << 8));
            HuiFaderFromLevel(level, ConsoleImage.FaderHigh[code - 68], ConsoleImage.FaderLow[code - 68]);
            wakes.writer = true;
        }
    }
    // 12. Fader touches, or with the half select held, the V-pots' half.
    if (active() && InRange(code, 175, 183)) {
        unconsumed = false;
        if (code == 183) {
            VpotHalfSelectHeld = value == 1;
            return finish();
        }
        const int strip = code - 175;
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
    if (InRange(code, 92, 96) && value == 1) {
        if (ShiftHeld && (code == 92 || code == 93 || code == 96)) {
            PendingKeyPresses[code == 92 ? kRewindShifted : code == 93 ? kFastForwardShifted : kRecordShifted] = 1;
        } else {
            unconsumed = false;
            static constexpr std::array<int, 5> kRequests{2, 3, 0, 1, 5};
            ConsoleImage.TransportRequest = kRequests[code - 92];
        }
        wakes.writer = true;
    }
    // 14. Meters, jog, memory locations and single keys, in every state.
    if (code == 147) {
        MeterReportEnable = value == 1;
        if (typeOne) RefreshRequests[kRefreshMeters] = 1;
        return finish();
    }
    if (code == 162) {
        const int delta = value - 128;
        JogDelta = std::clamp(delta, -kMaxJogSteps, kMaxJogSteps);
        if (delta != 0) JogRequest = 1;
        wakes.writer = true;
    }
    if (InRange(code, 148, 161) && value == 1) {
        if (typeOne && InRange(code, 148, 153)) {
            static constexpr std::array<int, 6> kKeys{kKey148, kKey149, kKey150, kKey151, kKey152, kKey153};
            PendingKeyPresses[code == 153 && ShiftHeld ? kKey153Shifted : kKeys[code - 148]] = 1;
        }
        if (code == 156) {
            if (ShiftHeld) {
                MemoryLocation = 1;
            } else if (MemoryLocation > 1) {
                --MemoryLocation;
            }
            PendingKeyPresses[kMemoryDown] = 1;
        }
        if (code == 158) {
            if (ShiftHeld && MemoryLocation < 989) {
                MemoryLocation += 10;
            } else if (!ShiftHeld && MemoryLocation < kMaxMemoryLocation) {
                ++MemoryLocation;
            }
            PendingKeyPresses[kMemoryUp] = 1;
        }
        if (code == 157) PendingKeyPresses[ShiftHeld ? kKey157Shifted : kKey157] = 1;
        if (code == 159) ScrubShuttleStepRequest = 1;
        if (code == 161) PendingKeyPresses[kKey161] = 1;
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
    if (code == 10 || code == 11 || code == 18) DawImage.PreviousImageMode = DawImage.ImageMode;
    switch (code) {
        case 10:
            if (AssignMode != kSends) {
                AssignMode = kSends;
                if (DawImage.SendMuteLamp == 0) SendMuteToggleRequest = 1;
                SelectMode(kSends);
            }
            break;
        case 11:
            AssignMode = AssignMode == kPan ? kNone : kPan;
            if (AssignMode == kPan) SelectMode(kPan);
            break;
        case 12:
            if (!typeOne) {
                AssignMode = kAutoMode;
                SelectMode(kAutoMode);
            }
            break;
        case 13:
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
        case 14:
            if (!typeOne) {
                AssignMode = kRecReady;
                SelectMode(kRecReady);
            }
            break;
        case 16:
        case 17: {
            const bool up = code == 17;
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
        case 18:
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
    lamp(1, state == kAlternative1);
    lamp(2, state == kAlternative2);
    if (!typeOne) {
        lamp(9, active || state == kHeld);
        lamp(12, active && mode == kAutoMode);
        lamp(14, active && mode == kRecReady);
    }
    lamp(10, active && mode == kSends);
    lamp(11, active && mode == kPan);
    lamp(18, active && mode == kPlugin);
    lamp(15, BankByBank && active && mode == kBankScroll);
    lamp(17, active && ((mode == kSends && SendsUpperHalf) || (mode == kPan && PanUpperHalf)));
    lamp(16, active && ((mode == kSends && !SendsUpperHalf) || (mode == kPan && !PanUpperHalf)));
    lamp(13, active && mode == kBankScroll);
    for (int k = 0; k < 5; ++k) {
        lamp(static_cast<std::uint8_t>(4 + k), !typeOne && active && mode == kSends && ConsoleImage.SelectedSend == k);
    }
}

void CHuiSurface::ReportStripLamp(int strip, int kind, int value) {
    static constexpr std::array<std::uint8_t, 4> kBase{52, 60, 36, 20};
    if (kind >= 0 && kind <= 3) {
        if (strip < 0 || strip >= kStrips) return;
        QueueValue(static_cast<std::uint8_t>(kBase[kind] + strip), value != 0 ? 1 : 0);
    } else if (InRange(kind, 92, 96) || InRange(kind, 159, 161) || (ConsoleType == 1 && InRange(kind, 148, 153))) {
        QueueValue(static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(value));
    }
}

void CHuiSurface::ReportMeter(int strip, int side, int level) {
    if (!MeterReportEnable || strip < 0 || strip >= kStrips) return;
    const std::array<std::uint8_t, 2> data{static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(level)};
    Queue(static_cast<std::uint8_t>(139 + strip), data);
}

bool CHuiSurface::ActiveAndVisible(int strip) const {
    if (DawSectionState != kActive || strip < 0 || strip >= kStrips) return false;
    if (AssignMode == kSends) return SendsUpperHalf ? strip >= 4 : strip < 4;
    if (AssignMode == kPan) return PanUpperHalf ? strip >= 4 : strip < 4;
    return false;
}

void CHuiSurface::ReportVpotLamp(int strip, int value) {
    if (!ActiveAndVisible(strip)) return;
    QueueValue(static_cast<std::uint8_t>(97 + strip % 4), static_cast<std::uint8_t>(value));
}

void CHuiSurface::ReportSendLamps() {
    CFastSingleLock report(m_ReportLock);
    for (std::uint8_t code = 4; code <= 8; ++code) QueueValue(code, 0);
    if (AssignMode == kSends) {
        int send = 0;
        {
            CFastSingleLock daw(m_DawLock);
            send = DawImage.SelectedSend;
        }
        if (send < 1 || send > 4) send = 0;
        QueueValue(static_cast<std::uint8_t>(4 + send), 1);
    }
}

void CHuiSurface::ReportSendMuteLamp(int strip, int value) {
    if (strip < 0 || strip >= kStrips) return;
    QueueValue(static_cast<std::uint8_t>(84 + strip), value != 0 ? 1 : 0);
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
    for (std::uint8_t code = 97; code <= 100; ++code) QueueValue(code, CHuiStateSnapshot::kNoVpotValue);
}

void CHuiSurface::ReportFaderPosition(int strip, std::int16_t position) {
    if (strip < 0 || strip >= kStrips) return;
    const auto bits = static_cast<std::uint16_t>(position);
    const std::array<std::uint8_t, 2> data{static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)};
    Queue(static_cast<std::uint8_t>(68 + strip), data);
}

void CHuiSurface::ReportAssignMode() { QueueValue(134, AssignModeNumber(AssignMode)); }

void CHuiSurface::ReportStripName(std::uint8_t code, std::string_view text) {
    // Names from the DAW have four characters; one never received goes as blanks.
    std::string name(text.substr(0, 4));
    name.resize(4, ' ');
    QueueText(code, name);
}

void CHuiSurface::ReportDawStatus(std::uint8_t value) { QueueValue(185, value); }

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
    QueueText(130, InsertName);
    QueueValue(131, static_cast<std::uint8_t>(status0));
    QueueValue(132, static_cast<std::uint8_t>(status1));
    QueueValue(133, static_cast<std::uint8_t>(insert & 0xFF));
}

void CHuiSurface::ReportTextBlock(std::string_view text) { QueueText(129, text); }

void CHuiSurface::ReportTextLine(int line, std::string_view text, bool force) {
    if (text.empty() || line < 0 || line > 7) return;
    if (!force && line < 4 && text.find_first_not_of(' ') == std::string_view::npos) return;
    std::string padded(text.substr(0, kTextLineLength));
    padded.resize(kTextLineLength, ' ');
    QueueText(static_cast<std::uint8_t>(121 + line), padded);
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
