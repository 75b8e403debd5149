/*
 * Keeps the shown bitmap selected in a memory DC and copies it to the window on each paint.
 * SetBitmap records the handle, the first erase message creates the memory DC, and OnPaint selects
 * the bitmap and copies it. Until both a bitmap and the memory DC exist, painting draws nothing.
 * ReleaseMemoryDC undoes the selection on destruction.
 */
#include "deskscreen/widgets/DoubleBufferedStatic.h"

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CDoubleBufferedStatic, CStatic)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDoubleBufferedStatic::~CDoubleBufferedStatic() { ReleaseMemoryDC(); }

HBITMAP CDoubleBufferedStatic::SetBitmap(HBITMAP bitmap) {
    const auto current = reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
    if (bitmap != current) {
        m_hBitmap = bitmap;
        if (m_pMemDC && bitmap != nullptr) m_pMemDC->SelectObject(bitmap);
    }
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

BOOL CDoubleBufferedStatic::OnEraseBkgnd(CDC* dc) {
    if (!m_pMemDC) {
        m_pMemDC = std::make_unique<CDC>();
        m_pMemDC->CreateCompatibleDC(dc);
    }
    // TRUE reports the background as erased though nothing was filled, which avoids a blank flash
    // before the picture.
    return TRUE;
}

void CDoubleBufferedStatic::OnPaint() {
    // Constructing the paint DC can itself send the erase message that creates the memory DC, so
    // it comes before the check.
    CPaintDC dc(this);
    if (m_hBitmap == nullptr || !m_pMemDC) return;
    CRect client;
    GetClientRect(&client);
    if (!m_bSaved) {
        // The first selection keeps the DC's former object for ReleaseMemoryDC to put back; later
        // paints reselect only when the bitmap differs.
        m_hSavedObject = m_pMemDC->SelectObject(m_hBitmap);
        m_bSaved = true;
    } else if (m_pMemDC->GetCurrentBitmap() == nullptr ||
               static_cast<HBITMAP>(m_pMemDC->GetCurrentBitmap()->m_hObject) != m_hBitmap) {
        m_pMemDC->SelectObject(m_hBitmap);
    }
    // A control that keeps its own size (SS_REALSIZECONTROL) shows its picture stretched to it,
    // as a picture static does.
    BITMAP info{};
    if ((GetStyle() & SS_REALSIZECONTROL) && CBitmap::FromHandle(m_hBitmap)->GetBitmap(&info) != 0 &&
        (info.bmWidth != client.Width() || info.bmHeight != client.Height())) {
        dc.StretchBlt(0, 0, client.Width(), client.Height(), m_pMemDC.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        return;
    }
    // Copied one to one from the top left, so a bitmap larger than the client area is cropped.
    dc.BitBlt(0, 0, client.Width(), client.Height(), m_pMemDC.get(), 0, 0, SRCCOPY);
}

void CDoubleBufferedStatic::OnDestroy() {
    CStatic::OnDestroy();
    ReleaseMemoryDC();
}

void CDoubleBufferedStatic::ReleaseMemoryDC() {
    // Both OnDestroy and the destructor come here; the second call finds no DC and returns.
    if (!m_pMemDC) return;
    if (m_bSaved) m_pMemDC->SelectObject(m_hSavedObject);
    m_pMemDC->DeleteDC();
    m_pMemDC.reset();
    m_bSaved = false;
    m_hSavedObject = nullptr;
}

}  // namespace korvane
