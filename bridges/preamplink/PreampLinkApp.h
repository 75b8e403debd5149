#pragma once
// PreampLink's program object: the command line (--help, nothing else), the end of any older
// copy, then the hidden main dialog; the program ends when the dialog does, which only an end
// from outside brings about.

#include "bridges/preamplink/PreampLinkDlg.h"
#include "framework/windows/WinApp.h"

namespace korvane {

class CPreampLinkApp : public CWinApp {
public:
    CPreampLinkApp();
    BOOL InitInstance() override;
    static int Main(int argc, char** argv);
};

}  // namespace korvane
