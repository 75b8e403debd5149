/*
 * Turns clicks and slider moves on the test panel into console events for one chosen HUI port. A
 * click arrives in OnCommand, RunTestAction looks its control id up in a constant table, and the
 * entry found posts its codes on the port. Slider moves take a separate path through OnVScroll and
 * OnTrackbar. Both paths share the port index that the combo box sets. Commands the panel does not
 * handle go on to the base dialog.
 */
#include "bridges/huilink/HuiLinkDlg.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "bridges/huilink/HuiLinkResources.h"
#include "common/names/ProcessNames.h"
#include "common/wire/BridgePacket.h"
#include "framework/controls/ComboBox.h"

namespace korvane {

namespace {

// A key pressed and released, a key event with its value, a raw console packet.
constexpr auto Press = &CBridgeDlg::PanelAction::Press;
constexpr auto Key = &CBridgeDlg::PanelAction::Event;
constexpr auto Raw = &CBridgeDlg::PanelAction::Packet;

// What each test-panel control queues; the captions are the panel's labels, the codes decide.
constexpr std::array kTestActions{
    Press(1000, 0),      Press(1001, 1),      Press(1003, 120),    Press(1004, 129),    Press(1005, 4),
    Press(1006, 5),      Press(1007, 6),      Press(1008, 7),      Press(1009, 8),      Press(1010, 136),
    Press(1012, 137),    Press(1013, 138),    Press(1015, 140),    Press(1016, 141),    Press(1017, 142),
    Press(1018, 143),    Press(1027, 144),    Press(1028, 145),    Press(1020, 192),    Press(1021, 193),
    Press(1022, 194),    Press(1023, 195),    Key(1019, 192, 2),   Key(1029, 193, 2),   Key(1030, 194, 2),
    Key(1031, 195, 2),   Key(1032, 192, 3),   Key(1033, 193, 3),   Key(1034, 194, 3),   Key(1035, 195, 3),
    Press(1061, 64),     Press(1060, 65),     Press(1043, 66),     Press(1044, 67),     Press(1062, 68),
    Press(1066, 240),    Key(1067, 4, 1),     Key(1068, 4, 0),     Key(1069, 183, 1),   Key(1070, 183, 0),
    Key(1071, 175, 1),   Key(1087, 175, 0),   Key(1072, 179, 1),   Key(1088, 179, 0),   Key(1078, 18, 1),
    Key(1073, 18, 0),    Key(1080, 120, 1),   Key(1079, 120, 0),   Raw(1083, 68, 112, 3), Raw(1084, 68, 32, 3),
    Raw(1085, 68, 0, 0), Raw(1086, 68, 224, 252), Raw(1076, 68, 0, 0), Raw(1077, 68, 224, 252),
    Raw(1075, 68, 240, 0),
};

}  // namespace

// Scroll messages reach OnVScroll through this entry; OnInitDialog and OnCommand are virtual
// overrides and need none.
BEGIN_MESSAGE_MAP(CHuiLinkDlg, CBridgeDlg)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

CHuiLinkDlg::CHuiLinkDlg(PortFactory factory, CWnd* parent)
    : CBridgeDlg(Setup{&HuiLinkDialogTemplate(),
                       kShowHideMessage,
                       {std::string(SuiteProcessName(SuiteProcess::HuiLink)),
                        std::string(SuiteProcessName(SuiteProcess::LogicLink)),
                        std::string(SuiteProcessName(SuiteProcess::NuendoLink))},
                       kRescaleValueName,
                       SuiteProcessName(SuiteProcess::HuiLink)},
                 std::move(factory), parent) {}

BOOL CHuiLinkDlg::OnInitDialog() {
    CBridgeDlg::OnInitDialog();
    CheckDlgButton(kRescaleCheckId, GetRescale() ? BST_CHECKED : BST_UNCHECKED);
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kPortComboId))) {
        // Added in port order, so a list index is also a port index: index 3 reads "Display Port
        // 4". Selecting index 0 from code sends no CBN_SELCHANGE, so it has to agree with the
        // initial value of m_nSelectedTestPort.
        for (int i = 1; i <= kPortCount; ++i) combo->AddString(fmt::format("Display Port {}", i).c_str());
        combo->SetCurSel(0);
    }
    return TRUE;
}

BOOL CHuiLinkDlg::OnCommand(WPARAM wp, LPARAM lp) {
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    if (code == BN_CLICKED) {
        if (id == kRescaleCheckId) {
            OnRescaleChanged(IsDlgButtonChecked(kRescaleCheckId) == BST_CHECKED);
            return TRUE;
        }
        if (RunTestAction(id)) return TRUE;
    }
    if (code == CBN_SELCHANGE && id == kPortComboId) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kPortComboId))) {
            const int selected = combo->GetCurSel();
            // GetCurSel gives -1 when nothing is selected; the port chosen earlier then stays.
            if (selected >= 0 && selected < kPortCount) m_nSelectedTestPort = selected;
        }
        return TRUE;
    }
    return CBridgeDlg::OnCommand(wp, lp);
}

bool CHuiLinkDlg::RunTestAction(int id) {
    const PanelAction* action = FindPanelAction(kTestActions, id);
    if (action == nullptr) return false;
    // A known id counts as handled even if there is no such port, so OnCommand does not pass the
    // click on to the base class.
    if (CBridgePort* port = GetPort(m_nSelectedTestPort)) action->PostOn(*port, action->code);
    return true;
}

void CHuiLinkDlg::OnTrackbar(int id, int pos) {
    CBridgePort* port = GetPort(m_nSelectedTestPort);
    if (port == nullptr) return;
    // Both data bytes are cut from this one level: pos 2 gives 1600, sent as 1600 / 8 = 200 (0xC8)
    // and the low byte 0x40.
    const int level = pos * 800;
    port->PostConsolePacket(ConsoleCode::kFaderLevels.at(id == kTrackbar1Id ? 0 : 1),
                            static_cast<std::uint8_t>((level / 8) & 0xFF), static_cast<std::uint8_t>(level & 0xFF));
}

void CHuiLinkDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    // SB_ENDSCROLL only marks the end of a move, and a null bar means the window's own scroll bar
    // rather than a trackbar, so neither queues a level. The base class still receives both.
    if (code != SB_ENDSCROLL && bar != nullptr) OnTrackbar(bar->GetDlgCtrlID(), static_cast<int>(pos));
    CBridgeDlg::OnVScroll(code, pos, bar);
}

}  // namespace korvane
