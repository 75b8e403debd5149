/*
 * Lets the user assign MIDI ports to fader buckets, choose the DAW type and set a few console
 * options, held in the registry between sessions. OnInitDialog loads the stored values, replaces
 * out-of-range ports and buckets with fallbacks, fills the lists and keeps a snapshot of the
 * selections in m_Opened. While the dialog is open the list boxes themselves hold the state, and
 * EnableRows and EnableBucketsByPorts grey out what the DAW type, bucket count and port choices
 * rule out. OnOK validates first, then compares with the snapshot, writes the settings and sets
 * m_bRestartNeeded if a port, bucket, interval or DAW type differs. Stored ports and buckets count
 * from zero, while list item 0 of a port list is "None", so conversions run through PortOf and
 * BucketOf.
 */
#include "deskscreen/pages/settings/ConsoleSettings.h"

#include <fmt/printf.h>

#include <algorithm>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/modules/HuiMidiSettings.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/MessageMap.h"

namespace korvane {

namespace {

using C = CConsoleSettings;

// Indexed by zero-based bucket number. The eight entries match the largest count BucketCount can
// return, so filling a list with n names stays inside the array.
constexpr const char* kBucketNames[] = {"1-8", "9-16", "17-24", "25-32", "33-40", "41-48", "49-56", "57-64"};
// The registry holds the index into this table, not the minutes: a stored 2 means "15". Reordering
// or inserting entries would change the meaning of values already stored.
constexpr const char* kIntervals[] = {"5", "10", "15", "20", "25", "30", "40", "50", "60"};
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL;

// Rows are 17 dialog units apart and r counts from 1, so row 1 has its lists at y 54 and row 6 at
// 54 + 5 * 17 = 139. The label has an id of its own because EnableRows greys it together with its
// lists.
#define KORVANE_SERVICES_ROW(r, label, port, bucket)                                                       \
    LTEXT("#" #r, label, 18, 56 + ((r)-1) * 17, 14, 9), COMBOBOX(port, 36, 54 + ((r)-1) * 17, 50, 150, kList), \
        COMBOBOX(bucket, 96, 54 + ((r)-1) * 17, 56, 150, kList)

// WS_GROUP on the first radio button opens the group within which the three auto radio buttons
// clear one another, so they must stay adjacent. Texts with id -1 are never looked up; the MTC
// label has a real id because OnInitDialog may hide it.
constexpr DialogItem kItems[] = {
    // Across the dialog: the three names do not fit in the left column's width.
    GROUPBOX("DAW Settings", -1, 7, 4, 407, 30),
    AUTORADIOBUTTON("Pro Tools", C::ProTools, 14, 16, 52, 10, WS_GROUP),
    AUTORADIOBUTTON("Apple Logic Pro", C::LogicPro, 72, 16, 74, 10),
    AUTORADIOBUTTON("Steinberg Cubase/Nuendo", C::Nuendo, 152, 16, 110, 10),
    GROUPBOX("MIDI Port Setup", -1, 7, 36, 200, 166),
    LTEXT("MIDI Port", -1, 36, 44, 50, 9),
    LTEXT("Bucket/Faders", -1, 96, 44, 56, 9),
    KORVANE_SERVICES_ROW(1, 1009, 1014, 1006),
    KORVANE_SERVICES_ROW(2, 1010, 1015, 1008),
    KORVANE_SERVICES_ROW(3, 1011, 1016, 1012),
    KORVANE_SERVICES_ROW(4, 1019, 1017, 1013),
    KORVANE_SERVICES_ROW(5, 1023, 1018, 1021),
    KORVANE_SERVICES_ROW(6, 1024, 1020, 1022),
    LTEXT("MTC Ethernet MIDI Port", C::MtcLabel, 18, 160, 80, 9),
    COMBOBOX(C::MtcList, 100, 158, 52, 150, kList),
    LTEXT("1 Port can control 1 Bucket  (8 Tracks/Channels).\n\nYou can only use 4 Ports for Pro Tools or 6 for all "
          "other DAWs.  These must be matched in your DAW software. Note: Ports (including MTC) or Buckets cannot be "
          "duplicated.",
          -1, 214, 44, 196, 56),
    LTEXT("Korvane Black buckets/faders below the screen must always be assigned.", -1, 214, 104, 196, 18),
    GROUPBOX("As Was Snapshot", -1, 214, 126, 200, 26),
    LTEXT("As Was Snapshot Every", -1, 222, 138, 80, 9),
    COMBOBOX(C::IntervalList, 304, 136, 40, 150, kList),
    LTEXT("Minutes", -1, 348, 138, 40, 9),
    GROUPBOX("Debug", -1, 214, 156, 200, 30),
    PUSHBUTTON("Console Window", C::ConsoleWindowButton, 222, 168, 80, 14, BS_OWNERDRAW),
    PUSHBUTTON("Console Debug", C::ConsoleDebugButton, 312, 168, 80, 14, BS_OWNERDRAW),
    AUTOCHECKBOX("Disable Fader Banking in Active Faders Mode", C::BankingCheck, 14, 206, 190, 10),
    // Across the dialog: its title does not fit in a column's width.
    GROUPBOX("Q290 Remote Mic Control - Pro Tools Mic Preamps PRE MIDI Port", -1, 7, 218, 407, 31),
    COMBOBOX(C::PreList, 14, 230, 52, 150, kList),
    LTEXT("Control of up to 64 'mic channels'. 1 Pro Tools 'PRE channel' controls 2 racks ('8 mic channels').", -1,
          72, 229, 336, 18),
    PUSHBUTTON("Default", C::DefaultButton, 214, 252, 60, 14, BS_OWNERDRAW),
    PUSHBUTTON("OK", IDOK, 284, 252, 60, 14, BS_OWNERDRAW),
    PUSHBUTTON("Cancel", IDCANCEL, 354, 252, 60, 14, BS_OWNERDRAW),
};
#undef KORVANE_SERVICES_ROW

constexpr DialogTemplate kTemplate{C::IDD,
                                   DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   0,
                                   0,
                                   0,
                                   421,
                                   273,
                                   C::kCaption,
                                   "MS Shell Dlg",
                                   8,
                                   kItems};

// Item 0 is "None" and item p is port p, so a stored port is always the item index minus one.
void FillPorts(CComboBox& list) {
    list.ResetContent();
    list.AddString("None");
    for (int p = 1; p <= C::kPorts; ++p) list.AddString(std::to_string(p).c_str());
}

// Accepts -1 for "None" up to kPorts - 1, which keeps port + 1 a selectable item in a list filled
// by FillPorts.
bool ValidPort(int port) { return port >= -1 && port < C::kPorts; }

// Tolerates a null pointer, as GetDlgItem gives for an id that has no control, and a control
// object not yet attached to a window.
void Enable(CWnd* window, bool on) {
    if (window != nullptr && window->GetSafeHwnd() != nullptr) window->EnableWindow(on ? TRUE : FALSE);
}

}  // namespace

// The numeric ids are the six port lists from the row macro. The bucket, MTC, PRE and interval
// lists have no handler: their selections are simply read when OK is pressed.
BEGIN_MESSAGE_MAP(CConsoleSettings, CBGKorvaneDialog)
    ON_BN_CLICKED(CConsoleSettings::ProTools, &CConsoleSettings::OnProTools)
    ON_BN_CLICKED(CConsoleSettings::LogicPro, &CConsoleSettings::OnLogicPro)
    ON_BN_CLICKED(CConsoleSettings::Nuendo, &CConsoleSettings::OnNuendo)
    ON_CBN_SELCHANGE(1014, &CConsoleSettings::OnPortChanged)
    ON_CBN_SELCHANGE(1015, &CConsoleSettings::OnPortChanged)
    ON_CBN_SELCHANGE(1016, &CConsoleSettings::OnPortChanged)
    ON_CBN_SELCHANGE(1017, &CConsoleSettings::OnPortChanged)
    ON_CBN_SELCHANGE(1018, &CConsoleSettings::OnPortChanged)
    ON_CBN_SELCHANGE(1020, &CConsoleSettings::OnPortChanged)
    ON_BN_CLICKED(CConsoleSettings::DefaultButton, &CConsoleSettings::OnDefault)
    ON_BN_CLICKED(CConsoleSettings::ConsoleWindowButton, &CConsoleSettings::OnConsoleWindow)
    ON_BN_CLICKED(CConsoleSettings::ConsoleDebugButton, &CConsoleSettings::OnConsoleDebug)
END_MESSAGE_MAP()

CConsoleSettings::CConsoleSettings(CWnd* parent) : CBGKorvaneDialog(IDD, parent) { CResources::AddDialog(kTemplate); }

CConsoleSettings::~CConsoleSettings() = default;

// Gives the position of the highest set bit among the low eight, not the number of set bits: 0x0F
// gives 4, and 0x05 gives 3 because the gap at bit 1 still counts. Without any of those bits the
// result is 0.
int CConsoleSettings::BucketCount(std::int32_t faderPanelBits) {
    for (int bit = 7; bit >= 0; --bit)
        if ((faderPanelBits >> bit) & 1) return bit + 1;
    return 0;
}

// Names two consecutive blocks of eight faders starting at f: 17 gives '17-24' and '25-32'.
std::string CConsoleSettings::BlackFadersText(int f) {
    return "Korvane Black DAW faders " + fmt::sprintf("'%d-%d'", f, f + 7) + "and " +
           fmt::sprintf("'%d-%d'", f + 8, f + 15) + " (below the screen) must always be assigned!";
}

void CConsoleSettings::DoDataExchange(CDataExchange* dx) {
    for (int r = 0; r < kRows; ++r) {
        DDX_Control(dx, kPortLists[static_cast<std::size_t>(r)], PortList(r));
        DDX_Control(dx, kBucketLists[static_cast<std::size_t>(r)], BucketList(r));
    }
    DDX_Control(dx, MtcList, m_MtcList);
    DDX_Control(dx, PreList, m_PreList);
    DDX_Control(dx, IntervalList, m_IntervalList);
    DDX_Control(dx, BankingCheck, m_Banking);
    // The order decides which id goes to which m_Buttons element, and the array needs at least as
    // many ids as m_Buttons has elements, since the loop runs to that size.
    const int buttons[] = {IDOK, IDCANCEL, DefaultButton, ConsoleWindowButton, ConsoleDebugButton};
    for (std::size_t i = 0; i < m_Buttons.size(); ++i) DDX_Control(dx, buttons[i], m_Buttons[i]);
}

BOOL CConsoleSettings::OnInitDialog() {
    CBGKorvaneDialog::OnInitDialog();
    for (CColourButton& button : m_Buttons) {
        button.SetColours(kButtonText, kButtonFace);
        button.SetFontSize(-1, TRUE, FALSE);
    }
    m_bRestartNeeded = false;
    CConsoleConfig().Read(true);
    // Taken once per opening; EnableRows and OnDefault later work from m_nBuckets, which must
    // therefore be set before either runs.
    m_nBuckets = BucketCount(GetConsoleConfiguration().KorvaneFaderPanelBits);
    const int n = m_nBuckets;

    CLocalMachineRegistryObject machine;
    CCurrentUserRegistryObject user;
    machine.ReadInt(SuiteRegistryKey, DawTypeValueName, m_nDawType, DawTypeDefault);
    // Type 1 is Logic Pro and 2 is Nuendo; other values check Pro Tools.
    const int checked = m_nDawType == 1 ? LogicPro : m_nDawType == 2 ? Nuendo : ProTools;
    for (const int radio : {ProTools, LogicPro, Nuendo})
        if (auto* button = static_cast<CButton*>(GetDlgItem(radio))) button->SetCheck(radio == checked ? BST_CHECKED : BST_UNCHECKED);
    int consoleType = ConsoleTypeSettingsDefault;
    user.ReadInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, consoleType, ConsoleTypeSettingsDefault);
    m_bBlackConsole = consoleType == 1;

    for (int r = 0; r < kRows; ++r) {
        // Only rows 0 to n are filled: one for each bucket and one more for "Master". With n = 4
        // that is five rows, each offering four fader ranges plus "Master" as item 4. Lists of
        // later rows stay empty, so selecting in them leaves no selection and GetCurSel returns
        // -1.
        if (r + 1 > n + 1) continue;
        CComboBox& buckets = BucketList(r);
        buckets.ResetContent();
        for (int b = 0; b < n; ++b) buckets.AddString(kBucketNames[b]);
        buckets.AddString("Master");
        FillPorts(PortList(r));
    }
    EnableRows();

    HuiMidiSettings settings;
    for (int r = 0; r < kRows; ++r) {
        int port = settings.GetMidiChannel(r);
        int bucket = HuiMidiSettings::kUnset;
        // A row without a port does not keep its stored bucket; the bucket is read, or defaulted,
        // only when a port is stored.
        if (port == HuiMidiSettings::kUnset) {
            settings.SetBucket(r, HuiMidiSettings::kUnset);
        } else {
            bucket = settings.GetStoredBucket(r);
            if (bucket == HuiMidiSettings::kUnset) bucket = HuiMidiBucketDefault(r);
        }
        // An out-of-range port is corrected in the settings too, not just on screen: the first row
        // falls back to 0, shown as "1", the others to "None".
        if (!ValidPort(port)) {
            port = r == 0 ? 0 : HuiMidiSettings::kUnset;
            settings.SetMidiChannel(r, port);
        }
        PortList(r).SetCurSel(port + 1);
        // Tested before the 0 to 7 range check, because the master bucket is selected by position,
        // as the last item, and not by its stored number.
        if (bucket == HuiMidiSettings::kMasterBucket) {
            BucketList(r).SetCurSel(BucketList(r).GetCount() - 1);
        } else if (bucket < 0 || bucket > 7) {
            bucket = r == 0 ? n : r;
            settings.SetBucket(r, bucket);
            BucketList(r).SetCurSel(bucket);
        } else {
            BucketList(r).SetCurSel(bucket);
        }
    }
    // The rows the DAW type leaves out show "None" whatever was stored; a row without a port has
    // no bucket to choose.
    EnableRows();
    // EnableRows turns on the bucket list of an active row without looking at its port, so this
    // pass has to come after it.
    for (int r = 0; r < kRows; ++r)
        if (PortList(r).GetCurSel() <= 0) Enable(&BucketList(r), false);

    // The MTC and PRE ports: "None" and "1" to "20", so -1 to 19 (a stored 20 would select nothing).
    FillPorts(m_MtcList);
    FillPorts(m_PreList);
    int mtc = settings.GetMtcChannel();
    // The fallback 3 shows as "4" in the list and is written back at once, so it remains even if
    // the dialog is then cancelled.
    if (!ValidPort(mtc)) {
        mtc = 3;
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, mtc);
    }
    m_MtcList.SetCurSel(mtc + 1);
    // On this console type the MTC list is hidden but keeps its selection, which CheckShared and
    // OnOK still read.
    if (m_bBlackConsole) {
        m_MtcList.ShowWindow(SW_HIDE);
        if (CWnd* label = GetDlgItem(MtcLabel)) label->ShowWindow(SW_HIDE);
    }
    int pre = HuiMidiSettings::kDefaultMtcPort;
    machine.ReadInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, pre, HuiMidiSettings::kDefaultMtcPort);
    if (!ValidPort(pre)) {
        pre = -1;
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, pre);
    }
    m_PreList.SetCurSel(pre + 1);

    m_IntervalList.ResetContent();
    for (const char* minutes : kIntervals) m_IntervalList.AddString(minutes);
    int interval = kIntervalDefault;
    user.ReadInt(SuiteRegistryKey, kIntervalValue, interval, kIntervalDefault);
    m_IntervalList.SetCurSel(interval);

    // The snapshot holds list items, not port numbers, and is taken after the fallbacks and the
    // second EnableRows, so those adjustments do not look like edits by the user.
    for (int r = 0; r < kRows; ++r) {
        m_Opened.ports[static_cast<std::size_t>(r)] = PortList(r).GetCurSel();
        m_Opened.buckets[static_cast<std::size_t>(r)] = BucketList(r).GetCurSel();
    }
    m_Opened.mtc = m_MtcList.GetCurSel();
    m_Opened.pre = m_PreList.GetCurSel();
    m_Opened.interval = m_IntervalList.GetCurSel();
    m_Opened.dawType = m_nDawType;

    int banking = 1;
    user.ReadInt(SuiteRegistryKey, kBankingValue, banking, 1);
    m_bBanking = banking != 0;
    m_Banking.SetCheck(m_bBanking ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// A row is on if its index is at most the bucket count and, for Pro Tools (type 0), at most 3.
// With n = 5, Logic Pro gets rows 0 to 5 but Pro Tools only 0 to 3. Rows that are off drop to
// "None", so a port chosen there is lost when the type changes and does not return on switching
// back.
void CConsoleSettings::EnableRows() {
    const int n = m_nBuckets;
    for (int i = 0; i < kRows; ++i) {
        const bool rowOn = i <= n && (m_nDawType == 1 || m_nDawType == 2 || (m_nDawType == 0 && i <= 3));
        CWnd* label = GetDlgItem(kRowLabels[static_cast<std::size_t>(i)]);
        if (rowOn) {
            Enable(&PortList(i), true);
            Enable(label, true);
            Enable(&BucketList(i), n > 0 || i == 0);
        } else {
            PortList(i).SetCurSel(0);
            Enable(&PortList(i), false);
            Enable(&BucketList(i), false);
            Enable(label, false);
        }
    }
}

// Both "None" (item 0) and no selection (-1) disable the bucket list.
void CConsoleSettings::EnableBucketsByPorts() {
    for (int r = 0; r < kRows; ++r) Enable(&BucketList(r), PortList(r).GetCurSel() > 0);
}

// The type is written at OK only, so Cancel leaves the bridge the engine starts as it was.
void CConsoleSettings::OnDawType(int type) {
    m_nDawType = type;
    EnableRows();
}

void CConsoleSettings::OnPortChanged() { EnableBucketsByPorts(); }

void CConsoleSettings::OnConsoleWindow() {
    ::korvane::PostMessage(HWND_BROADCAST, RegisterWindowMessage(MessageName::msgShowHideAssign), 1, 0);
}

void CConsoleSettings::OnConsoleDebug() {
    ::korvane::PostMessage(HWND_BROADCAST, RegisterWindowMessage(MessageName::msgShowHideAssign), 2, 0);
}

// Pairs bucket i with port i + 1 and puts "Master" on the row after the last bucket. With n = 4,
// rows 0 to 3 get ports "1" to "4", row 4 gets "Master" on "5", and MTC gets item 6, port "6". The
// PRE port, interval and DAW type stay as chosen, and nothing is stored until OK.
void CConsoleSettings::OnDefault() {
    const int n = m_nBuckets;
    for (int i = 0; i < kRows; ++i) {
        if (i < n) {
            BucketList(i).SetCurSel(i);
            PortList(i).SetCurSel(i + 1);
        } else if (i == n) {
            BucketList(i).SetCurSel(n);
            PortList(i).SetCurSel(n + 1);
        }
    }
    // Pro Tools uses only the first four rows, so ports the loop gave to the last two are taken
    // back.
    if (m_nDawType == 0) {
        PortList(4).SetCurSel(0);
        PortList(5).SetCurSel(0);
    }
    m_MtcList.SetCurSel(m_bBlackConsole ? 0 : n + 2);
    // Setting a selection from code sends no CBN_SELCHANGE, so OnPortChanged does not run and the
    // bucket lists must be refreshed here.
    EnableBucketsByPorts();
}

// Turns a list item into the stored port: "5" is item 5 and gives 4, while "None" and no selection
// both give -1.
int CConsoleSettings::PortOf(const CComboBox& list) {
    const int item = list.GetCurSel();
    return item < 0 ? -1 : item - 1;
}

int CConsoleSettings::BucketOf(const CComboBox& list) {
    const int item = list.GetCurSel();
    // Must precede the comparison below: in an empty list the count minus one is also -1, so a
    // missing selection would pass for "Master".
    if (item < 0) return -1;
    return item == list.GetCount() - 1 ? HuiMidiSettings::kMasterBucket : item;
}

// Returns false if two of the ports in use, MTC and PRE included, are equal, or if two rows with a
// port share a bucket. "None" may occur any number of times, since -1 is filtered out before the
// comparisons. A row without a port is skipped entirely, so its bucket may repeat another row's.
bool CConsoleSettings::CheckShared() {
    const int mtc = PortOf(m_MtcList);
    const int pre = PortOf(m_PreList);
    if (mtc >= 0 && pre >= 0 && mtc == pre) return false;
    std::vector<int> ports;
    std::vector<int> buckets;
    for (int r = 0; r < kRows; ++r) {
        const int port = PortOf(PortList(r));
        if (port < 0) continue;
        const bool hasBucket = BucketList(r).GetCurSel() >= 0;
        const int bucket = BucketOf(BucketList(r));
        if (hasBucket && std::find(buckets.begin(), buckets.end(), bucket) != buckets.end()) return false;
        if (port == mtc || port == pre || std::find(ports.begin(), ports.end(), port) != ports.end()) return false;
        ports.push_back(port);
        if (hasBucket) buckets.push_back(bucket);
    }
    return true;
}

// Applies to the Black console only. The first DAW fader counts from 1, so f / 8 gives its
// zero-based bucket: 17 gives 2 ("17-24"), and bucket 3 ("25-32") is required as well. The two may
// sit on any rows in any order.
bool CConsoleSettings::CheckBlackFaders() {
    if (!m_bBlackConsole) return true;
    int f = FirstDawFaderDefault;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, FirstDawFaderValueName, f, FirstDawFaderDefault);
    const int b = f / 8;
    bool first = false;
    bool second = false;
    for (int r = 0; r < kRows; ++r) {
        // A greyed bucket list can still show a selection, but it does not count as an assignment.
        if (!BucketList(r).IsWindowEnabled()) continue;
        const int bucket = BucketOf(BucketList(r));
        first = first || bucket == b;
        second = second || bucket == b + 1;
    }
    if (first && second) return true;
    ScreenMessageBox(this, BlackFadersText(f), kErrorCaption, MB_OK, kErrorIcon);
    return false;
}

// Both checks come before the first write, so a rejected choice leaves the dialog open and the
// stored settings untouched.
void CConsoleSettings::OnOK() {
    SetForegroundWindow();
    if (!CheckShared()) {
        ScreenMessageBox(this, kShareText, kErrorCaption, MB_OK, kErrorIcon);
        return;
    }
    if (!CheckBlackFaders()) return;

    bool changed = m_IntervalList.GetCurSel() != m_Opened.interval || m_MtcList.GetCurSel() != m_Opened.mtc ||
                   m_PreList.GetCurSel() != m_Opened.pre || m_nDawType != m_Opened.dawType;
    for (int r = 0; r < kRows; ++r) {
        changed = changed || PortList(r).GetCurSel() != m_Opened.ports[static_cast<std::size_t>(r)] ||
                  BucketList(r).GetCurSel() != m_Opened.buckets[static_cast<std::size_t>(r)];
    }
    HuiMidiSettings settings;
    for (int r = 0; r < kRows; ++r) {
        const int port = PortOf(PortList(r));
        const int bucket = PortList(r).GetCurSel() < 0 ? -1 : BucketOf(BucketList(r));
        // Also compares with the stored port, which must be read before SetMidiChannel replaces
        // it. The snapshot alone would miss a row that held a port in the settings but was shown
        // as "None" from the start because the DAW type leaves it out.
        if (port != settings.GetMidiChannel(r)) changed = true;
        settings.SetMidiChannel(r, port);
        settings.SetBucket(r, bucket);
    }
    CLocalMachineRegistryObject machine;
    machine.WriteInt(SuiteRegistryKey, DawTypeValueName, m_nDawType);
    machine.WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, PortOf(m_MtcList));
    machine.WriteInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, PortOf(m_PreList));
    CCurrentUserRegistryObject user;
    // Writes the item index, matching how OnInitDialog selects it; with nothing selected the
    // stored value is kept.
    if (m_IntervalList.GetCurSel() >= 0) user.WriteInt(SuiteRegistryKey, kIntervalValue, m_IntervalList.GetCurSel());
    user.WriteInt(SuiteRegistryKey, kDebugValue, 0);
    m_bBanking = m_Banking.GetCheck() == BST_CHECKED;
    // The banking choice is saved but does not count towards changed, so toggling it alone asks
    // for no restart.
    user.WriteInt(SuiteRegistryKey, kBankingValue, m_bBanking ? 1 : 0);
    m_bRestartNeeded = changed;
    EndDialog(IDOK);
}

// Discards the selections by not writing them. Fallback values that OnInitDialog stored for the
// MTC and PRE ports are not rolled back.
void CConsoleSettings::OnCancel() {
    m_bRestartNeeded = false;
    EndDialog(IDCANCEL);
}

}  // namespace korvane
