#pragma once
// DeskScreen as a program: one copy only (a newer copy ends the older ones), the main window's
// class registered under "KorvaneFrontAppUniqueClass", the splash shown, a wait until the
// computer has been up for "HUI Vista Wait" milliseconds (the GUI thread keeps serving its
// events meanwhile), then the main dialog, modal for the program's life. When it ends, the
// program ends.

#include <cstdint>

#include "framework/windows/WinApp.h"

namespace korvane {

class CDeskScreenApp : public CWinApp {
public:
    static constexpr const char* kProgramName = "DeskScreen";
    static constexpr std::uint32_t kUptimeWaitDefaultMs = 100000;
    static constexpr std::uint32_t kUptimePollMs = 10;
    // The splash bitmaps: 896 for console type 1, 895 otherwise.
    static constexpr unsigned kSplashBitmap = 895;
    static constexpr unsigned kSplashBitmapType1 = 896;

    CDeskScreenApp();
    ~CDeskScreenApp() override;

    BOOL InitInstance() override;

    // The splash bitmap for the "ConsoleType_Settings" value.
    static unsigned SplashBitmapFor(int consoleType) { return consoleType == 1 ? kSplashBitmapType1 : kSplashBitmap; }
    // Waits, serving the GUI thread's events in kUptimePollMs steps on the suite clock, until the
    // clock's up-time reaches minimumMs; returns how long it waited.
    static std::uint64_t WaitForUptime(std::uint64_t minimumMs);
    // Ends every other running copy of DeskScreen; 1 when one outlived the wait, else 0.
    static int EndOlderCopies();
    // Registers the main window's class name.
    static void RegisterMainWindowClass();

    // DeskScreen's whole run: command line (done by main), signals, the framework's loop.
    static int Main(int argc, char** argv);
};

}  // namespace korvane
