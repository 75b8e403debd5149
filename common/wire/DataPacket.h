#pragma once
// One message taken off a socket link: its payload bytes, at most 65535 of them (every length
// the frame's 16-bit count can give). Whoever takes a packet from a queue owns it.

#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

class CDataPacket {
public:
    static constexpr int kMaxLength = 65535;

    // The empty packet: length 0, no bytes.
    CDataPacket() = default;
    // length zero bytes, to be filled in place. A length outside 0..kMaxLength throws
    // std::invalid_argument.
    explicit CDataPacket(int length);
    // A copy of the bytes; the same limits.
    CDataPacket(const void* data, int length);
    explicit CDataPacket(std::span<const std::uint8_t> bytes);

    int GetLength() const { return static_cast<int>(m_Data.size()); }
    const std::uint8_t* GetData() const { return m_Data.data(); }
    std::uint8_t* GetData() { return m_Data.data(); }
    std::span<const std::uint8_t> Bytes() const { return m_Data; }

private:
    std::vector<std::uint8_t> m_Data;
};

}  // namespace korvane
