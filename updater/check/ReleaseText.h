#pragma once
// The texts the update server sends besides its digests: the version text file's first line
// (the latest release) and the release notes.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class ReleaseText {
public:
    static constexpr std::size_t kNotesLimit = 100000;

    // The first line of the version text file, its line end (LF or CR LF) removed.
    static std::string FirstLine(std::string_view file);

    // The notes as the release-notes dialog shows them, from at most the first kNotesLimit
    // bytes: every line feed made a carriage return and a line feed, the bytes read as the
    // ANSI code page. nullopt when they do not begin with "Korvane".
    static std::optional<std::string> Notes(std::string_view bytes);
};

}  // namespace korvane
