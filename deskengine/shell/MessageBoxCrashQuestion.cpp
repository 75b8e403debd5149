/*
 * Decides from the environment whether a window can be shown, and maps the message box's result to
 * Yes or No.
 */
#include "deskengine/shell/MessageBoxCrashQuestion.h"

#include <cstdlib>
#include <string_view>

#include "framework/dialogs/MessageBox.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

namespace {

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as not set.
    return value != nullptr && *value != '\0';
}

}  // namespace

bool CMessageBoxCrashQuestion::CanAsk() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr) {
        // Compared by prefix because Qt allows options after the platform name, as in
        // "offscreen:...".
        const std::string_view name(platform);
        if (name.starts_with("offscreen") || name.starts_with("minimal")) return false;
    }
    return Named("DISPLAY") || Named("WAYLAND_DISPLAY");
}

CCrashQuestion::Answer CMessageBoxCrashQuestion::Ask(std::string_view caption, std::string_view text) {
    const int answer = MessageBox(nullptr, text, caption, MB_YESNO | MB_ICONSTOP | MB_SETFOREGROUND | MB_TOPMOST);
    // Any result other than the Yes button, a failed box included, counts as No.
    return answer == IDYES ? Answer::Yes : Answer::No;
}

}  // namespace korvane
