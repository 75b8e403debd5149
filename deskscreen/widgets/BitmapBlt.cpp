/*
 * Draws a bitmap through a temporary memory DC, either into a rectangle the caller gives or at the
 * held origin, sized by the scale. The first draw without a given rectangle records where the
 * picture landed, and MoveTo then carries that record along with the origin. The target DC must be
 * set before Draw, which otherwise returns FALSE.
 */
#include "deskscreen/widgets/BitmapBlt.h"

namespace korvane {

CBitmapBlt::CBitmapBlt() { m_rcDest.SetRectEmpty(); }

CBitmapBlt::CBitmapBlt(int x, int y) : m_x(x), m_y(y) { m_rcDest.SetRectEmpty(); }

BOOL CBitmapBlt::MoveTo(int x, int y) {
    BOOL moved = FALSE;
    if (!m_rcDest.IsRectEmpty()) {
        // The record shifts by the difference, keeping its size: going from (10, 10) to (15, 8)
        // moves it by +5 and -3.
        m_rcDest.OffsetRect(x - m_x, y - m_y);
        moved = TRUE;
    }
    m_x = x;
    m_y = y;
    return moved;
}

SIZE CBitmapBlt::GetBitmapSize(CBitmap* bitmap) {
    BITMAP info{};
    // No bitmap, or a handle that can't be read, counts as 0 by 0.
    if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

BOOL CBitmapBlt::Draw(CBitmap* bitmap, const RECT* destination, const RECT* source, const SIZE* fixedSize, int,
                      DWORD rop, BOOL unscaledWidth) {
    if (m_pDC == nullptr || bitmap == nullptr) return FALSE;
    CRect src;
    if (source != nullptr) {
        src = *source;
    } else {
        const SIZE size = GetBitmapSize(bitmap);
        src.SetRect(0, 0, size.cx, size.cy);
    }
    CRect dst;
    if (destination != nullptr) {
        dst = *destination;
    } else {
        // Fractions are cut off: a 91 x 23 source at scale 0.5 gives 45 x 11, or 91 x 11 with
        // unscaledWidth.
        const int h = static_cast<int>(static_cast<float>(src.Height()) * m_fScale);
        const int w = unscaledWidth ? src.Width() : static_cast<int>(static_cast<float>(src.Width()) * m_fScale);
        dst.SetRect(m_x, m_y, m_x + w, m_y + h);
        if (m_rcDest.IsRectEmpty()) m_rcDest = dst;
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(m_pDC)) return FALSE;
    CBitmap* old = memory.SelectObject(bitmap);
    BOOL result;
    if (fixedSize != nullptr) {
        result = m_pDC->BitBlt(m_x, m_y, dst.Width(), fixedSize->cy, &memory, 0, 0, rop);
    } else if (src.Width() == dst.Width() && src.Height() == dst.Height()) {
        // Equal sizes need no scaling, so the pixels are copied one to one.
        result = m_pDC->BitBlt(dst.left, dst.top, dst.Width(), dst.Height(), &memory, src.left, src.top, rop);
    } else {
        result = m_pDC->StretchBlt(dst.left, dst.top, dst.Width(), dst.Height(), &memory, src.left, src.top,
                                   src.Width(), src.Height(), rop);
    }
    // The bitmap has to leave the memory DC before that DC goes, because a bitmap can be selected
    // into only one DC at a time and the next Draw selects it again.
    if (old != nullptr) memory.SelectObject(old);
    memory.DeleteDC();
    return result;
}

}  // namespace korvane
