/*
 * Builds and checks the small messages between a DAW bridge and the desk programs. The builders
 * return plain bytes ready to send, while the two decoders turn received bytes into a BridgePacket
 * or refuse them with a WireError. The private constructor is called just after those checks, so
 * the accessors can read bytes 0 to 3 without testing the length. The direction stored by the
 * decoder decides whether a code can mean a text.
 */
#include "common/wire/BridgePacket.h"

#include <stdexcept>

namespace korvane {

namespace {

WireError refuse(WireFault fault, const std::string& text) { return WireError{fault, "BridgePacket: " + text}; }

}  // namespace

ByteArray BridgePacket::consoleEvent(std::uint8_t routing, std::uint8_t code, std::uint8_t value, std::uint8_t extra) {
    return ByteArray{routing, code, value, extra};
}

// The level goes out low byte first: -80 is 0xFFB0, so value is 0xB0 and extra 0xFF.
ByteArray BridgePacket::consoleLevel(std::uint8_t routing, std::uint8_t code, std::int16_t level) {
    return ByteArray().u8(routing).u8(code).i16(level);
}

ByteArray BridgePacket::key(std::uint8_t port, std::uint8_t code, std::uint8_t value) {
    return ByteArray{port, code, value, 0xFF};
}

ByteArray BridgePacket::pair(std::uint8_t port, std::uint8_t code, std::uint8_t a, std::uint8_t b) {
    return ByteArray{port, code, a, b};
}

ByteArray BridgePacket::level(std::uint8_t port, std::uint8_t code, std::int16_t level) {
    return ByteArray().u8(port).u8(code).i16(level);
}

ByteArray BridgePacket::text(std::uint8_t port, std::uint8_t code, std::string_view text) {
    if (text.size() > kMaxTextCharacters)
        throw std::invalid_argument("BridgePacket: text of " + std::to_string(text.size()) + " characters, at most 99");
    if (text.find('\0') != std::string_view::npos) throw std::invalid_argument("BridgePacket: text holds a zero");
    ByteArray out;
    out.u8(port).u8(code);
    // The cast comes before the widening because char may be signed: 0xE9 must become 0x00E9, not
    // 0xFFE9.
    for (char c : text) out.u16(static_cast<std::uint8_t>(c));
    out.u16(0);
    return out;
}

bool BridgePacket::isTextCode(std::uint8_t code) {
    return ReportCode::kStripNames.holds(code) || ReportCode::kParameterTexts.holds(code) ||
           ReportCode::kDisplayLines.holds(code) || code == ReportCode::kTimecode || code == ReportCode::kInsertName;
}

WireResult<BridgePacket> BridgePacket::decodeToBridge(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kShortLength)
        return refuse(bytes.size() < kShortLength ? WireFault::TooShort : WireFault::WrongLength,
                      "console event of " + std::to_string(bytes.size()) + " bytes, not 4");
    const std::uint8_t routing = bytes[0];
    if (routing >= kPorts && routing != kEveryPort && routing != kPortZero)
        return refuse(WireFault::OutOfRange, "routing " + std::to_string(routing) + " outside 0..5, 253, 254");
    // The packet keeps its own copy, so the caller's buffer may be reused afterwards.
    return BridgePacket(Direction::ToBridge, ByteArray(bytes));
}

WireResult<BridgePacket> BridgePacket::decodeFromBridge(std::span<const std::uint8_t> bytes) {
    // This must come first, since the port, the code and the terminator test below all index into
    // the bytes.
    if (bytes.size() < kShortLength)
        return refuse(WireFault::TooShort, std::to_string(bytes.size()) + " bytes, at least 4");
    if (bytes[0] >= kPorts) return refuse(WireFault::OutOfRange, "port " + std::to_string(bytes[0]) + " outside 0..5");
    if (!isTextCode(bytes[1])) {
        if (bytes.size() != kShortLength)
            return refuse(WireFault::WrongLength,
                          "code " + std::to_string(bytes[1]) + " with " + std::to_string(bytes.size()) + " bytes, not 4");
    } else {
        // The upper limit is 2 bytes of port and code, 99 characters of 2 bytes and a 2-byte
        // terminator: 202. An empty text is the 4-byte minimum.
        if (bytes.size() % 2 != 0 || bytes.size() > 2 * kMaxTextCharacters + 4)
            return refuse(WireFault::WrongLength, "text of " + std::to_string(bytes.size()) + " bytes");
        if (bytes[bytes.size() - 2] != 0 || bytes[bytes.size() - 1] != 0)
            return refuse(WireFault::BadLength, "text without its terminator");
    }
    return BridgePacket(Direction::FromBridge, ByteArray(bytes));
}

std::u16string BridgePacket::text() const {
    std::u16string out;
    if (!isText()) return out;
    // Starts after port and code. Decoding tests just the last two bytes for zero, so an earlier
    // zero unit can occur and ends the text here.
    for (std::size_t i = 2; i + 1 < m_bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(m_bytes[i] | (m_bytes[i + 1] << 8));
        if (unit == 0) break;
        out.push_back(unit);
    }
    return out;
}

std::string BridgePacket::describe() const {
    std::string head = m_direction == Direction::ToBridge ? "BridgePacket{to bridge, routing " : "BridgePacket{port ";
    head += std::to_string(port()) + " code " + std::to_string(code());
    if (isText()) {
        std::string narrow;
        // Characters from 0x80 up become '?', which keeps the trace plain ASCII.
        for (char16_t c : text()) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return head + " text \"" + narrow + "\"}";
    }
    return head + " [" + std::to_string(value()) + " " + std::to_string(extra()) + "]}";
}

}  // namespace korvane
