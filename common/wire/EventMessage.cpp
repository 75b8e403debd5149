/*
 * Builds, reads and checks the 272-byte event record: type at byte 0, code at 4, argument at 8 and
 * 260 data bytes from 12. The with... factories fill the data and set argument to the bytes they
 * used, and used(), text() and wideText() take their bounds from it. The fields are public, so
 * these readers limit argument themselves instead of relying on decode having run.
 */
#include "common/wire/EventMessage.h"

#include <algorithm>
#include <stdexcept>

#include "common/wire/ByteReader.h"
#include "common/wire/DeskFrame.h"

namespace korvane {

// The value goes in low byte first: 300 (0x12C) is stored as 2C 01 00 00.
EventMessage EventMessage::withValue(std::int32_t code, std::int32_t value) {
    EventMessage m;
    m.code = code;
    m.argument = 4;
    for (std::size_t i = 0; i < 4; ++i) m.data[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    return m;
}

EventMessage EventMessage::withBytes(std::int32_t code, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kDataBytes)
        throw std::invalid_argument("EventMessage: " + std::to_string(bytes.size()) + " data bytes, at most 260");
    EventMessage m;
    m.code = code;
    m.argument = static_cast<std::int32_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), m.data.begin());
    return m;
}

EventMessage EventMessage::withText(std::int32_t code, std::string_view text) {
    // The limit is one below the array size because the last byte must stay free for the
    // terminator. That zero is never written: it is left over from the zero-filled data, so "abc"
    // gives argument 4.
    if (text.size() >= kDataBytes)
        throw std::invalid_argument("EventMessage: text of " + std::to_string(text.size()) + " characters, at most 259");
    if (text.find('\0') != std::string_view::npos) throw std::invalid_argument("EventMessage: text holds a zero");
    EventMessage m;
    m.code = code;
    m.argument = static_cast<std::int32_t>(text.size() + 1);
    std::copy(text.begin(), text.end(), m.data.begin());
    return m;
}

EventMessage EventMessage::withWideText(std::int32_t code, std::u16string_view text) {
    // Sizes count UTF-16 units, so a surrogate pair uses two. 129 units need (129 + 1) * 2 = 260
    // bytes and just fit; 130 would need 262.
    if ((text.size() + 1) * 2 > kDataBytes)
        throw std::invalid_argument("EventMessage: wide text of " + std::to_string(text.size()) +
                                    " characters, at most 129");
    if (text.find(u'\0') != std::u16string_view::npos) throw std::invalid_argument("EventMessage: text holds a zero");
    EventMessage m;
    m.code = code;
    m.argument = static_cast<std::int32_t>((text.size() + 1) * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        m.data[2 * i] = static_cast<std::uint8_t>(text[i]);
        m.data[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return m;
}

EventMessage EventMessage::dawPage(bool opened) {
    EventMessage m;
    m.type = kDawPageType;
    m.code = opened ? 1 : 0;
    return m;
}

std::int32_t EventMessage::value() const { return *ByteReader(data).i32At(0); }

std::span<const std::uint8_t> EventMessage::used() const {
    // Clamped while still signed, since a negative argument cast to size_t would become huge. -1
    // gives an empty span and 300 gives all 260 bytes.
    const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(argument, 0, kDataBytes));
    return std::span(data).first(count);
}

std::string EventMessage::text() const {
    // Argument 4 allows three characters, leaving out the terminator's place. An argument of 0 or
    // less sets no limit of its own, and the scan runs to the first zero or the end of the data.
    const std::size_t limit =
        argument >= 1 ? std::min<std::size_t>(static_cast<std::size_t>(argument) - 1, kDataBytes) : kDataBytes;
    std::string out;
    for (std::size_t i = 0; i < limit && data[i] != 0; ++i) out.push_back(static_cast<char>(data[i]));
    return out;
}

std::u16string EventMessage::wideText() const {
    const auto bytes = used();
    std::u16string out;
    // A trailing odd byte is ignored: argument 5 yields at most two units. Unlike text(), argument
    // 0 gives an empty string here.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) break;
        out.push_back(unit);
    }
    return out;
}

ByteArray EventMessage::encode() const {
    ByteArray out(kLength);
    out.putU8(0, type);
    out.putI32(4, code);
    out.putI32(8, argument);
    out.putBytes(12, data);
    return out;
}

WireResult<EventMessage> EventMessage::decode(std::span<const std::uint8_t> bytes) {
    constexpr const char* name = "EventMessage";
    // The emptiness test must precede bytes[0]. Empty input and every type other than 29 are
    // checked as type 26.
    if (!bytes.empty() && bytes[0] == kDawPageType) {
        if (auto error = checkDeskFrame(bytes, kDawPageType, kLength, name)) return *error;
    } else if (auto error = checkDeskFrame(bytes, kType, kLength, name)) {
        return *error;
    }
    // The unchecked dereferences below depend on the frame check above: with 272 bytes present,
    // the body at 12 has its full 260.
    const ByteReader reader(bytes);
    EventMessage m;
    m.type = bytes[0];
    m.code = *reader.i32At(4);
    m.argument = *reader.i32At(8);
    const auto body = *reader.bytesAt(12, kDataBytes);
    std::copy(body.begin(), body.end(), m.data.begin());
    // For type 29 only the code is checked; argument and data are kept as they arrived.
    if (m.type == kDawPageType) {
        if (m.code != 0 && m.code != 1) return deskFieldOutOfRange(name, "DAW page state", m.code, "0..1");
        return m;
    }
    if (m.code < 0 || m.code > kMaxCode) return deskFieldOutOfRange(name, "code", m.code, "0..51");
    if (m.argument < 0 || m.argument > static_cast<std::int32_t>(kDataBytes))
        return deskFieldOutOfRange(name, "argument", m.argument, "0..260");
    // With argument 0, text() would lose its length limit and could run through all 260 bytes.
    // Argument 1 is accepted as an empty text.
    if (m.code == kStatusTextCode && m.argument < 1)
        return deskFieldOutOfRange(name, "status text length", m.argument, "1..260");
    return m;
}

std::string EventMessage::describe() const {
    if (type == kDawPageType) return std::string("EventMessage(29){DAW page ") + (code ? "Name/Value" : "Bars+Beats/TC") + "}";
    return "EventMessage{code=" + std::to_string(code) + " arg=" + std::to_string(argument) +
           (argument > 0 ? " data=" + hexBytes(used(), 16) : std::string()) + "}";
}

}  // namespace korvane
