/*
 * Packs an action and a path into a fixed-length desk message and reads them back. The path's end
 * is marked twice, by the length at byte 8 and by a zero character after the text from byte 12.
 * encode refuses paths for which the two could not agree, and decode returns an error when they
 * differ.
 */
#include "common/wire/StoreMessage.h"

#include <stdexcept>

#include "common/wire/ByteReader.h"
#include "common/wire/DeskFrame.h"

namespace korvane {

namespace {

// For traces only: the path's characters below 0x80 as they are, others as '?'.
std::string traceText(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace

ByteArray StoreMessage::encode() const {
    if (path.size() > kMaxPath)
        throw std::invalid_argument("StoreMessage: path of " + std::to_string(path.size()) + " characters, at most 259");
    // decode stops at the first zero: a path of 'a', 'b', zero, 'c' would go out with length 4 and
    // be read as 2 characters.
    if (path.find(u'\0') != std::u16string::npos) throw std::invalid_argument("StoreMessage: path holds a zero character");
    ByteArray out(kLength);
    out.putU8(0, kType);
    out.putI32(4, action);
    out.putI32(8, static_cast<std::int32_t>(path.size()));
    // Writes no terminator; the zero after the last character comes from the buffer's initial
    // fill.
    for (std::size_t i = 0; i < path.size(); ++i) out.putU16(12 + 2 * i, static_cast<std::uint16_t>(path[i]));
    return out;
}

WireResult<StoreMessage> StoreMessage::decode(std::span<const std::uint8_t> bytes) {
    constexpr const char* name = "StoreMessage";
    if (auto error = checkDeskFrame(bytes, kType, kLength, name)) return *error;
    const ByteReader reader(bytes);
    StoreMessage m;
    m.action = *reader.i32At(4);
    const std::int32_t length = *reader.i32At(8);
    for (std::size_t i = 0; i < kPathUnits; ++i) {
        const std::uint16_t unit = *reader.u16At(12 + 2 * i);
        if (unit == 0) break;
        m.path.push_back(static_cast<char16_t>(unit));
    }
    // The loop used up all places without meeting a zero.
    if (m.path.size() == kPathUnits) return WireError{WireFault::BadLength, "StoreMessage: path without its terminator"};
    // Compared as signed numbers, so a negative length matches no path and is refused too.
    if (length != static_cast<std::int32_t>(m.path.size()))
        return WireError{WireFault::BadLength, "StoreMessage: path length " + std::to_string(length) + " but " +
                                                   std::to_string(m.path.size()) + " characters before the terminator"};
    return m;
}

std::string StoreMessage::describe() const {
    return "StoreMessage{action=" + std::to_string(action) + " path=\"" + traceText(path) + "\"}";
}

}  // namespace korvane
