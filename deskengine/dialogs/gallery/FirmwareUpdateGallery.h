#pragma once
// Builds the firmware window on a made-up 48-channel console (no engine, no links, nothing of the
// suite touched) and saves a picture of it as it opens and with its advanced controls, a log of
// each image and a download under way. The gallery program and a test use it.

#include <string>
#include <vector>

namespace korvane {

// Writes the pictures as PNG files into folder (which must exist); returns the files written.
std::vector<std::string> SaveFirmwareUpdateGallery(const std::string& folder);

}  // namespace korvane
