// The front panel's simulated console controls: each builds the message the panel would send
// and plays it into the engine, which cannot tell it from the console's own.

#include <fmt/format.h>

#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/FrontPanelUpdate.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// Turns button clicks, slider moves and fader touches into engine input through CFrontPanelEngine.
// Simulated key presses end in SendButton, which builds one six-byte message, while fader
// positions go through FaderIn and the master function bits are read, changed and written back.
// Fader and switch handlers work out their strip from the engine's current bank, read again at
// each event, so OnCurrentId decides which strips they reach. Latching buttons keep their state in
// members or button groups from one click to the next.
constexpr int kFadersPanel = 0;
constexpr int kChannel = 1;
constexpr int kRevAux = 6;
constexpr int kMonitor = 7;
constexpr int kKeyboard = 8;
constexpr int kMonitorId = 9;
constexpr int kKeyboardId = 10;
// One past the strips of bank 8, which are 64 to 71, so the master's id never falls on a strip of
// that bank.
constexpr int kMasterId = 72;
constexpr std::uint8_t kButtonMessage = 0x67;
constexpr std::uint8_t kDawKnobMessage = 0x69;
constexpr std::uint8_t kCommandsMessage = 0x73;
// In this bank bank * 8 + f equals 64 + f, so what really changes for a strip here is mostly the
// panel type it is sent with.
constexpr int kMasterBank = 8;

struct MomentaryKey {
    int id;
    int panelId;
    int panelType;
    int button;
};

// Searched by control id, the first column. Monitor button 103 has no row because OnPli latches it
// instead of pressing and releasing it.
constexpr MomentaryKey kMomentaryKeys[] = {
    {1157, kKeyboardId, kKeyboard, 3}, {1158, kKeyboardId, kKeyboard, 2}, {1011, kMonitorId, kMonitor, 94},
    {1076, kMonitorId, kMonitor, 95},  {1012, kMonitorId, kMonitor, 96},  {1093, kMonitorId, kMonitor, 97},
    {1013, kMonitorId, kMonitor, 98},  {1099, kMonitorId, kMonitor, 99},  {1084, kMonitorId, kMonitor, 100},
    {1100, kMonitorId, kMonitor, 101}, {1095, kMonitorId, kMonitor, 102}, {1096, kMonitorId, kMonitor, 104},
    {1102, kMonitorId, kMonitor, 105}, {1097, kMonitorId, kMonitor, 106}, {1103, kMonitorId, kMonitor, 107},
    {1098, kMonitorId, kMonitor, 108}, {1104, kMonitorId, kMonitor, 109}, {1014, kMonitorId, kMonitor, 110},
    {1105, kMonitorId, kMonitor, 111}, {1015, kMonitorId, kMonitor, 44},  {1020, kMonitorId, kMonitor, 43},
    {1077, kMonitorId, kMonitor, 42},  {1079, kMonitorId, kMonitor, 41},  {1000, kMonitorId, kMonitor, 45},
    {1021, kMonitorId, kMonitor, 46},  {1038, kMonitorId, kMonitor, 47},  {1039, kMonitorId, kMonitor, 48},
    {1040, kMonitorId, kMonitor, 49},  {1041, kMonitorId, kMonitor, 50},  {1042, kMonitorId, kMonitor, 51},
    {1043, kMonitorId, kMonitor, 52},  {1044, kMonitorId, kMonitor, 53},  {1045, kMonitorId, kMonitor, 54},
    {1046, kMonitorId, kMonitor, 120}, {1047, kMonitorId, kMonitor, 121}, {1048, kMonitorId, kMonitor, 55},
    {1049, kMonitorId, kMonitor, 56},
};

// The automation masters in the group's order and their keyboard buttons.
constexpr int kAutomationButtons[] = {5, 6, 7, 8, 9, 10, 11, 12};

}  // namespace

// Every int is cut to eight bits, so ids, buttons and states must lie in 0 to 255. State 1 is
// pressed and 0 released: the first click on OnPli gives the bytes 0, 0x67, 9, 7, 103, 1.
void CDeskEngineDlg::SendButton(int panelId, int panelType, int button, int state) {
    const std::uint8_t message[] = {0,
                                    kButtonMessage,
                                    static_cast<std::uint8_t>(panelId),
                                    static_cast<std::uint8_t>(panelType),
                                    static_cast<std::uint8_t>(button),
                                    static_cast<std::uint8_t>(state)};
    m_pPanelEngine->ToEngine(message);
}

// Sends press and release within one click, so the key is never left held. Control 1011, for
// example, sends button 94 on id 9 with state 1, then 0. An id without a row sends nothing.
void CDeskEngineDlg::OnMomentaryKey(UINT id) {
    for (const MomentaryKey& key : kMomentaryKeys)
        if (key.id == static_cast<int>(id)) {
            SendButton(key.panelId, key.panelType, key.button, 1);
            SendButton(key.panelId, key.panelType, key.button, 0);
            return;
        }
}

// Latches: the first click sends 1 and the next 0, so the key stays held in between.
void CDeskEngineDlg::OnPli() {
    m_bPliPressed = !m_bPliPressed;
    SendButton(kMonitorId, kMonitor, 103, m_bPliPressed ? 1 : 0);
}

// Both keys go down before either comes up, so the engine sees 45 and 46 held together. Two
// OnMomentaryKey clicks could not do this, as each releases its key before the other is pressed.
void CDeskEngineDlg::OnExtMon() {
    SendButton(kMonitorId, kMonitor, 45, 1);
    SendButton(kMonitorId, kMonitor, 46, 1);
    SendButton(kMonitorId, kMonitor, 45, 0);
    SendButton(kMonitorId, kMonitor, 46, 0);
}

// The id is fixed at 1, whatever bank is selected. The window title shows which half of the toggle
// was sent last.
void CDeskEngineDlg::OnSr1() {
    m_bSr1Pressed = !m_bSr1Pressed;
    SendButton(1, kChannel, 4, m_bSr1Pressed ? 1 : 0);
    SetWindowText(m_bSr1Pressed ? "8tPress2" : "8tRelease2");
}

void CDeskEngineDlg::OnS1() {
    m_bS1Pressed = !m_bS1Pressed;
    SendButton(1, kChannel, 3, m_bS1Pressed ? 1 : 0);
    SetWindowText(m_bS1Pressed ? "Press1" : "Release1");
}

// Uses the same button number as OnS1 but on id 22 and with its own flag, so the two can be held
// at the same time.
void CDeskEngineDlg::OnS12() {
    m_bS12Pressed = !m_bS12Pressed;
    SendButton(22, kChannel, 3, m_bS12Pressed ? 1 : 0);
    SetWindowText(m_bS12Pressed ? "Press2" : "Release2");
}

void CDeskEngineDlg::OnEmSum() { m_pPanelEngine->ToggleExtMonSum(); }

// The three handlers for this knob differ only in the last byte: 18 here, 19 in OnLogicatorUp, and
// 0 or 1 in OnLogicatorL1. The knob number is the row selected in the combo box.
void CDeskEngineDlg::OnLogicatorDown() {
    const auto knob = static_cast<std::uint8_t>(static_cast<CComboBox*>(GetDlgItem(1073))->GetCurSel());
    const std::uint8_t message[] = {0, kDawKnobMessage, kMonitorId, kMonitor, knob, 18};
    m_pPanelEngine->ToEngine(message);
}

void CDeskEngineDlg::OnLogicatorUp() {
    const auto knob = static_cast<std::uint8_t>(static_cast<CComboBox*>(GetDlgItem(1073))->GetCurSel());
    const std::uint8_t message[] = {0, kDawKnobMessage, kMonitorId, kMonitor, knob, 19};
    m_pPanelEngine->ToEngine(message);
}

void CDeskEngineDlg::OnLogicatorL1() {
    const auto knob = static_cast<std::uint8_t>(static_cast<CComboBox*>(GetDlgItem(1073))->GetCurSel());
    const std::uint8_t step = m_bL1Pressed ? 1 : 0;
    SetWindowText(m_bL1Pressed ? "Press3" : "Release3");
    m_bL1Pressed = !m_bL1Pressed;
    const std::uint8_t message[] = {0, kDawKnobMessage, kMonitorId, kMonitor, knob, step};
    m_pPanelEngine->ToEngine(message);
}

// Command 9 with value 3 goes out by two routes, first as a raw message into the engine and then
// through MonitorCommand.
void CDeskEngineDlg::On2TSet() {
    const std::uint8_t message[] = {0, kCommandsMessage, kMonitorId, kMonitor, 9, 0x01, 0x03};
    m_pPanelEngine->ToEngine(message);
    const std::uint8_t data[] = {3};
    m_pPanelEngine->MonitorCommand(9, data);
}

// The control id minus 1057 is the function's bit, and a second bit from 12 to 15 marks the group
// the clicked control belongs to. Checking 1060 sets bits 3 and 13 (0x2008); unchecking it clears
// bit 3 but still sets bit 13. All other bits keep the value read from the engine.
void CDeskEngineDlg::OnMasterFunction(UINT id) {
    const int k = static_cast<int>(id) - 1057;
    std::uint16_t bits = m_pPanelEngine->GetMasterFunctionBits();
    int mark = 12;
    if (id == 1060)
        mark = 13;
    else if (id >= 1062 && id <= 1065)
        mark = 14;
    else if (id >= 1066)
        mark = 15;
    bits = static_cast<std::uint16_t>(bits | (1U << mark));
    if (IsDlgButtonChecked(static_cast<int>(id)) != 0)
        bits = static_cast<std::uint16_t>(bits | (1U << k));
    else
        bits = static_cast<std::uint16_t>(bits & ~(1U << k));
    m_pPanelEngine->SetMasterFunctionBits(bits, true);
}

void CDeskEngineDlg::OnMasterF() {
    std::uint16_t bits = m_pPanelEngine->GetMasterFunctionBits();
    bits = static_cast<std::uint16_t>((bits & 0xFF00) | static_cast<std::uint8_t>(EditInt(1054)));
    // The high byte comes from edit 1055 and the low byte from 1054, each cut to eight bits. With
    // 2 and 5 the result is 0x0205, and nothing of the engine's old value remains.
    bits = static_cast<std::uint16_t>((bits & 0x00FF) | static_cast<std::uint8_t>(EditInt(1055)) << 8);
    m_pPanelEngine->SetMasterFunctionBits(bits, false);
    // Posted, not sent, so the panel shows the new bits only after this handler has returned to
    // the message loop.
    if (GetEngineSettings().nForceDlg.load() != 0) PostMessage(m_nMsgAssignDlgUpdate, FrontPanelUpdate::kMasterFunctions, bits);
    m_pPanelEngine->MarkAllChanged(ChangeKind::MasterFunctions);
}

// The group's index also selects the entry in kAutomationButtons, so both must keep the same
// order. Control 1114 toggles twice, so one click sends two messages where the others send one.
void CDeskEngineDlg::OnAutomationMaster(UINT id) {
    const int index = m_groupAutomation.Find(static_cast<int>(id));
    if (index < 0) return;
    const int button = kAutomationButtons[index];
    SendButton(kKeyboardId, kKeyboard, button, m_groupAutomation.Toggle(index));
    if (id == 1114) {
        SendButton(kKeyboardId, kKeyboard, button, m_groupAutomation.Toggle(index));
        SetWindowText(m_pPanelEngine->RunState());
    }
}

// Looks for the control in groups G, O, M and S in turn, and the first group that holds it handles
// the click. The index f is 0 to 7 for a strip of the current bank; in bank 2, f = 3 gives strip
// 19. Index 8 is the master, sent under its fixed id in any bank.
void CDeskEngineDlg::OnFaderSwitch(UINT id) {
    const int control = static_cast<int>(id);
    const int bank = m_pPanelEngine->GetBank();
    const auto strip = [bank](int f) { return bank * 8 + f; };
    if (const int f = m_groupG.Find(control); f >= 0) {
        SendButton(f == 8 ? kMasterId : strip(f), kFadersPanel, 6, m_groupG.Toggle(f));
        return;
    }
    if (const int f = m_groupO.Find(control); f >= 0) {
        // The selected row is itself the button number that is sent, and its range decides the
        // panel type and the banks in which it is allowed.
        const int c = static_cast<CComboBox*>(GetDlgItem(1168))->GetCurSel();
        int panelId = 0;
        int panelType = 0;
        if (c == 0 || c == 1 || c == 3 || c == 4) {
            panelId = bank == kMasterBank ? 64 + f : strip(f);
            panelType = bank == kMasterBank ? kRevAux : kChannel;
        } else if (c == 2 || c == 5 || c == 6) {
            panelId = f == 8 ? kMasterId : strip(f);
            panelType = kFadersPanel;
        } else if (c >= 7 && c <= 20) {
            // Refused clicks return before Toggle runs, so the button's state does not change when
            // nothing was sent.
            if (bank == kMasterBank) {
                SetWindowText("Invalid Control");
                return;
            }
            panelId = strip(f);
            panelType = kChannel;
        } else if ((c >= 21 && c <= 24) || c == 26 || c == 28) {
            if (bank != kMasterBank) {
                SetWindowText("Invalid Control");
                return;
            }
            panelId = 64 + f;
            panelType = kRevAux;
        } else if (c == 25) {
            // Only strip 70 passes, which is the seventh fader of bank 8: 8 * 8 + 6.
            if (strip(f) != 70) {
                SetWindowText("Invalid Control");
                return;
            }
            panelId = 64 + f;
            panelType = kRevAux;
        } else if (c == 33) {
            // Changes the panel's button alone; no message goes to the engine.
            m_groupO.Toggle(f);
            return;
        } else {
            return;
        }
        SendButton(panelId, panelType, c, m_groupO.Toggle(f));
        return;
    }
    if (const int f = m_groupM.Find(control); f >= 0) {
        // Toggled once up front because three branches send the result. The master goes out here
        // as a kRevAux panel, while groups G and S send it as kFadersPanel.
        const int state = m_groupM.Toggle(f);
        if (f == 8)
            SendButton(kMasterId, kRevAux, 1, state);
        else if (bank == kMasterBank)
            SendButton(64 + f, kRevAux, 1, state);
        else
            SendButton(strip(f), kChannel, 1, state);
        return;
    }
    if (const int f = m_groupS.Find(control); f >= 0)
        SendButton(f == 8 ? kMasterId : strip(f), kFadersPanel, 5, m_groupS.Toggle(f));
}

void CDeskEngineDlg::OnCurrentId() {
    const int index = static_cast<CComboBox*>(GetDlgItem(1163))->GetCurSel();
    m_pPanelEngine->SetBank(index);
    if (index != -1) m_pPanelEngine->MarkBankChanged(index);
}

// The mask has only bit f set and names the one slot that carries a position; f = 3 gives 0x08.
// The other slots stay zero.
void CDeskEngineDlg::SetFader(int f, int level) {
    const int bank = m_pPanelEngine->GetBank();
    std::array<std::uint16_t, 8> positions{};
    positions[static_cast<std::size_t>(f)] = static_cast<std::uint16_t>(level);
    m_pPanelEngine->FaderIn(bank, kFadersPanel, static_cast<std::uint8_t>(1U << f), positions);
    const int path = bank * 8 + f;
    // Paths beyond the fader count are marked only in the range 64 to 75, so strip 66 is marked
    // even on a desk with few faders.
    if (path < m_pPanelEngine->FaderCount() || (path >= 64 && path <= 75)) m_pPanelEngine->MarkChanged(ChangeKind::MdacSection0, path);
}

// Unlinked, only the first fader of the bank moves.
void CDeskEngineDlg::SetFaders(int level) {
    if (m_bFadersLinked)
        for (int f = 0; f < kFaders; ++f) SetFader(f, level);
    else
        SetFader(0, level);
}

// Serves the strip faders, the master fader and the recall slider. Only drag events do work, and a
// single time stamp throttles them all.
void CDeskEngineDlg::OnVScroll(UINT code, UINT, CWnd* scrollBar) {
    if (code == TB_THUMBTRACK && scrollBar != nullptr) {
        const std::uint32_t now = platform::Clock::instance().tickCount();
        // The first drag event only starts the clock: its difference is 0, so it sends nothing.
        if (!m_bFaderEventSeen) {
            m_bFaderEventSeen = true;
            m_dwLastFaderEvent = now;
        }
        // Unsigned subtraction keeps this right when the tick count wraps: from 0xFFFFFFF0 to 0x20
        // is 48 ms.
        if (now - m_dwLastFaderEvent > kFaderThrottleMs) {
            m_dwLastFaderEvent = now;
            const int id = scrollBar->GetDlgCtrlID();
            // A vertical slider counts from the top down, so the position is turned round: 95
            // becomes 4000.
            const int p = 4095 - static_cast<CSliderCtrl*>(scrollBar)->GetPos();
            if (id == kMasterFaderId) {
                std::array<std::uint16_t, 8> positions{};
                positions[0] = static_cast<std::uint16_t>(p);
                // kMonitorId stands in the bank argument here: 9 * 8 + 0 is 72, the master's path.
                m_pPanelEngine->FaderIn(kMonitorId, kFadersPanel, 1, positions);
            } else if (id == 1090) {
                // Uses the slider position as it is, not the reversed p. The limits match those of
                // OnRecallDown and OnRecallUp.
                m_nRecallValue = static_cast<std::uint8_t>(std::clamp(m_recallSlider.GetPos(), 21, 232));
                SetDlgItemText(1169, std::to_string(m_nRecallValue));
                SendRecallValue();
            } else {
                for (int f = 0; f < kFaders; ++f) {
                    if (kFaderIds[static_cast<std::size_t>(f)] != id) continue;
                    if (!m_bFadersLinked) {
                        SetFader(f, p);
                    } else {
                        const int bank = m_pPanelEngine->GetBank();
                        std::array<std::uint16_t, 8> positions{};
                        // Linked faders travel in one FaderIn call with all eight mask bits set,
                        // instead of one call for each fader as in SetFaders.
                        positions.fill(static_cast<std::uint16_t>(p));
                        m_pPanelEngine->FaderIn(bank, kFadersPanel, 0xFF, positions);
                        for (int k = 0; k < kFaders; ++k) m_pPanelEngine->MarkChanged(ChangeKind::MdacSection0, bank * 8 + k);
                    }
                }
            }
        }
    }
    // Also runs for throttled events, so the slider keeps its normal handling when nothing is
    // sent.
    Default();
}

// Turns a fader number into a path: 1047 is the master, and in bank 1 number 70 gives 8 + 70 - 68
// = 10. A path outside the engine's range is dropped. The touch itself is played in as button 2 of
// the fader panel.
LRESULT CDeskEngineDlg::OnFaderTouch(WPARAM number, LPARAM touched) {
    const int n = static_cast<int>(number);
    const int path = n == kMasterFaderNumber ? kMasterId : m_pPanelEngine->GetBank() * 8 + n - kFirstFaderNumber;
    if (path < 0 || path >= CFrontPanelEngine::kPaths) return 0;
    m_pPanelEngine->SetFrontPanelTouch(path, touched > 0);
    SendButton(path, kFadersPanel, 2, touched > 0 ? 1 : 0);
    return 0;
}

}  // namespace korvane
