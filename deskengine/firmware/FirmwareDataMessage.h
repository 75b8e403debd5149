#pragma once
// The data messages (type 0x05) of the three downloaders, each in a 64-byte buffer of which the
// first (byte 0) bytes are sent:
// - PIC: one per HEX record, LL + 15 bytes: [8] sum of bytes 9..13+LL, [9] LL, [10] extended
//   address, [11..12] address (high first), [13] type, data, one filler byte.
// - PIC32: one per HEX record, L + 15 bytes, L = LL padded to 4, 8, 12 or 16 below 16: [8] sum of
//   bytes 9..14+L, [9] L, [10..13] the 32-bit address (low byte first), [14] type, data, zeros.
// - converter and FPGA: 62 bytes per 52-byte block: [8] sum of the block's bytes, [9] count,
//   [10..61] the bytes, then 0xFF.

#include <array>
#include <cstdint>
#include <span>

#include "deskengine/firmware/FirmwareAddress.h"
#include "deskengine/firmware/HexImage.h"

namespace korvane {

class FirmwareDataMessage {
public:
    static constexpr int kDiceBlockSize = 52;
    static constexpr int kDiceMessageLength = 62;

    std::array<std::uint8_t, 64>& bytes() { return m_Bytes; }
    const std::array<std::uint8_t, 64>& bytes() const { return m_Bytes; }
    int Length() const { return m_Bytes[0]; }

    // The PIC message of a record; extendedLow is byte 10 (the low byte of the upper address
    // word of the last extended-linear-address record).
    static FirmwareDataMessage Pic(const FirmwareAddress& to, const HexRecord& record, std::uint8_t extendedLow);
    // The PIC32 message of a record; extendedHigh/Low are the first and second data bytes of the
    // last type 0x04 record.
    static FirmwareDataMessage Pic32(const FirmwareAddress& to, const HexRecord& record, std::uint8_t extendedHigh,
                                     std::uint8_t extendedLow);
    // The PIC32 padded count of LL.
    static int Pic32PaddedCount(int count);
    // The converter message of one block (1 to 52 bytes).
    static FirmwareDataMessage Dice(const FirmwareAddress& to, std::span<const std::uint8_t> block);

private:
    std::array<std::uint8_t, 64> m_Bytes{};
};

}  // namespace korvane
