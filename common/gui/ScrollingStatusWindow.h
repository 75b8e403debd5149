#pragma once
// A diagnostic window for engineers: a growing list of text lines, one per event, that any
// thread of a program may add to. A right-click menu clears the list, saves it to a text file,
// re-applies and stores the list font, and toggles always-on-top. The window's place, the list
// font and the last file saved to are kept in the registry (HKCU "Software\ZETVELK\StatusWindow"
// and, per window name, "Software\ZETVELK\StatusWindow\<name>").
//
// The window lives on the GUI thread. Adding, replacing and clearing lines never wait for it:
// they are queued to it in the order they are made, and lines queued while no window is open
// are dropped. Each open window has a thread of its own that waits for the window's end, then
// clears the handles and runs the close callback. The list keeps at most 10001 lines: the line
// after that trims it to its newest 8001.
//
// Each program keeps one such object for its whole run.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/base/FastCriticalSection.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CScrollingStatusWindow {
public:
    using CloseCallback = void (*)(DWORD argument);

    static constexpr std::string_view CloseMessageName = "Close Scrolling Window";
    static constexpr std::string_view DefaultWindowName = "Debug Window";
    static constexpr const char* WindowClassName = "ScrollingStatusWindow";
    static constexpr std::string_view SettingsKey = "Software\\ZETVELK\\StatusWindow";
    // A line added at this index or below keeps the list whole ...
    static constexpr int kMaxLineIndex = 10000;
    // ... the next trims it to this many lines.
    static constexpr int kLinesAfterTrim = 8001;
    // The context menu's commands.
    static constexpr UINT kCommandClear = 100;
    static constexpr UINT kCommandSave = 101;
    static constexpr UINT kCommandFont = 102;
    static constexpr UINT kCommandAlwaysOnTop = 103;

    CScrollingStatusWindow();
    // Closes a window still open (its place is saved as on any close) and waits for its
    // thread, which runs the close callback, to end.
    ~CScrollingStatusWindow();
    CScrollingStatusWindow(const CScrollingStatusWindow&) = delete;
    CScrollingStatusWindow& operator=(const CScrollingStatusWindow&) = delete;

    // Opens the window with this title (and settings key) and extended style. True when it
    // opened now; false when one was open already (only the process-wide name changes then)
    // or it could not be made.
    bool Create(std::string_view windowName = DefaultWindowName, DWORD exStyle = 0);
    // Any thread.
    void AddLine(std::string_view text);
    // Replaces the last line with text, or adds it to an empty list; a last line that is empty
    // stays and text is dropped. Any thread.
    void ReplaceLastLine(std::string_view text);
    void Clear();
    // Asks the window to close (its place is saved). Any thread.
    void RequestClose();
    // Runs on the window's thread once the window is gone, with argument, while this object's
    // lock is held. It must not wait for the GUI thread (which may be closing the window, or
    // destroying this object and waiting for the window's thread).
    void SetCallback(CloseCallback callback, DWORD argument);

    HWND GetSafeHwnd() const { return m_hWnd.load(); }
    HWND GetListHwnd() const { return m_hListBox.load(); }
    UINT GetCloseMessage() const { return m_uCloseMessage; }

    // The name of the last Create of the process; its settings key and default file name.
    static std::string GetWindowName();

    // What the GUI side and the window's thread share for one open window.
    struct WindowLife;

private:
    void Queue(std::string_view text, int operation);
    void RunWindowThread(std::shared_ptr<WindowLife> life);
    void JoinThreads();

    CFastCriticalSection m_lock;
    std::atomic<HWND> m_hWnd{nullptr};
    std::atomic<HWND> m_hListBox{nullptr};
    UINT m_uCloseMessage = 0;
    CloseCallback m_pCallback = nullptr;
    DWORD m_dwCallbackArgument = 0;
    // A Create is making the window (without the lock, which the GUI thread may need).
    bool m_bCreating = false;

    // The open window's life, for queuing line work to it; its own small lock, never held
    // while waiting for the GUI thread.
    std::mutex m_lifeMutex;
    std::shared_ptr<WindowLife> m_life;
    // The window's thread and those of windows closed before it that still have to be joined.
    std::vector<std::thread> m_threads;
};

}  // namespace korvane
