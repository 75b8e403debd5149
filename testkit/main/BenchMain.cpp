// The main of every benchmark program: Google Benchmark's run, each figure judged against its
// goal (BenchGoal.h) as it is reported; exit code 1 when one was missed. A goal whose benchmark
// the run selected but never reported (no benchmark of that name), and a benchmark without a
// goal, count as missed.

#include <benchmark/benchmark.h>
#include <regex.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testkit/fixtures/ChildProcess.h"
#include "testkit/main/BenchGoal.h"

namespace korvane::testkit {

namespace {

std::vector<BenchGoal>& Goals() {
    static std::vector<BenchGoal> goals;
    return goals;
}

// The stand-in goal of a benchmark that declared none.
const BenchGoal& NoGoal() {
    static const BenchGoal none{"", "no goal set", nullptr, "", BenchGoal::Bound::AtMost, NAN};
    return none;
}

struct Verdict {
    std::string run;
    const BenchGoal* goal;
    double value;
    bool met;
};

std::optional<double> SecondsPer(const std::string& unit) {
    if (unit == "ns") return 1e-9;
    if (unit == "us") return 1e-6;
    if (unit == "ms") return 1e-3;
    if (unit == "s") return 1.0;
    return std::nullopt;
}

std::string Number(double value) {
    char text[32];
    const double magnitude = std::fabs(value);
    std::snprintf(text, sizeof text, magnitude >= 100 || value == 0 ? "%.0f" : magnitude >= 1 ? "%.2f" : "%.3g", value);
    return text;
}

std::string Limit(const BenchGoal& goal) {
    if (std::isnan(goal.limit)) return "none";
    return std::string(goal.bound == BenchGoal::Bound::AtMost ? "at most " : "at least ") + Number(goal.limit) + " " +
           goal.unit;
}

// The console reporter, plus a verdict line under every judged run.
class JudgingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            bool judged = false;
            for (const BenchGoal& goal : Goals()) {
                if (goal.benchmark != run.run_name.function_name) continue;
                judged = true;
                if (run.error_occurred) {
                    // A benchmark that could not measure has missed its goal.
                    GetOutputStream() << "    " << goal.figure << ": not measured (" << run.error_message
                                      << "), goal " << Limit(goal) << ": MISSED\n";
                    m_verdicts.push_back({run.benchmark_name(), &goal, NAN, false});
                } else {
                    Judge(run, goal);
                }
            }
            if (judged) m_judged.insert(run.run_name.function_name);
            if (!judged) {
                // A figure without a goal would judge nothing and be missing from ./bench's table.
                GetOutputStream() << "    " << run.benchmark_name() << ": no goal set: MISSED\n";
                m_verdicts.push_back({run.benchmark_name(), &NoGoal(), NAN, false});
            }
        }
    }

    // Goals whose benchmark the filter selects but that no run reported: a goal naming a
    // benchmark that does not exist (renamed, or misspelt) would otherwise never be judged.
    void ReportUnmatchedGoals(const std::string& filter) {
        for (const BenchGoal& goal : Goals()) {
            if (m_judged.count(goal.benchmark) != 0 || !Selects(filter, goal.benchmark)) continue;
            GetOutputStream() << "    " << goal.figure << ": no benchmark named " << goal.benchmark
                              << ", goal " << Limit(goal) << ": MISSED\n";
            m_verdicts.push_back({goal.benchmark + " (no such benchmark)", &goal, NAN, false});
        }
    }

    const std::vector<Verdict>& Verdicts() const { return m_verdicts; }

private:
    void Judge(const Run& run, const BenchGoal& goal) {
        std::optional<double> value;
        if (goal.counter == nullptr) {
            if (const auto seconds = SecondsPer(goal.unit)) {
                value = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) / *seconds;
            }
        } else if (const auto counter = run.counters.find(goal.counter); counter != run.counters.end()) {
            value = counter->second.value;
        }
        if (!value) {
            GetOutputStream() << "    " << goal.figure << ": not measured, goal " << Limit(goal) << ": MISSED\n";
            m_verdicts.push_back({run.benchmark_name(), &goal, NAN, false});
            return;
        }
        const bool met = goal.bound == BenchGoal::Bound::AtMost ? *value <= goal.limit : *value >= goal.limit;
        GetOutputStream() << "    " << goal.figure << ": " << Number(*value) << " " << goal.unit << ", goal "
                          << Limit(goal) << ": " << (met ? "met" : "MISSED") << "\n";
        m_verdicts.push_back({run.benchmark_name(), &goal, *value, met});
    }

    // Whether Google Benchmark's --benchmark_filter would run a benchmark of this name.
    static bool Selects(const std::string& filter, const std::string& name) {
        if (filter.empty() || filter == "all" || filter == ".") return true;
        const bool negative = filter.front() == '-';
        // A POSIX extended expression: the filters given (names, alternatives, anchors) read the
        // same as in the expressions Google Benchmark uses.
        regex_t expression;
        if (::regcomp(&expression, (negative ? filter.substr(1) : filter).c_str(), REG_EXTENDED | REG_NOSUB) != 0)
            return false;
        const bool found = ::regexec(&expression, name.c_str(), 0, nullptr, 0) == 0;
        ::regfree(&expression);
        return negative ? !found : found;
    }

    std::vector<Verdict> m_verdicts;
    std::set<std::string> m_judged;
};

}  // namespace

bool AddBenchGoals(std::initializer_list<BenchGoal> goals) {
    Goals().insert(Goals().end(), goals);
    return true;
}

}  // namespace korvane::testkit

int main(int argc, char** argv) {
    using namespace korvane::testkit;
    if (const auto code = ChildRoles::runIfChild(argc, argv)) return *code;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    JudgingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ReportUnmatchedGoals(benchmark::GetBenchmarkFilter());
    benchmark::Shutdown();

    bool missed = false;
    std::ofstream verdicts;
    if (const char* file = std::getenv("KORVANE_BENCH_VERDICTS")) verdicts.open(file, std::ios::app);
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    for (const Verdict& verdict : reporter.Verdicts()) {
        missed = missed || !verdict.met;
        // program, run, figure, value, unit, goal, verdict: one tab-separated line each
        verdicts << program << '\t' << verdict.run << '\t' << verdict.goal->figure << '\t' << Number(verdict.value)
                 << '\t' << verdict.goal->unit << '\t' << Limit(*verdict.goal) << '\t'
                 << (verdict.met ? "met" : "MISSED") << '\n';
    }
    return missed ? 1 : 0;
}
