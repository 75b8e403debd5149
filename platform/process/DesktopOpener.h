#pragma once
// Shows a file in the desktop's own viewer for its kind (a text file in the text viewer): the
// desktop's opener program ("xdg-open") is started with the file as its one argument, never
// through a shell, so no character of a file name can change what runs. The opener is not waited
// for; its end is collected in the background.

#include <filesystem>
#include <string>

namespace korvane::platform {

class DesktopOpener {
public:
    static constexpr const char* kDefaultProgram = "xdg-open";

    // False when the file does not exist or the opener cannot be started (not installed).
    static bool open(const std::filesystem::path& file);
    // The opener program, found on PATH unless it names a path; tests put a recorder here.
    static void setProgram(std::string program);
    static std::string program();
};

}  // namespace korvane::platform
