#pragma once
// Files that tests and their child processes read and write to tell each other things.

#include <filesystem>
#include <string>

namespace korvane::testkit {

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

// Writes the file under another name and renames it, so that a reader polling for it never
// sees it half written.
void writeFileAtomically(const std::filesystem::path& path, const std::string& text);

}  // namespace korvane::testkit
