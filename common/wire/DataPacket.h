#pragma once
// One message taken off a socket link: its payload bytes, at most 32767 of them (the frame's
// length is a signed 16-bit count). Whoever takes a packet from a queue owns it.

#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

class CDataPacket {
public:
    static constexpr int kMaxLength = 32767;

    // The empty packet: length 0, no bytes.
    CDataPacket() = default;
    // length zero bytes, to be filled in place. A length outside 0..kMaxLength throws
    // std::invalid_argument.
    explicit CDataPacket(int length);
    // A copy of the bytes; the same limits.
    CDataPacket(const void* data, int length);
    explicit CDataPacket(std::span<const std::uint8_t> bytes);

    std::int16_t GetLength() const { return static_cast<std::int16_t>(m_Data.size()); }
    const std::uint8_t* GetData() const { return m_Data.data(); }
    std::uint8_t* GetData() { return m_Data.data(); }
    std::span<const std::uint8_t> Bytes() const { return m_Data; }

private:
    std::vector<std::uint8_t> m_Data;
};

}  // namespace korvane
