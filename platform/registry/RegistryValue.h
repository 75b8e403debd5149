#pragma once
// One value of the registry store: a type code and its bytes, with typed builders and readers.
// The type codes are the original system's, so files and exports that carry them keep meaning.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// Codes other than these may be stored and read back as bytes; the store keeps any code.
enum class ValueType : std::uint32_t {
    None = 0,
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ
    Binary = 3,        // REG_BINARY
    Dword = 4,         // REG_DWORD, little-endian
    MultiString = 7,   // REG_MULTI_SZ
    Qword = 11,        // REG_QWORD, little-endian
};

struct RegistryValue {
    ValueType type = ValueType::None;
    std::vector<std::uint8_t> data;

    // Text is UTF-8 and stored without a terminating zero; readers stop at the first zero, so
    // text written with one reads back the same.
    static RegistryValue string(std::string_view text, ValueType type = ValueType::String);
    static RegistryValue dword(std::uint32_t number);
    static RegistryValue qword(std::uint64_t number);
    static RegistryValue binary(std::span<const std::uint8_t> bytes);
    // Each text followed by a zero, then one more zero. An empty text cannot be told from the
    // end of the list, so one is refused with std::invalid_argument.
    static RegistryValue multiString(const std::vector<std::string>& texts);

    // Each reader answers nullopt when the type is not its own (String and ExpandString both
    // read as text) or, for numbers, when the size is not exactly the number's.
    std::optional<std::string> asString() const;
    std::optional<std::uint32_t> asDword() const;
    std::optional<std::uint64_t> asQword() const;
    // The texts up to the first empty one; trailing bytes without a zero form a last text.
    std::optional<std::vector<std::string>> asMultiString() const;

    bool operator==(const RegistryValue&) const = default;
};

struct NamedValue {
    std::string name;
    RegistryValue value;

    bool operator==(const NamedValue&) const = default;
};

}  // namespace korvane::platform
