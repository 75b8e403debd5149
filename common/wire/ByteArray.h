#pragma once
// The bytes of one message that crosses between two programs. Every wire format of the suite is
// built here field by field in little-endian order (the order of the console PC the formats
// were made on), so no struct is ever copied onto the wire with its padding.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class ByteArray {
public:
    ByteArray() = default;
    // size zero bytes: the start of a fixed-length record whose fields are then put in place.
    explicit ByteArray(std::size_t size);
    ByteArray(std::initializer_list<std::uint8_t> bytes);
    explicit ByteArray(std::span<const std::uint8_t> bytes);

    // Appending builders; each returns *this so a message reads as one expression.
    ByteArray& u8(std::uint8_t value);
    ByteArray& u16(std::uint16_t value);
    ByteArray& i16(std::int16_t value);
    ByteArray& u32(std::uint32_t value);
    ByteArray& i32(std::int32_t value);
    ByteArray& bytes(std::span<const std::uint8_t> block);
    ByteArray& zeros(std::size_t count);
    // Each character as one 16-bit little-endian code unit, without a terminator.
    ByteArray& utf16(std::u16string_view text);

    // Fixed-offset writers for records with a fixed layout. Writing past the end is a fault of
    // the caller and throws std::out_of_range.
    void putU8(std::size_t offset, std::uint8_t value);
    void putU16(std::size_t offset, std::uint16_t value);
    void putI32(std::size_t offset, std::int32_t value);
    void putBytes(std::size_t offset, std::span<const std::uint8_t> block);

    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::span<const std::uint8_t> span() const { return m_bytes; }
    operator std::span<const std::uint8_t>() const { return m_bytes; }
    std::uint8_t operator[](std::size_t index) const { return m_bytes[index]; }
    auto begin() const { return m_bytes.begin(); }
    auto end() const { return m_bytes.end(); }
    void resize(std::size_t size) { m_bytes.resize(size, 0); }

    // "07 45 23 FF" for traces; longer arrays show their first maxBytes and "... (n bytes)".
    std::string hex(std::size_t maxBytes = 32) const;

    bool operator==(const ByteArray&) const = default;

private:
    void checkRange(std::size_t offset, std::size_t width) const;

    std::vector<std::uint8_t> m_bytes;
};

// Hex text of any byte span, as ByteArray::hex.
std::string hexBytes(std::span<const std::uint8_t> bytes, std::size_t maxBytes = 32);

}  // namespace korvane
