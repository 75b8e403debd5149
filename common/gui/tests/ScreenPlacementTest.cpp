/*
 * Tests how CScreenPlacement sees the screens and how it moves, fits, saves and restores window
 * rectangles on them. Each test installs an invented monitor layout, then asks a placement object,
 * with or without a window handle, and compares rectangles worked out by hand. Two real monitors
 * and one double-wide desktop split into halves are both treated as two screens. Saved positions
 * pass through the registry as a screen number and a corner relative to that screen, so tests that
 * save or restore keep a ScopedSuite alive around the registry calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "GuiTestSupport.h"
#include "common/registry/RegCU.h"
#include "common/registry/RegLM.h"
#include "common/names/RegistryNames.h"
#include "common/gui/DisplaySettingsNames.h"
#include "common/gui/ScreenPlacement.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::test::InstalledLayout;
using korvane::test::MakePopup;
using korvane::test::SetInterfaceFlag;
using korvane::test::WindowRectOf;

namespace {

// The empty rectangle serves both as the answer for a screen that was not found and as an input
// that SavePosition refuses.
const RECT kNone{};

// The layout is taken by value, so a table can derive several taskbar cases from one base layout
// without changing it.
MonitorLayout WithTaskbar(MonitorLayout layout, UINT state, UINT edge, RECT rect) {
    layout.taskbar = {state, edge, rect};
    return layout;
}

// The size is not part of a saved position; restoring uses the window's own. The order is monitor,
// top, left, so {1, 100, 9000} in a table means top 100 and left 9000.
struct SavedPosition {
    int monitor = 0;
    std::int32_t top = 0;
    std::int32_t left = 0;
};

SavedPosition ReadSaved(std::string_view key, const std::string& name) {
    // The name is joined to the key with no separator added here, and WriteSaved builds its path
    // the same way, so both meet the same entry.
    const std::string path = std::string(key) + name;
    SavedPosition saved;
    const CRegCU registry;
    // The results of the reads are not checked; 0 is the fallback, so a test should expect a value
    // other than 0 where it has to prove that something was stored.
    registry.ReadInt(path, ScreenLocationMonitorValueName, saved.monitor, 0);
    registry.ReadLong(path, ScreenLocationTopValueName, saved.top, 0);
    registry.ReadLong(path, ScreenLocationLeftValueName, saved.left, 0);
    return saved;
}

void WriteSaved(std::string_view key, const std::string& name, const SavedPosition& saved) {
    const std::string path = std::string(key) + name;
    const CRegCU registry;
    // A failed ASSERT ends this helper but not the test that called it.
    ASSERT_TRUE(registry.WriteInt(path, ScreenLocationMonitorValueName, saved.monitor));
    ASSERT_TRUE(registry.WriteLong(path, ScreenLocationTopValueName, saved.top));
    ASSERT_TRUE(registry.WriteLong(path, ScreenLocationLeftValueName, saved.left));
}

}  // namespace

TEST(ScreenPlacementTest, TheScreensGiveTheDisplayModeAndTheTwoScreenRectangles) {
    struct Case {
        const char* name;
        MonitorLayout layout;
        bool severalScreens;
        RECT primary;
        RECT second;
        RECT desktop;
    };
    // One wide monitor counts as two halves by its ratio: 2048 / 1024 = 2 does, 1950 / 1000 = 1.95
    // does not, and neither does 3840 / 1080, about 3.56. With two screens the desktop rectangle
    // has the size of the smaller one, moved to the origin: 1280 x 1024 beside 1024 x 768 gives
    // {0, 0, 1024, 768}. If the second monitor is not found, both the second and the desktop
    // rectangle stay empty, though several screens are still reported.
    const Case cases[] = {
        {"1920 x 1080", MonitorLayout::Single(1920, 1080), false, {0, 0, 1920, 1080}, {0, 0, 1920, 1080},
         {0, 0, 1920, 1080}},
        {"3840 x 1080 is too wide for two halves", MonitorLayout::Single(3840, 1080), false, {0, 0, 3840, 1080},
         {0, 0, 3840, 1080}, {0, 0, 3840, 1080}},
        {"a ratio of exactly 1.95", MonitorLayout::Single(1950, 1000), false, {0, 0, 1950, 1000},
         {0, 0, 1950, 1000}, {0, 0, 1950, 1000}},
        {"2048 x 1024 is two halves", MonitorLayout::DoubleWide(1024, 1024), true, {0, 0, 1024, 1024},
         {1024, 0, 2048, 1024}, {0, 0, 1024, 1024}},
        {"a narrower monitor on the right", MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2304, 768}}), true,
         {0, 0, 1280, 1024}, {1280, 0, 2304, 768}, {0, 0, 1024, 768}},
        {"a narrower monitor on the left", MonitorLayout::Several({{0, 0, 1280, 1024}, {-1024, 0, 0, 768}}), true,
         {0, 0, 1280, 1024}, {-1024, 0, 0, 768}, {0, 0, 1024, 768}},
        {"a lower monitor below", MonitorLayout::Several({{0, 0, 1024, 768}, {0, 768, 800, 1368}}), true,
         {0, 0, 1024, 768}, {0, 768, 800, 1368}, {0, 0, 800, 600}},
        {"a wider monitor above", MonitorLayout::Several({{0, 0, 1024, 768}, {0, -1024, 1280, 0}}), true,
         {0, 0, 1024, 768}, {0, -1024, 1280, 0}, {0, 0, 1024, 768}},
        {"a monitor above, across the primary's left edge",
         MonitorLayout::Several({{0, 0, 1280, 1024}, {-500, -768, 524, 0}}), true, {0, 0, 1280, 1024},
         {-500, -768, 524, 0}, {0, 0, 1024, 768}},
        {"a monitor no probe reaches", MonitorLayout::Several({{0, 0, 1024, 768}, {5000, 0, 6024, 768}}), true,
         {0, 0, 1024, 768}, kNone, kNone},
    };
    for (const auto& c : cases) {
        // The layout is installed before the placement object is made and outlives it, as the
        // locals are destroyed in reverse order.
        InstalledLayout installed(c.layout);
        CScreenPlacement placement;
        EXPECT_EQ(placement.DetectDisplayMode(), c.severalScreens) << c.name;
        EXPECT_EQ(placement.GetPrimaryRect(), c.primary) << c.name;
        EXPECT_EQ(placement.GetSecondMonitorRect(), c.second) << c.name;
        EXPECT_EQ(placement.GetDesktopRect(), c.desktop) << c.name;
        EXPECT_EQ(placement.GetMonitorRect(false), c.primary) << c.name << ": no window, the primary";
    }
}

TEST(ScreenPlacementTest, TheSingleScreenChoiceCountsOnlyWhereThereAreTwoScreens) {
    testkit::ScopedSuite suite;
    ASSERT_TRUE(CRegLM().WriteBool(ScreenOrientationKey, SingleScreenValueName, true));
    struct Case {
        MonitorLayout layout;
        bool chosen;
        bool single;
    };
    // With one monitor the answer is true even when the choice is off; with two monitors the
    // choice decides.
    const Case cases[] = {
        {MonitorLayout::Single(1280, 1024), false, true},
        {MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}), true, true},
        {MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}), false, false},
        {MonitorLayout::DoubleWide(1024, 1024), false, false},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        // The value is written anew for each case, so no case depends on the one before.
        ASSERT_TRUE(CRegLM().WriteBool(ScreenOrientationKey, SingleScreenValueName, c.chosen));
        EXPECT_EQ(CScreenPlacement().IsSingleScreen(), c.single) << c.chosen;
    }
}

TEST(ScreenPlacementTest, TheMiddleOfADoubleWideDesktopBelongsToTheSecondHalf) {
    InstalledLayout installed(MonitorLayout::DoubleWide(1024, 1024));
    const CScreenPlacement placement;
    // The halves meet at x = 1024, and the centre decides: (1000 + 1048) / 2 = 1024 already lies
    // in the second half, while one pixel further left gives 1023 and the first.
    EXPECT_FALSE(placement.IsOnPrimary(RECT{1000, 0, 1048, 100})) << "centre 1024";
    EXPECT_TRUE(placement.IsOnPrimary(RECT{999, 0, 1047, 100})) << "centre 1023";
}

TEST(ScreenPlacementTest, MappingBetweenScreensKeepsThePlaceRelativeToTheScreensCorner) {
    InstalledLayout installed(MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}));
    const CScreenPlacement placement;
    struct Case {
        const char* name;
        RECT rect;
        RECT onPrimary;
    };
    // A rectangle counts as being on the primary if it sticks out by no more than 2 pixels at the
    // left and top or 1 at the right and bottom. Anything else is taken to be on the second screen
    // and is shifted by that screen's corner, here (1280, 0): left -3 becomes -1283, and 1380
    // becomes 100. The top is unchanged because both screens start at y = 0.
    const Case cases[] = {
        {"2 pixels out at the top-left, 1 past the bottom-right", {-2, -2, 1281, 1025}, {-2, -2, 1281, 1025}},
        {"3 pixels out on the left", {-3, 0, 100, 100}, {-1283, 0, -1180, 100}},
        {"3 pixels out at the top", {0, -3, 100, 100}, {-1280, -3, -1180, 100}},
        {"2 pixels past the right", {1000, 0, 1282, 100}, {-280, 0, 2, 100}},
        {"on the second screen", {1380, 100, 1780, 400}, {100, 100, 500, 400}},
    };
    for (const auto& c : cases) EXPECT_EQ(placement.MapToPrimary(c.rect), c.onPrimary) << c.name;
    // The way back adds the same corner: 100 + 1280 = 1380.
    EXPECT_EQ(placement.MapToSecond(RECT{100, 100, 500, 400}), (RECT{1380, 100, 1780, 400}));
    EXPECT_EQ(placement.MapToSecond(RECT{1378, 100, 1780, 400}), (RECT{1378, 100, 1780, 400}))
        << "already on the second screen";
}

TEST(ScreenPlacementTest, OnlyAnAlwaysOnTopTaskbarThatCountsShrinksARectangle) {
    const RECT screen{0, 0, 1280, 1024};
    struct Case {
        const char* name;
        MonitorLayout layout;
        RECT expected;
    };
    // Both bases have two screens, but wide is a single monitor of 2048 x 1024 whose halves are
    // 1024 wide.
    const MonitorLayout two = MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}});
    const MonitorLayout wide = MonitorLayout::DoubleWide(1024, 1024);
    // The rectangle loses the taskbar's thickness at the matching edge, whether or not the two
    // overlap. A bar 60 wide at x = 1988 takes the right edge from 1280 to 1220, and a 40 high bar
    // on the second monitor takes the bottom from 1024 to 984. With two screens, a bar that lies
    // wholly on the first one does not count.
    const Case cases[] = {
        {"bottom", MonitorLayout::Single(1280, 1024, 40), {0, 0, 1280, 984}},
        {"top", WithTaskbar(MonitorLayout::Single(1280, 1024), ABS_ALWAYSONTOP, ABE_TOP, {0, 0, 1280, 30}),
         {0, 30, 1280, 1024}},
        {"left", WithTaskbar(MonitorLayout::Single(1280, 1024), ABS_ALWAYSONTOP, ABE_LEFT, {0, 0, 60, 1024}),
         {60, 0, 1280, 1024}},
        {"right", WithTaskbar(MonitorLayout::Single(1280, 1024), ABS_ALWAYSONTOP, ABE_RIGHT, {1220, 0, 1280, 1024}),
         {0, 0, 1220, 1024}},
        {"auto-hide", WithTaskbar(MonitorLayout::Single(1280, 1024), ABS_AUTOHIDE, ABE_BOTTOM, {0, 984, 1280, 1024}),
         screen},
        {"no taskbar", MonitorLayout::Single(1280, 1024), screen},
        {"two monitors, taskbar on the primary", WithTaskbar(two, ABS_ALWAYSONTOP, ABE_BOTTOM, {0, 984, 1280, 1024}),
         screen},
        {"two monitors, taskbar on the second",
         WithTaskbar(two, ABS_ALWAYSONTOP, ABE_BOTTOM, {1280, 984, 2560, 1024}), {0, 0, 1280, 984}},
        {"double-wide, bottom", WithTaskbar(wide, ABS_ALWAYSONTOP, ABE_BOTTOM, {0, 984, 2048, 1024}),
         {0, 0, 1280, 984}},
        {"double-wide, left edge of the left half",
         WithTaskbar(wide, ABS_ALWAYSONTOP, ABE_LEFT, {0, 0, 60, 1024}), screen},
        {"double-wide, right edge of the right half",
         WithTaskbar(wide, ABS_ALWAYSONTOP, ABE_RIGHT, {1988, 0, 2048, 1024}), {0, 0, 1220, 1024}},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        EXPECT_EQ(CScreenPlacement().ExcludeTaskbar(screen), c.expected) << c.name;
    }
}

TEST(ScreenPlacementTest, FittingClampsOrCentresOnTheNearestMonitorWithoutResizing) {
    // The 40 pixel taskbar ends the primary's work area at 984, which matters only in the cases
    // that pass FitWorkArea.
    InstalledLayout installed(MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}, 40));
    const CScreenPlacement placement;
    struct Case {
        const char* name;
        RECT rect;
        UINT flags;
        RECT expected;
    };
    // Clamping moves the rectangle and keeps its size: 400 x 300 past the second screen ends at
    // 2560 and 1024, so it starts at 2160 and 724. Centring a 400 x 300 rectangle gives (1280 -
    // 400) / 2 = 440 and (1024 - 300) / 2 = 362, or (984 - 300) / 2 = 342 in the work area. A
    // rectangle 1500 wide cannot fit into 1280, so its left edge wins and the right one runs over.
    const Case cases[] = {
        {"inside stays", {100, 100, 500, 400}, 0, {100, 100, 500, 400}},
        {"past the left and top", {-300, -50, 100, 250}, 0, {0, 0, 400, 300}},
        {"past the second screen's right and bottom", {2400, 900, 2800, 1200}, 0, {2160, 724, 2560, 1024}},
        {"onto the work area", {100, 900, 500, 1000}, CScreenPlacement::FitWorkArea, {100, 884, 500, 984}},
        {"centred", {10, 10, 410, 310}, CScreenPlacement::FitCentre, {440, 362, 840, 662}},
        {"centred in the work area", {10, 10, 410, 310},
         CScreenPlacement::FitCentre | CScreenPlacement::FitWorkArea, {440, 342, 840, 642}},
        {"wider than the screen starts at its left", {-100, 0, 1400, 100}, 0, {0, 0, 1500, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(placement.FitRectToMonitor(c.rect, c.flags), c.expected) << c.name;
}

TEST(ScreenPlacementTest, PlacingCentresOnThePrimaryOrTheLeftHalfKeepingTheSize) {
    struct Case {
        const char* name;
        MonitorLayout layout;
        RECT window;
        RECT expected;
    };
    // The centring sums follow the target: 984 high above the taskbar gives a top of 342, and a
    // half 1024 wide gives a left of (1024 - 400) / 2 = 312. A window 1200 wide is larger than the
    // half, so it starts at 0 and reaches into the other half.
    const Case cases[] = {
        {"one screen, clear of the taskbar", MonitorLayout::Single(1280, 1024, 40), {5, 5, 405, 305},
         {440, 342, 840, 642}},
        {"two monitors, from the second", MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}),
         {1500, 10, 1900, 310}, {440, 362, 840, 662}},
        {"double-wide: the left half", MonitorLayout::DoubleWide(1024, 1024), {1500, 10, 1900, 310},
         {312, 362, 712, 662}},
        {"double-wide: wider than the half", MonitorLayout::DoubleWide(1024, 1024), {1500, 10, 2700, 310},
         {0, 362, 1200, 662}},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        auto wnd = MakePopup(c.window);
        // The window is moved itself, so the result is read back from the window and not from the
        // placement object.
        EXPECT_TRUE(CScreenPlacement(wnd->m_hWnd).PlaceWindow()) << c.name;
        EXPECT_EQ(WindowRectOf(*wnd), c.expected) << c.name;
    }
    EXPECT_FALSE(CScreenPlacement().PlaceWindow()) << "no window";
}

TEST(ScreenPlacementTest, MovingToTheOtherScreenNeedsTwoScreens) {
    {
        InstalledLayout installed(MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}));
        auto wnd = MakePopup({100, 50, 500, 350});
        // One placement object makes both moves, so the direction has to come from where the
        // window is at the time of the call and not from where it was at construction.
        CScreenPlacement placement(wnd->m_hWnd);
        EXPECT_TRUE(placement.MoveToOtherScreen());
        EXPECT_EQ(WindowRectOf(*wnd), (RECT{1380, 50, 1780, 350}));
        EXPECT_TRUE(placement.MoveToOtherScreen());
        EXPECT_EQ(WindowRectOf(*wnd), (RECT{100, 50, 500, 350})) << "and back";
    }
    {
        InstalledLayout installed(MonitorLayout::DoubleWide(1024, 1024));
        auto wnd = MakePopup({100, 50, 500, 350});
        EXPECT_TRUE(CScreenPlacement(wnd->m_hWnd).MoveToOtherScreen());
        // On a double-wide desktop the shift is the width of a half: 100 + 1024 = 1124.
        EXPECT_EQ(WindowRectOf(*wnd), (RECT{1124, 50, 1524, 350}));
    }
    {
        InstalledLayout installed(MonitorLayout::Single(1280, 1024));
        auto wnd = MakePopup({100, 50, 500, 350});
        EXPECT_FALSE(CScreenPlacement(wnd->m_hWnd).MoveToOtherScreen());
        // A refused move must also leave the window where it was, so the return value alone is not
        // enough.
        EXPECT_EQ(WindowRectOf(*wnd), (RECT{100, 50, 500, 350}));
    }
}

TEST(ScreenPlacementTest, SavingWritesNothingUnlessAsked) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 1024));
    struct Case {
        const char* name;
        bool saveScreen;
        RECT rect;
        const char* window;
    };
    // Each case breaks one condition for saving and keeps the others met, so a refusal can be
    // traced to that condition.
    const Case cases[] = {
        {"SaveScreen off", false, {10, 20, 110, 120}, "Mixer"},
        {"an all-zero rectangle", true, kNone, "Mixer"},
        {"no name", true, {10, 20, 110, 120}, ""},
    };
    for (const auto& c : cases) {
        SetInterfaceFlag(SaveScreenValueName, c.saveScreen);
        EXPECT_FALSE(CScreenPlacement().SavePosition(c.window, c.rect, false)) << c.name;
        // Both location keys are checked, since a write under either of them would count as
        // saving.
        EXPECT_FALSE(CRegCU().KeyExists(std::string(LargeDisplayLocationKey) + c.window)) << c.name;
        EXPECT_FALSE(CRegCU().KeyExists(std::string(StandardDisplayLocationKey) + c.window)) << c.name;
    }
    // The same refusal is checked for the call that takes its rectangle from a real window, with
    // saving switched on.
    auto wnd = MakePopup({10, 20, 110, 120});
    SetInterfaceFlag(SaveScreenValueName, true);
    EXPECT_FALSE(CScreenPlacement(wnd->m_hWnd).SaveWindowPosition("", false)) << "no name";
    EXPECT_FALSE(CRegCU().ValueExists(LargeDisplayLocationKey, ScreenLocationMonitorValueName));
}

TEST(ScreenPlacementTest, APositionOnTheSecondScreenIsSavedAsOnThePrimaryAndRestoredThere) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}));
    SetInterfaceFlag(SaveScreenValueName, true);
    // The stored left is relative to the second screen: 1400 - 1280 = 120. The screen number 2
    // lets the restore add the 1280 again.
    EXPECT_TRUE(CScreenPlacement().SavePosition("Meters", RECT{1400, 200, 1800, 500}, false));
    const SavedPosition saved = ReadSaved(LargeDisplayLocationKey, "Meters");
    EXPECT_EQ(saved.monitor, 2);
    EXPECT_EQ(saved.left, 120);
    EXPECT_EQ(saved.top, 200);

    // The window starts elsewhere but with the saved size of 400 x 300, as the size is taken from
    // the window and not from the registry.
    auto wnd = MakePopup({0, 0, 400, 300});
    EXPECT_TRUE(CScreenPlacement(wnd->m_hWnd).RestorePosition("Meters", false));
    EXPECT_EQ(WindowRectOf(*wnd), (RECT{1400, 200, 1800, 500}));

    // Saving under the same name replaces the earlier entry. The rectangle is 300 high, so its top
    // is clamped to 1024 - 300 = 724, and the screen number goes back to 1.
    EXPECT_TRUE(CScreenPlacement().SavePosition("Meters", RECT{-100, 900, 300, 1200}, false));
    const SavedPosition clamped = ReadSaved(LargeDisplayLocationKey, "Meters");
    EXPECT_EQ(clamped.monitor, 1);
    EXPECT_EQ(clamped.left, 0) << "clamped onto the primary before it is stored";
    EXPECT_EQ(clamped.top, 724);
}

TEST(ScreenPlacementTest, TheNormalDisplayChoiceOrTheForceFlagPicksTheStandardKey) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 1024));
    SetInterfaceFlag(SaveScreenValueName, true);
    struct Case {
        bool normalDisplay;
        bool force;
        std::string_view key;
        std::string_view otherKey;
    };
    // Either the setting or the force argument is enough to select the standard key; the large key
    // is used when both are off.
    const Case cases[] = {
        {false, false, LargeDisplayLocationKey, StandardDisplayLocationKey},
        {true, false, StandardDisplayLocationKey, LargeDisplayLocationKey},
        {false, true, StandardDisplayLocationKey, LargeDisplayLocationKey},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a name of its own, so the check that the other key is empty cannot be
        // upset by what an earlier case stored there.
        const std::string name = "Window" + std::to_string(++n);
        SetInterfaceFlag(NormalDisplayValueName, c.normalDisplay);
        EXPECT_TRUE(CScreenPlacement().SavePosition(name, RECT{30, 40, 130, 140}, c.force));
        EXPECT_EQ(ReadSaved(c.key, name).left, 30) << name;
        EXPECT_FALSE(CRegCU().KeyExists(std::string(c.otherKey) + name)) << name;

        // The window starts far from the saved corner, so ending at (30, 40) proves that the
        // restore read the key that was just written.
        auto wnd = MakePopup({500, 500, 600, 600});
        EXPECT_TRUE(CScreenPlacement(wnd->m_hWnd).RestorePosition(name, c.force)) << name;
        EXPECT_EQ(WindowRectOf(*wnd).TopLeft(), CPoint(30, 40)) << name;
    }
}

TEST(ScreenPlacementTest, RestoringBringsAPositionOffTheScreensBack) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}));
    struct Case {
        const char* name;
        SavedPosition saved;
        RECT expected;
    };
    // The window is 400 x 300, so a clamp at the far corner ends at 2560 - 400 = 2160 and 1024 -
    // 300 = 724. The value 2147483000 is only 647 below the 32-bit limit, where a sum such as left
    // plus right would overflow. In the last case the corner is first moved to the second screen,
    // 300 + 1280 = 1580, and only then is the top clamped.
    const Case cases[] = {
        {"right of every screen", {1, 100, 9000}, {2160, 100, 2560, 400}},
        {"above and left", {1, -700, -900}, {0, 0, 400, 300}},
        {"far beyond any number of pixels", {1, 2147483000, 2147483000}, {2160, 724, 2560, 1024}},
        {"far before", {1, -2147483000, -2147483000}, {0, 0, 400, 300}},
        {"second screen, saved past the primary's bottom", {2, 5000, 300}, {1580, 724, 1980, 1024}},
    };
    for (const auto& c : cases) {
        // The entry is written directly because SavePosition would clamp such a position before
        // storing it.
        WriteSaved(LargeDisplayLocationKey, "Lost", c.saved);
        // A fresh window per case starts every restore from the same place and size.
        auto wnd = MakePopup({10, 10, 410, 310});
        EXPECT_TRUE(CScreenPlacement(wnd->m_hWnd).RestorePosition("Lost", false)) << c.name;
        EXPECT_EQ(WindowRectOf(*wnd), c.expected) << c.name;
    }
}

TEST(ScreenPlacementTest, RestoringWithoutASavedPositionCentresTheWindow) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 1024));
    auto wnd = MakePopup({10, 10, 410, 310});
    // The answer false means that nothing was found, yet the window has still been moved: it is
    // centred at (1280 - 400) / 2 = 440 and (1024 - 300) / 2 = 362.
    EXPECT_FALSE(CScreenPlacement(wnd->m_hWnd).RestorePosition("Never saved", false));
    EXPECT_EQ(WindowRectOf(*wnd), (RECT{440, 362, 840, 662}));
}

TEST(ScreenPlacementTest, ASecondScreenPositionOnAPcThatHasBecomeSingleScreenIsOnlyClamped) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::Single(1280, 1024));
    // The entry names screen 2 with top 200 and left 1100. With one screen no corner is added;
    // 1100 + 400 would pass 1280, so the left becomes 880 and the top stays 200.
    WriteSaved(LargeDisplayLocationKey, "Meters", {2, 200, 1100});
    auto wnd = MakePopup({10, 10, 410, 310});
    EXPECT_TRUE(CScreenPlacement(wnd->m_hWnd).RestorePosition("Meters", false));
    EXPECT_EQ(WindowRectOf(*wnd), (RECT{880, 200, 1280, 500}));
}

TEST(ScreenPlacementTest, SavingAWindowsPositionClampsTheWindowFirst) {
    testkit::ScopedSuite suite;
    InstalledLayout installed(MonitorLayout::DoubleWide(1024, 1024));
    // The window hangs over the desktop's right and bottom edges, 2048 and 1024, so a clamp would
    // show in its rectangle.
    auto wnd = MakePopup({1900, 900, 2100, 1100});
    // The setting is looked at before the window is touched, so with saving off there is no side
    // effect at all.
    SetInterfaceFlag(SaveScreenValueName, false);
    EXPECT_FALSE(CScreenPlacement(wnd->m_hWnd).SaveWindowPosition("Status", false));
    EXPECT_EQ(WindowRectOf(*wnd), (RECT{1900, 900, 2100, 1100})) << "not even clamped";

    SetInterfaceFlag(SaveScreenValueName, true);
    EXPECT_TRUE(CScreenPlacement(wnd->m_hWnd).SaveWindowPosition("Status", false));
    // The window is 200 x 200, so it ends up at 2048 - 200 = 1848 and 1024 - 200 = 824. The left
    // is then stored relative to the right half, 1848 - 1024 = 824, which equals the top only by
    // chance.
    EXPECT_EQ(WindowRectOf(*wnd), (RECT{1848, 824, 2048, 1024}));
    const SavedPosition saved = ReadSaved(LargeDisplayLocationKey, "Status");
    EXPECT_EQ(saved.monitor, 2) << "the right half";
    EXPECT_EQ(saved.left, 824);
    EXPECT_EQ(saved.top, 824);
}
