/*
 * Builds each HUI message as a fresh byte array, keeping no state and sending nothing. The system
 * exclusive builders start from one shared header that differs only in its type byte, append their
 * payload and close with F7. Strip numbers and text go in as given, without a range check.
 */
#include "testkit/daw/HuiMessages.h"

namespace korvane::testkit {

namespace {
ByteArray Header(std::uint8_t type) { return {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, type}; }
}  // namespace

ByteArray HuiMessages::lamp(std::uint8_t zone, std::uint8_t port, bool on) {
    return {0xB0, 0x0C, zone, 0xB0, 0x2C, static_cast<std::uint8_t>((on ? 0x40 : 0x00) | (port & 0x0F))};
}

// The upper and lower seven bits travel apart: position 0x2005 gives high 0x40 and low 0x05. Bits
// above the fourteenth are dropped.
ByteArray HuiMessages::fader(std::uint8_t strip, std::uint16_t position) {
    return {0xB0, strip, static_cast<std::uint8_t>((position >> 7) & 0x7F), 0xB0,
            static_cast<std::uint8_t>(0x20 + strip), static_cast<std::uint8_t>(position & 0x7F)};
}

ByteArray HuiMessages::vpotRing(std::uint8_t strip, std::uint8_t value) {
    return {0xB0, static_cast<std::uint8_t>(0x10 + strip), value};
}

ByteArray HuiMessages::meter(std::uint8_t strip, std::uint8_t side, std::uint8_t level) {
    return {0xA0, strip, static_cast<std::uint8_t>((side << 4) | (level & 0x0F))};
}

ByteArray HuiMessages::stripName(std::uint8_t strip, std::string_view fourCharacters) {
    ByteArray bytes = Header(0x10);
    bytes.u8(strip);
    // The field is four characters wide whatever comes in: a shorter name is padded with spaces, a
    // longer one is cut.
    for (std::size_t i = 0; i < 4; ++i)
        bytes.u8(i < fourCharacters.size() ? static_cast<std::uint8_t>(fourCharacters[i]) : ' ');
    return bytes.u8(0xF7);
}

ByteArray HuiMessages::displayZone(std::uint8_t zone, std::string_view text) {
    ByteArray bytes = Header(0x12);
    bytes.u8(zone);
    for (char c : text) bytes.u8(static_cast<std::uint8_t>(c));
    return bytes.u8(0xF7);
}

ByteArray HuiMessages::timecode(std::initializer_list<std::uint8_t> digits) {
    ByteArray bytes = Header(0x11);
    for (std::uint8_t digit : digits) bytes.u8(digit);
    return bytes.u8(0xF7);
}

ByteArray HuiMessages::sysExTooLong() {
    ByteArray bytes = Header(0x12);
    // Seven header bytes and this zone make 8, the filler brings them to 22, and F7 is the 23rd.
    bytes.u8(0);
    while (bytes.size() < 22) bytes.u8('x');
    return bytes.u8(0xF7);  // 23 bytes
}

}  // namespace korvane::testkit
