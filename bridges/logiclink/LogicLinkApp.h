#pragma once
// LogicLink's and NuendoLink's program object: the command line (--help, nothing else), then
// the hidden main dialog of the program's variant; the program ends when the dialog does.

#include "bridges/logiclink/LogicLinkDlg.h"
#include "bridges/mcu/McuVariant.h"
#include "framework/windows/WinApp.h"

namespace korvane {

class CLogicLinkApp : public CWinApp {
public:
    CLogicLinkApp(const CMcuVariant& variant, CLogicLinkDlg::PortFactory factory);
    BOOL InitInstance() override;
    // The program of a variant with the ports the factory builds (the variant's name is a literal).
    static int Main(int argc, char** argv, const CMcuVariant& variant, CLogicLinkDlg::PortFactory factory);

private:
    const CMcuVariant& m_Variant;
    CLogicLinkDlg::PortFactory m_PortFactory;
};

}  // namespace korvane
