#pragma once
// A one-line label with its own font, background and text colour that repaints the parent
// underneath when its text changes, so that labels over a painted page update cleanly. With
// style bit 0x20 it paints no background of its own.

#include "framework/drawing/Font.h"
#include "framework/controls/Static.h"

namespace korvane {

class CFilingLabelWnd : public CStatic {
public:
    static constexpr DWORD kNoBackground = 0x20;

    CFilingLabelWnd();
    ~CFilingLabelWnd() override;

    void SetBkColour(COLORREF colour);
    void SetTextColour(COLORREF colour);
    void SetFontHeight(int height);
    void SetFontWeight(int weight);
    COLORREF BkColour() const { return m_crBack; }
    COLORREF TextColour() const { return m_crText; }
    CFont* LabelFont() { return &m_font; }

protected:
    void PreSubclassWindow() override;
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    DECLARE_MESSAGE_MAP()

private:
    void ApplyFont(const LOGFONT& lf);

    CFont m_font;
    COLORREF m_crBack = 0xFFFAF7;
    COLORREF m_crText = 0x000000;
};

}  // namespace korvane
