#pragma once
// DeskMessage type 2: the panels DeskEngine found on the console, as 12-byte PanelEntry records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/wire/ByteArray.h"
#include "common/wire/WireResult.h"

namespace korvane {

// One panel: its identity reply as the console sent it, and the serial link it answered on.
struct PanelEntry {
    static constexpr std::size_t kBytes = 12;
    static constexpr int kLinks = 15;
    static constexpr int kPanelIds = 12;
    static constexpr int kPanelTypes = 15;

    std::array<std::uint8_t, 8> reply{};  // byte 0 = 0, then code, ID, type, mode, mask, number, mask
    std::int32_t link = 0;                // 0..14

    std::uint8_t messageCode() const { return reply[1]; }
    std::uint8_t panelId() const { return reply[2]; }    // 0..11
    std::uint8_t panelType() const { return reply[3]; }  // 0..14
    std::uint8_t mode() const { return reply[4]; }
    std::uint8_t subBoards() const { return reply[5]; }
    std::uint8_t bootMode() const { return reply[6]; }
    std::uint8_t subBoardBootModes() const { return reply[7]; }

    std::string describe() const;
    bool operator==(const PanelEntry&) const = default;
};

struct PanelListMessage {
    static constexpr std::uint8_t kType = 2;
    static constexpr std::size_t kLength = 1160;
    static constexpr std::size_t kMaxPanels = 96;

    std::vector<PanelEntry> panels;  // at most 96; the unused places go out as zeros

    // More than 96 panels throws std::invalid_argument.
    ByteArray encode() const;
    // Refuses a count outside 0..96 and a valid entry whose link, panel ID or panel type is out
    // of range; the entries beyond the count are not read.
    static WireResult<PanelListMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const PanelListMessage&) const = default;
};

}  // namespace korvane
