#pragma once
// A file's digest as lower-case hexadecimal digits, byte by byte in digest order: MD5 (RFC 1321,
// 32 digits) for the update server's digest file, SHA-256 (64 digits) for the signed manifest.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

// Fills digest; leaves it as it was when the file cannot be read to its end.
void ComputeFileMd5(const std::filesystem::path& path, std::string& digest);
void ComputeFileSha256(const std::filesystem::path& path, std::string& digest);
// The SHA-256 digest of bytes already in memory; empty when it cannot be computed.
std::string ComputeSha256(std::string_view bytes);

}  // namespace korvane
