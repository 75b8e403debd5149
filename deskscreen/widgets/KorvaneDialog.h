#pragma once
// A captionless popup dialog in the screen's skin: a painted title band from two pictures
// (active and inactive), its caption text, a close button in the band and OK and Cancel
// bitmap buttons at the bottom, and a drag by the title band that never takes the pointer out
// of the main window. Message boxes, the status dialog and the snapshot dialogs derive from it.

#include <string>
#include <string_view>

#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/TitleBarDrag.h"
#include "framework/drawing/Bitmap.h"
#include "framework/dialogs/Dialog.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CKorvaneDialog : public CDialog {
public:
    static constexpr int kCloseId = 1046;
    static constexpr int kCaptionHeight = 15;
    static constexpr COLORREF kBackColour = RGB(177, 216, 246);

    CKorvaneDialog(UINT templateId, CWnd* parent = nullptr);
    ~CKorvaneDialog() override;

    BOOL OnInitDialog() override;
    // A notification of one of its bitmap buttons: the close button cancels, OK confirms.
    virtual BOOL OnBitmapButton(WPARAM state, CStaticBitmapButton* button);
    virtual void SetCaption(std::string_view text);
    void ShowCloseButton(BOOL show);
    void ShowOkButton(BOOL show);
    void ShowCancelButton(BOOL show);
    void SetActiveLook(BOOL active);

    BOOL IsActiveLook() const { return m_bActive; }
    BOOL IsDragging() const { return m_Drag.IsDragging() ? TRUE : FALSE; }
    const std::string& Caption() const { return m_strCaption; }
    COLORREF CaptionTextColour() const { return m_crCaptionText; }
    CStaticBitmapButton& CloseButton() { return m_btnClose; }
    CStaticBitmapButton& OkButton() { return m_btnOK; }
    CStaticBitmapButton& CancelButton() { return m_btnCancel; }

protected:
    void DoDataExchange(CDataExchange*) override {}
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT OnBitmapButtonMessage(WPARAM wp, LPARAM lp);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);

    // After a derived dialog resizes itself: the title band and close button follow the new size.
    void FollowClientSize();

    DECLARE_MESSAGE_MAP()

    CBitmap m_bmpActive;
    CBitmap m_bmpInactive;
    CBitmap* m_pCaptionBitmap = nullptr;
    BITMAP m_bmCaption{};
    CFont m_fontCaption;
    CFont m_fontText;
    CRect m_rcClient;
    CRect m_rcTitle;
    int m_nCaptionHeight = kCaptionHeight;
    CStaticBitmapButton m_btnClose;
    std::string m_strCaption;
    CStaticBitmapButton m_btnOK;
    CStaticBitmapButton m_btnCancel;
    bool m_bActive = true;
    CTitleBarDrag m_Drag;
    COLORREF m_crCaptionText = RGB(2, 20, 40);
    COLORREF m_crBack = kBackColour;
    bool m_bOkVisible = false;
    bool m_bCancelVisible = false;
};

}  // namespace korvane
