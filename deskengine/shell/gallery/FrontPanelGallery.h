#pragma once
// The engineering front panel in a working state, over a still engine, saved as a picture. The
// gallery program and a test use it.

#include <string>
#include <vector>

namespace korvane {

// Writes the pictures as PNG files into folder (which must exist); returns the files written.
std::vector<std::string> SaveFrontPanelGallery(const std::string& folder);

}  // namespace korvane
