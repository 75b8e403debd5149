#pragma once
// A file's MD5 digest (RFC 1321) as 32 lower-case hexadecimal digits, byte by byte in digest order.

#include <filesystem>
#include <string>

namespace korvane {

// Fills digest; leaves it as it was when the file cannot be read to its end.
void ComputeFileMd5(const std::filesystem::path& path, std::string& digest);

}  // namespace korvane
