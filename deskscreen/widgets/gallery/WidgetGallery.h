#pragma once
// Builds every widget of the toolkit in each of its states, offscreen or on screen, and saves
// one picture per sheet. The gallery program and a test use it.

#include <string>
#include <vector>

namespace korvane {

// Writes the sheets as PNG files into folder (which must exist); returns the files written.
std::vector<std::string> SaveWidgetGallery(const std::string& folder);

}  // namespace korvane
