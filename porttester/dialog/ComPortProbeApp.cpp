/*
 * Runs the port tester as a single modal dialog. Main deals with a help request or a surplus
 * argument before it creates the application object, then AfxWinMain leads to InitInstance. That
 * returns FALSE once the dialog has closed, so no message loop follows.
 */
#include "porttester/dialog/ComPortProbeApp.h"

#include "platform/process/CommandLine.h"
#include "porttester/dialog/ComPortProbeDlg.h"

namespace korvane {

namespace {
constexpr const char* kUsage =
    "usage: ComPortProbe\n"
    "  the serial card's port tester: finds the serial ports (the suite root's dev/COMn links and the\n"
    "  system's serial devices) and runs pair, loop-back, write-all, LTC reader, MIDI and wiring tests\n";
}  // namespace

CComPortProbeApp::CComPortProbeApp() : CWinApp("ComPortProbe") {}

BOOL CComPortProbeApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    CComPortProbeDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // The dialog lives on this stack frame, so the pointer must not outlast it.
    m_pMainWnd = nullptr;
    return FALSE;
}

int CComPortProbeApp::Main(int argc, char** argv) {
    const platform::CommandLine commandLine(argc, argv, kUsage);
    if (commandLine.helpAsked()) return commandLine.help();
    if (!commandLine.arguments().empty()) return commandLine.refuseArgument(commandLine.arguments().front());
    CComPortProbeApp app;
    AfxWinMain(argc, argv);
    return 0;
}

}  // namespace korvane
