#pragma once
// The standard window messages DeskEngine's main window answers besides its registered ones, by
// their usual numbers, for other programs that post them to it: WM_CLOSE only hides the window
// (the program goes on), WM_QUIT ends the main window's run, and with it the program. One
// definition of each: the window framework's.

#include "framework/windows/WinConstants.h"
