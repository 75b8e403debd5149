/*
 * Grows a message by appending fields, or fills a fixed-length record by writing at offsets.
 * Multi-byte values are split by shifts, so the byte order is the same whatever the host's own
 * order. The appending calls extend the vector and can be chained; the put calls never extend it
 * and go through checkRange before they touch a byte.
 */
#include "common/wire/ByteArray.h"

#include <cstdio>
#include <stdexcept>

namespace korvane {

ByteArray::ByteArray(std::size_t size) : m_bytes(size, 0) {}

ByteArray::ByteArray(std::initializer_list<std::uint8_t> bytes) : m_bytes(bytes) {}

ByteArray::ByteArray(std::span<const std::uint8_t> bytes) : m_bytes(bytes.begin(), bytes.end()) {}

ByteArray& ByteArray::u8(std::uint8_t value) {
    m_bytes.push_back(value);
    return *this;
}

ByteArray& ByteArray::u16(std::uint16_t value) {
    m_bytes.push_back(static_cast<std::uint8_t>(value));
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

// The cast keeps the two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
ByteArray& ByteArray::i16(std::int16_t value) { return u16(static_cast<std::uint16_t>(value)); }

// Lowest byte first: 0x12345678 is appended as 78 56 34 12.
ByteArray& ByteArray::u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return *this;
}

ByteArray& ByteArray::i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }

// The block must not view this array's own bytes, because the insert may move them while they are
// being read.
ByteArray& ByteArray::bytes(std::span<const std::uint8_t> block) {
    m_bytes.insert(m_bytes.end(), block.begin(), block.end());
    return *this;
}

ByteArray& ByteArray::zeros(std::size_t count) {
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
}

ByteArray& ByteArray::utf16(std::u16string_view text) {
    for (char16_t unit : text) u16(static_cast<std::uint16_t>(unit));
    return *this;
}

void ByteArray::checkRange(std::size_t offset, std::size_t width) const {
    // Subtracting after the offset test avoids the wrap-around that offset + width could have.
    // With 4 bytes, offset 3 and width 2, 2 > 1 throws; offset 4 with width 0 passes.
    if (offset > m_bytes.size() || width > m_bytes.size() - offset)
        throw std::out_of_range("ByteArray: write of " + std::to_string(width) + " bytes at offset " +
                                std::to_string(offset) + " past the end of " + std::to_string(m_bytes.size()));
}

void ByteArray::putU8(std::size_t offset, std::uint8_t value) {
    checkRange(offset, 1);
    m_bytes[offset] = value;
}

void ByteArray::putU16(std::size_t offset, std::uint16_t value) {
    checkRange(offset, 2);
    m_bytes[offset] = static_cast<std::uint8_t>(value);
    m_bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void ByteArray::putI32(std::size_t offset, std::int32_t value) {
    // All four bytes are checked at once, so a refused write leaves the array unchanged.
    checkRange(offset, 4);
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) m_bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void ByteArray::putBytes(std::size_t offset, std::span<const std::uint8_t> block) {
    checkRange(offset, block.size());
    std::copy(block.begin(), block.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string ByteArray::hex(std::size_t maxBytes) const { return hexBytes(m_bytes, maxBytes); }

std::string hexBytes(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
    std::string text;
    const std::size_t shown = std::min(bytes.size(), maxBytes);
    // Three characters a byte, plus room for the closing byte count.
    text.reserve(shown * 3 + 24);
    // Holds a space, two digits and the terminating zero.
    char digits[4];
    for (std::size_t i = 0; i < shown; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    if (shown < bytes.size()) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

}  // namespace korvane
