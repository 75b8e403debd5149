#pragma once
// Release numbers as the update server writes them ("3.6.52": the version 3.6 and the build
// 52 joined by a dot) and their order.

#include <string>
#include <string_view>

namespace korvane {

// The most dot-separated parts a release has, and the most digits in one part (so a part always
// fits its number).
inline constexpr int kMaxReleaseParts = 4;
inline constexpr int kMaxReleasePartDigits = 9;

// True when every character is a decimal digit (an empty text has none that is not).
bool IsAllDigits(std::string_view text);

// 1 when a is newer than b, -1 when older, 0 when equal; -21 when a is malformed, -22 when b is.
// A release is 1 to 4 parts separated by dots, each 1 to 9 decimal digits; missing parts are 0
// (3.5 equals 3.5.0).
int CompareVersions(std::string_view a, std::string_view b);

// A release split at its last dot: "3.6.52" gives version "3.6" and build "52". False (and
// nothing set) when the text is no well-formed release or has no dot.
bool SplitRelease(std::string_view release, std::string& version, std::string& build);

}  // namespace korvane
