/*
 * Keeps bytes received ahead of need between two indices of a vector whose size stays fixed.
 * ReadExact, and Skip through it, refill until enough is held, copy it out and then move the begin
 * index on. Nothing here locks, so threads sharing a buffer must take turns.
 */
#include "common/devices/LinkReadBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

namespace {
using Error = CGenericCommunicationsDeviceError;
}  // namespace

CLinkReadBuffer::CLinkReadBuffer(std::uint32_t capacity) : m_Bytes(capacity) {}

std::span<const std::uint8_t> CLinkReadBuffer::Held() const {
    return std::span<const std::uint8_t>(m_Bytes).subspan(m_nBegin, m_nEnd - m_nBegin);
}

// The cap keeps begin from passing end. Once empty, both return to 0, which spares Refill its
// move.
void CLinkReadBuffer::Consume(std::size_t count) {
    m_nBegin += std::min(count, m_nEnd - m_nBegin);
    if (m_nBegin == m_nEnd) m_nBegin = m_nEnd = 0;
}

void CLinkReadBuffer::Clear() { m_nBegin = m_nEnd = 0; }

void CLinkReadBuffer::Refill(CGenericCommunicationsDevice& device) {
    // Makes room at the end: with capacity 10, begin 6 and end 9, three bytes move and the room
    // grows from 1 to 7. Callers come only when some room can be had, since asking for 0 bytes
    // would look like an ended stream.
    if (m_nBegin > 0) {
        std::memmove(m_Bytes.data(), m_Bytes.data() + m_nBegin, m_nEnd - m_nBegin);
        m_nEnd -= m_nBegin;
        m_nBegin = 0;
    }
    std::uint32_t got = 0;
    device.ReadAvailable(m_Bytes.data() + m_nEnd, static_cast<std::uint32_t>(m_Bytes.size() - m_nEnd), got);
    if (got == 0) device.ThrowError(Error::GenericLinkError);
    m_nEnd += got;
}

void CLinkReadBuffer::Fill(CGenericCommunicationsDevice& device) {
    if (m_nEnd == m_nBegin && !m_Bytes.empty()) Refill(device);
}

void CLinkReadBuffer::ReadExact(CGenericCommunicationsDevice& device, void* into, std::uint32_t count) {
    auto* out = static_cast<std::uint8_t*>(into);
    // With capacity 4096 and 100 held, a request for 5000 copies 100 and reads 4900 directly.
    if (count >= m_Bytes.size() && count > m_nEnd - m_nBegin) {
        // Larger than the buffer: what is held, then the rest straight from the device.
        const std::size_t held = m_nEnd - m_nBegin;
        if (held > 0) std::memcpy(out, m_Bytes.data() + m_nBegin, held);
        Clear();
        const auto rest = static_cast<std::uint32_t>(count - held);
        std::uint32_t got = 0;
        device.Read(out + held, rest, got);
        if (got != rest) device.ThrowError(Error::GenericLinkError);
        return;
    }
    // Gathered whole before any of it is handed out: a read that fails leaves it all held.
    while (m_nEnd - m_nBegin < count) Refill(device);
    if (count > 0) std::memcpy(out, m_Bytes.data() + m_nBegin, count);
    Consume(count);
}

void CLinkReadBuffer::Skip(CGenericCommunicationsDevice& device, std::size_t count) {
    std::array<std::uint8_t, kDefaultCapacity> sink{};
    while (count > 0) {
        // Skipping 10000 bytes takes pieces of 4096, 4096 and 1808.
        const auto piece = static_cast<std::uint32_t>(std::min(count, sink.size()));
        ReadExact(device, sink.data(), piece);
        count -= piece;
    }
}

}  // namespace korvane
