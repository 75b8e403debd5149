#pragma once
// DeskScreen's notices and questions outside the skinned boxes: the framework's extended
// message box with the screen's icon, white text on its blue, always on top and in front.
// Custom buttons (texts separated by '\n') answer 23, 24 ... from the left; with a time-out
// the default button answers after that many seconds.

#include <string>
#include <string_view>

#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Wnd.h"

namespace korvane {

inline constexpr COLORREF kScreenBoxBackColour = 0xA27842;
inline constexpr COLORREF kScreenBoxTextColour = RGB(255, 255, 255);

// The parameter record every DeskScreen notice uses.
MessageBoxParams ScreenMessageBoxParams(UINT iconId, std::string_view customButtons = {}, int timeoutSeconds = 0);

// buttons: MB_OK, MB_OKCANCEL, MB_YESNO or MB_YESNOCANCEL (plus a default-button flag).
int ScreenMessageBox(CWnd* owner, std::string_view text, std::string_view caption, UINT buttons, UINT iconId,
                     std::string_view customButtons = {}, int timeoutSeconds = 0);

}  // namespace korvane
