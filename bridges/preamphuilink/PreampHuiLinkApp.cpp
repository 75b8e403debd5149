/*
 * Answers a help request or refuses an argument before any program object exists; otherwise the
 * framework calls InitInstance, which holds the program's whole run inside one modal dialog.
 */
#include "bridges/preamphuilink/PreampHuiLinkApp.h"

#include "bridges/preamphuilink/PreampHuiLinkResources.h"
#include "common/names/ProcessNames.h"
#include "platform/process/CommandLine.h"

namespace korvane {

namespace {
constexpr const char* kUsage =
    "usage: PreampHuiLink\n"
    "  the DAW's preamp control: carries a DAW's preamp-control MIDI on network MIDI (channel\n"
    "  \"HuiMidiChanQ290\") to DeskEngine (5511) and the console's preamp states back to the DAW;\n"
    "  runs hidden until shown\n";
}  // namespace

CPreampHuiLinkApp::CPreampHuiLinkApp() : CWinApp("PreampHuiLink") {}

BOOL CPreampHuiLinkApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    CPreampBridgeDlg::EndOlderCopies(SuiteProcessName(SuiteProcess::PreampHuiLink));
    // The dialog is made from a template, so the resources have to be registered before it.
    AddPreampHuiLinkResources();
    CPreampHuiLinkDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // The dialog is a local object, so the pointer is cleared before it goes out of scope.
    m_pMainWnd = nullptr;
    // FALSE keeps the framework from starting its own message loop; DoModal has already run one to
    // its end.
    return FALSE;
}

int CPreampHuiLinkApp::Main(int argc, char** argv) {
    const platform::CommandLine commandLine(argc, argv, kUsage);
    if (commandLine.helpAsked()) return commandLine.help();
    if (!commandLine.arguments().empty()) return commandLine.refuseArgument(commandLine.arguments().front());
    CPreampHuiLinkApp app;
    AfxWinMain(argc, argv);
    return 0;
}

}  // namespace korvane
