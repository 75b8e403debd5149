#pragma once
// Gives the pages the utility dialogs they open, as the program runs them: the settings page its
// automation and talkback dialogs, the preamplifier page its Console Services dialog, and both
// pages with a USB Serial Options button that dialog (WireUsbSerialOptions). The pages cannot
// name the settings dialogs themselves: the channel module pages lie below the settings pages.

namespace korvane {

class CConsoleSettingsWnd;
class CLSQ290Window;
class CFW_Configurator;

void WirePageDialogs(CConsoleSettingsWnd& settings, CLSQ290Window& preamp, CFW_Configurator& configurator);

}  // namespace korvane
