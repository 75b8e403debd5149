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

// The snapshot save dialog: the name, "Set As Custom" and where the Save bitmap button goes.
constexpr DialogItem kSaveSnapshotItems[] = {
    LTEXT("Enter Snapshot Name:", -1, 15, 16, 74, 8),
    EDITTEXT(IDC_SNAPSHOT_NAME, 13, 26, 134, 12, ES_AUTOHSCROLL),
    AUTOCHECKBOX("", IDC_SET_AS_CUSTOM, 15, 52, 63, 10, WS_DISABLED),
    DialogItem{WC_BUTTON, "Save", IDC_SNAPSHOT_SAVE, WS_CHILD | BS_PUSHBUTTON, 120, 51, 37, 12, 0, nullptr},
};
constexpr DialogTemplate kSaveSnapshot{IDD_SAVE_SNAPSHOT, 0x80000040, 0, 0, 0, 174, 82, "", "Tahoma", 10,
                                       kSaveSnapshotItems};

// The main dialog: its window class is how the other programs find it. The six hidden controls
// take part in nothing.
constexpr DialogItem kMainItems[] = {
    DialogItem{TRACKBAR_CLASS, "Slider1", 1000, WS_CHILD, 7, 7, 100, 15, 0, nullptr},
    DialogItem{WC_STATIC, "", 1001, WS_CHILD, 7, 25, 40, 8, 0, nullptr},
    DialogItem{WC_BUTTON, "Outer", 1002, WS_CHILD | BS_PUSHBUTTON, 7, 36, 40, 14, 0, nullptr},
    DialogItem{WC_BUTTON, "Channel", 1003, WS_CHILD | BS_PUSHBUTTON, 50, 36, 40, 14, 0, nullptr},
    DialogItem{WC_BUTTON, "Control", 1004, WS_CHILD | BS_PUSHBUTTON, 93, 36, 40, 14, 0, nullptr},
    DialogItem{WC_STATIC, "", 1005, WS_CHILD, 7, 53, 40, 8, 0, nullptr},
};
constexpr DialogTemplate kMain{IDD_MAIN,       WS_POPUP | DS_SETFONT, 0, 0, 0, 596, 225, "DeskScreen",
                               "MS Sans Serif", 8, kMainItems, "KorvaneFrontAppUniqueClass"};

}  // namespace

void RegisterDialogTemplates() {
    CResources::AddDialog(kMain);
    CResources::AddDialog(kStatus);
    CResources::AddDialog(kMessageBox);
    CResources::AddDialog(kTickBox);
    CResources::AddDialog(kSaveSnapshot);
}

}  // namespace korvane::res
