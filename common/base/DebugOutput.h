#pragma once
// The suite's debugger output: trace lines a developer turns on for a run. They reach stderr
// only when KORVANE_DEBUG_OUTPUT is set in the program's environment (looked at once), so the
// programs' many traces cost nothing in normal use. Tests install a capture that receives every
// text instead, whether or not the variable is set. Every trace of the suite goes through here.

#include <functional>
#include <string_view>

namespace korvane {

class DebugOutput {
public:
    using Capture = std::function<void(std::string_view text)>;

    // Safe from any thread. On stderr each text is one line: a text without a final line feed
    // gets one, and one text is one write, so lines of several threads never interleave. An
    // empty text shows nothing.
    static void write(std::string_view text);

    // Whether a text written now goes anywhere: callers skip building costly texts otherwise.
    static bool active();

    // While a capture is installed, every text of the process goes to it, as written, and none
    // to stderr. It is called outside the channel's lock. An empty capture restores stderr.
    static void installCapture(Capture capture);
};

}  // namespace korvane
