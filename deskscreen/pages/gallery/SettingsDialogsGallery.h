#pragma once
// Pictures of the settings dialogs (board mapping, automation, address entry, external
// talkback) in typical states, saved offscreen.

#include <string>
#include <vector>

namespace korvane {

// Saves the pictures as PNG files into folder; returns the paths written.
std::vector<std::string> SaveSettingsDialogsGallery(const std::string& folder);

}  // namespace korvane
