#pragma once
// Builds DeskLcd's logo window on a two-monitor layout, offscreen or on screen, and saves its
// picture. The gallery program and a test use it.

#include <string>
#include <vector>

namespace korvane {

// Writes the pictures as PNG files into folder (which must exist); returns the files written.
std::vector<std::string> SaveDeskLcdGallery(const std::string& folder);

}  // namespace korvane
