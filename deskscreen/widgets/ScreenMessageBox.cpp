/*
 * Fills a parameter record with the screen's fixed colours and the caller's icon, buttons and
 * time-out, then shows the framework's message box with it and hands back its answer unchanged.
 */
#include "deskscreen/widgets/ScreenMessageBox.h"

namespace korvane {

MessageBoxParams ScreenMessageBoxParams(UINT iconId, std::string_view customButtons, int timeoutSeconds) {
    MessageBoxParams params;
    params.iconId = iconId;
    params.customButtons = std::string(customButtons);
    params.timeoutSeconds = timeoutSeconds;
    params.useColours = true;
    params.textColour = kScreenBoxTextColour;
    params.backColour = kScreenBoxBackColour;
    return params;
}

int ScreenMessageBox(CWnd* owner, std::string_view text, std::string_view caption, UINT buttons, UINT iconId,
                     std::string_view customButtons, int timeoutSeconds) {
    const MessageBoxParams params = ScreenMessageBoxParams(iconId, customButtons, timeoutSeconds);
    // The caller's button flags are combined with the topmost and foreground flags; a null owner
    // gives a box without an owner window.
    return XMessageBox(owner != nullptr ? owner->GetSafeHwnd() : nullptr, text, caption,
                       MB_SETFOREGROUND | MB_TOPMOST | buttons, &params);
}

}  // namespace korvane
