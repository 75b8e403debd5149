/*
 * Sets up an off-screen bitmap the size of the rectangle, and the destructor copies it to the
 * target, which must therefore outlive this object.
 */
#include "deskscreen/widgets/MemDC.h"

namespace korvane {

MemDC::MemDC(CDC* target, const RECT& rect, BOOL copyBackground)
    : m_pTarget(target), m_rect(rect), m_bCopyBackground(copyBackground) {
    CreateCompatibleDC(target);
    m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height());
    m_pOldBitmap = SelectObject(&m_bitmap);
    // Makes the rectangle's corner the bitmap's first pixel: with a corner at (10, 20), drawing
    // there lands on pixel (0, 0).
    SetWindowOrg(m_rect.left, m_rect.top);
    if (m_bCopyBackground)
        BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_pTarget, m_rect.left, m_rect.top, SRCCOPY);
}

MemDC::~MemDC() {
    m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                      SRCCOPY);
    if (m_pOldBitmap != nullptr) SelectObject(m_pOldBitmap);
    DeleteDC();
}

}  // namespace korvane
