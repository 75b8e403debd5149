#pragma once
// Pictures of the "System Diagnostics" dialog over a desk with a changed setup and an unmapped
// converter card: the panel report, and the release notes, saved offscreen.

#include <string>
#include <vector>

namespace korvane {

// Saves the pictures as PNG files into folder; returns the paths written.
std::vector<std::string> SaveDiagnosticDialogGallery(const std::string& folder);

}  // namespace korvane
