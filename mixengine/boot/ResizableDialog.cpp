/*
 * Moves and resizes a dialog's child windows by the change since the last layout, not from stored
 * original positions. StartLayout must therefore record the size that matches where the children
 * stand, and each completed layout makes its own size the next base.
 */
#include "mixengine/boot/ResizableDialog.h"

#include "framework/windows/Wnd.h"

namespace korvane {

namespace {

// Rounds halves up: 15 scaled from 100 to 110 is 16.5, giving 17.
int Scaled(int value, int to, int from) {
    return static_cast<int>(static_cast<double>(value) * to / from + 0.5);
}

}  // namespace

void CResizableDialog::StartLayout(CWnd* dialog, int width, int height) {
    m_pDialog = dialog;
    m_nWidth = width;
    m_nHeight = height;
}

void CResizableDialog::AddChild(HWND child, UINT anchors) {
    // Bit n selects list n, so kPositionsScale (48) puts the child in lists 4 and 5.
    for (std::size_t bit = 0; bit < m_Lists.size(); ++bit)
        if ((anchors & (1u << bit)) != 0) m_Lists[bit].push_back(child);
}

void CResizableDialog::LayoutChildren(int cx, int cy) {
    // A zero size, as when minimised, must not become the base, or the next scaling would divide
    // by zero.
    if (cx == 0 || cy == 0 || m_nWidth == 0 || m_pDialog == nullptr) return;
    const int dx = cx - m_nWidth;
    const int dy = cy - m_nHeight;
    if (dx == 0 && dy == 0) return;
    m_pDialog->Invalidate(FALSE);
    const auto apply = [&](UINT flag) {
        std::size_t bit = 0;
        while ((1u << bit) != flag) ++bit;
        for (HWND hwnd : m_Lists[bit]) {
            CWnd* child = CWnd::FromHandle(hwnd);
            if (child == nullptr) continue;
            // Read afresh for each flag, so a child in several lists accumulates its changes.
            CRect r;
            child->GetWindowRect(&r);
            m_pDialog->ScreenToClient(&r);
            int left = r.left, top = r.top, width = r.Width(), height = r.Height();
            switch (flag) {
                case kRightEdge: width += dx; break;
                case kBottomEdge: height += dy; break;
                case kMoveRight: left += dx; break;
                case kMoveDown: top += dy; break;
                case kScaleLeft: left = Scaled(left, cx, m_nWidth); break;
                case kScaleTop: top = Scaled(top, cy, m_nHeight); break;
                case kScaleWidth: width = Scaled(width, cx, m_nWidth); break;
                case kScaleHeight: height = Scaled(height, cy, m_nHeight); break;
                default: break;
            }
            child->MoveWindow(left, top, width, height, TRUE);
        }
    };
    if (dx != 0)
        for (UINT flag : {kRightEdge, kMoveRight, kScaleLeft, kScaleWidth}) apply(flag);
    if (dy != 0)
        for (UINT flag : {kBottomEdge, kMoveDown, kScaleTop, kScaleHeight}) apply(flag);
    // Updated last, because every pass above scales from the old size.
    m_nWidth = cx;
    m_nHeight = cy;
}

}  // namespace korvane
