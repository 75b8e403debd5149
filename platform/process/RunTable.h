#pragma once
// A small table that several processes of one suite share through a file in the run
// directory: one record per line, fields separated by tabs. Readers see a whole table at
// any moment without locking (a change replaces the file in one rename); changes are
// serialised between processes and threads by an flock on a companion lock file, which the
// kernel frees when a holder dies.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korvane::platform {

class RunTable {
public:
    using Record = std::vector<std::string>;

    // The table lives in `file`; its lock in `file`.lock, the next version in `file`.tmp.
    explicit RunTable(std::filesystem::path file);

    // The records as last written; none when the file does not exist yet.
    std::vector<Record> read() const;

    // Runs `change` on the current records while holding the lock. When it returns true,
    // what it left becomes the table. Returns what `change` returned. Any text may be held
    // in a field, tabs, line ends and backslashes included.
    bool update(const std::function<bool(std::vector<Record>&)>& change);

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

}  // namespace korvane::platform
