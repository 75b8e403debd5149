#pragma once
// Which board a firmware message is for, and which a reply must come from: the panel (ID and
// type), the device code and the address mask (the channels, or the board's single bit, or 0).

#include <cstdint>

namespace korvane {

struct FirmwareAddress {
    std::int32_t panelId = 0;
    std::int32_t panelType = 0;
    std::int32_t device = 0;
    std::int32_t mask = 0;

    std::uint8_t IdByte() const { return static_cast<std::uint8_t>(panelId); }
    std::uint8_t TypeByte() const { return static_cast<std::uint8_t>(panelType); }
    std::uint8_t DeviceByte() const { return static_cast<std::uint8_t>(device); }
    std::uint8_t MaskByte() const { return static_cast<std::uint8_t>(mask); }
};

}  // namespace korvane
