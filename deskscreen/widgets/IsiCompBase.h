#pragma once
// The value-display base: a two-layer drawn window holding a value and its display properties.

#include <string>

#include "deskscreen/widgets/GdiPlusWnd.h"

namespace korvane {

class CIsiCompBase : public CGdiPlusWnd<CWnd> {
public:
    CIsiCompBase();

    // Stores the value and repaints the foreground only.
    virtual void SetValue(double value);
    virtual double GetValue() const { return m_dValue; }
    virtual BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;
    virtual std::string GetText() const { return {}; }
    virtual BOOL Accepts(int) const { return TRUE; }

    void SetBackColour(COLORREF colour, BOOL redraw);
    void SetBackStyle(int style, BOOL redraw);
    void SetDigits(int digits, int decimals, BOOL redraw);
    void SetGloss(int alpha, BOOL redraw);
    void SetGlossCorner(int size, BOOL redraw);

protected:
    void Changed(BOOL redraw);

    // The value shows as it is: no display clamps it to a range.
    double m_dValue = 50.0;
    int m_nDigits = 0;
    int m_nDecimals = 0;
    int m_nGlossAlpha = 100;
    int m_nGlossCorner = 5;
    COLORREF m_crBack = 0;
    int m_nBackStyle = 0;
};

}  // namespace korvane
