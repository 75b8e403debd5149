#pragma once
// Keeps a dialog's children in proportion when the dialog changes size. Each child is listed
// under the anchor flags it was registered with; a change of the client area by dx, dy (old
// size W, H, new W', H') moves and sizes them by those flags:
//   1 right edge + dx, 2 bottom edge + dy, 4 moves right by dx, 8 moves down by dy,
//   16 left edge x W'/W, 32 top edge x H'/H, 64 width x W'/W, 128 height x H'/H
// (a scaled value is the product plus 0.5, truncated).

#include <array>
#include <vector>

#include "framework/windows/WinDefs.h"

namespace korvane {

class CWnd;

class CResizableDialog {
public:
    static constexpr UINT kRightEdge = 1;
    static constexpr UINT kBottomEdge = 2;
    static constexpr UINT kMoveRight = 4;
    static constexpr UINT kMoveDown = 8;
    static constexpr UINT kScaleLeft = 16;
    static constexpr UINT kScaleTop = 32;
    static constexpr UINT kScaleWidth = 64;
    static constexpr UINT kScaleHeight = 128;
    // Positions scale, sizes stay (pictures and icons).
    static constexpr UINT kPositionsScale = kScaleLeft | kScaleTop;
    static constexpr UINT kFullyProportional = kScaleLeft | kScaleTop | kScaleWidth | kScaleHeight;

    // The client area's size now, and the dialog.
    void StartLayout(CWnd* dialog, int width, int height);
    void AddChild(HWND child, UINT anchors);
    // Lays the children out for a client area of cx x cy.
    void LayoutChildren(int cx, int cy);
    int GetLaidOutWidth() const { return m_nWidth; }
    int GetLaidOutHeight() const { return m_nHeight; }

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    CWnd* m_pDialog = nullptr;
    std::array<std::vector<HWND>, 8> m_Lists;
};

}  // namespace korvane
