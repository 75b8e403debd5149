#pragma once
// PreampHuiLink's program object: the command line (--help, nothing else), the end of any older
// copy, then the hidden main dialog; the program ends when the dialog does, which only an end
// from outside brings about.

#include "bridges/preamphuilink/PreampHuiLinkDlg.h"
#include "framework/windows/WinApp.h"

namespace korvane {

class CPreampHuiLinkApp : public CWinApp {
public:
    CPreampHuiLinkApp();
    BOOL InitInstance() override;
    static int Main(int argc, char** argv);
};

}  // namespace korvane
