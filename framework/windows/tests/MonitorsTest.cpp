/*
 * Checks that questions about screens are answered from an installed layout rather than from the
 * real display. Each test installs a MonitorLayout through a guard object and then asks for system
 * metrics, the monitor at a point or rectangle, work areas and the taskbar. The layout is shared
 * by the whole program, so one guard has to end before the next is made.
 */
#include <gtest/gtest.h>

#include "FrameworkTestSupport.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"

using namespace korvane;

namespace {
// Removes the layout in its destructor, so it does not leak into later tests even when a failed
// ASSERT leaves the test early.
struct InstalledLayout {
    explicit InstalledLayout(const MonitorLayout& layout) { CMonitors::Install(layout); }
    ~InstalledLayout() { CMonitors::Uninstall(); }
};

RECT WorkOf(HMONITOR monitor) {
    MONITORINFO info;
    EXPECT_TRUE(GetMonitorInfo(monitor, &info));
    return info.rcWork;
}
}  // namespace

TEST(MonitorsTest, SystemMetricsFollowTheInstalledLayout) {
    struct Case {
        const char* name;
        MonitorLayout layout;
        int monitors, screenWidth, screenHeight, virtualLeft, virtualWidth, virtualHeight, fullWidth;
    };
    // The double-wide layout is one monitor of 2 x 1024 = 2048 pixels. In the last case the
    // virtual screen starts at -1280, is 1280 + 1024 = 2304 wide and as high as the taller
    // monitor, 1024, while the plain screen size stays that of the primary, 1024x768.
    const Case cases[] = {
        {"single", MonitorLayout::Single(1280, 1024, 40), 1, 1280, 1024, 0, 1280, 1024, 1280},
        {"double-wide", MonitorLayout::DoubleWide(1024, 1024), 1, 2048, 1024, 0, 2048, 1024, 2048},
        {"two, second on the left", MonitorLayout::Several({RECT{0, 0, 1024, 768}, RECT{-1280, 0, 0, 1024}}), 2, 1024,
         768, -1280, 2304, 1024, 1024},
    };
    for (const auto& c : cases) {
        InstalledLayout installed(c.layout);
        EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), c.monitors) << c.name;
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.screenWidth) << c.name;
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.screenHeight) << c.name;
        EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), c.virtualLeft) << c.name;
        EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), c.virtualWidth) << c.name;
        EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), c.virtualHeight) << c.name;
        EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), c.fullWidth) << c.name;
    }
}

TEST(MonitorsTest, PointsAndRectanglesFindTheirMonitor) {
    InstalledLayout installed(MonitorLayout::Several({RECT{0, 0, 1024, 768}, RECT{1024, 0, 2048, 768}}, 30));
    // The primary monitor is the one that holds the origin, 0,0.
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
    const HMONITOR second = MonitorFromPoint(POINT{1500, 10}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(primary, second);
    struct Case {
        POINT point;
        DWORD flags;
        HMONITOR expected;
    };
    // Right and bottom edges are exclusive: x = 1023 is still on the first monitor and 1024
    // already on the second. The point at 3000 is on neither, so the flag alone decides between
    // null, the primary and the nearest.
    const Case cases[] = {
        {{1023, 767}, MONITOR_DEFAULTTONULL, primary},
        {{1024, 0}, MONITOR_DEFAULTTONULL, second},
        {{3000, 100}, MONITOR_DEFAULTTONULL, nullptr},
        {{3000, 100}, MONITOR_DEFAULTTOPRIMARY, primary},
        {{3000, 100}, MONITOR_DEFAULTTONEAREST, second},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MonitorFromPoint(c.point, c.flags), c.expected) << c.point.x << "," << c.point.y << " " << c.flags;
    // It covers 1024 - 900 = 124 columns of the first monitor and 1300 - 1024 = 276 of the second;
    // the larger share wins.
    const RECT straddling{900, 0, 1300, 100};  // mostly on the second screen
    EXPECT_EQ(MonitorFromRect(&straddling, MONITOR_DEFAULTTONULL), second);

    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfo(primary, &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    // The 30 pixels of the taskbar come off the primary monitor only: 768 - 30 = 738, while the
    // second keeps its full 768.
    EXPECT_EQ(WorkOf(primary).bottom, 738) << "the taskbar leaves the work area";
    EXPECT_EQ(WorkOf(second).bottom, 768);
    RECT work{};
    // The work area asked for this way is the primary monitor's, hence the same 738.
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.bottom, 738);
}

TEST(MonitorsTest, TheTaskbarIsReportedOnlyWhenThereIsOne) {
    {
        InstalledLayout installed(MonitorLayout::Single(800, 600, 40));
        EXPECT_EQ(SHAppBarMessage(ABM_GETSTATE, nullptr), ABS_ALWAYSONTOP);
        APPBARDATA bar;
        ASSERT_TRUE(SHAppBarMessage(ABM_GETTASKBARPOS, &bar));
        EXPECT_EQ(bar.uEdge, ABE_BOTTOM);
        // A taskbar 40 pixels high at the bottom of a 600-pixel screen begins at 600 - 40 = 560.
        EXPECT_EQ(bar.rc.top, 560);
        // The full-screen client height loses the caption as well as the taskbar.
        EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 560 - GetSystemMetrics(SM_CYCAPTION));
    }
    // Installed after the block above has ended, so the first guard's removal cannot take this
    // layout away.
    InstalledLayout installed(MonitorLayout::Single(800, 600));
    EXPECT_EQ(SHAppBarMessage(ABM_GETSTATE, nullptr), 0u);
    APPBARDATA bar;
    EXPECT_FALSE(SHAppBarMessage(ABM_GETTASKBARPOS, &bar));
}
