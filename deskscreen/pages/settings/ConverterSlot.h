#pragma once
// One slot of the converter system: slots 0-7 are the master (2c) and slave (2c + 1) boards of
// converter cards 0-3, slot 8 the monitor section's converter. A present slot serves eight
// console channels from its start channel (1, 9, ... 57; 65 for the monitor; 0 = not placed).

#include <array>
#include <cstdint>

namespace korvane {

struct ConverterSlot {
    std::uint8_t present = 0;
    int startChannel = 0;

    bool operator==(const ConverterSlot&) const = default;
};

inline constexpr int kConverterSlots = 9;
inline constexpr int kMonitorSlot = 8;
inline constexpr int kMonitorStartChannel = 65;
using ConverterSlotTable = std::array<ConverterSlot, kConverterSlots>;

}  // namespace korvane
