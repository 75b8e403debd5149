/*
 * Draws a sixteen-column section of the wider channel grid and turns clicks into grid cells, while
 * the routing state itself stays with the routing page. Painting asks that page for each cell's
 * look, and a click is handed back to it. Both add the page's first visible channel to the column,
 * so picture and click agree only while they use the same offset. CreateGrid must come first,
 * because it stores the page pointer and loads the pictures that the destructor frees.
 */
#include "deskscreen/pages/modules/LSSelChannelsWindow.h"

#include "deskscreen/pages/modules/SelRoutingWnd.h"
#include "deskscreen/res/ModulePictureIds.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

namespace {

// The old bitmap is selected back before the memory DC goes, because a bitmap still selected into
// a DC cannot be deleted. A picture that failed to load is skipped.
void Blit(CDC& dc, HBITMAP bitmap, int x, int y, int w, int h, int sourceX = 0) {
    if (bitmap == nullptr) return;
    CDC source;
    source.CreateCompatibleDC(&dc);
    HGDIOBJ old = source.SelectObject(bitmap);
    dc.BitBlt(x, y, w, h, &source, sourceX, 0, SRCCOPY);
    source.SelectObject(old);
    source.DeleteDC();
}

}  // namespace

BEGIN_MESSAGE_MAP(CLSSelChannelsWindow, CDoubleBufferedStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CLSSelChannelsWindow::CLSSelChannelsWindow() = default;

CLSSelChannelsWindow::~CLSSelChannelsWindow() {
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
    for (HBITMAP cell : m_hCells)
        if (cell != nullptr) DeleteObject(cell);
}

BOOL CLSSelChannelsWindow::CreateGrid(const CRect& rect, CWnd* parent, CSelRoutingWnd* routing) {
    m_pRouting = routing;
    if (!CDoubleBufferedStatic::Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BITMAP, rect, parent, kGridId))
        return FALSE;
    m_hBackground = LoadBitmap(res::IDB_ROUTE_GRID);
    m_hCells[0] = LoadBitmap(res::IDB_ROUTE_SET);
    m_hCells[1] = LoadBitmap(res::IDB_ROUTE_LINK);
    m_hCells[2] = LoadBitmap(res::IDB_ROUTE_HIGHLIGHT);
    m_hCells[3] = LoadBitmap(res::IDB_ROUTE_DISABLED);
    // The bar is a child of the grid, but its owner is the grid's parent, the page that handles
    // horizontal scrolling.
    m_Scroll.Create("", WS_CHILD | WS_VISIBLE, CRect(0, kHeight - 11, kWidth, kHeight), this, 0, kScrollId);
    m_Scroll.m_pOwner = parent;
    return TRUE;
}

bool CLSSelChannelsWindow::CellAt(CPoint point, int& column, int& row) {
    // Negative x is refused before dividing: -5 / 20 truncates to 0 and would pass for column 0.
    if (point.x < 0 || point.y < kFirstRowY) return false;
    column = point.x / kColumnStep;
    row = (point.y - kFirstRowY) / kRowStep;
    // Drops the gaps between cells. Point (45, 50) gives column 2 and row 37 / 17 = 2, but x = 39
    // leaves remainder 19 and misses. The outputs are already written when this fails, so use them
    // only on true.
    if (point.x % kColumnStep >= kCellWidth || (point.y - kFirstRowY) % kRowStep >= kCellHeight) return false;
    return column < kColumns && row < CSelRoutingWnd::kGridRows;
}

BOOL CLSSelChannelsWindow::OnEraseBkgnd(CDC*) { return TRUE; }

void CLSSelChannelsWindow::OnPaint() {
    CPaintDC dc(this);
    // The background (with the column numbers) scrolls with the channels shown.
    const int first = m_pRouting != nullptr ? m_pRouting->GetFirstVisibleChannel() : 0;
    Blit(dc, m_hBackground, 0, 0, kWidth, kHeight - 11, first * kColumnStep);
    if (m_pRouting == nullptr) return;
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < CSelRoutingWnd::kGridRows; ++row) {
            const auto look = m_pRouting->GridLook(first + column, row);
            if (look == CSelRoutingWnd::Empty) continue;
            // Looks after Empty pick their picture by value minus one, so the loading order in
            // CreateGrid must follow the look values.
            Blit(dc, m_hCells[look - 1], column * kColumnStep, kFirstRowY + row * kRowStep, kCellWidth, kCellHeight);
        }
    }
}

void CLSSelChannelsWindow::OnLButtonDown(UINT, CPoint point) {
    int column = 0, row = 0;
    if (m_pRouting == nullptr || !CellAt(point, column, row)) return;
    m_pRouting->OnGridClick(m_pRouting->GetFirstVisibleChannel() + column, row);
}

}  // namespace korvane
