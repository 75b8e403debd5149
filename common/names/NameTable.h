#pragma once
// A fixed table of texts indexed by a code: table[code] is the row of that code, and a code
// outside the table (negative or too large) reads as an empty text instead of past the end.
// find() tells the two apart for callers that must.

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace korvane {

template <std::size_t N>
struct NameTable {
    std::array<std::string_view, N> rows;

    static constexpr std::size_t size() { return N; }

    template <std::integral Index>
    constexpr std::optional<std::string_view> find(Index index) const {
        if (!std::in_range<std::size_t>(index) || static_cast<std::size_t>(index) >= N) return std::nullopt;
        return rows[static_cast<std::size_t>(index)];
    }

    template <std::integral Index>
    constexpr std::string_view operator[](Index index) const {
        return find(index).value_or(std::string_view{});
    }

    constexpr auto begin() const { return rows.begin(); }
    constexpr auto end() const { return rows.end(); }
};

// Builds a table whose size is the number of rows given, so a row left out shows as a wrong
// size where the table is declared rather than as a silent empty row at its end.
template <typename... Texts>
consteval NameTable<sizeof...(Texts)> MakeNameTable(const Texts&... texts) {
    return NameTable<sizeof...(Texts)>{{std::string_view(texts)...}};
}

}  // namespace korvane
