#include "framework/windows/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace korvane {

namespace {

struct CallState {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;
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
    void markRan() {
        std::lock_guard lock(m_state->mutex);
        m_state->ran = true;
    }

private:
    std::shared_ptr<CallState> m_state;
};

}  // namespace

bool CGuiThread::Available() { return QCoreApplication::instance() != nullptr; }

bool CGuiThread::IsCurrent() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void CGuiThread::Post(std::function<void()> fn) {
    // Without an application (before it is made, or once it has gone) there is no GUI
    // thread to run the work: it is dropped.
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool CGuiThread::CallBlocking(const std::function<void()>& fn) {
    if (!Available()) return false;
    auto state = std::make_shared<CallState>();
    {
        auto guard = std::make_shared<FinishGuard>(state);
        Post([guard, &fn] {
            fn();
            guard->markRan();
        });
    }
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->finished; });
    return state->ran;
}

}  // namespace korvane
