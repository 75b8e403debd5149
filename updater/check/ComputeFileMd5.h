#pragma once
// A file's digest as lower-case hexadecimal digits, byte by byte in digest order: MD5 (RFC 1321,
// 32 digits) for the update server's digest file, SHA-256 (64 digits) for the signed manifest.

#include <filesystem>
#include <string>

namespace korvane {

// Fills digest; leaves it as it was when the file cannot be read to its end.
void ComputeFileMd5(const std::filesystem::path& path, std::string& digest);
void ComputeFileSha256(const std::filesystem::path& path, std::string& digest);

}  // namespace korvane
