#pragma once
// Checked little-endian reads over received bytes. Every read says whether the bytes were
// there; nothing is ever read past the end of what arrived.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvane {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // Sequential reads: on a short read nothing is consumed and the result is empty.
    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::int16_t> i16();
    std::optional<std::uint32_t> u32();
    std::optional<std::int32_t> i32();
    std::optional<std::span<const std::uint8_t>> bytes(std::size_t count);

    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_bytes.size() - m_position; }
    bool atEnd() const { return m_position == m_bytes.size(); }

    // Reads at a fixed offset of the whole span, for records with a fixed layout.
    std::optional<std::uint8_t> u8At(std::size_t offset) const;
    std::optional<std::uint16_t> u16At(std::size_t offset) const;
    std::optional<std::int32_t> i32At(std::size_t offset) const;
    std::optional<std::span<const std::uint8_t>> bytesAt(std::size_t offset, std::size_t count) const;

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace korvane
