/*
 * Drives the engine's snapshot recall by hand from two lists and a few buttons. The chosen list
 * entry is turned into a snapshot path by PathOfEntry, which relies on the channel count stored
 * when the lists were filled. OnPathChange starts or stops the recall on that path, and StepPot
 * changes one value and forwards it to the screen. A timer keeps the button's caption in step with
 * the engine's mode, and closing the window ends recall mode.
 */
#include "deskengine/dialogs/RecallTestDlg.h"

#include <fmt/printf.h>

#include <algorithm>

#include "common/wire/DeskRecords.h"
#include "deskengine/shell/EngineDialogHost.h"
#include "deskengine/engine/SnapshotStore.h"
#include "framework/drawing/Resources.h"

namespace korvane {

namespace {

using R = CRecallTestDlg;

constexpr std::int32_t kLiveValueAction = 5;
// Rev strips take the paths from 64 up, so this is also the limit on the number of channels: a
// 65th would share its path with Rev 1.
constexpr int kFirstRevPath = 64;
constexpr int kRevStrips = 4;

constexpr DialogItem kItems[] = {
    LTEXT("Channel / Panel", IDC_STATIC, 7, 9, 56, 8),
    COMBOBOX(R::IDC_PATH, 66, 7, 70, 160, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
    PUSHBUTTON("Start", R::IDC_RUN, 142, 6, 50, 14),
    LTEXT("Pot", IDC_STATIC, 7, 29, 56, 8),
    COMBOBOX(R::IDC_POT, 66, 27, 70, 120, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
    PUSHBUTTON("<", R::IDC_POT_DOWN, 142, 26, 24, 14),
    PUSHBUTTON(">", R::IDC_POT_UP, 168, 26, 24, 14),
    DEFPUSHBUTTON("Exit", IDOK, 142, 48, 50, 14),
};

constexpr DialogTemplate kDialog{CRecallTestDlg::IDD,
                                 DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                 0,
                                 0,
                                 0,
                                 200,
                                 69,
                                 "Recall",
                                 "MS Shell Dlg",
                                 8,
                                 kItems};

void RegisterResources() {
    static const bool once = [] {
        CResources::AddDialog(kDialog);
        return true;
    }();
    (void)once;
}

}  // namespace

BEGIN_MESSAGE_MAP(CRecallTestDlg, CDialog)
    ON_CBN_SELCHANGE(CRecallTestDlg::IDC_PATH, &CRecallTestDlg::OnPathChange)
    ON_BN_CLICKED(CRecallTestDlg::IDC_RUN, &CRecallTestDlg::OnPathChange)
    ON_BN_CLICKED(CRecallTestDlg::IDC_POT_UP, &CRecallTestDlg::OnPotUp)
    ON_BN_CLICKED(CRecallTestDlg::IDC_POT_DOWN, &CRecallTestDlg::OnPotDown)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CRecallTestDlg::CRecallTestDlg(CEngineRoot* root, CWnd* parent)
    : CDialog(IDD, parent), m_pOwnedHost(std::make_unique<CEngineDialogHost>(root)), m_pHost(m_pOwnedHost.get()) {
    RegisterResources();
}

CRecallTestDlg::CRecallTestDlg(DialogEngineHost* host, CWnd* parent) : CDialog(IDD, parent), m_pHost(host) {
    RegisterResources();
}

CRecallTestDlg::~CRecallTestDlg() = default;

BOOL CRecallTestDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The list members must be attached to their controls before the entries are added through
    // them.
    m_PathList.SubclassDlgItem(IDC_PATH, this);
    m_PotList.SubclassDlgItem(IDC_POT, this);
    // Never more channel entries than channel strips.
    m_nChannels = m_pHost != nullptr ? std::clamp(m_pHost->GetChannelCount(), 0, kFirstRevPath) : 0;
    // The order of these entries is what PathOfEntry decodes: channels, Rev strips, then the
    // monitor. Without a host there are no channels and the list begins with Rev 1.
    for (int c = 1; c <= m_nChannels; ++c) m_PathList.AddString(fmt::sprintf("Chan %d", c).c_str());
    for (int r = 1; r <= kRevStrips; ++r) m_PathList.AddString(fmt::sprintf("Rev %d", r).c_str());
    m_PathList.AddString("Monitor");
    for (int p = 1; p <= kPots; ++p) m_PotList.AddString(fmt::sprintf("Pot %d", p).c_str());
    m_PathList.SetCurSel(0);
    m_PotList.SetCurSel(0);
    SetTimer(kTimer, kTimerMs);
    return TRUE;
}

// With 48 channels, entries 0 to 47 are their own paths, entry 49 ("Rev 2") gives 64 + 49 - 48 =
// 65, and entry 52 is the monitor. No selection or an entry past the monitor gives -1.
int CRecallTestDlg::PathOfEntry(int entry) const {
    if (entry < 0) return -1;
    if (entry < m_nChannels) return entry;
    if (entry < m_nChannels + kRevStrips) return kFirstRevPath + entry - m_nChannels;
    if (entry == m_nChannels + kRevStrips) return CSnapshotStore::kMonitorPath;
    return -1;
}

// Serves both the list and the Start button. If recall is already running on the chosen path it is
// stopped; otherwise it starts there, or moves there from another path.
void CRecallTestDlg::OnPathChange() {
    const int path = PathOfEntry(m_PathList.GetCurSel());
    if (path < 0 || m_pHost == nullptr) return;
    if (m_pHost->GetSnapshotMode() == CSnapshotStore::enSSRecallMode && m_pHost->GetRecallPath() == path)
        m_pHost->SelectRecallPath(-1, false);
    else
        m_pHost->SelectRecallPath(path, true);
}

void CRecallTestDlg::StepPot(bool up) {
    const int path = PathOfEntry(m_PathList.GetCurSel());
    const int pot = m_PotList.GetCurSel();
    if (path < 0 || pot < 0 || m_pHost == nullptr) return;
    const std::optional<std::uint8_t> value = m_pHost->StepRecallValue(pot, up);
    // With no value returned, neither the caption nor the screen is touched.
    if (!value) return;
    // Path and pot are shown counted from zero: "Chan 3" with "Pot 2" at value 90 reads "Path:2
    // Pot:1 Val:90".
    SetWindowText(fmt::sprintf("Path:%d Pot:%d Val:%d", path, pot, *value));
    RecallCommandMessage message;
    message.action = kLiveValueAction;
    message.data = {static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(pot), *value, 0};
    m_pHost->SendToScreen(message.encode());
}

void CRecallTestDlg::OnPotUp() { StepPot(true); }

void CRecallTestDlg::OnPotDown() { StepPot(false); }

void CRecallTestDlg::OnTimer(UINT_PTR id) {
    // The mode is polled, so the caption also follows a recall that was started or ended outside
    // this dialog.
    if (id == kTimer && m_pHost != nullptr)
        SetDlgItemText(IDC_RUN, m_pHost->GetSnapshotMode() == CSnapshotStore::enSSRecallMode ? "Running" : "Start");
    CDialog::OnTimer(id);
}

void CRecallTestDlg::OnDestroy() {
    // Only the mode is checked, not the path, so a recall on a path other than the selected one is
    // ended as well.
    if (m_pHost != nullptr && m_pHost->GetSnapshotMode() == CSnapshotStore::enSSRecallMode)
        m_pHost->SelectRecallPath(-1, false);
    CDialog::OnDestroy();
}

}  // namespace korvane
