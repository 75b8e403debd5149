#pragma once
// Shows a file in the desktop's own viewer for its kind (a text file in the text viewer): the
// desktop's opener program "xdg-open", found on PATH, is started with the file as its only
// argument, never through a shell, so nothing in a file name can change what runs. It is not
// waited for; the process table reaps it when it ends.

#include <filesystem>
#include <functional>
#include <string_view>

namespace korvane::platform {

class DesktopOpener {
public:
    static constexpr std::string_view kOpenerProgram = "xdg-open";

    enum class Outcome {
        Started,     // the opener runs with the file
        NoFile,      // the file does not exist: nothing was started
        NoOpener,    // no opener program on PATH, or it could not be started
    };

    static Outcome open(const std::filesystem::path& file);

    // Tests see every request instead of a viewer opening (nullptr: the desktop again).
    using Hook = std::function<Outcome(const std::filesystem::path& file)>;
    static void setHook(Hook hook);
};

}  // namespace korvane::platform
