#pragma once
// The one GUI thread of a program: every window lives there. Work for a window that another
// thread starts is carried there: Post queues it, Call runs it and waits for its result (the
// way a cross-thread SendMessage waits). A Call whose work can no longer run because the
// application is gone returns a default value instead of waiting forever.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvane {

class CGuiThread {
public:
    // True on the thread of the application object.
    static bool IsCurrent();
    // True while an application object exists.
    static bool Available();
    // Queues fn to run on the GUI thread; safe from any thread. Work queued from one thread
    // runs in the order it was queued. Without an application the work is dropped.
    static void Post(std::function<void()> fn);

    // Runs fn on the GUI thread (at once when already there) and returns its result.
    template <class F>
    static auto Call(F&& fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (IsCurrent()) return std::forward<F>(fn)();
        if constexpr (std::is_void_v<R>) {
            CallBlocking([&] { fn(); });
        } else {
            std::optional<R> result;
            CallBlocking([&] { result.emplace(fn()); });
            if (!result) return R{};
            return std::move(*result);
        }
    }

private:
    // Runs fn on the GUI thread and waits; returns false when it was dropped unrun.
    static bool CallBlocking(const std::function<void()>& fn);
};

}  // namespace korvane
