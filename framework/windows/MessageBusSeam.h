#pragma once
// Where the window framework meets the message bus that joins the suite's programs. The
// framework hands the hooks messages for windows of other programs and broadcasts, asks them
// for other programs' windows (FindWindow), and lists its top-level windows through them. In
// the other direction the bus delivers a message from another program into one of this
// program's windows with DeliverSent (answered once the handler returns) or DeliverPosted, or
// to all top-level windows with DeliverBroadcast. Without hooks, everything stays inside this
// program.
//
// Connect installs the hooks that the platform's message bus and window directory back; the
// program object does that when it starts (AfxWinMain), before InitInstance makes the first
// window. Messages for this program's own windows never go through the hooks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/windows/WinDefs.h"

namespace korvane {

struct MessageBusHooks {
    // A message for a window of another program, or HWND_BROADCAST (then for every other
    // program's top-level windows; never back to this program). False when it cannot go.
    std::function<bool(HWND target, UINT msg, WPARAM wp, LPARAM lp)> post;
    // A sent message for a window of another program; nullopt when no answer came.
    std::function<std::optional<LRESULT>(HWND target, UINT msg, WPARAM wp, LPARAM lp)> send;
    // A top-level window of another program by class name and title (null: any).
    std::function<HWND(const char* className, const char* title)> findWindow;
    // A new top-level window of this program, before its WM_CREATE: lists it and returns the
    // handle every program knows it by, which becomes its HWND; 0 lists nothing.
    std::function<HwndNumber(std::string_view className, std::string_view title)> listWindow;
    // A top-level window of this program changed its title / went away.
    std::function<void(HWND hwnd, std::string_view title)> windowRenamed;
    std::function<void(HWND hwnd)> windowUnlisted;
};

class CMessageBusSeam {
public:
    // The longest a SendMessage to another program waits for the answer; after it, and when
    // the other program cannot answer, SendMessage returns 0.
    static constexpr std::chrono::milliseconds kSendTimeout{5000};
    // The most messages from the bus that wait for the GUI thread at once (a broadcast counts
    // once for each top-level window). Beyond it the newest are dropped: a GUI thread that stops
    // taking them must not let them pile up without end, a send's answer channel among them.
    // Far above what the suite's programs post: DeskEngine's heartbeat, four a second, fills it
    // only after the GUI thread has stood still for two minutes.
    static constexpr std::size_t kMaxWaitingFromBus = 512;

    static void Install(MessageBusHooks hooks);
    static void Uninstall();

    // Joins this program to the message bus of the current suite: starts listening for other
    // programs' messages, then installs the hooks. Top-level windows made from then on are
    // listed in the suite's window directory under their class name and title. False when
    // the program cannot listen; it can still reach the other programs then, and its windows
    // stay unlisted.
    static bool Connect();
    // Takes this program's windows off the directory, stops listening and removes the hooks.
    static void Disconnect();

    // From the bus, without waiting: the window's procedure gets the message on the GUI thread
    // and `answer` its result then. A WM_COPYDATA message brings its bytes in `data` and its
    // dwData word in lp; the procedure gets a COPYDATASTRUCT over them. False when the window
    // does not live or kMaxWaitingFromBus messages wait already (answer is never called then,
    // and is let go at once: a sender waiting for it learns that no answer comes).
    static bool DeliverSent(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp, std::vector<std::uint8_t> data,
                            std::function<void(LRESULT)> answer);
    // From the bus: queues the message for the window; false when the window does not live or
    // the message is dropped because kMaxWaitingFromBus wait already. A window that is listed
    // but still being made gets what arrives for it once it is made.
    static bool DeliverPosted(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // From the bus: queues the message for every top-level window of this program (each one
    // waits in the bound).
    static void DeliverBroadcast(UINT msg, WPARAM wp, LPARAM lp);
    // How many messages from the bus were dropped because kMaxWaitingFromBus waited already.
    // The first drop is logged; once the GUI thread has taken half of what waits, the next
    // drop is logged again.
    static std::uint64_t DroppedFromBus();

    // Whether a message may travel between programs: the program-defined and registered ones
    // (WM_USER to 0xFFFF), whose parameters are numbers, and WM_COPYDATA, whose bytes travel
    // with it. Others carry pointers into the sender's memory.
    static bool CrossesPrograms(UINT msg);

    // For the framework.
    static MessageBusHooks Hooks();
};

}  // namespace korvane
