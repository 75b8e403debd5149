/*
 * Checks what a display scaler does to a real dialog: the window's size and position, the
 * rectangles and fonts of its controls, and the picture in a bitmap control. Each test installs a
 * monitor layout, creates a ScaledDialog from a template registered in code, lets a CDisplayScaler
 * arrange it, and measures the windows again. The layout goes in first because the scale factors
 * come from it. Every screen used here gives a factor of exactly 2 on both axes (1280 / 640 and
 * 960 / 480), so the expected sizes are whole multiples of the design.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "common/registry/RegCU.h"
#include "common/names/RegistryNames.h"
#include "common/gui/DisplayScaler.h"
#include "framework/dialogs/Dialog.h"
#include "framework/drawing/Resources.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::test::InstalledLayout;
using korvane::test::SetInterfaceFlag;
using korvane::test::WindowRectOf;

namespace {

constexpr UINT kDialogId = 700;
// Has to agree with the number in the text of the kMeter control below, which names its bitmap
// that way.
constexpr UINT kPictureId = 701;
constexpr int kGain = 201;
constexpr int kMode = 202;
constexpr int kMeter = 203;
constexpr int kMaster = 3333;  // one of the controls that always take the bold font

// The order matters, because the tests reach controls by position: 2 is the kGain edit box, 4 the
// picture, 5 the kMaster label and 6 the control with id 0. Add new items at the end and adjust
// the asserted count of 8.
constexpr DialogItem kItems[] = {
    LTEXT("Name", IDC_STATIC, 10, 10, 40, 10),
    LTEXT("Gain", IDC_STATIC, 10, 30, 40, 10),
    EDITTEXT(kGain, 60, 10, 80, 12),
    COMBOBOX(kMode, 60, 30, 80, 12, CBS_DROPDOWNLIST, "Off\nOn"),
    CONTROL("#701", kMeter, WC_STATIC, SS_BITMAP, 150, 10, 20, 20),
    LTEXT("Master", kMaster, 10, 50, 40, 10),
    LTEXT("Unnamed", 0, 100, 50, 40, 10),
    DEFPUSHBUTTON("OK", IDOK, 60, 66, 40, 14),
};
// Position and size are in dialog units, not pixels, so the tests measure the created window
// instead of relying on 190 x 90. The face name matters to the font tests, which pass either this
// face or another one.
constexpr DialogTemplate kDialog{kDialogId, DS_SETFONT | WS_POPUP, 0, 0, 0, 190, 90, "Scaled", "MS Shell Dlg",
                                 8, kItems};

class ScaledDialog : public CDialog {
public:
    // Registers the template and the bitmap before Create, which needs both to build the window. A
    // failed Create is recorded with EXPECT_TRUE because the ASSERT macros return from the
    // function and cannot be used in a constructor, so the test carries on after such a failure.
    ScaledDialog() : CDialog(kDialogId) {
        CResources::AddDialog(kDialog);
        CResources::AddBitmap(kPictureId, [] {
            QImage picture(16, 16, QImage::Format_RGB32);
            picture.fill(QColor(255, 0, 0));
            return picture;
        });
        EXPECT_TRUE(Create(kDialogId));
    }
};

// A snapshot of one child window. rect keeps the values from the time of the call, while wnd
// points at the live control, so a font read through an old snapshot is the current one. It must
// not be used after the dialog is gone.
struct Control {
    CWnd* wnd;
    int id;
    CRect rect;  // in the dialog's client area
};

// Follows the sibling chain from the first child to the last. Rectangles are converted from screen
// to client coordinates so that moving the dialog does not look like a change of its controls.
std::vector<Control> ControlsOf(CWnd& dialog) {
    std::vector<Control> controls;
    for (CWnd* c = dialog.GetWindow(GW_CHILD); c != nullptr; c = c->GetWindow(GW_HWNDNEXT)) {
        CRect r = WindowRectOf(*c);
        dialog.ScreenToClient(&r);
        controls.push_back({c, c->GetDlgCtrlID(), r});
    }
    return controls;
}

// A control without a font leaves lf as it was constructed and reports nothing, so the caller's
// comparison has to catch that case.
LOGFONT FontOf(CWnd* control) {
    LOGFONT lf;
    CFont* font = control->GetFont();
    if (font != nullptr) font->GetLogFont(&lf);
    return lf;
}

// Expects the font to exist: GetLogFont returns 0 on failure, which is recorded as a test failure,
// although the function still returns.
LOGFONT DescriptionOf(const CFont& font) {
    LOGFONT lf;
    EXPECT_NE(font.GetLogFont(&lf), 0);
    return lf;
}

// Asks the static control for the bitmap it currently shows. No bitmap, or one that cannot be
// described, gives 0 x 0, which cannot match the size of a visible control.
SIZE PictureSizeOf(CWnd* control) {
    const auto handle = reinterpret_cast<HBITMAP>(control->SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
    BITMAP info;
    if (handle == nullptr || CBitmap::FromHandle(handle)->GetBitmap(&info) == 0) return SIZE{};
    return SIZE{info.bmWidth, info.bmHeight};
}

}  // namespace

TEST(DialogScalingTest, ArrangingInPlaceDoublesTheDialogAndItsControlsAndCentresIt) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 960));  // both factors 2
    ScaledDialog dialog;
    // The window and its controls are recorded before Arrange, which changes the dialog in place.
    const CRect before = WindowRectOf(dialog);
    const std::vector<Control> designed = ControlsOf(dialog);
    ASSERT_EQ(designed.size(), 8u);
    ASSERT_EQ(designed[4].id, kMeter) << "controls come in template order";

    CDisplayScaler scaler(&dialog);
    CFont font;
    scaler.Arrange(false, 0, &font, false, false, false, false);

    const CRect after = WindowRectOf(dialog);
    EXPECT_EQ(after.Width(), 2 * before.Width());
    EXPECT_EQ(after.Height(), 2 * before.Height());
    EXPECT_EQ(after.TopLeft(), CPoint((1280 - after.Width()) / 2, (960 - after.Height()) / 2)) << "centred";

    const std::vector<Control> scaled = ControlsOf(dialog);
    ASSERT_EQ(scaled.size(), designed.size());
    // Besides scaling, Arrange may shift the content inside the window. The shift is what remains
    // of control 0's position after doubling: a left edge of 20 that ends at 45 gives 5. Control 0
    // therefore passes the position checks by definition, and the others must show the same shift.
    const CPoint offset(scaled[0].rect.left - 2 * designed[0].rect.left,
                        scaled[0].rect.top - 2 * designed[0].rect.top);
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        const Control& was = designed[i];
        const Control& is = scaled[i];
        const std::string name = "control " + std::to_string(was.id) + " #" + std::to_string(i);
        EXPECT_EQ(is.rect.left, 2 * was.rect.left + offset.x) << name << ": one shift for every control";
        EXPECT_EQ(is.rect.top, 2 * was.rect.top + offset.y) << name;
        EXPECT_EQ(is.rect.Width(), 2 * was.rect.Width()) << name;
        // For the combo box 6 is 2 x 3: a height of 20 doubles to 40 and ends at 120. Its width
        // follows the common factor.
        const int factor = is.id == kMode ? 6 : 2;  // a combo box grows by its scaled height again
        EXPECT_EQ(is.rect.Height(), factor * was.rect.Height()) << name;
        // The picture control shows no text, so its font is not compared; its bitmap is checked
        // after the loop.
        if (is.id != kMeter) {
            EXPECT_EQ(FontOf(is.wnd).lfHeight, 28) << name;
            EXPECT_EQ(FontOf(is.wnd).lfWeight, 545) << name;
        }
    }
    // Measures the bitmap itself, because a control that grew around its old picture would still
    // pass the rectangle checks above.
    EXPECT_EQ(PictureSizeOf(scaled[4].wnd).cx, 2 * designed[4].rect.Width()) << "the picture is redrawn";
    EXPECT_EQ(PictureSizeOf(scaled[4].wnd).cy, 2 * designed[4].rect.Height());
    EXPECT_TRUE(scaled[4].wnd->GetStyle() & SS_REALSIZEIMAGE);

    // The designed content, scaled and shifted, sits in the middle of the scaled window.
    CRect designedContent(designed[0].rect);
    for (const Control& c : designed) designedContent.UnionRect(&designedContent, &c.rect);
    const int left = 2 * designedContent.left + offset.x;
    const int right = after.Width() - (2 * designedContent.right + offset.x);
    // An odd amount of free width cannot be split evenly: 25 spare pixels leave 12 on one side and
    // 13 on the other.
    EXPECT_LE(std::abs(left - right), 1);
}

TEST(DialogScalingTest, UnnamedControlsCanBeLeftAlone) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 960));
    ScaledDialog dialog;
    const Control unnamed = ControlsOf(dialog)[6];
    const Control named = ControlsOf(dialog)[5];
    ASSERT_EQ(unnamed.id, 0);
    const LOGFONT designedFont = FontOf(unnamed.wnd);
    CDisplayScaler scaler(&dialog);
    CFont font;
    // The fifth argument is the one under test. With it set, the control with id 0 keeps its
    // rectangle and font, while kMaster in the same dialog still doubles its width.
    scaler.Arrange(false, 0, &font, false, true, false, false);
    EXPECT_EQ(ControlsOf(dialog)[6].rect, unnamed.rect);
    EXPECT_EQ(FontOf(unnamed.wnd).lfHeight, designedFont.lfHeight);
    EXPECT_EQ(ControlsOf(dialog)[5].rect.Width(), 2 * named.rect.Width()) << "named ones scale";
}

TEST(DialogScalingTest, TheLayoutCodeDecidesScalingPlacingAndTheScreen) {
    testkit::ScopedSuite suite;
    const MonitorLayout one = MonitorLayout::Single(1280, 960);
    const MonitorLayout two = MonitorLayout::Several({{0, 0, 1280, 960}, {1280, 0, 2560, 960}});
    enum class Where { Centred, CentredOnSecond, Origin };
    // scaled says whether the size doubles and where names the expected top left corner. The two
    // are independent: with code 0 a dialog that keeps its designed size is still centred. always
    // overrides the normal display setting.
    struct Case {
        const char* name;
        MonitorLayout layout;
        bool normalDisplay;
        int code;
        bool forceStandard;
        bool always;
        bool scaled;
        Where where;
    };
    const Case cases[] = {
        {"in place", one, false, 0, false, false, true, Where::Centred},
        {"-1 is in place too", one, false, -1, false, false, true, Where::Centred},
        {"normal display keeps the design", one, true, 0, false, false, false, Where::Centred},
        {"always scales even then", one, true, 0, false, true, true, Where::Centred},
        {"forced standard keeps the design", one, false, 0, true, false, false, Where::Centred},
        {"1 to 9 scale at the origin", one, false, 3, false, false, true, Where::Origin},
        {"21 on one screen acts as 11", one, false, 21, false, false, true, Where::Origin},
        {"20 on two screens goes to the second", two, false, 20, false, false, true, Where::CentredOnSecond},
        {"50 only scales", one, false, 50, false, false, true, Where::Origin},
        {"14 is neither centred nor moved", one, false, 14, false, false, true, Where::Origin},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        // Written for every row, false included, since an earlier row may have stored true. It has
        // to precede the scaler, whose constructor reads the flag.
        SetInterfaceFlag(NormalDisplayValueName, c.normalDisplay);
        ScaledDialog dialog;
        // Moves the dialog off its designed position at (0, 0), so that the rows expecting the
        // origin prove that Arrange put it there.
        dialog.MoveWindow(100, 100, WindowRectOf(dialog).Width(), WindowRectOf(dialog).Height());
        const CRect before = WindowRectOf(dialog);
        CDisplayScaler scaler(&dialog);
        CFont font;
        scaler.Arrange(false, c.code, &font, false, false, c.forceStandard, c.always);
        const CRect after = WindowRectOf(dialog);
        const int k = c.scaled ? 2 : 1;
        EXPECT_EQ(after.Size(), CSize(k * before.Width(), k * before.Height())) << c.name;
        const CPoint centred((1280 - after.Width()) / 2, (960 - after.Height()) / 2);
        switch (c.where) {
            case Where::Centred: EXPECT_EQ(after.TopLeft(), centred) << c.name; break;
            // The second screen has the same size and starts at x = 1280, so a dialog 400 pixels
            // wide goes to 440 on the first screen and to 1720 on the second.
            case Where::CentredOnSecond: EXPECT_EQ(after.TopLeft(), centred + CPoint(1280, 0)) << c.name; break;
            case Where::Origin: EXPECT_EQ(after.TopLeft(), CPoint(0, 0)) << c.name; break;
        }
    }
}

TEST(DialogScalingTest, FillingTheWorkArea) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 1000, 40));  // the work area is 1280 x 960
    ScaledDialog dialog;
    const CRect before = WindowRectOf(dialog);
    CDisplayScaler scaler(&dialog);
    CFont font;
    // With code -8 and a false first argument the dialog doubles and goes to the corner of the
    // work area without being centred.
    scaler.Arrange(false, -8, &font, false, false, false, false);
    EXPECT_EQ(WindowRectOf(dialog), CRect(0, 0, 2 * before.Width(), 2 * before.Height()));
    EXPECT_EQ(FontOf(dialog.GetDlgItem(kGain)).lfHeight, 24) << "8 x 2 x 1.5";
    EXPECT_EQ(FontOf(dialog.GetDlgItem(kGain)).lfWeight, 500);

    ScaledDialog full;
    CDisplayScaler fullScaler(&full);
    // A true first argument takes the size from the work area instead of the design: the full
    // width of 1280, and a height one pixel short of 960.
    fullScaler.Arrange(true, -8, &font, false, false, false, false);
    EXPECT_EQ(WindowRectOf(full), CRect(0, 0, 1280, 959));
}

TEST(DialogScalingTest, ControlFontsGoByFaceAndTheBoldControlsKeepTheBoldOne) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 960));
    struct Case {
        const char* face;
        bool editGetsRegular;
    };
    const Case cases[] = {{"MS Shell Dlg", true}, {"Tahoma", false}};
    for (const auto& c : cases) {
        ScaledDialog dialog;
        CDisplayScaler scaler(&dialog);
        CFont bold;
        CFont regular;
        scaler.ArrangeWithFonts(false, 0, &bold, &regular, c.face);
        const LOGFONT b = FontOf(dialog.GetDlgItem(kMaster));
        // The product is 43.2 and the fraction is dropped; in the same way 32.4 becomes 32 for the
        // regular font below.
        EXPECT_EQ(b.lfHeight, 43) << c.face << ": 12 x 2 x 1.8";
        EXPECT_EQ(b.lfWeight, FW_BOLD) << c.face;
        EXPECT_STREQ(b.lfFaceName, "") << c.face;
        const LOGFONT edit = FontOf(dialog.GetDlgItem(kGain));
        if (c.editGetsRegular) {
            EXPECT_EQ(edit.lfHeight, 32) << c.face << ": 9 x 2 x 1.8";
            EXPECT_EQ(edit.lfWeight, FW_NORMAL) << c.face;
            EXPECT_STREQ(edit.lfFaceName, "Segoe UI") << c.face;
        } else {
            // The face passed in is not the dialog's own, so the edit box gets the bold font too,
            // with the same height as kMaster.
            EXPECT_EQ(edit.lfHeight, 43) << c.face;
        }
        const CRect w = WindowRectOf(dialog);
        EXPECT_EQ(w.TopLeft(), CPoint((1280 - w.Width()) / 2, (960 - w.Height()) / 2)) << c.face;
    }
}

TEST(DialogScalingTest, TwoFontsForTheWholeScreenLeaveTheBoldControlsInPlace) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 960));
    ScaledDialog dialog;
    const std::vector<Control> designed = ControlsOf(dialog);
    CDisplayScaler scaler(&dialog);
    CFont bold;
    CFont regular;
    scaler.ArrangeWithFonts(false, -2, &bold, &regular, "MS Shell Dlg");
    // The product is 28.8, cut to 28. Both fonts are read directly here, and further down through
    // the controls that received them.
    EXPECT_EQ(DescriptionOf(regular).lfHeight, 28) << "14.4 x 2";
    EXPECT_EQ(DescriptionOf(bold).lfHeight, 38) << "19 x 2";
    const std::vector<Control> scaled = ControlsOf(dialog);
    // Only the rectangle stays as designed: the next check shows that the control still receives
    // the enlarged bold font.
    EXPECT_EQ(scaled[5].rect, designed[5].rect) << "the bold control keeps its place";
    EXPECT_EQ(FontOf(scaled[5].wnd).lfHeight, 38);
    EXPECT_EQ(FontOf(scaled[2].wnd).lfHeight, 28);
    EXPECT_EQ(scaled[2].rect.Width(), 2 * designed[2].rect.Width());
    const CRect w = WindowRectOf(dialog);
    EXPECT_EQ(w.TopLeft(), CPoint((1280 - w.Width()) / 2, (960 - w.Height()) / 2)) << "centred at the end";
}
