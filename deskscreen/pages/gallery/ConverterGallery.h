#pragma once
// Pictures of the converter configurator: a channel block with routing over FireWire and the
// monitor section over MADI, from a suite root of the caller's, saved offscreen.

#include <string>
#include <vector>

namespace korvane {

// Saves the pictures as PNG files into folder; returns the paths written.
std::vector<std::string> SaveConverterGallery(const std::string& folder);

}  // namespace korvane
