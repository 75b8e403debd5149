#pragma once
// The key=value arguments of one desk-file statement, each key once, with the number, name and
// yes/no readers every statement uses. A fault is a DeskStatementError, which the desk reader
// turns into a DeskFileError naming the line.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testkit {

class DeskStatementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decimal, 0x hexadecimal or 0b binary; nullopt for anything else.
std::optional<std::uint64_t> ParseDeskNumber(std::string_view text);
// The text in double quotes, as error messages show what the file said.
std::string QuoteDeskText(std::string_view text);

class DeskSettings {
public:
    // The words from `first` on, each key=value. Throws DeskStatementError for a word that is
    // not, or a key given twice.
    DeskSettings(const std::vector<std::string>& words, std::size_t first, std::string_view statement);

    // Every key must have been taken by now.
    void rejectUnknown(std::string_view statement) const;

    std::optional<std::string> take(const std::string& key);
    std::optional<std::uint64_t> number(const std::string& key, std::uint64_t low, std::uint64_t high);
    std::optional<bool> yesNo(const std::string& key);
    // A number below names.size(), or one of the names.
    template <typename Table>
    std::optional<std::uint8_t> codeOrName(const std::string& key, const Table& names, std::string_view what) {
        const auto text = take(key);
        if (!text) return std::nullopt;
        if (const auto code = CodeOrName(*text, names)) return code;
        throw DeskStatementError("unknown " + std::string(what) + " " + QuoteDeskText(*text) + " (0 to " +
                                 std::to_string(names.size() - 1) + " or a name)");
    }

    template <typename Table>
    static std::optional<std::uint8_t> CodeOrName(std::string_view text, const Table& names) {
        const auto count = static_cast<std::uint64_t>(names.size());
        if (const auto value = ParseDeskNumber(text)) {
            if (*value < count) return static_cast<std::uint8_t>(*value);
            return std::nullopt;
        }
        for (std::uint64_t code = 0; code < count; ++code) {
            if (names[code] == text) return static_cast<std::uint8_t>(code);
        }
        return std::nullopt;
    }

private:
    std::map<std::string, std::string> m_values;
    std::set<std::string> m_taken;
};

}  // namespace korvane::testkit
