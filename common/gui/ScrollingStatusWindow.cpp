/*
 * Shows lines of text in a popup window with a list, fed from other threads. Create has the GUI
 * thread make the window and then starts a thread that sleeps until that window is gone, clears
 * the handles and runs the close callback. New lines are posted to the GUI thread and reach the
 * window through a shared WindowLife, whose pointer is null once the window is destroyed, so late
 * lines are dropped. The windows of the process share one name and one list font, guarded by the
 * mutex in Shared.
 */
#include "common/gui/ScrollingStatusWindow.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "common/base/DebugOutput.h"
#include "common/base/FastSingleLock.h"
#include "common/registry/RegCU.h"
#include "framework/dialogs/FileDialog.h"
#include "common/gui/WindowObjectLifetime.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/InputState.h"
#include "framework/controls/ListBox.h"
#include "framework/windows/Menu.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "platform/bus/MessageBus.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {

constexpr const char* kSaveFilter = "Text Files (.txt)|*.txt|All Files (*.*)|*.*||";

constexpr DWORD kWindowStyle = WS_POPUP | WS_OVERLAPPEDWINDOW;
// LBS_SORT must stay out: adding, replacing the last line and trimming all rely on AddString
// appending at the end.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL;
constexpr UINT_PTR kRedrawTimer = 0;
// AddLine turns the list's drawing off and this timer turns it on again, so a new line may appear
// up to half a second late.
constexpr UINT kRedrawPeriodMs = 500;
constexpr Rect kDefaultRect{100, 100, 300, 300};
constexpr std::size_t kMaxSavePathLength = 259;

// The order matters: Queue receives these values as the plain numbers 0, 1 and 2 and casts them
// back.
enum class LineWork { Add, ReplaceLast, Clear };

// What the windows of the process share.
struct Shared {
    std::mutex mutex;
    std::string windowName{CScrollingStatusWindow::DefaultWindowName};
    // Made by the first Create (from the settings), replaced by the Font command.
    HFONT listFont = nullptr;
    bool classRegistered = false;
};

Shared& TheShared() {
    // Never deleted, so threads that still run while the program's statics are destroyed find the
    // mutex and the name intact.
    static Shared& shared = *new Shared;
    return shared;
}

std::string WindowName() {
    Shared& shared = TheShared();
    std::lock_guard lock(shared.mutex);
    return shared.windowName;
}

// Built from the shared name at each call, so the key follows the name given to the latest Create.
std::string WindowKey() { return std::string(CScrollingStatusWindow::SettingsKey) + "\\" + WindowName(); }

// GUI thread.
HFONT ListFont() {
    Shared& shared = TheShared();
    std::lock_guard lock(shared.mutex);
    // The settings are read only while there is no font. If creating it fails the handle stays
    // null, and the next window tries again.
    if (shared.listFont == nullptr) {
        CRegCU reg;
        const std::string_view key = CScrollingStatusWindow::SettingsKey;
        std::string face;
        std::int32_t height = 0;
        std::int32_t weight = 0;
        std::uint8_t italic = 0;
        reg.ReadString(key, "fontname", face, "Tahoma");
        // A negative height asks for the character height in pixels, not the height of the whole
        // cell.
        reg.ReadLong(key, "fontsize", height, -12);
        reg.ReadLong(key, "weight", weight, FW_NORMAL);
        reg.ReadByte(key, "italic", italic, 0);
        LOGFONT lf;
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfItalic = italic;
        lf.lfCharSet = DEFAULT_CHARSET;
        // Cuts a face name that is too long for the fixed array and always ends it with a null.
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
        shared.listFont = CreateFontIndirect(&lf);
    }
    if (!shared.classRegistered) {
        WNDCLASS wc;
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        wc.hCursor = LoadCursor(IDC_ARROW);
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.lpszClassName = CScrollingStatusWindow::WindowClassName;
        // Set only on success, so a failed registration is repeated for the next window.
        shared.classRegistered = RegisterClass(&wc) != FALSE;
    }
    return shared.listFont;
}

// Right and bottom are exclusive, so a point on the border of two neighbouring screens belongs to
// one of them only: x = 1920 is outside 0..1920 and inside 1920..3840.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Whether a saved corner is still on one of the screens the windows are placed on: the primary
// (its left half when one desktop about twice as wide as high stands for two screens) or the
// second screen (the other half, or the first monitor that is not the primary).
bool OnAScreen(POINT corner) {
    MONITORINFO primary;
    if (!GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary)) return false;
    RECT first = primary.rcMonitor;
    std::optional<RECT> second;
    if (GetSystemMetrics(SM_CMONITORS) >= 2) {
        for (const MonitorDescription& m : CMonitors::Current().monitors)
            if (!m.primary) {
                second = m.monitor;
                break;
            }
    } else {
        const double ratio = static_cast<double>(GetSystemMetrics(SM_CXVIRTUALSCREEN)) /
                             std::max(1, GetSystemMetrics(SM_CYVIRTUALSCREEN));
        if (ratio > 1.95 && ratio < 2.05) {
            // A 3840 x 1920 desktop gives 0..1920 here and 1920..3840 for the second half below,
            // which is derived from the already halved edge.
            first.right /= 2;
            second = RECT{first.right, first.top, 2 * first.right - first.left, first.bottom};
        }
    }
    return Inside(first, corner) || (second && Inside(*second, corner));
}

class CScrollingStatusWnd;

}  // namespace

// Ties together the window, the thread that waits for its end and the lines on their way to it.
// Each holds it by shared_ptr, so it outlasts whichever of them goes first.
struct CScrollingStatusWindow::WindowLife {
    std::mutex mutex;
    std::condition_variable ended;
    bool isOver = false;
    // GUI thread only; null once the window is gone.
    CScrollingStatusWnd* window = nullptr;

    // May be called more than once: the window calls it when destroyed, and the owner's destructor
    // calls it again.
    void End() {
        std::lock_guard lock(mutex);
        isOver = true;
        ended.notify_all();
    }
    void WaitForEnd() {
        std::unique_lock lock(mutex);
        // Testing the flag means that an End that came before the wait is not missed and that a
        // spurious wake-up does not count as the end.
        ended.wait(lock, [this] { return isOver; });
    }
};

namespace {

class CScrollingStatusWnd : public CWnd {
public:
    CScrollingStatusWnd(std::shared_ptr<CScrollingStatusWindow::WindowLife> life, UINT closeMessage)
        : m_life(std::move(life)), m_uCloseMessage(closeMessage) {}

    bool DestroyedItself() const { return m_bDestroyed; }

    // GUI thread: the list, the font and the saved place; false (and no window) on failure.
    bool Open(HFONT font) {
        // Set before anything can fail: the DestroyWindow below ends in PostNcDestroy, which
        // clears it again.
        m_life->window = this;
        // The size is a placeholder; OnSize stretches the list once the window gets its real size.
        // Only the corner at 1, 1 lasts.
        if (!m_list.Create(kListStyle, RECT{1, 1, 6, 6}, this, 0)) {
            DestroyWindow();
            return false;
        }
        m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        Rect saved;
        CRegCU().ReadRect(WindowKey(), "Rect", saved, kDefaultRect);
        // A corner off every screen discards the saved size as well, not just the position.
        if (!OnAScreen(POINT{saved.left, saved.top})) saved = kDefaultRect;
        const int width = saved.right - saved.left;
        const int height = saved.bottom - saved.top;
        SetWindowPos(nullptr, saved.left, saved.top, width, height, SWP_SHOWWINDOW);
        // A frame is known only once the window shows: size it again to count the frame in.
        RECT shown;
        GetWindowRect(&shown);
        if (shown.right - shown.left != width || shown.bottom - shown.top != height)
            SetWindowPos(nullptr, saved.left, saved.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        SetTimer(kRedrawTimer, kRedrawPeriodMs);
        SetForegroundWindow();
        return true;
    }

    HWND ListHwnd() const { return m_list.m_hWnd; }

    void Apply(LineWork work, const std::string& text) {
        if (m_list.m_hWnd == nullptr) return;
        switch (work) {
            case LineWork::Add: AddLine(text); break;
            case LineWork::ReplaceLast: ReplaceLastLine(text); break;
            case LineWork::Clear: m_list.ResetContent(); break;
        }
    }

    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // A number of 0 means that the registration failed. Without the first test, message 0
        // (WM_NULL) would then close the window.
        if (m_uCloseMessage != 0 && msg == m_uCloseMessage) {
            OnClose();
            return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }

protected:
    void OnSize(UINT, int cx, int cy) {
        // A minimised window reports a size of zero, and the list keeps its old size. The list
        // starts at 1, 1, so cx - 1 by cy - 1 makes it end at the client area's edge: for cx = 300
        // it covers 1..300.
        if (cx != 0 && cy != 0 && m_list.m_hWnd != nullptr)
            m_list.SetWindowPos(nullptr, 0, 0, cx - 1, cy - 1, SWP_NOMOVE | SWP_SHOWWINDOW);
    }

    // Lines arriving in a burst turned the list's drawing off; it is painted once here.
    void OnTimer(UINT_PTR) {
        if (m_list.m_hWnd == nullptr) return;
        m_list.SetRedraw(TRUE);
        m_list.UpdateWindow();
    }

    void OnContextMenu(CWnd*, CPoint) { ShowMenu(); }
    void OnRButtonUp(UINT, CPoint) { ShowMenu(); }

    void OnClose() {
        RECT r;
        // The place has to be read while the window still exists. Only this path stores it; a
        // window destroyed directly leaves the registry as it was.
        GetWindowRect(&r);
        CRegCU().WriteRect(WindowKey(), "Rect", Rect{r.left, r.top, r.right, r.bottom});
        DestroyWindow();
    }

    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        switch (LOWORD(wp)) {
            case CScrollingStatusWindow::kCommandClear: m_list.ResetContent(); return TRUE;
            case CScrollingStatusWindow::kCommandSave: Save(); return TRUE;
            case CScrollingStatusWindow::kCommandFont: StoreFont(); return TRUE;
            case CScrollingStatusWindow::kCommandAlwaysOnTop: ToggleAlwaysOnTop(); return TRUE;
            default: return CWnd::OnCommand(wp, lp);
        }
    }

    void PostNcDestroy() override {
        // From here on, posted lines find no window and do nothing.
        m_life->window = nullptr;
        m_bDestroyed = true;
        // Keeps the shared state alive by itself, so End does not depend on this object once it is
        // handed over for deletion. The deletion has to come later, since OpenWindow still asks
        // DestroyedItself after a failed CreateEx.
        auto life = m_life;
        DeleteWindowObjectLater(this);
        life->End();
    }

    DECLARE_MESSAGE_MAP()

private:
    void AddLine(const std::string& text) {
        m_list.SetRedraw(FALSE);
        // Count and selection are taken before the line goes in, so count - 1 below is the line
        // that was newest until now.
        const int count = m_list.GetCount();
        const int selection = m_list.GetCurSel();
        const int index = m_list.AddString(text.c_str());
        // The list follows the newest line unless the reader has picked an older one.
        if (selection == LB_ERR || selection == count - 1) m_list.SetCurSel(index);
        if (index > CScrollingStatusWindow::kMaxLineIndex)
            for (int excess = index + 1 - CScrollingStatusWindow::kLinesAfterTrim; excess > 0; --excess)
                m_list.DeleteString(0);
    }

    void ReplaceLastLine(const std::string& text) {
        const int count = m_list.GetCount();
        if (count > 0) {
            // An empty last line is left standing and the new text is not added. In an empty list
            // the text simply becomes the first line.
            if (m_list.GetTextLen(count - 1) == 0) return;
            m_list.DeleteString(static_cast<UINT>(count - 1));
        }
        AddLine(text);
    }

    void ShowMenu() {
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, CScrollingStatusWindow::kCommandClear, "&Clear");
        menu.AppendMenu(MF_STRING, CScrollingStatusWindow::kCommandSave, "&Save");
        menu.AppendMenu(MF_STRING, CScrollingStatusWindow::kCommandFont, "&Font");
        // The check mark is read from the window's style each time, so it needs no flag of its
        // own.
        menu.AppendMenu(MF_STRING | ((GetExStyle() & WS_EX_TOPMOST) ? MF_CHECKED : MF_UNCHECKED),
                        CScrollingStatusWindow::kCommandAlwaysOnTop, "&Always On Top");
        POINT at;
        GetCursorPos(&at);
        menu.TrackPopupMenu(TPM_LEFTALIGN, at.x, at.y, this);
    }

    void Save() {
        CRegCU reg;
        const std::string key = WindowKey();
        std::string proposed;
        reg.ReadString(key, "SaveAs", proposed, WindowName() + ".txt");
        if (proposed.size() > kMaxSavePathLength) proposed.resize(kMaxSavePathLength);
        CFileDialog dialog(FALSE, nullptr, proposed.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           kSaveFilter);
        if (dialog.DoModal() != IDOK) return;
        const std::optional<std::string> chosen = dialog.GetPathName();
        // Stored before the file is written, so the same path is proposed next time even when
        // writing fails.
        reg.WriteString(key, "SaveAs", *chosen);
        if (const std::string failure = WriteLines(*chosen); !failure.empty()) {
            const std::string text = "The list could not be saved to \"" + *chosen + "\": " + failure;
            DebugOutput::write(text);
            MessageBox(text, WindowName(), MB_OK | MB_ICONEXCLAMATION);
        }
    }

    // Every line that has text, each ending in CR LF. Returns why it failed, or "".
    std::string WriteLines(const std::string& path) {
        // Binary mode, so that the CR LF added below reaches the file unchanged. An existing file
        // is emptied here, before the first line is written.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return std::strerror(errno);
        bool written = true;
        int error = 0;
        std::string line;
        const int count = m_list.GetCount();
        for (int i = 0; i < count && written; ++i) {
            m_list.GetText(i, line);
            if (line.empty()) continue;
            line += "\r\n";
            written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
            // Kept at once, because the fclose below may change errno.
            if (!written) error = errno;
        }
        // Buffered text may reach the disk only now, so a full disk can show up here first. An
        // earlier write error keeps its own reason.
        if (std::fclose(file) != 0 && written) {
            written = false;
            error = errno;
        }
        // EIO stands in when the failed call left no error number, so a failure never returns the
        // empty string that means success.
        return written ? std::string() : std::string(std::strerror(error != 0 ? error : EIO));
    }

    // Makes the list font anew from its own description and stores that description.
    void StoreFont() {
        if (m_list.m_hWnd == nullptr) return;
        const auto current = reinterpret_cast<HFONT>(m_list.SendMessage(WM_GETFONT));
        CFont* described = current != nullptr ? CFont::FromHandle(current) : nullptr;
        LOGFONT lf;
        if (described == nullptr || described->GetLogFont(&lf) == 0) return;
        const HFONT fresh = CreateFontIndirect(&lf);
        if (fresh == nullptr) return;
        // The list gets the new font before the old one is deleted below, so it is not left
        // drawing with a deleted font.
        m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(fresh), TRUE);
        {
            Shared& shared = TheShared();
            std::lock_guard lock(shared.mutex);
            if (shared.listFont != nullptr) DeleteObject(shared.listFont);
            shared.listFont = fresh;
        }
        CRegCU reg;
        const std::string_view key = CScrollingStatusWindow::SettingsKey;
        // These go under the common key, not the window's own, and ListFont reads them when it
        // next has to make the font.
        reg.WriteString(key, "fontname", lf.lfFaceName);
        reg.WriteLong(key, "fontsize", lf.lfHeight);
        reg.WriteLong(key, "weight", lf.lfWeight);
        reg.WriteByte(key, "italic", lf.lfItalic);
    }

    void ToggleAlwaysOnTop() {
        const bool top = (GetExStyle() & WS_EX_TOPMOST) == 0;
        ModifyStyleEx(top ? 0 : WS_EX_TOPMOST, top ? WS_EX_TOPMOST : 0);
        ::korvane::SetWindowPos(m_hWnd, top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                                SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    }

    std::shared_ptr<CScrollingStatusWindow::WindowLife> m_life;
    UINT m_uCloseMessage = 0;
    CListBox m_list;
    bool m_bDestroyed = false;
};

BEGIN_MESSAGE_MAP(CScrollingStatusWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_CONTEXTMENU()
    ON_WM_RBUTTONUP()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

struct OpenedWindow {
    HWND window = nullptr;
    HWND list = nullptr;
};

// GUI thread.
OpenedWindow OpenWindow(const std::shared_ptr<CScrollingStatusWindow::WindowLife>& life, UINT closeMessage,
                        const std::string& name, DWORD exStyle) {
    // Has to come before CreateEx, because ListFont also registers the window class.
    const HFONT font = ListFont();
    auto* wnd = new CScrollingStatusWnd(life, closeMessage);
    if (!wnd->CreateEx(exStyle, CScrollingStatusWindow::WindowClassName, name.c_str(), kWindowStyle, 0, 0, 1, 1, nullptr,
                       0)) {
        // If creation got far enough for the window to be destroyed again, PostNcDestroy has
        // already arranged the deletion; deleting here too would free the object twice.
        if (!wnd->DestroyedItself()) delete wnd;
        return {};
    }
    // No delete here: a failed Open has destroyed the window, and the object goes with it.
    if (!wnd->Open(font)) return {};
    return {wnd->m_hWnd, wnd->ListHwnd()};
}

}  // namespace

CScrollingStatusWindow::CScrollingStatusWindow() {
    try {
        m_uCloseMessage = platform::MessageBus::registerMessage(CloseMessageName);
    } catch (const std::exception& e) {
        // Without its registered number the window still closes on WM_CLOSE.
        DebugOutput::write(std::string("Close Scrolling Window is not registered: ") + e.what());
    }
}

CScrollingStatusWindow::~CScrollingStatusWindow() {
    const HWND window = m_hWnd.load();
    std::shared_ptr<WindowLife> life;
    {
        std::lock_guard lock(m_lifeMutex);
        life = m_life;
    }
    // SendMessage waits, so the window has stored its place and is gone before the threads are
    // joined. m_lock must not be held here, as RunWindowThread needs it to finish.
    if (window != nullptr && CGuiThread::Available())
        ::korvane::SendMessage(window, m_uCloseMessage != 0 ? m_uCloseMessage : WM_CLOSE, 0, 0);
    // Without a GUI thread the window cannot be closed; its thread is let go all the same.
    if (life) life->End();
    JoinThreads();
    // Left only when this object is destroyed by its own close callback.
    for (std::thread& thread : m_threads) thread.detach();
}

bool CScrollingStatusWindow::Create(std::string_view windowName, DWORD exStyle) {
    const std::string name(windowName);
    std::shared_ptr<WindowLife> life;
    {
        CFastSingleLock lock(m_lock);
        {
            Shared& shared = TheShared();
            std::lock_guard nameLock(shared.mutex);
            shared.windowName = name;
        }
        // One window at a time for each object; m_bCreating covers the stretch in which the lock
        // is released and m_hWnd is still null.
        if (m_hWnd.load() != nullptr || m_bCreating || !CGuiThread::Available()) return false;
        // Threads of windows closed before have left the lock for good.
        JoinThreads();
        m_bCreating = true;
    }
    // The lock is not held while the GUI thread makes the window: the GUI thread itself may be
    // waiting for it.
    life = std::make_shared<WindowLife>();
    const OpenedWindow opened = CGuiThread::Call([&] { return OpenWindow(life, m_uCloseMessage, name, exStyle); });

    CFastSingleLock lock(m_lock);
    m_bCreating = false;
    if (opened.window == nullptr) return false;
    m_hWnd = opened.window;
    m_hListBox = opened.list;
    {
        std::lock_guard lifeLock(m_lifeMutex);
        m_life = life;
    }
    // The window may already have been closed by now; its life is then over and the thread does
    // not wait. It still needs m_lock, so it cannot clear the handles before they are set above.
    m_threads.emplace_back([this, life] { RunWindowThread(life); });
    return true;
}

void CScrollingStatusWindow::AddLine(std::string_view text) { Queue(text, 0); }
void CScrollingStatusWindow::ReplaceLastLine(std::string_view text) { Queue(text, 1); }
void CScrollingStatusWindow::Clear() { Queue({}, 2); }

void CScrollingStatusWindow::Queue(std::string_view text, int operation) {
    std::shared_ptr<WindowLife> life;
    {
        // A mutex of its own, because m_lock is held while the close callback runs and adding a
        // line should not wait for that.
        std::lock_guard lock(m_lifeMutex);
        life = m_life;
    }
    if (!life || !CGuiThread::Available()) return;
    // The text is copied, since the caller's view may be gone when the GUI thread gets to it. The
    // window pointer is tested there, on the thread that also clears it.
    CGuiThread::Post([life, line = std::string(text), operation] {
        if (life->window != nullptr) life->window->Apply(static_cast<LineWork>(operation), line);
    });
}

void CScrollingStatusWindow::RequestClose() {
    // Only posts the request and returns at once; the callback tells when the window has really
    // gone.
    PostMessage(m_hWnd.load(), m_uCloseMessage != 0 ? m_uCloseMessage : WM_CLOSE, 0, 0);
}

void CScrollingStatusWindow::SetCallback(CloseCallback callback, DWORD argument) {
    // Waits for a running callback, so function and argument always change as a pair.
    CFastSingleLock lock(m_lock);
    m_pCallback = callback;
    m_dwCallbackArgument = argument;
}

std::string CScrollingStatusWindow::GetWindowName() { return WindowName(); }

void CScrollingStatusWindow::RunWindowThread(std::shared_ptr<WindowLife> life) {
    platform::Thread::setCurrentName("StatusWindow");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::BelowNormal);
    life->WaitForEnd();
    CFastSingleLock lock(m_lock);
    {
        std::lock_guard lifeLock(m_lifeMutex);
        // Dropped only if it still belongs to this window, so the life of another one is left
        // alone.
        if (m_life == life) m_life.reset();
    }
    m_hWnd = nullptr;
    m_hListBox = nullptr;
    // Comes last, with the handles already cleared, so that the callback can call Create again. It
    // runs on this thread with m_lock held, which Create then takes a second time.
    if (m_pCallback != nullptr) m_pCallback(m_dwCallbackArgument);
}

void CScrollingStatusWindow::JoinThreads() {
    const auto self = std::this_thread::get_id();
    std::vector<std::thread> keep;
    for (std::thread& thread : m_threads) {
        if (!thread.joinable()) continue;
        // Create or the destructor called from the close callback: this thread ends by itself
        // and is joined later.
        if (thread.get_id() == self)
            keep.push_back(std::move(thread));
        else
            thread.join();
    }
    m_threads = std::move(keep);
}

}  // namespace korvane
