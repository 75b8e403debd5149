/*
 * Translates between typed values and the bare bytes kept beside a type code. Builders lay a
 * number, text or list out as bytes; readers test the type code before they decode, so a mismatch
 * gives nullopt and not a reinterpretation. Both number widths share one pair of helpers, which
 * must stay exact inverses or stored numbers would read back changed.
 */
#include "platform/registry/RegistryValue.h"

#include <algorithm>
#include <stdexcept>

namespace korvane::platform {

namespace {

// Shifts give the same byte order on every machine: 0x01020304 becomes 04 03 02 01.
template <typename Number>
std::vector<std::uint8_t> littleEndian(Number number) {
    std::vector<std::uint8_t> bytes(sizeof(Number));
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        bytes[i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    return bytes;
}

template <typename Number>
std::optional<Number> fromLittleEndian(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != sizeof(Number)) return std::nullopt;
    Number number = 0;
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        // The cast widens the byte before the shift; as a plain int, shifts of 32 and more for a
        // 64-bit number would be undefined.
        number |= static_cast<Number>(bytes[i]) << (8 * i);
    }
    return number;
}

}  // namespace

RegistryValue RegistryValue::string(std::string_view text, ValueType type) {
    return {type, std::vector<std::uint8_t>(text.begin(), text.end())};
}

RegistryValue RegistryValue::dword(std::uint32_t number) {
    return {ValueType::Dword, littleEndian(number)};
}

RegistryValue RegistryValue::qword(std::uint64_t number) {
    return {ValueType::Qword, littleEndian(number)};
}

RegistryValue RegistryValue::binary(std::span<const std::uint8_t> bytes) {
    return {ValueType::Binary, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

RegistryValue RegistryValue::multiString(const std::vector<std::string>& texts) {
    RegistryValue value{ValueType::MultiString, {}};
    for (const std::string& text : texts) {
        // A zero inside a text would split it on reading: "a\0b" would come back as "a" and "b".
        if (text.empty() || text.find('\0') != std::string::npos) {
            throw std::invalid_argument("a multi-string cannot hold an empty text or a zero byte");
        }
        value.data.insert(value.data.end(), text.begin(), text.end());
        value.data.push_back(0);
    }
    // {"a", "bc"} ends up as 61 00 62 63 00 00, and an empty list as a single 00.
    value.data.push_back(0);
    return value;
}

std::optional<std::string> RegistryValue::asString() const {
    if (type != ValueType::String && type != ValueType::ExpandString) return std::nullopt;
    // Without a zero, find gives the end and all the bytes are the text.
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    return std::string(data.begin(), end);
}

std::optional<std::uint32_t> RegistryValue::asDword() const {
    if (type != ValueType::Dword) return std::nullopt;
    return fromLittleEndian<std::uint32_t>(data);
}

std::optional<std::uint64_t> RegistryValue::asQword() const {
    if (type != ValueType::Qword) return std::nullopt;
    return fromLittleEndian<std::uint64_t>(data);
}

std::optional<std::vector<std::string>> RegistryValue::asMultiString() const {
    if (type != ValueType::MultiString) return std::nullopt;
    std::vector<std::string> texts;
    auto begin = data.begin();
    while (begin != data.end()) {
        const auto end = std::find(begin, data.end(), std::uint8_t{0});
        if (end == begin) break;
        texts.emplace_back(begin, end);
        // Must come before the step below, which would move past the end when the last text has no
        // zero.
        if (end == data.end()) break;
        begin = end + 1;
    }
    return texts;
}

}  // namespace korvane::platform
