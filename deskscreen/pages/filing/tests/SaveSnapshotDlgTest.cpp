// The snapshot save dialog: the Save button and "Set As Custom" follow the name.

#include <gtest/gtest.h>

#include <QTimer>

#include "deskscreen/pages/filing/SaveSnapshotDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/windows/tests/FrameworkTestSupport.h"

namespace {

using namespace korvane;

// Opens the dialog modally and tests it from inside its own event loop. DoModal blocks, so the
// checks are queued beforehand on a zero timer, which fires once the loop runs, and they must end
// by closing the dialog or DoModal would not return. The results left in the dialog's members are
// read afterwards.
TEST(SaveSnapshotDlgTest, SaveAndSetAsCustomFollowTheName) {
    res::RegisterDeskScreenResources();
    CSaveSnapshotDlg dialog;
    dialog.m_strName = "Verse";
    // Shows that the queued checks did run; without it a dialog that closed early could pass
    // unnoticed.
    bool checked = false;
    QTimer::singleShot(0, [&] {
        checked = true;
        EXPECT_TRUE(dialog.GetSaveButton().IsWindowVisible()) << "a preset name shows Save";
        EXPECT_TRUE(dialog.GetSetAsCustomBox().IsWindowEnabled());
        int start = -1, end = -1;
        dialog.GetNameEdit().GetSel(start, end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 5) << "the name is selected";
        // SetCheck changes the box without telling the dialog, so the click is sent as a command
        // as well.
        dialog.GetSetAsCustomBox().SetCheck(BST_CHECKED);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1085, BN_CLICKED),
                           reinterpret_cast<LPARAM>(dialog.GetSetAsCustomBox().m_hWnd));
        dialog.GetNameEdit().SetWindowText("V");
        dialog.GetNameEdit().SetWindowText("");
        EXPECT_FALSE(dialog.GetSaveButton().IsWindowVisible());
        EXPECT_FALSE(dialog.GetSetAsCustomBox().IsWindowEnabled());
        dialog.GetNameEdit().SetWindowText("C");
        EXPECT_TRUE(dialog.GetSaveButton().IsWindowVisible());
        EXPECT_TRUE(dialog.GetSetAsCustomBox().IsWindowEnabled());
        dialog.OnBitmapButton(1, &dialog.GetSaveButton());
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(checked);
    EXPECT_EQ(dialog.m_strName, "C");
    EXPECT_EQ(dialog.m_nSetAsCustom, 1) << "ticked, then the name cleared: the flag stays";
}

TEST(SaveSnapshotDlgTest, WithoutANameSaveIsHidden) {
    res::RegisterDeskScreenResources();
    CSaveSnapshotDlg dialog;
    // The checks are EXPECT and not ASSERT: a failed ASSERT would leave the lambda before
    // EndDialog and the modal loop would go on.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(dialog.GetSaveButton().IsWindowVisible());
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
