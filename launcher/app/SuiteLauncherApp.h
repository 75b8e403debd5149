#pragma once
// SuiteLauncher as a program: one copy at a time (a second ends at once with kExitSecondCopy,
// touching nothing), the main dialog as the program's hidden main window until the exit
// operation or OK ends it. SIGTERM, SIGINT and SIGHUP ask for the exit operation, as the tray's
// "Exit" does, so the suite is saved and stopped before the launcher ends.

#include "framework/windows/WinApp.h"

namespace korvane {

class CSuiteLauncherDlg;

class CSuiteLauncherApp : public CWinApp {
public:
    static constexpr int kExitSecondCopy = 120;
    // The named lock that one running copy holds; the kernel frees it when that copy ends,
    // however it ends.
    static constexpr const char* kInstanceLockName = "SuiteLauncherInstance";

    CSuiteLauncherApp();
    ~CSuiteLauncherApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The program: the command line (--help, nothing else), the one-copy rule, then the dialog.
    static int Main(int argc, char** argv);

private:
    CSuiteLauncherDlg* m_pDialog = nullptr;
};

}  // namespace korvane
