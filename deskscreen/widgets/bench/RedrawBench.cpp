// One service tick's worth of redraws against DeskScreen's 10 ms service tick: an LCD value
// over its cached background, a knob frame change and a row of page-button state changes. The
// goal is a tenth of the tick.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/IsiLcdDisplay.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "framework/windows/WindowRegistry.h"

using namespace korvane;

namespace {

constexpr double kServiceTickNs = 10'000'000.0;
constexpr double kGoal = 0.1;

QApplication& App() {
    static int argc = 1;
    static char name[] = "deskscreen-widgets-bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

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
    App();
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

// Prints the figure against its limit after the run.
class Verdict : public benchmark::ConsoleReporter {
public:
    bool missed = false;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const double ns = run.GetAdjustedRealTime() * 1000.0;  // microseconds to ns
            const double ratio = ns / kServiceTickNs;
            std::printf("%s: %.1f us per service tick's redraws = %.4f of the 10 ms tick (goal < %.2f): %s\n",
                        run.benchmark_name().c_str(), ns / 1000.0, ratio, kGoal, ratio < kGoal ? "PASS" : "FAIL");
            if (!(ratio < kGoal)) missed = true;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App();
    benchmark::Initialize(&argc, argv);
    Verdict reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // ./bench counts a program that ends with 1 as a missed goal.
    return reporter.missed ? 1 : 0;
}
