#pragma once
// Tells a program at start-up whether another copy of it already runs in this suite, and lets the
// first copy publish its main window so that later copies can find it and wake it up.
//
// A program is known by its name (ProgramName). The first copy holds the named lock
// "<name>Mutex" for as long as its guard lives. Taking the lock is one step, so of two copies
// started at the same moment exactly one is first, and a copy that crashes frees the name at
// once. The published window handle is the value "<name> Handle" under the current user's
// volatile key "Software\ZETVELK\Instance Checker", gone when the suite next starts afresh.
//
// Used from the program's start-up thread; DispatchWakeUp may run on the message bus's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bus/MessageBus.h"
#include "platform/sync/NamedLock.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

class CInstanceChecker {
public:
    using WindowHandle = platform::WindowHandle;
    // What the first copy does when a later one wakes it: the window framework brings the
    // published window to the front.
    using WakeUpHandler = std::function<void(WindowHandle window, std::uint64_t wParam, std::int64_t lParam)>;

    static constexpr std::string_view BaseKey = "Software\\ZETVELK";
    static constexpr std::string_view CheckerKey = "Software\\ZETVELK\\Instance Checker";
    static constexpr std::string_view WakeUpMessageName = "InstanceCheckerWakeUpMessage";

    // Takes the program's lock if no other copy holds it. When the lock file cannot be made the
    // guard counts as first without holding anything.
    CInstanceChecker();
    // The first copy takes its published handle away, then lets the name go.
    ~CInstanceChecker();
    CInstanceChecker(const CInstanceChecker&) = delete;
    CInstanceChecker& operator=(const CInstanceChecker&) = delete;

    bool IsFirstInstance() const { return m_bFirstInstance; }

    // First copy only, and only a live window: stores its handle for later copies to find.
    void PublishWindow(WindowHandle window);
    // The published window of the first copy; 0 when none is published or it no longer exists.
    WindowHandle GetFirstInstanceWindow() const;
    // Posts "InstanceCheckerWakeUpMessage" with the parameters to the first copy's window. False
    // when there is no window to wake or the post fails.
    bool WakeFirstInstance(std::uint64_t wParam, std::int64_t lParam) const;

    // The wake-up message's number in this suite; nullopt when it could not be registered.
    std::optional<std::uint32_t> WakeUpMessage() const { return m_wakeUpMessage; }
    void SetWakeUpHandler(WakeUpHandler handler);
    // For the first copy's message dispatch: true when the message is a wake-up of the window
    // this guard published; the handler, when set, gets it.
    bool DispatchWakeUp(const platform::MessageBus::Message& message) const;

private:
    std::unique_ptr<platform::NamedLock> m_pMutex;  // held by the first copy only
    bool m_bFirstInstance = false;
    std::string m_strMutexName;
    std::string m_strHandleValueName;
    std::optional<std::uint32_t> m_wakeUpMessage;

    mutable std::mutex m_mutex;  // guards the two below against the bus thread
    WindowHandle m_published = 0;
    WakeUpHandler m_wakeUpHandler;
};

}  // namespace korvane
