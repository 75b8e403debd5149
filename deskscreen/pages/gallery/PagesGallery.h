#pragma once
// Pictures of the EQ, recall and filing pages in typical states, saved offscreen.

#include <string>
#include <vector>

namespace korvane {

// Saves the pictures as PNG files into folder; returns the paths written.
std::vector<std::string> SavePagesGallery(const std::string& folder);

}  // namespace korvane
