/*
 * Builds packets of bounded size: the constructors here pass their length through checkedLength
 * before any byte is stored, so the size always fits the int that GetLength returns.
 */
#include "common/wire/DataPacket.h"

#include <stdexcept>
#include <string>

namespace korvane {

namespace {
std::size_t checkedLength(std::size_t length) {
    if (length > static_cast<std::size_t>(CDataPacket::kMaxLength)) {
        throw std::invalid_argument("a packet holds at most " + std::to_string(CDataPacket::kMaxLength) + " bytes, not " +
                                    std::to_string(length));
    }
    return length;
}

std::size_t checkedLength(int length) {
    // The sign is tested before the cast, because -1 as a size_t would turn into a huge length and
    // be reported as one.
    if (length < 0) throw std::invalid_argument("a packet length cannot be negative");
    return checkedLength(static_cast<std::size_t>(length));
}
}  // namespace

CDataPacket::CDataPacket(int length) : m_Data(checkedLength(length), 0) {}

CDataPacket::CDataPacket(const void* data, int length) {
    const std::size_t size = checkedLength(length);
    // A null pointer is accepted with length 0 and gives an empty packet.
    if (size > 0 && data == nullptr) throw std::invalid_argument("a packet needs its bytes");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_Data.assign(bytes, bytes + size);
}

CDataPacket::CDataPacket(std::span<const std::uint8_t> bytes)
    : m_Data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(checkedLength(bytes.size()))) {}

}  // namespace korvane
