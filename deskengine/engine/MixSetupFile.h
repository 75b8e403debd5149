#pragma once
// The mix setup record on disk: the setup file, the stores and the "*.rcl" snapshots are its
// byte image and nothing else. Paths are the programs' Windows paths, mapped onto the suite
// root; a path that names a place outside the root is unreadable and cannot be written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "deskengine/base/MixSetupRecord.h"

namespace korvane {

class MixSetupFile {
public:
    enum class Outcome {
        Taken,       // bytes were taken into the record
        Missing,     // no such file
        Unreadable,  // not a file, no permission, or a read error
        Refused,     // the contents are not a record this engine reads
    };

    struct ReadResult {
        Outcome outcome = Outcome::Missing;
        std::size_t taken = 0;        // image bytes taken (MixSetupRecord::ConvertFromFile)
        std::int32_t fileVersion = -1;  // the version the file held, when it had one
        std::string reason;             // why nothing was taken, for the operator's log
    };

    // Reads the file and takes it into out, which holds defaults (MixSetupRecord::CreateNew).
    // out changes only when the outcome is Taken.
    static ReadResult Read(std::string_view windowsPath, MixSetupRecord& out);

    // Renames a file that Read refused beside itself with a time stamp, so that the next save
    // cannot replace what the operator may still want; the new file name, or empty when it could
    // not be renamed, with the reason in error.
    static std::string SetAside(std::string_view windowsPath, std::string& error);

    // Removes the temporary files that saves into the folder of windowsPath left behind when they
    // were interrupted (a crash or a kill between creating and renaming them); their number.
    static int RemoveInterruptedSaves(std::string_view windowsPath);

    // Writes the record's image, with selectionMode as 0 (it is live state only), to a
    // temporary file in the same folder, flushes it to the disk and renames it over the old
    // file, so the file holds the old record or the new one whole, never part of one. True only
    // when every byte was written and the rename was done; otherwise the old file is untouched
    // and no temporary file is left, and errno says why when the system refused. The folder must
    // exist; a read-only file is not replaced.
    static bool Write(std::string_view windowsPath, const MixSetupRecord& record);
};

}  // namespace korvane
