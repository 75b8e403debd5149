#pragma once
// The utility dialogs the pages open, as the program runs them: the settings page's Console
// Services, automation and talkback dialogs, the preamplifier page's Console Services dialog,
// and, for both pages with a USB Serial Options button, that dialog (WireUsbSerialOptions). The
// pages cannot name the settings dialogs themselves: the channel module pages lie below the
// settings pages.

#include "deskscreen/pages/settings/ConsoleSettingsWnd.h"

namespace korvane {

class CLSQ290Window;
class CFW_Configurator;

// The settings page's collaborators on the two links, with the program's dialogs.
CConsoleSettingsWnd::Collaborators SettingsPageCollaborators(CPageSink& console, CPageSink& monitor);
void WirePageDialogs(CLSQ290Window& preamp, CFW_Configurator& configurator);

}  // namespace korvane
