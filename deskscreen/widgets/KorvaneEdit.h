#pragma once
// An edit with its own font and colours that can switch to a display look: a dark field with
// green right-aligned text. A read-only edit cannot be selected with the mouse.

#include "framework/drawing/Brush.h"
#include "framework/controls/Edit.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CKorvaneEdit : public CEdit {
public:
    CKorvaneEdit();
    ~CKorvaneEdit() override;

    void SetBold(BOOL on);
    void SetFontHeight(int height);
    void SetFontWeight(int weight);
    void SetFontHeightAndWeight(int height, int weight);
    void SetTextColour(COLORREF colour);
    void SetReadOnlyColour(COLORREF colour);
    BOOL IsDisplayLook() const { return m_bDisplayLook; }
    CFont* EditFont() { return &m_font; }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();

    DECLARE_MESSAGE_MAP()

private:
    void ApplyFont(const LOGFONT& lf);

    bool m_bDisplayLook = false;
    CFont m_font;
    CBrush m_brNormal;
    CBrush m_brReadOnly;
    HCURSOR m_hArrow = nullptr;
    COLORREF m_crText = RGB(0, 0, 0);
};

}  // namespace korvane
