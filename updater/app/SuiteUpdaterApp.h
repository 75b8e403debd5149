#pragma once
// SuiteUpdater as a program: the main dialog run modally; the program ends with it. It refuses
// to run (one message, then the end) when DeskScreen is not running, since it is started from
// DeskScreen's System menu. No single-instance rule.

#include "framework/windows/WinApp.h"

namespace korvane {

class CSuiteUpdaterApp : public CWinApp {
public:
    CSuiteUpdaterApp();
    BOOL InitInstance() override;

    // The program: the command line (--help, nothing else), then the dialog.
    static int Main(int argc, char** argv);
};

}  // namespace korvane
