/*
 * Draws a channel's processing order and turns mouse work on it into calls on the base.
 * SetChannelState decodes a record into m_Rows, m_KindStates and m_ItemRects and moves the item
 * windows to match; the mouse handlers look clicks up in the same arrays. A press sets
 * m_nDragSource, moves carry the item along, and the release hands its position to Drop. While
 * m_bIdle is false, as during a drag, the blink timer leaves the pictures alone. Records are
 * decoded without a window too, but then no control is touched.
 */
#include "deskscreen/pages/modules/LSORDWindow.h"

#include <fmt/printf.h>

#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/ModulePictureIds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/windows/InputState.h"
#include "framework/windows/WinApp.h"

namespace korvane {

namespace {

// Indexed by kind - 1, like kItemPictures below: kinds run from 1 because 0 in m_Rows means an
// empty slot.
constexpr UINT kItemIds[CORDWnd::kKinds] = {3137, 3136, 3138, 3139};
// Each pair is the clear picture, then the set one; CreateChildren copies them to places 2k and 2k
// + 1 of m_hItemPictures, where ItemBitmap looks for them.
constexpr UINT kItemPictures[CORDWnd::kKinds][2] = {{res::IDB_ORD_DYN, res::IDB_ORD_DYN_SET},
                                                    {res::IDB_ORD_EQ, res::IDB_ORD_EQ_SET},
                                                    {res::IDB_ORD_KIND3, res::IDB_ORD_KIND3_SET},
                                                    {res::IDB_ORD_KIND4, res::IDB_ORD_KIND4_SET}};
// A COLORREF holds blue in its high byte, so this is red 0x3C, green 0x3C, blue 0x4E.
constexpr COLORREF kBack = 0x4E3C3C;
constexpr COLORREF kNameText = 0x969696;
constexpr int kDynamicsPage = 2, kEqPage = 1;

int SlotX(int i) { return CORDWnd::kFirstSlotX + CORDWnd::kSlotStep * i; }

}  // namespace

BEGIN_MESSAGE_MAP(CLSORDWindow, CDoubleBufferedStatic)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_TIMER()
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSORDWindow::OnBitmapButton)
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CLSORDWindow::CLSORDWindow(CPageSink& console) : CORDWnd(console), m_Brush(kBack) { res::RegisterDeskScreenResources(); }

// The windows go first, so that no control still shows a bitmap when it is deleted.
CLSORDWindow::~CLSORDWindow() {
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
    for (HBITMAP bitmap : m_hItemPictures)
        if (bitmap != nullptr) DeleteObject(bitmap);
    for (HBITMAP bitmap : m_hMarkers)
        if (bitmap != nullptr) DeleteObject(bitmap);
}

// Takes just the top left corner from rect; the size is fixed, and text and style are ignored.
// Without WS_VISIBLE the page stays hidden until Show.
BOOL CLSORDWindow::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    const CRect place(rect.left, rect.top, rect.left + 640, rect.top + 240);
    if (!CDoubleBufferedStatic::Create("", WS_CHILD | WS_CLIPCHILDREN | SS_NOTIFY | SS_BITMAP, place, parent, id))
        return FALSE;
    CreateChildren();
    return TRUE;
}

// The items and markers have no SS_NOTIFY, so a static lets mouse hits through to the page, whose
// handlers do the hit testing. The "all" buttons have it and take their own clicks.
void CLSORDWindow::CreateChildren() {
    m_hBackground = LoadBitmap(res::IDB_ORD_BACKGROUND);
    SetBitmap(m_hBackground);
    for (int k = 0; k < kKinds; ++k) {
        m_hItemPictures[static_cast<std::size_t>(2 * k)] = LoadBitmap(kItemPictures[k][0]);
        m_hItemPictures[static_cast<std::size_t>(2 * k + 1)] = LoadBitmap(kItemPictures[k][1]);
        m_Items[static_cast<std::size_t>(k)].Create("", WS_CHILD | SS_BITMAP, CRect(0, 0, kItemSize, kItemSize), this,
                                                    kItemIds[k]);
        m_Items[static_cast<std::size_t>(k)].SetBitmap(m_hItemPictures[static_cast<std::size_t>(2 * k)]);
    }
    // Places 8 and 9 follow the four kinds' pairs. ItemBitmap can't reach them, since kind 4 set
    // is 2 * 3 + 1 = 7, so the second EQ is indexed directly wherever it is drawn.
    m_hItemPictures[8] = LoadBitmap(res::IDB_ORD_EQ_SECOND);
    m_hItemPictures[9] = LoadBitmap(res::IDB_ORD_EQ_SECOND_SET);
    m_SecondEq.Create("", WS_CHILD | SS_BITMAP, kSecondEqRect, this, kSecondEqId);
    m_SecondEq.SetBitmap(m_hItemPictures[8]);

    m_ChannelDisplay.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(565, 187, 629, 225), this,
                            kChannelDisplayId);
    m_ChannelDisplay.LoadDigitBitmaps(res::IDB_DIGITS_RED, res::IDB_DIGITS_GREEN);
    m_ChannelDisplay.SetWide(false);
    m_ChannelDisplay.SetChars(u"01", true);

    m_hMarkers = {LoadBitmap(res::IDB_ORD_MARKER1), LoadBitmap(res::IDB_ORD_MARKER2)};
    m_Markers[0].Create("", WS_CHILD | SS_BITMAP, CRect(40, 64, 102, 79), this, kMarker1Id);
    m_Markers[1].Create("", WS_CHILD | SS_BITMAP, CRect(40, 121, 102, 136), this, kMarker2Id);
    for (int r = 0; r < kRows; ++r) m_Markers[static_cast<std::size_t>(r)].SetBitmap(m_hMarkers[static_cast<std::size_t>(r)]);
    m_All[0].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, CRect(40, 94, 105, 109), this, kAll1Id);
    m_All[1].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, CRect(40, 151, 105, 166), this, kAll2Id);
    for (CStaticBitmapButton& all : m_All) all.LoadBitmaps(res::IDB_ORD_ALL, res::IDB_ORD_ALL, res::IDB_ORD_ALL_ON,
                                                          res::IDB_ORD_ALL_ON);
    // The labels use this font without owning it, so it is a member that lives as long as they do.
    m_Font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    m_Names[0].Create("Ch1", WS_CHILD | WS_VISIBLE, CRect(41, 80, 103, 92), this, kName1Id);
    m_Names[1].Create("Mn1", WS_CHILD | WS_VISIBLE, CRect(41, 136, 103, 148), this, kName2Id);
    for (CStatic& name : m_Names) name.SetFont(&m_Font);
}

// m_nShow has to be stored first, because UpdateTimers decides by it. Before Create the command is
// just remembered.
void CLSORDWindow::Show(int showCommand) {
    m_nShow = showCommand;
    UpdateTimers();
    if (GetSafeHwnd() != nullptr) ShowWindow(showCommand);
}

// Starts the blink for SW_SHOW alone; another command stops both timers. Setting a running timer
// again restarts it under the same id and adds no second one. The marker timer is started by a
// press on an item, not here.
void CLSORDWindow::UpdateTimers() {
    if (GetSafeHwnd() == nullptr) return;
    if (m_nShow == SW_SHOW) {
        SetTimer(kBlinkTimer, kBlinkMs);
    } else {
        KillTimer(kMarkerTimer);
        KillTimer(kBlinkTimer);
    }
}

void CLSORDWindow::Redraw() {
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Kind 3 set, for example, is at 2 * 2 + 1 = 5.
HBITMAP CLSORDWindow::ItemBitmap(int kind, bool set) const {
    return m_hItemPictures[static_cast<std::size_t>(2 * (kind - 1) + (set ? 1 : 0))];
}

// Reads the item's own style bit and not its real visibility, so an item counts as shown even
// while the whole page is hidden.
bool CLSORDWindow::IsItemShown(int kind) {
    CStatic& item = GetItem(kind);
    return item.GetSafeHwnd() != nullptr && (item.GetStyle() & WS_VISIBLE) != 0;
}

bool CLSORDWindow::IsMarkerShown(int row) {
    CStatic& marker = m_Markers[static_cast<std::size_t>(row)];
    return marker.GetSafeHwnd() != nullptr && (marker.GetStyle() & WS_VISIBLE) != 0;
}

std::string CLSORDWindow::NameText(int path) {
    std::string text;
    m_Names[static_cast<std::size_t>(path)].GetWindowText(text);
    return text;
}

void CLSORDWindow::ShowNames() {
    m_Names[0].SetWindowText(PathName(0, m_nChannel));
    m_Names[1].SetWindowText(PathName(1, m_nChannel));
}

// Layout: byte 0 is the channel from 0, byte 1 the flags, bytes 2-5 the top row's kinds and 6-9
// the bottom row's. A shorter record changes nothing. Rows and rectangles are cleared first, so
// that nothing of the previous channel stays clickable.
void CLSORDWindow::SetChannelState(std::span<const std::uint8_t> data) {
    if (data.size() < 10) return;
    m_bIdle = false;
    for (Row& row : m_Rows) row.fill(0);
    m_ItemRects.fill(CRect());
    const bool window = GetSafeHwnd() != nullptr;
    // A channel outside the console's 76 shows its number but names nothing.
    m_nChannel = data[0];
    if (window) {
        const std::string label = fmt::sprintf("%02d", m_nChannel + 1);
        m_ChannelDisplay.SetChars(std::u16string(label.begin(), label.end()), true);
        ShowNames();
    }
    std::array<bool, kKinds> listed{};
    for (int r = 0; r < kRows; ++r) {
        for (int i = 0; i < kSlots; ++i) {
            const std::uint8_t kind = data[static_cast<std::size_t>(2 + 4 * r + i)];
            // An unknown kind leaves its slot at 0, which the mouse handlers take as empty.
            if (kind < 1 || kind > kKinds) continue;
            m_Rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(i)] = kind;
            const CRect place(SlotX(i), kRowY[r], SlotX(i) + kItemSize, kRowY[r] + kItemSize);
            // A kind listed twice keeps the later place here, and its one window ends up there
            // too.
            m_ItemRects[kind - 1] = place;
            listed[kind - 1] = true;
            if (window) {
                GetItem(kind).MoveWindow(place);
                GetItem(kind).ShowWindow(SW_SHOW);
            }
        }
    }
    // Flags 0x17, for example, are bits 0x10, 0x04, 0x02 and 0x01: kind 2 is on, the EQ appears as
    // the second item, and kind 1 may show but is off.
    const std::uint8_t flags = data[1];
    m_KindStates = {(flags & 0x08) != 0, (flags & 0x04) != 0, (flags & 0x20) != 0, (flags & 0x40) != 0};
    if (window) {
        for (int kind = 1; kind <= kKinds; ++kind) {
            GetItem(kind).SetBitmap(ItemBitmap(kind, m_KindStates[kind - 1]));
            // A kind no row lists any more is not left where it was.
            if (!listed[kind - 1]) GetItem(kind).ShowWindow(SW_HIDE);
        }
        m_SecondEq.SetBitmap(m_hItemPictures[m_KindStates[1] ? 9 : 8]);
        // Has to follow the placing above, which shows each listed item: bit 0x01 clear hides both
        // EQ items, and 0x10 swaps kind 2 for the second EQ. Otherwise kind 2 keeps the visibility
        // its row gave it.
        if ((flags & 0x01) == 0) {
            m_SecondEq.ShowWindow(SW_HIDE);
            GetItem(2).ShowWindow(SW_HIDE);
        } else if ((flags & 0x10) != 0) {
            m_SecondEq.ShowWindow(SW_SHOW);
            GetItem(2).ShowWindow(SW_HIDE);
        } else {
            m_SecondEq.ShowWindow(SW_HIDE);
        }
        if ((flags & 0x02) == 0) GetItem(1).ShowWindow(SW_HIDE);
        Invalidate(FALSE);
    }
    m_bIdle = true;
}

void CLSORDWindow::SetPathNames(std::span<const std::uint8_t> data) {
    CORDWnd::SetPathNames(data);
    if (GetSafeHwnd() != nullptr && m_nShow == SW_SHOW) ShowNames();
}

void CLSORDWindow::OnLButtonDown(UINT, CPoint point) {
    // The capture keeps moves and the release coming when the pointer leaves the page.
    SetCapture();
    m_bIdle = false;
    const int x = point.x, y = point.y;
    for (int i = 0; i < kSlots; ++i) {
        if (x <= SlotX(i) || x >= SlotX(i) + kItemSize) continue;
        const std::uint8_t top = m_Rows[0][static_cast<std::size_t>(i)];
        const std::uint8_t bottom = m_Rows[1][static_cast<std::size_t>(i)];
        // Within a slot the upper part starts a drag and the ten lines below it switch the module.
        // The source is stored as 1-4 for the top row and 5-8 for the bottom, leaving 0 for no
        // drag. m_Grab is the pointer's offset inside the item, so that the item doesn't jump to
        // the pointer.
        if (top != 0 && y >= 52 && y <= 81) {
            m_nDragSource = i + 1;
            m_Grab = CPoint(x - SlotX(i), y - kRowY[0]);
        } else if (bottom != 0 && y >= 110 && y <= 139) {
            m_nDragSource = i + 5;
            m_Grab = CPoint(x - SlotX(i), y - kRowY[1]);
        } else {
            std::uint8_t kind = 0;
            if (top != 0 && y >= 82 && y <= 91) kind = top;
            else if (bottom != 0 && y >= 140 && y <= 149) kind = bottom;
            if (kind != 0) {
                // The new state is kept and sent at once; the item's picture is not changed here.
                m_KindStates[kind - 1] = !m_KindStates[kind - 1];
                SendSwitch(kind, m_KindStates[kind - 1]);
            }
        }
        if (m_nDragSource != 0) {
            m_LastMouse = point;
            SetTimer(kMarkerTimer, kMarkerMs);
            if (CWinApp* app = AfxGetApp()) SetCursor(app->LoadCursor(IDC_HAND));
        }
        break;
    }
    // The second EQ has a fixed place and no slot, so it is tested apart. Its strip is y 208-218,
    // and it switches kind 2, the state both EQ items share.
    if (m_SecondEq.GetSafeHwnd() != nullptr && (m_SecondEq.GetStyle() & WS_VISIBLE) != 0 &&
        x >= kSecondEqRect.left && x < kSecondEqRect.right && y >= kSecondEqRect.top + 30 && y < kSecondEqRect.bottom) {
        m_KindStates[1] = !m_KindStates[1];
        SendSwitch(2, m_KindStates[1]);
    }
    // With no drag OnLButtonUp returns at once, so the capture and the idle flag are given back
    // here.
    if (m_nDragSource == 0) {
        ReleaseCapture();
        m_bIdle = true;
    }
}

void CLSORDWindow::OnMouseMove(UINT, CPoint point) {
    if (m_nDragSource == 0) return;
    m_LastMouse = point;
    // Undoes the source code: 6 gives row 1 and slot (6 - 1) % 4 = 1.
    const int row = m_nDragSource <= 4 ? 0 : 1;
    const int kind = m_Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>((m_nDragSource - 1) % 4)];
    if (kind != 0) GetItem(kind).MoveWindow(point.x - m_Grab.x, point.y - m_Grab.y, kItemSize, kItemSize);
}

void CLSORDWindow::OnLButtonUp(UINT, CPoint point) {
    if (m_nDragSource == 0) return;
    const int row = m_nDragSource <= 4 ? 0 : 1;
    const int kind = m_Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>((m_nDragSource - 1) % 4)];
    const int left = point.x - m_Grab.x;
    if (kind != 0) GetItem(kind).MoveWindow(left, point.y - m_Grab.y, kItemSize, kItemSize);
    // Drop gets the item's left edge but the pointer's y. m_nDragSource is cleared after it, so
    // IsDragging still holds during the call.
    Drop(kind, left, point.y);
    KillTimer(kMarkerTimer);
    ShowMarker(0, false);
    ShowMarker(1, false);
    m_nDragSource = 0;
    ReleaseCapture();
    Invalidate(FALSE);
    m_bIdle = true;
}

void CLSORDWindow::OnLButtonDblClk(UINT, CPoint point) {
    CWnd* main = GetParent();
    if (main == nullptr) return;
    const auto inside = [&](CStatic& item, CRect r) {
        // Leaves out the bottom ten lines, where a click switches the module. The slot's rectangle
        // from the last record is used, not the window's present position.
        r.bottom -= 10;
        return item.GetSafeHwnd() != nullptr && (item.GetStyle() & WS_VISIBLE) != 0 && r.PtInRect(point);
    };
    if (inside(GetItem(2), m_ItemRects[1]) || inside(m_SecondEq, CRect(kSecondEqRect)))
        main->SendMessage(kPageSelectMessage, kEqPage, 0);
    else if (inside(GetItem(1), m_ItemRects[0]))
        main->SendMessage(kPageSelectMessage, kDynamicsPage, 0);
}

void CLSORDWindow::ShowMarker(int row, bool show) {
    CStatic& marker = m_Markers[static_cast<std::size_t>(row)];
    if (marker.GetSafeHwnd() != nullptr) marker.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Touches switched-on kinds alone, so a blink never lights one that is off.
void CLSORDWindow::ApplyItemBitmaps(bool set) {
    for (int kind = 1; kind <= kKinds; ++kind)
        if (m_KindStates[kind - 1] && IsItemShown(kind)) GetItem(kind).SetBitmap(ItemBitmap(kind, set));
    if (m_KindStates[1] && (m_SecondEq.GetStyle() & WS_VISIBLE) != 0) m_SecondEq.SetBitmap(m_hItemPictures[set ? 9 : 8]);
}

void CLSORDWindow::OnTimer(UINT_PTR id) {
    if (id == kMarkerTimer) {
        const int x = m_LastMouse.x, y = m_LastMouse.y;
        // Left of x 145 no row is a target and both markers go out.
        const int row = x > 144 ? RowAt(y) : -1;
        if (row < 0) {
            ShowMarker(0, false);
            ShowMarker(1, false);
        } else {
            // The marker's own visibility is the phase: each tick flips it, and the other row's
            // marker is put out in case the pointer changed rows.
            m_bMarkerPhase = !IsMarkerShown(row);
            ShowMarker(row, m_bMarkerPhase);
            ShowMarker(1 - row, false);
        }
    } else if (id == kBlinkTimer) {
        const bool any = m_KindStates[0] || m_KindStates[1] || m_KindStates[2] || m_KindStates[3];
        // Returning before the count moves on freezes the blink where it was.
        if (!m_bIdle || !any) return;
        // Counts 1, 2, 3, 1: set on 1, left alone on 2, clear on 3. At 400 ms a tick that is 800
        // ms set and 400 ms clear.
        m_nBlinkTick = m_nBlinkTick % 3 + 1;
        if (m_nBlinkTick == 1) ApplyItemBitmaps(true);
        else if (m_nBlinkTick == 3) ApplyItemBitmaps(false);
    }
}

LRESULT CLSORDWindow::OnBitmapButton(WPARAM, LPARAM button) {
    auto* pressed = reinterpret_cast<CStaticBitmapButton*>(button);
    for (int r = 0; r < kRows; ++r)
        if (pressed == &m_All[static_cast<std::size_t>(r)]) OnAllButton(r);
    return 0;
}

HBRUSH CLSORDWindow::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
    // The text colours are for the name labels; the brush goes back for each child that asks.
    if (wnd == &m_Names[0] || wnd == &m_Names[1]) {
        dc->SetTextColor(kNameText);
        dc->SetBkColor(kBack);
    }
    return m_Brush;
}

void CLSORDWindow::OnDestroy() {
    KillTimer(kBlinkTimer);
    KillTimer(kMarkerTimer);
    CDoubleBufferedStatic::OnDestroy();
}

}  // namespace korvane
