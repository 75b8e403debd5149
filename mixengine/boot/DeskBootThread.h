#pragma once
// The console boot as MixEngine's command 104 runs it, on a thread of its own: marks
// "Booting", stops the automation engine, builds the boot link (the file-server link checker),
// boots the console by its type (CConsoleBoot) and starts the engine again when the console
// booted. Two boots per run of the program; from the third request on the operator is told
// that the desk cannot be booted and nothing is sent. One boot at a time: a request while a
// boot runs is refused. "Booting" and "MixEngineReboot" are back to 0 on every end of a boot,
// and a failed boot's text is shown and logged.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "mixengine/boot/ConsoleBoot.h"

namespace korvane {

class CTransputerLinkChecker;

class CDeskBootThread {
public:
    static constexpr int kMaxBoots = 2;
    static constexpr std::string_view kTooManyBoots = "The Desk Count Not Be Booted";
    static constexpr std::string_view kBootBusy = "The console is being booted already.";
    // Written to the program's log at the start and the successful end of a boot.
    static constexpr std::string_view kBootStarts = "The console boot starts.";
    static constexpr std::string_view kBooted = "The console booted.";

    // Every hook but makeLink is required (std::invalid_argument otherwise).
    struct Hooks {
        // The automation engine stopped (not fully) and started again; whether it runs offline.
        std::function<void()> stopEngine;
        std::function<void()> startEngine;
        std::function<bool()> engineOffline;
        // An error for the operator (caption "Error", the error icon, owned by the hidden window).
        std::function<void(const std::string& text)> showError;
        // The boot link; default: the file-server link checker with the boot's check time-out.
        std::function<std::unique_ptr<CTransputerLinkChecker>()> makeLink;
        CConsoleBoot::Hooks boot;
    };

    explicit CDeskBootThread(Hooks hooks);
    // Waits for a running boot, ending its blocked link reads first.
    ~CDeskBootThread();
    CDeskBootThread(const CDeskBootThread&) = delete;
    CDeskBootThread& operator=(const CDeskBootThread&) = delete;

    // Starts the boot thread and returns at once; false (nothing started) while a boot runs.
    bool StartDeskBootThread();
    bool IsBooting() const { return m_bBooting.load(); }
    // Waits until the running boot (if any) has ended.
    void Wait();

    // The thread's procedure (the boot thread runs it; tests may call it directly).
    int DeskBootThread();

    // Boots that reached their boot step in this process.
    static int BootRunCount();

private:
    Hooks m_Hooks;
    std::atomic<bool> m_bBooting{false};
    std::mutex m_ThreadLock;
    std::thread m_Thread;
    std::mutex m_LinkLock;
    CTransputerLinkChecker* m_pLink = nullptr;  // while a boot holds one
};

}  // namespace korvane
