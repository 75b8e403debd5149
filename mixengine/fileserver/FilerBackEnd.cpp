#include "mixengine/fileserver/FilerBackEnd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <vector>
#include <system_error>

#include "common/names/FolderNames.h"
#include "platform/system/FileReplacement.h"
#include "platform/system/NoCase.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The drive of the Windows folder the console's root hangs on.
constexpr char kSystemDrive = 'C';

bool IsUnsafe(unsigned char c) {
    if (c <= 0x1F || c >= 0x7F) return true;
    switch (c) {
        case 0x21: case 0x22: case 0x2A: case 0x2F: case 0x3A: case 0x3C: case 0x3E: case 0x3F:
        case 0x5B: case 0x5D: case 0x5E: case 0x60: case 0x7B: case 0x7C: case 0x7D: case 0x7E:
            return true;
        default:
            return false;
    }
}

bool IsDeviceName(std::string_view name) {
    if (platform::equalsNoCase(name, "AUX") || platform::equalsNoCase(name, "CON")) return true;
    if (name.size() != 4) return false;
    const std::string_view stem = name.substr(0, 3);
    return (platform::equalsNoCase(stem, "LPT") || platform::equalsNoCase(stem, "COM")) && name[3] >= '1' && name[3] <= '9';
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The pieces of a mapped name, or nullopt when one of them would lead outside the folder.
std::optional<std::vector<std::string>> Pieces(std::string_view mapped) {
    if (mapped.empty()) return std::nullopt;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = mapped.find('\\', start);
        const std::string_view piece = mapped.substr(start, end == std::string_view::npos ? end : end - start);
        if (piece.empty() || piece == "." || piece == ".." || piece.find_first_of(":/") != std::string_view::npos)
            return std::nullopt;
        pieces.emplace_back(piece);
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

// dir / name, matched to an existing entry ignoring case (an exact match wins).
fs::path Resolve(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) return dir / name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string found = it->path().filename().string();
        if (platform::equalsNoCase(found, name)) return it->path();
    }
    return dir / name;
}

// A file of an entry (its data stream or its note) or its folder, opened below the file server's
// root following no link on the way: the file the console's names lead to, never one a link
// planted in the root points at, and the same file for the whole of one operation.
platform::UniqueFd OpenBelowRoot(const fs::path& path, int flags) {
    return platform::SuiteRoot::openWithin(CFilerBackEnd::RootFolder(), path, flags);
}

// The whole of an open regular file from its start, at most limit bytes; nullopt when it is no
// regular file or a read fails.
std::optional<std::vector<std::uint8_t>> ReadStart(int fd, std::uintmax_t limit) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(limit, size)));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

// One entry of an open folder, opened following no link: flags as for openat(2).
platform::UniqueFd OpenIn(int folder, std::string_view name, int flags) {
    const std::string entry(name);
    int fd = -1;
    do fd = ::openat(folder, entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return platform::UniqueFd(fd);
}

// A folder of the back end, opened below the root: what the operation then reads or changes is
// the folder it found, never one a link planted in its place leads to.
platform::UniqueFd OpenFolder(const fs::path& folder) { return OpenBelowRoot(folder, O_RDONLY | O_DIRECTORY); }

using AttributeTable = std::map<std::string, std::uint8_t>;

// The attribute table never grows past a few lines per entry; a larger file is none of ours.
constexpr std::uintmax_t kAttributeTableLimit = 1 << 20;

AttributeTable ReadAttributeTable(const platform::UniqueFd& folder) {
    AttributeTable table;
    if (!folder) return table;
    const platform::UniqueFd in = OpenIn(folder.get(), CFilerBackEnd::kAttributeFile, O_RDONLY | O_NONBLOCK);
    if (!in) return table;
    const std::optional<std::vector<std::uint8_t>> bytes = ReadStart(in.get(), kAttributeTableLimit);
    if (!bytes) return table;
    std::istringstream text(std::string(bytes->begin(), bytes->end()));
    std::string name;
    unsigned bits = 0;
    while (std::getline(text, name, '\t') && text >> bits) {
        table[name] = static_cast<std::uint8_t>(bits);
        text.ignore(1);
    }
    return table;
}

void WriteAttributeTable(const platform::UniqueFd& folder, const AttributeTable& table) {
    if (!folder) return;
    const std::string name(CFilerBackEnd::kAttributeFile);
    if (table.empty()) {
        ::unlinkat(folder.get(), name.c_str(), 0);
        return;
    }
    std::string text;
    for (const auto& [entry, bits] : table) text += entry + '\t' + std::to_string(bits) + '\n';
    platform::FileReplacement::write(folder, name,
                                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The bits of a file or folder live in its parent's table under its name, a folder's own in
// its own table under ".".
std::pair<fs::path, std::string> AttributeSlot(const fs::path& path, bool folder) {
    if (folder) return {path, "."};
    return {path.parent_path(), path.filename().string()};
}

void StoreBits(const fs::path& path, bool folder, std::uint8_t bits) {
    const auto [tableFolder, key] = AttributeSlot(path, folder);
    const platform::UniqueFd tableFd = OpenFolder(tableFolder);
    AttributeTable table = ReadAttributeTable(tableFd);
    if (bits == 0) {
        table.erase(key);
    } else {
        table[key] = bits;
    }
    WriteAttributeTable(tableFd, table);
}

// A new file of the back end: hidden, and archived as every new file is.
void MarkNewFile(const fs::path& file) {
    StoreBits(file, false, CFilerBackEnd::kFileHidden | CFilerBackEnd::kFileArchive);
}

int ErrorOf(const std::error_code& ec) {
    return ec.value() == EBUSY || ec.value() == ETXTBSY ? CFilerBackEnd::kErrorSharingViolation
                                                        : CFilerBackEnd::kErrorAccessDenied;
}

// Removes a folder depth first; the last failure's error, 0 when all went.
int RemoveFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return ErrorOf(ec);
    int error = 0;
    const bool readOnly = (CFilerBackEnd::StoredBits(folder) & CFilerBackEnd::kFileReadOnly) != 0;
    std::vector<fs::path> entries;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        if (readOnly && entry.filename() == CFilerBackEnd::kAttributeFile) continue;
        std::error_code removed;
        if (fs::is_directory(fs::symlink_status(entry, removed))) {
            if (const int e = RemoveFolder(entry)) error = e;
        } else if (!fs::remove(entry, removed) && removed) {
            error = ErrorOf(removed);
        }
    }
    if (readOnly) return CFilerBackEnd::kErrorAccessDenied;
    std::error_code removed;
    if (!fs::remove(folder, removed) && removed) error = ErrorOf(removed);
    return error;
}

std::uint32_t Clamp32(std::uintmax_t value) {
    return static_cast<std::uint32_t>(std::min<std::uintmax_t>(value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

CFilerBackEnd& CFilerBackEnd::Instance() {
    static CFilerBackEnd backEnd;
    return backEnd;
}

fs::path CFilerBackEnd::RootPath() {
    std::string windowsPath(1, kSystemDrive);
    windowsPath += ':';
    windowsPath += ConsoleFileServerFolder;
    return platform::SuiteRoot::mapPath(windowsPath);
}

fs::path CFilerBackEnd::RootFolder() {
    const fs::path root = RootPath();
    std::error_code ec;
    fs::create_directories(root, ec);
    return root;
}

std::string CFilerBackEnd::MapName(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    std::string mapped(name);
    const std::size_t lastSlash = mapped.rfind('\\');
    const std::size_t first = lastSlash == std::string::npos ? 0 : lastSlash + 1;
    for (std::size_t i = first; i < mapped.size(); ++i) {
        if (IsUnsafe(static_cast<unsigned char>(mapped[i]))) mapped[i] = '_';
    }
    // Trimmed after the unsafe bytes are replaced, so only blanks go: a tab or line break at an
    // end is kept as "_" and "\tMix" never shares the folder of "Mix". A name of only blanks
    // and ordinary characters keeps the folder it always had.
    mapped = std::string(Trim(mapped));
    const std::size_t last = mapped.rfind('\\');
    if (IsDeviceName(std::string_view(mapped).substr(last == std::string::npos ? 0 : last + 1))) mapped += '_';
    return mapped;
}

fs::path CFilerBackEnd::Current(const void* link) {
    fs::path folder = RootFolder();
    std::lock_guard guard(m_Mutex);
    const auto state = m_States.find(link);
    if (state == m_States.end()) return folder;
    for (const std::string& component : state->second.m_Components) {
        for (const std::string& piece : Pieces(component).value_or(std::vector<std::string>{})) {
            folder = Resolve(folder, piece);
        }
    }
    return folder;
}

std::optional<fs::path> CFilerBackEnd::EntryPath(const void* link, std::string_view name) {
    const std::optional<std::vector<std::string>> pieces = Pieces(MapName(name));
    if (!pieces) return std::nullopt;
    fs::path path = Current(link);
    for (const std::string& piece : *pieces) path = Resolve(path, piece);
    // Names stay below the root, and so do the links they lead through.
    if (!platform::SuiteRoot::staysWithin(RootFolder(), path)) return std::nullopt;
    return path;
}

fs::path CFilerBackEnd::CurrentFolder(const void* link) { return Current(link); }

void CFilerBackEnd::ForgetLink(const void* link) {
    std::lock_guard guard(m_Mutex);
    m_States.erase(link);
}

void CFilerBackEnd::RootDirectory(const void* link) {
    RootFolder();
    std::lock_guard guard(m_Mutex);
    m_States[link].m_Components.clear();
}

void CFilerBackEnd::ChangeDirectory(const void* link, std::string_view name) {
    if (name.empty()) return;
    const std::string mapped = MapName(name);
    const std::optional<fs::path> path = EntryPath(link, name);
    if (!path) return;
    std::error_code ec;
    fs::create_directory(*path, ec);
    std::lock_guard guard(m_Mutex);
    // Kept as the console spelt it; the folder is found again ignoring case.
    m_States[link].m_Components.push_back(mapped);
}

void CFilerBackEnd::ParentDirectory(const void* link) {
    std::lock_guard guard(m_Mutex);
    const auto state = m_States.find(link);
    if (state != m_States.end() && !state->second.m_Components.empty()) state->second.m_Components.pop_back();
}

bool CFilerBackEnd::Exists(const void* link, std::string_view name) {
    const std::optional<fs::path> path = EntryPath(link, name);
    std::error_code ec;
    return path && fs::is_directory(*path, ec);
}

int CFilerBackEnd::Delete(const void* link, std::string_view name) {
    const std::optional<fs::path> path = EntryPath(link, name);
    std::error_code ec;
    if (!path || !fs::is_directory(fs::symlink_status(*path, ec))) return 0;
    return RemoveFolder(*path);
}

void CFilerBackEnd::Rename(const void* link, std::string_view oldName, std::string_view newName) {
    const std::optional<fs::path> from = EntryPath(link, oldName);
    const std::optional<fs::path> to = EntryPath(link, newName);
    std::error_code ec;
    if (!from || !to || !fs::is_directory(*from, ec)) return;
    if (fs::exists(*to, ec) && !fs::equivalent(*from, *to, ec)) return;  // never over another entry
    // A change of letter case alone keeps the place and takes the new spelling.
    const std::vector<std::string> pieces = *Pieces(MapName(newName));
    fs::rename(*from, to->parent_path() / pieces.back(), ec);
}

void CFilerBackEnd::CreateEntry(const void* link, std::string_view name, std::string_view note) {
    const std::string mapped = MapName(name);
    if (!Pieces(mapped)) return;
    ChangeDirectory(link, mapped);
    const fs::path file = Current(link) / std::string(kNoteFile);
    const platform::UniqueFd folder = OpenBelowRoot(file.parent_path(), O_RDONLY | O_DIRECTORY);
    struct stat status {};
    const bool isNew = ::fstatat(folder.get(), std::string(kNoteFile).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0;
    note = note.substr(0, note.find('\0'));
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(note.data()), note.size());
    if (folder.valid() && !platform::FileReplacement::write(folder, kNoteFile, bytes) && isNew) MarkNewFile(file);
    ParentDirectory(link);
}

std::vector<std::uint8_t> CFilerBackEnd::ListEntries(const void* link) {
    // The folder is listed, and its entries and their notes opened, through the one descriptor:
    // a listing never shows what a link planted in the folder's place leads to.
    const platform::UniqueFd folder = OpenFolder(Current(link));
    if (!folder) return {};
    std::vector<std::string> names;
    platform::UniqueFd listed(::dup(folder.get()));
    if (!listed) return {};
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listed.get()), &::closedir);
    if (!dir) return {};
    (void)listed.release();  // closedir closes it
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        if (::fstatat(folder.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
            names.emplace_back(name);
    }
    // The order of a Windows volume: by name, ignoring case.
    std::sort(names.begin(), names.end(), platform::lessNoCase);

    std::vector<std::uint8_t> listing;
    constexpr std::size_t kLast = kListingSize - 1;
    for (const std::string& name : names) {
        // A name longer than its length byte holds is no console name: the console never
        // made it.
        if (name.size() > 255) continue;
        if (listing.size() > kLast || listing.size() + 1 + name.size() > kLast) break;
        listing.push_back(static_cast<std::uint8_t>(name.size()));
        listing.insert(listing.end(), name.begin(), name.end());

        std::array<char, kNoteRoom> note{};
        std::size_t noteLength = 0;
        const platform::UniqueFd entry = OpenIn(folder.get(), name, O_RDONLY | O_DIRECTORY);
        if (const platform::UniqueFd in = entry ? OpenIn(entry.get(), kNoteFile, O_RDONLY | O_NONBLOCK)
                                                : platform::UniqueFd()) {
            const std::optional<std::vector<std::uint8_t>> text = ReadStart(in.get(), 255);
            noteLength = text ? text->size() : 0;
            if (text) std::copy(text->begin(), text->end(), note.begin());
        }
        if (listing.size() > kLast || listing.size() + 1 + noteLength > kLast) {
            listing.push_back(0);
            break;
        }
        listing.push_back(static_cast<std::uint8_t>(noteLength));
        listing.insert(listing.end(), note.begin(), note.begin() + static_cast<std::ptrdiff_t>(noteLength));
    }
    return listing;
}

std::uint32_t CFilerBackEnd::GetFileSize(const void* link) {
    const platform::UniqueFd in = OpenBelowRoot(Current(link) / std::string(kDataFile), O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (!in || ::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return static_cast<std::uint32_t>(status.st_size);
}

std::uint32_t CFilerBackEnd::Read(const void* link, std::uint32_t& position, std::uint8_t* buffer,
                                  std::uint32_t length) {
    const platform::UniqueFd in = OpenBelowRoot(Current(link) / std::string(kDataFile), O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (!in || length == 0 || ::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    if (static_cast<std::uint64_t>(position) >= static_cast<std::uint64_t>(status.st_size)) return 0;
    std::uint32_t count = 0;
    while (count < length) {
        const ssize_t got = ::pread(in.get(), buffer + count, length - count, static_cast<off_t>(position) + count);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        count += static_cast<std::uint32_t>(got);
    }
    position += count;
    return count;
}

std::uint32_t CFilerBackEnd::Write(const void* link, std::uint32_t& position, const std::uint8_t* data,
                                   std::uint32_t length) {
    const fs::path file = Current(link) / std::string(kDataFile);
    // The entry's folder, held for the whole write: the stream read, the temporary file and the
    // rename all stay in it, whatever a link planted meanwhile would make of its name.
    const platform::UniqueFd folder = OpenBelowRoot(file.parent_path(), O_RDONLY | O_DIRECTORY);
    if (!folder) return 0;
    const std::string name(kDataFile);
    struct stat status {};
    const bool isNew = ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0;
    if (length == 0 && position == 0) {
        if (!isNew && ::unlinkat(folder.get(), name.c_str(), 0) == 0) StoreBits(file, false, 0);
        return 0;
    }
    // The stream becomes what it held before the write's start followed by the bytes written
    // (cut after them). The whole of it goes through a temporary file that takes the stream's
    // place: a crash, a kill or a full disk on the way leaves the stream as it was.
    std::vector<std::uint8_t> stream;
    mode_t mode = 0644;
    if (!isNew) {
        int fd = -1;
        do fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        const platform::UniqueFd in(fd);
        if (!in || ::fstat(in.get(), &status) != 0) return 0;
        mode = status.st_mode & 07777;
        std::optional<std::vector<std::uint8_t>> start = ReadStart(in.get(), position);
        if (!start) return 0;
        stream = std::move(*start);
    }
    stream.insert(stream.end(), data, data + length);
    if (platform::FileReplacement::write(folder, name, stream, mode)) return 0;
    if (isNew) MarkNewFile(file);
    // On from where the console asked, as its own file server does: a write asked past the end
    // lands at the end, and the next one (asked past the end again) follows it there.
    constexpr std::uintmax_t kLast = std::numeric_limits<std::uint32_t>::max();
    position = static_cast<std::uint32_t>(std::min<std::uintmax_t>(std::uintmax_t{position} + length, kLast));
    return length;
}

std::uint8_t CFilerBackEnd::StoredBits(const fs::path& path) {
    std::error_code ec;
    const bool folder = fs::is_directory(fs::symlink_status(path, ec));
    const auto [tableFolder, key] = AttributeSlot(path, folder);
    const AttributeTable table = ReadAttributeTable(OpenFolder(tableFolder));
    const auto found = table.find(key);
    return found == table.end() ? 0 : found->second;
}

std::uint8_t CFilerBackEnd::GetAttributes(const void* link) {
    const platform::UniqueFd folder = OpenFolder(Current(link));
    const AttributeTable table = ReadAttributeTable(folder);
    const auto found = table.find(".");
    const std::uint8_t bits = found == table.end() ? 0 : found->second;
    std::uint8_t result = 0;
    if (bits & kFileReadOnly) result |= kReadOnlyBit;
    if (bits & kFileArchive) result |= kArchiveBit;
    return result;
}

void CFilerBackEnd::SetAttributes(const void* link, std::uint8_t bits) {
    // Read, changed and written back in the folder opened once.
    const platform::UniqueFd folder = OpenFolder(Current(link));
    if (!folder) return;
    AttributeTable table = ReadAttributeTable(folder);
    std::uint8_t stored = table.contains(".") ? table["."] : 0;
    stored &= static_cast<std::uint8_t>(~(kFileReadOnly | kFileArchive));
    if (bits & kReadOnlyBit) stored |= kFileReadOnly;
    if (bits & kArchiveBit) stored |= kFileArchive;
    if (stored == 0) {
        table.erase(".");
    } else {
        table["."] = stored;
    }
    WriteAttributeTable(folder, table);
}

bool CFilerBackEnd::GetFileTime(const void* link, FileDate& date) {
    const platform::UniqueFd folder = OpenFolder(Current(link));
    struct stat status {};
    if (!folder || ::fstat(folder.get(), &status) != 0) return false;
    const std::time_t seconds = status.st_mtim.tv_sec;
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return false;
    date = {static_cast<std::uint8_t>(local.tm_sec),  static_cast<std::uint8_t>(local.tm_min),
            static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_wday),
            static_cast<std::uint8_t>(local.tm_mday), static_cast<std::uint8_t>(local.tm_mon + 1),
            static_cast<std::uint8_t>(local.tm_year % 100)};
    return true;
}

void CFilerBackEnd::SetFileTime(const void* /*link*/, const FileDate& /*date*/) {}

void CFilerBackEnd::QueryDiskSpace(const void* link, std::uint32_t& used, std::uint32_t& free, std::uint32_t& total) {
    used = free = total = 0;
    // The disk of the folder opened, not of whatever its name may lead to by now.
    const platform::UniqueFd folder = OpenFolder(Current(link));
    struct statvfs disk {};
    if (!folder || ::fstatvfs(folder.get(), &disk) != 0) return;
    total = Clamp32(std::uintmax_t{disk.f_blocks} * disk.f_frsize);
    free = Clamp32(std::uintmax_t{disk.f_bfree} * disk.f_frsize);
    used = total >= free ? total - free : 0;
}

}  // namespace korvane
