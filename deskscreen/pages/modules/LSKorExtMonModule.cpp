/*
 * Shows the external monitor sources as lamps over a background picture and sends the operator's
 * choice to the console as an event. Creation lays out 19 sources and an exit button, and painting
 * composes the background and two optional highlight frames off screen. A click is matched against
 * the source rectangles and sent as an index, without lighting anything itself. The lamps change
 * only through SetSourceStates.
 */
#include "deskscreen/pages/modules/LSKorExtMonModule.h"

#include <fmt/format.h>

#include "common/gui/RecallFaderPens.h"
#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/ModulePictureIds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/PaintDC.h"
#include "framework/drawing/Pen.h"

namespace korvane {

namespace {

// A step of 44 with buttons of 42 leaves a gap of 2 pixels between neighbours.
constexpr int kButtonSize = 42, kStep = 44, kDotSize = 11;

struct SourcePlace {
    int x, y;
    int number;  // 0: "SUM", -1: the indicator
};

// The 19 buttons in index order: SUM, EXT 2, the indicator, then two blocks of eight in two
// columns of four rows.
std::array<SourcePlace, CLSKorExtMonModule::kSources> Places() {
    std::array<SourcePlace, CLSKorExtMonModule::kSources> places{};
    places[0] = {528, 47, 0};
    places[1] = {528, 99, 2};
    places[2] = {497, 117, -1};
    // The remainder picks the column and the quotient the row. For i = 5, index 8 lands at (132,
    // 135) as EXT 10, and index 16 at (273, 135) as EXT 18. The index, not the printed number, is
    // what gets sent.
    for (int i = 0; i < 8; ++i) {
        places[3 + i] = {88 + (i % 2) * kStep, 47 + (i / 2) * kStep, 5 + i};
        places[11 + i] = {229 + (i % 2) * kStep, 47 + (i / 2) * kStep, 13 + i};
    }
    return places;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLSKorExtMonModule, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSKorExtMonModule::OnBitmapButton)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CLSKorExtMonModule::CLSKorExtMonModule(CPageSink& console) : m_ConsoleSocket(console) { res::RegisterDeskScreenResources(); }

// Destroying the window here lets its children go while the member objects behind them still
// exist.
CLSKorExtMonModule::~CLSKorExtMonModule() {
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
}

// The size is fixed and only the rect's corner is used. The window class has no background brush,
// since OnPaint fills the whole area.
BOOL CLSKorExtMonModule::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    const CRect place(rect.left, rect.top, rect.left + kWidth, rect.top + kHeight);
    return CWnd::Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_CLIPCHILDREN, place, parent, id);
}

// Runs inside Create, so the children exist by the time Create returns, and returning -1 makes the
// creation fail. Frames switched on before this point are reset.
int CLSKorExtMonModule::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    m_bFrameA = m_bFrameB = false;
    m_hBackground = LoadBitmap(res::IDB_EXTMON_BACKGROUND);
    const auto places = Places();
    for (int i = 0; i < kSources; ++i) {
        const SourcePlace& at = places[static_cast<std::size_t>(i)];
        const bool dot = at.number < 0;
        const int size = dot ? kDotSize : kButtonSize;
        // Number 0 gives "SUM" with no second line, 2 gives "EXT" over "2", and -1 gives the small
        // dot with no text.
        std::string first = at.number == 0 ? "SUM" : (dot ? "" : "EXT");
        std::string second = at.number > 0 ? fmt::format("{}", at.number) : "";
        m_Sources[static_cast<std::size_t>(i)].CreateButton(
            CRect(at.x, at.y, at.x + size, at.y + size), this, static_cast<UINT>(2000 + i),
            dot ? res::IDB_EXTMON_DOT_LIT : res::IDB_EXTMON_LIT, dot ? res::IDB_EXTMON_DOT_UNLIT : res::IDB_EXTMON_UNLIT,
            std::move(first), std::move(second));
    }
    m_Exit.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, CRect(509, 195, 570, 218), this, kExitId);
    m_Exit.LoadBitmapsEx(res::IDB_EXTMON_EXIT, res::IDB_EXTMON_EXIT_PRESSED, res::IDB_EXTMON_EXIT_ON,
                         res::IDB_EXTMON_EXIT_ON_PRESSED, res::IDB_EXTMON_EXIT_DISABLED, 0, res::IDB_EXTMON_EXIT_EXTRA);
    return 0;
}

void CLSKorExtMonModule::Show(int showCommand) {
    if (GetSafeHwnd() != nullptr) ShowWindow(showCommand);
}

// Asks the system, so the answer is also false while a parent window is hidden.
bool CLSKorExtMonModule::IsPageVisible() const { return GetSafeHwnd() != nullptr && IsWindowVisible(); }

void CLSKorExtMonModule::Redraw() {
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Only stores the flag; the frame appears or goes at the next paint, which Redraw can request.
void CLSKorExtMonModule::SetFrameA(bool on) { m_bFrameA = on; }

void CLSKorExtMonModule::SetFrameB(bool on) { m_bFrameB = on; }

// The span's fixed length guarantees one byte per source in index order, including the indicator.
// Any nonzero value lights the lamp.
void CLSKorExtMonModule::SetSourceStates(std::span<const std::uint8_t, kSources> states) {
    for (int i = 0; i < kSources; ++i) m_Sources[static_cast<std::size_t>(i)].SetLit(states[static_cast<std::size_t>(i)] != 0);
}

// Claims the erase as done, which avoids a flash before OnPaint copies the finished picture.
BOOL CLSKorExtMonModule::OnEraseBkgnd(CDC*) { return TRUE; }

void CLSKorExtMonModule::OnPaint() {
    CPaintDC dc(this);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap canvas;
    // The canvas is made from the screen DC, because a new memory DC holds a monochrome bitmap and
    // would give a canvas without colour.
    canvas.CreateCompatibleBitmap(&dc, kWidth, kHeight);
    CBitmap* oldCanvas = memory.SelectObject(&canvas);
    if (m_hBackground != nullptr) {
        CDC picture;
        picture.CreateCompatibleDC(&dc);
        HGDIOBJ old = picture.SelectObject(m_hBackground);
        memory.BitBlt(0, 0, kWidth, kHeight, &picture, 0, 0, SRCCOPY);
        // The background is selected out again because a bitmap can be in only one DC at a time
        // and every paint reuses this one.
        picture.SelectObject(old);
        picture.DeleteDC();
    }
    CPen* oldPen = memory.SelectObject(&RecallFaderPens::Get().ExtMonHighlightPen);
    for (const auto& [on, r] : {std::pair{m_bFrameA, kFrameA}, std::pair{m_bFrameB, kFrameB}}) {
        if (!on) continue;
        // LineTo leaves out its end pixel, but the next side starts there, so the four sides close
        // the corners.
        memory.MoveTo(r.left, r.top);
        memory.LineTo(r.right, r.top);
        memory.LineTo(r.right, r.bottom);
        memory.LineTo(r.left, r.bottom);
        memory.LineTo(r.left, r.top);
    }
    if (oldPen != nullptr) memory.SelectObject(oldPen);
    dc.BitBlt(0, 0, kWidth, kHeight, &memory, 0, 0, SRCCOPY);
    if (oldCanvas != nullptr) memory.SelectObject(oldCanvas);
    memory.DeleteDC();
}

// Returns the source index, or -1 for a miss. PtInRect excludes the right and bottom edges, so a
// button at x = 88 covers 88 to 129. Indexes below kFirstClickable are never matched.
int CLSKorExtMonModule::HitTest(CPoint point) const {
    for (int i = kFirstClickable; i < kSources; ++i)
        if (m_Sources[static_cast<std::size_t>(i)].GetRect().PtInRect(point)) return i;
    return -1;
}

void CLSKorExtMonModule::OnLButtonDown(UINT, CPoint point) {
    const int index = HitTest(point);
    if (index >= 0) SendSource(index);
}

// Kept as one expression so that temporaries behind the span live until Send returns. Both callers
// ignore the result.
bool CLSKorExtMonModule::SendSource(int index) {
    return m_ConsoleSocket.Send(EventMessage::withValue(kSourceEvent, index).encode().span());
}

// The button is recognised by its address, and other senders are ignored. The page hides even if
// the send fails, and the check is cleared so that the exit button is up at the next showing.
LRESULT CLSKorExtMonModule::OnBitmapButton(WPARAM, LPARAM button) {
    if (reinterpret_cast<CStaticBitmapButton*>(button) != &m_Exit) return 0;
    SendSource(kExitIndex);
    ShowWindow(SW_HIDE);
    m_Exit.SetCheck(FALSE);
    return 0;
}

void CLSKorExtMonModule::OnDestroy() { CWnd::OnDestroy(); }

}  // namespace korvane
