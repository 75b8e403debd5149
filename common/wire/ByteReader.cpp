/*
 * Reads integers and byte runs either at a given offset or at a moving position. The offset reads
 * go through bytesAt, which holds the single bounds check; the sequential ones read at m_position
 * and advance it after a successful read, so the position never passes the end.
 */
#include "common/wire/ByteReader.h"

namespace korvane {

std::optional<std::span<const std::uint8_t>> ByteReader::bytesAt(std::size_t offset, std::size_t count) const {
    // The offset is tested first because size() - offset would wrap for an offset past the end,
    // and no sum is formed that could overflow. With 10 bytes, offset 8 takes a count of 2 but not
    // 3.
    if (offset > m_bytes.size() || count > m_bytes.size() - offset) return std::nullopt;
    return m_bytes.subspan(offset, count);
}

std::optional<std::uint8_t> ByteReader::u8At(std::size_t offset) const {
    const auto b = bytesAt(offset, 1);
    if (!b) return std::nullopt;
    return (*b)[0];
}

std::optional<std::uint16_t> ByteReader::u16At(std::size_t offset) const {
    const auto b = bytesAt(offset, 2);
    if (!b) return std::nullopt;
    return static_cast<std::uint16_t>((*b)[0] | ((*b)[1] << 8));
}

std::optional<std::int32_t> ByteReader::i32At(std::size_t offset) const {
    const auto b = bytesAt(offset, 4);
    if (!b) return std::nullopt;
    std::uint32_t bits = 0;
    // Assembled unsigned, since shifting a high byte into an int's sign bit is avoided that way;
    // FE FF FF FF becomes 0xFFFFFFFE and is returned as -2.
    for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>((*b)[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

std::optional<std::span<const std::uint8_t>> ByteReader::bytes(std::size_t count) {
    auto b = bytesAt(m_position, count);
    if (b) m_position += count;
    return b;
}

std::optional<std::uint8_t> ByteReader::u8() {
    auto v = u8At(m_position);
    if (v) m_position += 1;
    return v;
}

std::optional<std::uint16_t> ByteReader::u16() {
    auto v = u16At(m_position);
    if (v) m_position += 2;
    return v;
}

std::optional<std::int16_t> ByteReader::i16() {
    const auto v = u16();
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
}

std::optional<std::int32_t> ByteReader::i32() {
    auto v = i32At(m_position);
    if (v) m_position += 4;
    return v;
}

std::optional<std::uint32_t> ByteReader::u32() {
    const auto v = i32();
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

}  // namespace korvane
