#pragma once
// The suite's owner-drawn push button: a rounded, shaded face in its owner's colour, a text
// colour, an orange glow while the mouse rests on it, an optional blink shared in phase by
// every colour button, and a click posted to the parent as BN_CLICKED. One class for every
// program of the suite.

#include "framework/controls/Button.h"
#include "framework/drawing/Font.h"

namespace korvane {

// The colour with its luminance (0-240 scale) raised by amount, at most 240.
COLORREF LightenColour(COLORREF colour, int amount);
// The colour with its luminance lowered by amount; 0 when that leaves less than 1, and at most
// 240 when a negative amount lightens it (a top shading line of a very light face).
COLORREF DarkenColour(COLORREF colour, int amount);

class CColourButton : public CButton {
public:
    static constexpr UINT kBlinkTimer = 0;

    CColourButton();
    ~CColourButton() override;

    void SetColours(COLORREF text, COLORREF face);
    // height >= 1: that height; below 1 with scale: from the screen; otherwise the parent's.
    void SetFontSize(int height, BOOL bold, BOOL scaleToScreen);
    // Back to the parent's font size at the next font creation.
    void ResetFontSize();
    void SetBlink(BOOL blink, BOOL fast = FALSE);
    // Back to the unlit phase: a lamp given a new blinking state starts dark until the shared
    // blink's next change of phase.
    void RestartBlinkPhase();

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    COLORREF TextColour() const { return m_crText; }
    COLORREF FaceColour() const { return m_crFace; }
    int FontHeight() const { return m_nFontHeight; }
    int FontWidth() const { return m_nFontWidth; }
    BOOL IsBlinkLit() const { return m_bBlinkPhase; }
    BOOL IsPressedLook() const { return m_bPressedLook; }
    BOOL IsHover() const { return m_bHover; }
    CFont* ButtonFont() { return &m_font; }

    bool m_bOwnFont = false;
    bool m_bShading = true;
    bool m_bFastBlink = false;
    bool m_bBlink = false;

protected:
    void PreSubclassWindow() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void DrawFace(CDC* dc, const CRect& rect);
    void DrawFrame(CDC* dc, const CRect& rect);

private:
    void MakeFont();

    int m_nFontHeight = 0;
    int m_nFontWidth = 0;
    BYTE m_bBold = 0;
    COLORREF m_crText;
    COLORREF m_crFace;
    CFont m_font;
    bool m_bMouseDown = false;
    bool m_bPressedLook = false;
    bool m_bTracking = false;
    bool m_bHover = false;
    bool m_bBlinkPhase = false;
    // Off at first, so a button told to blink before its first paint starts its timer there.
    bool m_bLastBlink = false;
};

}  // namespace korvane
