/*
 * Sends trace lines to two independent outputs: the debugger output, governed by a flag in the
 * object, and the status window, governed by a process-wide switch. Turning the window trace on or
 * off changes both the switch in memory and its stored registry value, which the next constructed
 * object reads back. Closing the window leads back to the same switch-off function through a
 * callback.
 */
#include "deskengine/base/DebugTrace.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/base/DebugOutput.h"
#include "common/names/RegistryNames.h"

namespace korvane {

namespace {

// Relaxed access is enough because the flag guards no other data.
std::atomic<bool> g_bDebugSwitch{false};
std::atomic<CDebugTrace*> g_pDebugTrace{nullptr};

void StoreSwitch(std::string_view name, bool on) {
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, name, on ? 1 : 0);
}

}  // namespace

bool IsDebugSwitchOn() { return g_bDebugSwitch.load(std::memory_order_relaxed); }
void SetDebugSwitch(bool on) { g_bDebugSwitch.store(on, std::memory_order_relaxed); }

void DebugTraceOff() {
    SetDebugSwitch(false);
    StoreSwitch(CDebugTrace::DebugOnValueName, false);
}

CDebugTrace* GetDebugTrace() { return g_pDebugTrace.load(std::memory_order_acquire); }
// Release here pairs with the acquire in GetDebugTrace, so a thread that sees the pointer also
// sees the finished object. The pointer is not owned: publish nullptr before the object is
// destroyed.
void SetDebugTrace(CDebugTrace* trace) { g_pDebugTrace.store(trace, std::memory_order_release); }

CDebugTrace::CDebugTrace(std::string name, DebugTraceWindow* window) : m_strName(std::move(name)), m_pWindow(window) {
    bool on = false;
    CCurrentUserRegistryObject().ReadBool(SuiteRegistryKey, DebugOnValueName, on, false);
    SetDebugSwitch(on);
    if (on) {
        StoreSwitch(DebugOnValueName, true);
        OpenWindow();
    }
}

void CDebugTrace::OpenWindow() {
    // The window opens unless it is open; one that is closing is waited for.
    if (m_pWindow != nullptr) m_pWindow->Open(m_strName, [] { DebugTraceOff(); });
}

void CDebugTrace::Trace(std::string_view text) {
    // Comes before the switch test, so debugger output continues while the window trace is off.
    if (IsExternalDebug()) DebugOutput::write(text);
    if (!IsDebugSwitchOn()) return;
    if (m_pWindow != nullptr && m_pWindow->IsOpen()) {
        m_pWindow->AddLine(TimeStamp() + std::string(text));
    } else {
        // The operator closed the window: tracing to it ends with it.
        SetDebugSwitch(false);
    }
}

void CDebugTrace::TurnOn() {
    SetDebugSwitch(true);
    StoreSwitch(DebugOnValueName, true);
    OpenWindow();
}

void CDebugTrace::TurnOff() {
    if (m_pWindow != nullptr && m_pWindow->IsOpen()) m_pWindow->RequestClose();
    // Does not wait for the window: when its close callback runs, it merely repeats these same
    // writes.
    DebugTraceOff();
}

void CDebugTrace::SetExternalDebug(bool on) {
    m_bExternalDebug.store(on, std::memory_order_relaxed);
    StoreSwitch(ExtDebugOnValueName, on);
    DebugOutput::write(on ? "External Debugger ON" : "External Debugger OFF");
}

std::string CDebugTrace::TimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps the part within the second: 12345678 ms leaves 678.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[24];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d] ", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

}  // namespace korvane
