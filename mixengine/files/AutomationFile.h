#pragma once
// The automation container file: a 1024-byte header ("MXENFILE", a format version, six header
// values and up to 28 section entries) followed by numbered sections, each stored plain or as
// a run of zlib chunks (level 1, at most 262,144 bytes each). Passes and the newer mix files are
// kept in it; what a section holds is the caller's business.
//
// Files come from anywhere (the PC client names them), so the reader trusts nothing: a header
// with more than 28 entries, or an entry that points outside the file, is not a header; a section
// is never read past its stored length, a chunk never past its limits, and a chunk counts only
// when zlib inflated it without error to exactly its stated length. Sections are only ever
// appended; the header is rewritten on Close. One object per file and per operation, on one
// thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/system/UniqueFd.h"

namespace korvane {

#pragma pack(push, 1)
struct AutomationFileEntry {
    std::int32_t id = -1;  // -1: free
    std::int32_t offset = 0;
    std::int32_t length = 0;      // bytes before compression
    std::int32_t chunkCount = 0;  // 0: stored plain
};
struct AutomationFileChunk {
    std::int32_t number = 0;  // 1 for a section's first chunk
    std::int32_t rawLength = 0;
    std::int32_t packedLength = 0;
};
#pragma pack(pop)
static_assert(sizeof(AutomationFileEntry) == 16);
static_assert(sizeof(AutomationFileChunk) == 12);

class CAutomationFile {
public:
    static constexpr std::size_t kHeaderSize = 1024;
    static constexpr int kMaxEntries = 28;
    static constexpr std::int32_t kChunkSize = 0x40000;
    static constexpr std::int32_t kMaxPackedLength = 288370;
    // Sections of at most this many bytes are always stored plain.
    static constexpr std::int32_t kPlainLimit = 1000;
    static constexpr std::int32_t kFormatVersion = 2;
    static constexpr char kMagic[8] = {'M', 'X', 'E', 'N', 'F', 'I', 'L', 'E'};
    // HKLM "SOFTWARE\ZETVELK\ZULSERVER" "CompressedAuto": non-zero or absent packs sections.
    static constexpr const char* kCompressionKey = "SOFTWARE\\ZETVELK\\ZULSERVER";
    static constexpr const char* kCompressionValue = "CompressedAuto";

    enum class Access {
        ReadWrite,  // opened or created, sections may be written
        ReadOnly,   // must exist; never created, never written
    };

    // Empty table, no file; the compression switch is read here, once.
    CAutomationFile();
    // Closes the file without writing anything (a container is closed explicitly): the file stays
    // as it was before Open.
    ~CAutomationFile();
    CAutomationFile(const CAutomationFile&) = delete;
    CAutomationFile& operator=(const CAutomationFile&) = delete;

    // Opens (ReadWrite: or creates) the file at a Linux path and reads its header. True when the
    // file is open, whether or not it holds a valid header. ReadWrite works on a copy beside the
    // file (".<name>.XXXXXX") that Close renames over it, so a crash or a full disk during the
    // writes leaves the file as it was.
    bool Open(const std::filesystem::path& path, Access access = Access::ReadWrite);
    // Read-only, the file already open: the descriptor is the file read, whatever its name
    // (path, for messages) has come to mean since. False when it is not a regular file.
    bool Open(platform::UniqueFd file, const std::filesystem::path& path);
    // Fills buffer (room for size bytes) with section id. Never reads past the section's stored
    // length: bytesRead (when given) says how much of the buffer it filled. False for a missing
    // section, a failed or short read, a chunk beyond its limits or one zlib refuses, or a
    // packed section longer than size (the buffer keeps what fitted).
    bool ReadSection(std::int32_t id, void* buffer, std::size_t size, std::size_t* bytesRead = nullptr);
    // The stored length of section id, or -1 when there is no such section.
    std::int64_t SectionLength(std::int32_t id) const;
    // Appends length bytes as section id (a section written again points at its new copy).
    // False (nothing written) when the file is read-only or closed, the table has no room for
    // a 29th section number, or the write failed.
    bool WriteSection(std::int32_t id, const void* data, std::size_t length);
    // Writes the header when a section was written or Open created the file, flushes the copy and
    // puts it in the file's place, then closes. False when no file was open or the header, the
    // flush or the rename failed (the file then stays as it was).
    bool Close();
    // The entry of id, else the first free one, else -1.
    int FindEntry(std::int32_t id) const;

    bool IsOpen() const { return m_File.valid(); }
    bool HasValidHeader() const { return m_bValidHeader; }
    int EntryCount() const;
    const AutomationFileEntry& Entry(int index) const { return m_Entries.at(static_cast<std::size_t>(index)); }
    bool CompressionOn() const { return m_bCompress; }
    void SetCompression(bool on) { m_bCompress = on; }

    // Header values, meaning given by the file's user.
    std::int32_t version = kFormatVersion;
    std::int32_t value1 = 0, value2 = 0, value3 = 0, value4 = 0, value5 = 0, value6 = 1;

private:
    // Closes an open file and empties the table, for a new Open of path.
    void Reset(const std::filesystem::path& path, bool readOnly);
    // ReadWrite: the working copy of the file (a new one when there is none).
    bool OpenCopy(const std::filesystem::path& path);
    void ReadHeader();
    bool WriteHeader();
    bool ReadChunks(const AutomationFileEntry& entry, std::uint8_t* buffer, std::size_t size, std::size_t& filled);
    bool WriteAll(const void* data, std::size_t length, std::int64_t offset);
    void Refuse(const char* what) const;
    bool ChunksAgree(const AutomationFileEntry& entry) const;

    platform::UniqueFd m_File;
    std::filesystem::path m_Path;
    std::filesystem::path m_Temporary;  // the working copy of a ReadWrite open
    std::int64_t m_nFileSize = 0;
    std::array<AutomationFileEntry, kMaxEntries> m_Entries{};
    bool m_bValidHeader = false;
    bool m_bCreated = false;
    bool m_bDirty = false;
    bool m_bReadOnly = false;
    bool m_bCompress = true;
};

}  // namespace korvane
