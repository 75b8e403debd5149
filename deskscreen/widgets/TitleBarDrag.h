#pragma once
// Dragging a captionless dialog by the title band it paints itself. The pointer is held 2
// pixels inside the main window (or the work area when there is none): where it would leave,
// the dialog stops and the pointer is put back.

#include "framework/windows/Wnd.h"

namespace korvane {

class CTitleBarDrag {
public:
    // Takes the main window's rectangle, or the work area, as the bounds; at the dialog's start.
    void TakeBounds(const CWnd& dialog);
    // A left press at a client point of the dialog: inside the band it starts a drag and takes
    // the pointer. True when it did.
    bool Press(CWnd& dialog, const CRect& band, CPoint point);
    // A move with the keys of the message at a client point: moves the dialog while a drag runs
    // with only the left button down. True when the pointer was held back at the bounds.
    bool Move(CWnd& dialog, WPARAM keys, CPoint point);
    // The left button released: true when a drag ended.
    bool Release();
    void Cancel() { m_bDragging = false; }

    bool IsDragging() const { return m_bDragging; }
    const CRect& Bounds() const { return m_rcMain; }

private:
    bool m_bDragging = false;
    CRect m_rcMain;
    CPoint m_ptLast;
    CRect m_rcDragWindow;
};

}  // namespace korvane
