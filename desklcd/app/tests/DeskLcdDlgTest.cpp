// The logo window on the monitor sets a console PC has: where it goes, when it moves, that it
// hides without a second monitor, and that the program ends at once with one monitor.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "desklcd/app/DeskLcdDlg.h"
#include "desklcd/app/DeskLcdResources.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// The monitors a test installs, uninstalled with it.
class InstalledMonitors {
public:
    explicit InstalledMonitors(const MonitorLayout& layout) { CMonitors::Install(layout); }
    ~InstalledMonitors() { CMonitors::Uninstall(); }
};

struct PlacementCase {
    const char* name;
    MonitorLayout layout;
    std::optional<POINT> expected;
};

bool Same(const std::optional<POINT>& a, const std::optional<POINT>& b) {
    return a.has_value() == b.has_value() && (!a || (a->x == b->x && a->y == b->y));
}

std::string Text(const std::optional<POINT>& p) {
    return p ? "(" + std::to_string(p->x) + ", " + std::to_string(p->y) + ")" : "hidden";
}

TEST(DeskLcdPlacementTest, TheLogoGoesToTheTopLeftCornerOfTheFirstOtherMonitor) {
    const RECT primary{0, 0, 1920, 1080};
    const PlacementCase cases[] = {
        {"second to the right", MonitorLayout::Several({primary, RECT{1920, 0, 3840, 1080}}), POINT{1920, 0}},
        {"second to the left, same top", MonitorLayout::Several({primary, RECT{-1280, 0, 0, 1024}}), POINT{-1280, 0}},
        {"second below: its own top edge", MonitorLayout::Several({primary, RECT{0, 1080, 1920, 2160}}), POINT{0, 1080}},
        {"second right and lower", MonitorLayout::Several({primary, RECT{1920, 200, 2720, 800}}), POINT{1920, 200}},
        {"small console screen right", MonitorLayout::Several({primary, RECT{1920, 0, 2720, 480}}), POINT{1920, 0}},
        {"a monitor no probe point touches", MonitorLayout::Several({primary, RECT{1925, 500, 2000, 600}}),
         std::nullopt},
        {"three monitors: the first probed", MonitorLayout::Several({primary, RECT{-800, 0, 0, 600}, RECT{1920, 0, 2720, 600}}),
         POINT{-800, 0}},
        {"one double-wide desktop: its right half", MonitorLayout::DoubleWide(1024, 1024), POINT{1024, 0}},
        {"one ordinary monitor", MonitorLayout::Single(1920, 1080), std::nullopt},
    };
    for (const PlacementCase& c : cases) {
        const InstalledMonitors monitors(c.layout);
        const CScreenPlacement layout;
        const auto at = CDeskLcdDlg::Placement(layout);
        EXPECT_TRUE(Same(at, c.expected)) << c.name << ": " << Text(at) << " for " << Text(c.expected);
    }
}

class DeskLcdDlgTest : public ::testing::Test {
protected:
    DeskLcdDlgTest() { desklcd_res::RegisterDeskLcdResources(); }
    CRect WindowRect() const {
        CRect r;
        m_Dialog.GetWindowRect(&r);
        return r;
    }

    testkit::ScopedSuite m_Suite;
    testkit::ManualTime m_Time;
    std::optional<InstalledMonitors> m_Monitors;
    CDeskLcdDlg m_Dialog;
};

TEST_F(DeskLcdDlgTest, PlacesTheLogoAfter1msAndThenEvery2999ms) {
    m_Monitors.emplace(MonitorLayout::Several({RECT{0, 0, 1920, 1080}, RECT{1920, 0, 2720, 480}}));
    ASSERT_TRUE(m_Dialog.Create(CDeskLcdDlg::IDD));
    test::Pump();
    // The 1 ms asked for is held to the timers' shortest period, 10 ms.
    EXPECT_EQ(test::AdvanceTimers(m_Time, 10), 1) << "the first tick at once";
    EXPECT_TRUE(m_Dialog.IsWindowVisible());
    EXPECT_EQ(WindowRect(), CRect(1920, 0, 2240, 96));

    // The second monitor moves to the left: the logo follows at the next tick, 2999 ms later.
    m_Monitors.reset();
    m_Monitors.emplace(MonitorLayout::Several({RECT{0, 0, 1920, 1080}, RECT{-800, 0, 0, 480}}));
    EXPECT_EQ(test::AdvanceTimers(m_Time, 2998), 0);
    EXPECT_EQ(WindowRect(), CRect(1920, 0, 2240, 96));
    EXPECT_EQ(test::AdvanceTimers(m_Time, 1), 1);
    EXPECT_EQ(WindowRect(), CRect(-800, 0, -480, 96));

    // Unplugged: hidden instead of covering the main screen, and back when it returns.
    m_Monitors.reset();
    m_Monitors.emplace(MonitorLayout::Several({RECT{0, 0, 1920, 1080}}));
    EXPECT_EQ(test::AdvanceTimers(m_Time, 2999), 1);
    EXPECT_FALSE(m_Dialog.IsWindowVisible());
    m_Monitors.reset();
    m_Monitors.emplace(MonitorLayout::Several({RECT{0, 0, 1920, 1080}, RECT{0, 1080, 800, 1560}}));
    EXPECT_EQ(test::AdvanceTimers(m_Time, 2999), 1);
    EXPECT_TRUE(m_Dialog.IsWindowVisible());
    EXPECT_EQ(WindowRect(), CRect(0, 1080, 320, 1176));

    // The logo fills the window: its dark face and its amber rule.
    const QImage picture = test::WidgetOf(m_Dialog)->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(320, 96));
    EXPECT_LT(qGray(picture.pixel(5, 5)), 60);
    const QRgb rule = picture.pixel(200, 70);
    EXPECT_GT(qRed(rule), 200);
    EXPECT_LT(qBlue(rule), 100);
    m_Dialog.DestroyWindow();
}

TEST_F(DeskLcdDlgTest, FewerThanTwoMonitorsEndTheDialogAtItsStart) {
    m_Monitors.emplace(MonitorLayout::Single(1920, 1080));
    ASSERT_TRUE(m_Dialog.Create(CDeskLcdDlg::IDD));
    test::Pump();
    EXPECT_FALSE(m_Dialog.IsWindowVisible());
    EXPECT_EQ(test::AdvanceTimers(m_Time, 5000), 0) << "no tick ever comes";
    m_Dialog.DestroyWindow();
}

TEST(DeskLcdProgramTest, EndsAtOnceOnAComputerWithOneScreen) {
    testkit::ScopedSuite suite;
    // The offscreen display of the tests has one screen.
    testkit::RunningProgram program("DeskLcd");
    EXPECT_EQ(program.waitForExit(), 0);
    testkit::RunningProgram refused("DeskLcd", {"--bogus"});
    EXPECT_NE(refused.waitForExit(), 0);
}

}  // namespace
}  // namespace korvane
