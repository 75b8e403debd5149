/*
 * Checks the parts of the display scaler that need no full dialog: the colour scheme shared by the
 * whole process, the scale factors with the sizes and rectangles derived from them, and the fonts
 * it creates. Monitor layouts are installed for one case at a time, and many scalers are built on
 * a null window because the factors depend on the screen alone unless clamping to content is asked
 * for. The scheme is static and its colours load once, so the tests about loading run as child
 * roles in a fresh process and report through their exit code. Interface flags have to be stored
 * before a scaler is constructed, since the constructor reads the normal display setting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "GuiTestSupport.h"
#include "common/registry/RegCU.h"
#include "common/registry/RegLM.h"
#include "common/gui/DisplayScaler.h"
#include "common/gui/DisplaySettingsNames.h"
#include "framework/controls/Static.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::test::InstalledLayout;
using korvane::test::MakePopup;
using korvane::test::SetInterfaceFlag;

namespace {

// A failed read is recorded as a test failure but does not stop the test; the caller then compares
// whatever lf holds.
LOGFONT DescriptionOf(const CFont& font) {
    LOGFONT lf;
    EXPECT_NE(font.GetLogFont(&lf), 0);
    return lf;
}

// A scheme unlike the defaults in every value.
ColourScheme ChangedScheme() {
    // bLoaded is left as constructed, so a test that needs the scheme to count as loaded has to
    // set it afterwards.
    ColourScheme s;
    s.bNormalDisplay = true;
    s.bClassicStyle = false;
    s.crBackground = RGB(1, 2, 3);
    s.crForeground = RGB(4, 5, 6);
    s.crButtonTextOK = RGB(7, 8, 9);
    s.crButtonBackOK = RGB(10, 11, 12);
    s.crButtonTextCancel = RGB(13, 14, 15);
    s.crButtonBackCancel = RGB(16, 17, 18);
    s.crButtonTextExit = RGB(19, 20, 21);
    s.crButtonBackExit = RGB(22, 23, 24);
    s.crButtonTextHelp = RGB(25, 26, 27);
    s.crButtonBackHelp = RGB(28, 29, 30);
    return s;
}

// A bit per value that differs.
int Differences(const ColourScheme& a, const ColourScheme& b) {
    // The position in this list is the bit number: a scheme that differs only in crBackground,
    // entry 2, gives 4, and equal schemes give 0. A new value needs an entry here and a higher
    // loop bound below. bLoaded is deliberately outside the comparison, so a loaded and an
    // unloaded scheme can be equal.
    const bool same[] = {
        a.bNormalDisplay == b.bNormalDisplay,         a.bClassicStyle == b.bClassicStyle,
        a.crBackground == b.crBackground,             a.crForeground == b.crForeground,
        a.crButtonTextOK == b.crButtonTextOK,         a.crButtonBackOK == b.crButtonBackOK,
        a.crButtonTextCancel == b.crButtonTextCancel, a.crButtonBackCancel == b.crButtonBackCancel,
        a.crButtonTextExit == b.crButtonTextExit,     a.crButtonBackExit == b.crButtonBackExit,
        a.crButtonTextHelp == b.crButtonTextHelp,     a.crButtonBackHelp == b.crButtonBackHelp,
    };
    int bits = 0;
    for (int i = 0; i < 12; ++i)
        if (!same[i]) bits |= 1 << i;
    return bits;
}

}  // namespace

// --- The colour scheme (process-wide: the parts about the first load run in a process of their own)

KORVANE_CHILD_ROLE(scheme_before_and_after_the_first_load) {
    // Each nonzero return value marks the step that failed, and 0 means success. The parent test
    // sees nothing but this number. A freshly constructed scheme serves as the reference for the
    // state before any load.
    const ColourScheme defaults;
    if (!CDisplayScaler::IsNormalDisplay()) return 1;
    if (Differences(CDisplayScaler::s_ColourScheme, defaults) != 0) return 2;
    // Constructing the first scaler loads the scheme. With no settings stored, the normal display
    // flag is the one value that changes, from true to false, and the colours keep their defaults.
    CDisplayScaler scaler(nullptr);
    if (CDisplayScaler::IsNormalDisplay()) return 3;
    ColourScheme expected = defaults;
    expected.bNormalDisplay = false;
    return Differences(CDisplayScaler::s_ColourScheme, expected) == 0 ? 0 : 4;
}

TEST(DisplayScalerTest, TheNormalDisplayHoldsUntilTheFirstScalerLoadsTheScheme) {
    testkit::ScopedSuite suite;
    // The child process has not built a scaler yet, whereas in this process another test may
    // already have loaded or replaced the static scheme.
    testkit::ChildProcess child("scheme_before_and_after_the_first_load");
    EXPECT_EQ(child.wait(), 0);
}

KORVANE_CHILD_ROLE(scheme_read_once) {
    {
        // The scaler is destroyed at the end of this block, so the checks that follow show that
        // the loaded colours belong to the process and not to the object that loaded them.
        CDisplayScaler first(nullptr);
    }
    if (CDisplayScaler::GetButtonBackColour(CDisplayScaler::HelpButton) != RGB(1, 1, 1)) return 1;
    if (CDisplayScaler::s_ColourScheme.crBackground != RGB(2, 2, 2)) return 2;
    if (CDisplayScaler::IsNormalDisplay()) return 3;
    const CRegCU user;
    // All three stored values change after the first load. The second scaler must pick up the flag
    // and ignore both colours, which is why the old RGB(1, 1, 1) and RGB(2, 2, 2) are expected
    // again.
    user.WriteDword(InterfaceSettingsKey, ButtonBackHelpValueName, RGB(9, 9, 9));
    CRegLM().WriteDword(DisplayColoursKey, BackgroundColourValueName, RGB(8, 8, 8));
    user.WriteBool(InterfaceSettingsKey, NormalDisplayValueName, true);
    CDisplayScaler second(nullptr);
    if (CDisplayScaler::GetButtonBackColour(CDisplayScaler::HelpButton) != RGB(1, 1, 1)) return 4;
    if (CDisplayScaler::s_ColourScheme.crBackground != RGB(2, 2, 2)) return 5;
    return CDisplayScaler::IsNormalDisplay() ? 0 : 6;
}

TEST(DisplayScalerTest, ColoursAreReadOncePerProcessAndTheNormalDisplayByEveryScaler) {
    testkit::ScopedSuite suite;
    // Stored before the child starts, because its first scaler reads them. The help button colour
    // lies under the user's key and the background under the machine's, so both sources are
    // covered.
    ASSERT_TRUE(CRegCU().WriteDword(InterfaceSettingsKey, ButtonBackHelpValueName, RGB(1, 1, 1)));
    ASSERT_TRUE(CRegLM().WriteDword(DisplayColoursKey, BackgroundColourValueName, RGB(2, 2, 2)));
    testkit::ChildProcess child("scheme_read_once");
    EXPECT_EQ(child.wait(), 0);
}

TEST(DisplayScalerTest, AScalerNeverWritesTheSchemeBack) {
    testkit::ScopedSuite suite;
    {
        CDisplayScaler scaler(nullptr);
        CDisplayScaler::s_ColourScheme = ChangedScheme();
        // Assigning the whole scheme also replaced bLoaded. Setting it again means the scaler is
        // destroyed while the scheme is both loaded and changed.
        CDisplayScaler::s_ColourScheme.bLoaded = true;
    }
    // Runs after the block so that the destructor has finished; a key created by it would show up
    // here.
    EXPECT_FALSE(CRegCU().KeyExists(InterfaceSettingsKey)) << "the scheme is only read";
    EXPECT_FALSE(CRegLM().KeyExists(DisplayColoursKey));
}

TEST(DisplayScalerTest, ButtonColoursByKindFallBackToOk) {
    // The colour getters are static and read this scheme directly. No scaler is constructed in
    // this test, so nothing loads over the values set here.
    CDisplayScaler::s_ColourScheme = ChangedScheme();
    struct Case {
        int kind;
        COLORREF text;
        COLORREF back;
    };
    // The last two rows use kinds outside the four known ones, one above and one below, and both
    // get the OK button's colours.
    const Case cases[] = {
        {CDisplayScaler::OkButton, RGB(7, 8, 9), RGB(10, 11, 12)},
        {CDisplayScaler::CancelButton, RGB(13, 14, 15), RGB(16, 17, 18)},
        {CDisplayScaler::ExitButton, RGB(19, 20, 21), RGB(22, 23, 24)},
        {CDisplayScaler::HelpButton, RGB(25, 26, 27), RGB(28, 29, 30)},
        {7, RGB(7, 8, 9), RGB(10, 11, 12)},
        {-1, RGB(7, 8, 9), RGB(10, 11, 12)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDisplayScaler::GetButtonTextColour(c.kind), c.text) << c.kind;
        EXPECT_EQ(CDisplayScaler::GetButtonBackColour(c.kind), c.back) << c.kind;
    }
}

TEST(DisplayScalerTest, ColourButtonsFollowTheSettingAtEveryCall) {
    testkit::ScopedSuite suite;
    // Nothing is stored yet, so coloured buttons are on by default. The stored value switches them
    // off, hence true disables them. The changes take effect without constructing a scaler in
    // between.
    EXPECT_TRUE(CDisplayScaler::ColourButtonsEnabled());
    SetInterfaceFlag(ColourButtonOffValueName, true);
    EXPECT_FALSE(CDisplayScaler::ColourButtonsEnabled());
    SetInterfaceFlag(ColourButtonOffValueName, false);
    EXPECT_TRUE(CDisplayScaler::ColourButtonsEnabled());
}

// --- Factors and sizes

TEST(DisplayScalerTest, FactorsAreTheMonitorAreaOverTheDesign) {
    testkit::ScopedSuite suite;
    // The second monitor spans 1280 to 2304, so it is 1024 x 768.
    const MonitorLayout twoScreens = MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2304, 768}});
    struct Case {
        const char* name;
        MonitorLayout layout;
        bool useDesktop;
        double h;
        double v;
        int screenWidth;
    };
    // The design is 640 x 480 and the area excludes the taskbar: (1024 - 40) / 480 is 2.05. A 600
    // x 400 screen would give factors below 1 but is held at 1. With useDesktop set, the narrower
    // monitor decides: 1024 / 640 and 768 / 480 are both 1.6.
    const Case cases[] = {
        {"the design's own screen", MonitorLayout::Single(640, 480), false, 1.0, 1.0, 640},
        {"a screen narrower than the design", MonitorLayout::Single(600, 400), false, 1.0, 1.0, 600},
        {"1280 x 1024 with a 40-pixel taskbar", MonitorLayout::Single(1280, 1024, 40), false, 2.0, 984.0 / 480, 1280},
        {"1600 x 960", MonitorLayout::Single(1600, 960), false, 2.5, 2.0, 1600},
        {"two monitors, the primary", twoScreens, false, 2.0, 1024.0 / 480, 1280},
        {"two monitors, the narrower desktop", twoScreens, true, 1.6, 1.6, 1024},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        const CDisplayScaler scaler(nullptr, c.useDesktop);
        EXPECT_DOUBLE_EQ(scaler.HorizontalScale(0, false, 640), c.h) << c.name;
        EXPECT_DOUBLE_EQ(scaler.VerticalScale(0, false, 480), c.v) << c.name;
        EXPECT_EQ(scaler.GetScreenMetric(SM_CXFULLSCREEN), c.screenWidth) << c.name;
    }
    InstalledLayout installed(MonitorLayout::Single(1280, 960));
    // The reserved height is taken off the area before dividing: (960 - 96) / 480 = 1.8.
    EXPECT_DOUBLE_EQ(CDisplayScaler(nullptr).VerticalScale(96, false, 480), 1.8) << "a reserved height";
    EXPECT_DOUBLE_EQ(CDisplayScaler(nullptr).HorizontalScale(0, false, 320), 4.0) << "another design width";
}

TEST(DisplayScalerTest, SizesAndRectanglesScaleEachAxisByItsOwnFactor) {
    testkit::ScopedSuite suite;
    struct Case {
        const char* name;
        MonitorLayout layout;
        bool normalDisplay;
        SIZE size;
        SIZE sizeUnlessNormal;
        RECT rect;
    };
    // On 1000 x 600 the factors are 1.5625 and 1.25, so 40 becomes 62.5 and is cut to 62, and 25
    // becomes 31.25 and is cut to 31. In the normal display row ScaleSize still scales, while the
    // other methods keep the design. In the last row the height alone would give a factor of 2,
    // but a width of 640 switches scaling off on both axes.
    const Case cases[] = {
        {"1600 x 960", MonitorLayout::Single(1600, 960), false, {100, 50}, {100, 50}, {25, 20, 75, 60}},
        {"truncated toward zero", MonitorLayout::Single(1000, 600), false, {62, 31}, {62, 31}, {15, 12, 46, 37}},
        {"normal display", MonitorLayout::Single(1600, 960), true, {100, 50}, {40, 25}, {10, 10, 30, 30}},
        {"the design's own screen", MonitorLayout::Single(640, 960), false, {40, 25}, {40, 25}, {10, 10, 30, 30}},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        SetInterfaceFlag(NormalDisplayValueName, c.normalDisplay);
        const CDisplayScaler scaler(nullptr);
        EXPECT_EQ(scaler.ScaleSize(40, 25), CSize(c.size)) << c.name;
        EXPECT_EQ(scaler.ScaleSizeUnlessNormal(40, 25), CSize(c.sizeUnlessNormal)) << c.name;
        EXPECT_EQ(scaler.ScaleX(40), c.sizeUnlessNormal.cx) << c.name;
        EXPECT_EQ(scaler.ScaleY(25), c.sizeUnlessNormal.cy) << c.name;
        EXPECT_EQ(scaler.ScaleRect(10, 10, 30, 30), c.rect) << c.name;
    }
}

TEST(DisplayScalerTest, ThePresetRectangleIsForScreensFrom1024To1191Wide) {
    testkit::ScopedSuite suite;
    struct Case {
        int workWidth;  // maximised windows are 16 pixels wider
        RECT expected;
    };
    // With the 16 pixels added, 1008 and 1175 become 1024 and 1191, the two ends of the accepted
    // range. 1176 gives 1192, just past it, and 784 gives 800, well below. Outside the range the
    // rectangle is all zeros.
    const Case cases[] = {
        {1008, {50, 100, 700, 500}},
        {1175, {50, 100, 700, 500}},
        {1176, {}},
        {784, {}},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(MonitorLayout::Single(c.workWidth, 768));
        EXPECT_EQ(CDisplayScaler(nullptr).GetPresetRect(), c.expected) << c.workWidth;
    }
}

TEST(DisplayScalerTest, TheClampedFactorLeavesTheContentItsMargin) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 960));
    struct Case {
        const char* name;
        RECT child;
        double h;
        double v;
    };
    // The window is 300 x 200, so a factor of 2 makes it 600 x 400. Content must stay 14 pixels
    // smaller than that: a child 300 wide may grow by 586 / 300, about 1.95, while one 100 wide
    // could grow by 5.86 and keeps the screen's 2. Each axis is limited on its own.
    const Case cases[] = {
        {"room to spare", {100, 50, 200, 150}, 2.0, 2.0},
        {"content as wide as the window", {0, 50, 300, 150}, (600.0 - 14) / 300, 2.0},
        {"content as high as the window", {100, 0, 200, 200}, 2.0, (400.0 - 14) / 200},
    };
    for (const auto& c : cases) {
        auto window = MakePopup({0, 0, 300, 200});
        // Declared after the window so that it is destroyed first, while its parent still exists.
        CStatic child;
        ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, c.child, window.get(), 100));
        const CDisplayScaler scaler(window.get());
        EXPECT_DOUBLE_EQ(scaler.HorizontalScale(0, true, 640), c.h) << c.name;
        EXPECT_DOUBLE_EQ(scaler.VerticalScale(0, true, 480), c.v) << c.name;
        CRect content(c.child);
        // The window holds a single child, so the content rectangle is that child's rectangle,
        // moved by the two arguments.
        content.OffsetRect(5, 7);
        EXPECT_EQ(scaler.GetContentRect(5, 7), content) << c.name;
    }
    auto empty = MakePopup({0, 0, 300, 200});
    const CDisplayScaler scaler(empty.get());
    EXPECT_DOUBLE_EQ(scaler.HorizontalScale(0, true, 640), 2.0) << "no content to fit";
    // Without children, left and top hold the screen size and right and bottom hold 0. Callers
    // must expect such a rectangle, whose width and height are negative.
    EXPECT_EQ(scaler.GetContentRect(0, 0), (RECT{1280, 960, 0, 0})) << "inverted";
}

// --- Fonts

TEST(DisplayScalerTest, TheDialogFontGrowsWithTheScreen) {
    testkit::ScopedSuite suite;
    struct Case {
        const char* name;
        MonitorLayout layout;
        LONG height;
        LONG weight;
        LONG heightForScaleTwo;
    };
    // The last column asks for a scale of 2.0 on every screen and still differs, 26 on the two
    // smaller ones and 28 on the largest, so an explicit scale does not make the height
    // independent of the screen.
    const Case cases[] = {
        {"640 x 480", MonitorLayout::Single(640, 480), 12, 500, 26},
        {"800 x 600", MonitorLayout::Single(800, 600), 16, 500, 26},
        {"1280 x 1024 with a 40-pixel taskbar", MonitorLayout::Single(1280, 1024, 40), 29, 545, 28},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        const CDisplayScaler scaler(nullptr);
        CFont font;
        // The font object already holds another font, and the description has italic set.
        // CreateDialogFont must replace the first and clear the second instead of building on
        // them.
        font.CreatePointFont(90, "Arial");
        LOGFONT description;
        description.lfItalic = 1;
        scaler.CreateDialogFont(&font, &description);
        const LOGFONT lf = DescriptionOf(font);
        EXPECT_EQ(lf.lfHeight, c.height) << c.name;
        EXPECT_EQ(lf.lfWeight, c.weight) << c.name;
        EXPECT_EQ(lf.lfQuality, CLEARTYPE_NATURAL_QUALITY) << c.name;
        EXPECT_STREQ(lf.lfFaceName, "Segoe UI") << c.name;
        EXPECT_EQ(lf.lfItalic, 0) << c.name << ": the description starts cleared";
        // The caller's description is also an output: it ends up holding the values the font was
        // created with.
        EXPECT_EQ(description.lfHeight, c.height) << c.name;

        scaler.CreateFontForScale(&font, &description, 2.0);
        EXPECT_EQ(DescriptionOf(font).lfHeight, c.heightForScaleTwo) << c.name;
    }
}

TEST(DisplayScalerTest, AScaledFontKeepsItsSourceAndTakesTheScreensFactor) {
    testkit::ScopedSuite suite;
    struct Case {
        const char* name;
        MonitorLayout layout;
        bool normalDisplay;
        bool large;
        LOGFONT expected;  // height, width, weight and face
    };
    // Fills in just the four fields that the loop compares with the table; italic and quality are
    // checked against fixed values. The face is copied without a length check, so it has to fit
    // lfFaceName, which has room for 31 characters and the terminator.
    auto font = [](LONG height, LONG width, LONG weight, const char* face) {
        LOGFONT lf;
        lf.lfHeight = height;
        lf.lfWidth = width;
        lf.lfWeight = weight;
        std::strcpy(lf.lfFaceName, face);
        return lf;
    };
    // The step from 800 to 801 pixels lowers the height from 17 to 15 although the vertical factor
    // stays 1.25, so the width limit includes 800 itself. At 800 x 640 the vertical factor, 1.33,
    // exceeds the horizontal 1.25, and the font gets an explicit width of 6 instead of 0. The last
    // two rows keep the source's height and face but still turn bold.
    const Case cases[] = {
        {"exactly 800 wide", MonitorLayout::Single(800, 600), false, false, font(17, 0, 700, "Segoe UI")},
        {"801 wide", MonitorLayout::Single(801, 600), false, false, font(15, 0, 700, "Segoe UI")},
        {"large on 801", MonitorLayout::Single(801, 600), false, true, font(18, 0, 700, "Segoe UI")},
        {"taller than wide", MonitorLayout::Single(800, 640), false, false, font(18, 6, 700, "Segoe UI")},
        {"normal display", MonitorLayout::Single(800, 600), true, false, font(-11, 0, 700, "Arial")},
        {"the design's own screen", MonitorLayout::Single(640, 480), false, false, font(-11, 0, 700, "Arial")},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        SetInterfaceFlag(NormalDisplayValueName, c.normalDisplay);
        const CDisplayScaler scaler(nullptr);
        CFont source;
        // Italic is set and the weight is normal, so the checks can tell what is copied from the
        // source, italic, from what the call's bold argument overrides, the weight.
        source.CreateFont(-11, 0, 0, 0, FW_NORMAL, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        CFont target;
        scaler.CreateScaledFont(&source, &target, true, false, 0, c.large);
        const LOGFONT lf = DescriptionOf(target);
        EXPECT_EQ(lf.lfHeight, c.expected.lfHeight) << c.name;
        EXPECT_EQ(lf.lfWidth, c.expected.lfWidth) << c.name;
        EXPECT_EQ(lf.lfWeight, c.expected.lfWeight) << c.name;
        EXPECT_STREQ(lf.lfFaceName, c.expected.lfFaceName) << c.name;
        EXPECT_EQ(lf.lfItalic, 1) << c.name << ": the rest comes from the source";
        EXPECT_EQ(lf.lfQuality, CLEARTYPE_NATURAL_QUALITY) << c.name;
    }
    InstalledLayout installed(MonitorLayout::Single(1280, 960));
    SetInterfaceFlag(NormalDisplayValueName, false);
    const CDisplayScaler scaler(nullptr);
    CFont small;
    CFont large;
    // With no source font the height comes from a point size at 96 dots per inch: 8 x 96 / 72 is
    // 10.67, rounded to 11, and 12 points give 16. The screen's factor of 2 is not applied.
    scaler.CreateScaledFont(nullptr, &small, false, false, 0, false);
    scaler.CreateScaledFont(nullptr, &large, false, false, 0, true);
    EXPECT_EQ(DescriptionOf(small).lfHeight, -11) << "8 points";
    EXPECT_EQ(DescriptionOf(large).lfHeight, -16) << "12 points";
    EXPECT_STREQ(DescriptionOf(large).lfFaceName, "Segoe UI");
}

TEST(DisplayScalerTest, ScalingAFontMultipliesItsHeightByTheVerticalFactor) {
    testkit::ScopedSuite suite;
    struct Case {
        const char* name;
        MonitorLayout layout;
        bool normalDisplay;
        LONG scaled;
        LONG scaledUnlessNormal;
    };
    // The vertical factor is 2 in all three rows, 960 / 480, so -11 becomes -22 and keeps its
    // sign. A width of 640 stops both methods from scaling; the normal display setting stops only
    // ScaleFontUnlessNormal.
    const Case cases[] = {
        {"1280 x 960", MonitorLayout::Single(1280, 960), false, -22, -22},
        {"640 wide keeps the height", MonitorLayout::Single(640, 960), false, -11, -11},
        {"normal display", MonitorLayout::Single(1280, 960), true, -22, -11},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        SetInterfaceFlag(NormalDisplayValueName, c.normalDisplay);
        const CDisplayScaler scaler(nullptr);
        CFont font;
        font.CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        scaler.ScaleFont(&font);
        EXPECT_EQ(DescriptionOf(font).lfHeight, c.scaled) << c.name;
        EXPECT_EQ(DescriptionOf(font).lfWeight, FW_BOLD) << c.name;
        EXPECT_STREQ(DescriptionOf(font).lfFaceName, "Arial") << c.name;
        // ScaleFont replaces the font in place, so the second method gets a new one; reusing the
        // first would start from -22 instead of -11.
        CFont other;
        other.CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        scaler.ScaleFontUnlessNormal(&other);
        EXPECT_EQ(DescriptionOf(other).lfHeight, c.scaledUnlessNormal) << c.name;
    }
}
