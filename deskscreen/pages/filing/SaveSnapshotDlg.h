#pragma once
// The small modal dialog in which the operator names a snapshot before it is saved and chooses
// whether it becomes the custom store. The caller presets the name and reads the name and the
// "Set As Custom" flag afterwards; the dialog touches no file.

#include <string>

#include "deskscreen/widgets/KorvaneCheckBox.h"
#include "deskscreen/widgets/KorvaneDialog.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/controls/Edit.h"

namespace korvane {

class CSaveSnapshotDlg : public CKorvaneDialog {
public:
    static constexpr UINT kTemplateId = 378;
    static constexpr UINT kSaveBitmap = 703, kSavePressedBitmap = 708;

    explicit CSaveSnapshotDlg(CWnd* parent = nullptr);
    ~CSaveSnapshotDlg() override;

    BOOL OnInitDialog() override;
    BOOL OnBitmapButton(WPARAM state, CStaticBitmapButton* button) override;
    void OnOK() override;

    CStaticBitmapButton& GetSaveButton() { return m_btnSave; }
    CKorvaneCheckBox& GetSetAsCustomBox() { return m_chkSetAsCustom; }
    CEdit& GetNameEdit() { return m_edtName; }
    int HasName() const { return m_nHasName; }

    std::string m_strName;
    int m_nSetAsCustom = 0;

protected:
    void OnNameChange();
    void OnSetAsCustom();
    void OnSaveClicked() {}

    DECLARE_MESSAGE_MAP()

private:
    CKorvaneCheckBox m_chkSetAsCustom;
    CStaticBitmapButton m_btnSave;
    CEdit m_edtName;
    int m_nHasName = 0;
};

}  // namespace korvane
