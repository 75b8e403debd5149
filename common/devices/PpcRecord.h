#pragma once
// The 20-byte record a PPC client and the automation engine exchange, the same in both
// directions, little-endian. A field a record type does not use holds 0xFF bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvane {

struct PpcRecord {
    static constexpr std::size_t kSize = 20;
    static constexpr std::size_t kTextOffset = 10;
    static constexpr std::size_t kTextSize = 10;
    // What a client's records address: the lines of the command cache, the sub-lines of a
    // line's type 7 text, and the paths of the widest range a client can be given.
    static constexpr int kLines = 32;
    static constexpr int kSubLines = 8;
    static constexpr int kPaths = 64;

    std::int32_t type = 0;
    std::int16_t index = -1;  // line, channel or path
    std::uint8_t byteA = 0xFF;
    std::uint8_t byteB = 0xFF;
    std::int16_t value = -1;
    std::array<std::uint8_t, kTextSize> text = FilledText();  // text or data

    // A record of the type with every other field unset.
    static PpcRecord OfType(std::int32_t type);
    static PpcRecord Decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
    // Whether the engine acts on this record from a client: a path's value (type 0) for a path
    // a range can hold, a line's value (types 1 to 4 and 6 to 9) for one of the lines, a type 7
    // text for one of its sub-lines, or the request for everything again (type 11). Any other
    // record, type 5 and 10 among them, is let go unread.
    bool IsServedRequest() const;
    // "type 3 index 2 A FF B FF value 5 text FF FF ..." for traces.
    std::string TraceText() const;

    bool operator==(const PpcRecord&) const = default;

private:
    static constexpr std::array<std::uint8_t, kTextSize> FilledText() {
        std::array<std::uint8_t, kTextSize> text{};
        text.fill(0xFF);
        return text;
    }
};

}  // namespace korvane
