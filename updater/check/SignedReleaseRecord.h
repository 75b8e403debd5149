#pragma once
// The newest release the publisher's signature has been seen on, kept in HKLM
// "Software\ZETVELK\Korvane\Linux" "UpdateNewestSignedRelease". Every manifest is signed, so a
// server (or whoever stands between) could offer an old signed release that is still newer than
// the installed one and hold back the latest; once a newer signed release has been seen, an older
// one is never offered again. Only a manifest whose signature verified is noted.

#include <string>
#include <string_view>

namespace korvane {

class SignedReleaseRecord {
public:
    static constexpr std::string_view kValueName = "UpdateNewestSignedRelease";

    // The newest release noted; empty when none is, or the setting holds no well-formed release.
    static std::string Newest();
    // Notes a release whose signature verified, when it is well formed and newer than the one
    // noted.
    static void Note(const std::string& release);
};

}  // namespace korvane
