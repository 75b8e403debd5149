/*
 * Turns the console's panel table into a fixed-size byte image, keeps that image on disk and
 * compares two such records. Save runs Fill, then ToBytes, then writes a temporary file and
 * renames it. LoadDeskSetup reads a file back through OverlayBytes, which itself starts from
 * ToBytes, so both must walk the fields in the same order and widths. File errors come back as
 * false.
 */
#include "deskscreen/pages/modules/DeskSetupRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/panels/ConsolePanelMap.h"
#include "common/wire/ByteReader.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// A count read from a file later bounds loops over Entries, so 96 passes while 97 and -1 do not.
bool ValidCount(std::int32_t count) { return count >= 0 && count <= DeskSetupRecord::kMaxPanels; }

// write may take part of the data: if 1000 of 1160 bytes go out, data moves on by 1000 and the
// loop comes round for the other 160.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        // An interrupted call wrote nothing, so the same range is tried again; this test must come
        // before the one that treats negative results as failure.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SamePanel(const PanelEntry& a, const PanelEntry& b) {
    return a.panelId() == b.panelId() && a.panelType() == b.panelType() && a.link == b.link;
}

}  // namespace

DeskSetupRecord& DeskSetupRecord::Init() {
    *this = DeskSetupRecord{};
    return *this;
}

void DeskSetupRecord::Fill(const CConsolePanelMap& panelTable) {
    const std::vector<PanelEntry>& found = panelTable.GetFoundPanels();
    // Entries has a fixed size, so the cap must come before the copy: with 100 panels found, 96
    // are copied and the stored count is 96.
    const std::size_t count = std::min<std::size_t>(found.size(), kMaxPanels);
    nPanelCount = static_cast<std::int32_t>(count);
    std::copy_n(found.begin(), count, Entries.begin());
    nChannelCount = panelTable.GetChannelCount();
}

ByteArray DeskSetupRecord::ToBytes() const {
    ByteArray bytes;
    bytes.i32(nPanelCount).i32(nChannelCount);
    // Writes all 96 entries whatever the count, which keeps the image at 8 + 96 * 12 = 1160 bytes.
    for (const PanelEntry& entry : Entries) bytes.bytes(entry.reply).i32(entry.link);
    return bytes;
}

void DeskSetupRecord::OverlayBytes(std::span<const std::uint8_t> bytes) {
    // Starting from the record's own bytes lets short input stop mid-entry: 100 bytes replace both
    // counts, seven entries (up to byte 91) and the eighth entry's reply, while its link stays.
    ByteArray image = ToBytes();
    image.putBytes(0, bytes.first(std::min(bytes.size(), kBytes)));
    ByteReader reader(image);
    // The image is always a whole record, so every read below finds its bytes.
    nPanelCount = reader.i32().value();
    nChannelCount = reader.i32().value();
    for (PanelEntry& entry : Entries) {
        const auto reply = reader.bytes(entry.reply.size()).value();
        std::copy(reply.begin(), reply.end(), entry.reply.begin());
        entry.link = reader.i32().value();
    }
    if (!ValidCount(nPanelCount)) nPanelCount = 0;
}

bool DeskSetupRecord::Save(const CConsolePanelMap& panelTable, std::string_view folder, std::string_view fileName) {
    fs::path folderPath;
    fs::path path;
    try {
        folderPath = platform::SuiteRoot::mapPath(folder);
        // The two parts are joined with nothing between them, so the folder must end in its own
        // separator.
        path = platform::SuiteRoot::mapPath(std::string(folder) + std::string(fileName));
    } catch (const std::invalid_argument&) {
        return false;
    }
    // An error here needs no handling: if the folder does not exist, creating the temporary file
    // below fails and Save returns false.
    std::error_code ignored;
    fs::create_directories(folderPath, ignored);
    // From here on the record describes the present desk even if the file cannot be written.
    Fill(panelTable);
    if (path.filename().empty()) return false;

    const ByteArray image = ToBytes();
    // The temporary file shares the target's folder because rename cannot cross file systems.
    // mkostemp replaces the X's in this string, so it then holds the name that rename and unlink
    // need.
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    platform::UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) return false;
    // mkostemp creates the file for its owner alone, so the mode is widened to let others read it.
    // The fsync comes before the rename so that the final name does not move to data still waiting
    // to reach the disk.
    const bool written = WriteAll(file.get(), image.data(), image.size()) && ::fchmod(file.get(), 0644) == 0 &&
                         ::fsync(file.get()) == 0;
    // close stands first in the test so that it runs even after a failed write, and its own
    // failure also drops the temporary file.
    if (!file.close() || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool LoadDeskSetup(DeskSetupRecord& record, std::string_view path) {
    // Opened as it is checked: whatever the name held when it was looked at, the bytes read are
    // those of the regular file opened (a pipe or device put there would hang or feed the read).
    platform::UniqueFd file;
    try {
        file = platform::SuiteRoot::openMapped(platform::SuiteRoot::mapPath(path), O_RDONLY | O_NONBLOCK);
    } catch (const std::exception&) {
        return false;
    }
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::vector<std::uint8_t> bytes(DeskSetupRecord::kBytes);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop, and the bytes gathered so far are still
        // overlaid, so a short file also returns true.
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    record.OverlayBytes(bytes);
    return true;
}

bool DeskSetupChanged(const DeskSetupRecord& previous, const DeskSetupRecord& current) {
    if (previous.nPanelCount != current.nPanelCount || previous.nChannelCount != current.nChannelCount) return true;
    const int count = ValidCount(current.nPanelCount) ? current.nPanelCount : 0;
    const int previousCount = ValidCount(previous.nPanelCount) ? previous.nPanelCount : 0;
    // With equal counts, one pass over the current panels is enough, provided each previous entry
    // is used once. Previous A, A, B against current A, B, B: A takes entry 0, B takes entry 2,
    // and the second B finds nothing, so the desk changed.
    std::vector<bool> taken(static_cast<std::size_t>(previousCount), false);
    for (int i = 0; i < count; ++i) {
        const PanelEntry& entry = current.Entries[static_cast<std::size_t>(i)];
        bool found = false;
        for (int j = 0; j < previousCount && !found; ++j) {
            if (taken[static_cast<std::size_t>(j)] || !SamePanel(previous.Entries[static_cast<std::size_t>(j)], entry)) continue;
            taken[static_cast<std::size_t>(j)] = true;
            found = true;
        }
        if (!found) return true;
    }
    return false;
}

}  // namespace korvane
