#pragma once
// The console-link data stream a bridge client sends: blocks of a u32 length (little-endian)
// and that many bytes. The decoder takes the bytes in whatever pieces they arrive and hands on
// each block's body as it comes, in pieces of at most kPiece bytes; the length word only counts
// down what is still to pass on, so it never decides an allocation or a wait for a whole block.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace korvane {

class CBridgeDataDecoder {
public:
    static constexpr std::uint32_t kPiece = 1024;
    using PassOn = std::function<void(std::span<const std::uint8_t> piece)>;

    // Takes the bytes; every body byte among them goes to passOn, in order.
    void Feed(std::span<const std::uint8_t> bytes, const PassOn& passOn);
    // How many bytes the next read should ask for: the rest of the length word, or of the
    // block's body (at most kPiece).
    std::uint32_t Wanted() const;
    // Body bytes of the current block not yet arrived.
    std::uint32_t Left() const { return m_nLeft; }

private:
    std::array<std::uint8_t, 4> m_Length{};
    std::uint32_t m_nHave = 0;  // bytes of the length word so far
    std::uint32_t m_nLeft = 0;
};

}  // namespace korvane
