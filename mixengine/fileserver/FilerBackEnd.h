#pragma once
// The console's file system kept in PC folders, below the suite root's "C:\bravik\_Console_".
// One console entry is one folder; its data stream is the file "data.bin" in it and its note
// the file "note.txt". Every operation names the link it works for: each link has a current
// folder of its own, which starts at the root.
//
// Linux keeps no hidden, read-only or archive bits, so the back end keeps them itself, in a file
// ":attributes" in each folder that has any (a console name can never spell it: the colon is
// mapped away, and plain files are never listed).
//
// No operation reports an error of its own: one that cannot be carried out leaves its results at
// zero or unchanged, and the link decides what that means. Names come from the console and never
// lead outside the root: a name with a ".." or "." component, a drive or a leading "\" acts as a
// missing entry.
//
// Thread-safe: the table of current folders is locked; files are opened and closed within each
// operation, and a file is only ever replaced whole, so a reader never sees half a write.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The current folder of one link: the pieces below the root, in order.
struct _FilerState {
    std::vector<std::string> m_Components;
};

class CFilerBackEnd {
public:
    static constexpr std::string_view kDataFile = "data.bin";
    static constexpr std::string_view kNoteFile = "note.txt";
    static constexpr std::string_view kAttributeFile = ":attributes";
    // A listing never grows beyond this.
    static constexpr std::size_t kListingSize = 32768;
    // Notes are read into this much room; a note listed is cut to what its length byte holds.
    static constexpr std::size_t kNoteRoom = 1024;
    // The console's attribute byte.
    static constexpr std::uint8_t kReadOnlyBit = 0x01;
    static constexpr std::uint8_t kArchiveBit = 0x04;
    // The bits kept in the attribute file (as the PC's file system numbers them).
    static constexpr std::uint8_t kFileReadOnly = 0x01;
    static constexpr std::uint8_t kFileHidden = 0x02;
    static constexpr std::uint8_t kFileArchive = 0x20;
    // Errors Delete reports, as the link reads them.
    static constexpr int kErrorAccessDenied = 5;
    static constexpr int kErrorSharingViolation = 32;

    // {second, minute, hour, day of week (0 = Sunday), day, month, year modulo 100}, local time.
    using FileDate = std::array<std::uint8_t, 7>;

    // The back end of this process.
    static CFilerBackEnd& Instance();

    // The root folder, worked out from the suite root; made when missing.
    static std::filesystem::path RootFolder();
    // The same, not made.
    static std::filesystem::path RootPath();
    // The console name as a folder name: the last piece's unsafe characters become "_", device
    // names get "_" appended, the name ends at its first zero byte, blanks at its ends go.
    static std::string MapName(std::string_view name);

    void RootDirectory(const void* link);
    void ChangeDirectory(const void* link, std::string_view name);
    void ParentDirectory(const void* link);
    bool Exists(const void* link, std::string_view name);
    // Removes the entry with everything in it. Returns the error of the last removal that
    // failed (kErrorSharingViolation for a file in use, kErrorAccessDenied otherwise), 0 when
    // everything went.
    int Delete(const void* link, std::string_view name);
    void Rename(const void* link, std::string_view oldName, std::string_view newName);
    void CreateEntry(const void* link, std::string_view name, std::string_view note);
    // Entries {u8 name length, name, u8 note length, note} of the current folder's sub-folders,
    // at most kListingSize bytes.
    std::vector<std::uint8_t> ListEntries(const void* link);
    std::uint32_t GetFileSize(const void* link);
    // Reads up to length bytes at position; position moves on by the count returned.
    std::uint32_t Read(const void* link, std::uint32_t& position, std::uint8_t* buffer, std::uint32_t length);
    // Writes at position (at most at the end of the stream), cutting the stream after the bytes
    // written; 0 bytes at 0 removes the stream. Position moves on by the count returned. The
    // stream is replaced whole (temporary file and rename), never written in place: 0 and the
    // stream as it was when that fails.
    std::uint32_t Write(const void* link, std::uint32_t& position, const std::uint8_t* data, std::uint32_t length);
    std::uint8_t GetAttributes(const void* link);
    void SetAttributes(const void* link, std::uint8_t bits);
    // False, and the date unchanged, when the current folder is not there.
    bool GetFileTime(const void* link, FileDate& date);
    void SetFileTime(const void* link, const FileDate& date);
    // In bytes, each at most the largest int32; all 0 when the disk cannot be asked.
    void QueryDiskSpace(const void* link, std::uint32_t& used, std::uint32_t& free, std::uint32_t& total);

    // The current folder on the PC (for traces and tests).
    std::filesystem::path CurrentFolder(const void* link);
    // Drops the link's state (its link object is going; another may take its address).
    void ForgetLink(const void* link);

    // The attribute bits kept for a file or folder (kFile... bits).
    static std::uint8_t StoredBits(const std::filesystem::path& path);

private:
    CFilerBackEnd() = default;

    std::filesystem::path Current(const void* link);
    // current + the mapped name, matched to an existing entry ignoring case; nullopt for a name
    // that is empty or would leave the current folder.
    std::optional<std::filesystem::path> EntryPath(const void* link, std::string_view name);

    std::mutex m_Mutex;
    std::map<const void*, _FilerState> m_States;
};

}  // namespace korvane
