/*
 * Converts between the 12-byte slot entry and the byte forms used by PreampLink, PreampHuiLink and
 * the channel panel, without keeping any state. The mode and gain control bytes hold a step plus 3
 * in their low four bits and switches above, and FromReport undoes the same packing.
 */
#include "deskengine/links/PreampTables.h"

namespace korvane {

namespace {

std::uint8_t Bit(std::uint8_t byte, int bit) { return static_cast<std::uint8_t>((byte >> bit) & 1); }
std::uint8_t If(std::uint8_t flag, int value) { return static_cast<std::uint8_t>(flag != 0 ? value : 0); }

}  // namespace

std::uint8_t CPreampTables::StatusByte(const SlotState& e) {
    // 35 is 3 with bit 5 set for the mic input; with e[6] also on, the result is 43.
    return static_cast<std::uint8_t>((e[0] != 0 ? 35 : 3) | If(e[6], 0x08) | If(e[5], 0x40));
}

std::uint8_t CPreampTables::ModeByte(const SlotState& e) {
    return static_cast<std::uint8_t>((e[1] + 3) | If(e[4], 0x10) | If(e[3], 0x20) | If(e[2], 0x40));
}

std::uint8_t CPreampTables::GainByte(const SlotState& e) {
    return static_cast<std::uint8_t>((e[7] + 3) | If(e[9], 0x20) | If(e[8], 0x40));
}

CPreampTables::HuiState CPreampTables::HuiStateOf(const SlotState& e) {
    if (e[0] != 0) {
        const auto flags = static_cast<std::uint8_t>(0x20 | If(e[2], 0x01) | If(e[6], 0x02) | If(e[4], 0x04) |
                                                     If(e[3], 0x08) | If(e[5], 0x10));
        // Line steps go out without an offset, so a gain of 4 is mic step 0 or line step 4; flag
        // 0x20 tells them apart.
        return {flags, static_cast<std::uint8_t>(e[1] + 4)};
    }
    return {static_cast<std::uint8_t>(If(e[9], 0x08) | If(e[8], 0x10)), e[7]};
}

std::array<std::uint8_t, 3> CPreampTables::PanelSelectData(const SlotState& e, int card, int slot) {
    // Odd cards use bits 0 to 3 and even cards bits 4 to 7: card 2, slot 1 gives 32.
    const auto bit = static_cast<std::uint8_t>((card - 1) % 2 == 0 ? 1 << slot : 1 << (slot + 4));
    if (e[0] != 0) {
        const auto display = static_cast<std::uint8_t>(e[1] * 5 / 2 + 1);
        const auto flags = static_cast<std::uint8_t>(If(e[2], 0x01) | If(e[6], 0x02) | If(e[4], 0x04) | If(e[3], 0x08));
        return {bit, display, flags};
    }
    return {bit, static_cast<std::uint8_t>(e[7] * 6 + 1), If(e[9], 0x08)};
}

CPreampTables::SlotState CPreampTables::FromReport(std::span<const std::uint8_t, 3> block, std::uint8_t flags) {
    // A low nibble of 13 gives step 10; 14 gives 11, which is out of range and becomes 0.
    const int micGain = (block[0] & 0x0F) - 3;
    const int lineGain = (block[2] & 0x0F) - 3;
    return {Bit(flags, 5),
            static_cast<std::uint8_t>(micGain >= 0 && micGain <= 10 ? micGain : 0),
            Bit(block[0], 6),
            Bit(block[0], 5),
            Bit(block[0], 4),
            Bit(flags, 6),
            Bit(flags, 3),
            static_cast<std::uint8_t>(lineGain >= 0 && lineGain <= 4 ? lineGain : 0),
            Bit(block[2], 6),
            Bit(block[2], 5),
            Bit(flags, 4),
            static_cast<std::uint8_t>(flags & 0x07)};
}

}  // namespace korvane
