#pragma once
// A printf-style trace to the debugger output. A text longer than one character is preceded
// by a line holding only the program's name, so a reader of a mixed trace knows whose it is.

namespace korvane {

void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace korvane
