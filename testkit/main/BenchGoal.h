#pragma once
// The goal a benchmark's figure is held to. The main of every benchmark program
// (testkit/main/BenchMain.cpp) judges each run of a benchmark that has a goal: it prints the
// figure with its unit, its limit and the verdict, adds a line to the file named by
// $KORVANE_BENCH_VERDICTS (./bench prints its table of every figure from them), and the program
// ends with 1 when a goal was missed.
//
//   const bool kGoals = korvane::testkit::AddBenchGoals({
//       {"writeValue", "registry write", nullptr, "us", BenchGoal::Bound::AtMost, 1000},
//   });

#include <initializer_list>
#include <string>

namespace korvane::testkit {

struct BenchGoal {
    enum class Bound { AtMost, AtLeast };

    std::string benchmark;  // the benchmark's name: each of its runs (one per argument) is judged
    std::string figure;     // what it measures, in words
    // The counter that holds the figure; nullptr: the real time of one iteration, in the unit
    // ("ns", "us", "ms" or "s").
    const char* counter;
    std::string unit;
    Bound bound;
    double limit;
};

// For a namespace-scope constant of the benchmark's file; returns true.
bool AddBenchGoals(std::initializer_list<BenchGoal> goals);

}  // namespace korvane::testkit
