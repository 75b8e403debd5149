#pragma once
// A physical panel of the console: its panel ID (byte 2 of a panel message and of an identity
// reply) and its panel type (byte 3). 255 in either byte addresses all. DeskEngine's panel link
// and DeskScreen's panel table both speak of panels this way.

#include <cstdint>

namespace korvane {

// Panel IDs, byte 2: 0..7 the channel panels of eight strips each, then these.
namespace PanelId {
inline constexpr std::uint8_t Master = 8;
inline constexpr std::uint8_t Monitor = 9;
inline constexpr std::uint8_t Keys = 10;
inline constexpr std::uint8_t TestJig = 11;
inline constexpr std::uint8_t Last = 11;
inline constexpr std::uint8_t All = 255;
}  // namespace PanelId

// Panel types, byte 3.
enum PanelType : std::uint8_t {
    enFaders = 0,
    enChannelBP = 1,
    enEQ = 2,
    enDynamics = 3,
    enMeters = 4,
    enObsolete = 5,
    enRevAux = 6,
    enMonitor = 7,
    enKeyboard = 8,
    enMonitorBoard = 9,
    enTestJig = 10,
    enAesFirewire = 11,
    enExtMon16 = 12,
    enEq4Band = 13,
    enJogBoard = 14,
    enLastPanelType = 14,
    enAllPanelTypes = 255,
};

struct PanelAddress {
    std::uint8_t id = 0;
    std::uint8_t type = 0;

    bool IsWildcard() const { return id == PanelId::All || type == enAllPanelTypes; }
    // Inside the (ID, type) grid that panels can occupy.
    bool IsPanel() const { return id <= PanelId::Last && type <= enLastPanelType; }
    // The 16-bit form the poll lists keep: ID in the low byte, type in the high byte.
    std::uint16_t Packed() const { return static_cast<std::uint16_t>(id | type << 8); }
    static PanelAddress FromPacked(std::uint16_t packed) {
        return {static_cast<std::uint8_t>(packed & 0xFF), static_cast<std::uint8_t>(packed >> 8)};
    }
    bool operator==(const PanelAddress&) const = default;
};

inline constexpr PanelAddress kNoPanel{PanelId::All, enAllPanelTypes};

}  // namespace korvane
