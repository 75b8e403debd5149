/*
 * Builds the 64-byte data messages from a target address and either a HEX record or a raw block.
 * Each builder fills the buffer with 0xFF, writes the common head, then its length, count and
 * payload. The checksum comes last because it is summed from bytes already in place.
 */
#include "deskengine/firmware/FirmwareDataMessage.h"

#include <algorithm>

#include "deskengine/panellink/ConsoleMessage.h"

namespace korvane {

namespace {

// Leaves bytes 0 and 8 to the builder, as the length and checksum depend on the payload.
void Head(std::array<std::uint8_t, 64>& m, const FirmwareAddress& to) {
    m[1] = ConsoleMessageType::FirmwareData;
    m[2] = to.IdByte();
    m[3] = to.TypeByte();
    m[4] = 0;
    m[5] = 0;
    m[6] = to.DeviceByte();
    m[7] = to.MaskByte();
}

// Both ends are included and only the low 8 bits are kept: 0xF0 + 0x20 = 0x110 gives 0x10.
std::uint8_t Sum(const std::array<std::uint8_t, 64>& m, std::size_t from, std::size_t to) {
    unsigned sum = 0;
    for (std::size_t i = from; i <= to && i < m.size(); ++i) sum += m[i];
    return static_cast<std::uint8_t>(sum);
}

}  // namespace

FirmwareDataMessage FirmwareDataMessage::Pic(const FirmwareAddress& to, const HexRecord& record,
                                             std::uint8_t extendedLow) {
    FirmwareDataMessage message;
    auto& m = message.m_Bytes;
    m.fill(0xFF);
    const int count = std::min<int>(record.count, kMaxHexRecordData);
    Head(m, to);
    // A count of 16 gives length 31: bytes 0 to 29 are written and byte 30 stays 0xFF as the
    // filler, outside the sum.
    m[0] = static_cast<std::uint8_t>(count + 15);
    m[9] = static_cast<std::uint8_t>(count);
    m[10] = extendedLow;
    m[11] = static_cast<std::uint8_t>(record.address >> 8);
    m[12] = static_cast<std::uint8_t>(record.address);
    m[13] = record.type;
    std::copy_n(record.data.begin(), count, m.begin() + 14);
    m[8] = Sum(m, 9, 13 + static_cast<std::size_t>(count));
    return message;
}

int FirmwareDataMessage::Pic32PaddedCount(int count) {
    // 5 becomes (1 + 1) * 4 = 8 and 13 becomes 16, while 16 and above pass unchanged, even 18.
    if (count < 16 && count % 4 != 0) return (count / 4 + 1) * 4;
    return count;
}

FirmwareDataMessage FirmwareDataMessage::Pic32(const FirmwareAddress& to, const HexRecord& record,
                                               std::uint8_t extendedHigh, std::uint8_t extendedLow) {
    FirmwareDataMessage message;
    auto& m = message.m_Bytes;
    m.fill(0xFF);
    const int count = std::min<int>(record.count, kMaxHexRecordData);
    const int padded = Pic32PaddedCount(count);
    Head(m, to);
    m[0] = static_cast<std::uint8_t>(padded + 15);
    m[9] = static_cast<std::uint8_t>(padded);
    // Low byte first, the reverse of the order in Pic.
    m[10] = static_cast<std::uint8_t>(record.address);
    m[11] = static_cast<std::uint8_t>(record.address >> 8);
    m[12] = extendedLow;
    m[13] = extendedHigh;
    m[14] = record.type;
    std::copy_n(record.data.begin(), count, m.begin() + 15);
    // Overwrites the 0xFF fill: a count of 6 is padded to 8, so bytes 21 and 22 become zero.
    std::fill(m.begin() + 15 + count, m.begin() + 15 + padded, 0);
    m[8] = Sum(m, 9, 14 + static_cast<std::size_t>(padded));
    return message;
}

FirmwareDataMessage FirmwareDataMessage::Dice(const FirmwareAddress& to, std::span<const std::uint8_t> block) {
    FirmwareDataMessage message;
    auto& m = message.m_Bytes;
    m.fill(0xFF);
    const auto count = std::min<std::size_t>(block.size(), kDiceBlockSize);
    Head(m, to);
    // The length stays fixed for a short block: 20 bytes occupy 10 to 29, and 30 to 61 are sent as
    // 0xFF.
    m[0] = kDiceMessageLength;
    m[9] = static_cast<std::uint8_t>(count);
    std::copy_n(block.begin(), count, m.begin() + 10);
    // Unlike the HEX messages, the count in byte 9 is not summed.
    m[8] = Sum(m, 10, 9 + count);
    return message;
}

}  // namespace korvane
