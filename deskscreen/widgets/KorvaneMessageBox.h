#pragma once
// The skinned message box: the usual button sets (the system box's type codes) drawn as bitmap
// buttons; DoModal returns the id of the button pressed (the title band's close button 1046).

#include <array>
#include <string>

#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/KorvaneDialog.h"
#include "framework/controls/Static.h"

namespace korvane {

class CKorvaneMessageBox : public CKorvaneDialog {
public:
    static constexpr int kPictureId = 1103;
    static constexpr int kTextId = 1104;
    static constexpr int kYesToAllId = 1057;

    CKorvaneMessageBox(std::string_view text, std::string_view caption, int type, CWnd* parent = nullptr);
    ~CKorvaneMessageBox() override;

    virtual void SetDefaultButton(int id);
    int DefaultButton() const { return m_nDefault; }
    CWnd* FirstButton() const { return m_pFirst; }
    BOOL OnBitmapButton(WPARAM state, CStaticBitmapButton* button) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    int OnCreate(LPCREATESTRUCT cs);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

    DECLARE_MESSAGE_MAP()

private:
    CStaticBitmapButton* ButtonById(int id);

    CBitmap m_bmpPicture;
    // OK, Cancel, Yes, No, Abort, Retry, Ignore, Yes To All.
    std::array<CStaticBitmapButton, 8> m_buttons;
    CDoubleBufferedStatic m_picture;
    CStatic m_text;
    std::string m_strMessage;
    int m_nType;
    CRect m_rcText;
    CWnd* m_pFirst = nullptr;
    int m_nDefault = 0;
};

}  // namespace korvane
