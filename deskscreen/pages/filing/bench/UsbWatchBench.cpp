// The filing page's USB watch: every second, on the GUI thread, it looks for the stick (the
// kernel's mount table and the removable flags) to enable the USB button or close the stick's
// view. A desktop with many mounts and the stick last is held to a five-hundredth of that
// second (a few times what it takes today), so the watch never makes the screen stutter.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/system/UsbDrive.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;

constexpr double kWatchPeriodMs = 1000.0;

const bool kGoals = testkit::AddBenchGoals({
    {"BM_UsbWatchFindsTheStick", "the stick found among 60 mounts", nullptr, "ms", testkit::BenchGoal::Bound::AtMost,
     kWatchPeriodMs / 500},
});

void BM_UsbWatchFindsTheStick(benchmark::State& state) {
    testkit::ScopedSuite suite;
    const auto root = suite.root();
    const auto stick = root / "media" / "STICK";
    std::filesystem::create_directories(stick);
    std::ofstream mounts(root / "mounts");
    for (int i = 0; i < 59; ++i) {
        const std::string disk = "vd" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i);
        std::filesystem::create_directories(root / "sys" / disk);
        std::ofstream(root / "sys" / disk / "removable") << "0\n";
        mounts << "/dev/" << disk << " /mnt/fixed" << i << " ext4 rw 0 0\n";
    }
    std::filesystem::create_directories(root / "sys" / "sdz1");
    std::ofstream(root / "sys" / "sdz1" / "removable") << "1\n";
    mounts << "/dev/sdz1 " << stick.string() << " vfat rw 0 0\n";
    mounts.close();
    platform::UsbDrive::setSources({root / "mounts", root / "sys"});
    for (auto _ : state) {
        const char letter = platform::UsbDrive::driveLetter();
        if (letter == '\0') state.SkipWithError("the stick was not found");
        benchmark::DoNotOptimize(letter);
    }
    platform::UsbDrive::setSources({});
}
BENCHMARK(BM_UsbWatchFindsTheStick)->Unit(benchmark::kMillisecond);

}  // namespace
