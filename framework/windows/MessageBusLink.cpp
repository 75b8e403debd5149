/*
 * Carries window messages between this process and the other programs of the suite. Outgoing,
 * Post, Send and Find look the target up in the window directory and open a link to the process
 * that owns it. Incoming, Dispatch runs on the bus's receive thread, checks the target against the
 * handles that List and Unlist maintain, and passes the message to CMessageBusSeam, which queues
 * it for the GUI thread. Connect installs these functions as hooks and Disconnect takes them out
 * again. Exceptions from the bus or the directory are reported on stderr and end as a failure
 * result.
 */
#include "framework/windows/MessageBusLink.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/WinConstants.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/NoCase.h"

namespace korvane::detail {

namespace {

using platform::MessageBus;
using platform::WindowDirectory;
using platform::WindowEntry;
using platform::WindowHandle;

// This program's windows in the directory: the only handles the dispatcher delivers to.
struct Listed {
    // Guards handles, which List, Unlist and Disconnect change while the receive thread looks
    // handles up through Contains.
    std::mutex mutex;
    std::set<WindowHandle> handles;

    bool Contains(WindowHandle handle) {
        std::lock_guard lock(mutex);
        return handles.count(handle) != 0;
    }
};

// Never destroyed: the bus's receive thread may still ask while the process exits.
Listed& TheListed() {
    static Listed* const listed = new Listed;
    return *listed;
}

void Report(const char* what, const std::exception& e) { std::fprintf(stderr, "message bus: %s: %s\n", what, e.what()); }

// Accepts 1 to 0xFFFFFFFF only. Without the upper check the cast would cut 0x100000005 down to 5
// and name a different window.
std::optional<WindowHandle> BusHandle(HWND hwnd) {
    const HwndNumber number = HwndToNumber(hwnd);
    if (number == 0 || number > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<WindowHandle>(number);
}

// The live directory entry of a window of another program of this suite.
std::optional<WindowEntry> OtherProgramsWindow(HWND hwnd) {
    const auto handle = BusHandle(hwnd);
    if (!handle || *handle == platform::kBroadcastWindow) return std::nullopt;
    auto entry = WindowDirectory::entry(*handle);
    // A window of this process also gives nullopt, so the bus is not used to reach the process
    // itself.
    if (!entry || entry->ownerPid == ::getpid()) return std::nullopt;
    return entry;
}

// Every top-level window of the other programs; one link per program, and a program that
// fails once is passed over for the rest of the broadcast.
void BroadcastToOthers(UINT msg, WPARAM wp, LPARAM lp) {
    const pid_t self = ::getpid();
    // Keyed by owner process. An empty optional stays in the map as the mark of a failure: if a
    // program has three windows and the post to the first fails, its link is reset and the other
    // two are skipped without opening a new one.
    std::map<pid_t, std::optional<MessageBus::Link>> links;
    for (const WindowEntry& window : WindowDirectory::list()) {
        if (window.ownerPid == self) continue;
        auto it = links.find(window.ownerPid);
        if (it == links.end()) it = links.emplace(window.ownerPid, MessageBus::Link::open(window.ownerPid)).first;
        if (!it->second) continue;
        if (it->second->post(window.handle, msg, wp, lp) != MessageBus::PostResult::Posted) it->second.reset();
    }
}

bool Post(HWND target, UINT msg, WPARAM wp, LPARAM lp) {
    // A copy-data message must be sent: its bytes live only while the sender waits.
    if (!CMessageBusSeam::CrossesPrograms(msg) || msg == WM_COPYDATA) return false;
    try {
        if (target == HWND_BROADCAST) {
            BroadcastToOthers(msg, wp, lp);
            // True says only that the broadcast ran to its end, even when no other program took
            // the message.
            return true;
        }
        const auto entry = OtherProgramsWindow(target);
        if (!entry) return false;
        auto link = MessageBus::Link::open(entry->ownerPid);
        return link && link->post(entry->handle, msg, wp, lp) == MessageBus::PostResult::Posted;
    } catch (const std::exception& e) {
        Report("post", e);
        return false;
    }
}

// Nullopt means that no answer came back, which keeps it apart from a window that answered 0.
std::optional<LRESULT> Send(HWND target, UINT msg, WPARAM wp, LPARAM lp) {
    if (!CMessageBusSeam::CrossesPrograms(msg)) return std::nullopt;
    std::span<const std::uint8_t> data;
    std::int64_t param = lp;
    if (msg == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        // Checked before the span is built from these fields. A null lpData is accepted only
        // together with a cbData of 0.
        if (copy == nullptr || copy->cbData > MessageBus::kMaxData || (copy->cbData != 0 && copy->lpData == nullptr))
            return std::nullopt;
        data = {static_cast<const std::uint8_t*>(copy->lpData), copy->cbData};
        // The address in lp means nothing in another process, so dwData travels in its place and
        // the bytes go beside it. DeliverSent builds a new COPYDATASTRUCT from the two on the
        // receiving side.
        param = static_cast<std::int64_t>(copy->dwData);
    }
    try {
        const auto entry = OtherProgramsWindow(target);
        if (!entry) return std::nullopt;
        auto link = MessageBus::Link::open(entry->ownerPid);
        if (!link) return std::nullopt;
        const auto sent = link->send(entry->handle, msg, wp, param, CMessageBusSeam::kSendTimeout, data);
        if (sent.status != MessageBus::SendStatus::Answered) return std::nullopt;
        return static_cast<LRESULT>(sent.result);
    } catch (const std::exception& e) {
        Report("send", e);
        return std::nullopt;
    }
}

// A null className or title matches any window; when both are given, both must match, ignoring
// case. The first match in the directory's order wins.
HWND Find(const char* className, const char* title) {
    try {
        const pid_t self = ::getpid();
        for (const WindowEntry& window : WindowDirectory::list()) {
            if (window.ownerPid == self) continue;
            if (className != nullptr && !platform::equalsNoCase(window.className, className)) continue;
            if (title != nullptr && !platform::equalsNoCase(window.title, title)) continue;
            return HwndFromNumber(window.handle);
        }
    } catch (const std::exception& e) {
        Report("find a window", e);
    }
    return nullptr;
}

// The directory assigns the handle, and the returned number is that same value, or 0 when listing
// failed.
HwndNumber List(std::string_view className, std::string_view title) {
    try {
        // Held while the window is listed: another program may post to it as soon as it is in
        // the directory, and the dispatcher then waits here until it knows the handle.
        Listed& listed = TheListed();
        std::lock_guard lock(listed.mutex);
        const WindowHandle handle = WindowDirectory::add(className, title);
        listed.handles.insert(handle);
        return handle;
    } catch (const std::exception& e) {
        Report("list a window", e);
        return 0;
    }
}

void Rename(HWND hwnd, std::string_view title) {
    const auto handle = BusHandle(hwnd);
    // Skips windows this process has not listed, including those of other programs. The lock is
    // released again before the directory is called.
    if (!handle || !TheListed().Contains(*handle)) return;
    try {
        WindowDirectory::setTitle(*handle, title);
    } catch (const std::exception& e) {
        Report("rename a window", e);
    }
}

void Unlist(HWND hwnd) {
    const auto handle = BusHandle(hwnd);
    if (!handle) return;
    {
        Listed& listed = TheListed();
        std::lock_guard lock(listed.mutex);
        // The handle leaves the set before the directory entry goes, so Dispatch stops accepting
        // messages for it first. A second call for the same window ends here and does not touch
        // the directory.
        if (listed.handles.erase(*handle) == 0) return;
    }
    try {
        WindowDirectory::remove(*handle);
    } catch (const std::exception& e) {
        Report("unlist a window", e);
    }
}

// On the bus's receive thread: only hands the message on, never waits for the GUI thread.
// A send that is not delivered drops its reply, which tells the sender at once.
void Dispatch(const MessageBus::Message& message, MessageBus::Reply reply) {
    try {
        if (!CMessageBusSeam::CrossesPrograms(message.message)) return;
        const bool sent = reply.expected();
        if (message.window == platform::kBroadcastWindow) {
            // Broadcasts are delivered only as posts, since a sent message has one reply and many
            // windows could answer it.
            if (!sent && message.message != WM_COPYDATA)
                CMessageBusSeam::DeliverBroadcast(message.message, message.wParam, message.lParam);
            return;
        }
        if (!TheListed().Contains(message.window)) return;
        if (!sent) {
            if (message.message != WM_COPYDATA)
                CMessageBusSeam::DeliverPosted(message.window, message.message, message.wParam, message.lParam);
            return;
        }
        // The lambda holds its own copy of the reply, so the reply outlives this call and waits
        // with the queued work until the GUI thread has a result. If the work is dropped unrun,
        // that copy goes with it.
        CMessageBusSeam::DeliverSent(message.window, message.message, message.wParam, message.lParam, message.data,
                                     [reply](LRESULT result) mutable { reply.answer(result); });
    } catch (const std::exception& e) {
        Report("deliver", e);
    }
}

}  // namespace

bool MessageBusLink::Connect() {
    bool listening = true;
    try {
        MessageBus::instance().setDispatcher(&Dispatch);
    } catch (const std::exception& e) {
        Report("cannot listen", e);
        listening = false;
    }
    MessageBusHooks hooks;
    hooks.post = &Post;
    hooks.send = &Send;
    hooks.findWindow = &Find;
    // Without a dispatcher nothing could reach this program's windows, so the listing hooks stay
    // empty and other programs do not find them. Posting, sending and finding still work outwards.
    if (listening) {
        hooks.listWindow = &List;
        hooks.windowRenamed = &Rename;
        hooks.windowUnlisted = &Unlist;
    }
    CMessageBusSeam::Install(std::move(hooks));
    return listening;
}

void MessageBusLink::Disconnect() {
    // The hooks go first, so that later calls through the seam do not list new windows while the
    // set is being emptied.
    CMessageBusSeam::Uninstall();
    std::set<WindowHandle> handles;
    {
        Listed& listed = TheListed();
        std::lock_guard lock(listed.mutex);
        // Emptying the set under the lock makes Dispatch refuse messages for single windows from
        // here on, and lets the directory calls below run without holding the lock.
        handles.swap(listed.handles);
    }
    for (WindowHandle handle : handles) {
        // Caught inside the loop, so one failed removal does not leave the remaining windows in
        // the directory.
        try {
            WindowDirectory::remove(handle);
        } catch (const std::exception& e) {
            Report("unlist a window", e);
        }
    }
    try {
        MessageBus::instance().stop();
    } catch (const std::exception& e) {
        Report("stop listening", e);
    }
}

}  // namespace korvane::detail
