// Saving and loading the mix setup. The engine saves the record in the background after every
// change and synchronously when the suite shuts down, and a store load stops the engine's loop
// while it reads, checks and converts the file. A save is held to 4 ms, a few times what it
// takes today; a load, which holds up the engine's work pass, to a third of the quarter frame the
// pass runs in (8.33 ms at 30 frames a second), so that the loop misses no frame for it.

#include <benchmark/benchmark.h>

#include "testkit/main/BenchGoal.h"
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/MixSetupRecord.h"

using korvane::MixSetupFile;
using korvane::MixSetupRecord;
namespace fs = std::filesystem;

namespace {

constexpr const char* kStore = "C:\\Korvane\\default.rcl";

// A suite root of its own with the program folder in it.
class BenchRoot {
public:
    BenchRoot() {
        std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        m_root = pattern;
        ::setenv("KORVANE_ROOT", m_root.c_str(), 1);
        fs::create_directories(m_root / "C" / "Korvane");
    }
    ~BenchRoot() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

private:
    fs::path m_root;
};

// A record with links and gangs in use, so the checks on reading have work to do.
std::unique_ptr<MixSetupRecord> BusyRecord() {
    auto record = MixSetupRecord::CreateNew();
    for (int s = 0; s + 1 < 64; s += 2) {
        record->linkRingsA[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(s + 1);
        record->linkRingsA[static_cast<std::size_t>(s + 1)] = static_cast<std::int16_t>(s);
    }
    for (int leader = 0; leader < 60; leader += 6) {
        auto& row = record->gangMaps[static_cast<std::size_t>(leader)];
        row[static_cast<std::size_t>(leader)] = static_cast<std::int16_t>(leader + 1);
        for (int m = leader + 1; m < leader + 5; ++m) row[static_cast<std::size_t>(m)] = static_cast<std::int16_t>(m + 1);
        row[static_cast<std::size_t>(leader + 5)] = -1;
        for (int m = leader + 1; m <= leader + 5; ++m) record->gangIndex[static_cast<std::size_t>(m)] = leader;
    }
    return record;
}

constexpr double kQuarterFrameMs = 1000.0 / 30 / 4;

benchmark::Counter shareOfQuarterFrame() {
    return benchmark::Counter(kQuarterFrameMs / 1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void serialiseAndWrite(benchmark::State& state) {
    BenchRoot root;
    const auto record = BusyRecord();
    for (auto _ : state) {
        if (!MixSetupFile::Write(kStore, *record)) state.SkipWithError("the write failed");
    }
    state.counters["share_of_quarter_frame"] = shareOfQuarterFrame();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(MixSetupRecord::kSize));
}
BENCHMARK(serialiseAndWrite)->UseRealTime()->Unit(benchmark::kMillisecond);

void readAndCheck(benchmark::State& state) {
    BenchRoot root;
    if (!MixSetupFile::Write(kStore, *BusyRecord())) std::abort();
    for (auto _ : state) {
        auto record = MixSetupRecord::CreateNew();
        const auto result = MixSetupFile::Read(kStore, *record);
        if (result.outcome != MixSetupFile::Outcome::Taken) state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(record->CheckLoaded());
        record->Migrate(result.fileVersion, true);
        benchmark::DoNotOptimize(record.get());
    }
    state.counters["share_of_quarter_frame"] = shareOfQuarterFrame();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(MixSetupRecord::kSize));
}
BENCHMARK(readAndCheck)->UseRealTime()->Unit(benchmark::kMillisecond);

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"serialiseAndWrite", "save a mix setup", nullptr, "ms", BenchGoal::Bound::AtMost, 4},
    {"readAndCheck", "load and check a mix setup, a third of the quarter frame", nullptr, "ms",
     BenchGoal::Bound::AtMost, kQuarterFrameMs / 3},
});

}  // namespace
