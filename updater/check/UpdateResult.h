#pragma once
// The outcome of one update check and the message the operator sees for it.

#include <string_view>

namespace korvane {

enum class UpdateResult : int {
    Ready = 0,              // the installer is downloaded and verified: installation follows
    NoConnection = 1,       // no update server set, or it cannot be reached
    InstallerMissing = 2,   // the installer is not on the server
    NoUpdate = 3,           // a file of the check was not obtained, or the version text failed its digest
    DownloadFailed = 4,     // the installer's download, digest or signature failed
    UpToDate = 6,           // the server's release is not newer
    Cancelled = 7,          // the operator declined or cancelled the download
    VersionFileUnreadable = 8,  // the version text could not be kept: past its limit, or not written
};

struct UpdateResultMessage {
    std::string_view text;
    unsigned icon;
};

// The message of a result (any code without one of its own gets DownloadFailed's); Ready has
// none (empty text).
UpdateResultMessage MessageOf(int result);

}  // namespace korvane
