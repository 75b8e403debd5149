/*
 * Shows a small topmost popup with a text, a progress bar and a cancel button for work that runs
 * in the caller's own loop. Create builds the window in one of two looks, lays it out and shows
 * it; SetRange, SetPos and SetText then feed it. BeginModal and GoModal disable an ancestor window
 * and return at once, so the caller keeps timer ticks and the cancel button alive through
 * PeekAndPump. Cancelling hides the window and, when modal, posts WM_CLOSE; DestroyWindow enables
 * the ancestor again.
 */
#include "common/gui/ProgressWnd.h"

#include "framework/drawing/DC.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinApp.h"

namespace korvane {

namespace {
constexpr COLORREF kBackColour = CProgressWnd::kBackColour;
// One brush for the window class, kept for the program's life.
HBRUSH ClassBrush() {
    static const HBRUSH brush = CreateSolidBrush(kBackColour);
    return brush;
}
}  // namespace

BEGIN_MESSAGE_MAP(CProgressWnd, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_BN_CLICKED(CProgressWnd::kCancelId, &CProgressWnd::OnCancelButton)
END_MESSAGE_MAP()

CProgressWnd::CProgressWnd() = default;

CProgressWnd::CProgressWnd(Look look) : m_Look(look) {}

CProgressWnd::CProgressWnd(CWnd* parent, std::string_view title, BOOL smooth) { Create(parent, title, smooth); }

CProgressWnd::~CProgressWnd() {
    // The window goes before the font because its controls still use the font.
    DestroyWindow();
    m_font.DeleteObject();
}

BOOL CProgressWnd::Create(CWnd* parent, std::string_view title, BOOL smooth) {
    const bool bridge = m_Look == Look::Bridge;
    const UINT classStyle = bridge ? (CS_OWNDC | CS_HREDRAW | CS_VREDRAW) : (CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
    const char* cls = AfxRegisterWndClass(classStyle, LoadCursor(IDC_APPSTARTING), ClassBrush());
    NONCLIENTMETRICS metrics;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The font outlives DestroyWindow, so a second Create reuses it.
    if (m_font.GetSafeHandle() == nullptr) m_font.CreateFontIndirect(&metrics.lfMessageFont);
    if (parent == nullptr) parent = AfxGetMainWnd();
    // Kept as the starting point for BeginModal and GoModal when GetParent finds nothing.
    m_pOwnerWnd = parent;
    const std::string caption(title);
    const CRect place = bridge ? CRect(420, 403, 620, 443) : CRect(360, 360, 610, 440);
    // Created without WS_VISIBLE, so that nothing appears until the controls are laid out and Show
    // runs at the end.
    if (!CreateEx(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, cls, caption.c_str(), WS_POPUP, place.left, place.top,
                  place.Width(), place.Height(), parent != nullptr ? parent->GetSafeHwnd() : nullptr, nullptr))
        return FALSE;
    m_brBackground.CreateSolidBrush(kBackColour);
    // A placeholder size; the layout functions below give the controls their real places.
    const CRect small(0, 0, 10, 10);
    if (!m_text.Create("", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, small, this, kTextId) ||
        !m_bar.Create(WS_CHILD | WS_VISIBLE | (smooth ? PBS_SMOOTH : 0), small, this, kBarId) ||
        !m_cancel.Create(m_strCancel.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, small, this,
                         kCancelId))
        return FALSE;
    m_cancel.SetFont(&m_font);
    m_cancel.ShowWindow(SW_HIDE);
    m_text.SetFont(&m_font);
    if (bridge) {
        LayOutControls();
        m_bar.SetBarColor(kBridgeBarColour);
        m_bar.SetBkColor(kBackColour);
        m_bar.ShowWindow(SW_HIDE);
    } else {
        UpdateLayout(2, 250);
        m_bar.SetBarColor(kScreenBarColour);
        m_bar.SetBkColor(kBackColour);
    }
    Show();
    return TRUE;
}

// Here width is the text's width, not the window's. With two lines measuring 26 pixels, a label of
// 50 by 13, edges of 2 and width 250, the text spans 10 to 260 across and 10 to 36 down. The
// button is 58 by 19 with its top at 46, the bar runs from 10 to 192, and the window becomes 270
// by 75.
void CProgressWnd::UpdateLayout(int lines, int width) {
    m_nLines = lines;
    CRect text(10, 10, width - 20, 120);
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont* old = dc.SelectObject(&m_font);
        std::string sample = "M";
        for (int i = 1; i < lines; ++i) sample += "\nM";
        // DT_CALCRECT only measures and draws nothing. Just the height is used, since the right
        // edge is set again below.
        dc.DrawText(sample, &text, DT_CALCRECT | DT_NOPREFIX | DT_NOCLIP);
        const CSize extent = dc.GetTextExtent(m_strCancel + "  ");
        // The font must leave the device context before either of them is deleted.
        if (old != nullptr) dc.SelectObject(old);
        text.right = text.left + width;
        const int buttonWidth = extent.cx + 4 * GetSystemMetrics(SM_CXEDGE);
        const int buttonHeight = extent.cy + 3 * GetSystemMetrics(SM_CYEDGE);
        const CRect button(text.right - buttonWidth, text.bottom + 10, text.right, text.bottom + 10 + buttonHeight);
        const CRect bar(text.left, button.top + GetSystemMetrics(SM_CYEDGE), button.left - 10,
                        button.bottom - GetSystemMetrics(SM_CYEDGE));
        CRect window;
        GetWindowRect(&window);
        SetWindowPos(nullptr, window.left, window.top, text.Width() + 20, text.Height() + buttonHeight + 30,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        m_bar.MoveWindow(&bar);
        m_cancel.MoveWindow(&button);
        m_text.MoveWindow(&text);
        dc.DeleteDC();
    }
}

void CProgressWnd::LayOutControls() {
    // The client area holds two lines of text with a 5-pixel margin; the bar and the button lie
    // below it, out of sight.
    const int edgeX = GetSystemMetrics(SM_CXEDGE);
    const int edgeY = GetSystemMetrics(SM_CYEDGE);
    CRect text(5, 5, 190, 100);
    int buttonWidth = edgeX;
    int buttonHeight = 0;
    {
        CDC dc;
        if (dc.CreateCompatibleDC(nullptr)) {
            CFont* old = dc.SelectObject(&m_font);
            dc.DrawText("M\nM", &text, DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX);
            text.right = text.left + 200;
            const CSize extent = dc.GetTextExtent(m_strCancel + "  ");
            buttonWidth = extent.cx + 4 * edgeX;
            buttonHeight = extent.cy + 3 * edgeY;
            if (old != nullptr) dc.SelectObject(old);
            dc.DeleteDC();
        }
    }
    // With text 26 pixels high, the text ends at 31 and the button starts at 36, which is exactly
    // the client height set below (26 + 10). That is what keeps the bar and the button out of
    // sight.
    const CRect button(text.right - buttonWidth, text.bottom + 5, text.right, text.bottom + 5 + buttonHeight);
    const CRect bar(text.left, button.top + edgeY, button.left - 5, button.bottom - edgeY);
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    // The frame's share of the window stays as it is; the client area takes the text's size.
    const int frameX = window.Width() - client.Width();
    const int frameY = window.Height() - client.Height();
    SetWindowPos(nullptr, window.left, window.top, text.Width() + 10 + frameX, text.Height() + 10 + frameY,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    m_bar.MoveWindow(&bar);
    m_cancel.MoveWindow(&button);
    m_text.MoveWindow(&text);
}

// Climbs from this window through its enabled ancestors and disables the last one reached. The
// title and smooth flag matter only when the window does not exist yet.
BOOL CProgressWnd::BeginModal(std::string_view title, BOOL smooth) {
    if (m_hWnd == nullptr && !Create(AfxGetMainWnd(), title, smooth)) return FALSE;
    CWnd* reached = this;
    for (;;) {
        CWnd* parent = reached == this ? (GetParent() != nullptr ? GetParent() : m_pOwnerWnd) : reached->GetParent();
        // The climb ends at a missing, destroyed or already disabled parent, so a window that
        // something else disabled is not enabled by DestroyWindow later.
        if (parent == nullptr || parent->m_hWnd == nullptr || !parent->IsWindowEnabled()) break;
        reached = parent;
    }
    m_pDisabledAncestor = reached;
    reached->EnableWindow(FALSE);
    // Must follow the disabling: without a usable parent, the window reached is this one.
    EnableWindow(TRUE);
    m_bModal = true;
    return TRUE;
}

// Like BeginModal, but the climb starts at the parent: when no enabled ancestor is found, nothing
// is disabled and m_pDisabledAncestor stays null.
BOOL CProgressWnd::GoModal(std::string_view title, BOOL smooth) {
    if (m_hWnd == nullptr && !Create(AfxGetMainWnd(), title, smooth)) return FALSE;
    CWnd* candidate = GetParent();
    if (candidate == nullptr) candidate = m_pOwnerWnd;
    CWnd* last = nullptr;
    while (candidate != nullptr && candidate->m_hWnd != nullptr && candidate->IsWindowEnabled()) {
        last = candidate;
        candidate = candidate->GetParent();
    }
    m_pDisabledAncestor = last;
    if (last != nullptr) last->EnableWindow(FALSE);
    EnableWindow(TRUE);
    m_bModal = true;
    return TRUE;
}

// Has no effect before Create, so the range is set once the window exists.
void CProgressWnd::SetRange(int lower, int upper, int step) {
    if (m_hWnd == nullptr) return;
    m_bar.SetRange32(lower, upper);
    m_nLower = lower;
    m_nUpper = upper;
    m_nStep = step;
    m_bar.SetStep(step);
}

int CProgressWnd::SetStep(int step) {
    const int previous = m_nStep;
    m_nStep = step;
    if (m_hWnd == nullptr) return previous;
    return m_bar.SetStep(step);
}

int CProgressWnd::SetPos(int position) {
    if (m_hWnd == nullptr) return m_nPosition;
    // A new position brings a hidden window back.
    Show();
    m_nPosition = position;
    return m_bar.SetPos(position);
}

int CProgressWnd::OffsetPos(int delta) {
    if (m_hWnd == nullptr) return m_nPosition;
    // Counts from the last position stored by SetPos: at 40, a delta of 5 sets 45.
    return SetPos(m_nPosition + delta);
}

void CProgressWnd::SetText(std::string_view text) {
    if (m_hWnd == nullptr) return;
    m_strText = std::string(text);
    m_text.SetWindowText(m_strText);
}

// Resets the stored state even without a window. Clearing the cancelled flag is what lets
// PeekAndPump pump again after a cancel; the modal state and the timer are left alone.
void CProgressWnd::Clear() {
    m_strText.clear();
    m_nPosition = 0;
    m_bCancelled = false;
    if (m_hWnd == nullptr) return;
    m_text.SetWindowText("");
    m_bar.SetPos(0);
    UpdateWindow();
}

void CProgressWnd::Show() {
    // The early return makes the call cheap enough for SetPos to repeat at every step.
    if (m_hWnd == nullptr || (GetStyle() & WS_VISIBLE)) return;
    ModifyStyle(0, WS_VISIBLE);
    // SW_SHOWNA shows the window without activating it.
    ShowWindow(SW_SHOWNA);
    // RDW_UPDATENOW paints before returning, so the window is drawn even while the caller is not
    // pumping messages.
    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}

void CProgressWnd::Hide() {
    if (m_hWnd == nullptr || !(GetStyle() & WS_VISIBLE)) return;
    ShowWindow(SW_HIDE);
    ModifyStyle(WS_VISIBLE, 0);
}

void CProgressWnd::StartTimer(int durationMs) {
    m_bTimeout = false;
    // Whole ticks of 100 ms: 2550 gives 25, so the timeout comes after about 2.5 seconds.
    m_nTotalTicks = durationMs / 100;
    m_nElapsedTicks = 0;
    if (m_hWnd != nullptr) SetTimer(kTimer, 100);
}

void CProgressWnd::StopTimer() {
    if (m_hWnd != nullptr) KillTimer(kTimer);
}

int CProgressWnd::StepTimer() {
    if (m_hWnd == nullptr) return m_nPosition;
    Show();
    // The elapsed time serves as the position, so the bar's range must use the unit of
    // GetElapsedMs.
    return SetPos(GetElapsedMs());
}

void CProgressWnd::OnTimer(UINT_PTR id) {
    if (id != kTimer) return;
    // Ticks arrive as messages and count only while messages are pumped. Reaching the total sets
    // the flag, but the timer runs on until StopTimer, OnCancel or the window's end.
    ++m_nElapsedTicks;
    if (m_nElapsedTicks == m_nTotalTicks) m_bTimeout = true;
}

void CProgressWnd::PeekAndPump(BOOL) {
    if (m_bModal && m_hWnd != nullptr && CWnd::GetFocus() != this) SetFocus();
    if (m_bCancelled) return;
    // The framework's peek handles everything waiting and answers TRUE only for a pending quit,
    // which stays pending for the loop that owns it.
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

void CProgressWnd::OnCancel() {
    if (m_hWnd != nullptr) KillTimer(kTimer);
    m_nTotalTicks = 0;
    m_nElapsedTicks = 0;
    m_bCancelled = true;
    Hide();
    // Posted rather than destroyed here, so the window outlives the handler that is running. A
    // modeless window stays hidden and can be shown again.
    if (m_bModal && m_hWnd != nullptr) PostMessage(WM_CLOSE);
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->m_hWnd != nullptr) main->SetForegroundWindow();
}

// Can be called repeatedly: clearing m_bModal makes the ancestor's release happen once, and
// without a window the answer is FALSE.
BOOL CProgressWnd::DestroyWindow() {
    m_brBackground.DeleteObject();
    if (m_bModal) {
        m_bModal = false;
        // The ancestor is enabled before this window goes; otherwise Windows could not activate it
        // and might bring another program forward. Its handle is tested because it may have been
        // destroyed meanwhile.
        if (m_pDisabledAncestor != nullptr && m_pDisabledAncestor->m_hWnd != nullptr)
            m_pDisabledAncestor->EnableWindow(TRUE);
        m_pDisabledAncestor = nullptr;
    }
    if (m_hWnd == nullptr) return FALSE;
    return CWnd::DestroyWindow();
}

// Closing also ends the modal state, but does not set the cancelled flag.
void CProgressWnd::OnClose() { DestroyWindow(); }

BOOL CProgressWnd::OnEraseBkgnd(CDC* dc) {
    CRect clip;
    dc->GetClipBox(&clip);
    dc->FillSolidRect(&clip, kBackColour);
    // TRUE reports the background as erased, so the class brush is not painted as well.
    return TRUE;
}

HBRUSH CProgressWnd::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetTextColor(kTextColour);
        dc->SetBkColor(kBackColour);
    }
    // The brush is a member because the control paints with it after this handler has returned.
    return static_cast<HBRUSH>(m_brBackground.GetSafeHandle());
}

}  // namespace korvane
