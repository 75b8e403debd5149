#pragma once
// DeskLcd as a program: an invisible owner window (so the logo has no taskbar button), the logo
// dialog run modally as the main window, and the end. It takes no arguments, reads no settings
// and talks to no other program.

#include "framework/windows/WinApp.h"

namespace korvane {

class CDeskLcdApp : public CWinApp {
public:
    CDeskLcdApp();
    BOOL InitInstance() override;

    // The program: the command line (--help, nothing else), the display it needs, the dialog.
    static int Main(int argc, char** argv);
    // Windows cannot place themselves under a Wayland compositor: there the program runs on X11
    // through XWayland, unless the platform is chosen already.
    static void ChooseDisplayPlatform();
};

}  // namespace korvane
