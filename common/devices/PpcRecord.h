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
