/*
 * Reads Intel HEX text in two ways that share one lenient digit reader. Validate goes line by line
 * and returns the first reason to refuse the text, or an empty string. NextHexRecord hunts from
 * ':' to ':' and reports no malformed record, so its results can be relied on only for text that
 * Validate has accepted. Neither changes the text: the scan position belongs to the caller, who
 * starts it at 0 and passes the same variable back until nullopt.
 */
#include "deskengine/firmware/HexImage.h"

#include <fmt/format.h>

namespace korvane {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::uint32_t ParseHexDigits(int count, std::string_view text) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        // A place past the end counts as 0 but is still shifted in, so two digits read from "7"
        // give 0x70, not 0x07.
        const int digit = static_cast<std::size_t>(i) < text.size() ? HexValue(text[static_cast<std::size_t>(i)]) : -1;
        value = (value << 4) | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
    }
    return value;
}

std::optional<HexRecord> HexImage::NextHexRecord(std::size_t& position) const {
    const std::size_t n = m_Text.size();
    while (position < n && m_Text[position] != ':') ++position;
    if (position >= n) return std::nullopt;
    ++position;
    if (position >= n) return std::nullopt;
    const std::string_view text(m_Text);
    auto next = [&]() {
        const auto value = static_cast<std::uint8_t>(ParseHexDigits(2, position < n ? text.substr(position) : ""));
        // Clamping keeps position within the text, so a record cut short is filled up with zeros
        // instead of failing.
        position = std::min(position + 2, n);
        return value;
    };
    HexRecord record;
    record.count = next();
    const std::uint8_t high = next();
    const std::uint8_t low = next();
    record.address = static_cast<std::uint16_t>((high << 8) | low);
    record.type = next();
    // The count is one byte, so it cannot overrun the 255 bytes of data. The checksum is left
    // unread; the next call skips it while looking for ':'.
    for (int i = 0; i < record.count; ++i) record.data[static_cast<std::size_t>(i)] = next();
    return record;
}

std::string HexImage::Validate() const {
    int line = 0;
    int dataRecords = 0;
    bool ended = false;
    std::size_t start = 0;
    const std::string_view text(m_Text);
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(start, end - start);
        start = end + 1;
        // Blank lines are counted too, so the number reported matches a text editor's.
        ++line;
        while (!row.empty() && (row.back() == '\r' || row.back() == ' ' || row.back() == '\t')) row.remove_suffix(1);
        while (!row.empty() && (row.front() == ' ' || row.front() == '\t')) row.remove_prefix(1);
        if (row.empty()) continue;
        if (ended) return fmt::format("line {}: a record after the end-of-file record", line);
        if (row.front() != ':') return fmt::format("line {}: a record must begin with ':'", line);
        row.remove_prefix(1);
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (HexValue(row[i]) < 0)
                return fmt::format("line {}: '{}' is not a hexadecimal digit", line, row[i]);
        }
        if (row.size() < 10 || row.size() % 2 != 0)
            return fmt::format("line {}: a record of {} digits is too short or odd", line, row.size());
        const auto count = static_cast<int>(ParseHexDigits(2, row));
        // Five bytes surround the data: count, two of address, type and checksum. A count of 0x10
        // needs 2 * (16 + 5) = 42 digits.
        const std::size_t expected = 2 * (static_cast<std::size_t>(count) + 5);
        if (row.size() != expected)
            return fmt::format("line {}: {} digits where the count {} needs {}", line, row.size(), count, expected);
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < row.size(); i += 2) sum += ParseHexDigits(2, row.substr(i));
        if ((sum & 0xFF) != 0) {
            const auto given = ParseHexDigits(2, row.substr(row.size() - 2));
            // The sum already includes the given checksum, so subtracting it leaves the negated
            // sum of the other bytes. For 0100000005FB the sum is 0x101, and 0xFB - 0x101 gives FA
            // in the low byte.
            const auto wanted = (given - sum) & 0xFF;
            return fmt::format("line {}: checksum {:02X}, expected {:02X}", line, given, wanted);
        }
        const auto type = static_cast<int>(ParseHexDigits(2, row.substr(6)));
        switch (type) {
            case 0x00: ++dataRecords; break;
            case 0x01:
                if (count != 0) return fmt::format("line {}: an end-of-file record with {} data bytes", line, count);
                ended = true;
                break;
            case 0x02:
            case 0x04:
                if (count != 2) return fmt::format("line {}: an address record with {} data bytes", line, count);
                break;
            case 0x03:
            case 0x05:
                if (count != 4) return fmt::format("line {}: a start-address record with {} data bytes", line, count);
                break;
            default: return fmt::format("line {}: unknown record type {:02X}", line, type);
        }
        // Only data records can fail here, as the switch has held the other types to at most 4
        // bytes.
        if (count > kMaxHexRecordData)
            return fmt::format("line {}: a record of {} data bytes does not fit in one message (at most {})", line,
                               count, kMaxHexRecordData);
    }
    if (dataRecords == 0) return "the image holds no data record";
    return {};
}

}  // namespace korvane
