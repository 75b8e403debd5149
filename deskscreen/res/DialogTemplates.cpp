// The templates of the skinned boxes: captionless popups that lay out their own buttons.

#include "deskscreen/res/DialogIds.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"

namespace korvane::res {

namespace {

constexpr DialogItem kStatusItems[] = {
    LTEXT("Please Wait.......", IDC_STATUS_TEXT, 12, 24, 188, 10),
};
constexpr DialogTemplate kStatus{IDD_STATUS, WS_POPUP | DS_SETFONT, 0, 0, 0, 212, 55, "", "Tahoma", 10,
                                 kStatusItems};

constexpr DialogTemplate kMessageBox{IDD_MESSAGE_BOX, WS_POPUP | DS_SETFONT, 0, 0, 0, 206, 57, "", "Tahoma", 8, {}};

constexpr DialogItem kTickItems[] = {
    AUTOCHECKBOX("Remember for this session?", IDC_TICK_BOX, 18, 102, 113, 10),
    DialogItem{WC_BUTTON, "Ok", IDC_TICK_HIDDEN_OK, WS_CHILD | BS_PUSHBUTTON, 20, 120, 40, 14, 0, nullptr},
    DialogItem{WC_BUTTON, "Cancel", IDC_TICK_HIDDEN_CANCEL, WS_CHILD | BS_PUSHBUTTON, 70, 120, 40, 14, 0, nullptr},
    LTEXT("Start Recall now?", IDC_TICK_QUESTION, 18, 14, 105, 8),
    LISTBOX(IDC_TICK_LIST, 16, 31, 117, 40, WS_VSCROLL),
};
constexpr DialogTemplate kTickBox{IDD_MESSAGE_TICK_BOX, WS_POPUP | DS_SETFONT, 0, 0, 0, 150, 140, "", "Tahoma", 10,
                                  kTickItems};

}  // namespace

void RegisterDialogTemplates() {
    CResources::AddDialog(kStatus);
    CResources::AddDialog(kMessageBox);
    CResources::AddDialog(kTickBox);
}

}  // namespace korvane::res
