#pragma once
// "C:\SuiteUpdatersFolder" of the suite root: the downloads of one update run, private to the
// user running it, made fresh for the run and removed, with everything in it, at its end.

#include <filesystem>

namespace korvane {

class UpdateFolder {
public:
    static constexpr const char* kWindowsPath = "C:\\SuiteUpdatersFolder";

    static std::filesystem::path Path();
    // Removes what an earlier run left (a link is removed itself, never followed) and makes the
    // folder with mode 0700. False when it is not a folder of ours afterwards.
    static bool Create();
    // Removes the folder and everything in it; false when something stays.
    static bool Remove();
};

}  // namespace korvane
