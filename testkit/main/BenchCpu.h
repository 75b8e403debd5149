#pragma once
// Processor time for benchmarks that judge a program's own threads: the whole process's, and
// that of the process's threads whose names begin with a prefix (the engine's "MainAss", a HUI
// port's "Hui..."), so that a double's or the measuring thread's work is not charged to them.

#include <string_view>

namespace korvane::testkit {

// Seconds of processor time this process has used.
double ProcessCpuSeconds();
// Seconds of processor time used by this process's live threads whose names begin with prefix;
// 0 when there is none.
double ThreadsCpuSeconds(std::string_view prefix);
// The number of this process's live threads whose names begin with prefix.
int ThreadsNamed(std::string_view prefix);

}  // namespace korvane::testkit
