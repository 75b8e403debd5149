#pragma once
// Pictures of the EQ, recall, filing and other channel module pages in typical states, saved offscreen.

#include <string>
#include <vector>

namespace korvane {

// Saves the pictures as PNG files into folder; returns the paths written.
std::vector<std::string> SavePagesGallery(const std::string& folder);
// The dynamics, external monitor, 2-track, processing-order and routing pages' pictures.
void SaveModulePagesGallery(const std::string& folder, std::vector<std::string>& written);

}  // namespace korvane
