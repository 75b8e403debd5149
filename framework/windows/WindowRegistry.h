#pragma once
// The table of live windows by handle. A window takes the number it is offered (a top-level
// window's handle from the message bus) or else one made of this process's id above bit 32
// and a counter, which no other program's window and no bus handle can hold. A destroyed
// window leaves the table at once but its record lives on until no message handler can still
// be using it.

#include <functional>
#include <memory>
#include <vector>

#include "framework/windows/WindowData.h"

namespace korvane::detail {

class WindowRegistry {
public:
    // Enters a window and gives it its handle: `number` when it is not 0 and no live window
    // holds it, else a number of the framework's own.
    static HWND Add(std::unique_ptr<WindowData> data, HwndNumber number = 0);
    // Add for a top-level window under the number `list` lists it by (0: none). Other programs
    // know that number from the moment it is listed, before the window is entered here.
    static HWND AddListed(std::unique_ptr<WindowData> data, const std::function<HwndNumber()>& list);
    // Whether a message from another program for hwnd is to be queued for the GUI thread,
    // which checks Exists when it takes it: the window lives, or a window is being listed
    // and may be this one. Any thread.
    static bool MayExist(HWND hwnd);
    // True for a number that this process's framework made (whether its window lives or not).
    static bool IsOwnNumber(HWND hwnd);
    // The window's record, or null when no such window lives. GUI thread only.
    static WindowData* Find(HWND hwnd);
    // Whether a window lives; any thread.
    static bool Exists(HWND hwnd);
    // Takes a window out of the table; its record is freed once no handler runs any more.
    static void Remove(HWND hwnd);
    // Top-level windows in the order they were made.
    static std::vector<HWND> TopLevels();
    // Windows whose parent (children) or owner (popups) is hwnd, oldest first.
    static std::vector<HWND> Dependants(HWND hwnd);

    // Message handlers running now; records of removed windows are freed when it drops to 0.
    static void EnterHandler();
    static void LeaveHandler();
};

// Keeps records of removed windows alive for the length of one message dispatch.
class HandlerScope {
public:
    HandlerScope() { WindowRegistry::EnterHandler(); }
    ~HandlerScope() { WindowRegistry::LeaveHandler(); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};

}  // namespace korvane::detail
