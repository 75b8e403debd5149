/*
 * Keeps the Save button in step with the name field and hands the result back through m_strName
 * and m_nSetAsCustom. OnInitDialog puts the preset name in the field, OnNameChange then follows
 * the typing, and a click on the bitmap button arrives in OnBitmapButton, which ends the dialog
 * through OnOK.
 */
#include "deskscreen/pages/filing/SaveSnapshotDlg.h"

#include "deskscreen/res/DialogIds.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CSaveSnapshotDlg, CKorvaneDialog)
    ON_EN_CHANGE(res::IDC_SNAPSHOT_NAME, &CSaveSnapshotDlg::OnNameChange)
    ON_BN_CLICKED(res::IDC_SET_AS_CUSTOM, &CSaveSnapshotDlg::OnSetAsCustom)
    ON_BN_CLICKED(res::IDC_SNAPSHOT_SAVE, &CSaveSnapshotDlg::OnSaveClicked)
END_MESSAGE_MAP()

CSaveSnapshotDlg::CSaveSnapshotDlg(CWnd* parent) : CKorvaneDialog(kTemplateId, parent) {}

CSaveSnapshotDlg::~CSaveSnapshotDlg() = default;

BOOL CSaveSnapshotDlg::OnInitDialog() {
    CKorvaneDialog::OnInitDialog();
    SetCaption("Save Snapshot");
    m_chkSetAsCustom.SubclassDlgItem(res::IDC_SET_AS_CUSTOM, this);
    m_edtName.SubclassDlgItem(res::IDC_SNAPSHOT_NAME, this);
    m_chkSetAsCustom.SetWindowText("Set As Custom");
    m_chkSetAsCustom.EnableWindow(TRUE);
    CRect r;
    // The template's own control only marks the place: the bitmap button is created at its top
    // left corner, 53 by 21 pixels.
    if (CWnd* marker = GetDlgItem(res::IDC_SNAPSHOT_SAVE)) {
        marker->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    m_btnSave.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(r.left, r.top, r.left + 53, r.top + 21), this,
                     res::IDC_SNAPSHOT_SAVE);
    m_btnSave.LoadBitmaps(kSaveBitmap, kSavePressedBitmap);
    m_btnSave.ShowWindow(SW_HIDE);
    m_edtName.SetWindowText(m_strName);
    m_edtName.SetFocus();
    m_edtName.SetSel(0, -1);
    m_edtName.SendMessage(EM_SCROLLCARET);
    if (!m_strName.empty()) m_btnSave.ShowWindow(SW_SHOW);
    // FALSE keeps the focus set above; TRUE would let the dialog manager choose the control.
    return FALSE;
}

// Acts only when the name turns from empty to filled or back: "A" sets m_nHasName to 1, "AB"
// changes nothing, and clearing the field sets it to 0.
void CSaveSnapshotDlg::OnNameChange() {
    if (m_edtName.m_hWnd == nullptr) return;
    std::string text;
    m_edtName.GetWindowText(text);
    if (!text.empty() && m_nHasName == 0) {
        m_nHasName = 1;
        m_chkSetAsCustom.EnableWindow(TRUE);
        m_btnSave.ShowWindow(SW_SHOW);
        Invalidate();
    } else if (text.empty() && m_nHasName == 1) {
        m_nHasName = 0;
        m_chkSetAsCustom.EnableWindow(FALSE);
        m_btnSave.ShowWindow(SW_HIDE);
        Invalidate();
    }
}

void CSaveSnapshotDlg::OnSetAsCustom() { m_nSetAsCustom = m_chkSetAsCustom.GetCheck() == BST_CHECKED ? 1 : 0; }

// The name is read before the base class ends the dialog, while the edit control still exists.
void CSaveSnapshotDlg::OnOK() {
    if (m_edtName.m_hWnd != nullptr) m_edtName.GetWindowText(m_strName);
    CKorvaneDialog::OnOK();
}

BOOL CSaveSnapshotDlg::OnBitmapButton(WPARAM state, CStaticBitmapButton* button) {
    if (button != nullptr && button->m_hWnd == m_btnSave.m_hWnd) {
        OnOK();
        return TRUE;
    }
    return CKorvaneDialog::OnBitmapButton(state, button);
}

}  // namespace korvane
