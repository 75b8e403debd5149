#pragma once
// Builds the application core's windows in their states, offscreen or on screen, and saves one
// picture of each. The gallery program and a test use it.

#include <string>
#include <vector>

namespace korvane {

// Writes the pictures as PNG files into folder (which must exist); returns the files written.
std::vector<std::string> SaveCoreGallery(const std::string& folder);

}  // namespace korvane
