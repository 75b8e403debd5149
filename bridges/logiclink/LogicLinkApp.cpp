/*
 * Starts either bridge program and keeps it running for as long as its dialog lives. Main answers
 * a help request or refuses a stray argument before any application object exists, then enters
 * AfxWinMain, which brings control to InitInstance. There one variant test picks the resources and
 * another the dialog class, and the two must agree.
 */
#include "bridges/logiclink/LogicLinkApp.h"

#include <memory>
#include <string>

#include "bridges/logiclink/LogicLinkResources.h"
#include "platform/process/CommandLine.h"

namespace korvane {

CLogicLinkApp::CLogicLinkApp(const CMcuVariant& variant, CLogicLinkDlg::PortFactory factory)
    : CWinApp(variant.programName.data()), m_Variant(variant), m_PortFactory(std::move(factory)) {}

BOOL CLogicLinkApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    // The dialog is created from a template registered here, so this has to come before DoModal.
    AddLogicLinkResources(m_Variant.IsNuendo());
    std::unique_ptr<CLogicLinkDlg> dialog;
    if (m_Variant.IsNuendo()) {
        dialog = std::make_unique<CNuendoLinkDlg>(m_PortFactory);
    } else {
        dialog = std::make_unique<CLogicLinkDlg>(m_PortFactory);
    }
    m_pMainWnd = dialog.get();
    dialog->DoModal();
    // The dialog is destroyed with this scope, so the framework's pointer to it is cleared first.
    // FALSE ends the program, since DoModal has already run the whole session.
    m_pMainWnd = nullptr;
    return FALSE;
}

int CLogicLinkApp::Main(int argc, char** argv, const CMcuVariant& variant, CLogicLinkDlg::PortFactory factory) {
    const std::string usage = "usage: " + std::string(variant.programName) +
                              "\n"
                              "  a Mackie Control bridge: carries the console's DAW section to a DAW as up to six Mackie\n"
                              "  Control surfaces over network MIDI (UDP multicast), and talks to DeskEngine and\n"
                              "  DeskScreen; runs hidden until shown\n";
    const platform::CommandLine commandLine(argc, argv, usage.c_str());
    if (commandLine.helpAsked()) return commandLine.help();
    if (!commandLine.arguments().empty()) return commandLine.refuseArgument(commandLine.arguments().front());
    CLogicLinkApp app(variant, std::move(factory));
    AfxWinMain(argc, argv);
    return 0;
}

}  // namespace korvane
