/*
 * Plays a list of images in a static control with a window timer. Load fills m_Frames, Draw starts
 * the timer, OnTimer moves m_nFrame on and asks for a repaint, and OnPaint draws that frame.
 */
#include "updater/app/AnimatedPicture.h"

#include <QPainter>

#include "framework/drawing/PaintDC.h"
#include "framework/windows/MessageMap.h"
#include "updater/app/UpdaterResources.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CAnimatedPicture, CStatic)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CAnimatedPicture::Load(UINT animationId) {
    // The old timer ends before its frames are replaced; the new animation stands still until Draw
    // is called.
    Stop();
    m_Frames = updater_res::AnimationFrames(animationId);
    m_nFrame = 0;
    if (!m_Frames.empty()) SetWindowPos(nullptr, 0, 0, m_Frames[0].width(), m_Frames[0].height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
    return m_Frames.empty() ? FALSE : TRUE;
}

BOOL CAnimatedPicture::Draw() {
    if (m_Frames.empty()) return FALSE;
    m_bPlaying = true;
    SetTimer(kFrameTimer, kFramePeriodMs);
    return TRUE;
}

void CAnimatedPicture::Stop() {
    if (!m_bPlaying) return;
    m_bPlaying = false;
    KillTimer(kFrameTimer);
}

void CAnimatedPicture::UnLoad() {
    Stop();
    m_Frames.clear();
    m_nFrame = 0;
    Invalidate();
}

void CAnimatedPicture::OnTimer(UINT_PTR id) {
    if (id != kFrameTimer || m_Frames.empty()) return;
    // After the last frame comes 0; the empty check above prevents a division by zero.
    m_nFrame = (m_nFrame + 1) % m_Frames.size();
    Invalidate(FALSE);
}

// Claims the background is erased, which avoids flicker between frames.
BOOL CAnimatedPicture::OnEraseBkgnd(CDC*) { return TRUE; }

void CAnimatedPicture::OnPaint() {
    CPaintDC dc(this);
    if (m_Frames.empty()) return;
    QPainter* painter = dc.GetPainter();
    if (painter != nullptr) painter->drawImage(0, 0, m_Frames[m_nFrame]);
}

}  // namespace korvane
