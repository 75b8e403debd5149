/*
 * Configures the digital converter cards over FireWire or MADI: it stores each card's routing
 * record, shows one eight-channel block or the monitor section at a time, and sends the records to
 * the cards. Card statuses and many operator actions are posted as steps, and a step that sends a
 * record may add a timed wait with a progress window. The first status after start-up or a change
 * of system loads the slot table, ports, rate and clock; later ones update detection and cause
 * sends. m_nSlot, m_nCard and m_Work must agree, as m_Work is the record of m_nCard. A send walks
 * them through the cards, then returns to m_nOperatorBlock.
 */
#include "deskscreen/pages/settings/FW_Configurator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "common/base/DebugOutput.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/PageSink.h"
#include "deskscreen/pages/settings/Dlg_ReAssign.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/ConverterPictureIds.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Menu.h"
#include "framework/windows/MessageMap.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using C = CFW_Configurator;
using R = ConverterCardConfig;
using Routing = ConverterBoardRouting;

constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL;
// The bit is also WS_POPUP, which a dialog item must not carry, so BuildItems strips the marker
// from each item and takes WS_VISIBLE away with it.
constexpr DWORD kHidden = 0x80000000u;  // marker: the item starts hidden (cleared before use)

// The channel section's controls and the monitor section's (they share one place).
constexpr int kChannelSection[] = {1116, 1021, 1118, 1119, 1022, 1120, 1121, 1053, 1113, 1072, 1073, 1122, 1123,
                                   1124, 1112, 1067, 1068, 1125, 1126, 1114, 1111, 1127, 1128, 1129, 1054, 1069,
                                   1070, 1115, 1150, 1149, 1139, 1140, 1141, 1145, 1056, 1057, 1058, 1059, 1060,
                                   1061, 1062, 1516};
constexpr int kMonitorSection[] = {1110, 1098, 1106, 1175, 1176, 1131, 1166, 1168, 1197, 1169, 1170, 1171, 1172,
                                   1179, 1180, 1184, 1185, 1186, 1187, 1188, 1189, 1190, 1191, 1198, 1183, 1177,
                                   1199, 1195, 1196, 1200, 1174, 1178, 1201, 1202};
// The routing boxes in the order of ConverterRoutingState's boxes.
constexpr int kRoutingBoxes[ConverterRoutingState::kBoxes] = {1021, 1022, 1053, 1072, 1073, 1067, 1068, 1054, 1069,
                                                              1070, 1056, 1057, 1058, 1059, 1060, 1061, 1062, 1516,
                                                              1110, 1098, 1106, 1183, 1200, 1201, 1202};

// Gives the position of a control id in kRoutingBoxes, which doubles as the Box value: 1053 gives
// 2, 1060 gives 14. An id not in the table gives the end position, so a caller has to test for
// kBoxes before it uses the result as an index.
ConverterRoutingState::Box RoutingBox(UINT id) {
    const auto found = std::find(std::begin(kRoutingBoxes), std::end(kRoutingBoxes), static_cast<int>(id));
    return static_cast<ConverterRoutingState::Box>(found - std::begin(kRoutingBoxes));  // kBoxes: none
}
// Label i belongs to monitor selector row i + 2, since rows 0 and 1 pick whole groups of eight and
// have no label. Labels 0-3 name rows 2-5, labels 4-9 rows 6-11 and labels 10-15 rows 12-17.
constexpr const char* kMonitorLabels[] = {"[MixL]", "[MixR]", "[2TL]", "[2TR]", "[L]",  "[R]",  "[C]",  "[S]",
                                          "[LS]",   "[RS]",   "[L]",   "[R]",   "[C]",  "[S]",  "[LS]", "[RS]"};
// The order is that of the rate index 0-5 held in m_nRate: FillRateList selects by that index and
// OnRateChanged takes the list position back as the new index.
constexpr const char* kRates[] = {"44.1 kHz", "48.0 kHz", "88.2 kHz", "96.0 kHz", "176.4 kHz", "192.0 kHz"};

// The boxes whose "... from DAW via FireWire" text takes their group's width: over MADI each
// ends where its selector begins. Each with its selector and its width in dialog units.
struct ViaBox {
    int id;
    int selector;
    int width;
};
// The widths repeat those of the same boxes in kItems, so that FitViaBoxes can give a box its full
// width again after MADI has narrowed it. A width changed in one table has to be changed in the
// other.
constexpr ViaBox kViaBoxes[] = {{1072, C::SlotSelector0 + 3, 122}, {1067, C::SlotSelector0 + 4, 122},
                                {1069, C::SlotSelector0 + 5, 124}, {1070, C::SlotSelector0 + 6, 124},
                                {1200, C::MonitorSelector0 + 12, 125}};

// Channel section boxes: x 160 onwards; the monitor section lies on the same place.
constexpr DialogItem kItems[] = {
    LTEXT("Select Digital Converter System:", -1, 6, 6, 110, 9),
    AUTORADIOBUTTON("FireWire", C::FireWireRadio, 116, 5, 48, 10, WS_GROUP),
    AUTORADIOBUTTON("MADI", C::MadiRadio, 166, 5, 34, 10, WS_DISABLED),
    GROUPBOX("System Status", -1, 4, 18, 146, 62),
    LTEXT("Firewire:", C::SystemLabel, 10, 28, 40, 9),
    LTEXT("NOT Detected", C::StatusText, 54, 28, 92, 18),
    LTEXT("System Clock:", -1, 10, 50, 50, 9),
    LTEXT("NOT Locked", C::LockText, 64, 50, 80, 9),
    LTEXT("Ext. Sync Section:", -1, 10, 64, 60, 9),
    LTEXT("?\?-?\?", C::SyncMasterText, 74, 64, 70, 9),
    GROUPBOX("Sample Rate", C::RateGroup, 4, 82, 146, 26),
    COMBOBOX(C::RateList, 10, 92, 80, 100, kList),
    GROUPBOX("Sync Source", -1, 4, 110, 146, 34),
    AUTORADIOBUTTON("Internal", C::ClockInternal, 10, 120, 60, 10, WS_GROUP),
    AUTORADIOBUTTON("Wordclock", C::ClockWordclock, 76, 120, 60, 10),
    AUTORADIOBUTTON("AES Sync", C::ClockAesSync, 10, 131, 60, 10),
    AUTORADIOBUTTON("AES CH 1/2", C::ClockAesCh12, 76, 131, 66, 10),
    GROUPBOX("Channel Count", -1, 4, 146, 146, 64),
    LTEXT("", C::FwCount, 10, 156, 80, 9),
    CONTROL("", C::FwBar, PROGRESS_CLASS, 0, 10, 168, 130, 8),
    LTEXT("Channels to DAW", 1162, 10, 178, 80, 9),
    LTEXT("", 1163, 90, 178, 50, 9),
    LTEXT("Port 4 Tx\n64/64", C::MadiTxCount, 10, 156, 60, 18),
    CONTROL("", C::MadiTxBar, PROGRESS_CLASS, 0, 10, 174, 130, 8),
    LTEXT("Rx\n64/64", C::MadiRxCount, 76, 156, 60, 18),
    CONTROL("", C::MadiRxBar, PROGRESS_CLASS, 0, 10, 186, 130, 8),
    LTEXT("0 of 8", C::StreamsFree, 10, 196, 30, 9),
    LTEXT("Streams free.", C::StreamsLabel, 42, 196, 60, 9),
    AUTOCHECKBOX("Show System Status on Korvane Desktop", C::InfoShow, 6, 214, 150, 10),
    GROUPBOX("Channel", C::ChannelGroup, 156, 18, 264, 30),
    // Two rows of five: the nine texts do not fit on one row of the group in the dialog font.
    AUTORADIOBUTTON("1-8", 1146, 162, 27, 48, 10, WS_GROUP),
    AUTORADIOBUTTON("9-16", 1147, 214, 27, 48, 10),
    AUTORADIOBUTTON("17-24", 1148, 266, 27, 48, 10),
    AUTORADIOBUTTON("25-32", 1151, 318, 27, 48, 10),
    AUTORADIOBUTTON("33-40", 1152, 370, 27, 48, 10),
    AUTORADIOBUTTON("41-48", 1153, 162, 37, 48, 10),
    AUTORADIOBUTTON("49-56", 1154, 214, 37, 48, 10),
    AUTORADIOBUTTON("57-64", 1155, 266, 37, 48, 10),
    AUTORADIOBUTTON("Monitor", C::MonitorRadio, 318, 37, 48, 10),
    // Channel section.
    GROUPBOX("", 1116, 156, 50, 132, 60),
    AUTOCHECKBOX("Channels Direct Output", 1021, 160, 58, 90, 10),
    AUTOCHECKBOX("AES Receivers DLINE", 1022, 160, 70, 90, 10),
    AUTOCHECKBOX("AES Receivers DMON", 1053, 160, 82, 90, 10),
    LTEXT("\nTo DAW via FireWire", 1121, 160, 91, 90, 18),
    COMBOBOX(3814, 252, 57, 34, 80, kList),
    COMBOBOX(3815, 252, 69, 34, 80, kList),
    COMBOBOX(3816, 252, 81, 34, 80, kList),
    GROUPBOX("", 1113, 290, 50, 130, 40),
    AUTOCHECKBOX("DLINE from DAW via FireWire", 1072, 294, 58, 122, 10),
    AUTOCHECKBOX("AES Receivers DLINE", 1073, 294, 70, 90, 10),
    LTEXT("To Channels DLINE Input", 1124, 294, 80, 90, 9),
    COMBOBOX(3817, 384, 57, 34, 80, kList),
    GROUPBOX("", 1112, 290, 92, 130, 40),
    AUTOCHECKBOX("DMON from DAW via FireWire", 1067, 294, 100, 122, 10),
    AUTOCHECKBOX("AES Receivers DMON", 1068, 294, 112, 90, 10),
    LTEXT("To Channels DMON Input", 1114, 294, 122, 90, 9),
    COMBOBOX(3818, 384, 99, 34, 80, kList),
    GROUPBOX("", 1111, 156, 112, 132, 60),
    AUTOCHECKBOX("Channels Direct Output", 1054, 160, 120, 90, 10),
    AUTOCHECKBOX("DLINE from DAW via FireWire", 1069, 160, 132, 124, 10),
    AUTOCHECKBOX("DMON from DAW via FireWire", 1070, 160, 144, 124, 10),
    LTEXT("\nTo AES Transmitters", 1115, 160, 153, 90, 18),
    COMBOBOX(3819, 252, 131, 34, 80, kList),
    COMBOBOX(3820, 252, 143, 34, 80, kList),
    GROUPBOX("AES Receivers", 1132, 156, 174, 264, 48),
    LTEXT("Enable\nSample Rate Converters", 1133, 160, 183, 62, 27),
    LTEXT("DMON", 1149, 224, 207, 24, 9),
    LTEXT("DLINE", 1150, 224, 195, 24, 9),
    LTEXT("1/2", 1139, 250, 184, 30, 9),
    LTEXT("3/4", 1140, 290, 184, 30, 9),
    LTEXT("5/6", 1141, 330, 184, 30, 9),
    LTEXT("7/8", 1145, 370, 184, 30, 9),
    AUTOCHECKBOX("", 1056, 256, 195, 10, 10),
    AUTOCHECKBOX("", 1057, 296, 195, 10, 10),
    AUTOCHECKBOX("", 1058, 336, 195, 10, 10),
    AUTOCHECKBOX("", 1059, 376, 195, 10, 10),
    AUTOCHECKBOX("", 1060, 256, 207, 10, 10),
    AUTOCHECKBOX("", 1061, 296, 207, 10, 10),
    AUTOCHECKBOX("", 1062, 336, 207, 10, 10),
    AUTOCHECKBOX("", 1516, 376, 207, 10, 10),
    // Monitor section (hidden until the monitor is chosen).
    GROUPBOX("", 1197, 156, 50, 132, 82, kHidden),
    AUTOCHECKBOX("8T 1-8", 1110, 160, 58, 80, 10, kHidden),
    AUTOCHECKBOX("AUX 1 - 6", 1098, 160, 70, 80, 10, kHidden),
    AUTOCHECKBOX("MIX O/P 2T O/P", 1106, 160, 82, 80, 10, kHidden),
    AUTOCHECKBOX("AES Receiver D-EXT 5.1", 1183, 160, 94, 110, 10, kHidden),
    LTEXT("\n\n\nTo DAW via Fire Wire", 1175, 160, 96, 90, 35, kHidden),
    GROUPBOX("", 1199, 290, 50, 130, 44, kHidden),
    AUTOCHECKBOX("D-EXT 5.1 from DAW via FireWire", 1200, 294, 58, 125, 10, kHidden),
    AUTOCHECKBOX("AES Receiver D-EXT 5.1", 1201, 294, 70, 110, 10, kHidden),
    LTEXT("Into Mon section DEXT I/P", 1177, 294, 82, 110, 9, kHidden),
    LTEXT("\nTo AES Transmitters", 1176, 290, 96, 110, 18, kHidden),
    AUTOCHECKBOX("D-EXT 5.1 Input", 1202, 294, 114, 80, 10, kHidden),
    // Buttons (the template's are replaced by bitmap buttons in their places).
    PUSHBUTTON("Board Mapping", C::BoardMappingTemplate, 156, 250, 60, 14, kHidden),
    PUSHBUTTON("Apply", C::ApplyTemplate, 222, 250, 60, 14, kHidden),
    PUSHBUTTON("Re-Scan USB", C::RescanTemplate, 288, 250, 60, 14, kHidden),
    PUSHBUTTON("Close", C::CloseTemplate, 354, 250, 60, 14, kHidden),
};

// The MADI selectors: 7 channel rows beside their boxes (in kItems), 18 monitor rows here.
constexpr int kMonitorSelectorX[] = {244, 244, 244, 270, 244, 270, 244, 270, 296, 244, 270, 296,
                                     384, 384, 384, 384, 384, 384};

// Joins the fixed items with the monitor selectors and their labels, whose places follow from
// their row. Both kinds start hidden; RefreshChannelCounts shows those whose routing box is on.
std::vector<DialogItem> BuildItems() {
    std::vector<DialogItem> items;
    for (DialogItem item : kItems) {
        if (item.style & kHidden) item.style &= ~(kHidden | WS_VISIBLE);
        items.push_back(item);
    }
    for (int row = 0; row < C::kMonitorRows; ++row) {
        // Rows 0 and 1 lie at 57 and 69, rows 2-5 share 81, rows 6-11 fill two lines of three at
        // 93 and 105, and rows 12-17 run down from 57 in steps of 10. Row 10, for example, gets 93
        // + 12 * (4 / 3) = 105, and its x of 270 comes from kMonitorSelectorX.
        const int y = row < 2 ? 57 + 12 * row : row < 6 ? 81 : row < 12 ? 93 + 12 * ((row - 6) / 3) : 57 + 10 * (row - 12);
        DialogItem combo = COMBOBOX(C::MonitorSelector0 + row, kMonitorSelectorX[row], y, 26, 80, kList);
        combo.style &= ~WS_VISIBLE;
        items.push_back(combo);
    }
    for (int i = 0; i < 16; ++i) {
        // Two lines of eight labels: label 9 gets x = 200 + 26 * 1 = 226 and y = 134 + 10 * 1 =
        // 144.
        DialogItem label = LTEXT(kMonitorLabels[i], C::MonitorLabel0 + i, 200 + 26 * (i % 8), 134 + 10 * (i / 8), 24, 9);
        label.style &= ~WS_VISIBLE;
        items.push_back(label);
    }
    return items;
}

const std::vector<DialogItem>& Items() {
    static const std::vector<DialogItem> items = BuildItems();
    return items;
}

// Built at the first call and kept until the program ends, as is the item list it is made from, so
// further dialogs of this class use the same template.
const DialogTemplate& Template() {
    static const DialogTemplate t{C::IDD, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 426, 272, C::kCaption,
                          "MS Shell Dlg", 8, Items()};
    return t;
}

constexpr UINT kRestartIcon = 949;

}  // namespace

// The range 3814-3838 holds the seven slot selectors followed by the eighteen monitor selectors;
// OnMadiSelection tells them apart. The range 1146-1155 also spans the labels 1149 and 1150, so
// OnBlockRadio looks the id up in kBlockRadios instead of computing the block from it.
BEGIN_MESSAGE_MAP(CFW_Configurator, CBGKorvaneDialog)
    ON_BN_CLICKED(CFW_Configurator::FireWireRadio, &CFW_Configurator::OnSystemFireWire)
    ON_BN_CLICKED(CFW_Configurator::MadiRadio, &CFW_Configurator::OnSystemMadi)
    ON_CBN_SELCHANGE(CFW_Configurator::RateList, &CFW_Configurator::OnRateChanged)
    ON_BN_CLICKED(CFW_Configurator::ClockInternal, &CFW_Configurator::OnClockInternal)
    ON_BN_CLICKED(CFW_Configurator::ClockWordclock, &CFW_Configurator::OnClockWordclock)
    ON_BN_CLICKED(CFW_Configurator::ClockAesSync, &CFW_Configurator::OnClockAesSync)
    ON_BN_CLICKED(CFW_Configurator::ClockAesCh12, &CFW_Configurator::OnClockAesCh12)
    ON_CONTROL_RANGE(BN_CLICKED, 1146, 1155, &CFW_Configurator::OnBlockRadio)
    ON_BN_CLICKED(CFW_Configurator::MonitorRadio, &CFW_Configurator::OnMonitorRadio)
    ON_CONTROL_RANGE(BN_CLICKED, 1021, 1022, &CFW_Configurator::OnToDawBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1053, 1053, &CFW_Configurator::OnToDawBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1054, 1054, &CFW_Configurator::OnInputBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1067, 1070, &CFW_Configurator::OnInputBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1072, 1073, &CFW_Configurator::OnInputBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1056, 1062, &CFW_Configurator::OnSrcBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1516, 1516, &CFW_Configurator::OnSrcBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1098, 1098, &CFW_Configurator::OnMonitorBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1106, 1106, &CFW_Configurator::OnMonitorBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1110, 1110, &CFW_Configurator::OnMonitorBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1183, 1183, &CFW_Configurator::OnMonitorBox)
    ON_CONTROL_RANGE(BN_CLICKED, 1200, 1202, &CFW_Configurator::OnMonitorBox)
    ON_CONTROL_RANGE(CBN_SELCHANGE, 3814, 3838, &CFW_Configurator::OnMadiSelection)
    ON_BN_CLICKED(CFW_Configurator::InfoShow, &CFW_Configurator::OnInfoShow)
    ON_COMMAND(res::ID_FW_CLEAR_ALL_ROUTING, &CFW_Configurator::OnClearAllRoutingCommand)
    ON_MESSAGE(WM_BITMAPBUTTON, &CFW_Configurator::OnBitmapButton)
    ON_WM_TIMER()
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CFW_Configurator::CFW_Configurator(CPageSink& console, std::function<void(CWnd* parent)> usbSerialOptions, CWnd* parent)
    : CBGKorvaneDialog(IDD, parent),
      m_Console(console),
      m_UsbSerialOptions(std::move(usbSerialOptions)),
      m_Steps(platform::Clock::instance(),
              [this](int durationMs, const std::string& text) { return StartWait(durationMs, text); }) {
    // The template has to be registered under IDD before Create is called, as the dialog is built
    // from this table.
    CResources::AddDialog(Template());
    for (auto& name : m_strName) name.clear();
    // m_bDetected holds 0 or 1, so 85 here and 255 below match neither. The first comparison in
    // HandleCardStatusRest therefore finds a change, and a card is shown and sent once even when
    // it turns out not to be detected.
    m_bSentDetected.fill(85);
    m_bShownDetected.fill(255);
}

// The progress window goes first: it was made with this dialog as its parent and still stands if
// the object is destroyed during a wait.
CFW_Configurator::~CFW_Configurator() {
    if (m_pProgress && m_pProgress->GetSafeHwnd()) m_pProgress->DestroyWindow();
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL CFW_Configurator::Create(UINT templateId, CWnd* parent) { return CDialog::Create(templateId, parent); }

CStaticBitmapButton& CFW_Configurator::Button(int id) {
    switch (id) {
        case BoardMappingButton: return m_Buttons[0];
        case ApplyButton: return m_Buttons[1];
        case RescanButton: return m_Buttons[2];
        default: return m_Buttons[3];
    }
}

// --- controls

bool CFW_Configurator::Checked(int id) const { return GetSafeHwnd() && IsDlgButtonChecked(id) == BST_CHECKED; }

// Like Enable, Show and SetText below, this does nothing while the dialog has no window or no
// control with the id. Callers rely on that when they run through id lists or change state before
// the window exists.
void CFW_Configurator::SetChecked(int id, bool on) {
    if (GetSafeHwnd() && GetDlgItem(id)) CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED);
}

void CFW_Configurator::Enable(int id, bool on) {
    if (!GetSafeHwnd()) return;
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

void CFW_Configurator::Show(int id, bool on) {
    if (!GetSafeHwnd()) return;
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

void CFW_Configurator::SetText(int id, const std::string& text) {
    if (GetSafeHwnd() && GetDlgItem(id)) SetDlgItemText(id, text);
}

// Sets the width of the "from DAW via" boxes for the current system, so m_nSystem has to be set
// before the call. Over FireWire a box gets its width from kViaBoxes; over MADI it ends 2 pixels
// before its selector, if that is narrower. Box 1072, for example, starts at 294 and its selector
// at 384, which leaves 90 dialog units less 2 pixels instead of 122 units.
void CFW_Configurator::FitViaBoxes() {
    if (!GetSafeHwnd()) return;
    for (const ViaBox& via : kViaBoxes) {
        CWnd* box = GetDlgItem(via.id);
        CWnd* selector = GetDlgItem(via.selector);
        if (box == nullptr || selector == nullptr) continue;
        CRect place;
        box->GetWindowRect(&place);
        ScreenToClient(&place);
        CRect wide(0, 0, via.width, 10);
        // The table holds dialog units while SetWindowPos takes pixels, so the width is converted
        // with the dialog's own font metrics.
        MapDialogRect(&wide);
        int width = wide.Width();
        if (m_nSystem == 1) {
            CRect beside;
            selector->GetWindowRect(&beside);
            ScreenToClient(&beside);
            width = std::min(width, beside.left - place.left - 2);
        }
        box->SetWindowPos(nullptr, 0, 0, width, place.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// --- the waits

bool CFW_Configurator::StartWait(int durationMs, const std::string& text) {
    // m_Steps calls this through the callback given in the constructor. It puts up the progress
    // window and starts kWaitTimer; the time itself passes in OnTimer, so messages are still
    // handled during a wait. The result is false without a window, as neither the progress window
    // nor the timer would have an owner.
    if (!GetSafeHwnd()) return false;
    m_pProgress = std::make_unique<CProgressWnd>(this, "Velk Korvane", TRUE);
    m_pProgress->GoModal("Progress", TRUE);
    m_pProgress->StopTimer();
    // The range is in milliseconds, which lets OnTimer pass the elapsed time as the position.
    m_pProgress->SetRange(0, durationMs, 1);
    m_pProgress->SetText(text);
    m_pProgress->StartTimer(durationMs);
    SetTimer(kWaitTimer, kWaitTickMs, nullptr);
    return true;
}

// Moves the progress bar on, held to the length of the wait, and ends the wait when its time is
// over or the operator cancels. Cancelling cuts the wait short but drops nothing: both ways lead
// through EndWait to the same FinishWait. A tick that arrives when no wait is running is ignored.
void CFW_Configurator::OnTimer(UINT_PTR id) {
    if (id != kWaitTimer || !m_Steps.IsWaiting()) return;
    if (m_pProgress) m_pProgress->SetPos(std::min(m_Steps.Elapsed(), m_Steps.WaitMs()));
    if ((m_pProgress && m_pProgress->m_bCancelled) || m_Steps.WaitIsOver()) EndWait();
}

// Closes the wait in a fixed order. The timer stops first, and the progress window is closed and
// released before FinishWait, because the steps that follow may start another wait, which stores a
// window of its own in m_pProgress. Releasing it afterwards would destroy that new window.
void CFW_Configurator::EndWait() {
    KillTimer(kWaitTimer);
    if (m_pProgress) {
        m_pProgress->SetPos(m_Steps.WaitMs());
        if (!m_pProgress->m_bCancelled) m_pProgress->OnCancel();
        if (m_pProgress->GetSafeHwnd()) m_pProgress->DestroyWindow();
        m_pProgress.reset();
    }
    m_Steps.FinishWait();
}

// --- messages

void CFW_Configurator::SendEvent(std::int32_t code, std::int32_t argument, std::span<const std::uint8_t> data) {
    // Data longer than the event's buffer is cut to the buffer's size. The callers here pass the
    // number of data bytes as the argument: 4 for event 35, 2 for event 36, and 20 or 16 for event
    // 37.
    EventMessage event;
    event.code = code;
    event.argument = argument;
    std::copy_n(data.begin(), std::min(data.size(), event.data.size()), event.data.begin());
    const ByteArray bytes = event.encode();
    m_Console.Send(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

// Reports the converter system in use, 1 for MADI and 0 for FireWire. It goes out when the system
// is selected and again with the first card status.
void CFW_Configurator::SendEvent35() {
    const std::uint8_t data[4] = {static_cast<std::uint8_t>(m_nSystem == 1 ? 1 : 0), 0, 0, 0};
    SendEvent(35, 4, data);
}

// A card's first awaited status sends its stored bucket ID this way, and ApplyBoardMapping sends
// the positions of the new chains. Both values are cut to one byte.
void CFW_Configurator::SendEvent36(int card, int bucketId) {
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(card), static_cast<std::uint8_t>(bucketId)};
    SendEvent(36, 2, data);
}

// --- start-up

void CFW_Configurator::DoDataExchange(CDataExchange* dx) {
    // m_Bars is bound in this order, but SetBar finds a bar by its control id, so the order
    // matters nowhere else.
    const int bars[] = {FwBar, MadiTxBar, MadiRxBar};
    for (std::size_t i = 0; i < m_Bars.size(); ++i) DDX_Control(dx, bars[i], m_Bars[i]);
    DDX_Control(dx, RateList, m_RateList);
}

// Prepares the page without the cards: the slot table, rate list and clock follow with the first
// card status. StartUp has to come early because it reads the stored selections and the production
// test flag used further down.
BOOL CFW_Configurator::OnInitDialog() {
    CBGKorvaneDialog::OnInitDialog();
    StartUp();
    SetWindowText(kCaption);
    const int madi = m_Store.ConverterSystem();
    // MADI can be chosen at once only if it is the stored system; otherwise HandleCardStatusRest
    // enables the radio when a card reports MADI. This has to precede SelectConverterSystem, which
    // notes the radio's state and restores it in its last step.
    Enable(MadiRadio, madi == 1);
    SetChecked(FireWireRadio, madi != 1);
    SetChecked(MadiRadio, madi == 1);
    for (CProgressCtrl& bar : m_Bars) bar.SetBkColor(kBarBack);
    ShowSection(false);
    for (int row = 0; row < kSlotRows; ++row) Show(SlotSelector0 + row, false);
    for (int row = 0; row < kMonitorRows; ++row) Show(MonitorSelector0 + row, false);
    for (int i = 0; i < 16; ++i) Show(MonitorLabel0 + i, false);
    SetWindowPos(nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    // Quiet, so there is no wait and the rate list stays empty here; InitFromRegistry fills it.
    SelectConverterSystem(madi == 1 ? 1 : 0, true);
    // The bitmap buttons, 23 pixels above the template buttons they stand for.
    const struct {
        int templateId, id;
        UINT up, down;
    } buttons[] = {{BoardMappingTemplate, BoardMappingButton, res::IDB_FW_MAPPING_UP, res::IDB_FW_MAPPING_DOWN},
                   {ApplyTemplate, ApplyButton, res::IDB_FW_APPLY_UP, res::IDB_FW_APPLY_DOWN},
                   {RescanTemplate, RescanButton, res::IDB_FW_RESCAN_UP, res::IDB_FW_RESCAN_DOWN},
                   {CloseTemplate, CloseButton, res::IDB_FW_CLOSE_UP, res::IDB_FW_CLOSE_DOWN}};
    for (const auto& b : buttons) {
        CRect place(0, 0, 90, 22);
        // The hidden template button supplies only the place. The fixed size of 90 by 22 pixels
        // and the default position take over where the template has no such button.
        if (CWnd* hidden = GetDlgItem(b.templateId)) {
            hidden->GetWindowRect(&place);
            ScreenToClient(&place);
        }
        place.OffsetRect(0, -23);
        CStaticBitmapButton& button = Button(b.id);
        button.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(place.left, place.top, place.left + 90, place.top + 22),
                      this, static_cast<UINT>(b.id));
        button.LoadBitmaps(b.up, b.down);
    }
    m_bInfoShow = m_Store.InfoShow();
    SetChecked(InfoShow, m_bInfoShow);
    // In production testing the box for the desktop status becomes the slave sync switch, and
    // OnInfoShow branches on the same flag. IsStatusShownOnDesktop then gives false whatever the
    // stored setting was.
    if (m_bProdTest) {
        SetWindowText(std::string(kCaption) + kTestModeSuffix);
        SetText(InfoShow, "Set Slave Sync");
        SetChecked(InfoShow, false);
        ProductionTestStart();
    }
    return TRUE;
}

// Puts the state back to "nothing heard from the cards" and loads what does not depend on them:
// phase invert, MADI selections, card names and the test flag.
void CFW_Configurator::StartUp() {
    m_bFirstStatusSeen = false;
    m_dwPending = 0;
    // m_nPending2 has three states: -1 before the expected cards are known, above 0 while some
    // still have to report, and 0 when all have. Event 37 is sent only at 0.
    m_nPending2 = -1;
    m_bBusy = false;
    m_bAnyDetected = false;
    m_bRateFollows = false;
    for (int c = 0; c < kCards; ++c) {
        m_bHasMadi[c] = 0;
        m_bDetected[c] = 0;
        m_bShownDetected[c] = 255;
        m_bSentDetected[c] = 85;
        m_nMadiRx[c] = 0;
        m_nShownMadiRx[c] = 0;
        m_bResend[c] = 0;
        m_strSent[c].clear();
    }
    m_bMonPhaseInv = m_Store.MonitorPhaseInvert();
    LoadMadiSelections();
    m_Store.AddMissingCardTexts();
    // Builds the card names shown in the wait texts. Start 17 with slave start 25 gives "Ch
    // 17-32", and with slave start 0 it gives "Ch 17-24". A card with no stored start, a start of
    // 0 or no stored slave value keeps its "ID: n" name.
    for (int c = 0; c < 4; ++c) {
        m_strName[c] = fmt::format("ID: {}", c);
        const std::optional<int> start = m_Store.StartChannel(c);
        if (!start || *start == 0) continue;
        if (const std::optional<int> slave = m_Store.SlaveStartChannel(c))
            m_strName[c] = fmt::format("Ch {}-{}", *start, (*slave != 0 ? *slave : *start) + 7);
    }
    m_strName[kMonitorCard] = "Monitor";
    m_bProdTest = m_Store.ProductionTesting();
}

// m_bSlaveSync takes effect only together with m_bProdTest: SendCardConfiguration then asks for
// the sync master to be cleared in the words it sends.
void CFW_Configurator::ProductionTestStart() {
    m_Store.WriteProductionTestLayout();
    m_bSlaveSync = m_Store.SlaveSync();
}

// Loads the selections of all three rate families at once, so a change of rate only has to pick
// another family index and needs no new read.
void CFW_Configurator::LoadMadiSelections() {
    for (int family = 0; family < 3; ++family) {
        for (int slot = 0; slot < 8; ++slot)
            for (int row = 0; row < kSlotRows; ++row) m_nSlotSel[slot][family][row] = m_Store.LoadSlotChannel(slot, row, family);
        for (int row = 0; row < kMonitorRows; ++row) m_nMonSel[family][row] = m_Store.LoadMonitorChannel(row, family);
    }
}

// --- the registry records

std::string CFW_Configurator::ReadCardConfig(int card, ConverterCardConfig& record) {
    // Fills the record from the stored text and returns that text, which SendCardStep compares
    // with the last one sent. A card outside 0-4 or a rate outside 0-5 gives an empty text and
    // leaves the caller's record as it was.
    if (card < 0 || card >= kCards) return {};
    if (m_nRate < 0 || m_nRate > 5) {
        ScreenMessageBox(this, "Unknown bitrate", kBoxCaption, MB_OK, res::IDI_WARNING);
        return {};
    }
    std::string text = m_Store.CardText(m_nSystem, card, Family());
    // A stored text we cannot read is replaced by the card's default rather than half-parsed.
    if (!record.ReadText(text)) {
        text = std::string(R::DefaultText(card));
        record.ReadText(text);
    }
    // The current rate goes into the record but not into the returned text. While the rate follows
    // the cards, the stored rate is left as it is.
    if (!m_bRateFollows) R::SetField(record.W0, 2, 3, static_cast<std::uint32_t>(m_nRate));
    return text;
}

void CFW_Configurator::WriteCardConfig(int card, const ConverterCardConfig& record, int family) {
    if (card < 0 || card >= kCards || family < 0 || family > 2) return;
    m_Store.WriteCardText(m_nSystem, card, family, record.ToText(card == kMonitorCard));
}

void CFW_Configurator::LoadWorkingRecord() {
    // Cleared first, so that a refused read leaves an empty record and not the routing of the card
    // shown before.
    m_Work = {};
    ReadCardConfig(m_nCard, m_Work);
}

// Writes m_Work under m_nCard, so the two must belong together: whoever changes m_nCard has to
// reload m_Work before this is called.
void CFW_Configurator::StoreAndRefresh() {
    WriteCardConfig(m_nCard, m_Work, Family());
    UpdateStreamUsage();
}

// Reads and rewrites the record of each present card. Unless the rate follows the cards,
// ReadCardConfig puts the current rate into each record on the way, which is how a new rate
// reaches the store. m_Work is loaded again at the end because its stored text may just have
// changed.
void CFW_Configurator::ReStoreAllCards() {
    for (int c = 0; c < kCards; ++c) {
        if (!m_Board.SlotAt(MasterSlot(c)).present) continue;
        ConverterCardConfig record;
        ReadCardConfig(c, record);
        WriteCardConfig(c, record, Family());
    }
    LoadWorkingRecord();
}

// --- the status

void CFW_Configurator::OnCardStatus(const ConverterStatusMessage& record) {
    if (record.card() >= kCards) return;  // refused: no such card
    // The record is captured by value, since the step may run after the caller's message is gone.
    Post([this, record] { HandleCardStatus(record); });
}

// Statuses are dropped while SelectConverterSystem resets the detection state. The first status
// seen after that, or after StartUp, runs the initialisation from the registry and is itself
// handled only after the wait; the others go straight to HandleCardStatusRest.
void CFW_Configurator::HandleCardStatus(const ConverterStatusMessage& s) {
    if (m_bBusy) return;
    if (!m_bFirstStatusSeen) {
        m_bFirstStatusSeen = true;
        SendEvent35();
        // The mask names the slots found earlier, one bit per slot. With cards 0 and 1 fitted, the
        // master bits 0 and 2 give m_dwPending = 5.
        const std::uint32_t mask = m_Store.BucketsDetected();
        // Only the master slots are ever cleared from the mask, one per card's first status.
        m_dwPending = mask & kMasterBits;
        InitFromRegistry();
        // Queued behind the sends that InitFromRegistry causes. After StartUp these still find
        // m_nPending2 at -1, so over MADI they take the short wait and carry no event 37.
        Then([this] { m_nPending2 = m_dwPending; });
        Wait(kStartupWaitMs, m_nSystem == 1 ? "Initialising Digital Converter System [MADI].\nPlease Wait..."
                                            : "Initialising Digital Converter System [FireWire].\nPlease Wait...");
        Then([this, s] { HandleCardStatusRest(s); });
        return;
    }
    HandleCardStatusRest(s);
}

// Brings one card's state up to date, then its page, then the card itself. Detection has to be
// settled first because the rate source, the page and the decision to send all depend on it.
void CFW_Configurator::HandleCardStatusRest(const ConverterStatusMessage& s) {
    const int c = s.card();
    m_bHasMadi[c] = s.madi() == 1 ? 1 : 0;
    if (m_bHasMadi[c] && GetSafeHwnd() && !GetDlgItem(MadiRadio)->IsWindowEnabled()) Enable(MadiRadio, true);
    m_bFwDetected[c] = s.fireWire() == 1 ? 1 : 0;
    // Over MADI a card counts as detected as soon as it sends a status; over FireWire its own
    // FireWire flag decides.
    if (m_nSystem == 1) {
        m_bDetected[c] = 1;
        m_nMadiRx[c] = s.madiReceive();
        if (m_nMadiRx[c] != m_nShownMadiRx[c]) {
            m_nShownMadiRx[c] = m_nMadiRx[c];
            UpdateStatusText();
        }
    } else {
        m_bDetected[c] = m_bFwDetected[c];
    }
    // One card on FireWire is enough to make the rate follow the cards; the rate list is then
    // locked, since the operator's choice would not be used.
    const bool follows = std::any_of(m_bFwDetected.begin(), m_bFwDetected.end(), [](auto f) { return f != 0; });
    if (follows != m_bRateFollows) {
        m_bRateFollows = follows;
        Enable(RateList, !follows);
    }
    m_bAnyDetected = std::any_of(m_bDetected.begin(), m_bDetected.end(), [](auto d) { return d != 0; });
    const std::uint32_t masterBit = 1u << MasterSlot(c);
    // The first status of an awaited card. A slave it reports is added if its slot, 2 * c + 1, is
    // still empty, placed from the card's stored start channel or 0. The page then moves to this
    // card's slot, and the console gets its bucket ID.
    if (m_dwPending & masterBit) {
        m_dwPending &= ~masterBit;
        m_nSlot = MasterSlot(c);
        DebugOutput::write(fmt::format("\nInitPoll: Card = {}, m_HasSlave = {}, HasMADI = {}", c, s.slave(), s.madi()));
        if (c < kMonitorCard && s.slave() != 0 && !m_Board.SlotAt(2 * c + 1).present) {
            if (m_Board.PlaceSlave(c, m_Store.StartChannel(c).value_or(0))) EnableBlockRadios();
        }
        RefreshChannelCounts();
        ReSelectCurrentBlock();
        UpdateStreamUsage();
        SendEvent36(c, m_Board.BucketId(m_Board.MadiPort(c), c));
    }
    // The page is rebuilt only when the card shown has changed its detection. m_bShownDetected is
    // updated for the other cards too; their state is read afresh when the operator turns to them.
    if (m_bDetected[c] != m_bShownDetected[c]) {
        m_bShownDetected[c] = m_bDetected[c];
        if (c == m_nCard) {
            if (m_bMonitorShown)
                ApplyMonitorRules();
            else {
                SetSlotTitles();
                UnpackChannelBoxes();
                ApplyChannelRules(false);
                ApplyConverterBoxRules();
            }
            RefreshChannelCounts();
        }
    }
    m_nLock[c] = s.lock();
    // Each card's lock is noted, but the text, and with it IsLocked, follows the sync master
    // alone.
    if (c == m_nSyncMaster) {
        m_strLock = s.lock() != 0 ? "Locked" : "NOT Locked";
        SetText(LockText, m_strLock);
    }
    // The new rate concerns all cards, so each is marked and gets its configuration with its own
    // next status. Indexes above 5 lie outside the rate table and are ignored.
    if (m_bRateFollows && s.rate() != m_nRate && s.rate() <= 5) {
        RateChangeFromCard(s.rate());
        m_bResend.fill(1);
    }
    // Nothing is sent from here until each expected card has reported once, so that the slot table
    // is complete before the first send.
    if (m_dwPending != 0) return;
    if (m_bDetected[c] != m_bSentDetected[c] || m_bResend[c]) {
        m_bSentDetected[c] = m_bDetected[c];
        m_bResend[c] = 0;
        SendConfiguration(false, c);
    }
    // Queued so that it runs after this card's send. Since the return above skips it while cards
    // are missing, a card clears its bit only with a status that arrives once all have reported.
    // With cards 0 and 1, status 0 takes m_dwPending from 5 to 4 and returns; status 1 takes it to
    // 0 and m_nPending2 from 5 to 1; the next status 0 brings that to 0. Over MADI this starts a
    // full send, the first one with event 37.
    Then([this, masterBit] {
        if (m_nPending2 > 0 && (m_nPending2 & masterBit)) {
            m_nPending2 &= ~static_cast<std::int64_t>(masterBit);
            if (m_nPending2 == 0 && m_nSystem == 1) SendConfiguration(true, kNoCard);
        }
    });
}

// Forced, because the phase bit is added only when the words are built for sending; the stored
// text does not change, so the comparison in SendCardStep would not notice it.
void CFW_Configurator::SetMonitorPhaseInvert(bool on) {
    Post([this, on] {
        m_bMonPhaseInv = on;
        SendConfiguration(true, kNoCard);
    });
}

// --- sending

void CFW_Configurator::SendConfiguration(bool force, int card) {
    // Queues one step per block and the monitor last, so that each card's wait ends before the
    // next card is sent. With force, each present card is sent; otherwise those whose stored text
    // changed, the card named, and over MADI its chain. The steps move the current block, slot and
    // card, so the final one shows the operator's block again.
    for (int block = 0; block < 8; ++block) Then([this, block, force, card] { SendCardStep(block, force, card); });
    Then([this, force, card] { SendCardStep(8, force, card); });
    Then([this] {
        if (m_nOperatorBlock >= 8)
            ShowMonitor();
        else
            OnBlockRadio(static_cast<UINT>(kBlockRadios[static_cast<std::size_t>(m_nOperatorBlock)]));
    });
}

void CFW_Configurator::SendCardStep(int block, bool force, int card) {
    // Sends at most once per card. A slave sits in an odd slot and shares its master's record, so
    // blocks held by slaves are passed over; blocks 0-7 accept channel masters only and block 8
    // the monitor only.
    if (!m_Board.BlockAt(block).occupied) return;
    const int slot = m_Board.BlockAt(block).slot;
    if (block < 8 ? (slot % 2 != 0 || slot >= kMonitorSlot) : slot != kMonitorSlot) return;
    const int k = SlotCard(slot);
    m_nBlock = block;
    m_nSlot = slot;
    m_nCard = k;
    ConverterCardConfig record;
    const std::string text = ReadCardConfig(k, record);
    m_Work = record;
    // Over MADI, cards on the same port form a chain, and a change to one sends the whole chain
    // again. The position 255 means that card k is not in the chain of the named card's port. The
    // rule waits until all expected cards have reported.
    const bool chain = !force && card != kNoCard && card < kCards && m_nSystem == 1 && m_nPending2 == 0 &&
                       m_Board.ChainPosition(m_Board.MadiPort(card), k) != 255;
    // The comparison uses the text as stored, so a change counts only once it has been written to
    // the store.
    if (text != m_strSent[k] || force || k == card || chain) {
        m_strSent[k] = text;
        // A card that is not detected is still sent its record, but without a wait if the caller
        // named no card.
        SendCardConfiguration(m_bDetected[k] != 0 || card != kNoCard);
    }
}

// Sends the current card's stored record, not m_Work. Detection, rate, sync master, clock and
// phase are worked in only for the message; the store keeps the record as the operator set it.
void CFW_Configurator::SendCardConfiguration(bool showProgress) {
    const int k = m_nCard;
    ConverterCardConfig stored;
    ReadCardConfig(k, stored);
    ConverterSendOptions options;
    options.detected = m_bDetected[k] != 0;
    options.rateIndex = m_nRate;
    options.syncMaster = k == m_nSyncMaster;
    options.clockSource = m_nClock;
    options.monitorPhaseInvert = m_bMonPhaseInv;
    options.clearSyncMaster = m_bProdTest && m_bSlaveSync;
    const ConverterCardConfig sent = ConverterWordsAsSent(stored, k, options);
    const int family = Family();
    // The MADI channel choices go ahead of the configuration. The monitor needs 2 + 18 = 20 bytes;
    // a channel card needs 2 + 7 + 7 = 16, with the master's rows at 2-8 and the slave's at 9-15.
    // The slave's rows are filled in even when no slave is fitted.
    if (m_nSystem == 1 && m_nPending2 == 0 && m_Board.SlotAt(MasterSlot(k)).present) {
        std::array<std::uint8_t, 20> data{};
        if (k == kMonitorCard) {
            data[0] = data[1] = 4;
            for (int row = 0; row < kMonitorRows; ++row) data[2 + row] = static_cast<std::uint8_t>(m_nMonSel[family][row]);
            SendEvent(37, 20, data);
        } else {
            data[0] = data[1] = static_cast<std::uint8_t>(k);
            for (int row = 0; row < kSlotRows; ++row) {
                data[2 + row] = static_cast<std::uint8_t>(m_nSlotSel[2 * k][family][row]);
                data[9 + row] = static_cast<std::uint8_t>(m_nSlotSel[2 * k + 1][family][row]);
            }
            SendEvent(37, 16, std::span<const std::uint8_t>(data.data(), 16));
        }
        platform::sleepMs(5);
    }
    {
        ConverterConfigMessage message;
        auto& r = message.record;
        r[0] = 20;
        r[1] = 0x23;
        r[2] = static_cast<std::uint8_t>(k);
        r[3] = 11;
        // Both words go out with the lowest byte first: a W0 of 0x12345678 fills r[4] to r[7] with
        // 78, 56, 34, 12.
        for (int i = 0; i < 4; ++i) {
            r[4 + i] = static_cast<std::uint8_t>(sent.W0 >> (8 * i));
            r[8 + i] = static_cast<std::uint8_t>(sent.W1 >> (8 * i));
        }
        // The monitor has no start channel of its own in the table of 64 channels, so it is sent
        // as 65, the number after the last one.
        r[12] = static_cast<std::uint8_t>(k == kMonitorCard ? 65 : m_Board.SlotAt(MasterSlot(k)).startChannel);
        const ByteArray bytes = message.encode();
        m_Console.Send(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    }
    if (!showProgress) return;
    const std::string& name = m_strName[k];
    if (m_nSystem == 1 && m_nPending2 == 0) {
        // A chain is sent card by card, so the full wait is shared among its members: with two
        // cards each waits half of kCardWaitMs, though not less than kShortCardWaitMs. The case of
        // 0 keeps the division from failing when the port has no chain.
        int chained = 0;
        for (int b = 0; b < kCards; ++b)
            if (m_Board.ChainPosition(m_Board.MadiPort(k), b) != 255) ++chained;
        const int ms = chained == 0 ? kShortCardWaitMs : std::max(kShortCardWaitMs, kCardWaitMs / chained);
        Wait(ms, fmt::format("Updating MADI Configuration [{}].\nPlease Wait...", name));
    } else {
        // Over MADI the short wait applies as long as the expected cards are not yet known.
        const int ms = m_nSystem == 1 && m_nPending2 < 0 ? kShortCardWaitMs : kCardWaitMs;
        Wait(ms, fmt::format("Updating System Configuration [{}].\nPlease Wait...", name));
    }
}

// --- converter system, rate, clock

void CFW_Configurator::SelectConverterSystem(int system, bool quiet) {
    // Switches between FireWire and MADI and forgets what the cards reported, so that the next
    // status runs the initialisation again. The radios stay disabled until the last queued step,
    // which keeps a second change from starting during the wait. With quiet set, the caller gets
    // neither the wait nor the refill of the rate and channel lists.
    const auto body = [this, system, quiet] {
        m_bBusy = true;
        // Noted before both radios are disabled, because the last step has to put back whether
        // MADI was on offer.
        const bool madiEnabled = GetSafeHwnd() && GetDlgItem(MadiRadio)->IsWindowEnabled();
        Enable(FireWireRadio, false);
        Enable(MadiRadio, false);
        m_nSystem = system == 1 ? 1 : 0;
        m_Store.WriteConverterSystem(m_nSystem);
        SendEvent35();
        for (int c = 0; c < kCards; ++c) {
            m_bDetected[c] = 0;
            m_bShownDetected[c] = 255;
            m_bSentDetected[c] = 85;
            m_nMadiRx[c] = 0;
            m_nShownMadiRx[c] = 0;
            m_bResend[c] = 0;
        }
        m_bAnyDetected = false;
        // This makes the next card status the first one again, and with it InitFromRegistry loads
        // the slot table for the new system.
        m_bFirstStatusSeen = false;
        m_dwPending = 0;
        RetitleForSystem();
        if (!quiet) {
            m_nRate = ConverterRateIndexFromHz(m_Store.SampleRateHz());
            FillRateList();
            if (m_nSystem == 1) FillMadiSelectors();
        }
        m_bBusy = false;
        if (!quiet)
            Wait(kSystemWaitMs, m_nSystem == 1 ? "Changing Digital Converter System [MADI].\nPlease Wait..."
                                               : "Changing Digital Converter System [FireWire].\nPlease Wait...");
        Then([this, madiEnabled] {
            Enable(MadiRadio, madiEnabled);
            Enable(FireWireRadio, true);
        });
    };
    m_Steps.Run(body);
}

void CFW_Configurator::OnSystemRadio(int system) { SelectConverterSystem(system, false); }

// Names the system in the labels and swaps the channel count displays. FireWire hides the
// selectors and their labels; over MADI RefreshChannelCounts decides which of them appear.
// FitViaBoxes comes after the texts and relies on the new m_nSystem.
void CFW_Configurator::RetitleForSystem() {
    const bool madi = m_nSystem == 1;
    SetText(SystemLabel, madi ? "MADI:" : "FireWire:");
    const std::string via = madi ? "MADI" : "FireWire";
    SetText(1072, "DLINE from DAW via " + via);
    SetText(1069, "DLINE from DAW via " + via);
    SetText(1067, "DMON from DAW via " + via);
    SetText(1070, "DMON from DAW via " + via);
    SetText(1121, "\nTo DAW via " + via);
    SetText(1200, "D-EXT 5.1 from DAW via " + via);
    SetText(1175, madi ? "\n\n\nTo DAW via MADI" : "\n\n\nTo DAW via Fire Wire");
    FitViaBoxes();
    Show(FwCount, !madi);
    Show(FwBar, !madi);
    Show(MadiTxCount, madi);
    Show(MadiTxBar, madi);
    Show(MadiRxCount, false);
    Show(MadiRxBar, false);
    if (!madi) {
        for (int row = 0; row < kSlotRows; ++row) Show(SlotSelector0 + row, false);
        for (int row = 0; row < kMonitorRows; ++row) Show(MonitorSelector0 + row, false);
        for (int i = 0; i < 16; ++i) Show(MonitorLabel0 + i, false);
    }
}

void CFW_Configurator::FillRateList() {
    if (!m_RateList.GetSafeHwnd()) return;
    m_RateList.ResetContent();
    for (const char* rate : kRates) m_RateList.AddString(rate);
    m_RateList.SetCurSel(m_nRate);
}

int CFW_Configurator::CapacityPerPort() const { return ConverterBoardModel::CapacityPerPort(Family()); }
int CFW_Configurator::CapacityFireWire() const { return ConverterBoardModel::CapacityFireWire(Family()); }

// Refills the selectors, because the number of channels per port depends on the rate family. A
// selection is a zero-based list index: with 32 channels a group selector holds four entries, and
// index 3 is "25-32", while a single-channel selector shows index 3 as "4".
void CFW_Configurator::FillMadiSelectors() {
    if (!GetSafeHwnd()) return;
    const int capacity = CapacityPerPort();
    const int family = Family();
    auto fill = [&](int id, bool groups, int selection) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(id));
        if (combo == nullptr) return;
        combo->ResetContent();
        if (groups)
            for (int g = 0; g < capacity / 8; ++g) combo->AddString(fmt::format("{}-{}", 8 * g + 1, 8 * g + 8).c_str());
        else
            for (int ch = 1; ch <= capacity; ++ch) combo->AddString(std::to_string(ch).c_str());
        combo->SetCurSel(selection);
    };
    // While the monitor or no slot is current, the slot selectors take slot 0's values; they are
    // filled again when a channel block is shown.
    const int slot = m_nSlot >= 0 && m_nSlot < 8 ? m_nSlot : 0;
    for (int row = 0; row < kSlotRows; ++row) fill(SlotSelector0 + row, true, m_nSlotSel[slot][family][row]);
    for (int row = 0; row < kMonitorRows; ++row) fill(MonitorSelector0 + row, row < 2, m_nMonSel[family][row]);
}

void CFW_Configurator::OnRateChanged() {
    if (!m_RateList.GetSafeHwnd()) return;
    // Read now and handed to the step by value, so the step uses the rate the operator picked even
    // if the list changes before it runs.
    const int rate = m_RateList.GetCurSel();
    if (rate < 0 || rate > 5) return;
    Post([this, rate] {
        m_nRate = rate;
        LoadWorkingRecord();
        m_Store.WriteSampleRateHz(ConverterRateHz(rate));
        if (m_nSystem == 1) FillMadiSelectors();
        RefreshChannelCounts();
        // The new m_nRate has to be set before this, since the records take their rate from it,
        // and the send below then finds the new texts in the store.
        ReStoreAllCards();
        ReSelectCurrentBlock();
        if (!m_bRateFollows) SendConfiguration(true, kNoCard);
    });
}

// Takes over a rate that a card reports. It sends nothing itself: the caller marks all cards, and
// they are sent with their next statuses. The old family is noted before m_nRate changes, because
// the page and the counts need refreshing only when the family, and so the capacity, is a
// different one.
void CFW_Configurator::RateChangeFromCard(int rateIndex) {
    const int family = Family();
    if (m_RateList.GetSafeHwnd()) m_RateList.SetCurSel(rateIndex);
    m_nRate = rateIndex;
    m_Store.WriteSampleRateHz(ConverterRateHz(rateIndex));
    if (m_nSystem == 1) FillMadiSelectors();
    ReStoreAllCards();
    if (Family() != family) {
        ReSelectCurrentBlock();
        RefreshChannelCounts();
    }
}

void CFW_Configurator::OnClockSource(int source) {
    Post([this, source] { ClockSourceChange(source); });
}

// The value is the index into the radios below: 0 wordclock, 1 internal, 2 AES sync, 3 AES
// channels 1/2, which is not their order on the page. A value outside 0-3 falls back to 0. The
// send is forced because the clock source reaches the cards through the send options, not through
// the stored text.
void CFW_Configurator::ClockSourceChange(int source) {
    m_nClock = source >= 0 && source <= 3 ? source : 0;
    m_Store.WriteExternalSyncSource(m_nClock);
    const int radios[] = {ClockWordclock, ClockInternal, ClockAesSync, ClockAesCh12};
    for (int i = 0; i < 4; ++i) SetChecked(radios[i], i == m_nClock);
    ReStoreAllCards();
    SendConfiguration(true, kNoCard);
}

// --- the slot table

void CFW_Configurator::InitFromRegistry() {
    // Builds the slot table, ports and chains from the store, then sets sync master, rate and
    // clock. The order matters: the sync master is chosen from the placed cards, and the rate must
    // be known before ClockSourceChange, which rewrites the records and queues a send to the
    // cards.
    m_nLock.fill(0);
    m_Routing.ClearStreams();
    SetText(StatusText, "NOT Detected");
    std::array<int, ConverterBoardModel::kChannelCards> starts{};
    // A card with no stored start channel enters the table with 0.
    for (int c = 0; c < ConverterBoardModel::kChannelCards; ++c) starts[c] = m_Store.StartChannel(c).value_or(0);
    m_Board.Place(m_Store.BucketsDetected(), starts);
    m_nStrips = m_Store.ChannelStrips();
    EnableBlockRadios();
    for (int c = 0; c < kCards; ++c) {
        m_Board.SetMadiPort(c, m_Store.MadiPort(c));
    }
    for (int p = 0; p < kPorts; ++p)
        for (int c = 0; c < kCards; ++c) {
            m_Board.SetChain(p, c, m_Store.BucketId(p, c), m_Store.ChainPosition(p, c));
        }
    m_nRate = 0;
    ChooseSyncMaster();
    if (m_nSyncMaster >= 0) m_nCard = m_nSyncMaster;
    m_nRate = ConverterRateIndexFromHz(m_Store.SampleRateHz());
    FillRateList();
    if (m_nSystem == 1) FillMadiSelectors();
    ClockSourceChange(m_Store.ExternalSyncSource());
    // Queued because the send started by ClockSourceChange moves the current slot and card. Once
    // it is through, the page returns to the sync master, if there is one.
    Then([this] {
        if (m_nSyncMaster >= 0) {
            m_nSlot = MasterSlot(m_nSyncMaster);
            m_nCard = m_nSyncMaster;
        }
        LoadWorkingRecord();
        UnpackChannelBoxes();
        ApplyChannelRules(false);
        RefreshChannelCounts();
        ReSelectCurrentBlock();
        LoadWorkingRecord();
    });
}

// A card number below 0 means that no card can lead the clock. Otherwise the text comes from the
// start channel: 17 gives "Ch 17-24", and 65 or more gives "Monitor".
void CFW_Configurator::ChooseSyncMaster() {
    const ConverterBoardModel::SyncMaster master = m_Board.ChooseSyncMaster();
    const int best = master.card, bestStart = master.start;
    m_nSyncMaster = best;
    if (best < 0) {
        SetText(SyncMasterText, "-----");
        DebugOutput::write("No Sync Master Possible!!!");
    } else {
        SetText(SyncMasterText, bestStart >= 65 ? std::string("Monitor") : fmt::format("Ch {}-{}", bestStart, bestStart + 7));
    }
}

void CFW_Configurator::EnableBlockRadios() {
    for (int b = 0; b < kBlocks; ++b) Enable(kBlockRadios[static_cast<std::size_t>(b)], m_Board.BlockAt(b).occupied != 0);
}

// --- the dialog's sections

void CFW_Configurator::ShowSection(bool monitor) {
    // The two sections share one place on the page, so one is hidden as the other appears. The
    // selectors stay hidden here until RefreshChannelCounts knows which routing is on.
    m_bMonitorShown = monitor;
    for (int id : kChannelSection) {
        Show(id, !monitor);
        Enable(id, !monitor);
    }
    for (int id : kMonitorSection) {
        Show(id, monitor);
        Enable(id, monitor);
    }
    // The loops above enable each control of the section, including boxes the routing rules have
    // locked. m_Routing therefore sets the states anew and ShowRoutingBoxes puts them back on the
    // page.
    m_Routing.EnableSection(monitor);
    ShowRoutingBoxes();
    if (!monitor) {
        SetText(ChannelGroup, "Channels");
        for (int row = 0; row < kMonitorRows; ++row) Show(MonitorSelector0 + row, false);
        for (int i = 0; i < 16; ++i) Show(MonitorLabel0 + i, false);
    } else {
        for (int row = 0; row < kSlotRows; ++row) Show(SlotSelector0 + row, false);
    }
}

void CFW_Configurator::UpdateStatusText() {
    std::string text;
    const int c = m_nCard;
    // Over MADI the receive value carries one error per input: 1 for Rx0, 2 for Rx1, 3 for both.
    // Rx1 is reported only for a card whose bucket ID is above 0; with bucket ID 0, a 2 reads "OK"
    // and a 3 reads "Rx0 ERROR". The monitor shows an error at 3 alone.
    if (m_nSlot == kMonitorSlot) {
        text = "[Monitor]";
        if (m_nSystem == 1)
            text += m_nMadiRx[kMonitorCard] == 3 ? "\nRx ERROR" : "\nOK";
        else
            text += m_bDetected[kMonitorCard] ? "\nDetected" : "\nNOT Detected";
    } else {
        const int start = m_Board.SlotAt(m_nSlot).startChannel;
        text = fmt::format("[{}-{}]", start, start + 7);
        if (m_nSystem == 1) {
            const bool second = m_Board.BucketId(m_Board.MadiPort(c), c) > 0;
            switch (m_nMadiRx[c]) {
                case 1: text += "\nRx0 ERROR"; break;
                case 2: text += second ? "\nRx1 ERROR" : "\nOK"; break;
                case 3: text += second ? "\nRx0/Rx1 ERROR" : "\nRx0 ERROR"; break;
                default: text += "\nOK"; break;
            }
        } else {
            text += m_bDetected[c] ? "\nDetected" : "\nNOT Detected";
        }
    }
    SetText(StatusText, text);
}

void CFW_Configurator::SetSlotTitles() {
    if (m_nSlot < 0 || m_nSlot >= kMonitorSlot) return;
    UpdateStatusText();
    const int start = m_Board.SlotAt(m_nSlot).startChannel;
    std::string title = fmt::format("Channel Section {}-{}", start, start + 7);
    if (!m_bDetected[m_nCard]) title += " - FireWire Not Detected [Default Settings]";
    SetText(ChannelGroup, title);
    // The four receiver pairs follow the block's start channel: start 17 gives 17/18, 19/20, 21/22
    // and 23/24.
    const int labels[] = {1139, 1140, 1141, 1145};
    for (int i = 0; i < 4; ++i) SetText(labels[i], fmt::format("{}/{}", start + 2 * i, start + 2 * i + 1));
}

void CFW_Configurator::OnBlockRadio(UINT id) {
    const auto found = std::find(kBlockRadios.begin(), kBlockRadios.end(), static_cast<int>(id));
    if (found == kBlockRadios.end()) return;
    const int k = static_cast<int>(found - kBlockRadios.begin());
    if (k >= 8) {
        OnMonitorRadio();
        return;
    }
    ShowChannelBlock(k);
}

// Makes a block current and shows it. The record is loaded only when the card changes, as a master
// and its slave use two halves of one record. It has to be loaded before the boxes are unpacked.
// The rules run without storing, so turning pages writes nothing. An empty block leaves the slot,
// the card and the page as they were.
void CFW_Configurator::ShowChannelBlock(int k) {
    m_nBlock = k;
    m_nOperatorBlock = k;
    if (!m_Board.BlockAt(k).occupied) return;
    const int previous = m_nCard;
    m_nSlot = m_Board.BlockAt(k).slot;
    m_nCard = SlotCard(m_nSlot);
    if (m_nCard != previous) LoadWorkingRecord();
    if (m_bMonitorShown) ShowSection(false);
    SetSlotTitles();
    UnpackChannelBoxes();
    ApplyChannelRules(false);
    ApplyConverterBoxRules();
    if (m_nSystem == 1) {
        FillMadiSelectors();
        RefreshChannelCounts();
    }
    for (int b = 0; b < kBlocks; ++b) SetChecked(kBlockRadios[static_cast<std::size_t>(b)], b == k);
}

void CFW_Configurator::OnMonitorRadio() { ShowMonitor(); }

void CFW_Configurator::ShowMonitor() {
    // Nothing to do when the monitor is already shown; a caller that needs a full refresh clears
    // m_bMonitorShown first, as ReSelectCurrentBlock does.
    if (m_bMonitorShown && m_nSlot == kMonitorSlot) return;
    m_nOperatorBlock = 8;
    if (m_nCard != kMonitorCard) {
        m_nCard = kMonitorCard;
        LoadWorkingRecord();
    }
    ShowSection(true);
    m_nSlot = kMonitorSlot;
    m_nBlock = 8;
    UpdateStatusText();
    SetText(ChannelGroup, m_bDetected[kMonitorCard] ? "Monitor Section"
                                                    : "Monitor Section - FireWire Not Detected [Default Settings]");
    for (int b = 0; b < kBlocks; ++b) SetChecked(kBlockRadios[static_cast<std::size_t>(b)], b == 8);
    ApplyMonitorRules();
    if (m_nSystem == 1) {
        FillMadiSelectors();
        RefreshChannelCounts();
    }
}

// Shows the current slot again after its data, place or detection has changed. The block is found
// from the start channel: 17 / 8 gives block 2, 57 / 8 gives block 7, and 65 or more leads to the
// monitor.
void CFW_Configurator::ReSelectCurrentBlock() {
    if (m_nSlot == kMonitorSlot) {
        m_bMonitorShown = false;  // shown again from the start
        ShowMonitor();
    } else if (m_nSlot >= 0 && m_nSlot < kMonitorSlot) {
        SetSlotTitles();
        if (m_bMonitorShown) ShowSection(false);
        const int block = m_Board.SlotAt(m_nSlot).startChannel / 8;
        if (block >= 8)
            ShowMonitor();
        else
            ShowChannelBlock(block);
    }
    ApplyConverterBoxRules();
}

// --- routing boxes

void CFW_Configurator::ShowRoutingBoxes() {
    for (int b = 0; b < ConverterRoutingState::kBoxes; ++b) {
        const ConverterRoutingState::BoxState& box = m_Routing.At(static_cast<ConverterRoutingState::Box>(b));
        SetChecked(kRoutingBoxes[b], box.checked);
        Enable(kRoutingBoxes[b], box.enabled);
    }
}

// An odd slot is a slave and reads its own half of the card's record. Without a channel slot the
// boxes stay as they are.
void CFW_Configurator::UnpackChannelBoxes() {
    if (m_nSlot < 0 || m_nSlot >= kMonitorSlot) return;
    m_Routing.ShowBoard(Routing::Read(m_Work, m_nSlot % 2 != 0));
    ShowRoutingBoxes();
}

// Applies the rules that tie the channel boxes together. Storing needs both a detected card and
// store set, which the click handlers pass; display code passes false.
void CFW_Configurator::ApplyChannelRules(bool store) {
    if (m_bMonitorShown || m_nSlot < 0 || m_nSlot >= kMonitorSlot) return;
    const bool detected = m_bDetected[m_nCard] != 0;
    // Not detected: the groups show their defaults, and nothing is stored.
    m_Routing.ApplyChannelRules(detected, m_nSystem == 0 && Family() == 2);
    ShowRoutingBoxes();
    if (detected && store) {
        // The stored routing is read first and then changed, so whatever TakeBoard leaves alone is
        // kept.
        Routing r = Routing::Read(m_Work, m_nSlot % 2 != 0);
        m_Routing.TakeBoard(r);
        r.Write(m_Work, m_nSlot % 2 != 0);
        StoreAndRefresh();
        RefreshChannelCounts();
    }
    UpdateStreamUsage();
}

void CFW_Configurator::ApplyConverterBoxRules() {
    if (m_bMonitorShown) return;
    m_Routing.ApplyConverterRules();
    ShowRoutingBoxes();
}

// The box has already toggled when this runs, so its new state is entered in m_Routing and then
// tested against the free channels. m_nFree has to be current, which RefreshChannelCounts sees to
// after each stored change.
void CFW_Configurator::OnToDawBox(UINT id) {
    const ConverterRoutingState::Box box = RoutingBox(id);
    if (box == ConverterRoutingState::kBoxes) return;
    const bool nowOn = Checked(static_cast<int>(id));
    m_Routing.Click(box, nowOn);
    if (m_bMonitorShown) return;
    if (!m_Routing.TakeToDawClick(box, nowOn, m_nFree)) {
        ShowRoutingBoxes();  // not enough channels left: the click is undone
        return;
    }
    ApplyChannelRules(true);
    ApplyConverterBoxRules();
}

void CFW_Configurator::OnInputBox(UINT id) {
    const ConverterRoutingState::Box box = RoutingBox(id);
    if (box == ConverterRoutingState::kBoxes) return;
    const bool nowOn = Checked(static_cast<int>(id));
    m_Routing.Click(box, nowOn);
    if (m_bMonitorShown) return;
    // Over MADI the limit for inputs is the port's whole capacity, while over FireWire they share
    // the free channels with the outputs to the DAW. A refused click is undone on the page from
    // m_Routing.
    if (!m_Routing.TakeInputClick(box, nowOn, m_nSystem == 1 ? CapacityPerPort() : m_nFree)) {
        ShowRoutingBoxes();
        return;
    }
    ApplyChannelRules(true);
    ApplyConverterBoxRules();
}

void CFW_Configurator::OnSrcBox(UINT id) {
    const ConverterRoutingState::Box box = RoutingBox(id);
    if (box < ConverterRoutingState::SrcDline1 || box >= ConverterRoutingState::Mon8T) return;
    m_Routing.Click(box, Checked(static_cast<int>(id)));
    if (m_bMonitorShown || m_nSlot < 0 || m_nSlot >= kMonitorSlot) return;
    const int k = box - ConverterRoutingState::SrcDline1;
    const bool slave = m_nSlot % 2 != 0;
    // The eight converter boxes are eight neighbouring bits: 18-25 of W0 for a master and 6-13 of
    // W1 for a slave. Box 1060 is the fifth, k = 4, so it sets bit 22 of W0 or bit 10 of W1.
    R::SetBit(slave ? m_Work.W1 : m_Work.W0, (slave ? 6 : 18) + k, m_Routing.Checked(box));
    StoreAndRefresh();
}

int CFW_Configurator::MonitorChannels(const ConverterCardConfig& m) const { return ConverterBoardModel::MonitorChannels(m); }

void CFW_Configurator::OnMonitorBox(UINT id) {
    const ConverterRoutingState::Box box = RoutingBox(id);
    if (box < ConverterRoutingState::Mon8T || box >= ConverterRoutingState::kBoxes) return;
    m_Routing.Click(box, Checked(static_cast<int>(id)));
    if (!m_bMonitorShown) return;
    // The seven monitor boxes are bits 9-15 of W0 in table order: 1110 is bit 9, 1183 bit 12 and
    // 1202 bit 15. RefreshChannelCounts reads the same bits to choose the selectors.
    R::SetBit(m_Work.W0, 9 + (box - ConverterRoutingState::Mon8T), m_Routing.Checked(box));
    StoreAndRefresh();
    ApplyMonitorRules();
}

// An undetected monitor card shows its state and the counts, but no limits are applied. Otherwise
// the used channels are counted first, as they decide which boxes there is still room for.
void CFW_Configurator::ApplyMonitorRules() {
    const bool detected = m_bDetected[kMonitorCard] != 0;
    m_Routing.ShowMonitor(m_Work, detected);
    ShowRoutingBoxes();
    if (!detected) {
        RefreshChannelCounts();
        return;
    }
    m_Routing.ApplyMonitorRoom(m_Work, m_nSystem == 1, Family(), CountUsedChannels());
    ShowRoutingBoxes();
    RefreshChannelCounts();
}

// --- counts and streams

int CFW_Configurator::CountUsedChannels() {
    // Counts the channels in use, over MADI with the port of the current card. m_Work is taken for
    // the current card, so it must hold that card's record.
    std::array<ConverterCardConfig, kCards> records{};
    std::array<bool, kCards> read{};
    // The working record stands for the current card; the others are read once, when needed.
    const auto record = [&](int card) -> const ConverterCardConfig& {
        if (card == m_nCard) return m_Work;
        if (!read[card]) {
            ReadCardConfig(card, records[card]);
            read[card] = true;
        }
        return records[card];
    };
    return m_Board.UsedChannels(m_nSystem == 1, m_Board.MadiPort(m_nCard), m_bDetected, record);
}

void CFW_Configurator::SetBar(int id, int lower, int upper, COLORREF colour, int position) {
    for (CProgressCtrl& bar : m_Bars) {
        if (!bar.GetSafeHwnd() || bar.GetDlgCtrlID() != id) continue;
        // The range goes first, because a progress bar clips a position to the range it has at
        // that moment.
        bar.SetRange32(lower, upper);
        bar.SetBarColor(colour);
        bar.SetPos(position);
    }
}

// Works out total and free channels, which the click handlers use as their limit, and shows them
// with the selectors that fit the routing. When no card is detected the texts read "N/A" and the
// bars are empty, but m_nTotal and m_nFree are still set.
void CFW_Configurator::RefreshChannelCounts() {
    const bool madi = m_nSystem == 1;
    if (!m_bAnyDetected) {
        if (!madi) {
            SetText(FwCount, "N/A");
        } else {
            for (int row = 0; row < kSlotRows; ++row) Show(SlotSelector0 + row, false);
            for (int row = 0; row < kMonitorRows; ++row) Show(MonitorSelector0 + row, false);
            for (int i = 0; i < 16; ++i) Show(MonitorLabel0 + i, false);
            SetText(MadiTxCount, "Tx\nN/A");
            SetText(MadiRxCount, "Rx\nN/A");
        }
        for (int id : {FwBar, MadiTxBar, MadiRxBar}) SetBar(id, 0, 10, kBarNone, 0);
        m_nTotal = madi ? CapacityPerPort() : CapacityFireWire();
        m_nFree = m_nTotal - CountUsedChannels();
        return;
    }
    const int used = CountUsedChannels();
    m_nTotal = madi ? CapacityPerPort() : CapacityFireWire();
    m_nFree = m_nTotal - used;
    if (madi) {
        const int family = Family();
        if (m_nSlot == kMonitorSlot) {
            for (int row = 0; row < kSlotRows; ++row) Show(SlotSelector0 + row, false);
            // Gives the routing bit that each selector row depends on: rows 0 and 1 have one each,
            // rows 2-5 share bit 11, rows 6-11 bit 12 and rows 12-17 bit 13.
            const int bits[kMonitorRows] = {9, 10, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13};
            for (int row = 0; row < kMonitorRows; ++row) Show(MonitorSelector0 + row, R::Bit(m_Work.W0, bits[row]));
            for (int i = 0; i < 16; ++i) Show(MonitorLabel0 + i, R::Bit(m_Work.W0, bits[2 + i]));
        } else if (m_nSlot >= 0) {
            for (int row = 0; row < kMonitorRows; ++row) Show(MonitorSelector0 + row, false);
            for (int i = 0; i < 16; ++i) Show(MonitorLabel0 + i, false);
            const Routing r = Routing::Read(m_Work, m_nSlot % 2 != 0);
            const auto daw = Routing::ToDawSources(r.toDaw);
            // A selector appears only with its routing. Rows 5 and 6 feed the AES transmitters
            // with the same DAW return as rows 3 and 4, so they show only when the channel input
            // does not already show that choice.
            const bool rows[kSlotRows] = {daw.directOut, daw.dline, daw.dmon, r.dlineIn == 0, r.dmonIn == 1,
                                          r.aesTx == 1 && r.dlineIn != 0, r.aesTx == 3 && r.dmonIn != 1};
            for (int row = 0; row < kSlotRows; ++row) {
                Show(SlotSelector0 + row, rows[row]);
                if (auto* combo = static_cast<CComboBox*>(GetSafeHwnd() ? GetDlgItem(SlotSelector0 + row) : nullptr))
                    combo->SetCurSel(m_nSlotSel[m_nSlot][family][row]);
            }
        }
        const int port = m_Board.MadiPort(m_nCard);
        SetText(MadiTxCount, fmt::format("Port {} Tx\n{}/{}", port + 1, m_nFree, m_nTotal));
        SetText(MadiRxCount, fmt::format("Rx{}\n{}/{}", port + 1, m_nTotal, m_nTotal));
    } else {
        SetText(FwCount, fmt::format("{}/{} free.", m_nFree, m_nTotal));
        UpdateStreamUsage();
        const int usedStreams = m_Routing.UsedStreams();
        const int present = m_Board.Present() + (m_Board.SlotAt(kMonitorSlot).present ? 1 : 0);  // the monitor counts twice
        const bool streamsMatter = m_bAnyDetected && present > 8;
        Show(StreamsFree, streamsMatter);
        Show(StreamsLabel, streamsMatter);
        if (streamsMatter) SetText(StreamsFree, fmt::format("{} of 8", 8 - usedStreams));
    }
    const int bar = madi ? MadiTxBar : FwBar;
    // m_nFree goes below 0 when a lower capacity meets the old routing. With 72 channels used out
    // of 64 it is -8, and the bar shows 8 on a scale of 72 in the overrun colour.
    if (m_nFree < 0)
        SetBar(bar, 0, used, kBarOver, std::abs(m_nFree));
    else
        SetBar(bar, 0, m_nTotal, kBarPlain, m_nFree);
}

// Counts streams over FireWire only, from m_Work for the current card. Holding back boxes without
// a stream can change their state, so they are shown again.
void CFW_Configurator::UpdateStreamUsage() {
    if (m_nSystem == 1) return;
    if (m_bAnyDetected) m_Routing.CountStreams(m_nCard, m_Work, Family());
    const int present = m_Board.Present() + (m_Board.SlotAt(kMonitorSlot).present ? 1 : 0);
    m_Routing.HoldWithoutStream(present, m_nSlot, m_bMonitorShown);
    ShowRoutingBoxes();
}

// --- MADI channel choices

bool CFW_Configurator::SelectorsDuplicate(const std::vector<int>& ids) {
    std::vector<int> values;
    for (int id : ids) {
        CWnd* w = GetSafeHwnd() ? GetDlgItem(id) : nullptr;
        // The control's own style bit is tested, which stays set while the dialog itself is
        // hidden. Hidden selectors get 255 and are left out of the comparison.
        const bool shown = w != nullptr && (w->GetStyle() & WS_VISIBLE) != 0;
        values.push_back(shown ? static_cast<CComboBox*>(w)->GetCurSel() : 255);
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = i + 1; j < values.size(); ++j)
            if (values[i] == values[j] && values[i] != 255) return true;
    return false;
}

void CFW_Configurator::OnMadiSelection(UINT id) {
    const int box = static_cast<int>(id);
    auto* combo = static_cast<CComboBox*>(GetDlgItem(box));
    if (combo == nullptr || m_nSlot < 0 || m_nSlot > kMonitorSlot) return;
    // An empty selection is -1 and is taken as the first entry.
    const int selection = std::max(0, combo->GetCurSel());
    const int family = Family();
    bool duplicate = false;
    if (box >= SlotSelector0 && box < SlotSelector0 + kSlotRows && m_nSlot < kMonitorSlot) {
        duplicate = SelectorsDuplicate({3814, 3815, 3816});
        const int row = box - SlotSelector0;
        auto& rows = m_nSlotSel[m_nSlot][family];
        // The choice is stored even if it clashes; the message at the end is only a warning, and
        // OnApply holds back the send. All rows are written because a partner row may have changed
        // too: choosing "9-16" in row 3 puts 1 into rows 3 and 5.
        rows[row] = selection;
        // The DAW returns to the channels and to the AES transmitters share one group.
        if (row == 3) rows[5] = selection;
        if (row == 5) rows[3] = selection;
        if (row == 4) rows[6] = selection;
        if (row == 6) rows[4] = selection;
        for (int r = 0; r < kSlotRows; ++r) {
            m_Store.WriteSlotChannel(m_nSlot, r, family, rows[r]);
            if (auto* c = static_cast<CComboBox*>(GetDlgItem(SlotSelector0 + r))) c->SetCurSel(rows[r]);
        }
    } else if (box >= MonitorSelector0 && box < MonitorSelector0 + kMonitorRows) {
        duplicate = SelectorsDuplicate({3821, 3822});
        const int row = box - MonitorSelector0;
        m_nMonSel[family][row] = selection;
        m_Store.WriteMonitorChannel(row, family, selection);
        combo->SetCurSel(selection);
    }
    if (duplicate) ScreenMessageBox(this, kDuplicateText, kDuplicateCaption, MB_OK, res::IDI_WARNING);
}

// Looks for a MADI channel group used twice on the way to the DAW, port by port over all present
// slots. Two slots may both use group 0 on different ports, but not on the same one. Sorting
// brings equal values side by side, so comparing neighbours is enough.
bool CFW_Configurator::MadiDuplicateOnApply() {
    const int family = Family();
    for (int port = 0; port < kPorts; ++port) {
        std::vector<int> values;
        for (int s = 0; s < kSlots; ++s) {
            const int card = SlotCard(s);
            if (!m_Board.SlotAt(s).present || m_Board.MadiPort(card) != port) continue;
            ConverterCardConfig record;
            ReadCardConfig(card, record);
            if (s == kMonitorSlot) {
                if (R::Bit(record.W0, 9)) values.push_back(m_nMonSel[family][0]);
                if (R::Bit(record.W0, 10)) values.push_back(m_nMonSel[family][1]);
            } else {
                const auto daw = Routing::ToDawSources(Routing::Read(record, s % 2 != 0).toDaw);
                if (daw.directOut) values.push_back(m_nSlotSel[s][family][0]);
                if (daw.dline) values.push_back(m_nSlotSel[s][family][1]);
                if (daw.dmon) values.push_back(m_nSlotSel[s][family][2]);
            }
        }
        std::sort(values.begin(), values.end());
        for (std::size_t i = 1; i < values.size(); ++i)
            if (values[i] == values[i - 1] && values[i] != 255) return true;
    }
    // The monitor's rows 2-11 hold single channels rather than groups of eight, so their numbers
    // cannot be compared with those above and are checked among themselves.
    if (m_Board.SlotAt(kMonitorSlot).present) {
        ConverterCardConfig monitor;
        ReadCardConfig(kMonitorCard, monitor);
        std::vector<int> values;
        if (R::Bit(monitor.W0, 11))
            for (int row = 2; row <= 5; ++row) values.push_back(m_nMonSel[family][row]);
        if (R::Bit(monitor.W0, 12))
            for (int row = 6; row <= 11; ++row) values.push_back(m_nMonSel[family][row]);
        std::sort(values.begin(), values.end());
        for (std::size_t i = 1; i < values.size(); ++i)
            if (values[i] == values[i - 1]) return true;
    }
    return false;
}

// --- buttons and commands

void CFW_Configurator::OnApply() {
    // Over FireWire only cards whose stored text changed are sent. Over MADI the current card is
    // named, so it and its chain are sent in any case, unless a group is used twice and the card
    // is detected.
    Post([this] {
        if (m_nSystem == 0) {
            SendConfiguration(false, kNoCard);
            return;
        }
        if (MadiDuplicateOnApply() && m_bDetected[m_nCard]) {
            ScreenMessageBox(this, kDuplicateText, kDuplicateCaption, MB_OK, res::IDI_WARNING);
            return;
        }
        SendConfiguration(false, m_nCard);
    });
}

// The dialog is only hidden, as on Cancel and Close: its window lives on, so card statuses and
// sends go on working until ShowConfigurator brings it back.
void CFW_Configurator::OnOK() { ShowWindow(SW_HIDE); }
void CFW_Configurator::OnCancel() { ShowWindow(SW_HIDE); }
void CFW_Configurator::OnClose() { OnOK(); }

void CFW_Configurator::ShowConfigurator() {
    if (GetSafeHwnd()) ShowWindow(SW_SHOW);
}

bool CFW_Configurator::IsStatusShownOnDesktop() const { return !m_bProdTest && m_bInfoShow; }

// Comes from the list and not from m_nRate: -1 before the window exists, and also as long as the
// list has no selection.
int CFW_Configurator::GetSampleRateIndex() const {
    return m_RateList.GetSafeHwnd() ? m_RateList.GetCurSel() : -1;
}

bool CFW_Configurator::IsLocked() const { return m_strLock == "Locked"; }

// One box with two meanings. In production testing it switches slave sync, and the cards are sent
// by force because that setting is not part of their stored text; otherwise it only stores whether
// the desktop shows the status.
void CFW_Configurator::OnInfoShow() {
    const bool on = Checked(InfoShow);
    if (m_bProdTest) {
        m_bSlaveSync = on;
        m_Store.WriteSlaveSync(on);
        Post([this] { SendConfiguration(true, kNoCard); });
    } else {
        m_bInfoShow = on;
        m_Store.WriteInfoShow(on);
    }
}

LRESULT CFW_Configurator::OnBitmapButton(WPARAM, LPARAM lParam) {
    auto* button = reinterpret_cast<CStaticBitmapButton*>(lParam);
    if (button == nullptr) return 0;
    switch (button->GetDlgCtrlID()) {
        case ApplyButton: OnApply(); break;
        case CloseButton: OnClose(); break;
        case BoardMappingButton: OnBoardMapping(); break;
        case RescanButton: OnRescanUsb(); break;
        default: break;
    }
    return 0;
}

void CFW_Configurator::OnRescanUsb() {
    if (m_UsbSerialOptions) m_UsbSerialOptions(this);
}

void CFW_Configurator::OnContextMenu(CWnd*, CPoint point) {
    // Only the bar of the current system is visible, so the other is skipped. The point is in
    // screen coordinates, as is the window rectangle; a menu called up from the keyboard comes
    // with (-1, -1) and misses both bars.
    for (int id : {FwBar, MadiTxBar}) {
        CWnd* bar = GetDlgItem(id);
        if (bar == nullptr || (bar->GetStyle() & WS_VISIBLE) == 0) continue;
        CRect rect;
        bar->GetWindowRect(&rect);
        if (!rect.PtInRect(point)) continue;
        CMenu menu;
        if (!menu.LoadMenu(res::IDR_FW_CLEAR_ROUTING)) return;
        if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
        return;
    }
}

void CFW_Configurator::OnClearAllRoutingCommand() {
    if (ScreenMessageBox(this, kClearText, kBoxCaption, MB_YESNO, res::IDI_NOTICE) == IDYES) OnClearAllRouting();
}

// Resets the stored records of the current system and shows the result. Nothing is sent here: the
// next Apply finds the texts different from those last sent.
void CFW_Configurator::OnClearAllRouting() {
    m_Store.ResetCardTexts(m_nSystem);
    LoadWorkingRecord();
    ReSelectCurrentBlock();
}

// --- board mapping

ConverterBoardMapping CFW_Configurator::BoardMappingData() const {
    ConverterBoardMapping mapping;
    mapping.slotTable = m_Board.Slots();
    mapping.channelStrips = m_nStrips;
    for (int c = 0; c < kCards; ++c) {
        mapping.hasMadi[c] = m_bHasMadi[c];
        mapping.madiPort[c] = m_Board.MadiPort(c);
    }
    return mapping;
}

// The dialog works on a copy, and the result is taken over only after IDOK. m_RunBoardMapping,
// when set, runs in place of the modal loop.
void CFW_Configurator::OnBoardMapping() {
    ConverterBoardMapping mapping = BoardMappingData();
    CDlg_ReAssign dialog(this);
    dialog.SetMapping(mapping.slotTable, mapping.channelStrips, mapping.hasMadi, mapping.madiPort);
    const INT_PTR result = m_RunBoardMapping ? m_RunBoardMapping(dialog) : dialog.DoModal();
    if (result != IDOK) return;  // Cancel writes and applies nothing
    mapping.slotTable = dialog.GetSlots();
    mapping.madiPort = dialog.GetMadiPorts();
    ApplyBoardMapping(mapping);
}

// Takes over a new mapping: first the ports and chains, then the start channels, then the slot
// table and the page. The restart is asked for last, when everything is stored, so the mapping is
// kept if the operator declines.
void CFW_Configurator::ApplyBoardMapping(const ConverterBoardMapping& mapping) {
    const std::vector<ConverterBoardModel::ChainSend> chains = m_Board.TakeMapping(mapping.slotTable, mapping.madiPort);
    for (int b = 0; b < kCards; ++b) m_Store.WriteMadiPort(b, m_Board.MadiPort(b));
    // Each port's chain positions are sent, then stored.
    for (int r = 0; r < kPorts; ++r) {
        for (const ConverterBoardModel::ChainSend& send : chains)
            if (send.port == r) SendEvent36(send.card, send.position);
        for (int b = 0; b < kCards; ++b) m_Store.WriteChain(r, b, m_Board.BucketId(r, b), m_Board.ChainPosition(r, b));
    }
    // All start channels are set to 0 before the new ones are written, so a card that lost its
    // place does not keep its old one.
    for (int s = 0; s < kMonitorSlot; ++s) {
        if (s % 2)
            m_Store.WriteSlaveStartChannel(s / 2, 0);
        else
            m_Store.WriteStartChannel(s / 2, 0);
    }
    for (int c = 0; c < 4; ++c) {
        const ConverterSlot& master = m_Board.SlotAt(2 * c);
        if (!master.present || !ConverterBoardModel::ValidStart(master.startChannel)) continue;
        m_Store.WriteStartChannel(c, master.startChannel);
        // The slave follows eight channels after its master, and 57 is the last start that fits
        // into 64 channels. A master at 49 gives its slave 57; a master at 57 would need 65, so no
        // slave start is stored.
        if (m_Board.SlotAt(2 * c + 1).present && master.startChannel + 8 <= 57)
            m_Store.WriteSlaveStartChannel(c, master.startChannel + 8);
    }
    // The places are read back from the store, so this has to come after the writes above.
    m_Board.PlaceMapped([this](int card, bool slave) {
        return (slave ? m_Store.SlaveStartChannel(card) : m_Store.StartChannel(card)).value_or(0);
    });
    EnableBlockRadios();
    ChooseSyncMaster();
    ReSelectCurrentBlock();
    if (ScreenMessageBox(this, kRestartText, kRestartCaption, MB_YESNO, kRestartIcon) == IDYES) {
        ::korvane::PostMessage(HWND_BROADCAST, RegisterWindowMessage(MessageName::msgServiceControl), 0, 0);
        platform::sleepMs(1000);
    }
}

}  // namespace korvane

