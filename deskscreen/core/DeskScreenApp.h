#pragma once
// DeskScreen as a program: one copy only (a newer copy ends the older ones), the main window's
// class registered under "KorvaneFrontAppUniqueClass", the splash shown, a wait until the
// computer has been up for "HUI Vista Wait" milliseconds (the GUI thread keeps serving its
// events meanwhile), then the main dialog, modal for the program's life. When it ends, the
// program ends.

#include <cstdint>

#include "framework/windows/WinApp.h"

namespace korvane {

class CSplash;

class CDeskScreenApp : public CWinApp {
public:
    static constexpr const char* kProgramName = "DeskScreen";
    static constexpr std::uint32_t kUptimeWaitDefaultMs = 100000;
    static constexpr std::uint32_t kUptimePollMs = 10;
    static constexpr int kSplashDelayMs = 75;

    CDeskScreenApp();
    ~CDeskScreenApp() override;

    BOOL InitInstance() override;

    // Waits, serving the GUI thread's events in kUptimePollMs steps on the suite clock, until the
    // clock's up-time reaches minimumMs; returns how long it waited.
    static std::uint64_t WaitForUptime(std::uint64_t minimumMs);
    // Ends every other running copy of DeskScreen; 1 when one outlived the wait, else 0.
    static int EndOlderCopies();
    // Registers the main window's class name.
    static void RegisterMainWindowClass();

    // DeskScreen's whole run: command line (done by main), signals, the framework's loop.
    static int Main(int argc, char** argv);

private:
    CSplash* m_pSplash = nullptr;
};

}  // namespace korvane
