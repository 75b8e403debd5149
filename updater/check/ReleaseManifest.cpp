/*
 * Turns a manifest's text into its four fields and compares an installer file or the notes with
 * the digests in them. Parse gives up at the first line that does not fit, so a result has all
 * four fields. It does not look at the manifest's signature, which callers have to verify before
 * relying on the fields.
 */
#include "updater/check/ReleaseManifest.h"

#include <algorithm>

#include "updater/check/ComputeFileMd5.h"

namespace korvane {

namespace {

bool IsLowerHex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); }

// A file name the update folder can take as it stands: no folder, no hidden name, printable.
bool IsPlainFileName(std::string_view name) {
    // The test of the first character also refuses "." and "..".
    return !name.empty() && name.size() <= 255 && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), [](char ch) {
               // Bytes from 0x80 up fail whether char is signed (negative, so below a space) or
               // unsigned (above 0x7F).
               return ch > ' ' && ch < 0x7F && ch != '/' && ch != '\\';
           });
}

bool IsDigest(std::string_view text) {
    // Upper-case digits are refused because Covers and CoversNotes compare with lower-case text.
    return text.size() == ReleaseManifest::kDigestLength && std::all_of(text.begin(), text.end(), IsLowerHex);
}

}  // namespace

std::optional<ReleaseManifest> ReleaseManifest::Parse(std::span<const char> bytes) {
    if (bytes.size() > kReadLimit) return std::nullopt;
    std::string_view text(bytes.data(), bytes.size());
    std::optional<std::string> release, installer, sha256, notes;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed is still read, and leaves the text empty to end the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, colon);
        // For "Installer: KorvaneV3.6B52.exe" the colon is at 9, so the value starts at 11.
        const std::string_view value = line.substr(colon + 2);
        std::optional<std::string>* field = key == "Release" ? &release
                                          : key == "Installer" ? &installer
                                          : key == "SHA256" ? &sha256
                                          : key == "Notes" ? &notes : nullptr;
        // Refusing a repeated key means no later line can replace a value already read.
        if (field == nullptr || field->has_value() || value.empty()) return std::nullopt;
        *field = std::string(value);
    }
    if (!release || !installer || !sha256 || !notes) return std::nullopt;
    if (!IsDigest(*sha256) || !IsDigest(*notes)) return std::nullopt;
    if (!IsPlainFileName(*installer)) return std::nullopt;
    return ReleaseManifest{*release, *installer, *sha256, *notes};
}

bool ReleaseManifest::Covers(const std::filesystem::path& installerFile) const {
    std::string digest;
    ComputeFileSha256(installerFile, digest);
    // An unreadable file leaves digest empty, which must not match a manifest whose sha256 is
    // empty.
    return !digest.empty() && digest == sha256;
}

bool ReleaseManifest::CoversNotes(std::string_view notes) const {
    if (notes.size() > kNotesReadLimit) return false;
    const std::string digest = ComputeSha256(notes);
    return !digest.empty() && digest == notesSha256;
}

}  // namespace korvane
