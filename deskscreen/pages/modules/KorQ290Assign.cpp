/*
 * Runs a modal dialog in which sixteen combo boxes hand out channel blocks, from a static template
 * through to the stored result. The constructor registers the template under the id it gives the
 * base class, and OnInitDialog turns m_nBlocks and m_Assignments into list entries and selections.
 * A list index is also the block number, so nothing is translated on the way back. OnOkButton
 * reads the selections, has FindSharedBlock check them, and writes m_Assignments only when no
 * block is taken twice.
 */
#include "deskscreen/pages/modules/KorQ290Assign.h"

#include <fmt/printf.h>

#include <algorithm>

#include <string>

#include "deskscreen/widgets/ScreenMessageBox.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/MessageMap.h"

namespace korvane {

namespace {

// Rows are 14 units apart: row 16 has its combo at 19 + 15 * 14 = 229, just above the buttons at
// 247. The combo height of 120 is that of the dropped-down list, not of the closed box.
#define KORVANE_RACK_ROW(n)                                                                                  \
    LTEXT(#n, -1, 43, 21 + ((n)-1) * 14, 12, 8),                                                            \
        COMBOBOX(CKorQ290Assign::kFirstCombo + (n)-1, 59, 19 + ((n)-1) * 14, 46, 120, CBS_DROPDOWNLIST | WS_VSCROLL)

constexpr DialogItem kItems[] = {
    LTEXT("Q290 Rack", -1, 17, 6, 40, 8),
    LTEXT("Korvane Channels", -1, 59, 6, 62, 8),
    KORVANE_RACK_ROW(1),  KORVANE_RACK_ROW(2),  KORVANE_RACK_ROW(3),  KORVANE_RACK_ROW(4),
    KORVANE_RACK_ROW(5),  KORVANE_RACK_ROW(6),  KORVANE_RACK_ROW(7),  KORVANE_RACK_ROW(8),
    KORVANE_RACK_ROW(9),  KORVANE_RACK_ROW(10), KORVANE_RACK_ROW(11), KORVANE_RACK_ROW(12),
    KORVANE_RACK_ROW(13), KORVANE_RACK_ROW(14), KORVANE_RACK_ROW(15), KORVANE_RACK_ROW(16),
    PUSHBUTTON("OK", CKorQ290Assign::kOkButton, 19, 247, 36, 13, BS_OWNERDRAW),
    PUSHBUTTON("Cancel", CKorQ290Assign::kCancelButton, 68, 247, 36, 13, BS_OWNERDRAW),
};
#undef KORVANE_RACK_ROW

constexpr DialogTemplate kTemplate{CKorQ290Assign::IDD,
                                   DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   0,
                                   0,
                                   0,
                                   129,
                                   265,
                                   CKorQ290Assign::kCaption,
                                   "MS Shell Dlg",
                                   8,
                                   kItems};

}  // namespace

// The buttons carry ids of their own instead of IDOK and IDCANCEL, so their clicks do not end up
// in the empty OnOK and OnCancel overrides.
BEGIN_MESSAGE_MAP(CKorQ290Assign, CBGKorvaneDialog)
    ON_BN_CLICKED(CKorQ290Assign::kOkButton, &CKorQ290Assign::OnOkButton)
    ON_BN_CLICKED(CKorQ290Assign::kCancelButton, &CKorQ290Assign::OnCancelButton)
END_MESSAGE_MAP()

CKorQ290Assign::CKorQ290Assign(CWnd* parent) : CBGKorvaneDialog(IDD, parent) { CResources::AddDialog(kTemplate); }

CKorQ290Assign::~CKorQ290Assign() = default;

void CKorQ290Assign::DoDataExchange(CDataExchange* dx) {
    for (int rack = 0; rack < kRacks; ++rack) DDX_Control(dx, kFirstCombo + rack, Combo(rack));
    DDX_Control(dx, kOkButton, m_Ok);
    DDX_Control(dx, kCancelButton, m_Cancel);
}

BOOL CKorQ290Assign::OnInitDialog() {
    // Has to come first, since the combos and buttons used below must be bound to their controls
    // by then.
    CBGKorvaneDialog::OnInitDialog();
    for (CColourButton* button : {&m_Ok, &m_Cancel}) {
        button->SetColours(RGB(49, 56, 57), RGB(181, 200, 214));
        button->SetFontSize(-1, TRUE, FALSE);
    }
    const int blocks = std::max(0, m_nBlocks);
    for (int rack = 0; rack < kRacks; ++rack) {
        CComboBox& combo = Combo(rack);
        combo.ResetContent();
        combo.AddString("None");
        // The style has no CBS_SORT, so entries keep this order and block k lands at index k: k =
        // 3 gives "9 - 12" at index 3.
        for (int k = 1; k <= blocks; ++k) combo.AddString(fmt::sprintf("%d - %d", 4 * k - 3, 4 * k).c_str());
        const int assignment = m_Assignments[static_cast<std::size_t>(rack)];
        // An assignment beyond the block count shows as "None", and OK then stores it as 0.
        combo.SetCurSel(assignment <= blocks ? assignment : 0);
    }
    return TRUE;
}

std::optional<std::pair<int, int>> CKorQ290Assign::FindSharedBlock(const std::array<int, kRacks>& selections) {
    for (int i = 0; i < kRacks; ++i) {
        // Skips "None" (0) and an empty selection (-1), so many racks may stay unassigned.
        if (selections[static_cast<std::size_t>(i)] <= 0) continue;
        for (int j = i + 1; j < kRacks; ++j)
            if (selections[static_cast<std::size_t>(j)] == selections[static_cast<std::size_t>(i)])
                return std::make_pair(i, j);
    }
    return std::nullopt;
}

std::string CKorQ290Assign::ShareText(int a, int b) {
    return fmt::sprintf(
        "Q290 racks cannot share the same Korvane channels.\r\nPlease re-assign racks %d and %d to unique channels.",
        a + 1, b + 1);
}

void CKorQ290Assign::OnOkButton() {
    std::array<int, kRacks> selections{};
    // All selections are gathered and checked before any is stored, so a refusal leaves
    // m_Assignments untouched and the dialog open.
    for (int rack = 0; rack < kRacks; ++rack) selections[static_cast<std::size_t>(rack)] = Combo(rack).GetCurSel();
    if (const auto shared = FindSharedBlock(selections)) {
        ScreenMessageBox(this, ShareText(shared->first, shared->second), kShareCaption, MB_OK, kShareIcon);
        return;
    }
    for (int rack = 0; rack < kRacks; ++rack) {
        const int selection = selections[static_cast<std::size_t>(rack)];
        // A combo without a selection returns -1, which would become 255 in the byte; it is stored
        // as 0.
        m_Assignments[static_cast<std::size_t>(rack)] = static_cast<std::uint8_t>(selection > 0 ? selection : 0);
    }
    EndDialog(IDOK);
}

void CKorQ290Assign::OnCancelButton() { EndDialog(IDCANCEL); }

}  // namespace korvane
