#include "platform/serial/SerialFrameReader.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace korvane::platform {

SerialFrameReader::SerialFrameReader() : m_data(new std::uint8_t[kCapacity]) {}

void SerialFrameReader::reset() { m_begin = m_end = 0; }

bool SerialFrameReader::parse(const Handler& onFrame) {
    while (m_end - m_begin >= SerialFrame::kHeaderSize) {
        const std::uint8_t* head = m_data.get() + m_begin;
        const std::size_t length = static_cast<std::size_t>(head[1]) | static_cast<std::size_t>(head[2]) << 8;
        if (m_end - m_begin < SerialFrame::kHeaderSize + length) break;
        const auto kind = static_cast<SerialFrameKind>(head[0]);
        m_begin += SerialFrame::kHeaderSize + length;
        if (!onFrame(kind, std::span<const std::uint8_t>(head + SerialFrame::kHeaderSize, length))) {
            return false;
        }
    }
    // Keep the partial frame at the front, so the room behind it always holds a whole frame.
    if (m_begin == m_end) {
        m_begin = m_end = 0;
    } else if (m_begin > 0 && kCapacity - m_end < SerialFrame::kHeaderSize + SerialFrame::kMaxPayload) {
        std::memmove(m_data.get(), m_data.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    return true;
}

SerialFrameReader::Result SerialFrameReader::receive(int fd, std::size_t budget,
                                                     const Handler& onFrame) {
    while (budget > 0) {
        const std::size_t room = std::min(kCapacity - m_end, budget);
        const ssize_t got = ::recv(fd, m_data.get() + m_end, room, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Result::Open;
            if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN) return Result::Closed;
            throw std::system_error(errno, std::generic_category(), "serial link receive");
        }
        if (got == 0) return Result::Closed;
        m_end += static_cast<std::size_t>(got);
        budget -= static_cast<std::size_t>(got);
        if (!parse(onFrame)) return Result::Closed;
        // Less than there was room for: the socket held no more. Asking again would only hear
        // that nothing waits (a system call for each time the line is read); what comes
        // meanwhile is there for the next receive, and the socket's readiness still says so.
        if (static_cast<std::size_t>(got) < room) break;
    }
    return Result::Open;
}

}  // namespace korvane::platform
