#pragma once
// Where this suite lives. Two knobs, KORVANE_ROOT and KORVANE_PORT_OFFSET, derive every name
// the programs fix (files, registry, shared memory, locks, window directory, ports, COM ports),
// so two suites on one machine never meet.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "platform/system/UniqueFd.h"

namespace korvane::platform {

class SuiteRoot {
public:
    // $KORVANE_ROOT, else ${XDG_DATA_HOME:-~/.local/share}/korvane. Created when missing.
    static std::filesystem::path path();
    // <root>/run: named locks, the window directory and other per-run files.
    static std::filesystem::path runDirectory();

    // mapPath's refusal of a path holding a name longer than the file system takes (256 bytes or
    // more), or one that maps to 4096 bytes or more: the path is not outside the suite, it cannot
    // be a name at all, and a caller that says why says that. A std::invalid_argument like the
    // other refusals, so a caller that only refuses needs nothing more.
    class NameTooLong : public std::invalid_argument {
    public:
        using std::invalid_argument::invalid_argument;
    };

    // Maps a Windows path onto the root: "X:\a\b" -> <root>/X/a/b; "\a" is on the system drive
    // C; a relative path is taken from the working folder. Each component that exists matches
    // case-insensitively (Windows names do, and callers spell one folder several ways); one
    // that does not exist is kept as spelled. Forward slashes are accepted too. The result never
    // leaves the root, whatever the path holds (paths come from files and from peers): ".."
    // stops at the drive (or the working folder), a path that is already a Linux path (starts
    // with '/') is returned, normalised, only when it lies inside the root (a path of our own, from
    // a file dialog, say: a peer's goes through mapPeerPath). Throws std::invalid_argument for a
    // Linux path outside the root, and for a relative path while the working folder is outside
    // the root; NameTooLong for a name too long (see above). A path ends at its first zero
    // byte.
    // Links are judged where they lead: a path is resolved as the system would open it and
    // refused (std::invalid_argument, the same as above) when that leaves its drive's folder
    // (<root>/X; the USB drive's letter is a link to the stick, so a path on the stick must stay
    // on the stick) or the root for a path below no drive, and when a link on the way leads to
    // nothing. Callers that take a path from a file or a peer catch the refusal and treat the
    // path as one that cannot be used.
    static std::filesystem::path mapPath(std::string_view windowsPath);
    // mapPath for a path a peer sent: peers name drive paths only, so a Linux path is refused
    // (std::invalid_argument) wherever it points (the registry and the run folder among them).
    static std::filesystem::path mapPeerPath(std::string_view windowsPath);
    // Whether path, followed as the system opens it (every link on the way), stays in folder,
    // folder's own links followed too; false also when a link on the way leads to nothing. The
    // check mapPath makes, for servers that resolve names of their own below a folder.
    static bool staysWithin(const std::filesystem::path& folder, const std::filesystem::path& path);
    // Opens a path mapPath gave as openWithin its bound: its drive's folder (<root>/X), or the
    // root for a path below no drive.
    static UniqueFd openMapped(const std::filesystem::path& mapped, int flags, mode_t mode = 0);
    // Opens path, which lies below folder by name, following no symbolic link below folder (folder
    // itself is followed: the USB drive's letter is a link to the stick). A check made on the
    // name before cannot be undone by a link planted or a folder swapped for one meanwhile: what
    // is opened lies below folder whatever changed, and the descriptor stays that file whatever
    // changes after. flags and mode as for open(2) (O_CLOEXEC and O_NOCTTY are added). Invalid
    // with errno set when it fails: ELOOP or EXDEV for a link on the way, EXDEV too for a path
    // not below folder by name, ENOENT for one not there (yet).
    static UniqueFd openWithin(const std::filesystem::path& folder, const std::filesystem::path& path, int flags,
                               mode_t mode = 0);
    // The drive folder of a letter: <root>/C for 'c'.
    static std::filesystem::path drive(char letter);

    // $KORVANE_PORT_OFFSET (default 0), checked to keep every suite port within 1..65535.
    static int portOffset();
    // Every port number the suite uses goes through here.
    static std::uint16_t port(int basePort);
};

}  // namespace korvane::platform
