#pragma once
// An Intel HEX image held as its text, and the record scan the PIC and PIC32 downloads share.
// Records are lines of ':', the byte count LL, the 16-bit address, the record type, LL data bytes
// and a checksum, all as pairs of hexadecimal digits. NextHexRecord reads records as the boot
// loaders get them (it neither checks the checksum nor interprets the type); Validate checks the
// whole text first, so that a board is never erased for an image that cannot be written whole.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct HexRecord {
    std::uint8_t count = 0;      // LL
    std::uint16_t address = 0;   // AAAA
    std::uint8_t type = 0;       // TT
    std::array<std::uint8_t, 255> data{};
};

// The largest LL a download message can carry: 15 bytes of head and filler, 64 in all.
inline constexpr int kMaxHexRecordData = 49;

class HexImage {
public:
    HexImage() = default;
    explicit HexImage(std::string text) : m_Text(std::move(text)) {}

    const std::string& Text() const { return m_Text; }
    std::size_t Length() const { return m_Text.size(); }
    bool Empty() const { return m_Text.empty(); }

    // The record after position p, and the position after its data; nullopt when no ':' is left
    // or the ':' is the last character. Characters that are not hexadecimal digits read as 0.
    std::optional<HexRecord> NextHexRecord(std::size_t& position) const;

    // Empty when the whole text is a HEX image that can be downloaded: every non-blank line a
    // record with hexadecimal digits only, the length its count says, a checksum that sums to 0,
    // a known record type (0-5) of a sound length, LL at most kMaxHexRecordData, and at least one
    // data record. Otherwise the reason, naming the line ("line 12: checksum 3A, expected 3B").
    std::string Validate() const;

private:
    std::string m_Text;
};

// count hexadecimal digits from text, most significant first; any other character gives 0 for
// its place. Reads no further than the text.
std::uint32_t ParseHexDigits(int count, std::string_view text);

}  // namespace korvane
