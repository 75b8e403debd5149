#pragma once
// Builds SuiteUpdater's windows in their states (the main dialog checking, downloading and
// counting down; the release-notes dialog), offscreen or on screen, and saves one picture of
// each. The gallery program and a test use it.

#include <string>
#include <vector>

namespace korvane {

// Writes the pictures as PNG files into folder (which must exist); returns the files written.
std::vector<std::string> SaveUpdaterGallery(const std::string& folder);

}  // namespace korvane
