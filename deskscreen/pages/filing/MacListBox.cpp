/*
 * Runs a list box whose selection, drawing and scroll bar are largely handled here. WindowProc is
 * the centre: it consumes button presses, moves and the left release, frees row records before the
 * base class drops the rows, and afterwards brings the scroll range, top index and bar position up
 * to date. Drawing stores each row's text width in its record, and clicks, the band and the
 * in-place edit read it back, so a row has no hit area until it has been drawn. An edit ends
 * through EndLabelEdit, where the parent's answer decides whether it closes.
 */
#include "deskscreen/pages/filing/MacListBox.h"

#include <algorithm>
#include <cstring>

#include "common/names/FilingNames.h"
#include "framework/drawing/ClientDC.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/PaintDC.h"
#include "framework/windows/InputState.h"

namespace korvane {

namespace {

constexpr std::string_view kNewRow = NewEntry;
constexpr std::string_view kMixesRow = MixesEntry;
constexpr std::string_view kStoresRow = StoresEntry;
// Special only while the list is disabled; an enabled list treats it as an ordinary name.
constexpr const char* kDisabledRow = "---";

// The file-name part of a path without its extension (a folder "Mix.old" is drawn "Mix").
std::string NameWithoutExtension(const std::string& text) {
    const auto slash = text.find_last_of("\\/");
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    // Only the last dot counts: "take.1.wav" gives "take.1", and ".wav" gives an empty name.
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// The high bit is set while the key is down; the low bit is only the toggle state.
bool Held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CMacListBox, CListBox)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_KILLFOCUS()
    ON_CONTROL_REFLECT_EX(LBN_DBLCLK, &CMacListBox::OnDblClk)
    ON_MESSAGE(CLabelEdit::kEndEditMessage, &CMacListBox::OnEndLabelEdit)
END_MESSAGE_MAP()

CMacListBox::CMacListBox() {
    // The font is built before the window exists, since OnCreate assigns it to the list and
    // Measure selects it for widths.
    LOGFONT lf{};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "Tahoma");
    m_Font.CreateFontIndirect(&lf);
}

CMacListBox::~CMacListBox() {
    // Done here because virtual calls no longer reach this class's overrides once the base
    // destructor runs, and the row records are freed in this class's OnDestroy.
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CMacListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // LBS_HASSTRINGS makes an owner-drawn list keep the texts itself, which leaves the item data
    // free for the ListItemData pointer. LBS_WANTKEYBOARDINPUT is what brings key presses to
    // VKeyToItem.
    return CListBox::Create(style | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                                LBS_WANTKEYBOARDINPUT | LBS_MULTIPLESEL,
                            rect, parent, id);
}

int CMacListBox::OnCreate(LPCREATESTRUCT cs) {
    if (CListBox::OnCreate(cs) == -1) return -1;
    SetFont(&m_Font, TRUE);
    SendMessage(LB_SETITEMHEIGHT, 0, MAKELPARAM(kItemHeight, 0));
    CRect r;
    GetWindowRect(&r);
    GetParent()->ScreenToClient(&r);
    // The bar is a sibling window in the parent, placed in the rightmost strip of the requested
    // rectangle, and the list then gives up that strip: a list created 200 wide keeps 189.
    const CRect bar(r.right - m_nScrollBarWidth, r.top, r.right, r.bottom);
    if (m_ScrollBar.Create("", WS_CHILD, bar, GetParent(), 1, kScrollBarId)) {
        m_ScrollBar.m_pOwner = this;
        SetWindowPos(nullptr, 0, 0, r.Width() - m_nScrollBarWidth, r.Height(), SWP_NOMOVE | SWP_NOZORDER);
        // The bar is created hidden; a list that is not yet visible brings it up later, through
        // ShowList or its first background erase.
        if (GetStyle() & WS_VISIBLE) m_ScrollBar.ShowWindow(SW_SHOW);
    }
    GetClientRect(&m_rcClient);
    m_rcClient.right = std::min<long>(m_rcClient.right, r.Width() - m_nScrollBarWidth);
    return 0;
}

void CMacListBox::OnDestroy() {
    // This has to come while the window still exists, because the records are reached through its
    // rows.
    FreeAllItemData();
    if (m_pEdit && m_pEdit->m_hWnd != nullptr) m_pEdit->DestroyWindow();
    m_pEdit.reset();
    m_pRetiredEdit.reset();
    if (m_ScrollBar.m_hWnd != nullptr) m_ScrollBar.DestroyWindow();
    CListBox::OnDestroy();
}

void CMacListBox::ShowList(int showCommand) {
    if (m_ScrollBar.m_hWnd != nullptr) m_ScrollBar.ShowWindow(showCommand);
    ShowWindow(showCommand);
}

int CMacListBox::AddItem(std::string_view text, int folderFlag) {
    // The copy supplies the terminating zero that LB_ADDSTRING needs and a string_view does not
    // promise.
    const std::string t(text);
    const int index = static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str())));
    // A negative reply means the row was not added; no record is allocated then, so there is
    // nothing to free.
    if (index >= 0) SetItemDataPtr(index, new ListItemData{0, 0, folderFlag});
    return index;
}

// LB_INSERTSTRING ignores the sort order, which lets the special rows sit at the top. An index of
// -1 appends.
int CMacListBox::InsertItem(int index, std::string_view text, int folderFlag) {
    const std::string t(text);
    const int at = static_cast<int>(
        SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.c_str())));
    if (at >= 0) SetItemDataPtr(at, new ListItemData{0, 0, folderFlag});
    return at;
}

// Null for an index out of range or a list without a window. The record stays the list's own and
// dies with its row, so callers must not delete or keep it.
ListItemData* CMacListBox::GetListItemData(int item) const {
    if (m_hWnd == nullptr || item < 0 || item >= GetCount()) return nullptr;
    return static_cast<ListItemData*>(GetItemDataPtr(item));
}

std::string CMacListBox::GetItemText(int item) const {
    std::string text;
    if (m_hWnd != nullptr && item >= 0 && item < GetCount()) GetText(item, text);
    return text;
}

std::vector<int> CMacListBox::GetSelectedItems() const {
    const int n = m_hWnd != nullptr ? GetSelCount() : 0;
    // An error reply is negative and is treated as an empty selection.
    std::vector<int> items(static_cast<std::size_t>(std::max(0, n)));
    if (n > 0) GetSelItems(n, items.data());
    return items;
}

// Goes by m_nCurrentItem, which the click and key code here does not change. The two strings are
// joined without a separator, so m_strFolder has to end with its own.
std::string CMacListBox::GetSelectedPath() const {
    if (m_nCurrentItem < 0 || m_hWnd == nullptr || m_nCurrentItem >= GetCount()) return {};
    return m_strFolder + GetItemText(m_nCurrentItem);
}

void CMacListBox::FreeItemData(int item) {
    delete GetListItemData(item);
    // Clearing the pointer makes a second release harmless, as when a reset follows
    // FreeAllItemData: it deletes null.
    if (item >= 0 && item < GetCount()) SetItemDataPtr(item, nullptr);
}

void CMacListBox::FreeAllItemData() {
    if (m_hWnd == nullptr) return;
    for (int i = 0, n = GetCount(); i < n; ++i) FreeItemData(i);
}

int CMacListBox::Measure(std::string_view text) const {
    if (m_Measure) return m_Measure(text);
    CClientDC dc(const_cast<CMacListBox*>(this));
    // A DC does not take on the window's font by itself; without this the widths would not match
    // what DrawItem paints.
    CFont* old = dc.SelectObject(const_cast<CFont*>(&m_Font));
    const int width = dc.GetTextExtent(text).cx;
    dc.SelectObject(old);
    return width;
}

std::string CMacListBox::DisplayName(int item) const {
    const std::string name = NameWithoutExtension(GetItemText(item));
    // The special rows are returned whole, however narrow the column is.
    if (name == kNewRow || name == kMixesRow || name == kStoresRow) return name;
    if (!IsWindowEnabled() && name == kDisabledRow) return name;
    if (m_rcClient.IsRectEmpty()) return name;
    // The width the list has now (the stored rectangle can lag a resize the toolkit reports late).
    CRect client;
    GetClientRect(&client);
    // A client 189 pixels wide leaves 181 for the name, which covers the 2 pixel inset on both
    // sides and the 4 pixels added to the highlight.
    const int room = static_cast<int>(client.Width()) - 8;
    return ShortenMiddle(name, room, [this](std::string_view t) { return Measure(t); });
}

void CMacListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = kItemHeight; }

void CMacListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // An item of -1 is sent when an empty list has only its focus to show.
    if (dis->itemID == static_cast<UINT>(-1)) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const int item = static_cast<int>(dis->itemID);
    const CRect row(dis->rcItem);
    CFont* oldFont = dc->SelectObject(&m_Font);
    const std::string raw = NameWithoutExtension(GetItemText(item));
    ListItemData* data = GetListItemData(item);
    COLORREF back = RGB(255, 255, 255);
    COLORREF text = RGB(0, 0, 0);
    UINT format = DT_VCENTER | DT_SINGLELINE;
    const bool edited = item == m_nEditedItem;
    // The first match wins: the disabled row comes before the edited one, and the edited one
    // before the special names. A row without a record is drawn black, like a folder.
    if (!IsWindowEnabled() && raw == kDisabledRow) {
        text = RGB(125, 125, 125);
        back = kDisabledBack;
        format |= DT_CENTER;
    } else if (edited) {
        text = RGB(0, 0, 0);
    } else if (raw == kNewRow) {
        text = RGB(150, 150, 150);
    } else if (raw == kMixesRow) {
        text = RGB(255, 0, 0);
    } else if (raw == kStoresRow) {
        text = RGB(0, 0, 255);
    } else if (!m_rcClient.IsRectEmpty()) {
        text = data != nullptr && data->folderFlag == 0 ? kFileColour : RGB(0, 0, 0);
    }
    // The name is measured after shortening, so the highlight and the stored hit width follow what
    // is visible, not the full text.
    const std::string name = DisplayName(item);
    const int w = Measure(name);
    // The row under the edit is only cleared, since the edit shows the name itself. Its stored
    // width stays as it was.
    if (edited) {
        dc->FillSolidRect(&row, back);
        dc->SelectObject(oldFont);
        return;
    }
    if (dis->itemState & ODS_SELECTED) {
        const bool focused = GetFocus() == this;
        if (focused || m_nShowSelectionUnfocused) {
            // The highlight covers the text, not the row: a name 60 pixels wide gets a mark of 64,
            // cut off at the row's right edge.
            const CRect mark(row.left, row.top, std::min<long>(row.right, row.left + w + 4), row.bottom);
            dc->FillSolidRect(&row, RGB(255, 255, 255));
            dc->FillSolidRect(&mark, focused ? kFocusHighlight : kUnfocusedHighlight);
        } else {
            dc->FillSolidRect(&row, back);
        }
    } else {
        dc->FillSolidRect(&row, back);
    }
    if (data != nullptr) {
        data->textWidth = w + 4;
        // Set last, so the cut colour replaces whichever colour the row's name gave it.
        if (data->cutMark) text = kCutColour;
    }
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(text);
    CRect inset(row.left + 2, row.top, row.right - 2, row.bottom);
    dc->DrawText(name, &inset, format);
    dc->SelectObject(oldFont);
}

// Rows fill their own background in DrawItem, so only the space below the last one is erased here;
// erasing the rows too would make them flicker. TRUE says that the erasing is done.
BOOL CMacListBox::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const COLORREF colour = IsWindowEnabled() ? RGB(255, 255, 255) : kDisabledBack;
    const int n = GetCount();
    if (n == 0) {
        dc->FillSolidRect(&client, colour);
    } else if (n <= m_nPage) {
        CRect below(client);
        // Five rows with the first at the top end at 60, and the fill starts there.
        below.top = std::min<long>(client.bottom, static_cast<long>(n - GetTopIndex()) * kItemHeight);
        if (below.top < below.bottom) dc->FillSolidRect(&below, colour);
    }
    return TRUE;
}

void CMacListBox::OnPaint() {
    // The rows are painted first and the band frame goes over them. DrawFocusRect inverts pixels,
    // so drawing it again over an old frame would remove it; OnDragMove therefore invalidates the
    // old area.
    Default();
    if (!m_rcBandRect.IsRectEmpty()) {
        CClientDC dc(this);
        dc.DrawFocusRect(&m_rcBandRect);
    }
}

void CMacListBox::OnKillFocus(CWnd* newWnd) {
    CListBox::OnKillFocus(newWnd);
    // Focus passing to the edit itself must not end it, as StartLabelEdit moves the focus there.
    if (m_pEdit && m_pEdit->m_hWnd != nullptr && newWnd != m_pEdit.get()) EndLabelEdit(TRUE);
}

BOOL CMacListBox::OnDblClk() {
    const int i = GetCurSel();
    if (i != -1 && GetItemText(i) == kNewRow) {
        StartLabelEdit(i);
        return TRUE;
    }
    return FALSE;
}

// An unknown row gives an empty rectangle, which contains no point, so a hit test on it fails
// without a separate check.
CRect CMacListBox::GetItemTextRect(int item) const {
    CRect r(0, 0, 0, 0);
    const ListItemData* data = GetListItemData(item);
    if (data == nullptr) return r;
    if (GetItemRect(item, &r) == LB_ERR) return CRect(0, 0, 0, 0);
    r.right = r.left + data->textWidth;
    return r;
}

// The list box sends no LBN_SELCHANGE for selections made by SetSel, so the notification is built
// here in the usual WM_COMMAND form.
void CMacListBox::NotifyOwner(UINT code) {
    if (CWnd* owner = GetParent())
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void CMacListBox::NotifySelection(int item, bool shift) {
    NotifyOwner(LBN_SELCHANGE);
    const int t = GetTopIndex();
    if (t != m_nTop) {
        // Sent as a scroll message so that WindowProc updates m_nTop and the bar together.
        SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, t));
    } else if (shift && (item < t || item >= t + m_nPage)) {
        // With a page of 10 and top row 0, item 12 gives top row 3, which shows rows 3 to 12.
        const int top = item < t ? item : item - m_nPage + 1;
        SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, top));
    }
    // Set after the owner has been told, so GetLastItem still gives the previous item inside the
    // owner's handler.
    m_nLastItem = item;
}

void CMacListBox::Deselect(int first, int last) {
    for (int i = first; i <= last; ++i) SetSel(i, FALSE);
}

// Ctrl toggles one row and leaves the anchor alone, Shift selects from the anchor to the item, and
// a plain selection moves the anchor to the item. The last item is updated in all three cases by
// NotifySelection.
void CMacListBox::SelectItem(int item, bool ctrl, bool shift) {
    if (ctrl) {
        SetSel(item, GetSel(item) > 0 ? FALSE : TRUE);
    } else if (shift) {
        const int a = m_nAnchor;
        const int l = m_nLastItem;
        // With anchor 2 and last item 7, Shift on item 4 deselects 5 to 7, and the range 2 to 4 is
        // then selected below.
        if (l != -1 && l != a) {
            // Trim the part of the previous range that lies beyond the new item.
            if (item < a && a < l) Deselect(a + 1, l);
            else if (a < item && l < a) Deselect(l, a - 1);
            else if (l < item && l < a) Deselect(l, item == l + 1 ? l : item - 1);
            else if (item < l && a < l) Deselect(item + 1, l);
        }
        if (item != m_nAnchor) {
            if (m_nAnchor == -1) m_nAnchor = item;
            SelItemRange(TRUE, std::min(m_nAnchor, item), std::max(m_nAnchor, item));
        }
    } else {
        // A plain click on a selected row keeps the other selected rows. An index of -1 in SetSel
        // means every row.
        if (GetSel(item) <= 0) {
            SetSel(-1, FALSE);
            SetSel(item, TRUE);
        }
        m_nAnchor = item;
    }
    NotifySelection(item, shift);
}

void CMacListBox::OnButtonDown(UINT msg, UINT flags, CPoint point) {
    m_ptLastMouse = point;
    SetFocus();
    // An edit still open after the focus change, for instance because the owner refused its text,
    // swallows the click.
    if (GetCount() == 0 || (m_pEdit && m_pEdit->m_hWnd != nullptr)) return;
    BOOL outside = FALSE;
    const int item = static_cast<int>(ItemFromPoint(point, outside));
    const bool ctrl = (flags & MK_CONTROL) != 0;
    const bool shift = (flags & MK_SHIFT) != 0;
    const CRect text = GetItemTextRect(item);
    if (!outside && PtInRect(&text, point)) {
        // A right press on a selected row keeps the selection, so a menu can act on several rows;
        // on an unselected row it selects that row alone.
        if (msg == WM_RBUTTONDOWN) {
            if (!ctrl && GetSel(item) <= 0) {
                SetSel(-1, FALSE);
                SetSel(item, TRUE);
                NotifySelection(item, false);
            }
        } else {
            SelectItem(item, ctrl, shift);
        }
        return;
    }
    if (!ctrl && !shift) {
        SetSel(-1, FALSE);
        NotifyOwner(LBN_SELCHANGE);
        // Without a last item, the next arrow or page key starts from the caret row.
        m_nLastItem = -1;
    }
    // A band is a left drag. The right button's release opens the menu and never reaches the
    // list, so a band begun by it would keep the mouse: the next window's buttons, a box the
    // menu's command shows included, would get no click.
    if (msg != WM_LBUTTONDOWN) return;
    m_bBand = TRUE;
    m_rcBand.SetRect(point.x, point.y, point.x, point.y);
    m_rcBandRect.SetRectEmpty();
    // With the mouse captured, the drag goes on outside the list and the release still arrives
    // here to end the band.
    SetCapture();
}

void CMacListBox::OnDragMove(UINT flags, CPoint point) {
    // The comparison is exact, so the band stands still while Ctrl, Shift or another button is
    // held as well.
    if (flags != MK_LBUTTON || point == m_ptLastMouse) return;
    m_ptLastMouse = point;
    if (!m_bBand) return;
    m_rcBand.right = point.x;
    m_rcBand.bottom = point.y;
    // The old rectangle is invalidated before it is overwritten, or its frame would stay on the
    // screen.
    InvalidateRect(&m_rcBandRect, TRUE);
    m_rcBandRect = m_rcBand;
    // A drag up and to the left, from (50, 40) to (20, 10), becomes the rectangle (20, 10) to (50,
    // 40); the intersection test needs its sides in order.
    m_rcBandRect.NormalizeRect();
    SelectInBand();
    InvalidateRect(&m_rcBandRect, TRUE);
}

void CMacListBox::SelectInBand() {
    SetRedraw(FALSE);
    for (int i = 0, n = GetCount(); i < n; ++i) {
        CRect hit;
        GetItemRect(i, &hit);
        const ListItemData* data = GetListItemData(i);
        const int width = data != nullptr ? data->textWidth : 0;
        // The hit area stops short of the text's end: a stored width of 30 gives 25, and 60 gives
        // 50. A width of 0 gives a rectangle that meets nothing.
        hit.right = hit.left + width - (width <= 40 ? 5 : 10);
        CRect meet;
        // Each row is set to match the band, so a row that the shrinking band leaves is deselected
        // again.
        SetSel(i, meet.IntersectRect(&hit, &m_rcBandRect) ? TRUE : FALSE);
    }
    SetRedraw(TRUE);
}

// Returning -2 tells the list box that the key has been dealt with, so it does not move the
// selection itself.
int CMacListBox::VKeyToItem(UINT key, UINT caret) {
    const int n = GetCount();
    int i = m_nLastItem != -1 ? m_nLastItem : static_cast<int>(caret);
    switch (key) {
        case VK_DOWN:
            if (i + 1 >= n) return -2;
            ++i;
            break;
        case VK_UP:
            if (i <= 0) return -2;
            --i;
            break;
        case VK_NEXT:
            if (i >= n) return -2;
            // With a page of 10, Page Down from item 3 of 8 stops at item 7.
            i = std::min(i + m_nPage, n - 1);
            break;
        case VK_PRIOR:
            if (i <= 0) return -2;
            i = std::max(i - m_nPage, 0);
            break;
        default: return -2;
    }
    SelectItem(i, Held(VK_CONTROL), Held(VK_SHIFT));
    return -2;
}

void CMacListBox::Resort() {
    const int n = GetCount();
    if (n <= 0) return;
    // Kind 1 has three fixed rows and the other non-zero kinds have one, so a list this short has
    // nothing to sort.
    if (m_nListKind == 1 && n <= 3) return;
    if (m_nListKind != 0 && m_nListKind != 1 && n == 1) return;
    // The texts are copied out first, because the reset drops the rows they come from.
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        const std::string t = GetItemText(i);
        if (t == kNewRow || t == kMixesRow || t == kStoresRow || t == "Snapshots") continue;
        texts.push_back(t);
    }
    ResetContent();
    for (const auto& t : texts) AddItem(t, 0);
    // The fixed rows go in by position after the sorted ones, in rising order, so each lands at
    // its own index.
    if (m_nListKind != 0) InsertItem(0, kNewRow, 0);
    if (m_nListKind == 1) {
        InsertItem(1, kMixesRow, 0);
        InsertItem(2, kStoresRow, 0);
    }
}

void CMacListBox::UpdateScrollRange() {
    if (m_ScrollBar.m_hWnd == nullptr) return;
    const int n = GetCount();
    m_nLastIndex = n - 1;
    if (n == 0) {
        m_nPage = 0;
        m_nLastIndex = 0;
        m_nTop = 0;
        m_ScrollBar.SetScrollPos(0);
    } else if (n == m_nPage + 1) {
        // The page grows by one row with each row added until the client height stops it: at 120
        // pixels it reaches 10 with the tenth row and stays 10 when the eleventh arrives.
        CRect client;
        GetClientRect(&client);
        m_nPage = std::min(static_cast<int>(client.Height()) / kItemHeight, n);
    }
    // Twelve rows with a page of 10 give 11 - 0 - 10 + 1 = 2 as the highest top row.
    m_nHighestTop = m_nLastIndex - m_nFirstIndex - m_nPage + 1;
    m_ScrollBar.SetScrollInfo(m_nFirstIndex, m_nLastIndex, m_nPage, m_nHighestTop, TRUE);
}

void CMacListBox::FollowTopIndex(int index) {
    if (index != m_nTop) SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, index));
}

void CMacListBox::PlaceScrollBar(int listWidth) {
    if (m_ScrollBar.m_hWnd == nullptr) return;
    CRect list;
    GetWindowRect(&list);
    GetParent()->ScreenToClient(&list);
    CRect bar;
    m_ScrollBar.GetWindowRect(&bar);
    GetParent()->ScreenToClient(&bar);
    if (bar.left != list.right) {
        // An unchanged width is taken as a move of the list, and the bar goes just outside its
        // right edge.
        if (listWidth == m_rcClient.Width()) {
            m_ScrollBar.MoveWindow(list.right, list.top, m_nScrollBarWidth, list.Height());
        } else {
            // For a new width the bar is taken out of the list's own space: at 200 wide it covers
            // 189 to 200. It moves before the list shrinks, so the size message caused by the
            // shrinking finds the bar in place and changes nothing more.
            m_ScrollBar.MoveWindow(list.right - m_nScrollBarWidth, list.top, m_nScrollBarWidth, list.Height());
            SetWindowPos(nullptr, 0, 0, list.Width() - m_nScrollBarWidth, list.Height(), SWP_NOMOVE | SWP_NOZORDER);
        }
    }
    GetClientRect(&m_rcClient);
}

LRESULT CMacListBox::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            OnButtonDown(msg, static_cast<UINT>(wp), CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
            // Returning here keeps the list box's own click handling out, which would change the
            // selection a second time.
            return 0;
        case WM_MOUSEMOVE:
            OnDragMove(static_cast<UINT>(wp), CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            m_bBand = FALSE;
            m_rcBand.SetRectEmpty();
            m_rcBandRect.SetRectEmpty();
            // Repainting with the band rectangle already empty removes the last frame.
            Invalidate(TRUE);
            return 0;
        case WM_LBUTTONDBLCLK:
            // Posted, so the owner acts after the double click has been handled. The message also
            // goes on to the base class.
            if (CWnd* owner = GetParent()) owner->PostMessage(kFilingCommandMessage, 0, 0);
            break;
        // Records are freed before the base class removes the rows, while the indexes still lead
        // to them.
        case LB_DELETESTRING: FreeItemData(static_cast<int>(wp)); break;
        case LB_RESETCONTENT: FreeAllItemData(); break;
        case WM_ERASEBKGND:
            // Catches a list made visible by something other than ShowList.
            if (m_ScrollBar.m_hWnd != nullptr && !m_ScrollBar.IsWindowVisible() && IsWindowVisible())
                m_ScrollBar.ShowWindow(SW_SHOW);
            break;
        case WM_WINDOWPOSCHANGED:
            if (m_pEdit && m_pEdit->m_hWnd != nullptr && !IsWindowVisible()) EndLabelEdit(TRUE);
            break;
        case WM_SHOWWINDOW:
            // Hidden: an open edit is accepted, as when the list's position change hides it.
            if (wp == FALSE && m_pEdit && m_pEdit->m_hWnd != nullptr) EndLabelEdit(TRUE);
            break;
        default: break;
    }
    const LRESULT result = CListBox::WindowProc(msg, wp, lp);
    switch (msg) {
        case LB_ADDSTRING:
        case LB_INSERTSTRING:
        case LB_DELETESTRING:
        // Done after the base class, so GetCount already gives the new number of rows.
        case LB_RESETCONTENT: UpdateScrollRange(); break;
        case LB_SETSEL: FollowTopIndex(GetTopIndex()); break;
        case LB_SETTOPINDEX: FollowTopIndex(static_cast<int>(wp)); break;
        case WM_VSCROLL: {
            const UINT code = LOWORD(wp);
            // The end of a scroll carries no position; the default case would read one from it.
            if (code == SB_ENDSCROLL) break;
            switch (code) {
                case SB_LINEUP: --m_nTop; break;
                case SB_LINEDOWN: ++m_nTop; break;
                // Paging keeps one row in view: with a page of 10, going down from top row 0 gives
                // 9, and going up from 9 gives 0.
                case SB_PAGEUP: m_nTop = m_nTop + 1 - m_nPage; break;
                case SB_PAGEDOWN: m_nTop = m_nTop + m_nPage - 1; break;
                // The position travels in 16 bits and is read as signed, so a negative one is
                // clamped to the first row below.
                default: m_nTop = static_cast<std::int16_t>(HIWORD(wp)); break;
            }
            // After deletions the highest top can fall below the first index (9 rows with a page
            // of 10 give -1), and std::clamp needs its bounds in order.
            m_nTop = std::clamp(m_nTop, m_nFirstIndex, std::max(m_nFirstIndex, m_nHighestTop));
            if (m_ScrollBar.m_hWnd != nullptr) m_ScrollBar.SetScrollPos(m_nTop);
            break;
        }
        case WM_SIZE: PlaceScrollBar(LOWORD(lp)); break;
        case WM_WINDOWPOSCHANGED: GetClientRect(&m_rcClient); break;
        case WM_MOVE: {
            CRect w;
            GetWindowRect(&w);
            PlaceScrollBar(w.Width());
            break;
        }
        case WM_KEYDOWN:
            if (wp == VK_F5) Resort();
            break;
        default: break;
    }
    return result;
}

void CMacListBox::EnsureItemVisible(int item) {
    int t = GetTopIndex();
    // With a page of 0 the loop below would never end.
    if (m_nPage <= 0) return;
    while (item >= t + m_nPage) t += m_nPage;
    // With a page of 10 and top row 0, item 25 makes row 20 the top.
    SetTopIndex(t);
}

void CMacListBox::StartLabelEdit(int item) {
    CRect r;
    if (GetItemRect(item, &r) == LB_ERR) return;
    const std::string t = GetItemText(item);
    const std::string name = NameWithoutExtension(t);
    // 0 marks the naming of a new entry and 1 the renaming of an existing one.
    m_nRenaming = t == kNewRow ? 0 : 1;
    const ListItemData* data = GetListItemData(item);
    r.right = r.left + (data != nullptr ? data->textWidth : 0) + 8;
    if (m_pEdit && m_pEdit->m_hWnd != nullptr) m_pEdit->DestroyWindow();
    m_pRetiredEdit.reset();
    m_pEdit = std::make_unique<CLabelEdit>(static_cast<int>(m_rcClient.Width()));
    // Set before the edit appears, so a redraw of the row leaves out the name beneath it.
    m_nEditedItem = item;
    m_pEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, this, kEditId);
    // The font goes in before the text, because the edit sizes itself with its current font when
    // the text changes.
    m_pEdit->SetFont(&m_Font, TRUE);
    // The extension is not put into the edit, so the text reported at the end lacks it unless the
    // operator types one.
    m_pEdit->SetWindowText(name);
    m_pEdit->SetFocus();
    m_pEdit->SetSel(0, -1);
    m_pEdit->SendMessage(EM_SCROLLCARET);
}

LRESULT CMacListBox::OnEndLabelEdit(WPARAM wp, LPARAM) { return EndLabelEdit(wp != 0 ? TRUE : FALSE); }

BOOL CMacListBox::EndLabelEdit(BOOL accept) {
    if (!m_pEdit || m_pEdit->m_hWnd == nullptr || m_bEndingEdit) return 1;
    // Hiding the edit takes its focus away, which would end it a second time.
    m_bEndingEdit = TRUE;
    // The edit's own flag stays set through the hiding below, when m_bEndingEdit is already clear,
    // so the loss of focus sends no second ending.
    m_pEdit->SetEnding(TRUE);
    // Stays null on a cancel, which is how the owner tells it from an accepted empty name.
    std::string* text = nullptr;
    if (accept) {
        text = new std::string;
        m_pEdit->GetWindowText(*text);
    }
    CWnd* owner = GetParent();
    const LRESULT answer =
        owner != nullptr ? owner->SendMessage(kEditDoneMessage, reinterpret_cast<WPARAM>(text), reinterpret_cast<LPARAM>(this))
                         : 1;
    if (owner == nullptr) delete text;
    m_bEndingEdit = FALSE;
    // The owner's handler runs inside the send and may have destroyed the edit, so it is checked
    // again before use.
    if (m_pEdit == nullptr || m_pEdit->m_hWnd == nullptr) return 1;
    // A non-zero answer closes the edit. Zero keeps it open with its text selected, ready for
    // another name.
    if (answer != 0) {
        m_pEdit->ShowWindow(SW_HIDE);
        CRect r;
        if (GetItemRect(m_nEditedItem, &r) != LB_ERR) InvalidateRect(&r, TRUE);
        // The edit may be the window whose message is running now (its own kill-focus): it is
        // put aside and destroyed with the next edit or the list.
        m_pRetiredEdit = std::move(m_pEdit);
        m_nEditedItem = -1;
    } else {
        m_pEdit->SetFocus();
        // Cleared so that the next loss of focus counts as an ending again.
        m_pEdit->SetEnding(FALSE);
        m_pEdit->SetSel(0, -1);
        m_pEdit->SendMessage(EM_SCROLLCARET);
        m_pEdit->Invalidate();
    }
    return 1;
}

}  // namespace korvane
