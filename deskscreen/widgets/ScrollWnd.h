#pragma once
// A drawn scroll bar: a track picture with two arrow buttons and a thumb. Towards its owner it
// behaves like a scroll-bar control: every step is a WM_VSCROLL / WM_HSCROLL request (code in
// the low word, position in the high word, lParam its window), and the owner answers by setting
// the position. Held arrows and track clicks repeat after 500 ms, then every 100 ms, on the
// suite's clock.

#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"

namespace korvane {

class CScrollWnd : public CDoubleBufferedStatic {
public:
    static constexpr UINT kThumbId = 4098;
    static constexpr UINT kBackId = 4099;
    static constexpr UINT kForwardId = 4100;
    static constexpr int kMinThumb = 8;

    CScrollWnd();
    ~CScrollWnd() override;

    // orientation 1 vertical, 0 horizontal; anything else fails.
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, int orientation, UINT id);
    using CDoubleBufferedStatic::Create;
    int SetScrollInfo(int minimum, int maximum, int page, int lastPosition, BOOL redraw);
    void SetScrollPos(int position);
    void UpdateThumb(BOOL redraw);
    void MoveThumb(int start, int end, BOOL setOffset);

    double Scale() const { return m_dScale; }
    int ThumbTravel() const { return m_nTravel; }
    int ThumbOffset() const { return m_nThumbOffset; }
    const CRect& ThumbRect() const { return m_rcThumb; }
    const CRect& TrackRect() const { return m_rcTrack; }
    int ArrowSize() const { return m_nArrowSize; }
    CStaticBitmapButton& Thumb() { return m_thumb; }
    CStaticBitmapButton& BackArrow() { return m_back; }
    CStaticBitmapButton& ForwardArrow() { return m_forward; }

    BOOL PreTranslateMessage(MSG* msg) override;
    // The owner; set by the creator.
    CWnd* m_pOwner = nullptr;

protected:
    void PreSubclassWindow() override {}
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    LRESULT Request(UINT code, int position);
    void TrackClick(CPoint point, bool fullPage);
    void DragStep(CPoint point);
    void ComputeTrack();
    int Along(CPoint p) const { return m_nOrientation == 1 ? p.y : p.x; }
    void StartRepeat(UINT timer);

    CStaticBitmapButton m_thumb;
    CStaticBitmapButton m_back;
    CStaticBitmapButton m_forward;
    CRect m_rcThumb;
    CPoint m_ptLast;
    double m_dScale = 1.0;
    int m_nThumbOffset = 0;
    CRect m_rcTrack;
    bool m_bDragging = false;
    CRect m_rcBack;
    CRect m_rcForward;
    bool m_bRepeatStarting = false;
    int m_nArrowSize = 0;
    HBITMAP m_hTrack = nullptr;
    int m_nTravel = 0;
    int m_nMin = 0;
    int m_nMax = 0;
    int m_nPage = 0;
    int m_nLast = 0;
    int m_nPos = 0;
    int m_nOrientation = 1;
    UINT m_nLineForward = SB_LINEDOWN;
    UINT m_nLineBack = SB_LINEUP;
    UINT m_nPageForward = SB_PAGEDOWN;
    UINT m_nPageBack = SB_PAGEUP;
    UINT m_nNotification = WM_VSCROLL;
};

}  // namespace korvane
