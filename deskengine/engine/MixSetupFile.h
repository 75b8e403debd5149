#pragma once
// The mix setup record on disk: the setup file, the stores and the "*.rcl" snapshots are its
// byte image and nothing else. Paths are the programs' Windows paths, mapped onto the suite
// root.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "deskengine/engine/MixSetupRecord.h"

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
    };

    // Reads the file and takes it into out, which holds defaults (MixSetupRecord::CreateNew).
    // out changes only when the outcome is Taken.
    static ReadResult Read(std::string_view windowsPath, MixSetupRecord& out);

    // Writes the record's image, with selectionMode as 0 (it is live state only), to a
    // temporary file in the same folder, flushes it to the disk and renames it over the old
    // file, so the file holds the old record or the new one whole, never part of one. True only
    // when every byte was written and the rename was done; otherwise the old file is untouched
    // and no temporary file is left. The folder must exist; a read-only file is not replaced.
    static bool Write(std::string_view windowsPath, const MixSetupRecord& record);
};

}  // namespace korvane
