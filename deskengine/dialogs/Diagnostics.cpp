/*
 * Runs the diagnostics dialog, which switches and tests meter panels, keeps and exports a log
 * list, and prints, edits and saves snapshot channels. A chosen snapshot is loaded into the host's
 * mix setup record. ShowChannel prints one channel of that record and sets the edit controls from
 * it; SaveChannel takes the controls back into the record and writes the snapshot file. A channel
 * must therefore be shown before it is saved. m_ChannelValid marks the channels that printed to
 * the end, and OnEdit and OnSaveCopyAll rely on it. Handlers report through AddLogLine, and work
 * that needs the host is skipped while m_pHost is null.
 */
#include "deskengine/dialogs/Diagnostics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "common/base/SuiteVersion.h"
#include "common/names/PanelNames.h"
#include "common/panels/PanelAddress.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/shell/EngineDialogHost.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/base/EngineLog.h"
#include "framework/dialogs/FileDialog.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/ClientDC.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/Resources.h"
#include "platform/process/DesktopOpener.h"
#include "platform/system/Clock.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

using D = CDiagnostics;

// Panel ids 0 to 8 are probed, and the same id indexes ChannelRangeNames.
constexpr int kMeterPanels = 9;
constexpr int kMeterType = enMeters;
// Sent as the mode value when the meters go to DAW mode; analog mode sends 0.
constexpr int kDawModeOn = 3;
// Part 0 holds switches in bytes 0 to 4, the mic level in 5, selectors in 9 to 12 and the
// processing orders in 13 to 16, which makes 17 bytes.
constexpr std::size_t kPart0Bytes = 17;
// Bytes 0 to 10 are the eleven pots. The twelfth byte is carried along on a save but neither
// printed nor edited.
constexpr std::size_t kPart1Bytes = 12;
// The byte right behind the data area holds the part's length. ShowChannel accepts a part only if
// this byte is 17 or 12, so SaveChannel has to write it too.
constexpr std::size_t kLengthAt = MixSetupRecord::kSnapshotDataBytes;
constexpr std::uint32_t kRestartWaitMs = 1000;
// Pixels added to the measured text width, so that the widest line isn't cut at the column edge.
constexpr int kLogColumnMargin = 12;

constexpr const char* kExportError = "Error: There was a a problem opening/exporting the log file";
constexpr const char* kNoValidData = "*** NO VALID CHANNEL DATA ***";
constexpr const char* kClearLogQuestion = "Clear Log window before loading ?";
constexpr const char* kSnapshotFolder = "C:\\Users\\Korvane\\Snapshots";
constexpr const char* kLiveWarning =
    "The console runs on the opened snapshot and its own mix setup is not saved: restart the Korvane software "
    "after Diagnostics.";

// The forty switch bits of p0[0] to p0[4], bit 0 first.
constexpr const char* kSwitchNames[5][8] = {
    {"48V", "HiZ", "Pad", "Phase", "HPF", "[N/A]", "ChPan", "DYN"},
    {"EQ", "INS1", "INS2", "[N/A]", "[N/A]", "Aux5/6 Pan", "Aux5/6 >8T", "Aux5/6"},
    {"Aux4 >8T", "Aux4", "Aux3 >8T", "Aux3", "Aux2 >8T", "Aux2", "Aux1 >8T", "Aux1"},
    {"[N/A]", "[N/A]", "[N/A]", "MonPan", "[N/A]", "[N/A]", "[N/A]", "[N/A]"},
    {"[N/A]", "Swap", "[N/A]", "MonCut", "[N/A]", "ChCut", "[N/A]", "[N/A]"},
};

// Of the forty bits 15 are [N/A], which leaves 25 printed ones. MonCut and ChCut are printed but
// have no check box, so 23 can be edited and those two keep their stored state on a save.
bool IsBoxedSwitch(const char* name) {
    const std::string_view n(name);
    return n != "[N/A]" && n != "MonCut" && n != "ChCut";
}

// The selectors: label, byte, first bit, bit count, combo.
struct Selector {
    const char* label;
    std::size_t byte;
    int shift;
    int bits;
    int combo;
};
// Several selectors share a byte. With byte 9 at 0xB4 (binary 10110100) the four fields read 0 for
// IP TRIM, 1 for AUX5_6, 3 for AUX4 and 2 for AUX3. Bits 0 and 1 of byte 11 belong to no selector.
constexpr Selector kSelectors[] = {
    {"IP TRIM Select  = \t ", 9, 0, 2, 1526},         {"AUX5_6_LEVEL_SW_Select  = \t ", 9, 2, 2, 1527},
    {"AUX4_LEVEL_SW_Select  = \t ", 9, 4, 2, 1528},   {"AUX3_LEVEL_SW_Select  = \t ", 9, 6, 2, 1529},
    {"AUX2_LEVEL_SW_Select  = \t ", 10, 0, 2, 1530},  {"AUX1_LEVEL_SW_Select  = \t ", 10, 2, 2, 1531},
    {"MON_CH_SW_Select  = \t ", 10, 4, 2, 1532},      {"ISO_SW_Select  = \t ", 10, 6, 2, 1533},
    {"INPUT2_SW_Select  = \t ", 11, 2, 2, 1534},      {"ENCODER_SW_Select  = \t ", 11, 4, 2, 1535},
    {"DAW_SW_Select  = \t ", 11, 6, 1, 1536},         {"DIR_OP_SW_Select  = \t ", 12, 0, 3, 1537},
};

// In the order of the pot bytes 0 to 10 and of the combos from IDC_FIRST_POT on; one index serves
// all three.
constexpr const char* kPotLabels[11] = {
    "IP_TRIM_POT  = \t ",      "CH_PAN_POT  = \t ",       "AUX5_6_PAN_POT  = \t ", "AUX5_6_LEVEL_POT  = \t ",
    "AUX4_LEVEL_POT  = \t ",   "AUX3_LEVEL_POT  = \t ",   "AUX2_LEVEL_POT  = \t ", "AUX1_LEVEL_POT  = \t ",
    "DIR_OP_POT  = \t ",       "MON_LEVEL_POT  = \t ",    "MON_PAN_POT  = \t ",
};
// Combo item 0 stands for 21, so item and stored value differ by this offset: 128 is item 107. The
// range 21 to 234 gives 214 items.
constexpr int kPotMin = 21;
constexpr int kPotMax = 234;

// Indexed by the stored order nibble, so a nibble above 4 must be caught before the lookup.
constexpr const char* kOrderNames[5] = {"---", "DYN", "EQ", "INS1", "INS2"};
// The dB value behind each item of the fader combo. The last entry, -102, is the one shown as
// -INF.
constexpr int kFaderDb[9] = {10, 5, 0, -5, -10, -20, -30, -40, -102};

// --- the template ---------------------------------------------------------------------------

constexpr const char* kOrderItems = "None\nDYN\nEQ\nINS1\nINS2";
constexpr const char* kTwoBitItems = "0\n1\n2\n3";
// Must keep the order of kFaderDb, which finds the item to show, and of kFaderLevels, which
// SaveChannel indexes with the selected item.
constexpr const char* kFaderItems = "+10\n+5\n0\n-5\n-10\n-20\n-30\n-40\n-INF";
constexpr DWORD kDrop = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// The editing area lies right of the collapsed window (x from 430 dialog units), in four columns:
// the switches, the selectors and orders, the pots and fader, the routing.
constexpr int kEditX = 430;
// Dialog units between two combo rows; the check boxes are stacked closer, 11 units apart.
constexpr int kRowStep = 15;
constexpr int kLabelWidth = 80;

// The index must follow the order of the boxed bits in kSwitchNames, because ShowChannel and
// SaveChannel count the ids up in that order. Index 22 gives 1584, right before the first routing
// id.
#define SWITCH_BOX(i, text) AUTOCHECKBOX(text, 1562 + (i), kEditX, 8 + (i) * 11, 70, 10)
// Expands to two template items, a label and its combo. The label sits 2 units lower than the
// combo, so that the texts line up.
#define LABELLED_COMBO(row, x, text, id, items)                                                  \
    LTEXT(text, IDC_STATIC, (x), 10 + (row) * kRowStep, kLabelWidth, 8),                         \
        COMBOBOX(id, (x) + kLabelWidth, 8 + (row) * kRowStep, 44, 120, kDrop, items)
// The id is passed separately from the row because the two orders differ: the LCR boxes are shown
// before the 8T boxes, but their ids lie between the two 8T groups.
#define ROUTE_BOX(row, text, id) AUTOCHECKBOX(text, id, 820, 8 + (row) * 11, 60, 10)

// Many handlers reach controls by id arithmetic, so the ids within a group of switches, orders,
// pots or routing boxes must stay consecutive and in data order.
constexpr DialogItem kItems[] = {
    // Meter tools.
    PUSHBUTTON("DAW (Stereo) Meters", D::IDC_DAW_METERS, 10, 13, 95, 14),
    PUSHBUTTON("Analog (Mono) Meters", D::IDC_ANALOG_METERS, 109, 13, 95, 14),
    PUSHBUTTON("Get Meters Mode", D::IDC_GET_METERS_MODE, 10, 31, 95, 14),
    PUSHBUTTON("Meters Mode Test", D::IDC_METERS_MODE_TEST, 109, 31, 95, 14),
    // The log.
    PUSHBUTTON("Console Debug Log", D::IDC_CONSOLE_DEBUG_LOG, 220, 13, 95, 14),
    PUSHBUTTON("Clear Log", D::IDC_CLEAR_LOG, 319, 13, 95, 14),
    PUSHBUTTON("Save/Export Log", D::IDC_EXPORT_LOG, 220, 31, 95, 14),
    // The snapshot debugger.
    PUSHBUTTON("Select Snapshot", D::IDC_SELECT_SNAPSHOT, 10, 66, 70, 14),
    LTEXT("Channel", IDC_STATIC, 86, 69, 28, 8),
    COMBOBOX(D::IDC_CHANNEL_LIST, 116, 66, 40, 160, kDrop),
    PUSHBUTTON("Edit", D::IDC_EDIT, 164, 66, 60, 14),
    PUSHBUTTON("Save", D::IDC_SAVE, 230, 66, 60, 14),
    PUSHBUTTON("Save && Copy To All", D::IDC_SAVE_COPY_ALL, 296, 66, 118, 14),
    LTEXT("", D::IDC_LIVE_WARNING, 6, 91, 414, 10),
    // The log list; ApplyLayout places it in pixels.
    CONTROL("", D::IDC_DIAG_LOG, WC_LISTVIEW, LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP,
            5, 103, 412, 166),
    // Editing area: the switches.
    SWITCH_BOX(0, "48V"), SWITCH_BOX(1, "HiZ"), SWITCH_BOX(2, "Pad"), SWITCH_BOX(3, "Phase"), SWITCH_BOX(4, "HPF"),
    SWITCH_BOX(5, "ChPan"), SWITCH_BOX(6, "DYN"), SWITCH_BOX(7, "EQ"), SWITCH_BOX(8, "INS1"), SWITCH_BOX(9, "INS2"),
    SWITCH_BOX(10, "Aux5/6 Pan"), SWITCH_BOX(11, "Aux5/6 > 8T"), SWITCH_BOX(12, "Aux5/6"), SWITCH_BOX(13, "Aux4 >8T"),
    SWITCH_BOX(14, "Aux4"), SWITCH_BOX(15, "Aux3 >8T"), SWITCH_BOX(16, "Aux3"), SWITCH_BOX(17, "Aux2 >8T"),
    SWITCH_BOX(18, "Aux2"), SWITCH_BOX(19, "Aux1 >8T"), SWITCH_BOX(20, "Aux1"), SWITCH_BOX(21, "MonPan"),
    SWITCH_BOX(22, "Swap"),
    // The selectors and the processing orders.
    LABELLED_COMBO(0, 505, "Ch Mic Level", D::IDC_MIC_LEVEL, "20\n25\n30\n35\n40\n45\n50\n55\n60\n65\n70"),
    LABELLED_COMBO(1, 505, "IP Trim Sel", 1526, kTwoBitItems),
    LABELLED_COMBO(2, 505, "Aux5/6 Level Sel", 1527, kTwoBitItems),
    LABELLED_COMBO(3, 505, "Aux4 Level Sel", 1528, kTwoBitItems),
    LABELLED_COMBO(4, 505, "Aux3 Level Sel", 1529, kTwoBitItems),
    LABELLED_COMBO(5, 505, "Aux2 Level Sel", 1530, kTwoBitItems),
    LABELLED_COMBO(6, 505, "Aux1 Level Sel", 1531, kTwoBitItems),
    LABELLED_COMBO(7, 505, "Mon Ch SW Sel", 1532, kTwoBitItems),
    LABELLED_COMBO(8, 505, "ISO SW Sel", 1533, kTwoBitItems),
    LABELLED_COMBO(9, 505, "IP2 SW Sel", 1534, kTwoBitItems),
    LABELLED_COMBO(10, 505, "Encoder Sel", 1535, kTwoBitItems),
    LABELLED_COMBO(11, 505, "DAW SW Sel", 1536, "0\n1"),
    LABELLED_COMBO(12, 505, "DIR Sel", D::IDC_DIR_SEL, "0\n1\n2\n3\n4\n5"),
    LABELLED_COMBO(13, 505, "Ch Order #1", 1538, kOrderItems),
    LABELLED_COMBO(14, 505, "Ch Order #2", 1539, kOrderItems),
    LABELLED_COMBO(15, 505, "Ch Order #3", 1540, kOrderItems),
    LABELLED_COMBO(16, 505, "Ch Order #4", 1541, kOrderItems),
    LABELLED_COMBO(17, 505, "Mon Order #1", 1542, kOrderItems),
    LABELLED_COMBO(18, 505, "Mon Order #2", 1543, kOrderItems),
    LABELLED_COMBO(19, 505, "Mon Order #3", 1544, kOrderItems),
    LABELLED_COMBO(20, 505, "Mon Order #4", 1545, kOrderItems),
    // The pots (their 214 items are added at the start) and the fader.
    LABELLED_COMBO(0, 665, "IP Trim Pot", 1551, nullptr),
    LABELLED_COMBO(1, 665, "Ch Pan Pot", 1552, nullptr),
    LABELLED_COMBO(2, 665, "Aux5/6 Pan Pot", 1553, nullptr),
    LABELLED_COMBO(3, 665, "Aux5/6 Level Pot", 1554, nullptr),
    LABELLED_COMBO(4, 665, "Aux4 Level Pot", 1555, nullptr),
    LABELLED_COMBO(5, 665, "Aux3 Level Pot", 1556, nullptr),
    LABELLED_COMBO(6, 665, "Aux2 Level Pot", 1557, nullptr),
    LABELLED_COMBO(7, 665, "Aux1 Level Pot", 1558, nullptr),
    LABELLED_COMBO(8, 665, "DIR Pot", 1559, nullptr),
    LABELLED_COMBO(9, 665, "Mon Level Pot", 1560, nullptr),
    LABELLED_COMBO(10, 665, "Mon Pan Pot", 1561, nullptr),
    LABELLED_COMBO(12, 665, "Ch Fader (dB)", D::IDC_FADER, kFaderItems),
    AUTOCHECKBOX("Allow Fader Changes", D::IDC_ALLOW_FADER, 665, 8 + 13 * kRowStep, 124, 10),
    // The routing.
    ROUTE_BOX(0, "Ch Mix L", 1585), ROUTE_BOX(1, "Ch Mix R", 1586), ROUTE_BOX(2, "Mon Mix L", 1587),
    ROUTE_BOX(3, "Mon Mix R", 1588), ROUTE_BOX(4, "Ch LCR", 1597), ROUTE_BOX(5, "Mon LCR", 1598),
    ROUTE_BOX(6, "Ch 8T1", 1589), ROUTE_BOX(7, "Ch 8T2", 1590), ROUTE_BOX(8, "Ch 8T3", 1591),
    ROUTE_BOX(9, "Ch 8T4", 1592), ROUTE_BOX(10, "Ch 8T5", 1593), ROUTE_BOX(11, "Ch 8T6", 1594),
    ROUTE_BOX(12, "Ch 8T7", 1595), ROUTE_BOX(13, "Ch 8T8", 1596), ROUTE_BOX(14, "Mon 8T1", 1599),
    ROUTE_BOX(15, "Mon 8T2", 1600), ROUTE_BOX(16, "Mon 8T3", 1601), ROUTE_BOX(17, "Mon 8T4", 1602),
    ROUTE_BOX(18, "Mon 8T5", 1603), ROUTE_BOX(19, "Mon 8T6", 1604), ROUTE_BOX(20, "Mon 8T7", 1605),
    ROUTE_BOX(21, "Mon 8T8", 1606),
    // Last, so that they lie under the controls they frame (the first control is on top).
    GROUPBOX("Meters", IDC_STATIC, 4, 2, 206, 50),
    GROUPBOX("Log", IDC_STATIC, 214, 2, 206, 50),
    GROUPBOX("Snapshot", IDC_STATIC, 4, 54, 416, 34),
};
#undef SWITCH_BOX
#undef LABELLED_COMBO
#undef ROUTE_BOX

// The template is 424 units wide while the editing area starts at 430, so those controls lie
// outside the window until ApplyLayout widens it.
constexpr DialogTemplate kDialog{CDiagnostics::IDD,
                                 DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                 0,
                                 0,
                                 0,
                                 424,
                                 270,
                                 "Korvane Console Diagnostics",
                                 "MS Shell Dlg",
                                 8,
                                 kItems};

void RegisterResources() {
    // A function-local static is initialised once, so the template is added a single time however
    // many dialogs are constructed.
    static const bool once = [] {
        CResources::AddDialog(kDialog);
        return true;
    }();
    (void)once;
}

// EnableEditControls walks the whole span of ids, and these three ranges pick out the ones to
// switch.
bool IsEditControl(int id) {
    return (id >= D::IDC_MIC_LEVEL && id <= D::IDC_LAST_ORDER) || (id >= D::IDC_FIRST_POT && id <= D::IDC_LAST_POT) ||
           (id >= D::IDC_FIRST_SWITCH && id <= D::IDC_LAST_EDIT_CONTROL);
}

// The 23 boxed switch bits in id order, as (byte, bit).
std::vector<std::pair<std::size_t, int>> BoxedSwitchBits() {
    // The position in this list is the offset from IDC_FIRST_SWITCH. Entry 5 is byte 0, bit 6
    // (ChPan), because bit 5 is [N/A] and takes no id; entry 22 is byte 4, bit 1 (Swap).
    std::vector<std::pair<std::size_t, int>> bits;
    for (std::size_t byte = 0; byte < 5; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (IsBoxedSwitch(kSwitchNames[byte][bit])) bits.emplace_back(byte, bit);
    return bits;
}

// Writes each UTF-16 unit low byte first, without a byte order mark: "A" becomes 41 00. A
// character beyond the 16-bit range takes two units and so four bytes.
std::string Utf16LeOf(const std::string& text) {
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(q.size()) * 2);
    for (const QChar c : q) {
        const char16_t unit = c.unicode();
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace

// Among the edit controls just the order combos have a handler, since a choice in one can change
// the others. The rest are read when SaveChannel runs.
BEGIN_MESSAGE_MAP(CDiagnostics, CDialog)
    ON_BN_CLICKED(CDiagnostics::IDC_DAW_METERS, &CDiagnostics::OnDawMeters)
    ON_BN_CLICKED(CDiagnostics::IDC_ANALOG_METERS, &CDiagnostics::OnAnalogMeters)
    ON_BN_CLICKED(CDiagnostics::IDC_GET_METERS_MODE, &CDiagnostics::OnGetMetersMode)
    ON_BN_CLICKED(CDiagnostics::IDC_METERS_MODE_TEST, &CDiagnostics::OnMetersModeTest)
    ON_BN_CLICKED(CDiagnostics::IDC_CONSOLE_DEBUG_LOG, &CDiagnostics::OnConsoleDebugLog)
    ON_BN_CLICKED(CDiagnostics::IDC_CLEAR_LOG, &CDiagnostics::OnClearLog)
    ON_BN_CLICKED(CDiagnostics::IDC_EXPORT_LOG, &CDiagnostics::OnExportLog)
    ON_BN_CLICKED(CDiagnostics::IDC_SELECT_SNAPSHOT, &CDiagnostics::OnSelectSnapshot)
    ON_CBN_SELCHANGE(CDiagnostics::IDC_CHANNEL_LIST, &CDiagnostics::OnChannelChange)
    ON_BN_CLICKED(CDiagnostics::IDC_SAVE, &CDiagnostics::OnSave)
    ON_BN_CLICKED(CDiagnostics::IDC_SAVE_COPY_ALL, &CDiagnostics::OnSaveCopyAll)
    ON_BN_CLICKED(CDiagnostics::IDC_EDIT, &CDiagnostics::OnEdit)
    ON_CONTROL_RANGE(CBN_SELCHANGE, CDiagnostics::IDC_FIRST_ORDER, CDiagnostics::IDC_LAST_ORDER,
                     &CDiagnostics::OnOrderChange)
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDiagnostics::CDiagnostics(CWnd* parent) : CDialog(IDD, parent) { RegisterResources(); }

// Defined here, where CEngineDialogHost is a complete type, as deleting the owned host requires.
CDiagnostics::~CDiagnostics() = default;

// m_pOwnedHost owns the host, and m_pHost is the plain pointer the other methods use. It has to be
// set again after each replacement, because the assignment destroys the previous host.
// OnInitDialog reads the mix version for the title once, so call this before the dialog is
// created.
void CDiagnostics::SetEngineRoot(CEngineRoot* root) {
    m_pOwnedHost = std::make_unique<CEngineDialogHost>(root);
    m_pHost = m_pOwnedHost.get();
}

std::string CDiagnostics::TitleFor(std::int32_t mixVersion) {
    const std::string version = fmt::sprintf("%2.1f", kSuiteVersion);
    const std::string build = fmt::sprintf("%d", kSuiteBuild);
    const std::string date = fmt::sprintf("%02d/%02d/%02d", 15, 5, 23);
    return fmt::sprintf("Korvane Console Diagnostics    [ V%s B%s  |  MixVer: %d  |  %s ]", version, build, mixVersion,
                        date);
}

// Attaches the members to their controls first, since everything after that works through them.
// The dialog ends up with nothing selected and editing locked; Show then picks the layout and
// makes it visible.
BOOL CDiagnostics::OnInitDialog() {
    CDialog::OnInitDialog();
    m_LogList.SubclassDlgItem(IDC_DIAG_LOG, this);
    m_ChannelList.SubclassDlgItem(IDC_CHANNEL_LIST, this);
    m_SaveButton.SubclassDlgItem(IDC_SAVE, this);
    m_SaveCopyAllButton.SubclassDlgItem(IDC_SAVE_COPY_ALL, this);
    m_EditButton.SubclassDlgItem(IDC_EDIT, this);
    m_SelectSnapshotButton.SubclassDlgItem(IDC_SELECT_SNAPSHOT, this);
    CenterWindow();
    std::int32_t version = 0;
    // Without a host the title shows version 0.
    if (m_pHost != nullptr) m_pHost->WithMixSetup([&](MixSetupRecord& record) { version = record.version; });
    SetWindowText(TitleFor(version));

    m_LogList.SetExtendedStyle(m_LogList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // The column starts almost without width, and AddLogLine widens it as lines arrive.
    m_LogList.InsertColumn(0, "DiagLog", LVCFMT_LEFT, 1);
    m_LogList.DeleteAllItems();

    // Item i stands for the value 21 + i, the relation that ShowChannel and SaveChannel use to
    // convert.
    for (int id = IDC_FIRST_POT; id <= IDC_LAST_POT; ++id) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(id));
        for (int value = kPotMin; value <= kPotMax; ++value) combo->AddString(std::to_string(value).c_str());
    }

    // No channel has been printed yet, so OnEdit refuses until a snapshot channel has been shown
    // completely.
    m_ChannelValid.fill(0);
    m_bEditMode = m_bSaved = m_bSavedAll = false;
    m_nMeterTestValue = 0;

    m_ChannelList.ResetContent();
    m_ChannelList.EnableWindow(FALSE);
    // The buttons are hidden as well as disabled: ApplyLayout shows them in engineer mode, and
    // OnEdit enables the two save buttons.
    for (CButton* button : {&m_SaveButton, &m_SaveCopyAllButton, &m_EditButton}) {
        button->EnableWindow(FALSE);
        button->ShowWindow(SW_HIDE);
    }
    EnableEditControls(false);
    GetDlgItem(IDC_LIVE_WARNING)->ShowWindow(SW_HIDE);
    // The warning depends on the host's hold flag as well as on this dialog's state, so it is
    // checked again at intervals.
    SetTimer(kWarningTimer, kWarningPeriodMs);
    return TRUE;
}

// The mode must be stored before ApplyLayout, which reads it, and centring has to follow the
// resize. Clearing the test value makes the first press of the meter test go to full scale.
void CDiagnostics::Show(bool engineerMode) {
    m_bEngineerMode = engineerMode;
    ApplyLayout();
    CenterWindow();
    m_nMeterTestValue = 0;
    ShowWindow(SW_SHOW);
}

// Keeps the window's top left corner and changes its size between the collapsed and the expanded
// form. The expanded form also asks the host to hold its own mix setup saves; nothing in this
// dialog lifts that hold again.
void CDiagnostics::ApplyLayout() {
    RECT window{};
    GetWindowRect(&window);
    const bool expanded = m_bEngineerMode;
    MoveWindow(window.left, window.top, expanded ? kExpandedWidth : kCollapsedWidth,
               expanded ? kExpandedHeight : kCollapsedHeight);
    m_LogList.MoveWindow(kLogX, kLogY, kLogWidth, expanded ? kExpandedLogHeight : kCollapsedLogHeight);
    m_EditButton.EnableWindow(expanded ? TRUE : FALSE);
    m_EditButton.ShowWindow(expanded ? SW_SHOW : SW_HIDE);
    // The save buttons are merely shown here. Whether they can be pressed is up to OnEdit.
    m_SaveButton.ShowWindow(expanded ? SW_SHOW : SW_HIDE);
    m_SaveCopyAllButton.ShowWindow(expanded ? SW_SHOW : SW_HIDE);
    // The opened snapshot must never land in the engine's own mix setup file.
    if (expanded && m_pHost != nullptr) m_pHost->SetMixSaveHold(true);
    UpdateLiveWarning();
}

// Appends one line, or puts it in place of the last one when replaceLast is set. The trace
// receives the bare text, while the list gets a leading space and, if asked for, a time stamp.
void CDiagnostics::AddLogLine(const std::string& text, bool addTime, bool replaceLast) {
    if (IsConsoleTraceOn()) TraceLine(text);
    if (replaceLast && m_LogList.GetItemCount() > 0) m_LogList.DeleteItem(m_LogList.GetItemCount() - 1);
    std::string line = addTime ? CDebugTrace::TimeStamp() + text : text;
    line.insert(line.begin(), ' ');
    const int item = m_LogList.InsertItem(m_LogList.GetItemCount(), line.c_str());
    // The column fits its widest line: only the new line is measured (a printed snapshot is
    // thousands of lines, and measuring them all for each would take minutes).
    CClientDC dc(&m_LogList);
    // Text has to be measured with the list's own font, as a fresh device context has a different
    // one selected.
    CFont* font = m_LogList.GetFont();
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    const int width = dc.GetTextExtent(line).cx + kLogColumnMargin;
    // The previous font goes back before the device context is released.
    if (old != nullptr) dc.SelectObject(old);
    // The width only grows here, so a short line after a long one doesn't shrink the column.
    // ClearLog resets it.
    if (width > m_nLogColumnWidth) {
        m_nLogColumnWidth = width;
        m_LogList.SetColumnWidth(0, width);
    }
    if (item >= 0) m_LogList.EnsureVisible(item, FALSE);
}

// Returns the lines as displayed, so leading spaces and time stamps go into the export as well.
std::vector<std::string> CDiagnostics::LogLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < m_LogList.GetItemCount(); ++i) lines.push_back(m_LogList.GetItemText(i, 0));
    return lines;
}

// --- meters ------------------------------------------------------------------------------------

void CDiagnostics::AddPresenceLines() {
    for (int id = 0; id < kMeterPanels; ++id)
        if (m_pHost != nullptr && m_pHost->IsPanelPresent(id, kMeterType))
            AddLogLine("Meter present on boot: " + std::string(ChannelRangeNames[static_cast<std::size_t>(id)]), true);
}

// The message is 17 bytes: 0xFF first, then the same value sixteen times. Panels that are not
// present get nothing.
void CDiagnostics::SendMeterValues(std::uint8_t value) {
    if (m_pHost == nullptr) return;
    std::array<std::uint8_t, 17> data{};
    data[0] = 0xFF;
    std::fill(data.begin() + 1, data.end(), value);
    for (int id = 0; id < kMeterPanels; ++id)
        if (m_pHost->IsPanelPresent(id, kMeterType)) m_pHost->SendGenericCommand(id, kMeterType, PanelCommand::Meters, data);
}

// Each press flips the stored value between 0 and full scale, and the new value is what gets sent.
// The log line is chosen by the old value: 0 before the press means full scale now.
void CDiagnostics::OnMetersModeTest() {
    const std::int32_t old = m_nMeterTestValue;
    m_nMeterTestValue = old == 0 ? kMeterFullScale : 0;
    AddLogLine(std::string("Meters mode test: ") + (old == 0 ? "All set to full scale/max" : "All zero/cleared"), true);
    AddPresenceLines();
    SendMeterValues(static_cast<std::uint8_t>(m_nMeterTestValue));
}

// Logs first, then sets the mode on every present panel, and sends the values last. Without a host
// the log lines still appear but nothing is sent.
void CDiagnostics::SetMeterMode(bool daw) {
    AddLogLine(daw ? "Setting all meters to DAW Mode" : "Setting all meters to Analog", true);
    AddPresenceLines();
    if (m_pHost == nullptr) return;
    const int on = daw ? kDawModeOn : 0;
    for (int id = 0; id < kMeterPanels; ++id) {
        if (!m_pHost->IsPanelPresent(id, kMeterType)) continue;
        if (IsConsoleTraceOn())
            TraceLine(fmt::sprintf("SET CD DAW MODE On:%d, NDAW:%d, ID:%d Panel:%s\n", on, 0, id, "Meters"));
        m_pHost->SendDawMode(id, kMeterType, on, 0);
    }
    // DAW mode is followed by full scale values and analog mode by zeros. m_nMeterTestValue stays
    // as it is, so the meter test goes on from its own last state.
    SendMeterValues(daw ? kMeterFullScale : 0);
}

void CDiagnostics::OnDawMeters() { SetMeterMode(true); }

void CDiagnostics::OnAnalogMeters() { SetMeterMode(false); }

void CDiagnostics::OnGetMetersMode() {
    // With no host both answers are false and the log reports analog meters outside DAW mode.
    const bool dawMode = m_pHost != nullptr && m_pHost->IsDawMode();
    const bool dawMeters = m_pHost != nullptr && m_pHost->IsDawMeterMode();
    AddLogLine(std::string("We are currently ") + (dawMode ? "in DAW Mode" : "NOT in DAW Mode"), true);
    AddLogLine(std::string("Meters are set to ") + (dawMeters ? "DAW Mode" : "Analog Mode"), true);
}

// --- the debug log and the export ----------------------------------------------------------------

void CDiagnostics::OnConsoleDebugLog() {
    // With a trace object the switching goes through it; without one the bare debug switch is set.
    // The message reads the switch again afterwards and so reports the state actually reached.
    CDebugTrace* trace = GetDebugTrace();
    if (IsDebugSwitchOn()) {
        if (trace != nullptr)
            trace->TurnOff();
        else
            DebugTraceOff();
    } else if (trace != nullptr) {
        trace->TurnOn();
    } else {
        SetDebugSwitch(true);
    }
    AddLogLine(std::string("Console Debug Log is now ") + (IsDebugSwitchOn() ? "visible" : "hidden"), true);
}

void CDiagnostics::OnClearLog() { ClearLog(); }

void CDiagnostics::ClearLog() {
    m_LogList.DeleteAllItems();
    // The remembered width must fall together with the column. Otherwise lines narrower than the
    // old maximum would not widen it again.
    m_nLogColumnWidth = 1;
    m_LogList.SetColumnWidth(0, 1);
}

// Puts the log on the clipboard, writes it to the export file and opens that file on the desktop.
// The clipboard comes first, so the text is available there even if the file can't be written.
void CDiagnostics::OnExportLog() {
    m_LogList.SetFocus();
    std::string text;
    for (const std::string& line : LogLines()) text += line + "\r\n";
    // An empty log leaves the clipboard's content alone, but an empty file is still written and
    // opened.
    if (!text.empty()) {
        if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard != nullptr)
            clipboard->setText(QString::fromStdString(text));
    }
    std::filesystem::path file;
    try {
        // The mapping can throw for a path it doesn't accept, which is reported like any other
        // export failure.
        file = platform::SuiteRoot::mapPath(kExportFile);
    } catch (const std::invalid_argument&) {
        AddLogLine(kExportError, true);
        return;
    }
    {
        // A failure to create the folder needs no report of its own, because opening the file
        // below then fails.
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
        // Binary mode keeps the UTF-16 bytes exactly as built; a text mode that translates line
        // ends would break them.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) {
            AddLogLine(kExportError, true);
            return;
        }
        const std::string bytes = Utf16LeOf(text);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the check after it also catches a write that fails only
        // at that point.
        out.close();
        if (!out) {
            AddLogLine(kExportError, true);
            return;
        }
    }
    if (platform::DesktopOpener::open(file) != platform::DesktopOpener::Outcome::Started) AddLogLine(kExportError, true);
}

// --- the snapshot debugger ------------------------------------------------------------------------

bool CDiagnostics::AskClearLog() {
    // Nothing is asked for an empty log. The result is true just when the log was really cleared.
    if (m_LogList.GetItemCount() == 0) return false;
    if (AfxMessageBox(kClearLogQuestion, MB_YESNO) != IDYES) return false;
    ClearLog();
    return true;
}

// The order matters: the snapshot is loaded before anything is printed, and the path is stored and
// the channel list filled before ReloadChannels, because ShowChannel uses both.
void CDiagnostics::OnSelectSnapshot() {
    CFileDialog dialog(TRUE, "rcl", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       "Snapshot files (*.rcl)|*.rcl||", this);
    try {
        // The start folder is a convenience: if it can't be mapped, the file dialog opens without
        // it.
        dialog.m_initialDirectory = platform::SuiteRoot::mapPath(kSnapshotFolder).string();
    } catch (const std::invalid_argument&) {
    }
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    if (path.empty()) return;
    // The load's result is not reported: a failed one leaves the live record as it stands, and
    // that is what is printed. Only a taken one puts the console on the snapshot.
    if (m_pHost != nullptr && m_pHost->LoadMixSetup(path)) {
        m_bLoadedIntoLive = true;
        if (m_pHost->IsMixSaveHold())
            EngineEventLog().LogWarning("Diagnostics: the console runs on the snapshot " + path +
                                        "; the engine's mix setup saves are held until a restart");
    }
    // Printed with every channel, and the file that SaveChannel writes to.
    m_strSnapshotPath = path;
    AskClearLog();
    m_ChannelList.ResetContent();
    m_ChannelList.EnableWindow(FALSE);
    // The items read 1, 2 and so on, while their positions start at 0 and serve directly as
    // channel indexes.
    for (int c = 1; c <= kChannels; ++c) m_ChannelList.AddString(std::to_string(c).c_str());
    m_ChannelList.SetCurSel(0);
    m_ChannelList.EnableWindow(TRUE);
    ReloadChannels(true);
    UpdateLiveWarning();
}

// ShowChannel works on the list's selection, so printing all channels means selecting each in
// turn. Afterwards the last channel is selected and the edit controls show its values.
void CDiagnostics::ReloadChannels(bool all) {
    if (!all) {
        ShowChannel();
        return;
    }
    for (int c = 0; c < kChannels; ++c) {
        m_ChannelList.SetCurSel(c);
        ShowChannel();
    }
}

void CDiagnostics::OnChannelChange() { ShowChannel(); }

// The index is -1 when nothing is selected, so callers check the range before they use it.
int CDiagnostics::SelectedChannel() const { return m_ChannelList.GetCurSel(); }

// Returns -1 for a combo without a selection. The cast requires that the id belongs to a combo
// box.
int CDiagnostics::Item(int id) const { return static_cast<CComboBox*>(GetDlgItem(id))->GetCurSel(); }

void CDiagnostics::Select(int id, int item) { static_cast<CComboBox*>(GetDlgItem(id))->SetCurSel(item); }

bool CDiagnostics::Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }

void CDiagnostics::Check(int id, bool on) { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }

// Copies the channel's fields out of the record, so callers can use them after the callback has
// ended. Without a host, or with a channel out of range, the result is a default ChannelData.
CDiagnostics::ChannelData CDiagnostics::ReadChannel(int channel) {
    ChannelData data;
    if (m_pHost == nullptr || channel < 0 || channel >= kChannels) return data;
    const auto c = static_cast<std::size_t>(channel);
    m_pHost->WithMixSetup([&](MixSetupRecord& record) {
        data.part0 = record.snapshotParts[c][0];
        data.part1 = record.snapshotParts[c][1];
        data.faderLevel = record.mixValues[c][0][0];
        data.routing = record.routing[c];
        data.version = record.version;
    });
    return data;
}

// Prints the selected channel and sets the edit controls along the way. The valid mark is cleared
// first and set again on the last line, so each early return leaves the channel closed to editing
// and to copying.
void CDiagnostics::ShowChannel() {
    const int c = SelectedChannel();
    if (c < 0 || c >= kChannels) return;
    m_ChannelValid[static_cast<std::size_t>(c)] = 0;
    m_Shown = ReadChannel(c);
    const ChannelData& data = m_Shown;

    std::string channelText;
    m_ChannelList.GetLBText(c, channelText);
    AddLogLine(std::string(84, '_'));
    AddLogLine("", true);
    AddLogLine("Snapshot File: " + m_strSnapshotPath + fmt::sprintf(" [MixSetupVer: %d]", data.version));
    AddLogLine("---  SELECTED CHANNEL: " + channelText + "  ---");

    const auto& p0 = data.part0;
    // Without the right length byte the contents mean nothing, so neither lines nor controls are
    // made from them.
    if (p0[kLengthAt] != kPart0Bytes) {
        AddLogLine(kNoValidData);
        return;
    }
    std::copy_n(p0.begin(), m_SwitchCache.size(), m_SwitchCache.begin());
    // Advances only for switches that have a check box. With byte 0 at 0x41, bits 0 and 6 are set
    // and boxes 0 (48V) and 5 (ChPan) get checked.
    int box = IDC_FIRST_SWITCH;
    for (std::size_t byte = 0; byte < 5; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            const char* name = kSwitchNames[byte][bit];
            if (std::string_view(name) == "[N/A]") continue;
            const bool set = (p0[byte] >> bit & 1) != 0;
            AddLogLine(std::string(name) + (set ? "  = \t 1" : "  = \t 0"));
            if (IsBoxedSwitch(name)) Check(box++, set);
        }
    }
    AddLogLine("CH MIC LEVEL  = \t " + std::to_string(p0[5]));
    // The items run from 20 to 70 in steps of 5, so 45 selects item 5. A value between two steps
    // selects the lower one: 47 also gives item 5.
    Select(IDC_MIC_LEVEL, (static_cast<int>(p0[5]) - 20) / 5);
    for (const Selector& s : kSelectors) {
        // The shift is applied before the mask. For DIR, three bits allow 0 to 7 although the
        // combo lists 0 to 5.
        const int value = p0[s.byte] >> s.shift & ((1 << s.bits) - 1);
        AddLogLine(s.label + std::to_string(value));
        Select(s.combo, value);
    }

    std::array<int, 8> nibbles{};
    // Two orders share a byte, the low nibble first: 0x21 in byte 13 means DYN in slot 1 and EQ in
    // slot 2. Nibbles 0 to 3 are the channel order, 4 to 7 the monitor order.
    for (std::size_t i = 0; i < 8; ++i) nibbles[i] = p0[13 + i / 2] >> (i % 2 == 0 ? 0 : 4) & 0x0F;
    // One nibble above 4 rejects all eight, since kOrderNames has no entry for it. The combos go
    // to None and the printout carries on with the pots.
    if (std::any_of(nibbles.begin(), nibbles.end(), [](int n) { return n > 4; })) {
        for (int id = IDC_FIRST_ORDER; id <= IDC_LAST_ORDER; ++id) Select(id, 0);
        AddLogLine("*** CH/MON ORDER INCORRECT !!\t ");
    } else {
        for (int k = 1; k <= 4; ++k) {
            const int n = nibbles[static_cast<std::size_t>(k - 1)];
            // The first order combo's id follows directly on IDC_DIR_SEL, so k from 1 to 4 reaches
            // the channel orders.
            Select(IDC_DIR_SEL + k, n);
            AddLogLine("Ch Order #" + fmt::sprintf("%d  = \t %s", k, kOrderNames[n]));
        }
        for (int k = 1; k <= 4; ++k) {
            const int n = nibbles[static_cast<std::size_t>(k + 3)];
            // For k = 1 this is the fifth order combo, where the monitor slots begin.
            Select(IDC_FIRST_ORDER + 3 + k, n);
            AddLogLine("Mon Order #" + fmt::sprintf("%d  = \t %s", k, kOrderNames[n]));
        }
    }

    const auto& p1 = data.part1;
    // The switches and selectors are already on display at this point, but the channel stays
    // marked as not valid.
    if (p1[kLengthAt] != kPart1Bytes) {
        AddLogLine(kNoValidData, true);
        return;
    }
    AddLogLine("----- POTS -----    [~Min=21/Mid=128/Max=234]");
    for (int i = 0; i < 11; ++i) {
        AddLogLine(kPotLabels[i] + std::to_string(p1[static_cast<std::size_t>(i)]));
        Select(IDC_FIRST_POT + i, static_cast<int>(p1[static_cast<std::size_t>(i)]) - kPotMin);
    }

    // The stored level is in steps of 80 per dB, and the division drops the remainder: 800 gives
    // 10 dB and -1600 gives -20 dB.
    const int db = data.faderLevel / 80;
    // Item 2 (0 dB) is the fallback for a level between the items. A level of 560 prints as 7 dB
    // while the combo shows 0.
    int faderItem = 2;
    for (int i = 0; i < 9; ++i)
        if (kFaderDb[i] == db) faderItem = i;
    Select(IDC_FADER, faderItem);
    const std::string faderText = faderItem == 8 ? "-INF  dB" : fmt::sprintf("%d  dB", db);
    AddLogLine("CH FADER  = \t " + faderText);

    AddLogLine("----- ROUTING -----");
    // Byte 0 holds the channel's 8T bits, byte 1 the mix bits, byte 2 the monitor's 8T bits and
    // byte 3 the two LCR bits.
    const auto& r = data.routing;
    std::string mix = "MIX  = \t ";
    constexpr const char* kMixNames[4] = {"ChL ", "ChR ", "MonL ", "MonR "};
    for (int bit = 0; bit < 4; ++bit) {
        const bool set = (r[1] >> bit & 1) != 0;
        if (set) mix += kMixNames[bit];
        Check(IDC_FIRST_MIX + bit, set);
    }
    AddLogLine(mix);
    std::string lcr = "LCR  = \t ";
    if ((r[3] & 1) != 0) lcr += "ChLCR ";
    if ((r[3] & 2) != 0) lcr += "MonLCR ";
    Check(IDC_CH_LCR, (r[3] & 1) != 0);
    Check(IDC_MON_LCR, (r[3] & 2) != 0);
    AddLogLine(lcr);
    std::string ch8t = "Ch 8T  = \t ";
    std::string mon8t = "Mon 8T  = \t ";
    for (int bit = 0; bit < 8; ++bit) {
        const bool ch = (r[0] >> bit & 1) != 0;
        const bool mon = (r[2] >> bit & 1) != 0;
        if (ch) ch8t += std::to_string(bit + 1) + " ";
        if (mon) mon8t += std::to_string(bit + 1) + " ";
        Check(IDC_FIRST_CH_8T + bit, ch);
        Check(IDC_FIRST_MON_8T + bit, mon);
    }
    AddLogLine(ch8t);
    AddLogLine(mon8t);
    // Reached only when both parts had the right length, which is what OnEdit and OnSaveCopyAll
    // ask for.
    m_ChannelValid[static_cast<std::size_t>(c)] = 1;
}

// Writes the edit controls into the target channel and then saves the file; a target of 255 stands
// for the selected channel. All values are gathered before the callback, which then has just the
// record to change.
void CDiagnostics::SaveChannel(int target) {
    const int s = SelectedChannel();
    const int t = target == 255 ? s : target;
    if (s < 0 || s >= kChannels || t < 0 || t >= kChannels || m_pHost == nullptr) return;
    // The base is the selected channel even when the target is another one. Part bytes without a
    // control, such as 6 to 8, and the MonCut and ChCut bits are therefore copied along with the
    // edited values.
    const ChannelData base = ReadChannel(s);

    // A combo without a selection (a stored value outside its items) keeps the stored field.
    auto field = [this](int id, int stored) { return Item(id) < 0 ? stored : Item(id); };
    std::array<std::uint8_t, 58> p0 = base.part0;
    const auto bits = BoxedSwitchBits();
    for (std::size_t i = 0; i < bits.size(); ++i) {
        // Entry i of the list belongs to check box IDC_FIRST_SWITCH + i, the same pairing that
        // ShowChannel produces with its counter.
        const auto [byte, bit] = bits[i];
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        p0[byte] = Checked(IDC_FIRST_SWITCH + static_cast<int>(i)) ? (p0[byte] | mask) : (p0[byte] & ~mask);
    }
    // Reverses the conversion in ShowChannel: item 5 becomes 20 + 25 = 45.
    if (Item(IDC_MIC_LEVEL) >= 0) p0[5] = static_cast<std::uint8_t>(20 + 5 * Item(IDC_MIC_LEVEL));
    for (const Selector& sel : kSelectors) {
        // Bytes 11 and 12 are put together separately below.
        if (sel.byte >= 11) continue;
        const int mask = ((1 << sel.bits) - 1) << sel.shift;
        const int stored = (p0[sel.byte] & mask) >> sel.shift;
        const int value = field(sel.combo, stored);
        // Replaces one field and keeps its neighbours. Setting AUX4 to 1 in 0xB4 uses the mask
        // 0x30: 0x84 remains, and 0x10 is added to give 0x94.
        p0[sel.byte] = static_cast<std::uint8_t>((p0[sel.byte] & ~mask) | (value << sel.shift & mask));
    }
    // p0[11] is its bits 0-1 and the three selectors (bit 7 clear); p0[12] the DIR selector whole.
    p0[11] = static_cast<std::uint8_t>((p0[11] & 0x03) | (field(1534, p0[11] >> 2 & 3) << 2) |
                                       (field(1535, p0[11] >> 4 & 3) << 4) | (field(1536, p0[11] >> 6 & 1) << 6));
    // The whole stored byte is the fallback, so without a selection it goes back unchanged.
    p0[12] = static_cast<std::uint8_t>(field(IDC_DIR_SEL, p0[12]));
    std::array<int, 8> order{};
    for (int k = 0; k < 8; ++k) {
        const int stored = p0[13 + k / 2] >> (k % 2 == 0 ? 0 : 4) & 0x0F;
        order[static_cast<std::size_t>(k)] = field(IDC_FIRST_ORDER + k, stored);
    }
    // The reverse of the nibble split in ShowChannel: DYN (1) and EQ (2) in the first two slots
    // give 1 + 16 * 2 = 0x21.
    for (int i = 0; i < 4; ++i)
        p0[static_cast<std::size_t>(13 + i)] =
            static_cast<std::uint8_t>(order[static_cast<std::size_t>(2 * i)] + 16 * order[static_cast<std::size_t>(2 * i + 1)]);
    p0[kLengthAt] = kPart0Bytes;

    std::array<std::uint8_t, 58> p1 = base.part1;
    for (int i = 0; i < 11; ++i) {
        const int item = Item(IDC_FIRST_POT + i);
        // A pot stored outside 21 to 234 has no item to select and keeps its stored value.
        if (item >= 0) p1[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(item + kPotMin);
    }
    p1[kLengthAt] = kPart1Bytes;

    const bool allowFader = Checked(IDC_ALLOW_FADER);
    const int faderItem = Item(IDC_FADER);
    // Entries 0 to 3 are the mix boxes, 4 to 11 the channel's 8T, 12 to 19 the monitor's 8T, and
    // 20 and 21 the two LCR boxes.
    std::array<bool, 22> route{};
    for (int bit = 0; bit < 4; ++bit) route[static_cast<std::size_t>(bit)] = Checked(IDC_FIRST_MIX + bit);
    for (int bit = 0; bit < 8; ++bit) {
        route[static_cast<std::size_t>(4 + bit)] = Checked(IDC_FIRST_CH_8T + bit);
        route[static_cast<std::size_t>(12 + bit)] = Checked(IDC_FIRST_MON_8T + bit);
    }
    route[20] = Checked(IDC_CH_LCR);
    route[21] = Checked(IDC_MON_LCR);

    const auto tc = static_cast<std::size_t>(t);
    m_pHost->WithMixSetup([&](MixSetupRecord& record) {
        // The record holds the order twice, here with one byte per slot and in part 0 packed as
        // nibbles, so both have to be written together.
        for (std::size_t k = 0; k < 8; ++k) record.insertOrder[tc][k] = static_cast<std::uint8_t>(order[k]);
        // Only the first 17 bytes and the length byte are replaced; anything between them stays as
        // the target channel had it.
        std::copy_n(p0.begin(), kPart0Bytes, record.snapshotParts[tc][0].begin());
        record.snapshotParts[tc][0][kLengthAt] = kPart0Bytes;
        std::copy_n(p1.begin(), kPart1Bytes, record.snapshotParts[tc][1].begin());
        record.snapshotParts[tc][1][kLengthAt] = kPart1Bytes;
        if (allowFader && faderItem >= 0 && faderItem < static_cast<int>(kFaderLevels.size()))
            record.mixValues[tc][0][0] = kFaderLevels[static_cast<std::size_t>(faderItem)];
        auto& r = record.routing[tc];
        // Changes a single bit, so the upper bits of routing bytes 1 and 3, which have no check
        // box, keep the target's values.
        auto setBit = [](std::uint8_t& byte, int bit, bool on) {
            byte = static_cast<std::uint8_t>(on ? byte | (1u << bit) : byte & ~(1u << bit));
        };
        for (int bit = 0; bit < 4; ++bit) setBit(r[1], bit, route[static_cast<std::size_t>(bit)]);
        for (int bit = 0; bit < 8; ++bit) {
            setBit(r[0], bit, route[static_cast<std::size_t>(4 + bit)]);
            setBit(r[2], bit, route[static_cast<std::size_t>(12 + bit)]);
        }
        setBit(r[3], 0, route[20]);
        setBit(r[3], 1, route[21]);
    });
    // The file is written after every channel, so a copy to all saves it once per channel.
    m_pHost->SaveMixSetup(m_strSnapshotPath);
}

void CDiagnostics::OnSave() {
    SaveChannel(255);
    // Tells OnEdit on leaving that the work is saved, so it offers a reload and not a save.
    m_bSaved = true;
}

// The selected channel is saved first, then the same control values go to each other channel whose
// printout was complete. The selection doesn't change meanwhile, so every call reads the same
// source.
void CDiagnostics::OnSaveCopyAll() {
    m_SaveCopyAllButton.SetWindowText("Saving All...");
    SaveChannel(255);
    const int selected = SelectedChannel();
    for (int i = 0; i < kChannels; ++i)
        if (i != selected && m_ChannelValid[static_cast<std::size_t>(i)] == 1) SaveChannel(i);
    m_SaveCopyAllButton.SetWindowText("Save && Copy To All");
    m_bSavedAll = true;
}

void CDiagnostics::EnableEditControls(bool enable) {
    // The span also contains ids that are no edit controls, and possibly ids without a window,
    // hence both checks.
    for (int id = IDC_MIC_LEVEL; id <= IDC_LAST_EDIT_CONTROL; ++id)
        if (IsEditControl(id))
            if (CWnd* control = GetDlgItem(id); control != nullptr) control->EnableWindow(enable ? TRUE : FALSE);
}

// Switches edit mode on or off for a valid channel. On leaving, it offers to reload what was
// saved, or to save first if nothing was.
void CDiagnostics::OnEdit() {
    const bool wasEditing = m_bEditMode;
    // Both flags are read before they are cleared, so each stay in edit mode starts with a clean
    // record of saves.
    const bool savedAllExit = wasEditing && m_bSavedAll;
    const bool savedExit = wasEditing && m_bSaved;
    m_bSavedAll = m_bSaved = false;
    const int selected = SelectedChannel();
    if (selected >= 0 && selected < kChannels && m_ChannelValid[static_cast<std::size_t>(selected)] == 1) {
        m_bEditMode = !m_bEditMode;
        // Channel list and snapshot button are locked while editing, because SaveChannel takes its
        // source and target from the selection.
        m_ChannelList.EnableWindow(m_bEditMode ? FALSE : TRUE);
        m_SelectSnapshotButton.EnableWindow(m_bEditMode ? FALSE : TRUE);
        m_SaveButton.EnableWindow(m_bEditMode ? TRUE : FALSE);
        m_SaveCopyAllButton.EnableWindow(m_bEditMode ? TRUE : FALSE);
        EnableEditControls(m_bEditMode);
        // Permission to change the fader is withdrawn at every switch and has to be given again
        // for each edit.
        Check(IDC_ALLOW_FADER, false);
    } else {
        AfxMessageBox("Select a valid Snapshot file/channel first !!", MB_OK);
    }
    m_EditButton.SetWindowText(m_bEditMode ? "Exit Edit" : "Edit");
    // The questions below concern leaving edit mode only, so entering it or a refused press ends
    // here.
    if (!wasEditing || m_bEditMode) return;
    if (savedAllExit || savedExit) {
        if (AfxMessageBox("Reload saved/edited snapshot file/channel ?", MB_YESNO) != IDYES) return;
        AskClearLog();
        // After a copy to all every channel may have changed and all are printed again; after a
        // plain save just the selected one is.
        ReloadChannels(savedAllExit);
        return;
    }
    if (AfxMessageBox("Exited before saving snapshot. Save now ?", MB_YESNO) != IDYES) return;
    // The controls are disabled by now but still hold the edited values, so saving works as it
    // does in edit mode.
    SaveChannel(255);
    m_bSaved = true;
    if (AfxMessageBox("Reload snapshot file/channel ?", MB_YESNO) != IDYES) return;
    AskClearLog();
    ShowChannel();
}

// Slots 0 to 3 are the channel order and 4 to 7 the monitor order; 0 means None. The changed slot
// wins over duplicates, gaps close up, and missing processors return to the channel order. From
// 1,2,3,4 a change of slot 0 to 3 gives 3,2,3,4, then 3,2,0,4, then 3,2,4,0 and finally 3,2,4,1.
std::array<int, 8> CDiagnostics::NormaliseOrderItems(std::array<int, 8> order, int changedSlot) {
    if (changedSlot < 0 || changedSlot >= 8) return order;
    const int chosen = order[static_cast<std::size_t>(changedSlot)];
    // The search covers both orders, so a processor chosen for the monitor leaves the channel
    // order. If the choice is None, this loop changes nothing.
    for (int i = 0; i < 8; ++i)
        if (i != changedSlot && order[static_cast<std::size_t>(i)] == chosen) order[static_cast<std::size_t>(i)] = 0;
    // Moves the used slots of one group to the front in their existing sequence and fills the rest
    // with 0.
    auto compact = [&](std::size_t first) {
        std::array<int, 4> kept{};
        std::size_t n = 0;
        for (std::size_t i = first; i < first + 4; ++i)
            if (order[i] != 0) kept[n++] = order[i];
        for (std::size_t i = 0; i < 4; ++i) order[first + i] = kept[i];
    };
    compact(0);
    compact(4);
    // Choosing None in slot 1 of 1,2,3,4 leaves 1,3,4,0 after the compacting, and the missing 2
    // then comes back at the end: 1,3,4,2.
    for (int item = 1; item <= 4; ++item) {
        if (std::find(order.begin(), order.end(), item) != order.end()) continue;
        const auto zero = std::find(order.begin(), order.begin() + 4, 0);
        if (zero != order.begin() + 4) *zero = item;
    }
    return order;
}

void CDiagnostics::NormaliseOrder(int changedSlot) {
    std::array<int, 8> order{};
    // A combo without a selection reports -1 and counts as None.
    for (int k = 0; k < 8; ++k) order[static_cast<std::size_t>(k)] = std::max(0, Item(IDC_FIRST_ORDER + k));
    order = NormaliseOrderItems(order, changedSlot);
    // Setting a selection from code sends no CBN_SELCHANGE, so this doesn't call the handler
    // again.
    for (int k = 0; k < 8; ++k) Select(IDC_FIRST_ORDER + k, order[static_cast<std::size_t>(k)]);
}

void CDiagnostics::OnOrderChange(UINT id) { NormaliseOrder(static_cast<int>(id) - IDC_FIRST_ORDER); }

// --- closing and the lasting warning -------------------------------------------------------------------

void CDiagnostics::OnClose() {
    // Closing only hides the window, so Show can bring it back. The user is told to restart in
    // every case, and in engineer mode is offered to have it done at once.
    if (!m_bEngineerMode) {
        AfxMessageBox("Please restart the Korvane software after Diagnostics exits.", MB_OK);
    } else if (AfxMessageBox("You must restart the Korvane software.\nRestart the Korvane Software now ?", MB_YESNO) ==
               IDYES) {
        if (m_pHost != nullptr) m_pHost->RequestSuiteRestart();
        // Waits a second after the request before the window is hidden.
        platform::Clock::instance().sleep(platform::Clock::Millis(kRestartWaitMs));
    } else {
        AfxMessageBox("Please restart the Korvane software before continuing to use the console !!", MB_OK);
    }
    // The debug log doesn't stay on after the dialog closes. As in OnConsoleDebugLog, the trace
    // object does the switching if there is one.
    if (IsDebugSwitchOn()) {
        if (CDebugTrace* trace = GetDebugTrace(); trace != nullptr)
            trace->TurnOff();
        else
            DebugTraceOff();
    }
    ShowWindow(SW_HIDE);
}

bool CDiagnostics::IsLiveWarningShown() const { return m_bWarningShown; }

// The warning needs both a snapshot taken into the live record and a hold on the mix saves. If
// either ends, the next check takes the text away.
void CDiagnostics::UpdateLiveWarning() {
    const bool show = m_bLoadedIntoLive && m_pHost != nullptr && m_pHost->IsMixSaveHold();
    // Most timer ticks stop here, so the control is touched only when the state changes.
    if (show == m_bWarningShown) return;
    m_bWarningShown = show;
    CWnd* warning = GetDlgItem(IDC_LIVE_WARNING);
    if (warning == nullptr) return;
    warning->SetWindowText(show ? kLiveWarning : "");
    warning->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CDiagnostics::OnTimer(UINT_PTR id) {
    // Other timer ids are just passed on to the base class.
    if (id == kWarningTimer) UpdateLiveWarning();
    CDialog::OnTimer(id);
}

HBRUSH CDiagnostics::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
    // Only the warning's text colour is changed; the background brush remains the one the base
    // class chose.
    if (wnd != nullptr && wnd->GetDlgCtrlID() == IDC_LIVE_WARNING && dc != nullptr) dc->SetTextColor(RGB(200, 0, 0));
    return brush;
}

}  // namespace korvane
