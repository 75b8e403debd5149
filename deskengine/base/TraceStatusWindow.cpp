#include "deskengine/base/TraceStatusWindow.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "framework/windows/WinConstants.h"

namespace korvane {

namespace {

// The close callback of the window now open: the status window takes a plain function, and
// there is one such window in the program.
std::mutex g_CallbackMutex;
std::function<void()> g_OnClosed;
// Set by RequestClose until the window it closes is gone.
std::atomic<bool> g_bCloseRequested{false};

}  // namespace

CTraceStatusWindow::CTraceStatusWindow() = default;

CTraceStatusWindow::~CTraceStatusWindow() {
    // The program's end is no close by the operator: the debug switch stays as it is stored.
    m_Window.SetCallback(nullptr, 0);
    std::lock_guard lock(g_CallbackMutex);
    g_OnClosed = nullptr;
}

void CTraceStatusWindow::RequestClose() {
    if (!IsOpen()) return;
    g_bCloseRequested = true;
    m_Window.RequestClose();
}

void CTraceStatusWindow::Open(std::string_view title, std::function<void()> onClosed) {
    // A close still under way ends first: the window goes on this (the GUI) thread, its handles
    // are cleared by the window's own thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
    while (IsOpen() && g_bCloseRequested.load() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    if (IsOpen()) return;
    {
        std::lock_guard lock(g_CallbackMutex);
        g_OnClosed = std::move(onClosed);
    }
    m_Window.SetCallback(&CTraceStatusWindow::OnClosed, 0);
    m_Window.Create(title, WS_EX_APPWINDOW | WS_EX_TOOLWINDOW);
}

void CTraceStatusWindow::OnClosed(DWORD) {
    // The trace asked for this close and did what the callback does.
    if (g_bCloseRequested.exchange(false)) return;
    std::function<void()> callback;
    {
        std::lock_guard lock(g_CallbackMutex);
        callback = g_OnClosed;
    }
    if (callback) callback();
}

}  // namespace korvane
