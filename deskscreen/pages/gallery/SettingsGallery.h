#pragma once
// Pictures of the console settings page in typical states, saved offscreen.

#include <string>
#include <vector>

namespace korvane {

// Saves the pictures as PNG files into folder; returns the paths written.
std::vector<std::string> SaveSettingsGallery(const std::string& folder);

}  // namespace korvane
