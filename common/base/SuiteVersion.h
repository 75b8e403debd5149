#pragma once
// The suite's release, as the windows that name it show it ("3.5", build 51): defined here
// only, so an About box, a title and a diagnostics page never disagree.

namespace korvane {

inline constexpr double kSuiteVersion = 3.5;
inline constexpr int kSuiteBuild = 51;

}  // namespace korvane
