#pragma once
// The update server's digest file, "KorvaneVersionMD5.txt": somewhere in its first 4096 bytes
// "Ver: " and the 32 lower-case hexadecimal digits of the version text file's MD5 digest, and
// "EXE: " and those of the installer's. The markers stand in any order among any other text.
// A marker that is missing, or not followed within the bytes by 32 lower-case digits, leaves
// its digest empty, so the check that needs it fails.

#include <span>
#include <string>

namespace korvane {

struct UpdateVersionFile {
    static constexpr std::size_t kReadLimit = 4096;
    static constexpr std::size_t kDigestLength = 32;

    std::string versionDigest;    // after "Ver: "
    std::string installerDigest;  // after "EXE: "

    // Reads at most the first kReadLimit bytes.
    static UpdateVersionFile Parse(std::span<const char> bytes);
};

}  // namespace korvane
