#pragma once
// Tells when a program of one folder may have started or ended, without looking at the process
// table: the system reports each start of a file of the folder as a program (its file is opened
// by the start) and each end of one (its file is let go when the last process running it ends),
// and the watch notes that something happened. A watcher that must name what runs then looks at
// the process table only after such a note, rather than at every turn of its loop.
//
// Other uses of the files (copying or reading one) are noted too: a note means "look", never
// "a program started". Where the folder cannot be watched (it does not exist, or the system
// refuses) the watch is not watching, and a watcher looks at every turn as it would without it.

#include <filesystem>

#include "platform/system/UniqueFd.h"

namespace korvane::platform {

class ProgramFolderWatch {
public:
    explicit ProgramFolderWatch(const std::filesystem::path& folder);

    bool watching() const { return m_watch.valid(); }
    // True when a program of the folder may have started or ended since the last call (or since
    // the watch was made), taking every note; never blocks. Always true while not watching.
    bool takeActivity();

private:
    UniqueFd m_watch;
};

}  // namespace korvane::platform
