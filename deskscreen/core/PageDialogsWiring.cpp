#include "deskscreen/core/PageDialogsWiring.h"

#include "deskscreen/core/UsbSerialOptionsWiring.h"
#include "deskscreen/pages/modules/LSQ290Window.h"
#include "deskscreen/pages/settings/ConsoleSettings.h"
#include "deskscreen/pages/settings/ConsoleSettingsWnd.h"
#include "deskscreen/pages/settings/KorAutomationSelDlg.h"
#include "deskscreen/pages/settings/KorExtTBDlg.h"

namespace korvane {

void WirePageDialogs(CConsoleSettingsWnd& settings, CLSQ290Window& preamp, CFW_Configurator& configurator) {
    settings.SetAutomationDialog(&CKorAutomationSelDlg::Run);
    settings.SetTalkbackDialog(&CKorExtTBDlg::Run);
    preamp.m_RunConsoleServicesDialog = [](CWnd* parent) {
        CConsoleSettings services(parent);
        services.DoModal();
        return services.m_bRestartNeeded != 0;
    };
    WireUsbSerialOptions(preamp, configurator);
}

}  // namespace korvane
