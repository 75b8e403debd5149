/*
 * Runs dialogs on a simulated 640 x 480 screen and checks their layout, dragging, activation,
 * colours and message boxes. The Screen object must exist before a dialog is created, since it
 * supplies the monitor, the template and the pictures. Modal dialogs block their caller, so their
 * checks are queued beforehand and run inside the dialog's own loop. Message boxes are answered by
 * a callback that records each request.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "WidgetTestSupport.h"
#include "common/gui/BGKorvaneDialog.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/widgets/KorvaneDialog.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/windows/Monitors.h"
#include "framework/drawing/Resources.h"

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr UINT kPlainId = 9001;
constexpr DialogItem kPlainItems[] = {LTEXT("label", 100, 10, 30, 60, 10)};
// Positions and sizes are in dialog units scaled by the font, not pixels, so the tests read the
// client rectangle instead of assuming 200 x 100.
constexpr DialogTemplate kPlain{kPlainId, WS_POPUP | DS_SETFONT, 0, 0, 0, 200, 100, "", "Tahoma", 8, kPlainItems};

// Declared first in each test, so the dialog is destroyed before the monitor layout is removed.
struct Screen {
    Screen() {
        CMonitors::Install(MonitorLayout::Single(640, 480));
        CResources::AddDialog(kPlain);
        res::RegisterDeskScreenResources();
    }
    ~Screen() { CMonitors::Uninstall(); }
};

// Answers a modal dialog once its loop runs.
void Soon(std::function<void()> act) { QTimer::singleShot(0, std::move(act)); }

}  // namespace

TEST(KorvaneDialogTest, LaysOutTheBandAndButtonsAndEndsByItsBitmapButtons) {
    Screen screen;
    CKorvaneDialog dialog(kPlainId);
    dialog.ShowOkButton(TRUE);
    // Queued before DoModal, which doesn't return until the dialog ends; the zero timer fires once
    // its loop runs.
    Soon([&] {
        EXPECT_TRUE(dialog.OkButton().IsWindowVisible()) << "set before the window existed";
        EXPECT_FALSE(dialog.CancelButton().IsWindowVisible());
        EXPECT_TRUE(dialog.CloseButton().IsWindowVisible());
        CRect client;
        dialog.GetClientRect(&client);
        CRect close;
        dialog.CloseButton().GetWindowRect(&close);
        dialog.ScreenToClient(&close);
        // The close button is 11 x 11 pixels, 3 below the top and 2 from the right edge, whatever
        // the dialog's width.
        EXPECT_EQ(close, CRect(client.right - 13, 3, client.right - 2, 14));
        CRect ok;
        dialog.OkButton().GetWindowRect(&ok);
        dialog.ScreenToClient(&ok);
        EXPECT_EQ(ok.left, (client.Width() - 115) / 2);
        // The cast drops the half: a client height of 150 gives 121.5 and so 121.
        EXPECT_EQ(ok.top, static_cast<int>(client.bottom - 28.5));
        EXPECT_EQ(ok.Width(), 55);
        // The plain dialog's Cancel does nothing; its close button cancels.
        Click(dialog.CancelButton(), 5, 5);
        EXPECT_TRUE(dialog.IsWindowVisible());
        Click(dialog.CloseButton(), 5, 5);
    });
    // Only the click on the close button ends the loop, so returning at all shows that it worked.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(KorvaneDialogTest, DragsByTheTitleBandAndStopsAtTheMainWindowsEdge) {
    Screen screen;
    CKorvaneDialog dialog(kPlainId);
    ASSERT_TRUE(dialog.Create(kPlainId));
    dialog.MoveWindow(100, 100, 300, 150);
    dialog.ShowWindow(SW_SHOW);
    // Reads the position anew at each call, because the moves below shift the window.
    auto origin = [&] {
        CRect r;
        dialog.GetWindowRect(&r);
        return r.TopLeft();
    };
    // Below the band: no drag.
    dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 20));
    EXPECT_FALSE(dialog.IsDragging());
    dialog.SendMessage(WM_LBUTTONUP, 0, At(50, 20));

    dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 5));
    ASSERT_TRUE(dialog.IsDragging());
    dialog.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(60, 15));
    // The grab at 50, 5 was screen point 150, 105. The pointer is now at 160, 115, so the window
    // moves by 10 both ways.
    EXPECT_EQ(origin(), CPoint(110, 110));
    dialog.SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(80, 15));
    EXPECT_EQ(origin(), CPoint(110, 110)) << "Shift held: no move";
    // The pointer at screen x 110 + 50 - 170 = -10 would leave the screen: it stops at x 2.
    dialog.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(-120, 5));
    // The pointer is held at x 2 and stays 50 pixels from the window's left edge, as grabbed: 2 -
    // 50 = -48. Limiting the window instead would stop it earlier.
    EXPECT_EQ(origin(), CPoint(-48, 110)) << "the pointer stays 2 pixels inside the main window";
    dialog.SendMessage(WM_LBUTTONUP, 0, At(0, 5));
    EXPECT_FALSE(dialog.IsDragging());
}

TEST(KorvaneDialogTest, ADisabledDialogShowsTheInactiveBand) {
    Screen screen;
    CKorvaneDialog dialog(kPlainId);
    ASSERT_TRUE(dialog.Create(kPlainId));
    dialog.ShowWindow(SW_SHOW);
    dialog.SetCaption("Store");
    EXPECT_TRUE(dialog.IsActiveLook());
    // Taken while the dialog is active, to compare the same band pixel after deactivation.
    const QImage active = Picture(dialog);
    dialog.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(dialog.IsActiveLook());
    EXPECT_EQ(dialog.CaptionTextColour(), RGB(100, 130, 153));
    EXPECT_NE(Picture(dialog).pixel(40, 8), active.pixel(40, 8)) << "the band changes picture";
    dialog.EnableWindow(FALSE);
    // The activation message arrives as usual, but the disabled state outweighs it.
    dialog.SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(dialog.IsActiveLook()) << "disabled: always inactive";
    EXPECT_EQ(PixelOf(Picture(dialog), 100, 60), CKorvaneDialog::kBackColour);
}

TEST(BGKorvaneDialogTest, ControlsGetTheDarkScheme) {
    Screen screen;
    CBGKorvaneDialog dialog(kPlainId);
    ASSERT_TRUE(dialog.Create(kPlainId));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    for (UINT kind : {WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, WM_CTLCOLORBTN, WM_CTLCOLORDLG}) {
        // Clears the text colour left by the round before, so each message has to set it itself.
        dc.SetTextColor(0);
        const auto brush = dialog.SendMessage(kind, reinterpret_cast<WPARAM>(&dc),
                                              reinterpret_cast<LPARAM>(dialog.GetDlgItem(100)->m_hWnd));
        EXPECT_NE(brush, 0);
        EXPECT_EQ(dc.GetTextColor(), CBGKorvaneDialog::kTextColour);
        EXPECT_EQ(dc.GetBkColor(), CBGKorvaneDialog::kBackColour);
        EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    }
}

TEST(ScreenMessageBoxTest, NoticesCarryTheScreensIconColoursAndButtons) {
    std::vector<MessageBoxRequest> requests;
    // Takes the place of the box on screen: it keeps the request and answers with the first
    // button, which ScreenMessageBox must then return.
    CMessageBox::SetAnswerer([&](const MessageBoxRequest& r) -> std::optional<int> {
        requests.push_back(r);
        return r.buttonIds.front();
    });
    struct Case {
        UINT buttons;
        const char* custom;
        int timeout;
        std::vector<int> ids;
    };
    // Custom captions are split at line breaks and numbered from IDCUSTOM1 upwards; they replace
    // the MB_OK button instead of joining it.
    const Case cases[] = {
        {MB_YESNO, "", 0, {IDYES, IDNO}},
        {MB_OKCANCEL, "", 0, {IDOK, IDCANCEL}},
        {MB_OK, "Backup Settings\nRestore Settings\nCancel", 0, {IDCUSTOM1, IDCUSTOM1 + 1, IDCUSTOM1 + 2}},
        {MB_OK, "Change Resolution\nDo Not Change", 15, {IDCUSTOM1, IDCUSTOM1 + 1}},
    };
    for (const Case& c : cases) {
        requests.clear();
        const int answer = ScreenMessageBox(nullptr, "text", "caption", c.buttons, res::IDI_QUESTION, c.custom, c.timeout);
        ASSERT_EQ(requests.size(), 1U);
        const MessageBoxRequest& r = requests.front();
        EXPECT_EQ(answer, c.ids.front());
        EXPECT_EQ(r.buttonIds, c.ids) << c.custom;
        EXPECT_EQ(r.iconId, res::IDI_QUESTION);
        EXPECT_TRUE(r.useColours);
        // A COLORREF keeps red in the lowest byte, so this is red 0x42, green 0x78, blue 0xA2.
        EXPECT_EQ(r.backColour, 0xA27842U);
        EXPECT_EQ(r.textColour, RGB(255, 255, 255));
        EXPECT_EQ(r.timeoutSeconds, c.timeout);
        EXPECT_TRUE(r.style & MB_TOPMOST);
        EXPECT_TRUE(r.style & MB_SETFOREGROUND);
    }
    // The answerer is static and refers to this test's local vector, so it must be removed before
    // the vector goes.
    CMessageBox::SetAnswerer(nullptr);
}
