// Registry reads sit on every program's start-up path and in the settings pages, which read
// value after value, each through a freshly opened key. Figures: one open-and-read (held to
// 25 us) and one write as its caller pays for it, the commit being the store's writer's (100 us),
// each a few times what it takes today.

#include <benchmark/benchmark.h>

#include "testkit/main/BenchGoal.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/RegistryStore.h"

using namespace korvane::platform;
namespace fs = std::filesystem;

namespace {

struct TempStore {
    fs::path dir;
    std::unique_ptr<RegistryStore> store;

    TempStore() {
        std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        store = std::make_unique<RegistryStore>(dir / RegistryStore::kFileName, dir / "run");
    }
    ~TempStore() {
        store.reset();
        fs::remove_all(dir);
    }
};

constexpr const char* kKey = "Software\\ZETVELK\\Korvane";

benchmark::Counter shareOfOneMillisecond() {
    return benchmark::Counter(0.001, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void openAndReadValue(benchmark::State& state) {
    TempStore temp;
    const auto key = temp.store->createKey(Hive::LocalMachine, kKey).key;
    for (int i = 0; i < 200; ++i) key->setValue("Value" + std::to_string(i), RegistryValue::dword(i));
    // Read from the file, as a program does once its settings are there, not through pending changes.
    temp.store->flush();
    for (auto _ : state) {
        const auto opened = temp.store->openKey(Hive::LocalMachine, "SOFTWARE\\ZetVelk\\Korvane");
        benchmark::DoNotOptimize(opened->value("Value117"));
    }
    state.counters["share_of_1ms"] = shareOfOneMillisecond();
}
BENCHMARK(openAndReadValue);

void writeValue(benchmark::State& state) {
    TempStore temp;
    const auto key = temp.store->createKey(Hive::CurrentUser, kKey).key;
    std::uint32_t n = 0;
    for (auto _ : state) key->setValue("Counter", RegistryValue::dword(++n));
    state.counters["share_of_1ms"] = shareOfOneMillisecond();
}
BENCHMARK(writeValue);

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"openAndReadValue", "open a key and read a value", nullptr, "us", BenchGoal::Bound::AtMost, 25},
    {"writeValue", "write a value", nullptr, "us", BenchGoal::Bound::AtMost, 100},
});

}  // namespace
