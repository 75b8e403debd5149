// One service tick's worth of redraws against DeskScreen's 10 ms service tick: an LCD value
// over its cached background, a knob frame change and a row of page-button state changes, on
// the real widgets in a real (offscreen) window. The goal is a twentieth of the tick.

#include <benchmark/benchmark.h>

#include <QWidget>

#include <array>
#include <memory>

#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/IsiLcdDisplay.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "framework/windows/WindowRegistry.h"
#include "testkit/main/BenchApplication.h"
#include "testkit/main/BenchGoal.h"

using namespace korvane;

namespace {

// Within a few times what the redraws cost today (about 130 us), a twentieth of the tick.
constexpr double kGoalUs = 10'000.0 / 20;

QWidget* WidgetOf(const CWnd& wnd) {
    auto* wd = detail::WindowRegistry::Find(wnd.m_hWnd);
    return wd != nullptr ? wd->widget : nullptr;
}

struct Page {
    CWnd window;
    CIsiLcdDisplay lcd;
    CStaticEQKnob knob;
    std::array<CStaticBitmapButton, 8> buttons;

    Page() {
        res::RegisterDeskScreenResources();
        window.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 200, nullptr, nullptr);
        lcd.SetDigits(2, 0, FALSE);
        lcd.SetColours(RGB(0, 190, 0), 0, static_cast<COLORREF>(-1));
        lcd.SetGloss(50, FALSE);
        lcd.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 60), &window, 1);
        knob.Configure(61, res::kEqStripOffset, res::IDB_EQ_STRIP_FIRST, res::IDB_EQ_STRIP_LAST, "",
                       WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(100, 10, 168, 79), &window, FALSE, 2);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            buttons[i].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP,
                              CRect(10 + static_cast<int>(i) * 60, 100, 65 + static_cast<int>(i) * 60, 119), &window,
                              static_cast<UINT>(10 + i));
            buttons[i].LoadBitmaps(res::IDB_YES, res::IDB_YES_PRESSED, res::IDB_OK, res::IDB_OK_PRESSED);
        }
        WidgetOf(window)->repaint();
    }
};

void BM_ServiceTickRedraws(benchmark::State& state) {
    testkit::BenchApplication();
    Page page;
    int tick = 0;
    for (auto _ : state) {
        page.lcd.SetValue(tick % 100);
        page.knob.SetPosition(tick % 256);
        for (std::size_t i = 0; i < page.buttons.size(); ++i) page.buttons[i].SetCheck(((tick + i) & 1) != 0);
        // Paint exactly what changed, as the tick's invalidations ask. A grab renders the widget
        // whether or not a screen shows it (and costs a pixmap more than a paint on screen).
        benchmark::DoNotOptimize(WidgetOf(page.lcd)->grab());
        benchmark::DoNotOptimize(WidgetOf(page.knob)->grab());
        for (auto& b : page.buttons) benchmark::DoNotOptimize(WidgetOf(b)->grab());
        ++tick;
    }
}
BENCHMARK(BM_ServiceTickRedraws)->Unit(benchmark::kMicrosecond);

using testkit::BenchGoal;
const bool kGoals = testkit::AddBenchGoals({
    {"BM_ServiceTickRedraws", "redraws of one service tick (LCD, knob, 8 buttons)", nullptr, "us",
     BenchGoal::Bound::AtMost, kGoalUs},
});

}  // namespace
