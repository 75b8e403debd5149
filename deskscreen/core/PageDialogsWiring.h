#pragma once
// The utility dialogs the pages open, as the program runs them: the settings page's Console
// Services, automation and talkback dialogs, the preamplifier page's Console Services and USB
// serial options dialogs. The pages cannot name the settings dialogs themselves: the channel
// module pages lie below the settings pages.

#include "deskscreen/pages/modules/LSQ290Window.h"
#include "deskscreen/pages/settings/ConsoleSettingsWnd.h"

namespace korvane {

// The settings page's collaborators on the two links, with the program's dialogs.
CConsoleSettingsWnd::Collaborators SettingsPageCollaborators(CPageSink& console, CPageSink& monitor);
CLSQ290Window::Dialogs PreampPageDialogs();

}  // namespace korvane
