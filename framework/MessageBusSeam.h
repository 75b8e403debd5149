#pragma once
// Where the window framework meets the message bus that joins the suite's programs. The bus
// installs its hooks at start-up; the framework then hands it messages for windows of other
// programs and broadcasts, and tells it which top-level windows exist (class name and title,
// for FindWindow). In the other direction the bus delivers a message from another program into
// one of this program's windows with Deliver (the sender waits for the result) or
// DeliverPosted, or to all top-level windows with DeliverBroadcast. Registered message numbers
// need no bus: RegisterWindowMessage derives them from the name. Without hooks, everything
// stays inside this program.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/WinDefs.h"

namespace korvane {

struct MessageBusHooks {
    // A message for a window of another program, or HWND_BROADCAST (then for every other
    // program's top-level windows; never back to this program). False when it cannot go.
    std::function<bool(HWND target, UINT msg, WPARAM wp, LPARAM lp)> post;
    // A sent message for a window of another program; nullopt when it cannot be delivered.
    std::function<std::optional<LRESULT>(HWND target, UINT msg, WPARAM wp, LPARAM lp)> send;
    // A top-level window of another program by class name and title (null: any).
    std::function<HWND(const char* className, const char* title)> findWindow;
    // A top-level window of this program appeared or changed its title / went away.
    std::function<void(HWND hwnd, std::string_view className, std::string_view title)> windowListed;
    std::function<void(HWND hwnd)> windowUnlisted;
};

class CMessageBusSeam {
public:
    static void Install(MessageBusHooks hooks);
    static void Uninstall();
    // From the bus: sends the message to the window and returns the result (0 when the
    // window does not live). Any thread; runs on the GUI thread.
    static LRESULT Deliver(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // From the bus: queues the message for the window; false when the window does not live.
    static bool DeliverPosted(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // From the bus: queues the message for every top-level window of this program.
    static void DeliverBroadcast(UINT msg, WPARAM wp, LPARAM lp);

    // For the framework.
    static MessageBusHooks Hooks();
};

}  // namespace korvane
