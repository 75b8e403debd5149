/*
 * Copies bytes one by one between text and byte containers, zeros included, with no encoding
 * applied.
 */
#pragma once
// Bytes written as text in tests, and back.

#include <concepts>
#include <cstdint>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testkit {

// Only ranges whose elements are exactly std::uint8_t match, so a std::string argument takes the
// string_view overload of bytesOf instead.
template <typename Range>
concept ByteRange = std::ranges::input_range<Range> && std::same_as<std::ranges::range_value_t<Range>, std::uint8_t>;

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

template <ByteRange Range>
std::vector<std::uint8_t> bytesOf(const Range& bytes) {
    return {std::ranges::begin(bytes), std::ranges::end(bytes)};
}

template <ByteRange Range>
std::string textOf(const Range& bytes) {
    return {std::ranges::begin(bytes), std::ranges::end(bytes)};
}

}  // namespace korvane::testkit
