/*
 * Puts the routing page on screen by building its controls, drawing the cells of the return paths
 * and passing input to the routing base class, which holds the state and decides what a click
 * means. Button messages, return-cell clicks and scrolling go down to that base, and it answers
 * through the overridden hooks that change the display, selectors, scroll bar and cells. The
 * channel grid is a separate child that talks to the same base. Hooks may be called before the
 * window exists, so those that touch controls first test for a window handle.
 */
#include "deskscreen/pages/modules/LSSelRoutingWindow.h"

#include "deskscreen/pages/modules/ButtonRow.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/ModulePictureIds.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

namespace {

// Row i describes m_Buttons[i]; CreateChildren and GetButton both rely on that pairing, so the
// table and the array must keep the same length and order. The first three rows have no checked
// pictures, while the two selectors use one picture for both checked states.
const ButtonRow kButtonRows[5] = {
    {CLSSelRoutingWindow::ClearButton, CRect(394, 199, 544, 220), res::IDB_ROUTE_CLEAR, res::IDB_ROUTE_CLEAR_PRESSED,
     0, 0},
    {CLSSelRoutingWindow::SetAllButton, CRect(396, 220, 466, 241), res::IDB_ROUTE_SETALL,
     res::IDB_ROUTE_SETALL_PRESSED, 0, 0},
    {CLSSelRoutingWindow::LinkButton, CRect(471, 220, 541, 241), res::IDB_ROUTE_LINKALL,
     res::IDB_ROUTE_LINKALL_PRESSED, 0, 0},
    {CLSSelRoutingWindow::ChannelSelector, CRect(3, 2, 86, 20), res::IDB_ROUTE_CH_PATH, res::IDB_ROUTE_CH_PATH_PRESSED,
     res::IDB_ROUTE_CH_PATH_ON, res::IDB_ROUTE_CH_PATH_ON},
    {CLSSelRoutingWindow::MonitorSelector, CRect(87, 2, 173, 20), res::IDB_ROUTE_MON_PATH,
     res::IDB_ROUTE_MON_PATH_PRESSED, res::IDB_ROUTE_MON_PATH_ON, res::IDB_ROUTE_MON_PATH_ON},
};

// The grid spans x 69 to 389, just left of the return cells that start at 390. Its first row lies
// at 24 + 13 = 37, the same y as the first return cells, so moving the grid means moving
// ReturnCellRect too.
constexpr int kGridX = 69, kGridY = 24;

}  // namespace

BEGIN_MESSAGE_MAP(CLSSelRoutingWindow, CDoubleBufferedStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_HSCROLL()
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSSelRoutingWindow::OnBitmapButton)
END_MESSAGE_MAP()

CLSSelRoutingWindow::CLSSelRoutingWindow(CPageSink& console) : CSelRoutingWnd(console) { res::RegisterDeskScreenResources(); }

// The window and its child controls go first, so no control is still showing a bitmap when it is
// deleted.
CLSSelRoutingWindow::~CLSSelRoutingWindow() {
    DestroyWindow();
    for (HBITMAP bitmap : {m_hBackground, m_hSetCell})
        if (bitmap != nullptr) DeleteObject(bitmap);
    for (HBITMAP bitmap : m_hLegends)
        if (bitmap != nullptr) DeleteObject(bitmap);
    for (HBITMAP bitmap : m_hLabels)
        if (bitmap != nullptr) DeleteObject(bitmap);
}

// Only the corner of the given rectangle counts, as the size is fixed; text and style are ignored.
// The window is made without WS_VISIBLE and stays hidden until Show.
BOOL CLSSelRoutingWindow::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    const CRect place(rect.left, rect.top, rect.left + kWidth, rect.top + kHeight);
    if (!CDoubleBufferedStatic::Create("", WS_CHILD | WS_CLIPCHILDREN | SS_NOTIFY | SS_BITMAP, place, parent, id))
        return FALSE;
    CreateChildren();
    return TRUE;
}

void CLSSelRoutingWindow::CreateChildren() {
    m_hBackground = LoadBitmap(res::IDB_ROUTE_BACKGROUND);
    m_hSetCell = LoadBitmap(res::IDB_ROUTE_SET);
    m_hLegends = {LoadBitmap(res::IDB_ROUTE_LEGEND), LoadBitmap(res::IDB_ROUTE_LEGEND_LINK),
                  LoadBitmap(res::IDB_ROUTE_LEGEND_CH)};
    m_Grid.CreateGrid(CRect(kGridX, kGridY, kGridX + CLSSelChannelsWindow::kWidth,
                            kGridY + CLSSelChannelsWindow::kHeight),
                      this, this);
    m_Display.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(432, 125, 512, 161), this, kDisplayId);
    m_Display.LoadDigitBitmaps(res::IDB_DIGITS_RED, res::IDB_DIGITS_GREEN);
    m_Display.SetWide(false);
    m_Display.SetChars(u"01", true);
    // The selectors start hidden and appear when ApplyViewMode first sees a nonzero mode.
    for (std::size_t i = 0; i < m_Buttons.size(); ++i) {
        const ButtonRow& row = kButtonRows[i];
        const bool selector = row.id == ChannelSelector || row.id == MonitorSelector;
        m_Buttons[i].Create("", WS_CHILD | (selector ? 0 : WS_VISIBLE) | SS_BITMAP | SS_NOTIFY, row.rect, this, row.id);
        m_Buttons[i].LoadBitmaps(row.off, row.offPressed, row.on, row.onPressed);
    }
    m_ChannelLabel.Create("", WS_CHILD | SS_BITMAP, CRect(440, 78, 494, 94), this, kChannelLabelId);
    // Both labels occupy the same rectangle, so ApplyViewMode must show one and hide the other.
    m_MonitorLabel.Create("", WS_CHILD | SS_BITMAP, CRect(440, 78, 494, 94), this, kMonitorLabelId);
    m_hLabels = {LoadBitmap(res::IDB_ROUTE_LABEL_CH), LoadBitmap(res::IDB_ROUTE_LABEL_MON)};
    m_ChannelLabel.SetBitmap(m_hLabels[0]);
    m_MonitorLabel.SetBitmap(m_hLabels[1]);
    m_Legend.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(5, 36, 65, 241), this);
    m_Legend.SetBitmap(m_hLegends[0]);
    // Comes last because it needs the grid and its scroll bar to exist.
    ApplyScroll();
}

// Gives null for an id outside the table. Callers that use the result directly pass only ids
// listed there.
CStaticBitmapButton* CLSSelRoutingWindow::GetButton(UINT id) {
    for (std::size_t i = 0; i < m_Buttons.size(); ++i)
        if (kButtonRows[i].id == id) return &m_Buttons[i];
    return nullptr;
}

bool CLSSelRoutingWindow::IsShownControl(UINT id) {
    CWnd* control = GetDlgItem(static_cast<int>(id));
    return control != nullptr && (control->GetStyle() & WS_VISIBLE) != 0;
}

// The flag is recorded even without a window, so IsPageVisible answers from the last command and
// not from the window's real state.
void CLSSelRoutingWindow::Show(int showCommand) {
    m_bShown = showCommand != SW_HIDE;
    if (GetSafeHwnd() != nullptr) ShowWindow(showCommand);
}

void CLSSelRoutingWindow::RedrawCells() {
    if (GetSafeHwnd() == nullptr) return;
    Invalidate(FALSE);
    m_Grid.Invalidate(FALSE);
}

// An empty rectangle means that the path has no such cell; painting and hit testing both skip on
// it. For paths 72 to 75 the lower two cells step down 17 pixels per path: path 73, cell 2 gives x
// = 550 + 20 = 570 and y = 54 + 51 + 17 = 122.
CRect CLSSelRoutingWindow::ReturnCellRect(int path, int cell) {
    int x = 0, y = 0;
    if (path >= 64 && path <= 71 && cell >= 0 && cell <= 1) {
        x = 390 + 20 * (path - 64);
        y = cell == 0 ? 37 : 54;
    } else if (path >= 72 && path <= 75 && cell >= 0 && cell <= 3) {
        const int r = path - 72;
        x = 550 + 20 * r;
        const int ys[4] = {37, 54, 54 + 51 + 17 * r, 71 + 51 + 17 * r};
        y = ys[cell];
    } else {
        return CRect();
    }
    return CRect(x, y, x + 19, y + 15);
}

void CLSSelRoutingWindow::ShowSelectedPath(const std::string& label, bool) {
    if (m_Display.GetSafeHwnd() == nullptr) return;
    // Labels longer than two characters need the wide layout. Each char is widened by itself,
    // which is correct only for ASCII labels.
    m_Display.SetWide(label.size() > 2);
    m_Display.SetChars(std::u16string(label.begin(), label.end()), true);
}

void CLSSelRoutingWindow::ApplyViewMode() {
    if (GetSafeHwnd() == nullptr) return;
    const int mode = GetViewMode();
    // Mode 0 keeps the look that CreateChildren gave the page.
    if (mode == 0) return;
    m_Legend.SetBitmap(m_hLegends[mode == 1 ? 1 : 2]);
    GetButton(SetAllButton)->LoadBitmaps(res::IDB_ROUTE_SETALL_CH, res::IDB_ROUTE_SETALL_CH_PRESSED);
    CStaticBitmapButton* link = GetButton(LinkButton);
    if (mode == 1) {
        // Only mode 1 offers linking, so any other nonzero mode hides the button.
        link->LoadBitmaps(res::IDB_ROUTE_LINKALL_CH, res::IDB_ROUTE_LINKALL_CH_PRESSED);
        link->ShowWindow(SW_SHOW);
    } else {
        link->ShowWindow(SW_HIDE);
    }
    const bool monitor = GetSelector() == MonitorPath;
    GetButton(ChannelSelector)->SetCheck(!monitor);
    GetButton(MonitorSelector)->SetCheck(monitor);
    GetButton(ChannelSelector)->ShowWindow(SW_SHOW);
    GetButton(MonitorSelector)->ShowWindow(SW_SHOW);
    m_ChannelLabel.ShowWindow(monitor ? SW_HIDE : SW_SHOW);
    m_MonitorLabel.ShowWindow(monitor ? SW_SHOW : SW_HIDE);
}

void CLSSelRoutingWindow::ApplyScroll() {
    if (m_Grid.GetSafeHwnd() == nullptr) return;
    // The bar moves in blocks of eight channels: 48 channels make 6 blocks and a range of 0 to 5.
    // The lower bound of 1 keeps the range from ending at -1 when fewer than eight channels are
    // reported.
    const int blocks = std::max(1, std::min(m_nChannelCount, kChannels) / 8);
    m_Grid.GetScrollBar().SetScrollInfo(0, blocks - 1, kVisibleBlocks, GetHighestPosition(), TRUE);
    m_Grid.GetScrollBar().SetScrollPos(GetScrollPosition());
    m_Grid.Invalidate(FALSE);
}

bool CLSSelRoutingWindow::AskClear(const std::string& prompt) {
    // Any answer but OK counts as a refusal, including closing the box.
    return ScreenMessageBox(nullptr, prompt, kClearCaption, MB_OKCANCEL | MB_TOPMOST | MB_SETFOREGROUND,
                            res::IDI_QUESTION) == IDOK;
}

// OnPaint covers the whole page with the background, so erasing first would only add flicker.
BOOL CLSSelRoutingWindow::OnEraseBkgnd(CDC*) { return TRUE; }

void CLSSelRoutingWindow::OnPaint() {
    CPaintDC dc(this);
    CDC source;
    source.CreateCompatibleDC(&dc);
    HGDIOBJ old = source.SelectObject(m_hBackground);
    dc.BitBlt(0, 0, kWidth, kHeight, &source, 0, 0, SRCCOPY);
    // Replaces the background in the memory DC without storing it, since `old` must remain the
    // DC's original bitmap for the restore at the end.
    source.SelectObject(m_hSetCell);
    for (int path = 64; path < kPaths; ++path) {
        for (int cell = 0; cell < 4; ++cell) {
            const CRect r = ReturnCellRect(path, cell);
            // Only the Set look has a picture here; for any other look the background shows
            // through.
            if (r.IsRectEmpty() || ReturnLook(path, cell) != Set) continue;
            dc.BitBlt(r.left, r.top, r.Width(), r.Height(), &source, 0, 0, SRCCOPY);
        }
    }
    source.SelectObject(old);
    source.DeleteDC();
}

void CLSSelRoutingWindow::OnLButtonDown(UINT, CPoint point) {
    // Uses the same rectangles as OnPaint, so a click in a gap between the cells matches nothing.
    for (int path = 64; path < kPaths; ++path) {
        for (int cell = 0; cell < 4; ++cell) {
            const CRect r = ReturnCellRect(path, cell);
            if (!r.IsRectEmpty() && r.PtInRect(point)) {
                OnReturnClick(path, cell);
                return;
            }
        }
    }
}

void CLSSelRoutingWindow::OnHScroll(UINT code, UINT position, CScrollBar*) { Scroll(code, static_cast<int>(position)); }

LRESULT CLSSelRoutingWindow::OnBitmapButton(WPARAM, LPARAM button) {
    // The message carries the button's address, which is compared with the table's buttons to find
    // the action.
    auto* pressed = reinterpret_cast<CStaticBitmapButton*>(button);
    if (pressed == GetButton(ClearButton)) OnClear();
    else if (pressed == GetButton(SetAllButton)) OnSetAll();
    else if (pressed == GetButton(LinkButton)) OnLinkAll();
    else if (pressed == GetButton(ChannelSelector)) OnSelector(ChannelPath);
    else if (pressed == GetButton(MonitorSelector)) OnSelector(MonitorPath);
    // Tested after OnSelector, so it goes by the view mode as that call left it. Outside the
    // channel view a selector must not stay checked.
    if (!IsChannelView() && (pressed == GetButton(ChannelSelector) || pressed == GetButton(MonitorSelector)))
        pressed->SetCheck(FALSE);
    return 0;
}

}  // namespace korvane
