/*
 * Runs a modal dialog in which converter cards are placed under blocks of eight channels and the
 * channel groups are assigned to MADI ports. SetMapping supplies the data and has to come before
 * the dialog opens, because OnInitDialog fills the controls from it. The handlers then edit
 * working copies and call CheckValidity, which updates the status text and the OK button and
 * rebuilds the port matrix. OK keeps the working copies, while Cancel puts back the ones first
 * given. Only the port count is written to the registry here.
 */
#include "deskscreen/pages/settings/Dlg_ReAssign.h"

#include <fmt/printf.h>

#include <algorithm>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/MessageMap.h"

namespace korvane {

namespace {

using D = CDlg_ReAssign;

constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL;
// Item data of the "Select" entry; it lies outside the block numbers 0-7, so it cannot be taken
// for a placement.
constexpr int kSelectData = -1;
// Where the OK button goes, in the dialog's pixels.
const CRect kOkRect(160, 350, 221, 373);

// One card's row: its switch setting, its placement list and its slave text, 16 units below the
// row before.
#define KORVANE_CARD_ROW(c, identity, text, list, slave)                                   \
    LTEXT(text, identity, 40, 36 + (c)*16, 30, 8), COMBOBOX(list, 98, 34 + (c)*16, 60, 120, kList), \
        LTEXT(D::kNotFitted, slave, 182, 36 + (c)*16, 70, 8)
// One port's row of five boxes with consecutive ids: row 3 has FirstMatrixBox + 10 to + 14.
// OnMatrixBox gets port and column back by dividing the offset, so the ids must stay in this order
// without gaps. The captions are replaced by CheckValidity whenever a column is shown.
#define KORVANE_MATRIX_ROW(r)                                                                             \
    LTEXT("#" #r, -1, 14, 173 + ((r)-1) * 13, 14, 8),                                                     \
        AUTOCHECKBOX("1-16", D::FirstMatrixBox + 5 * ((r)-1), 32, 172 + ((r)-1) * 13, 44, 10, WS_DISABLED), \
        AUTOCHECKBOX("17-32", D::FirstMatrixBox + 5 * ((r)-1) + 1, 78, 172 + ((r)-1) * 13, 44, 10, WS_DISABLED), \
        AUTOCHECKBOX("33-48", D::FirstMatrixBox + 5 * ((r)-1) + 2, 124, 172 + ((r)-1) * 13, 44, 10, WS_DISABLED), \
        AUTOCHECKBOX("49-64", D::FirstMatrixBox + 5 * ((r)-1) + 3, 170, 172 + ((r)-1) * 13, 44, 10, WS_DISABLED), \
        AUTOCHECKBOX("Mon >", D::FirstMatrixBox + 5 * ((r)-1) + 4, 216, 172 + ((r)-1) * 13, 44, 10, WS_DISABLED)

constexpr DialogItem kItems[] = {
    LTEXT("FireWire Card with DIP switches set at:\nId1  Id0", -1, 8, 8, 84, 24),
    LTEXT("Is located underneath channels", -1, 98, 8, 76, 24),
    LTEXT("Its associated slave board must be underneath channels", -1, 182, 8, 80, 24),
    KORVANE_CARD_ROW(0, 1176, "0  0", 1168, 1172),
    KORVANE_CARD_ROW(1, 1177, "0  1", 1169, 1173),
    KORVANE_CARD_ROW(2, 1178, "1  0", 1170, 1174),
    KORVANE_CARD_ROW(3, 1179, "1  1", 1171, 1175),
    GROUPBOX("Board Mapping Status", -1, 7, 98, 256, 22),
    LTEXT(D::kIncompleteText, D::StatusText, 16, 108, 200, 8),
    GROUPBOX("Channels to MADI Port Connection Matrix", -1, 7, 124, 256, 102),
    LTEXT("How many MADI Ports are you using on your DAW?", -1, 14, 137, 170, 8),
    COMBOBOX(D::PortCountId, 190, 135, 30, 80, kList | WS_DISABLED, "1\n2\n3\n4"),
    LTEXT("Select which channels are connected to each MADI Port:", -1, 14, 150, 200, 8),
    LTEXT("DAW", -1, 12, 161, 18, 8),
    KORVANE_MATRIX_ROW(1),
    KORVANE_MATRIX_ROW(2),
    KORVANE_MATRIX_ROW(3),
    KORVANE_MATRIX_ROW(4),
    CONTROL("OK", IDOK, WC_BUTTON, BS_PUSHBUTTON, 107, 233, 40, 15),
};
#undef KORVANE_CARD_ROW
#undef KORVANE_MATRIX_ROW

constexpr DialogTemplate kTemplate{D::IDD,
                                   DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   0,
                                   0,
                                   0,
                                   270,
                                   258,
                                   D::kCaption,
                                   "MS Shell Dlg",
                                   8,
                                   kItems};

// Accepts a null pointer and a wrapper without a window, so callers can pass the result of
// GetDlgItem straight on.
void Enable(CWnd* window, bool on) {
    if (window != nullptr && window->GetSafeHwnd() != nullptr) window->EnableWindow(on ? TRUE : FALSE);
}

std::string Range(int first, int last) { return fmt::sprintf("%d-%d", first, last); }

}  // namespace

BEGIN_MESSAGE_MAP(CDlg_ReAssign, CBGKorvaneDialog)
    ON_CONTROL_RANGE(CBN_SELCHANGE, 1168, 1171, &CDlg_ReAssign::OnPlacementChanged)
    ON_CONTROL_RANGE(BN_CLICKED, CDlg_ReAssign::FirstMatrixBox, CDlg_ReAssign::FirstMatrixBox + 19,
                     &CDlg_ReAssign::OnMatrixBox)
    ON_CBN_SELCHANGE(CDlg_ReAssign::PortCountId, &CDlg_ReAssign::OnPortCountChanged)
    ON_WM_TIMER()
    ON_MESSAGE(WM_BITMAPBUTTON, &CDlg_ReAssign::OnBitmapButton)
END_MESSAGE_MAP()

CDlg_ReAssign::CDlg_ReAssign(CWnd* parent) : CBGKorvaneDialog(IDD, parent) { CResources::AddDialog(kTemplate); }

CDlg_ReAssign::~CDlg_ReAssign() = default;

void CDlg_ReAssign::SetMapping(const ConverterSlotTable& table, int channelStrips,
                               const std::array<std::uint8_t, kBuckets>& hasMadi,
                               const std::array<int, kBuckets>& madiPorts) {
    // The second copy is what OnCancel restores.
    m_Slots = m_SlotsIn = table;
    m_nChannelStrips = channelStrips;
    m_HasMadi = hasMadi;
    m_MadiPorts = m_MadiPortsIn = madiPorts;
}

void CDlg_ReAssign::DoDataExchange(CDataExchange* dx) {
    for (int c = 0; c < kCards; ++c) DDX_Control(dx, kPlacementLists[static_cast<std::size_t>(c)], PlacementList(c));
    DDX_Control(dx, PortCountId, m_PortCount);
    // The boxes are bound row by row, so index r * kBuckets + p is port r, column p, the same
    // layout m_Shown uses.
    for (int i = 0; i < kPorts * kBuckets; ++i) DDX_Control(dx, FirstMatrixBox + i, m_Matrix[static_cast<std::size_t>(i)]);
}

BOOL CDlg_ReAssign::OnInitDialog() {
    // The base class goes first: the code below works on the lists and boxes that DoDataExchange
    // binds.
    CBGKorvaneDialog::OnInitDialog();
    // The template's OK gives way to the bitmap button, under the same id.
    if (CWnd* plain = GetDlgItem(IDOK)) plain->DestroyWindow();
    m_OK.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, kOkRect, this, IDOK);
    m_OK.LoadBitmaps(kOkUp, kOkDown, 0, 0, kOkDisabled, kOkUp);

    // A card that is not present has its whole row disabled and gets no entries in its list.
    for (int c = 0; c < kCards; ++c) {
        if (Present(c)) {
            FillPlacement(c);
            continue;
        }
        Enable(GetDlgItem(kIdentityTexts[static_cast<std::size_t>(c)]), false);
        Enable(&PlacementList(c), false);
        CWnd* slave = GetDlgItem(kSlaveTexts[static_cast<std::size_t>(c)]);
        if (slave != nullptr) slave->SetWindowText(kNotFitted);
        Enable(slave, false);
    }

    m_PortCount.SetCurSel(0);
    m_nPortCountRead = 0;
    // The port count list starts disabled in the template and is enabled only if some bucket has
    // MADI. OnOK later takes the enabled state as the sign that the count may be stored.
    if (std::ranges::any_of(m_HasMadi, [](std::uint8_t m) { return m != 0; })) {
        // The registry holds the list's index, not the number of ports: 0 means one port and 3
        // means four.
        int stored = 0;
        CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, kPortCountValue, stored, 0);
        // A stored count outside 1-4 ports shows one port.
        m_nPortCountRead = stored >= 0 && stored < kPorts ? stored : 0;
        m_PortCount.SetCurSel(m_nPortCountRead);
        Enable(&m_PortCount, true);
    }

    for (int r = 0; r < kPorts; ++r) {
        for (int p = 0; p < kBuckets; ++p) {
            CButton& box = MatrixBox(r, p);
            // The template creates the boxes disabled. From here on they stay enabled, and showing
            // or hiding them decides what the operator can click.
            box.EnableWindow(TRUE);
            box.ShowWindow(SW_HIDE);
            box.SetCheck(BST_UNCHECKED);
        }
    }
    // Comes last because it reads the port count's selection and shows matrix boxes that the loop
    // above has just hidden.
    CheckValidity();
    return TRUE;
}

// Offers the blocks that fit the desk and selects the card's present one. "Select" is shown when
// the card's start channel matches no offered block.
void CDlg_ReAssign::FillPlacement(int card) {
    CComboBox& list = PlacementList(card);
    list.ResetContent();
    const bool slave = HasSlave(card);
    CWnd* slaveText = GetDlgItem(kSlaveTexts[static_cast<std::size_t>(card)]);
    bool matched = false;
    for (int i = 0; i < 8; ++i) {
        if (8 * i + 1 >= m_nChannelStrips) continue;
        // A slave sits on the eight channels after its master, so the next block must exist as
        // well. With 48 strips, a card alone can go up to 41-48, while one with a slave stops at
        // 33-40.
        if (slave && 8 * (i + 1) + 1 >= m_nChannelStrips) continue;
        const int item = list.AddString(Range(8 * i + 1, 8 * i + 8).c_str());
        // The block number goes along as item data, which OnPlacementChanged reads instead of
        // relying on the position in the list.
        list.SetItemData(item, static_cast<DWORD_PTR>(i));
        if (8 * i + 1 == MasterStart(card)) {
            list.SetCurSel(item);
            matched = true;
            if (slave && slaveText != nullptr) slaveText->SetWindowText(Range(8 * i + 9, 8 * i + 16));
        }
    }
    // Must stay the last entry, because ResetCard selects it by GetCount() - 1.
    const int select = list.AddString(kSelect);
    list.SetItemData(select, static_cast<DWORD_PTR>(kSelectData));
    if (!matched) list.SetCurSel(select);
}

// Takes a card's place away. A start channel of 0 means not placed, so the mapping stays
// incomplete until the operator chooses again. Setting the selection from code sends no
// CBN_SELCHANGE, so the handler does not run again; the caller has to call CheckValidity itself.
void CDlg_ReAssign::ResetCard(int card) {
    CComboBox& list = PlacementList(card);
    list.SetCurSel(list.GetCount() - 1);  // "Select"
    MasterStart(card) = 0;
    if (HasSlave(card)) m_Slots[static_cast<std::size_t>(2 * card + 1)].startChannel = 0;
    if (CWnd* slave = GetDlgItem(kSlaveTexts[static_cast<std::size_t>(card)])) slave->SetWindowText("");
}

void CDlg_ReAssign::OnPlacementChanged(UINT id) {
    const int card = static_cast<int>(id) - kPlacementLists[0];
    if (card < 0 || card >= kCards) return;
    CComboBox& list = PlacementList(card);
    std::string slaveText = kNotFitted;
    const int item = list.GetCurSel();
    // The cast through a signed type brings "Select" back as -1, and a list without a selection
    // gives the same value.
    const auto block = item < 0 ? kSelectData : static_cast<int>(static_cast<std::intptr_t>(list.GetItemData(item)));
    if (block >= 0 && block < 8) {
        const int start = 8 * block + 1;
        MasterStart(card) = start;
        // Another card whose master or slave board sat on these channels loses its place.
        for (int other = 0; other < kCards; ++other) {
            if (other == card || !Present(other) || MasterStart(other) == 0) continue;
            const bool onMaster = MasterStart(other) == start;
            // Choosing 17-24 (start 17) thus resets a card whose master is at 17, and also one
            // whose master is at 9 with a slave at 17.
            const bool onSlave = HasSlave(other) && MasterStart(other) + 8 == start;
            if (onMaster || onSlave) ResetCard(other);
        }
        if (HasSlave(card)) {
            const int slaveStart = start + 8;
            m_Slots[static_cast<std::size_t>(2 * card + 1)].startChannel = slaveStart;
            slaveText = Range(slaveStart, slaveStart + 7);
            // Testing the other masters is enough here. Another slave on these channels would have
            // its master on this card's own start channel, and the loop above has already reset
            // that card.
            for (int other = 0; other < kCards; ++other) {
                if (other != card && Present(other) && MasterStart(other) == slaveStart) ResetCard(other);
            }
        }
    }
    if (CWnd* slave = GetDlgItem(kSlaveTexts[static_cast<std::size_t>(card)])) slave->SetWindowText(slaveText);
    // Needed after the resets too: a card that just lost its place makes the mapping incomplete
    // again.
    CheckValidity();
}

// Looks at the masters only, since a slave's start channel is set and cleared together with its
// master's. With no card present the mapping counts as valid.
bool CDlg_ReAssign::IsMappingValid() const {
    for (int c = 0; c < kCards; ++c) {
        const ConverterSlot& master = m_Slots[static_cast<std::size_t>(2 * c)];
        if (master.present != 0 && master.startChannel == 0) return false;
    }
    return true;
}

// Gives the index of the last port in use, not the number of ports: 0 stands for one port. A
// missing selection (-1) is raised to 0.
int CDlg_ReAssign::PortsInUse() const {
    const int sel = m_PortCount.GetSafeHwnd() != nullptr ? m_PortCount.GetCurSel() : 0;
    return std::clamp(sel, 0, kPorts - 1);
}

// Brings the dialog in line with the working copies and must run after any change to a placement
// or to the port count. An incomplete mapping blinks the status, disables OK and leaves the matrix
// empty; a complete one has its columns worked out afresh.
void CDlg_ReAssign::CheckValidity() {
    const bool valid = IsMappingValid();
    CWnd* status = GetDlgItem(StatusText);
    if (status != nullptr) status->SetWindowText(valid ? kValidText : kIncompleteText);
    if (!valid) {
        // A value other than 0 means the timer is running, so further changes while still
        // incomplete do not restart it and upset the blinking.
        if (m_nBlink == 0) {
            SetTimer(kBlinkTimer, kBlinkMs);
            m_nBlink = 1;
        }
    } else {
        if (m_nBlink != 0) KillTimer(kBlinkTimer);
        m_nBlink = 0;
        // The blinking may have stopped in its disabled half, which would leave the text grey.
        Enable(status, true);
    }
    m_OK.EnableWindow(valid ? TRUE : FALSE);

    for (CButton& box : m_Matrix) box.ShowWindow(SW_HIDE);
    m_Shown.fill(false);
    // With -1 in all columns, ShowColumnPorts and OnMatrixBox have nothing to act on while the
    // mapping is incomplete.
    m_ColumnBucket.fill(-1);
    m_nColumns = 0;
    if (!valid) return;

    // The buckets' start channels in rising order: every placed bucket, and those with MADI.
    std::vector<int> placed, withMadi;
    std::array<int, kBuckets> slaveStart{};
    for (int b = 0; b < kBuckets; ++b) {
        int start = 0;
        // The buckets below kCards are the cards; the one after them is the monitor, which has a
        // fixed start channel instead of a chosen one.
        if (b < kCards) {
            if (Present(b)) start = MasterStart(b);
            if (HasSlave(b)) slaveStart[static_cast<std::size_t>(b)] = m_Slots[static_cast<std::size_t>(2 * b + 1)].startChannel;
        } else if (m_Slots[kMonitorSlot].present != 0) {
            start = kMonitorStartChannel;
        }
        if (start == 0) continue;
        placed.push_back(start);
        if (m_HasMadi[static_cast<std::size_t>(b)] != 0) withMadi.push_back(start);
    }
    std::ranges::sort(placed);
    std::ranges::sort(withMadi);
    const int rows = PortsInUse();
    for (int p = 0; p < kBuckets; ++p) {
        if (p >= static_cast<int>(placed.size()) || p >= static_cast<int>(withMadi.size())) continue;
        const int start = placed[static_cast<std::size_t>(p)];
        // The column is the bucket its caption names: with cards whose start channels do not
        // rise with their identities, column p is not bucket p, and the port chosen there must
        // go to the channels the operator saw.
        int bucket = kBuckets - 1;
        int slave = 0;
        for (int c = 0; c < kCards; ++c) {
            if (Present(c) && MasterStart(c) == start) {
                bucket = c;
                slave = slaveStart[static_cast<std::size_t>(c)];
            }
        }
        m_ColumnBucket[static_cast<std::size_t>(p)] = bucket;
        // The caption runs to the end of the slave's channels if there is one: start 1 with a
        // slave at 9 gives "1-16 >", without a slave "1-8 >".
        const std::string caption =
            start > 64 ? std::string("Mon >") : fmt::sprintf("%d-%d >", start, (slave != 0 ? slave : start) + 7);
        // The limit is included because rows is the last port's index: with two ports selected it
        // is 1, and rows 0 and 1 are shown.
        for (int r = 0; r <= rows; ++r) {
            CButton& box = MatrixBox(r, p);
            box.SetWindowText(caption);
            box.ShowWindow(SW_SHOW);
            m_Shown[static_cast<std::size_t>(r * kBuckets + p)] = true;
        }
        ++m_nColumns;
    }
    ShowColumnPorts();
}

// Makes the check boxes of a column act like radio buttons by setting all of them from the
// bucket's port. An automatic check box toggles itself when clicked, so this also restores the
// mark when the operator clicks the box already checked.
void CDlg_ReAssign::ShowColumnPorts() {
    for (int p = 0; p < kBuckets; ++p) {
        const int bucket = m_ColumnBucket[static_cast<std::size_t>(p)];
        if (bucket < 0) continue;
        for (int r = 0; r < kPorts; ++r)
            MatrixBox(r, p).SetCheck(m_MadiPorts[static_cast<std::size_t>(bucket)] == r ? BST_CHECKED : BST_UNCHECKED);
    }
}

void CDlg_ReAssign::OnTimer(UINT_PTR id) {
    if (id != kBlinkTimer) return;
    // Toggling the enabled state makes the text alternate between normal and grey.
    if (CWnd* status = GetDlgItem(StatusText)) status->EnableWindow(status->IsWindowEnabled() ? FALSE : TRUE);
    ++m_nBlink;
}

void CDlg_ReAssign::OnMatrixBox(UINT id) {
    const int index = static_cast<int>(id) - FirstMatrixBox;
    if (index < 0 || index >= kPorts * kBuckets) return;
    const int column = index % kBuckets;
    // Offset 12 is column 12 % 5 = 2 and port 12 / 5 = 2, the third row. The column is then
    // translated into its bucket.
    const int bucket = m_ColumnBucket[static_cast<std::size_t>(column)];
    // Each column is on exactly one port: the one clicked last, kept for its bucket (a later
    // placement may move the bucket to another column).
    if (bucket >= 0) m_MadiPorts[static_cast<std::size_t>(bucket)] = index / kBuckets;
    ShowColumnPorts();
}

void CDlg_ReAssign::OnPortCountChanged() {
    // The count is stored at OK: a cancelled dialog writes nothing.
    // Every column shown goes to port #1; the buckets of no column keep their ports.
    for (const int bucket : m_ColumnBucket)
        if (bucket >= 0) m_MadiPorts[static_cast<std::size_t>(bucket)] = 0;
    // Rebuilds the matrix with the new number of rows.
    CheckValidity();
}

LRESULT CDlg_ReAssign::OnBitmapButton(WPARAM, LPARAM button) {
    // The message carries the button's address, so only this dialog's own OK button closes it.
    if (reinterpret_cast<CStaticBitmapButton*>(button) == &m_OK) OnOK();
    return 0;
}

void CDlg_ReAssign::OnOK() {
    // An incomplete mapping is never taken, also not through the Enter key.
    if (!IsMappingValid()) return;
    // Writes only if the list was usable and the choice differs from the one shown at the start.
    if (m_PortCount.IsWindowEnabled() && PortsInUse() != m_nPortCountRead) {
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, kPortCountValue, PortsInUse());
    }
    // The matrix's choices are already each bucket's port (OnMatrixBox).
    if (m_nBlink != 0) KillTimer(kBlinkTimer);
    m_nBlink = 0;
    EndDialog(IDOK);
}

// Puts back both the slots and the ports, so a caller reading them after Cancel finds what it
// passed to SetMapping.
void CDlg_ReAssign::OnCancel() {
    m_Slots = m_SlotsIn;
    m_MadiPorts = m_MadiPortsIn;
    if (m_nBlink != 0) KillTimer(kBlinkTimer);
    m_nBlink = 0;
    EndDialog(IDCANCEL);
}

}  // namespace korvane
