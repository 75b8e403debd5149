// The program's wait for the computer's up-time before the main dialog, on the test's clock: how
// long it waits, that the GUI thread stays served meanwhile, and that a quit request ends it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

#include "deskscreen/core/DeskScreenApp.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"

namespace korvane {
namespace {

TEST(DeskScreenAppTest, TheUpTimeWaitLastsUntilTheComputerHasBeenUpLongEnough) {
    struct Case {
        std::uint64_t upMs;       // the computer's up-time at the start
        std::uint64_t minimumMs;  // "HUI Vista Wait"
        std::uint64_t waitedMs;
    };
    const Case cases[] = {
        {1000, CDeskScreenApp::kUptimeWaitDefaultMs, 99000},  // started right after boot
        {1005, 2000, 1000},                                    // in whole 10 ms steps
        {100000, 100000, 0},                                   // the value reached: no wait
        {250000, 100000, 0},                                   // started long after boot
        {1000, 0, 0},                                          // no wait configured
        // Beyond 32 bits of milliseconds (49.7 days up) the up-time still counts as long.
        {(std::uint64_t{1} << 32) + 5, 100000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.upMs << " " << c.minimumMs);
        testkit::ManualTime time(c.upMs);
        EXPECT_EQ(CDeskScreenApp::WaitForUptime(c.minimumMs), c.waitedMs);
        EXPECT_EQ(time.now(), c.upMs + c.waitedMs);
    }
}

TEST(DeskScreenAppTest, TheGuiThreadIsServedThroughoutTheWait) {
    testkit::ManualTime time(1000);
    // Work queued for the GUI thread that queues itself again each time it runs, noting when.
    std::vector<std::uint64_t> ranAt;
    std::function<void()> work = [&] {
        ranAt.push_back(time.now());
        if (time.now() < 2000) CGuiThread::Post(work);
    };
    CGuiThread::Post(work);
    EXPECT_EQ(CDeskScreenApp::WaitForUptime(2000), 1000u);
    ASSERT_FALSE(ranAt.empty());
    EXPECT_EQ(ranAt.front(), 1000u);
    EXPECT_GE(ranAt.back(), 1990u) << "still served at the wait's end";
    EXPECT_GE(ranAt.size(), 50u) << "served at (nearly) every 10 ms step, not only at the start";
    test::Pump();
}

TEST(DeskScreenAppTest, AQuitRequestEndsTheWaitAndStaysForTheMainLoop) {
    testkit::ManualTime time(1000);
    PostQuitMessage(0);
    EXPECT_EQ(CDeskScreenApp::WaitForUptime(CDeskScreenApp::kUptimeWaitDefaultMs), 0u);
    MSG msg{};
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the request is left for the dialog's loop";
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // The quit also ends every event loop this process starts later; a whole application loop
    // that ends at once clears that for the tests after this one.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace
}  // namespace korvane
