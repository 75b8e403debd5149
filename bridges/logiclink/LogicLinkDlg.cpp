/*
 * Turns clicks and slider moves on the engineering panel into console events and packets on port
 * 0. OnCommand handles the two fader buttons itself and passes other clicks to RunPanelAction,
 * which looks the id up in kActions; ids it does not know go on to the base dialog. Slider moves
 * take a separate path through OnVScroll and OnSlider. Both programs share this code, and the
 * variant given to the constructor selects the template, the process name and a few key codes.
 * Without a port 0 nothing is queued.
 */
#include "bridges/logiclink/LogicLinkDlg.h"

#include <array>
#include <cctype>
#include <string>

#include "bridges/logiclink/LogicLinkResources.h"
#include "common/names/ProcessNames.h"
#include "common/wire/BridgePacket.h"

namespace korvane {

namespace {

// Press queues a code with 1 and then with 0, Event queues it once with a fixed value, and Packet
// queues it with two data bytes. So 1000 gives (0, 1) and (0, 0), 1081 gives only (10, 1), and
// 1075 gives 68, 240, 0.
constexpr auto Press = &CBridgeDlg::PanelAction::Press;
constexpr auto Event = &CBridgeDlg::PanelAction::Event;
constexpr auto Packet = &CBridgeDlg::PanelAction::Packet;

// The panel's controls and what each queues on port 0; the captions are the panel's labels.
constexpr std::array kActions{
    Press(1000, 0),       Press(1001, 1),       Press(1003, 128),     Press(1005, 4),       Press(1006, 5),
    Press(1007, 6),       Press(1008, 7),       Press(1009, 8),       Press(1012, 10),      Press(1013, 11),
    Press(1015, 13),      Press(1016, 141),     Press(1017, 142),     Press(1018, 143),     Press(1027, 144),
    Press(1028, 18),      Press(1020, 192),     Press(1021, 193),     Press(1022, 194),     Press(1023, 195),
    Event(1019, 192, 2),  Event(1029, 193, 2),  Event(1030, 194, 2),  Event(1031, 195, 2),  Event(1032, 192, 3),
    Event(1033, 193, 3),  Event(1034, 194, 3),  Event(1035, 195, 3),  Press(1061, 64),      Press(1060, 65),
    Press(1043, 66),      Press(1044, 67),      Press(1062, 68),      Press(1066, 240),     Event(1067, 4, 1),
    Event(1068, 4, 0),    Event(1069, 183, 1),  Event(1070, 183, 0),  Event(1071, 175, 1),  Event(1072, 179, 1),
    Event(1078, 18, 1),   Event(1073, 18, 0),   Event(1081, 10, 1),   Event(1082, 10, 0),   Event(1083, 9, 0),
    Event(1084, 9, 1),    Event(1085, 9, 0),    Event(1087, 28, 1),   Event(1088, 29, 1),   Event(1089, 30, 1),
    Event(1090, 31, 1),   Event(1091, 32, 1),   Event(1092, 33, 1),   Event(1093, 34, 1),   Event(1094, 35, 1),
    Packet(1075, 68, 240, 0), Packet(1077, 68, 224, 252),
};

// NuendoLink's panel presses other codes on four of its keys.
struct CodeChange {
    int id;
    std::uint8_t code;
};
// Replaces codes by control id, not by code: "aux" (1012) changes from 10 to 137, while "Aux Down"
// (1081) still sends 10 in both programs.
constexpr std::array<CodeChange, 4> kNuendoCodes{{{1012, 137}, {1013, 138}, {1015, 140}, {1028, 145}}};

CBridgeDlg::Setup MakeSetup(const CMcuVariant& variant) {
    const bool nuendo = variant.IsNuendo();
    return CBridgeDlg::Setup{
        nuendo ? &NuendoLinkDialogTemplate() : &LogicLinkDialogTemplate(),
        CLogicLinkDlg::kShowHideMessage,
        {std::string(SuiteProcessName(SuiteProcess::HuiLink)), std::string(SuiteProcessName(SuiteProcess::LogicLink)),
         std::string(SuiteProcessName(SuiteProcess::NuendoLink))},
        {},
        SuiteProcessName(nuendo ? SuiteProcess::NuendoLink : SuiteProcess::LogicLink),
        CBridgeConsoleLink::kEnginePort,
        CBridgeConsoleLink::kScreenPort,
        128,
        variant.programName,
        "Please Wait...\nInitialising DAW Control Surface...",
        true,
        true,
    };
}

}  // namespace

// Trackbars report to their parent through WM_VSCROLL and not WM_COMMAND, so the sliders need this
// entry.
BEGIN_MESSAGE_MAP(CLogicLinkDlg, CBridgeDlg)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

CLogicLinkDlg::CLogicLinkDlg(PortFactory factory, CWnd* parent)
    : CLogicLinkDlg(CMcuVariant::Logic(), std::move(factory), parent) {}

// MakeSetup reads the parameter because the base is built before m_Variant is bound. Only a
// reference is kept, so the variant must outlive the dialog.
CLogicLinkDlg::CLogicLinkDlg(const CMcuVariant& variant, PortFactory factory, CWnd* parent)
    : CBridgeDlg(MakeSetup(variant), std::move(factory), parent), m_Variant(variant) {}

CNuendoLinkDlg::CNuendoLinkDlg(PortFactory factory, CWnd* parent)
    : CLogicLinkDlg(CMcuVariant::Nuendo(), std::move(factory), parent) {}

BOOL CLogicLinkDlg::OnInitDialog() {
    CBridgeDlg::OnInitDialog();
    // The fonts are members because a control uses the font it is given without owning it; they
    // have to last as long as the controls.
    m_ArialFont.CreateFont(17, 7, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, FF_SWISS, "Arial");
    m_CourierFont.CreateFont(17, 7, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, FF_SWISS, "Courier");
    if (CWnd* help = GetDlgItem(1095)) help->SetFont(&m_ArialFont, TRUE);
    for (int id : {1079, 1080})
        if (CWnd* line = GetDlgItem(id)) line->SetFont(&m_CourierFont, TRUE);
    return TRUE;
}

BOOL CLogicLinkDlg::OnCommand(WPARAM wp, LPARAM lp) {
    const int id = LOWORD(wp);
    if (HIWORD(wp) == BN_CLICKED) {
        if (id == kSetFaderId) {
            OnSetFader();
            return TRUE;
        }
        if (id == kFaderSignId) {
            OnFaderSign();
            return TRUE;
        }
        if (RunPanelAction(id)) return TRUE;
    }
    return CBridgeDlg::OnCommand(wp, lp);
}

// Returns true for a known id even when there is no port, so the click still counts as handled.
// The toggle sends its current value and then flips, starting at 1, so successive clicks send 1,
// 0, 1.
bool CLogicLinkDlg::RunPanelAction(int id) {
    CBridgePort* port = GetPort(0);
    if (id == kDawToggleId) {
        if (port != nullptr)
            port->PostConsoleEvent(ConsoleCode::kResynchronise, static_cast<std::uint8_t>(m_nDawToggle));
        m_nDawToggle = m_nDawToggle != 0 ? 0 : 1;
        return true;
    }
    const PanelAction* action = FindPanelAction(kActions, id);
    if (action == nullptr) return false;
    std::uint8_t code = action->code;
    if (m_Variant.IsNuendo())
        for (const CodeChange& change : kNuendoCodes)
            if (change.id == id) code = change.code;
    if (port != nullptr) action->PostOn(*port, code);
    return true;
}

// Maps position 0-100 to a signed step from 2 down to -10, sent as its upper four bits and then
// the whole byte. Position 0 gives 100 >> 3 = 12, less 10 = 2, so {0, 2}; position 100 gives -10,
// which is 246 as a byte, so {15, 246}.
std::array<std::uint8_t, 2> CLogicLinkDlg::SliderBytes(int position) {
    const auto v = static_cast<std::uint8_t>(((static_cast<std::int32_t>(100 - position) >> 3) - 10) & 0xFF);
    return {static_cast<std::uint8_t>(v >> 4), v};
}

// A level is 80 units per dB, sent low byte first. The flag set means a positive level: 12 without
// it is -960 = 0xFC40, giving {0x40, 0xFC}, and with it 960 = 0x03C0, giving {0xC0, 0x03}. Values
// of n up to 409 fit the signed 16 bits.
std::array<std::uint8_t, 2> CLogicLinkDlg::SetFaderBytes(int n, bool sign) {
    if (sign) n = -n;
    const auto w = static_cast<std::uint16_t>(static_cast<std::int16_t>(n * -80));
    return {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)};
}

void CLogicLinkDlg::OnSlider(int id, int position) {
    CBridgePort* port = GetPort(0);
    if (port == nullptr) return;
    const auto bytes = SliderBytes(position);
    port->PostConsolePacket(ConsoleCode::kFaderLevels.at(id == kSlider1Id ? 0 : 1), bytes[0], bytes[1]);
}

void CLogicLinkDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    // The end-scroll notice only closes a gesture, so it queues nothing. A null bar means the
    // scroll did not come from a control.
    if (code != SB_ENDSCROLL && bar != nullptr) OnSlider(bar->GetDlgCtrlID(), static_cast<int>(pos));
    CBridgeDlg::OnVScroll(code, pos, bar);
}

void CLogicLinkDlg::OnSetFader() {
    std::string text;
    GetDlgItemText(kFaderValueId, text);
    // The leading digits; none gives 0.
    int n = 0;
    for (char c : text) {
        // The cast matters because isdigit is undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        n = n * 10 + (c - '0');
        // Stops at the fifth digit at the latest when the number has no leading zeros, so n cannot
        // overflow: "123456" gives 12345.
        if (n > 9999) break;
    }
    const auto bytes = SetFaderBytes(n, m_bFaderSign);
    if (CBridgePort* port = GetPort(0)) port->PostConsolePacket(ConsoleCode::kFaderLevels.first, bytes[0], bytes[1]);
}

void CLogicLinkDlg::OnFaderSign() {
    m_bFaderSign = !m_bFaderSign;
    // The sign control is a plain radio button, which does not change its own state when clicked,
    // so the mark and the text beside it are both set from the flag.
    CheckDlgButton(kFaderSignId, m_bFaderSign ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kFaderSignTextId, m_bFaderSign ? "+" : "-");
}

}  // namespace korvane
