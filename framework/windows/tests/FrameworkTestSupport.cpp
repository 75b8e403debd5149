/*
 * Gives the framework's tests a Qt application to run in, ways to turn its event loop, and access
 * to the widgets behind window handles. A global GoogleTest environment owns the QApplication, so
 * it exists before the first test body and goes after the last. Pumping handles ordinary events
 * first and deferred deletions second, because processEvents called outside a running loop leaves
 * DeferredDelete events queued. Widget lookups go through the window registry and give null for a
 * handle it does not hold.
 */
#include "FrameworkTestSupport.h"

#include <QApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Menu.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/TimerQueue.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"
#include "framework/windows/Wnd.h"

namespace korvane::test {

namespace {

// One Qt application for the whole test program, on the main thread, offscreen; on the X
// display named by DISPLAY when KORVANE_TEST_ON_DISPLAY is set (scripts/page-pictures).
class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt picks its platform plugin while QApplication is constructed, so the variable must be
        // set before that.
        if (qEnvironmentVariableIsEmpty("KORVANE_TEST_ON_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "framework_tests";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    }
    void TearDown() override {
        // The hooks, the layout and the pending deletions are cleared while the application still
        // exists.
        CMessageBox::SetAnswerer(nullptr);
        CMenu::SetChooser(nullptr);
        CMonitors::Uninstall();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

bool PumpUntil(const std::function<bool()>& pred, int deadlineMs) {
    platform::RealClock real;
    const std::uint64_t deadline = real.uptimeMs() + static_cast<std::uint64_t>(deadlineMs);
    while (!pred()) {
        // Asks once more at the deadline, so a condition that the last round of events made true
        // still counts.
        if (real.uptimeMs() >= deadline) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void Pump() {
    // Several passes, so that events posted while one pass runs are handled by a later one.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* WidgetOf(HWND hwnd) {
    auto* wd = detail::WindowRegistry::Find(hwnd);
    return wd != nullptr ? wd->widget.data() : nullptr;
}

QWidget* WidgetOf(const CWnd& wnd) { return WidgetOf(wnd.m_hWnd); }

QWidget* ClientOf(HWND hwnd) {
    auto* wd = detail::WindowRegistry::Find(hwnd);
    return wd != nullptr && wd->host != nullptr ? wd->host->ClientWidget() : nullptr;
}

int AdvanceTimers(testkit::ManualTime& time, std::uint64_t ms) {
    time.clock().advance(std::chrono::milliseconds(ms));
    return CTimerQueue::RunDue();
}

}  // namespace korvane::test
