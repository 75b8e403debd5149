#pragma once
// Message boxes: the standard ones (MB_OK ... MB_CANCELTRYCONTINUE, icons, default button)
// answering IDOK ... IDCONTINUE, and the extended box the suite uses for its notices:
// custom buttons (answering IDCUSTOM1, IDCUSTOM2 ... from left to right), a "Yes to all"
// button (MB_YESTOALL, answering IDYESTOALL), a tick box (MB_DONOTSHOWAGAIN or a text of its
// own; its state comes back as MB_TICKBOX_CHECKED in the answer), own Yes and No texts, an
// icon from the program's resources, text and background colours, and a time-out after which
// the default button answers. A box asked for from any thread is shown on the GUI thread; the
// caller waits for the answer.
//
// Tests answer boxes with an answerer: it sees every request and answers it, or answers
// nothing and lets the box be shown.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/windows/WinConstants.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

struct MessageBoxParams {
    // Seconds after which the default button answers (0: never).
    int timeoutSeconds = 0;
    // An icon of the program's resources in place of the standard icon (0: standard).
    UINT iconId = 0;
    // Custom button texts separated by '\n'; they replace the standard buttons.
    std::string customButtons;
    // The tick box's text (empty with MB_DONOTSHOWAGAIN: "Do not show again").
    std::string checkBoxText;
    std::string yesText;
    std::string noText;
    bool useColours = false;
    COLORREF textColour = 0;
    COLORREF backColour = 0xFFFFFF;
};

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = 0;
    std::vector<std::string> buttonTexts;
    std::vector<int> buttonIds;
    int defaultId = 0;
    // The answer of Escape and the close box (0: neither closes the box).
    int cancelId = 0;
    int timeoutSeconds = 0;
    UINT iconId = 0;
    std::string checkBoxText;
    bool useColours = false;
    COLORREF textColour = 0;
    COLORREF backColour = 0xFFFFFF;
};

class CMessageBox {
public:
    using Answerer = std::function<std::optional<int>(const MessageBoxRequest&)>;
    static void SetAnswerer(Answerer answerer);
    static int Show(const MessageBoxRequest& request);
    // The request an extended box call makes (the buttons and answers it will offer).
    static MessageBoxRequest Describe(HWND owner, std::string_view text, std::string_view caption, UINT style,
                                      const MessageBoxParams* params);
};

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT style);
// A box owned by the main window, captioned with the program's title.
int AfxMessageBox(std::string_view text, UINT style = 0, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT style = 0, UINT helpId = 0);
int XMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT style,
                const MessageBoxParams* params = nullptr);

}  // namespace korvane
