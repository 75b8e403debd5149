/*
 * Sorts out the command line first, so help and refused arguments end the program without touching
 * a running copy. A plain start goes through the framework into InitInstance, and the program
 * lasts as long as the modal dialog there.
 */
#include "bridges/preamplink/PreampLinkApp.h"

#include "bridges/preamplink/PreampLinkResources.h"
#include "common/names/ProcessNames.h"
#include "platform/process/CommandLine.h"

namespace korvane {

namespace {
constexpr const char* kUsage =
    "usage: PreampLink\n"
    "  the Q290 preamplifier bridge: drives up to 16 units on the serial port of the setting\n"
    "  \"MicQ290USBCOMPort\" for DeskEngine (5509) and reports them to DeskEngine and DeskScreen (5510);\n"
    "  runs hidden until shown, without a port it runs idle\n";
}  // namespace

CPreampLinkApp::CPreampLinkApp() : CWinApp("PreampLink") {}

BOOL CPreampLinkApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    // Comes before the dialog, whose creation builds the links and opens the serial port.
    CPreampBridgeDlg::EndOlderCopies(SuiteProcessName(SuiteProcess::PreampLink));
    AddPreampLinkResources();
    CPreampLinkDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // DoModal has pumped the messages already; FALSE makes the framework leave instead of entering
    // a second loop.
    return FALSE;
}

int CPreampLinkApp::Main(int argc, char** argv) {
    const platform::CommandLine commandLine(argc, argv, kUsage);
    if (commandLine.helpAsked()) return commandLine.help();
    // Only the first argument is handed on for the refusal, and its result becomes the exit code.
    if (!commandLine.arguments().empty()) return commandLine.refuseArgument(commandLine.arguments().front());
    CPreampLinkApp app;
    AfxWinMain(argc, argv);
    return 0;
}

}  // namespace korvane
