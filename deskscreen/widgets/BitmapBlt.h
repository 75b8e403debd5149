#pragma once
// Copies a bitmap, or part of one, to a held position of a target DC with a scale factor. The
// owner sets the target DC at each paint.

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

class CBitmapBlt {
public:
    CBitmapBlt();
    CBitmapBlt(int x, int y);
    virtual ~CBitmapBlt() = default;

    virtual void SetScale(float scale) { m_fScale = scale; }
    // Moves the held destination by the change of origin; FALSE when it is still empty.
    virtual BOOL MoveTo(int x, int y);

    BOOL Draw(CBitmap* bitmap, const RECT* destination = nullptr, const RECT* source = nullptr,
              const SIZE* fixedSize = nullptr, int unused = 0, DWORD rop = SRCCOPY, BOOL unscaledWidth = FALSE);
    static SIZE GetBitmapSize(CBitmap* bitmap);

    const CRect& Destination() const { return m_rcDest; }
    CPoint Origin() const { return CPoint(m_x, m_y); }
    float Scale() const { return m_fScale; }

    CDC* m_pDC = nullptr;

private:
    float m_fScale = 1.0F;
    int m_x = 0;
    int m_y = 0;
    CRect m_rcDest;
};

}  // namespace korvane
