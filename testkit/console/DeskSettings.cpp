/*
 * Splits the words of one statement into a map of key to text and hands the values out as text,
 * number or yes/no. The constructor fills m_values, and each reader goes through take(), which
 * notes the key in m_taken. rejectUnknown() compares the two, so it belongs after the last reader;
 * called earlier it would report a valid key as unknown. An absent key comes back as nullopt,
 * while a malformed value throws.
 */
#include "testkit/console/DeskSettings.h"

#include <charconv>

namespace korvane::testkit {

// "0x1F" gives 31 and "0b101" gives 5. A bare "0x" is too short to count as a prefix, stays
// decimal and fails at the x.
std::optional<std::uint64_t> ParseDeskNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        base = 2;
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be consumed: "12ab" is refused although 12 was read. A sign, a leading
    // blank or a value beyond 64 bits fails through ec.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string QuoteDeskText(std::string_view text) { return "\"" + std::string(text) + "\""; }

DeskSettings::DeskSettings(const std::vector<std::string>& words, std::size_t first, std::string_view statement) {
    for (std::size_t i = first; i < words.size(); ++i) {
        const std::string& word = words[i];
        const auto equals = word.find('=');
        // Only the first equals sign splits, so "a=b=c" gives key a the value "b=c". An empty key
        // is refused, an empty value is not.
        if (equals == std::string::npos || equals == 0) {
            throw DeskStatementError("expected key=value after " + std::string(statement) + ", found " +
                                     QuoteDeskText(word));
        }
        const std::string key = word.substr(0, equals);
        if (!m_values.emplace(key, word.substr(equals + 1)).second) {
            throw DeskStatementError(key + "= is given twice");
        }
    }
}

void DeskSettings::rejectUnknown(std::string_view statement) const {
    for (const auto& [key, value] : m_values) {
        if (!m_taken.contains(key)) {
            throw DeskStatementError("unknown setting " + QuoteDeskText(key) + " for " + std::string(statement));
        }
    }
}

std::optional<std::string> DeskSettings::take(const std::string& key) {
    m_taken.insert(key);
    const auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint64_t> DeskSettings::number(const std::string& key, std::uint64_t low, std::uint64_t high) {
    const auto text = take(key);
    if (!text) return std::nullopt;
    const auto value = ParseDeskNumber(*text);
    if (!value) throw DeskStatementError(key + "=" + QuoteDeskText(*text) + " is not a number");
    // Both bounds are inclusive.
    if (*value < low || *value > high) {
        throw DeskStatementError(key + "=" + *text + " is out of range " + std::to_string(low) + ".." +
                                 std::to_string(high));
    }
    return value;
}

std::optional<bool> DeskSettings::yesNo(const std::string& key) {
    const auto text = take(key);
    if (!text) return std::nullopt;
    if (*text == "yes") return true;
    if (*text == "no") return false;
    throw DeskStatementError(key + "= takes yes or no, not " + QuoteDeskText(*text));
}

}  // namespace korvane::testkit
