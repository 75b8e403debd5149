/*
 * Answers a help request or refuses a stray argument first, then builds the application object and
 * lets AfxWinMain run InitInstance, which registers the resources before it creates the dialog
 * that needs them.
 */
#include "bridges/huilink/HuiLinkApp.h"

#include "bridges/huilink/HuiLinkResources.h"
#include "platform/process/CommandLine.h"

namespace korvane {

namespace {
constexpr const char* kUsage =
    "usage: HuiLink\n"
    "  the HUI bridge: carries the console's DAW section to a DAW as up to six HUI surfaces over network\n"
    "  MIDI (UDP multicast), and talks to DeskEngine and DeskScreen; runs hidden until shown\n";
}  // namespace

CHuiLinkApp::CHuiLinkApp(CHuiLinkDlg::PortFactory factory) : CWinApp("HuiLink"), m_PortFactory(std::move(factory)) {}

BOOL CHuiLinkApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    AddHuiLinkResources();
    CHuiLinkDlg dialog(m_PortFactory);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // The dialog is a local, so the pointer must be cleared before it goes out of scope.
    m_pMainWnd = nullptr;
    // As in MFC, FALSE makes the framework quit instead of starting a message loop.
    return FALSE;
}

int CHuiLinkApp::Main(int argc, char** argv, CHuiLinkDlg::PortFactory factory) {
    const platform::CommandLine commandLine(argc, argv, kUsage);
    if (commandLine.helpAsked()) return commandLine.help();
    if (!commandLine.arguments().empty()) return commandLine.refuseArgument(commandLine.arguments().front());
    CHuiLinkApp app(std::move(factory));
    AfxWinMain(argc, argv);
    return 0;
}

}  // namespace korvane
