#include "deskengine/firmware/FirmwareImageFiles.h"

#include <fstream>
#include <iterator>

#include "common/names/PanelNames.h"
#include "deskengine/firmware/FirmwareDevice.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

std::optional<std::filesystem::path> LocalPath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    try {
        return platform::SuiteRoot::mapPath(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string InFolder(std::string_view name, std::string_view suffix, std::string_view extension) {
    std::string path(FirmwareFolder);
    path.append(name).append(suffix).append(extension);
    return path;
}

}  // namespace

std::string FirmwareImageFiles::ImagePath(std::uint8_t panelId, std::uint8_t device) {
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
            if (panelId <= 3) return InFolder(BoardImageNames[device], "", BinFileExtension);
            if (panelId == 4) return InFolder(BoardImageNames[device], "_Mon", BinFileExtension);
            return {};
        default: break;
    }
    const std::string_view name = BoardImageNames[device];
    if (name.empty()) return {};
    return InFolder(name, "", HexFileExtension);
}

bool FirmwareImageFiles::CanOpen(const std::string& path) {
    const auto local = LocalPath(path);
    if (!local) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*local, error)) return false;
    std::ifstream file(*local, std::ios::binary);
    return file.good();
}

std::optional<HexImage> FirmwareImageFiles::ReadTextImage(const std::string& path) {
    const auto local = LocalPath(path);
    if (!local) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*local, error)) return std::nullopt;
    std::ifstream file(*local, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return HexImage(std::move(text));
}

std::optional<HexImage> FirmwareImageFiles::ReadTextImageAlt(const std::string& path) { return ReadTextImage(path); }

std::optional<std::vector<std::uint8_t>> FirmwareImageFiles::ReadBinaryImage(const std::string& path) {
    const auto local = LocalPath(path);
    if (!local) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*local, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(*local, error);
    if (error) return std::nullopt;
    std::ifstream file(*local, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uintmax_t>(file.gcount()) != size) return std::nullopt;
    return bytes;
}

}  // namespace korvane
