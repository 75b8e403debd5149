#pragma once
// Pictures of the DAW page (HUI strip and Logic page), the preamplifier page, its channel-assign
// dialog and the "Console Services" dialog in typical states, saved offscreen.

#include <string>
#include <vector>

namespace korvane {

// Saves the pictures as PNG files into folder; returns the paths written.
std::vector<std::string> SaveDawPreampGallery(const std::string& folder);

}  // namespace korvane
