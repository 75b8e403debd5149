#pragma once
// The release the publisher signed: the update server's "KorvaneRelease.manifest", a short text
// naming the release, its installer's file name and the installer's SHA-256 digest, and the
// SHA-256 digest of the release notes, with the publisher's detached Ed25519 signature beside it
// ("KorvaneRelease.manifest.sig", checked as an installer's is, InstallerSignature). The version
// text, the digest file and the notes come from the same server unsigned, over whatever the
// update address is (http, or https that may be redirected): only what this manifest says is
// believed, so a server cannot offer an older signed installer as a newer release, nor another
// installer under a release's name, nor show the operator notes the publisher did not write.
//
// The text: four lines "Release: <release>", "Installer: <file name>", "SHA256: <64 lower-case
// hexadecimal digits>", "Notes: <64 lower-case hexadecimal digits>", each once, in any order, LF
// or CR LF; nothing else but empty lines.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

struct ReleaseManifest {
    static constexpr std::string_view kFileName = "KorvaneRelease.manifest";
    static constexpr std::size_t kReadLimit = 4096;
    static constexpr std::size_t kDigestLength = 64;
    // The most of the notes file that is read to be checked against its digest: far above any
    // release's notes, so a server cannot fill the memory; longer notes are refused.
    static constexpr std::size_t kNotesReadLimit = std::size_t{1} << 20;

    std::string release;    // as the version text's first line has it ("3.6.52")
    std::string installer;  // "KorvaneV3.6B52.exe"
    std::string sha256;     // the installer's digest, lower-case hexadecimal
    std::string notesSha256;  // the whole notes file's digest, lower-case hexadecimal

    // nullopt for any text that is not a manifest as above (or past kReadLimit bytes).
    static std::optional<ReleaseManifest> Parse(std::span<const char> bytes);
    // Whether the file's SHA-256 digest is the one the manifest names.
    bool Covers(const std::filesystem::path& installerFile) const;
    // Whether these are the whole notes the manifest names (at most kNotesReadLimit bytes).
    bool CoversNotes(std::string_view notes) const;
};

}  // namespace korvane
