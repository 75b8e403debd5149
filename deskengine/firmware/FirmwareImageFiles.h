#pragma once
// Where each board's image lives and how it is read. The images are files in the firmware folder
// ("Hex Files" in the program folder), named by the board's image name and the kind of image:
// ".hex" (Intel HEX text), ".bin" (binary), ".bit" (FPGA bit stream).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "deskengine/firmware/HexImage.h"

namespace korvane {

class FirmwareImageFiles {
public:
    // The Windows path of the image of a device on a panel, or empty when the device has none
    // (the boot mode, a converter FPGA beyond the monitor card, a code outside the table).
    static std::string ImagePath(std::uint8_t panelId, std::uint8_t device);

    // The whole text of a HEX file (Windows path); nullopt when it cannot be opened or read.
    static std::optional<HexImage> ReadTextImage(const std::string& path);
    // The same read, for the 47Q10 meter images.
    static std::optional<HexImage> ReadTextImageAlt(const std::string& path);
    // The whole file's bytes; nullopt when it cannot be opened or is read short.
    static std::optional<std::vector<std::uint8_t>> ReadBinaryImage(const std::string& path);

    // Whether the file can be opened for reading.
    static bool CanOpen(const std::string& path);
};

}  // namespace korvane
