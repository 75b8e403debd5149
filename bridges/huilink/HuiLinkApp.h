#pragma once
// HuiLink's program object: the command line (--help, nothing else), then the hidden main
// dialog; the program ends when the dialog does.

#include "bridges/huilink/HuiLinkDlg.h"
#include "framework/windows/WinApp.h"

namespace korvane {

class CHuiLinkApp : public CWinApp {
public:
    explicit CHuiLinkApp(CHuiLinkDlg::PortFactory factory);
    BOOL InitInstance() override;
    // The program with the ports the factory builds.
    static int Main(int argc, char** argv, CHuiLinkDlg::PortFactory factory);

private:
    CHuiLinkDlg::PortFactory m_PortFactory;
};

}  // namespace korvane
