#pragma once
// A name too wide for its column is shortened around its middle: three characters there become
// "...", then characters go alternately from just before the dots and from just after the one
// character kept behind them, until the name fits. Characters are code points; the measure is
// the caller's (the list's font, or a test's own).

#include <functional>
#include <string>
#include <string_view>

namespace korvane {

using TextMeasure = std::function<int(std::string_view text)>;

// The name as drawn in maxWidth pixels; unchanged when it fits. When nothing short enough is
// left (a column of a few pixels), the shortest form ("..." and what cannot be removed).
std::string ShortenMiddle(std::string_view name, int maxWidth, const TextMeasure& measure);

}  // namespace korvane
