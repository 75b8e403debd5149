/*
 * Chooses the image path for a panel and device, and reads images whole into memory. ImagePath
 * only composes a name and never looks at the disk, so a path it returns may still fail to open.
 * CanOpen and the readers share OpenImage, and so apply the same checks to a path. Failures come
 * back as an empty path, false or nullopt.
 */
#include "deskengine/firmware/FirmwareImageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/names/PanelNames.h"
#include "deskengine/firmware/FirmwareDevice.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"

namespace korvane {

namespace {

// Opens the image as it is checked: below its drive's folder through no link, and only a regular
// file (a FIFO or a device put in its place is refused, never waited on or read for ever).
platform::UniqueFd OpenImage(const std::string& path) {
    // ImagePath gives an empty path for a device with no image, so it ends here as a failed open.
    if (path.empty()) return {};
    std::filesystem::path mapped;
    try {
        mapped = platform::SuiteRoot::mapPath(path);
    } catch (const std::exception&) {
        // A path that cannot be mapped becomes an invalid descriptor, leaving callers a single
        // failure to test.
        return {};
    }
    // The file type is known only after opening, and opening a FIFO for reading without O_NONBLOCK
    // would wait for a writer.
    platform::UniqueFd file = platform::SuiteRoot::openMapped(mapped, O_RDONLY | O_NONBLOCK);
    struct stat status {};
    // Checks the open descriptor rather than the path, so the file examined is the one later read,
    // even if the name is replaced meanwhile.
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return file;
}

// Reads to end of file in chunks; on an error the bytes gathered so far are dropped, so a partial
// image is never returned.
std::optional<std::vector<std::uint8_t>> ReadAll(int fd) {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> chunk;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        // A signal interrupted the read before any data arrived, so it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
}

// Joins the parts as they are and adds no separator, so FirmwareFolder must end with its own.
std::string InFolder(std::string_view name, std::string_view suffix, std::string_view extension) {
    std::string path(FirmwareFolder);
    path.append(name).append(suffix).append(extension);
    return path;
}

}  // namespace

std::string FirmwareImageFiles::ImagePath(std::uint8_t panelId, std::uint8_t device) {
    // Panel 8 gets the master meter images and every other ID the channel ones; this matters only
    // for the three meter devices.
    const bool master = panelId == 8;
    switch (device) {
        case enFwMeters:
            return InFolder(master ? MasterMeterImageName : ChannelMetersImageName, "", HexFileExtension);
        case enFwMetersFpga:
            return InFolder(master ? MasterMeterImageName : ChannelMetersImageName, " FPGA", BitFileExtension);
        case enFwMeters47Q10:
            return InFolder(master ? MasterMetersQ10ImageName : ChannelMetersQ10ImageName, "", HexFileExtension);
        case enFwAesFireWire:
        case enFwJogBoardFpga: return InFolder(BoardImageNames[device], "", BinFileExtension);
        case enFwAesFireWireFpga:
        case enFwMadiMezzanineFpga:
            // Panels 0 to 3 share the plain image, panel 4 takes the "_Mon" one, and from 5 up
            // there is none.
            if (panelId <= 3) return InFolder(BoardImageNames[device], "", BinFileExtension);
            if (panelId == 4) return InFolder(BoardImageNames[device], "_Mon", BinFileExtension);
            return {};
        default: break;
    }
    const std::string_view name = BoardImageNames[device];
    // Without this check, a device with no image name would yield a path of just the folder and
    // extension.
    if (name.empty()) return {};
    return InFolder(name, "", HexFileExtension);
}

bool FirmwareImageFiles::CanOpen(const std::string& path) { return OpenImage(path).valid(); }

std::optional<HexImage> FirmwareImageFiles::ReadTextImage(const std::string& path) {
    const platform::UniqueFd file = OpenImage(path);
    if (!file.valid()) return std::nullopt;
    auto bytes = ReadAll(file.get());
    if (!bytes) return std::nullopt;
    return HexImage(std::string(bytes->begin(), bytes->end()));
}

std::optional<HexImage> FirmwareImageFiles::ReadTextImageAlt(const std::string& path) { return ReadTextImage(path); }

std::optional<std::vector<std::uint8_t>> FirmwareImageFiles::ReadBinaryImage(const std::string& path) {
    const platform::UniqueFd file = OpenImage(path);
    if (!file.valid()) return std::nullopt;
    struct stat status {};
    // The size is taken before reading so it can be compared afterwards: 1000 bytes here but 900
    // read gives nullopt.
    if (::fstat(file.get(), &status) != 0) return std::nullopt;
    auto bytes = ReadAll(file.get());
    // A file that changed size while it was read is not the image that was looked at.
    if (!bytes || bytes->size() != static_cast<std::size_t>(status.st_size)) return std::nullopt;
    return bytes;
}

}  // namespace korvane
