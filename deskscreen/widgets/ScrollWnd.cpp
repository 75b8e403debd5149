/*
 * Turns mouse input into scroll requests and fits the thumb to the owner's answers. Arrow and
 * thumb clicks go to child windows and are caught in PreTranslateMessage, while track clicks reach
 * this window's own handlers; OnTimer repeats the request while a button is held. The position
 * changes only in SetScrollPos, so a request that the owner does not answer with it leaves the
 * position alone. UpdateThumb works out the scale and thumb length that SetScrollPos and DragStep
 * rely on, so it has to run before them.
 */
#include "deskscreen/widgets/ScrollWnd.h"

#include <algorithm>
#include <cmath>

#include "deskscreen/res/BitmapIds.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiObject.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Monitors.h"

namespace korvane {

namespace {
// OnLButtonUp stops the timers by looping from the first id to the last, so the four must stay
// consecutive and in this order.
constexpr UINT kLineForwardTimer = 1;
constexpr UINT kLineBackTimer = 2;
constexpr UINT kPageForwardTimer = 3;
constexpr UINT kPageBackTimer = 4;
}  // namespace

BEGIN_MESSAGE_MAP(CScrollWnd, CDoubleBufferedStatic)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CScrollWnd::CScrollWnd() = default;

CScrollWnd::~CScrollWnd() {
    if (m_hTrack != nullptr) DeleteObject(m_hTrack);
}

BOOL CScrollWnd::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, int orientation, UINT id) {
    if (orientation != 0 && orientation != 1) return FALSE;
    // Orientation, track picture and arrow size must be set before the base Create, because
    // OnCreate runs inside that call and lays out the children from them.
    m_nOrientation = orientation;
    if (m_hTrack == nullptr)
        m_hTrack = LoadBitmap(orientation == 1 ? res::IDB_VSCROLL_TRACK : res::IDB_HSCROLL_TRACK);
    m_nNotification = orientation == 1 ? WM_VSCROLL : WM_HSCROLL;
    // The vertical codes serve both directions, as Windows gives SB_LINERIGHT, SB_PAGERIGHT and
    // their opposites the same values.
    m_nLineForward = SB_LINEDOWN;
    m_nLineBack = SB_LINEUP;
    m_nPageForward = SB_PAGEDOWN;
    m_nPageBack = SB_PAGEUP;
    m_nArrowSize = GetSystemMetrics(orientation == 1 ? SM_CYVSCROLL : SM_CXHSCROLL);
    // SS_NOTIFY makes the static control receive mouse clicks, without which the track would not
    // respond; WS_CLIPCHILDREN keeps the track from painting over the arrows and thumb.
    return CDoubleBufferedStatic::Create(text, style | WS_CLIPCHILDREN | SS_NOTIFY | SS_REALSIZECONTROL | SS_BITMAP,
                                         rect, parent, id);
}

void CScrollWnd::ComputeTrack() {
    CRect client;
    GetClientRect(&client);
    // The track is what the two arrows leave: a client height of 132 with arrows of 16 gives 16 to
    // 116, a length of 100.
    if (m_nOrientation == 1) m_rcTrack.SetRect(client.left, m_nArrowSize, client.right, client.bottom - m_nArrowSize);
    else m_rcTrack.SetRect(m_nArrowSize, client.top, client.right - m_nArrowSize, client.bottom);
}

int CScrollWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CDoubleBufferedStatic::OnCreate(cs) == -1) return -1;
    if (m_thumb.m_hWnd != nullptr) return 0;
    CRect client;
    GetClientRect(&client);
    const bool vertical = m_nOrientation == 1;
    const CPoint thumbAt = vertical ? CPoint(client.left, m_nArrowSize) : CPoint(m_nArrowSize, client.top);
    // The thumb and arrows are created without WS_VISIBLE and stay hidden until UpdateThumb finds
    // something to scroll.
    m_thumb.Create("", WS_CHILD | SS_BITMAP, CRect(thumbAt, CSize(vertical ? client.Width() : kMinThumb,
                                                                   vertical ? kMinThumb : client.Height())),
                   this, kThumbId);
    const UINT thumb = vertical ? res::IDB_VSCROLL_THUMB : res::IDB_HSCROLL_THUMB;
    m_thumb.LoadBitmaps(thumb, thumb);
    const int a = m_nArrowSize;
    m_rcBack = vertical ? CRect(0, 0, client.Width(), a) : CRect(0, 0, a, client.Height());
    m_rcForward = vertical ? CRect(0, client.Height() - a, client.Width(), client.Height())
                           : CRect(client.Width() - a, 0, client.Width(), client.Height());
    m_back.Create("", WS_CHILD | SS_BITMAP, m_rcBack, this, kBackId);
    m_forward.Create("", WS_CHILD | SS_BITMAP, m_rcForward, this, kForwardId);
    if (vertical) {
        m_back.LoadBitmaps(res::IDB_VSCROLL_UP, res::IDB_VSCROLL_UP_PRESSED);
        m_forward.LoadBitmaps(res::IDB_VSCROLL_DOWN, res::IDB_VSCROLL_DOWN_PRESSED);
    } else {
        m_back.LoadBitmaps(res::IDB_HSCROLL_LEFT, res::IDB_HSCROLL_LEFT_PRESSED);
        m_forward.LoadBitmaps(res::IDB_HSCROLL_RIGHT, res::IDB_HSCROLL_RIGHT_PRESSED);
    }
    SetBitmap(m_hTrack);
    ComputeTrack();
    return 0;
}

void CScrollWnd::OnDestroy() {
    CDoubleBufferedStatic::OnDestroy();
    if (m_hTrack != nullptr) DeleteObject(m_hTrack);
    // Cleared so that the destructor does not delete the bitmap a second time and a later Create
    // loads it again.
    m_hTrack = nullptr;
}

LRESULT CScrollWnd::Request(UINT code, int position) {
    if (m_pOwner == nullptr) return 0;
    // SendMessage waits for the owner, so a SetScrollPos made in answer has already updated the
    // position and thumb when this returns. The position travels as 16 bits.
    return m_pOwner->SendMessage(m_nNotification, MAKEWPARAM(code, static_cast<WORD>(position)),
                                 reinterpret_cast<LPARAM>(m_hWnd));
}

int CScrollWnd::SetScrollInfo(int minimum, int maximum, int page, int lastPosition, BOOL redraw) {
    m_nMin = minimum;
    m_nMax = maximum;
    m_nPage = page;
    m_nLast = lastPosition;
    if (redraw) UpdateThumb(TRUE);
    // A shrunken range can leave the position past the new end. The owner is asked to move back
    // and its answer is returned; the position is not changed here. The thumb was updated first so
    // that the owner's reply uses the new scale.
    if (lastPosition < m_nPos) return static_cast<int>(Request(SB_THUMBTRACK, lastPosition));
    return lastPosition;
}

void CScrollWnd::SetScrollPos(int position) {
    m_nPos = position;
    // The length is taken from the last thumb rectangle, so only the start is computed: position 7
    // at scale 3.35 with an arrow of 16 gives 16 + 23 = 39.
    const int length = m_nOrientation == 1 ? m_rcThumb.Height() : m_rcThumb.Width();
    const int start = m_nArrowSize + static_cast<int>(position * m_dScale + 0.5);
    MoveThumb(start, start + length, TRUE);
}

void CScrollWnd::UpdateThumb(BOOL redraw) {
    // Nothing to scroll hides all three children, and the test also keeps the divisions by m_nLast
    // below from meeting zero.
    if (m_nLast < 1 || m_nMax < 1) {
        m_thumb.ShowWindow(SW_HIDE);
        m_back.ShowWindow(SW_HIDE);
        m_forward.ShowWindow(SW_HIDE);
        return;
    }
    const int track = m_nOrientation == 1 ? m_rcTrack.Height() : m_rcTrack.Width();
    // Two decimals, half away from zero.
    const double raw = static_cast<double>(track) / (m_nMax + 1);
    const double scaled = raw * 1000.0 + (raw >= 0 ? 5.0 : -5.0);
    m_dScale = std::trunc(scaled / 10.0) / 100.0;
    // The travel is rounded to whole pixels and the scale derived again from it, so the last
    // position meets the end of the track. A track of 100, maximum 29 and last position 20 give
    // 3.33, then a travel of 67, a scale of 3.35 and a thumb of 33.
    m_nTravel = static_cast<int>(m_nLast * m_dScale + 0.49);
    m_dScale = static_cast<double>(m_nTravel) / m_nLast;
    int length = track - m_nTravel;
    if (length < kMinThumb) {
        // A track shorter than the thumb itself leaves no travel: the thumb stays hidden rather
        // than dividing a drag by a zero scale.
        if (track <= kMinThumb) {
            m_nTravel = 0;
            m_dScale = 0.0;
            m_thumb.ShowWindow(SW_HIDE);
            m_back.ShowWindow(SW_SHOW);
            m_forward.ShowWindow(SW_SHOW);
            return;
        }
        // Holding the thumb at its minimum shortens the travel, so the scale must follow: a track
        // of 100 and last position 990 give a travel of 92 and a scale of about 0.093.
        length = kMinThumb;
        m_nTravel = track - kMinThumb;
        m_dScale = static_cast<double>(m_nTravel) / m_nLast;
    }
    const int start = static_cast<int>(m_nPos * m_dScale + 0.5) + m_nArrowSize;
    // redraw arrives as MoveThumb's setOffset, so it decides whether the drag offset is reset to
    // the position; the repaint happens either way.
    MoveThumb(start, start + length, redraw);
    if (!m_thumb.IsWindowVisible() || !(m_thumb.GetStyle() & WS_VISIBLE)) {
        m_thumb.ShowWindow(SW_SHOW);
        m_back.ShowWindow(SW_SHOW);
        m_forward.ShowWindow(SW_SHOW);
    }
}

void CScrollWnd::MoveThumb(int start, int end, BOOL setOffset) {
    // The offset is the thumb's distance in pixels from the track's start. A drag passes FALSE
    // because it keeps an offset that may lie between two positions.
    if (setOffset) m_nThumbOffset = static_cast<int>(m_nPos * m_dScale + 0.5);
    CRect client;
    GetClientRect(&client);
    if (m_nOrientation == 1) {
        m_rcThumb.SetRect(client.left, start, client.right, end);
        m_thumb.SetWindowPos(nullptr, 0, start, m_rcThumb.Width(), end - start, SWP_NOZORDER | SWP_NOREDRAW);
    } else {
        m_rcThumb.SetRect(start, client.top, end, client.bottom);
        m_thumb.SetWindowPos(nullptr, start, 0, end - start, m_rcThumb.Height(), SWP_NOZORDER | SWP_NOREDRAW);
    }
    // The move was made with SWP_NOREDRAW, so both the uncovered track and the thumb have to be
    // repainted here.
    Invalidate();
    m_thumb.Invalidate();
}

void CScrollWnd::StartRepeat(UINT timer) {
    m_bRepeatStarting = TRUE;
    SetTimer(timer, 500);
}

void CScrollWnd::TrackClick(CPoint point, bool fullPage) {
    // A single click keeps one line of the old page in view: at position 20 with a page of 10 it
    // asks for 29, a double click for 30, neither going past the last position.
    const int page = fullPage ? m_nPage : m_nPage - 1;
    const bool before = Along(point) < (m_nOrientation == 1 ? m_rcThumb.top : m_rcThumb.left);
    if (before) {
        if (m_nPos > m_nMin) {
            Request(m_nPageBack, std::max(m_nMin, m_nPos - page));
            StartRepeat(kPageBackTimer);
        }
    } else if (m_nPos < m_nLast) {
        Request(m_nPageForward, std::min(m_nLast, m_nPos + page));
        StartRepeat(kPageForwardTimer);
    }
}

void CScrollWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (m_rcTrack.PtInRect(point)) {
        SetCapture();
        TrackClick(point, false);
    }
    CDoubleBufferedStatic::OnLButtonDown(flags, point);
}

void CScrollWnd::OnLButtonDblClk(UINT flags, CPoint point) {
    if (m_rcTrack.PtInRect(point)) {
        SetCapture();
        TrackClick(point, true);
        m_ptLast = point;
    }
    CDoubleBufferedStatic::OnLButtonDblClk(flags, point);
}

void CScrollWnd::OnLButtonUp(UINT flags, CPoint point) {
    Request(SB_ENDSCROLL, m_nPos);
    // The timer in use is not recorded, so all four are stopped.
    for (UINT t = kLineForwardTimer; t <= kPageBackTimer; ++t) KillTimer(t);
    m_bRepeatStarting = FALSE;
    m_bDragging = FALSE;
    ReleaseCapture();
    CDoubleBufferedStatic::OnLButtonUp(flags, point);
}

void CScrollWnd::OnTimer(UINT_PTR id) {
    bool sent = false;
    switch (id) {
        case kLineForwardTimer:
            if (m_nPos < m_nLast) {
                Request(m_nLineForward, m_nPos + 1);
                sent = true;
            }
            break;
        case kLineBackTimer:
            if (m_nPos > m_nMin) {
                Request(m_nLineBack, m_nPos - 1);
                sent = true;
            }
            break;
        case kPageForwardTimer:
            if (m_nPos < m_nLast) {
                Request(m_nPageForward, std::min(m_nLast, m_nPos + m_nPage - 1));
                sent = true;
            }
            break;
        case kPageBackTimer:
            if (m_nPos > m_nMin) {
                Request(m_nPageBack, std::max(m_nMin, m_nPos - m_nPage + 1));
                sent = true;
            }
            break;
        default: return;
    }
    // Reaching the limit ends the repeat even though the button may still be down.
    if (!sent) {
        KillTimer(id);
        m_bRepeatStarting = FALSE;
        return;
    }
    if (m_bRepeatStarting) {
        // Setting a timer with the same id replaces it, which changes the first long delay into
        // the short repeat interval.
        SetTimer(id, 100);
        m_bRepeatStarting = FALSE;
    }
}

void CScrollWnd::DragStep(CPoint p) {
    // Without travel there is no scale to divide by; only the mouse point is kept, so that a later
    // step measures from here.
    if (m_dScale <= 0.0) {
        m_ptLast = p;
        return;
    }
    const bool vertical = m_nOrientation == 1;
    const int raw = Along(p) - Along(m_ptLast);
    const int s = vertical ? m_rcThumb.top : m_rcThumb.left;
    const int e = vertical ? m_rcThumb.bottom : m_rcThumb.right;
    const int t = vertical ? m_rcTrack.bottom : m_rcTrack.right;
    int delta = raw;
    // The two limits keep the thumb between the arrows. With a thumb at 50 to 83 and a track
    // ending at 116, a move of 40 is cut to 33.
    if (s + delta < m_nArrowSize) delta = m_nArrowSize - s;
    if (e + delta > t) delta = t - e;
    if (delta != 0) {
        m_nThumbOffset = std::clamp(m_nThumbOffset + raw, 0, m_nTravel);
        const int r = static_cast<int>(m_nThumbOffset / m_dScale);
        const int at = static_cast<int>(m_dScale * r + 0.5);
        // A request goes out only when the offset has reached another position's pixel. At scale
        // 3.35 and position 10, an offset of 40 gives r = 11 at pixel 37 and is sent; 35 still
        // gives 10, so only the thumb moves.
        if ((r > m_nPos && m_nThumbOffset >= at) || (r < m_nPos && at >= m_nThumbOffset)) {
            Request(SB_THUMBTRACK, r);
        } else {
            MoveThumb(s + delta, e + delta, FALSE);
        }
    }
    m_ptLast = p;
}

BOOL CScrollWnd::PreTranslateMessage(MSG* msg) {
    const bool onBack = msg->hwnd == m_back.m_hWnd;
    const bool onForward = msg->hwnd == m_forward.m_hWnd;
    const bool onThumb = msg->hwnd == m_thumb.m_hWnd;
    auto clientPoint = [&](const MSG* m) {
        CPoint p(GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam));
        // Points are converted to this window's coordinates because the thumb moves during a drag,
        // and distances measured in its own coordinates would shift with it.
        if (CWnd* from = CWnd::FromHandle(m->hwnd); from != nullptr && from != this) {
            from->ClientToScreen(&p);
            ScreenToClient(&p);
        }
        return p;
    };
    switch (msg->message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (onBack) {
                if (m_nPos > m_nMin) {
                    Request(m_nLineBack, m_nPos - 1);
                    StartRepeat(kLineBackTimer);
                } else {
                    InvalidateRect(&m_rcBack);
                }
            } else if (onForward) {
                if (m_nPos < m_nLast) {
                    Request(m_nLineForward, m_nPos + 1);
                    StartRepeat(kLineForwardTimer);
                } else {
                    InvalidateRect(&m_rcForward);
                }
            } else if (onThumb) {
                m_ptLast = clientPoint(msg);
                m_bDragging = TRUE;
            }
            break;
        case WM_LBUTTONUP:
            if (onBack || onForward) {
                Request(SB_ENDSCROLL, m_nPos);
                KillTimer(onBack ? kLineBackTimer : kLineForwardTimer);
                m_bRepeatStarting = FALSE;
            } else if (onThumb) {
                Request(SB_ENDSCROLL, m_nPos);
            }
            if (onBack || onForward || onThumb) {
                m_bDragging = FALSE;
                ReleaseCapture();
            } else if (msg->hwnd == m_hWnd) {
                ReleaseCapture();
            }
            break;
        case WM_MOUSEMOVE:
            // The exact comparison means that holding Shift, Ctrl or another mouse button pauses
            // the drag.
            if (onThumb && m_bDragging && msg->wParam == MK_LBUTTON) DragStep(clientPoint(msg));
            break;
        default: break;
    }
    return CDoubleBufferedStatic::PreTranslateMessage(msg);
}

LRESULT CScrollWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_WINDOWPOSCHANGED && m_forward.m_hWnd != nullptr) {
        const LRESULT result = CDoubleBufferedStatic::WindowProc(msg, wp, lp);
        CRect client;
        GetClientRect(&client);
        const int a = m_nArrowSize;
        if (m_nOrientation == 1) m_rcForward.SetRect(0, client.Height() - a, m_rcForward.Width(), client.Height());
        else m_rcForward.SetRect(client.Width() - a, 0, client.Width(), m_rcForward.Height());
        // Only the forward arrow depends on the window's far end, so it alone is moved, and it
        // keeps its size. The thumb takes up the new track length at the next UpdateThumb.
        m_forward.SetWindowPos(nullptr, m_rcForward.left, m_rcForward.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ComputeTrack();
        return result;
    }
    if (msg == WM_SIZE) {
        const LRESULT result = CDoubleBufferedStatic::WindowProc(msg, wp, lp);
        if (m_thumb.m_hWnd != nullptr) ComputeTrack();
        return result;
    }
    return CDoubleBufferedStatic::WindowProc(msg, wp, lp);
}

}  // namespace korvane
