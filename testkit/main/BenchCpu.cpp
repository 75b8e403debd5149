#include "testkit/main/BenchCpu.h"

#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvane::testkit {

namespace {

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; }

// Calls visit(tid) for every live thread of this process whose name begins with prefix.
template <typename Visit>
void ForThreadsNamed(std::string_view prefix, Visit visit) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) != 0) continue;
        visit(std::stoi(task.path().filename().string()));
    }
}

}  // namespace

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return Seconds(now);
}

double ThreadsCpuSeconds(std::string_view prefix) {
    double total = 0;
    ForThreadsNamed(prefix, [&total](int tid) {
        // A thread's processor-time clock, as the kernel numbers it from the thread id.
        const clockid_t clock = (~static_cast<clockid_t>(tid) << 3) | 6;
        timespec now{};
        if (clock_gettime(clock, &now) == 0) total += Seconds(now);
    });
    return total;
}

int ThreadsNamed(std::string_view prefix) {
    int count = 0;
    ForThreadsNamed(prefix, [&count](int) { ++count; });
    return count;
}

}  // namespace korvane::testkit
