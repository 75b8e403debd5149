/*
 * Shows small always-on-top notices with a title strip, each closing on a timeout or a click.
 * ShowStatusMessage hands the request to the GUI thread, where OpenNotice picks a starting point
 * from the anchor, shifts it past the notices already open and creates the window. The final size
 * and place are settled only in OnCreate, because the text must first be re-flowed and measured
 * with the window's own font. Fonts, window class and the map of open notices are shared under one
 * mutex, and a notice is in that map from its OnCreate to its PostNcDestroy.
 */
#include "common/gui/StatusMessage.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "common/gui/WindowObjectLifetime.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/ClientDC.h"
#include "framework/drawing/Font.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Monitors.h"
#include "framework/drawing/PaintDC.h"
#include "framework/drawing/Pen.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {

constexpr const char* kClassName = "StatusMessageWindow";
constexpr const char* kTitle = "Information";
constexpr COLORREF kTitleTextColour = 0xFFFFFF;
// A COLORREF holds blue in its high byte and red in its low one, so 0x825300 is red 0, green 0x53,
// blue 0x82: a dark blue.
constexpr COLORREF kStripColour = 0x825300;
// The message in black on light blue: no program chooses other colours for its notices.
constexpr COLORREF kMessageTextColour = 0x000000;
constexpr COLORREF kMessageBackColour = 0xEDC89D;
constexpr int kStripHeight = 18;
constexpr UINT_PTR kTimeoutTimer = 1;
// DT_NOPREFIX must match the flag used in OnPaint, or a text with '&' would be measured at another
// width than it is painted.
constexpr UINT kMeasureFormat = DT_CALCRECT | DT_NOPREFIX | DT_BOTTOM;
// The notice's margins around its text: left and right, and the strip above plus a border.
constexpr int kExtraWidth = 30;
// OnPaint starts the message 20 pixels down (strip height plus 2); the other 13 are left for the
// space below it and the window frame.
constexpr int kExtraHeight = 33;

class CStatusMessageWnd;

// What every notice shares. Notices are made, stacked and closed on the GUI thread.
struct Notices {
    // Not recursive, and OnCreate, OnPaint and PostNcDestroy all take it, so it must not be held
    // across a call that can send a message to a notice.
    std::mutex mutex;
    // The pointers do not own: a notice enters itself in OnCreate and takes itself out in
    // PostNcDestroy.
    std::map<HwndNumber, CStatusMessageWnd*> open;
    CFont* messageFont = nullptr;
    CFont* titleFont = nullptr;
    // The class's background, kept here for the process (the class only refers to it).
    HBRUSH classBrush = nullptr;
    bool classRegistered = false;
};

// Kept for the process (fonts and the class outlive every notice).
Notices& TheNotices() {
    static Notices& notices = *new Notices;
    return notices;
}

// Carries one request from OpenNotice into the window; OnCreate replaces the text with its
// re-flowed form, which OnPaint then draws unchanged.
struct StatusMessageRecord {
    std::string text;
    int timeoutMs = kStatusNoTimeout;
    int mode = kStatusAtAnchorBottomRight;
    // Its meaning follows the mode: the notice's bottom-right corner, the middle of its text, or a
    // point up and left of its top-left corner. OnCreate turns it into a window position.
    POINT point;
};

RECT WorkArea() {
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The height is in tenths of a point, as CreatePointFontIndirect expects: 180 gives 18 points.
CFont* MakeFont(int tenthsOfPoint) {
    LOGFONT lf;
    lf.lfHeight = tenthsOfPoint;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Segoe UI");
    auto* font = new CFont;
    font->CreatePointFontIndirect(&lf);
    return font;
}

// GUI thread.
void PrepareFontsAndClass() {
    // Has to run before a notice is created: CreateEx needs the class, and OnCreate measures with
    // the message font. What already exists is kept, so later calls cost little.
    Notices& notices = TheNotices();
    std::lock_guard lock(notices.mutex);
    if (notices.messageFont == nullptr) notices.messageFont = MakeFont(180);
    if (notices.titleFont == nullptr) notices.titleFont = MakeFont(100);
    if (!notices.classRegistered) {
        WNDCLASS wc;
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        wc.hCursor = LoadCursor(IDC_ARROW);
        if (notices.classBrush == nullptr) notices.classBrush = CreateSolidBrush(kMessageBackColour);
        wc.hbrBackground = notices.classBrush;
        wc.lpszClassName = kClassName;
        // A failed registration leaves the flag false, so the next notice tries again, with the
        // same brush rather than a new one.
        notices.classRegistered = RegisterClass(&wc) != FALSE;
    }
}

class CStatusMessageWnd : public CWnd {
public:
    explicit CStatusMessageWnd(StatusMessageRecord record) : m_record(std::move(record)) {}

    bool DestroyedItself() const { return m_bDestroyed; }

protected:
    int OnCreate(LPCREATESTRUCT) {
        Notices& notices = TheNotices();
        CFont* font = nullptr;
        {
            std::lock_guard lock(notices.mutex);
            notices.open[HwndToNumber(m_hWnd)] = this;
            font = notices.messageFont;
        }
        CClientDC dc(this);
        dc.SelectObject(font);
        const auto widthOf = [&dc](std::string_view text) {
            RECT r{};
            dc.DrawText(text, &r, kMeasureFormat);
            return static_cast<int>(r.right - r.left);
        };
        // Lines may take up to half the width of the work area: 960 pixels on one 1920 wide.
        const RECT work = WorkArea();
        m_record.text = ReflowStatusText(m_record.text, (work.right - work.left) / 2, widthOf);
        // An empty rectangle is enough to start from: without DT_WORDBREAK, lines end only at line
        // breaks, and DT_CALCRECT grows the rectangle to the widest line and the full height.
        RECT extent{};
        dc.DrawText(m_record.text, &extent, kMeasureFormat);
        const int w = extent.right - extent.left;
        const int h = extent.bottom - extent.top;
        const POINT p = m_record.point;
        const auto place = [&](int x, int y) {
            ::korvane::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, w + kExtraWidth, h + kExtraHeight,
                                    SWP_SHOWWINDOW | SWP_NOACTIVATE);
        };
        // The window was created at a provisional 100 by 100 and not visible; place gives it its
        // real size and shows it without taking the focus from the active window.
        switch (m_record.mode) {
            case kStatusBelowAnchorTop: place(p.x + kExtraWidth, p.y + kExtraHeight); break;
            case kStatusAtAnchorCentre: place(p.x - w / 2, p.y - h / 2); break;
            case kStatusAtAnchorBottomRight:
                // Stacked notices that reach the top of the screen stay on it.
                place(p.x - w - kExtraWidth, std::max(0, static_cast<int>(p.y) - h - kExtraHeight));
                break;
            default: break;
        }
        if (m_record.timeoutMs != kStatusNoTimeout) SetTimer(kTimeoutTimer, static_cast<UINT>(m_record.timeoutMs));
        return 0;
    }

    void OnPaint() {
        CPaintDC dc(this);
        RECT c;
        GetClientRect(&c);
        CFont* messageFont = nullptr;
        CFont* titleFont = nullptr;
        {
            Notices& notices = TheNotices();
            std::lock_guard lock(notices.mutex);
            messageFont = notices.messageFont;
            titleFont = notices.titleFont;
        }
        dc.FillSolidRect(c.left, c.top, c.right - c.left, kStripHeight, kStripColour);
        CPen line(PS_SOLID, 1, kTitleTextColour);
        CPen* oldPen = dc.SelectObject(&line);
        dc.MoveTo(c.left, c.top + kStripHeight + 1);
        dc.LineTo(c.right, c.top + kStripHeight + 1);
        // The pen is destroyed before the device context, so it must be deselected before the
        // function ends.
        dc.SelectObject(oldPen);

        CFont* oldFont = dc.SelectObject(titleFont);
        dc.SetTextColor(kTitleTextColour);
        dc.SetBkColor(kStripColour);
        RECT title{c.left + 5, c.top, c.right, c.bottom};
        dc.DrawText(kTitle, &title, DT_NOPREFIX);

        dc.SelectObject(messageFont);
        dc.SetTextColor(kMessageTextColour);
        dc.SetBkColor(kMessageBackColour);
        RECT message{c.left + 10, c.top + kStripHeight + 2, c.right, c.bottom};
        dc.DrawText(m_record.text, &message, DT_NOPREFIX);
        dc.SelectObject(oldFont);
    }

    void OnTimer(UINT_PTR) { DestroyWindow(); }
    void OnLButtonUp(UINT, CPoint) { DestroyWindow(); }

    void PostNcDestroy() override {
        {
            Notices& notices = TheNotices();
            std::lock_guard lock(notices.mutex);
            // Matches on the object rather than the handle, so it does not depend on m_hWnd still
            // being set this late in the window's destruction.
            for (auto it = notices.open.begin(); it != notices.open.end();)
                it = it->second == this ? notices.open.erase(it) : std::next(it);
        }
        // Tells OpenNotice, when creation fails after the window came into being, that the object
        // already has its deletion arranged and must not be deleted a second time.
        m_bDestroyed = true;
        DeleteWindowObjectLater(this);
    }

    DECLARE_MESSAGE_MAP()

private:
    StatusMessageRecord m_record;
    bool m_bDestroyed = false;
};

BEGIN_MESSAGE_MAP(CStatusMessageWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

POINT CreationPoint(int mode, const RECT& anchor, const RECT& work) {
    switch (mode) {
        case kStatusBelowAnchorTop:
            return {anchor.left,
                    anchor.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYMENU)};
        case kStatusAtAnchorCentre:
            return {anchor.left + (anchor.right - anchor.left) / 2, anchor.top + (anchor.bottom - anchor.top) / 2};
        case kStatusAtAnchorBottomRight: return {anchor.right, anchor.bottom};
        default: return {(work.right - work.left) - 10, (work.bottom - work.top) - 10};
    }
}

// Moves the creation point past an open notice R.
void StackPast(int mode, POINT& p, const RECT& r, const RECT& work) {
    switch (mode) {
        case kStatusBelowAnchorTop:
            // OnCreate adds the margins to this point again, so a notice stacked on one at left
            // 100, top 100 starts from 120, 120 and lands at 150, 153.
            p.x = std::max(p.x, r.left + 20);
            p.y = std::min(std::max(p.y, r.top + 20), work.bottom - 10);
            break;
        case kStatusAtAnchorCentre:
            p.x = std::max(p.x, r.left + (r.right - r.left) / 2 + 20);
            p.y = std::min(std::max(p.y, r.top + (r.bottom - r.top) / 2 + 20), work.bottom - 10);
            break;
        // The new notice's bottom edge goes to the top edge of the highest one open. With the
        // point at 1040 and an open notice whose top is 980, it becomes 980; a text 21 high then
        // puts the new top at 980 - 21 - 33 = 926.
        case kStatusAtAnchorBottomRight: p.y = std::max<LONG>(std::min(p.y, r.top), 0); break;
        default: break;
    }
}

// GUI thread.
HWND OpenNotice(std::string_view text, int timeoutMs, HWND anchor, int mode, bool hideOthers) {
    PrepareFontsAndClass();
    const RECT work = WorkArea();
    RECT anchorRect = work;
    if (anchor != nullptr && IsWindow(anchor)) GetWindowRect(anchor, &anchorRect);

    StatusMessageRecord record;
    record.text = std::string(text);
    record.timeoutMs = timeoutMs;
    record.mode = mode;
    record.point = CreationPoint(mode, anchorRect, work);

    // The handles are copied so that the lock is free again before ShowWindow, which sends
    // messages to the notices.
    std::vector<HWND> open;
    {
        Notices& notices = TheNotices();
        std::lock_guard lock(notices.mutex);
        for (const auto& entry : notices.open) open.push_back(HwndFromNumber(entry.first));
    }
    // The map runs in handle order, not in order of opening; this does not matter, since StackPast
    // only takes minima and maxima.
    for (HWND other : open) {
        if (hideOthers) {
            ShowWindow(other, SW_HIDE);
        } else {
            RECT r;
            if (GetWindowRect(other, &r)) StackPast(mode, record.point, r, work);
        }
    }

    const POINT at = record.point;
    auto* notice = new CStatusMessageWnd(std::move(record));
    if (!notice->CreateEx(WS_EX_TOOLWINDOW, kClassName, "", WS_POPUP | WS_DLGFRAME, at.x, at.y, 100, 100, nullptr, 0)) {
        // Reads the object after PostNcDestroy may have run, and so relies on the deletion
        // arranged there being deferred.
        if (!notice->DestroyedItself()) delete notice;
        return nullptr;
    }
    return notice->m_hWnd;
}

// Turns the break points of one line into line breaks until it fits. Each round either turns
// at least one break point into a line break or ends the line's re-flow, so it ends, at the
// latest, once the line has no break point left.
void ReflowLine(std::string& line, int maxWidth, const std::function<int(std::string_view)>& widthOf) {
    if (line.empty()) return;
    const auto isBreakPoint = [](char c) { return c == ' ' || c == '\\'; };
    const std::size_t length = line.size();
    // Round n aims at the n - 1 points that cut the line into n equal parts. Each break overwrites
    // one character, so the length stays valid throughout, and widthOf gives the widest of the
    // pieces so far.
    for (std::size_t n = 2; widthOf(line) > maxWidth; n *= 2) {
        for (std::size_t i = 1; i < n; ++i) {
            // Searches backwards from the cut. For "aaa bbb ccc ddd" (15 characters) and n = 2, at
            // is 15 / 2 + 1 = 8, and the blank at index 7 becomes the break. The result never
            // exceeds the length, so the index below stays in range.
            std::size_t at = i * length / n + 1;
            while (at > 0 && !isBreakPoint(line[at - 1])) --at;
            // Nothing to break at or before this cut: the first blank left anywhere, or else the
            // first backslash, is used and the re-flow ends, even if the line is still too wide.
            // In the example, round n = 4 breaks at index 3, finds nothing for its second cut and
            // ends by breaking at index 11.
            if (at == 0) {
                std::size_t first = line.find(' ');
                if (first == std::string::npos) first = line.find('\\');
                if (first != std::string::npos) line[first] = '\n';
                return;
            }
            line[at - 1] = '\n';
        }
    }
}

}  // namespace

// Re-flows each existing line on its own, so the caller's line breaks, empty lines and a trailing
// break are all kept. A line without blanks or backslashes comes back whole, however wide.
std::string ReflowStatusText(std::string_view text, int maxWidth, const std::function<int(std::string_view)>& widthOf) {
    std::string result;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        ReflowLine(line, maxWidth, widthOf);
        result += line;
        if (end == std::string_view::npos) break;
        result += '\n';
        // At most the text's length, which substr accepts: a text ending in a line break gives one
        // last empty line.
        start = end + 1;
    }
    return result;
}

void ShowStatusMessage(std::string_view text, int timeoutMs, HWND anchor, int positionMode, HWND* reportHandle,
                       bool hideOthers) {
    if (!CGuiThread::Available()) return;
    // Capturing by reference, and passing on a view of the caller's text, works because the call
    // hands back OpenNotice's result and so has finished with both; the record keeps its own copy
    // of the text.
    const HWND notice = CGuiThread::Call([&] { return OpenNotice(text, timeoutMs, anchor, positionMode, hideOthers); });
    // Left untouched when no notice was opened, so a caller that wants to tell must set it to null
    // beforehand.
    if (reportHandle != nullptr && notice != nullptr) *reportHandle = notice;
}

void PostLeftButtonUp(HWND notice) {
    // Closes the notice the way a click does, through OnLButtonUp. The message is posted, so the
    // notice may still be open when this returns.
    if (IsWindow(notice)) PostMessage(notice, WM_LBUTTONUP, 0, 0);
}

}  // namespace korvane
