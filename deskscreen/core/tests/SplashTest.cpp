// The start-up splash on the test's clock: its bar's length by the machine's uptime, its place,
// its picture and bar, and its end once the main window shows.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cstdlib>

#include "framework/windows/Monitors.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/core/Splash.h"
#include "deskscreen/core/SplashWnd.h"
#include "deskscreen/res/BitmapIds.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/Wnd.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;

class TestProgram : public CWinApp {
public:
    TestProgram() : CWinApp("DeskScreen") {}
};

// The application's main window, hidden until the test shows it.
class MainWindow : public CWnd {
public:
    // Created without WS_VISIBLE, so the splash has a main window to watch that does not show yet.
    MainWindow() {
        CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
    }
};

// QRgb holds red in its high colour byte and COLORREF in its lowest, so the channels are repacked
// one by one. Pure red is 0xFFFF0000 in the first and 0x000000FF in the second.
COLORREF PixelOf(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// The splash pointer doubles as the sign of an open splash: Start is given its address, and it is
// null again once the window has closed and the messages are pumped. Code that uses the splash
// after pumping has to look at it first.
class SplashTest : public ::testing::Test {
protected:
    // Two screens side by side: the splash may go to the second.
    SplashTest() {
        CMonitors::Install(MonitorLayout::Several({RECT{0, 0, 640, 480}, RECT{640, 0, 1280, 480}}));
        program.m_pMainWnd = &main;
    }
    ~SplashTest() override {
        // A splash still open goes with the test.
        if (splash != nullptr) {
            // Closed before the monitors are uninstalled and before the members go, because the
            // splash writes to the pointer in this fixture when it ends.
            splash->GetSplashWnd()->SendMessage(WM_CLOSE);
            test::Pump();
        }
        CMonitors::Uninstall();
    }

    CSplash* Start(int flags = 0) {
        return CSplash::Start(CSplash::PictureForConsoleType(0), CSplash::kDefaultDelayMs, flags, &splash);
    }

    testkit::ScopedSuite suite;
    testkit::ManualTime time{1000};
    TestProgram program;
    MainWindow main;
    CSplash* splash = nullptr;
};

// Without the registry value the limit is 100000 ms of uptime: 99999 gives 740 steps and 100000
// gives 240. The value replaces that limit in both directions: with 5000 an uptime of 6000 is
// already late, and with 300000 an uptime of 200000 is still early.
TEST_F(SplashTest, TheBarIsLongerSoonAfterTheMachineStarted) {
    const struct {
        std::uint64_t uptime;
        std::optional<std::uint32_t> vistaWait;
        int steps;
    } cases[] = {
        {1000, std::nullopt, 740}, {99999, std::nullopt, 740}, {100000, std::nullopt, 240},
        {3600000, std::nullopt, 240}, {4000, 5000, 740}, {6000, 5000, 240}, {200000, 300000, 740},
    };
    const CLocalMachineRegistryObject machine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uptime);
        // The cases share one suite registry, so a case without a value has to delete what an
        // earlier one may have written.
        if (c.vistaWait)
            machine.WriteDword(SuiteRegistryKey, "HUI Vista Wait", *c.vistaWait);
        else
            machine.DeleteValue(SuiteRegistryKey, "HUI Vista Wait");
        // The clock is set before Start because the length of the bar is settled when the splash
        // is made. It is set outright and not advanced, as the cases also go back, from 3600000 to
        // 4000.
        time.clock().set(c.uptime);
        ASSERT_NE(Start(), nullptr);
        ASSERT_EQ(splash->GetSplashWnd()->GetProgressEnd(), c.steps);
        int lower = -1;
        int upper = -1;
        splash->GetSplashWnd()->GetProgressBar().GetRange(lower, upper);
        EXPECT_EQ(upper, c.steps);
        splash->GetSplashWnd()->SendMessage(WM_CLOSE);
        test::Pump();
        // Must hold before the next round, which starts its splash into the same pointer.
        EXPECT_EQ(splash, nullptr);
    }
}

TEST_F(SplashTest, ItClosesOnceTheMainWindowIsVisible) {
    ASSERT_NE(Start(), nullptr);
    // Valid only while the splash is open; after the main window shows, only the splash pointer
    // may be looked at.
    CSplashWnd* window = splash->GetSplashWnd();
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(window->GetVersionText(), "Version 3.5  Build 51");
    // The bar creeps forward by one step every 50 ms while the main window stays hidden.
    test::AdvanceTimers(time, 75);
    for (int i = 0; i < 40; ++i) test::AdvanceTimers(time, 50);
    test::Pump();
    ASSERT_NE(splash, nullptr) << "closed before the main window showed";
    // The counter runs one ahead of the bar: at a counter of 41 the bar stands at 40.
    EXPECT_EQ(window->GetProgressBar().GetPos(), window->GetProgressCounter() - 1);
    // Forty rounds of 50 ms give at least 40 steps. The upper bound of 42 leaves room for the
    // start value and the 75 ms before the loop.
    EXPECT_GE(window->GetProgressCounter(), 40);
    EXPECT_LE(window->GetProgressCounter(), 42);

    main.ShowWindow(SW_SHOW);
    // Goes in small steps and stops at the first one that finds the splash gone.
    for (int elapsed = 0; elapsed <= 100 && splash != nullptr; elapsed += 10) {
        test::AdvanceTimers(time, 10);
        test::Pump();
    }
    EXPECT_EQ(splash, nullptr) << "still open 100 ms after the main window showed";
}

TEST_F(SplashTest, ItShowsItsPictureLinesAndBarOnTheOffsetScreen) {
    // Written before Start, since the splash is expected on the second screen from the moment it
    // opens. The offset of 640 is that screen's left edge.
    CLocalMachineRegistryObject().WriteInt("Software\\Zet Velk\\Korvane\\Display", "DualScreenOffset", 640);
    ASSERT_NE(Start(), nullptr);
    CSplashWnd* window = splash->GetSplashWnd();
    CRect placed;
    window->GetWindowRect(&placed);
    EXPECT_EQ(placed, CRect(640, 0, 1280, 480));

    // 300 rounds of 50 ms bring about 300 of the 740 steps, some 41 per cent. Of the 640 pixels
    // across, x = 100 lies well inside that part and x = 500 well beyond it.
    for (int i = 0; i < 300; ++i) test::AdvanceTimers(time, 50);
    const QImage picture = test::WidgetOf(*window)->grab().toImage();
    picture.save(QString::fromStdString((suite.root() / "splash.png").string()));
    // The suite's copy lies under the suite's own root; the variable names a folder for a second
    // one to look at after the run.
    if (const char* keep = std::getenv("KORVANE_KEEP_PICTURES")) picture.save(QString(keep) + "/splash.png");
    ASSERT_EQ(picture.size(), QSize(640, 480));
    // The bar (red for this console type) has reached a little beyond a third of 740 steps.
    const COLORREF bar = PixelOf(picture, 100, 468);
    // Accepts any strong red and not one exact colour.
    EXPECT_TRUE(GetRValue(bar) > 180 && GetGValue(bar) < 80 && GetBValue(bar) < 80) << std::hex << bar;
    EXPECT_EQ(PixelOf(picture, 500, 468), RGB(0, 0, 0));
    // The picture fills the window around them.
    EXPECT_NE(PixelOf(picture, 320, 200), RGB(0, 0, 0));
    // The status line is light text.
    bool text = false;
    // One pixel of exactly the text colour is enough. Smoothed edges of letters have other shades,
    // so the whole area of the line is searched.
    for (int x = 250; x < 400 && !text; ++x)
        for (int y = 438; y < 451 && !text; ++y) text = PixelOf(picture, x, y) == RGB(200, 200, 200);
    EXPECT_TRUE(text) << "no status text";
}

TEST_F(SplashTest, KeysAndClicksCloseItOnlyWhenAsked) {
    for (const int flags : {0, CSplashWnd::kCloseOnInput}) {
        SCOPED_TRACE(flags);
        ASSERT_NE(Start(flags), nullptr);
        QTest::keyClick(test::WidgetOf(*splash->GetSplashWnd()), Qt::Key_A);
        test::Pump();
        EXPECT_EQ(splash == nullptr, flags != 0);
        // With the flag the key has already closed the splash, so the click is tried only in the
        // round without it, where it must change nothing.
        if (splash != nullptr) {
            QTest::mouseClick(test::WidgetOf(*splash->GetSplashWnd()), Qt::LeftButton);
            test::Pump();
            EXPECT_NE(splash, nullptr);
        }
        // The round without the flag leaves its splash open, and it has to be gone before the next
        // Start.
        if (splash != nullptr) splash->GetSplashWnd()->SendMessage(WM_CLOSE);
        test::Pump();
    }
}

TEST_F(SplashTest, WithoutTheWaitFlagTheFirstTimerCloses) {
    ASSERT_NE(Start(CSplashWnd::kCloseAtFirstTimer), nullptr);
    // The main window is still hidden, so it is the flag that closes the splash. Without the flag
    // the splash stays open past the same 75 ms, as the test of the main window shows.
    test::AdvanceTimers(time, 75);
    test::Pump();
    EXPECT_EQ(splash, nullptr);
    EXPECT_EQ(CSplash::PictureForConsoleType(1), res::IDB_SPLASH_CONSOLE1);
    EXPECT_EQ(CSplash::PictureForConsoleType(2), res::IDB_SPLASH);
}

}  // namespace
