#pragma once
// DeskMessage types 26 and 29: a numbered event with a small body. Type 26 carries event codes
// 0..51 in both directions; type 29 is one of the DAW page's two buttons: "Name/Value" (code 1)
// or "Bars+Beats/TC" (code 0), which DeskEngine turns into the DAW keys 113 and 114.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/wire/ByteArray.h"
#include "common/wire/WireResult.h"

namespace korvane {

struct EventMessage {
    static constexpr std::uint8_t kType = 26;
    static constexpr std::uint8_t kDawPageType = 29;
    static constexpr std::size_t kLength = 272;
    static constexpr std::size_t kDataBytes = 260;
    static constexpr std::int32_t kMaxCode = 51;
    static constexpr std::int32_t kStatusTextCode = 50;

    std::uint8_t type = kType;
    std::int32_t code = 0;      // type 29: 1 "Name/Value", 0 "Bars+Beats/TC"
    std::int32_t argument = 0;  // as a rule the number of data bytes used
    std::array<std::uint8_t, kDataBytes> data{};

    // Argument 4 and the value as the first int32 of the data (readers use its low byte).
    static EventMessage withValue(std::int32_t code, std::int32_t value);
    // Argument = the number of bytes; more than 260 throws std::invalid_argument.
    static EventMessage withBytes(std::int32_t code, std::span<const std::uint8_t> bytes);
    // An 8-bit text and its terminating zero; argument = its length with the zero. More than 259
    // characters, or a zero inside the text, throws std::invalid_argument.
    static EventMessage withText(std::int32_t code, std::string_view text);
    // A UTF-16 text and its terminating zero; argument = its byte count with the zero (at most
    // 260, so 129 characters).
    static EventMessage withWideText(std::int32_t code, std::u16string_view text);
    // Type 29: "Name/Value" (true, code 1) or "Bars+Beats/TC" (false, code 0).
    static EventMessage dawPage(bool opened);

    std::int32_t value() const;                // the first int32 of the data
    std::span<const std::uint8_t> used() const;  // the first argument bytes of the data
    // The 8-bit text up to its zero, never beyond argument - 1 bytes (a status text's last byte is
    // its terminator whatever arrived there) when the argument is set.
    std::string text() const;
    // The UTF-16 text up to its zero within the argument's byte count.
    std::u16string wideText() const;

    ByteArray encode() const;
    // Refuses another type, another length, a code outside 0..51 (type 29: outside 0..1), an
    // argument outside 0..260 and a status text whose argument leaves no room for its terminator.
    static WireResult<EventMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const EventMessage&) const = default;
};

}  // namespace korvane
