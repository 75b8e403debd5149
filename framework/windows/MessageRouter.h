#pragma once
// How a message reaches a window procedure: Call runs the procedure of the object that
// receives the window's messages, keeping the message as "the current message" for Default();
// Deliver is the message loop's path (posted messages and input), which first offers the
// message to PreTranslateMessage of the window and its parents up to the top-level window.

#include "framework/windows/WinDefs.h"
#include "framework/windows/WindowData.h"

namespace korvane::detail {

class MessageRouter {
public:
    static LRESULT Call(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp);
    // 0 when the window does not live. GUI thread only.
    static LRESULT Call(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // Offers msg to PreTranslateMessage; true when a window took it.
    static bool PreTranslate(MSG& msg);
    // PreTranslate, then Call; false when PreTranslateMessage took the message.
    static bool Deliver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // Deliver of a filled record (its hwnd, message and parameters).
    static bool Deliver(const MSG& record);
    // Deliver of WM_TIMER for timer id. A tick asks the display server nothing: its record
    // holds the cursor where the last mouse event left it.
    static bool DeliverTimer(HWND hwnd, UINT_PTR id);
    // The message the running procedure of this thread is handling, or null.
    static const MSG* Current();
    // A filled MSG record for the message loop (time and cursor position).
    static MSG Make(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};

}  // namespace korvane::detail
