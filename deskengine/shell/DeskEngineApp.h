#pragma once
// DeskEngine as a program: builds the front panel (which starts the engine), runs it until it is
// ended, then takes everything down and returns the program's exit code. SIGTERM, SIGINT and
// SIGHUP end the run the way WM_QUIT does, also while the engine is still starting; WM_QUIT and
// WM_CLOSE posted to the main window by another program end the run and hide the panel.

#include "framework/windows/WinApp.h"

namespace korvane {

class CDeskEngineApp : public CWinApp {
public:
    // Whatever ends the run, DeskEngine ends with this code, as the suite's launcher expects;
    // but an engine that could not start or stopped on an error ends it with
    // CDeskEngineDlg::kEngineFailedExitCode (and the embedded host missing with its own code).
    static constexpr int kExitCode = -3;

    CDeskEngineApp();
    BOOL InitInstance() override;
    int ExitInstance() override { return m_nExitCode; }

    // The program: blocks the three signals before any thread exists, then runs the panel.
    static int Main(int argc, char** argv);

private:
    int m_nExitCode = kExitCode;
};

}  // namespace korvane
