#pragma once
// ComPortProbe's program object: runs the main dialog and ends when it returns.

#include "framework/windows/WinApp.h"

namespace korvane {

class CComPortProbeApp : public CWinApp {
public:
    CComPortProbeApp();
    BOOL InitInstance() override;
    // The program: the command line (--help, nothing else), then the dialog.
    static int Main(int argc, char** argv);
};

}  // namespace korvane
