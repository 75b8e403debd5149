#include "framework/windows/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace korvane {

namespace {

struct CallState {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;
    // What the work threw, for the caller to rethrow.
    std::exception_ptr failure;
};

// Travels with the queued work. When the queue is dropped (the application ends before the
// work runs) its destructor wakes the waiting thread, so no caller waits for ever.
class FinishGuard {
public:
    explicit FinishGuard(std::shared_ptr<CallState> state) : m_state(std::move(state)) {}
    FinishGuard(FinishGuard&&) = default;
    FinishGuard(const FinishGuard&) = delete;
    ~FinishGuard() {
        if (!m_state) return;
        std::lock_guard lock(m_state->mutex);
        m_state->finished = true;
        m_state->cv.notify_all();
    }
    void markRan(std::exception_ptr failure) {
        std::lock_guard lock(m_state->mutex);
        m_state->ran = true;
        m_state->failure = std::move(failure);
    }

private:
    std::shared_ptr<CallState> m_state;
};

// The application that work is posted to, and whether it has begun to go. Work is posted
// under the lock, and the application's destructor marks it gone under the same lock before
// it tears anything down, so no post ever reaches an application that is being destroyed.
struct Target {
    std::mutex mutex;
    // The application whose end is watched (its end routine is registered).
    QCoreApplication* watched = nullptr;
    // That application has begun to be destroyed; cleared once it is gone.
    bool ending = false;
    // Its thread, the GUI thread (also while it is being destroyed).
    QThread* thread = nullptr;
};

Target& TheTarget() {
    static Target& target = *new Target;
    return target;
}

// Runs first in the application's destructor, on the GUI thread.
void ApplicationEnding() {
    Target& target = TheTarget();
    std::lock_guard lock(target.mutex);
    target.ending = true;
}

// The application while it is not going, under target's lock; nullptr without one.
QCoreApplication* LiveApplication(Target& target) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return nullptr;
    if (app != target.watched) {
        // A new application: its destructor is to tell when it begins to go, and its end
        // makes the next one (which may be made at the same address) a new target.
        target.watched = app;
        target.ending = false;
        target.thread = app->thread();
        qAddPostRoutine(&ApplicationEnding);
        QObject::connect(app, &QObject::destroyed, [] {
            Target& gone = TheTarget();
            std::lock_guard goneLock(gone.mutex);
            gone.watched = nullptr;
            gone.ending = false;
            gone.thread = nullptr;
        });
    }
    return target.ending ? nullptr : app;
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see the queue of Qt's event loop (Qt is built without it), so the
// hand-over of work to the GUI thread is shown to it the way the queue's lock orders it: the
// poster releases before it queues, the GUI thread acquires before it touches the work (and
// before it destroys work dropped unrun), and what is written while queuing is not tracked.
extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
void AnnotateIgnoreWritesBegin(const char* file, int line);
void AnnotateIgnoreWritesEnd(const char* file, int line);
}

char g_handOverKey;

class HandedOver {
public:
    explicit HandedOver(std::function<void()> work) : m_work(std::move(work)) {}
    HandedOver(HandedOver&&) = default;
    HandedOver(const HandedOver&) = default;
    ~HandedOver() { __tsan_acquire(&g_handOverKey); }
    void operator()() {
        __tsan_acquire(&g_handOverKey);
        m_work();
    }

private:
    std::function<void()> m_work;
};

void Queue(QCoreApplication* app, std::function<void()> fn) {
    std::function<void()> work{HandedOver(std::move(fn))};
    __tsan_release(&g_handOverKey);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
}
#else
void Queue(QCoreApplication* app, std::function<void()> fn) {
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}
#endif

}  // namespace

bool CGuiThread::Available() { return QCoreApplication::instance() != nullptr; }

bool CGuiThread::IsCurrent() {
    Target& target = TheTarget();
    std::lock_guard lock(target.mutex);
    LiveApplication(target);
    return target.watched != nullptr && QThread::currentThread() == target.thread;
}

void CGuiThread::Post(std::function<void()> fn) {
    // Without an application (before it is made, or once it has begun to go) there is no GUI
    // thread to run the work: it is dropped.
    Target& target = TheTarget();
    std::lock_guard lock(target.mutex);
    auto* app = LiveApplication(target);
    if (app == nullptr) return;
    Queue(app, std::move(fn));
}

bool CGuiThread::CallBlocking(const std::function<void()>& fn) {
    if (!Available()) return false;
    auto state = std::make_shared<CallState>();
    {
        auto guard = std::make_shared<FinishGuard>(state);
        Post([guard, &fn] {
            // What the work throws belongs to the caller, not to the event loop.
            std::exception_ptr failure;
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
            guard->markRan(std::move(failure));
        });
    }
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->finished; });
    if (state->failure) std::rethrow_exception(state->failure);
    return state->ran;
}

}  // namespace korvane
