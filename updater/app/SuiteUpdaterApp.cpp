/*
 * Runs the updater's dialog as a whole program. Main settles the command line first and returns
 * early for help or an unexpected argument; otherwise AfxWinMain leads to InitInstance, where the
 * modal dialog does all the work.
 */
#include "updater/app/SuiteUpdaterApp.h"

#include "common/names/RegisteredMessages.h"
#include "platform/process/CommandLine.h"
#include "updater/app/SuiteUpdaterDlg.h"
#include "updater/app/UpdaterResources.h"

namespace korvane {

namespace {

constexpr const char* kUsage =
    "usage: SuiteUpdater\n"
    "Looks for a newer release of the console software on the update server (HKLM Software\\ZETVELK\\Korvane\n"
    "\"UpdateBaseAddress\"), shows its release notes, downloads and verifies the installer (its MD5 digests and\n"
    "the publisher's Ed25519 signature against HKLM Software\\ZETVELK\\Korvane\\Linux \"UpdatePublisherKey\"),\n"
    "asks SuiteLauncher to end the suite, runs the installer and starts the suite again. It runs only\n"
    "while DeskScreen runs. It takes no arguments.\n";

}  // namespace

CSuiteUpdaterApp::CSuiteUpdaterApp() : CWinApp("SuiteUpdater") {}

BOOL CSuiteUpdaterApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    // A local, so it lives until the dialog has closed.
    const RegisteredMessages messages(RegisteredMessages::Program::SuiteUpdater);
    updater_res::RegisterUpdaterResources();
    CSuiteUpdaterDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // The dialog is about to be destroyed, so the pointer must not outlive it.
    m_pMainWnd = nullptr;
    // FALSE tells the framework to end without entering a message loop.
    return FALSE;
}

int CSuiteUpdaterApp::Main(int argc, char** argv) {
    const platform::CommandLine commandLine(argc, argv, kUsage);
    if (commandLine.helpAsked()) return commandLine.help();
    if (!commandLine.arguments().empty()) return commandLine.refuseArgument(commandLine.arguments().front());
    // Not used by name: as in MFC, constructing the application object makes it the one AfxWinMain
    // runs.
    CSuiteUpdaterApp app;
    return AfxWinMain(argc, argv);
}

}  // namespace korvane
