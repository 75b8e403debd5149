#pragma once
// The routing page's grid of channel paths: 16 of the 64 channels (two blocks of eight) at a
// time, twelve cells each (four route flags, eight buses), scrolled block by block with the bar
// below it. It draws and edits the page's record.

#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/ScrollWnd.h"

namespace korvane {

class CSelRoutingWnd;

class CLSSelChannelsWindow : public CDoubleBufferedStatic {
public:
    static constexpr UINT kGridId = 1056;
    static constexpr UINT kScrollId = 1057;
    static constexpr int kColumns = 16;
    static constexpr int kColumnStep = 20, kRowStep = 17, kFirstRowY = 13;
    static constexpr int kCellWidth = 19, kCellHeight = 15;
    static constexpr int kWidth = 320, kHeight = 230;

    CLSSelChannelsWindow();
    ~CLSSelChannelsWindow() override;

    BOOL CreateGrid(const CRect& rect, CWnd* parent, CSelRoutingWnd* routing);
    CScrollWnd& GetScrollBar() { return m_Scroll; }
    // The cell under a grid point: its column and row, false outside every cell.
    static bool CellAt(CPoint point, int& column, int& row);

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CSelRoutingWnd* m_pRouting = nullptr;
    CScrollWnd m_Scroll;
    HBITMAP m_hBackground = nullptr;
    HBITMAP m_hCells[4] = {};
};

}  // namespace korvane
