#pragma once
// The 5 x 7 dot font drawn into picture 3593: seven rows of five dots per character.

#include <array>
#include <cstdint>

namespace korvane::res {

// Row bits for a character code (bit 4 the leftmost dot); blank for codes without a glyph.
std::array<std::uint8_t, 7> DotGlyph5x7(int code);

}  // namespace korvane::res
