/*
 * Encodes and decodes serial port messages as frames: a header with the kind and the payload
 * length, then the payload. Each payload writer has a reader that relies on the same byte and bit
 * positions, so the two must change together. Readers check the length before touching a byte and
 * return nullopt for what they cannot accept. Numbers are split by shifts, low byte first, so the
 * layout does not depend on the host.
 */
#include "platform/serial/SerialFrame.h"

#include <stdexcept>

namespace korvane::platform {

void SerialFrame::header(std::uint8_t (&out)[kHeaderSize], SerialFrameKind kind,
                         std::size_t length) {
    // Two bytes hold at most 65535, so kMaxPayload must not exceed that or the casts below would
    // drop high bits. A length of 300 (0x012C) is written as 2C 01.
    if (length > kMaxPayload) throw std::length_error("serial frame payload too long");
    out[0] = static_cast<std::uint8_t>(kind);
    out[1] = static_cast<std::uint8_t>(length & 0xFF);
    out[2] = static_cast<std::uint8_t>(length >> 8);
}

void SerialFrame::append(std::vector<std::uint8_t>& out, SerialFrameKind kind,
                         std::span<const std::uint8_t> payload) {
    std::uint8_t head[kHeaderSize];
    // header() throws before anything is inserted, so a payload that is too long leaves out
    // unchanged. The payload must not point into out, because the first insert may move its
    // storage.
    header(head, kind, payload.size());
    out.insert(out.end(), head, head + kHeaderSize);
    out.insert(out.end(), payload.begin(), payload.end());
}

std::vector<std::uint8_t> SerialFrame::settings(const SerialSettings& s) {
    return {static_cast<std::uint8_t>(s.baudRate), static_cast<std::uint8_t>(s.baudRate >> 8),
            static_cast<std::uint8_t>(s.baudRate >> 16), static_cast<std::uint8_t>(s.baudRate >> 24),
            s.dataBits, static_cast<std::uint8_t>(s.parity), static_cast<std::uint8_t>(s.stopBits)};
}

std::optional<SerialSettings> SerialFrame::readSettings(std::span<const std::uint8_t> p) {
    if (p.size() != 7) return std::nullopt;
    SerialSettings s;
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit. 80 25 00 00 gives 9600.
    s.baudRate = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                 static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    s.dataBits = p[4];
    // Even is taken as the highest parity value, so an enumerator added above it would be refused
    // here.
    if (p[5] > static_cast<std::uint8_t>(Parity::Even)) return std::nullopt;
    s.parity = static_cast<Parity>(p[5]);
    if (p[6] != 1 && p[6] != 2) return std::nullopt;
    s.stopBits = static_cast<StopBits>(p[6]);
    // Baud rate and data bits have no check of their own above and rely on validate(), whose
    // exception becomes the same nullopt as other bad input.
    try {
        s.validate();
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return s;
}

std::uint8_t SerialFrame::outputLines(bool rts, bool dtr) {
    return static_cast<std::uint8_t>((rts ? 1 : 0) | (dtr ? 2 : 0));
}

std::optional<std::pair<bool, bool>> SerialFrame::readOutputLines(std::span<const std::uint8_t> p) {
    if (p.size() != 1) return std::nullopt;
    // The other six bits are ignored, so 0xFF reads as both lines on.
    return std::pair<bool, bool>{(p[0] & 1) != 0, (p[0] & 2) != 0};
}

// One bit per line: cts and dcd together give 1 + 8 = 9.
std::uint8_t SerialFrame::inputLines(const ModemLines& l) {
    return static_cast<std::uint8_t>((l.cts ? 1 : 0) | (l.dsr ? 2 : 0) | (l.ri ? 4 : 0) |
                                     (l.dcd ? 8 : 0));
}

std::optional<ModemLines> SerialFrame::readInputLines(std::span<const std::uint8_t> p) {
    if (p.size() != 1) return std::nullopt;
    return ModemLines{(p[0] & 1) != 0, (p[0] & 2) != 0, (p[0] & 4) != 0, (p[0] & 8) != 0};
}

std::uint8_t SerialFrame::flush(SerialQueue which) {
    switch (which) {
        case SerialQueue::Input: return 1;
        case SerialQueue::Output: return 2;
        case SerialQueue::Both: return 3;
    }
    // Reached only if which holds no named enumerator; it then counts as Both.
    return 3;
}

std::optional<SerialQueue> SerialFrame::readFlush(std::span<const std::uint8_t> p) {
    if (p.size() != 1) return std::nullopt;
    // These are codes, not flags to be masked: 0 or 4 is refused.
    switch (p[0]) {
        case 1: return SerialQueue::Input;
        case 2: return SerialQueue::Output;
        case 3: return SerialQueue::Both;
        default: return std::nullopt;
    }
}

std::uint8_t SerialFrame::direction(const SerialDirection& d) {
    return static_cast<std::uint8_t>((d.on ? 1 : 0) | (d.rtsWhileSending ? 2 : 0));
}

std::optional<SerialDirection> SerialFrame::readDirection(std::span<const std::uint8_t> p) {
    if (p.size() != 1) return std::nullopt;
    return SerialDirection{(p[0] & 1) != 0, (p[0] & 2) != 0};
}

std::vector<std::uint8_t> SerialFrame::hello(const SerialHello& h) {
    return {h.version, static_cast<std::uint8_t>((h.directionControl ? 1 : 0) | (h.handledNotices ? 2 : 0)),
            inputLines(h.lines)};
}

std::optional<SerialHello> SerialFrame::readHello(std::span<const std::uint8_t> p) {
    // Later versions may append fields; the first three keep their meaning.
    if (p.size() < 3 || p[0] == 0) return std::nullopt;
    SerialHello h;
    h.version = p[0];
    h.directionControl = (p[1] & 1) != 0;
    h.handledNotices = (p[1] & 2) != 0;
    // The size check above guarantees the third byte, so the reader gets exactly one and the
    // result can be dereferenced.
    h.lines = *readInputLines(p.subspan(2, 1));
    return h;
}

std::vector<std::uint8_t> SerialFrame::handled(std::uint64_t bytes) {
    std::vector<std::uint8_t> out(8);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(bytes >> (8 * i));
    return out;
}

std::optional<std::uint64_t> SerialFrame::readHandled(std::span<const std::uint8_t> p) {
    if (p.size() != 8) return std::nullopt;
    std::uint64_t bytes = 0;
    // The cast to 64 bits must come before the shift, since from the fifth byte on the shift is 32
    // or more, too wide for an int.
    for (std::size_t i = 0; i < p.size(); ++i) bytes |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return bytes;
}

}  // namespace korvane::platform
