/*
 * Builds Mackie Control messages byte by byte without state, and reads the one message a surface
 * asks with. hostQuerySerial and connectionReply rest on the same 18-byte layout: six leading
 * bytes, seven of serial, four of code, then F7.
 */
#include "testkit/daw/McuMessages.h"

namespace korvane::testkit {

ByteArray McuMessages::lcd(std::uint8_t offset, std::string_view text) {
    ByteArray bytes{0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, offset};
    for (char c : text) bytes.u8(static_cast<std::uint8_t>(c));
    bytes.u8(0xF7);
    return bytes;
}

ByteArray McuMessages::vpotRing(std::uint8_t strip, std::uint8_t value) {
    return {0xB0, static_cast<std::uint8_t>(0x30 + strip), value};
}

ByteArray McuMessages::timecodeDigit(std::uint8_t controller, std::uint8_t value, bool channel16) {
    return {static_cast<std::uint8_t>(channel16 ? 0xBF : 0xB0), controller, value};
}

// The left digit has the higher controller number and goes first.
ByteArray McuMessages::assignDigits(std::uint8_t left, std::uint8_t right) {
    return {0xB0, 0x4B, left, 0xB0, 0x4A, right};
}

ByteArray McuMessages::noteLamp(std::uint8_t note, std::uint8_t velocity) { return {0x90, note, velocity}; }

// The mask keeps a level above 15 from spilling into the strip's half of the byte.
ByteArray McuMessages::meter(std::uint8_t strip, std::uint8_t level) {
    return {0xD0, static_cast<std::uint8_t>((strip << 4) | (level & 0x0F))};
}

ByteArray McuMessages::fader(std::uint8_t strip, std::uint8_t lsb, std::uint8_t msb) {
    return {static_cast<std::uint8_t>(0xE0 + strip), lsb, msb};
}

ByteArray McuMessages::deviceQuery(std::uint8_t device) { return {0xF0, 0x00, 0x00, 0x66, device, 0x00, 0xF7}; }

std::optional<ByteArray> McuMessages::hostQuerySerial(std::span<const std::uint8_t> message) {
    // The length is tested first, so the indexed reads after it stay inside the message.
    if (message.size() != 18 || message[0] != 0xF0 || message[1] != 0x00 || message[2] != 0x00 ||
        message[3] != 0x66 || (message[4] != 0x14 && message[4] != 0x15) || message[5] != 0x01 || message[17] != 0xF7)
        return std::nullopt;
    return ByteArray(message.subspan(6, 7));
}

ByteArray McuMessages::connectionReply(std::span<const std::uint8_t> query) {
    ByteArray reply{0xF0, 0x00, 0x00, 0x66, query.size() > 4 ? query[4] : std::uint8_t{0x14}, 0x02};
    // Bytes 6 to 16, serial and code, go back unchanged. A query of another length gets a 7-byte
    // reply without them.
    if (query.size() == 18) reply.bytes(query.subspan(6, 11));
    reply.u8(0xF7);
    return reply;
}

}  // namespace korvane::testkit
