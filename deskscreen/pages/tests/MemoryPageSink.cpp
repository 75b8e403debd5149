/*
 * Holds sent messages in a first-in, first-out queue behind one mutex, so a sending thread and a
 * test thread can share it.
 */
#include "deskscreen/pages/tests/MemoryPageSink.h"

#include "common/wire/DataPacket.h"

namespace korvane::test {

bool CMemoryPageSink::Send(std::span<const std::uint8_t> payload) {
    std::lock_guard lock(m_Lock);
    if (!m_bOpen || payload.empty() || payload.size() > static_cast<std::size_t>(CDataPacket::kMaxLength)) return false;
    m_Sent.emplace_back(payload.begin(), payload.end());
    return true;
}

bool CMemoryPageSink::IsOpen() const {
    std::lock_guard lock(m_Lock);
    return m_bOpen;
}

void CMemoryPageSink::SetOpen(bool open) {
    std::lock_guard lock(m_Lock);
    // Messages already queued stay and can still be taken after closing.
    m_bOpen = open;
}

std::vector<std::uint8_t> CMemoryPageSink::Next() {
    std::lock_guard lock(m_Lock);
    if (m_Sent.empty()) return {};
    // Moved out before pop_front destroys the element, so the bytes need no copying.
    std::vector<std::uint8_t> bytes = std::move(m_Sent.front());
    m_Sent.pop_front();
    return bytes;
}

bool CMemoryPageSink::Empty() const {
    std::lock_guard lock(m_Lock);
    return m_Sent.empty();
}

}  // namespace korvane::test
