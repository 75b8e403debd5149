/*
 * Stores numbered sections in a container file and reads them back, checking offsets and lengths
 * against the file before using them. Open leads through Reset to ReadHeader, which fills the
 * entry table only when the whole header holds up; the section calls then find their data through
 * that table and m_nFileSize. After a ReadWrite open the descriptor belongs to a temporary copy,
 * to which sections are appended. Close writes the table and renames the copy over the original,
 * so without that call the changes are dropped.
 */
#include "mixengine/files/AutomationFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <zlib.h>

#include "common/base/DebugPrint.h"
#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

namespace {

// Goes through memcpy because a byte buffer promises no alignment for T. The bytes are taken in
// the host's order, so T must be trivially copyable.
template <typename T>
T Get(const std::uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <typename T>
void Put(std::uint8_t* bytes, const T& value) {
    std::memcpy(bytes, &value, sizeof value);
}

// Reads exactly length bytes at offset; false on an error or an early end of file.
bool ReadAt(int fd, void* buffer, std::size_t length, std::int64_t offset) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (length > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped. A
        // return of 0 before length is used up is the early end of file, while a length of 0
        // succeeds without touching buffer.
        const ssize_t got = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        length -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

}  // namespace

CAutomationFile::CAutomationFile() {
    std::uint32_t compressed = 1;
    CLocalMachineRegistryObject().ReadDword(kCompressionKey, kCompressionValue, compressed, 1);
    m_bCompress = compressed != 0;
}

void CAutomationFile::Refuse(const char* what) const {
    DebugPrint("MIXENG: container %s: %s\n", m_Path.string(), what);
}

void CAutomationFile::Reset(const std::filesystem::path& path, bool readOnly) {
    // Close comes before the fields change: it still needs the old path, flags and entries to
    // finish the previous file.
    if (IsOpen()) Close();
    m_Path = path;
    m_Entries.fill(AutomationFileEntry{});
    m_bValidHeader = m_bDirty = m_bCreated = false;
    version = kFormatVersion;
    value1 = value2 = value3 = value4 = value5 = 0;
    value6 = 1;
    m_bReadOnly = readOnly;
}

bool CAutomationFile::Open(const std::filesystem::path& path, Access access) {
    if (access == Access::ReadWrite) {
        Reset(path, false);
        return OpenCopy(path);
    }
    // Never created, never a device or a folder.
    int fd = -1;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the regular-file test
    // follows in the other Open.
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    // Saved because Reset may close an earlier file and change errno; the caller gets the error of
    // this open.
    const int error = errno;
    Reset(path, true);
    if (fd < 0) {
        errno = error;
        return false;
    }
    return Open(platform::UniqueFd(fd), path);
}

bool CAutomationFile::Open(platform::UniqueFd file, const std::filesystem::path& path) {
    Reset(path, true);
    if (!file.valid()) return false;
    m_File = std::move(file);
    const int fd = m_File.get();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Refuse("not a regular file");
        m_File.reset();
        return false;
    }
    m_nFileSize = info.st_size;
    ReadHeader();
    return true;
}

CAutomationFile::~CAutomationFile() {
    // A name still held here means Close did not run to its end, so only the working copy is
    // deleted.
    if (!m_Temporary.empty()) ::unlink(m_Temporary.c_str());
}

bool CAutomationFile::OpenCopy(const std::filesystem::path& path) {
    platform::UniqueFd source;
    mode_t mode = 0644;
    struct stat info {};
    int fd = -1;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    source.reset(fd);
    m_bCreated = !source.valid();
    // Only a missing file starts a new container. Going on after another error, such as EACCES,
    // could end with an empty container in place of an existing file.
    if (m_bCreated && errno != ENOENT) return false;
    if (source.valid()) {
        if (::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            Refuse("not a regular file");
            return false;
        }
        mode = info.st_mode & 07777;
    }
    // The copy sits in the same folder because rename works only within one file system. mkostemp
    // replaces the six X characters inside this string, so it must be writable, and m_Temporary
    // takes the name only afterwards.
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    platform::UniqueFd copy(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!copy.valid()) return false;
    m_Temporary = temporary;
    // mkostemp creates the file with mode 0600; without this the original would lose its
    // permissions when the copy replaces it.
    bool copied = ::fchmod(copy.get(), mode) == 0;
    if (copied && source.valid()) {
        std::array<std::uint8_t, 65536> block{};
        for (;;) {
            const ssize_t got = ::read(source.get(), block.data(), block.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                copied = got == 0;
                break;
            }
            // A write may take only part of the block, so done moves on until all of got is
            // stored.
            for (ssize_t done = 0; copied && done < got;) {
                const ssize_t put = ::write(copy.get(), block.data() + done, static_cast<std::size_t>(got - done));
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) copied = false;
                else done += put;
            }
            if (!copied) break;
        }
    }
    if (!copied) {
        ::unlink(m_Temporary.c_str());
        // Cleared so that neither Close nor the destructor acts on the deleted name.
        m_Temporary.clear();
        return false;
    }
    m_File = std::move(copy);
    m_nFileSize = source.valid() ? info.st_size : 0;
    ReadHeader();
    return true;
}

void CAutomationFile::ReadHeader() {
    std::array<std::uint8_t, kHeaderSize> header{};
    // A new or short file ends here with an empty table and no valid header, yet the open still
    // succeeds; the first WriteSection or Close then lays down a header.
    if (m_nFileSize < static_cast<std::int64_t>(kHeaderSize) || !ReadAt(m_File.get(), header.data(), kHeaderSize, 0))
        return;
    if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return;
    const std::int32_t fileVersion = Get<std::int32_t>(&header[8]);
    std::size_t at = 12;
    std::int32_t values[6] = {0, 0, 0, 0, 0, 1};
    // Version 1 has no sixth value: its entry count sits at byte 32 instead of 36, and value6
    // keeps the default 1 from the array.
    const int valueCount = fileVersion == 1 ? 5 : 6;
    for (int i = 0; i < valueCount; ++i, at += 4) values[i] = Get<std::int32_t>(&header[at]);
    const std::int32_t count = Get<std::int32_t>(&header[at]);
    at += 4;
    // This bound also keeps the loop below inside its buffers: with six values, 28 entries of 16
    // bytes starting at byte 40 end at byte 488 of 1024.
    if (count < 0 || count > kMaxEntries) {
        Refuse("the header's entry count is outside 0 to 28");
        return;
    }
    // Filled aside and copied to m_Entries only after the last check, so a refused header leaves
    // the table empty and not half loaded.
    std::array<AutomationFileEntry, kMaxEntries> entries{};
    for (int i = 0; i < count; ++i, at += sizeof(AutomationFileEntry)) {
        AutomationFileEntry& entry = entries[static_cast<std::size_t>(i)];
        std::memcpy(&entry, &header[at], sizeof entry);
        if (entry.id < 0) continue;
        // An entry must point at data inside the file, past the header.
        const bool inside = entry.offset >= static_cast<std::int32_t>(kHeaderSize) && entry.offset <= m_nFileSize &&
                            entry.length >= 0 && entry.chunkCount >= 0;
        // Length counts bytes before compression, so a packed section may rightly be longer than
        // the file, and only a plain one is held to this test. The sum is 64-bit because two large
        // 32-bit fields could overflow.
        const bool plainFits = entry.chunkCount != 0 || std::int64_t{entry.offset} + entry.length <= m_nFileSize;
        if (!inside || !plainFits) {
            Refuse("a section entry points outside the file");
            return;
        }
        if (entry.chunkCount != 0 && !ChunksAgree(entry)) return;
    }
    m_Entries = entries;
    version = fileVersion;
    value1 = values[0];
    value2 = values[1];
    value3 = values[2];
    value4 = values[3];
    value5 = values[4];
    value6 = values[5];
    m_bValidHeader = true;
}

// A packed section is as the writer leaves it: one chunk for each 262,144 bytes of its length,
// each chunk inflating to its share (the last to the rest) and lying inside the file. Only the
// chunk headers are read; inflating is left to the section's read.
bool CAutomationFile::ChunksAgree(const AutomationFileEntry& entry) const {
    const std::int64_t length = entry.length;
    // Rounds up: a length of 600,000 gives (600,000 + 262,143) / 262,144 = 3 chunks, which must
    // state raw lengths of 262,144, 262,144 and 75,712.
    if (length == 0 || entry.chunkCount != (length + kChunkSize - 1) / kChunkSize) {
        Refuse("a packed section's chunk count does not match its length");
        return false;
    }
    std::int64_t at = entry.offset;
    for (std::int64_t done = 0; done < length;) {
        AutomationFileChunk head;
        if (at + static_cast<std::int64_t>(sizeof head) > m_nFileSize || !ReadAt(m_File.get(), &head, sizeof head, at)) {
            Refuse("a chunk header lies outside the file");
            return false;
        }
        at += sizeof head;
        const std::int64_t expected = std::min<std::int64_t>(kChunkSize, length - done);
        if (head.rawLength != expected || head.packedLength <= 0 || head.packedLength > kMaxPackedLength ||
            at + head.packedLength > m_nFileSize) {
            Refuse("a chunk's lengths do not match its section or the file");
            return false;
        }
        at += head.packedLength;
        done += expected;
    }
    return true;
}

int CAutomationFile::EntryCount() const {
    return static_cast<int>(std::count_if(m_Entries.begin(), m_Entries.end(), [](const auto& e) { return e.id >= 0; }));
}

// Scans on past a free entry, since the id may still follow it; returning the first hole at once
// could give one section two entries. As the result may be a free entry, readers must compare its
// id before using it.
int CAutomationFile::FindEntry(std::int32_t id) const {
    int firstFree = -1;
    for (int i = 0; i < kMaxEntries; ++i) {
        const AutomationFileEntry& entry = m_Entries[static_cast<std::size_t>(i)];
        if (entry.id >= 0 && entry.id == id) return i;
        if (entry.id < 0 && firstFree < 0) firstFree = i;
    }
    return firstFree;
}

std::int64_t CAutomationFile::SectionLength(std::int32_t id) const {
    // Negative ids are stopped first: FindEntry(-1) returns a free entry, whose id of -1 would
    // pass the comparison below as a stored section.
    const int index = id < 0 ? -1 : FindEntry(id);
    if (index < 0 || m_Entries[static_cast<std::size_t>(index)].id != id) return -1;
    return m_Entries[static_cast<std::size_t>(index)].length;
}

bool CAutomationFile::ReadSection(std::int32_t id, void* buffer, std::size_t size, std::size_t* bytesRead) {
    if (bytesRead != nullptr) *bytesRead = 0;
    if (!IsOpen() || id < 0 || (buffer == nullptr && size > 0)) return false;
    const int index = FindEntry(id);
    if (index < 0 || m_Entries[static_cast<std::size_t>(index)].id != id) return false;
    const AutomationFileEntry entry = m_Entries[static_cast<std::size_t>(index)];
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::size_t length = static_cast<std::size_t>(entry.length);
    if (entry.chunkCount == 0) {
        // Never past the section's own length.
        const std::size_t take = std::min(size, length);
        if (!ReadAt(m_File.get(), out, take, entry.offset)) {
            Refuse("a plain section is cut short");
            return false;
        }
        if (bytesRead != nullptr) *bytesRead = take;
        return true;
    }
    std::size_t filled = 0;
    const bool ok = ReadChunks(entry, out, std::min(size, length), filled);
    if (bytesRead != nullptr) *bytesRead = filled;
    // A packed section succeeds only when the whole of it was delivered, while a plain one above
    // succeeds with just the part that fits. The count in filled is reported in both cases.
    return ok && length <= size && filled == length;
}

bool CAutomationFile::ReadChunks(const AutomationFileEntry& entry, std::uint8_t* buffer, std::size_t size,
                                 std::size_t& filled) {
    std::vector<std::uint8_t> packed;
    std::int64_t at = entry.offset;
    for (std::int32_t chunk = 0; chunk < entry.chunkCount; ++chunk) {
        AutomationFileChunk head;
        if (at + static_cast<std::int64_t>(sizeof head) > m_nFileSize || !ReadAt(m_File.get(), &head, sizeof head, at)) {
            Refuse("a chunk header is cut short");
            return false;
        }
        at += sizeof head;
        // Checked again at each read, as the header is read afresh from the file. The upper limit
        // also bounds the allocation below to 288,370 bytes.
        if (head.packedLength <= 0 || head.packedLength > kMaxPackedLength || head.rawLength <= 0 ||
            head.rawLength > kChunkSize || at + head.packedLength > m_nFileSize) {
            Refuse("a chunk's lengths are outside their limits");
            return false;
        }
        packed.resize(static_cast<std::size_t>(head.packedLength));
        if (!ReadAt(m_File.get(), packed.data(), packed.size(), at)) {
            Refuse("a chunk's data is cut short");
            return false;
        }
        at += head.packedLength;
        const std::size_t raw = static_cast<std::size_t>(head.rawLength);
        // With a 300,000-byte buffer and a 600,000-byte section, the first chunk fills 262,144
        // bytes and the second does not fit, so it gets the remaining 37,856 and the read returns
        // false with filled at 300,000.
        const bool fits = filled + raw <= size;
        // A chunk that does not fit inflates into what is left, and the read fails.
        uLongf room = static_cast<uLongf>(fits ? raw : size - filled);
        if (room == 0) return false;
        const int result = ::uncompress(buffer + filled, &room, packed.data(), static_cast<uLong>(packed.size()));
        if (!fits) {
            // Z_BUF_ERROR is the expected result when the output space runs out; room then holds
            // the bytes zlib did produce.
            if (result == Z_OK || result == Z_BUF_ERROR) filled += room;
            return false;
        }
        if (result != Z_OK || room != raw) {
            Refuse("zlib refused a chunk, or it inflated to another length");
            return false;
        }
        filled += raw;
    }
    return true;
}

bool CAutomationFile::WriteAll(const void* data, std::size_t length, std::int64_t offset) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        const ssize_t put = ::pwrite(m_File.get(), in, length, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        in += put;
        length -= static_cast<std::size_t>(put);
        offset += put;
    }
    // The maximum keeps a header rewrite at offset 0 from shrinking the recorded size. A failed
    // write does not get here, so the next append starts at the same offset.
    m_nFileSize = std::max(m_nFileSize, offset);
    return true;
}

bool CAutomationFile::WriteSection(std::int32_t id, const void* data, std::size_t length) {
    if (!IsOpen() || m_bReadOnly || id < 0 || (data == nullptr && length > 0)) return false;
    // A section's offset and length are 32-bit fields.
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        Refuse("a section is too long for the format");
        return false;
    }
    const int index = FindEntry(id);
    if (index < 0) {
        Refuse("every one of the 28 entries is taken");
        return false;
    }
    // The header goes in before the first section, so its 1024 bytes are reserved and data starts
    // behind them.
    if (!m_bValidHeader && !WriteHeader()) return false;
    const std::int64_t offset = std::max<std::int64_t>(m_nFileSize, kHeaderSize);
    if (offset + static_cast<std::int64_t>(length) > std::numeric_limits<std::int32_t>::max()) {
        Refuse("the file would grow past its 32-bit offsets");
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    const std::int32_t signedLength = static_cast<std::int32_t>(length);
    // Packed first, in memory: should zlib fail on any chunk the section is stored plain.
    std::vector<std::uint8_t> packed;
    std::int32_t chunks = 0;
    if (m_bCompress && signedLength > kPlainLimit) {
        for (std::size_t done = 0; done < length; done += kChunkSize) {
            const std::size_t n = std::min<std::size_t>(kChunkSize, length - done);
            // Worst-case room for zlib: a full chunk gives 262,144 * 110 / 100 + 12 = 288,370, the
            // same figure as kMaxPackedLength, so the reader accepts what is written here.
            uLongf room = static_cast<uLongf>(n * 110 / 100 + 12);
            const std::size_t at = packed.size();
            packed.resize(at + sizeof(AutomationFileChunk) + room);
            if (::compress2(packed.data() + at + sizeof(AutomationFileChunk), &room, in + done, static_cast<uLong>(n),
                            1) != Z_OK) {
                packed.clear();
                chunks = 0;
                break;
            }
            const AutomationFileChunk head{++chunks, static_cast<std::int32_t>(n), static_cast<std::int32_t>(room)};
            std::memcpy(packed.data() + at, &head, sizeof head);
            // Trims the worst-case space to what compress2 used, so the next chunk header follows
            // directly, as ReadChunks expects.
            packed.resize(at + sizeof head + room);
        }
    }
    const bool written = chunks > 0 ? WriteAll(packed.data(), packed.size(), offset) : WriteAll(in, length, offset);
    if (!written) {
        Refuse("a section could not be written");
        return false;
    }
    // Set only after the data is written, so a failure leaves an older copy of the section
    // reachable. When an id is written again, its former bytes stay in the file without an entry.
    m_Entries[static_cast<std::size_t>(index)] = {id, static_cast<std::int32_t>(offset), signedLength, chunks};
    m_bDirty = true;
    return true;
}

bool CAutomationFile::WriteHeader() {
    std::array<std::uint8_t, kHeaderSize> header;
    // Gives the bytes behind the entries a fixed value; the array is otherwise uninitialised.
    header.fill(0xBB);
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    // The current version is written whatever was read, so a version 1 file comes out with six
    // values.
    const std::int32_t values[] = {kFormatVersion, value1, value2, value3, value4, value5, value6};
    std::size_t at = 8;
    for (std::int32_t value : values) Put(&header[at], value), at += 4;
    // Entries in use are the front of the table.
    const int count = EntryCount();
    Put(&header[at], static_cast<std::int32_t>(count));
    at += 4;
    for (int i = 0; i < count; ++i, at += sizeof(AutomationFileEntry))
        std::memcpy(&header[at], &m_Entries[static_cast<std::size_t>(i)], sizeof(AutomationFileEntry));
    if (!WriteAll(header.data(), header.size(), 0)) {
        Refuse("the header could not be written");
        return false;
    }
    version = kFormatVersion;
    m_bValidHeader = true;
    return true;
}

bool CAutomationFile::Close() {
    if (!IsOpen()) return false;
    bool ok = true;
    const bool changed = !m_bReadOnly && (m_bDirty || m_bCreated);
    // m_bCreated makes a new file with no sections get its header too. The flush comes before the
    // rename, or a crash could leave the name on data that never reached the disk.
    if (changed) ok = WriteHeader() && ::fsync(m_File.get()) == 0;
    // close stands first in the condition so that it runs even when ok is already false.
    ok = m_File.close() && ok;
    if (!m_Temporary.empty()) {
        // The copy takes the file's place only whole; otherwise the file stays as it was.
        if (!changed || !ok || ::rename(m_Temporary.c_str(), m_Path.c_str()) != 0) {
            // An unchanged copy is simply dropped and is no failure; with changes pending,
            // reaching this branch means they were not put in place.
            ok = ok && !changed;
            ::unlink(m_Temporary.c_str());
        } else {
            // Flushing the folder makes the rename itself last through a power loss, which
            // flushing the file does not cover.
            platform::UniqueFd folder(::open(m_Path.parent_path().empty() ? "." : m_Path.parent_path().c_str(),
                                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.valid()) ::fsync(folder.get());
        }
        m_Temporary.clear();
    }
    m_bDirty = m_bCreated = false;
    return ok;
}

}  // namespace korvane
