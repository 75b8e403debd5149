#pragma once
// Where Qt's own messages go. Qt's warnings (its platform plugin's, a style's, a font's) are
// entries of the program's event log and reach standard error only with KORVANE_DEBUG_OUTPUT
// set, so a terminal that starts the suite shows the suite's milestones and real errors only.
// A program that can reach no display ends with one line that says what it looked for and
// how to run it headless, and with kNoDisplayExitCode, instead of Qt's abort: nothing crashed,
// so no crash log is written.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class QtMessageLog {
public:
    // EX_UNAVAILABLE: the service the program needs (a display) is not there.
    static constexpr int kNoDisplayExitCode = 69;

    // Routes Qt's messages from now on. Called once by MakeApplication, before the
    // application object is made.
    static void Install();

    // Without a platform asked for (QT_QPA_PLATFORM) and without a display named (DISPLAY,
    // WAYLAND_DISPLAY): the line that says so; else nothing.
    static std::optional<std::string> MissingDisplay(std::string_view program);

    // The line for a display that was named but could not be opened.
    static std::string UnreachableDisplay(std::string_view program);

    // Marks the making of the application object: a fatal message of Qt's meanwhile is its
    // platform plugin failing to open the display, and the program ends with nothing written
    // into the suite root; Qt's other messages meanwhile reach the event log once it is open.
    static void SetOpeningDisplay(bool opening);
};

}  // namespace korvane
