#pragma once
// Ends a test program that cannot go on: a call that never returns would otherwise hang it, and
// a test whose fixture failed to set up would only report noise.

#include <string_view>

namespace korvane::testkit {

// Writes what went wrong to standard error and aborts the program.
[[noreturn]] void giveUp(std::string_view what);

}  // namespace korvane::testkit
