#pragma once
// The main() of a program that saves offscreen pictures of windows: gallery [folder]. It checks
// the command line, runs offscreen where there is no display, makes the folder and prints the
// path of every picture saved; no picture saved is a failure.

#include <functional>
#include <string>
#include <vector>

namespace korvane {

class CWnd;

using GallerySaver = std::function<std::vector<std::string>(const std::string& folder)>;

int RunGalleryProgram(int argc, char** argv, const char* usage, const GallerySaver& save);

// Lets pending paint and layout events run, then saves the window as it shows to path (PNG by
// its name) and adds path to written; false when the window has no widget or the file cannot
// be written.
bool SaveWindowPicture(CWnd& wnd, const std::string& path, std::vector<std::string>& written);

}  // namespace korvane
