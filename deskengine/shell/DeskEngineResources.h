#pragma once
// DeskEngine's own resources, drawn and written here: the application icon 128 (the front panel's
// and the firmware window's window icon, and the About box's picture), string 101 (the system
// menu's About item) and the About box's template 100.

#include <QImage>

namespace korvane {

// The system-menu command of the About item; commands 16 to 31 all mean it.
inline constexpr unsigned kAboutBoxCommand = 16;
inline constexpr unsigned kAppIconId = 128;
inline constexpr unsigned kAboutItemStringId = 101;

class CWnd;

// Adds them to the program's resources (once).
void AddDeskEngineResources();
// A DeskEngine window's system menu gets a separator and the About item (when string 101 is
// there), and the window the application icon as its big and small icon.
void AddAboutItemAndIcon(CWnd& window);
// A system command of a DeskEngine window: the About item's (16 to 31) opens the About box over
// the window, modally, and answers true; any other answers false.
bool RunAboutBoxCommand(CWnd& window, unsigned command);

// The application icon, 32 x 32: a console's fader strip on the suite's blue.
QImage DrawDeskEngineIcon();

}  // namespace korvane
