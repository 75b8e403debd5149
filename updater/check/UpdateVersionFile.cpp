/*
 * Picks the two MD5 digests out of the server's digest file by searching for their markers. Parse
 * cuts the input to the read limit once, and both searches then work on that same view,
 * independently of each other.
 */
#include "updater/check/UpdateVersionFile.h"

#include <algorithm>
#include <string_view>

namespace korvane {

namespace {

bool IsLowerHex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); }

// The 32 digits after the first marker; empty when there are none within the text.
std::string DigestAfter(std::string_view text, std::string_view marker) {
    // Only the first marker counts: if bad digits follow it, a later good one is not tried.
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos) return {};
    const std::string_view digits = text.substr(at + marker.size());
    // substr would quietly return fewer digits. A marker at offset 4070 of a full 4096 bytes
    // leaves 21, so the digest stays empty.
    if (digits.size() < UpdateVersionFile::kDigestLength) return {};
    const std::string_view digest = digits.substr(0, UpdateVersionFile::kDigestLength);
    if (!std::all_of(digest.begin(), digest.end(), IsLowerHex)) return {};
    return std::string(digest);
}

}  // namespace

UpdateVersionFile UpdateVersionFile::Parse(std::span<const char> bytes) {
    const std::string_view text(bytes.data(), std::min(bytes.size(), kReadLimit));
    UpdateVersionFile file;
    file.versionDigest = DigestAfter(text, "Ver: ");
    file.installerDigest = DigestAfter(text, "EXE: ");
    return file;
}

}  // namespace korvane
