#pragma once
// The goal a benchmark's figure is held to. The main of every benchmark program
// (testkit/main/BenchMain.cpp) judges each run of a benchmark that has a goal: it prints the
// figure with its unit, its limit and the verdict, adds a line to the file named by
// $KORVANE_BENCH_VERDICTS (./bench prints its table of every figure from them), and the program
// ends with 1 when a goal was missed. Every benchmark needs a goal, and every goal a benchmark of
// its name: a run without a goal, and a goal no run reported, count as missed.
//
// A goal is the period, rate or budget the program must keep, and sits where it can fail: a
// frame's work as a share of the quarter-frame period (8.33 ms at 30 frames a second, the period
// the engine's work pass runs at), a rate as the share of a core it costs at the rate the suite
// must carry, each limit within a few times what the code does today or at a physical limit.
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
