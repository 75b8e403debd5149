#pragma once
// A memory DC that lives for one paint: it covers a rectangle of a target DC, lets the caller
// draw off screen in the target's coordinates and copies the result back when destroyed. No DC of
// the window framework prints, so it always draws off screen.

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

class MemDC : public CDC {
public:
    // With copyBackground the target's content under rect is copied in first.
    MemDC(CDC* target, const RECT& rect, BOOL copyBackground);
    ~MemDC() override;

    const CRect& Area() const { return m_rect; }

private:
    CDC* m_pTarget;
    CRect m_rect;
    bool m_bCopyBackground;
    CBitmap* m_pOldBitmap = nullptr;
    CBitmap m_bitmap;
};

}  // namespace korvane
