#pragma once
// HuiLink's program object: the command line (--help, nothing else), then the hidden main
// dialog; the program ends when the dialog does.

#include "framework/windows/WinApp.h"

namespace korvane {

class CHuiLinkApp : public CWinApp {
public:
    CHuiLinkApp();
    BOOL InitInstance() override;
    static int Main(int argc, char** argv);
};

}  // namespace korvane
