#pragma once
// Builds the console diagnostics dialog, collapsed and expanded, on a made-up snapshot (no file,
// no engine, nothing of the suite touched) and saves a picture of each. The gallery program and
// a test use it.

#include <string>
#include <vector>

namespace korvane {

// Writes the pictures as PNG files into folder (which must exist); returns the files written.
std::vector<std::string> SaveDiagnosticsGallery(const std::string& folder);

}  // namespace korvane
