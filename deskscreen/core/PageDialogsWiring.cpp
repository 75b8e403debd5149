/*
 * Fills the pages' dialog hooks with callables that open the settings dialogs. Filling them opens
 * no Console Services dialog; one is built anew each time its hook is called.
 */
#include "deskscreen/core/PageDialogsWiring.h"

#include "deskscreen/core/UsbSerialOptionsWiring.h"
#include "deskscreen/pages/settings/ConsoleSettings.h"
#include "deskscreen/pages/settings/FireWireUSBOptions.h"
#include "deskscreen/pages/settings/KorAutomationSelDlg.h"
#include "deskscreen/pages/settings/KorExtTBDlg.h"

namespace korvane {

CConsoleSettingsWnd::Collaborators SettingsPageCollaborators(CPageSink& console, CPageSink& monitor) {
    CConsoleSettingsWnd::Collaborators collaborators{console, monitor};
    collaborators.services = [](CWnd* parent) {
        CConsoleSettings dialog(parent);
        dialog.DoModal();
        // The flags are read from the dialog object after DoModal has returned, whatever its
        // result, and before the object goes out of scope.
        return CConsoleSettingsWnd::ServicesResult{dialog.m_bRestartNeeded, dialog.m_bBanking};
    };
    collaborators.automation = &CKorAutomationSelDlg::Run;
    collaborators.talkback = &CKorExtTBDlg::Run;
    return collaborators;
}

CLSQ290Window::Dialogs PreampPageDialogs() {
    CLSQ290Window::Dialogs dialogs;
    dialogs.consoleServices = [](CWnd* parent) {
        CConsoleSettings services(parent);
        services.DoModal();
        // This page receives only the restart flag, as a bool; the banking flag is not passed on.
        return services.m_bRestartNeeded != 0;
    };
    dialogs.usbSerialOptions = UsbSerialOptionsDialog(CFireWireUSBOptions::kPreampMode);
    return dialogs;
}

}  // namespace korvane
