/*
 * Puts frames on a socket without blocking in the send calls, and keeps in m_tail whatever the
 * socket did not take. sendFrame and sendData push that tail out through flushTail before sendNow
 * sees new bytes, so the stream stays in order. During a hold both append whole frames to the tail
 * instead, and release sends them. A send that finds the other end gone sets m_gone, which stays
 * set until reset. No lock is taken here, so calls on one writer must not overlap.
 */
#include "platform/serial/SerialFrameWriter.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/sync/FdPoll.h"

namespace korvane::platform {

namespace {
// These errors end the link quietly, through m_gone and a false result; other failures are thrown
// as std::system_error.
bool isGoneError(int error) {
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == ECONNREFUSED;
}
}  // namespace

void SerialFrameWriter::reset(int fd) {
    m_fd = fd;
    // With a negative descriptor the writer starts out gone, so flushTail returns false before it
    // reaches a system call.
    m_gone = fd < 0;
    m_tail.clear();
    m_tailHead = 0;
}

// Call this only with an empty tail: it sends directly, so bytes still queued would be overtaken
// and the frames torn.
bool SerialFrameWriter::sendNow(const std::uint8_t* head, std::size_t headSize,
                                const std::uint8_t* body, std::size_t bodySize) {
    iovec parts[2] = {{const_cast<std::uint8_t*>(head), headSize},
                      {const_cast<std::uint8_t*>(body), bodySize}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = bodySize > 0 ? 2 : 1;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a closed peer into EPIPE; without it SIGPIPE would by default end the
        // process.
        sent = ::sendmsg(m_fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        if (isGoneError(errno)) {
            m_gone = true;
            return false;
        }
        throw std::system_error(errno, std::generic_category(), "serial link send");
    }
    const auto done = static_cast<std::size_t>(sent);
    if (done < headSize) m_tail.insert(m_tail.end(), head + done, head + headSize);
    // With a 3-byte head and a 10-byte body, 8 bytes sent leave the last 5 body bytes for the
    // tail; 2 sent leave one head byte and the whole body.
    const std::size_t bodyDone = done > headSize ? done - headSize : 0;
    m_tail.insert(m_tail.end(), body + bodyDone, body + bodySize);
    return true;
}

bool SerialFrameWriter::release() {
    // Cleared first, because flushTail sends nothing while the hold is on.
    m_held = false;
    return flushTail();
}

bool SerialFrameWriter::flushTail() {
    if (m_gone) return false;
    if (m_held) return true;
    while (hasTail()) {
        ssize_t sent = ::send(m_fd, m_tail.data() + m_tailHead, m_tail.size() - m_tailHead,
                              MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            // A full socket still counts as success; callers look at hasTail to learn whether
            // bytes remain.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if (isGoneError(errno)) {
                m_gone = true;
                return false;
            }
            throw std::system_error(errno, std::generic_category(), "serial link send");
        }
        m_tailHead += static_cast<std::size_t>(sent);
    }
    m_tail.clear();
    m_tailHead = 0;
    return true;
}

bool SerialFrameWriter::flushTail(std::uint64_t deadlineMs) {
    for (;;) {
        // False here means the other end is gone, false below means the deadline passed; sendData
        // tells them apart by m_gone.
        if (!flushTail()) return false;
        if (!hasTail()) return true;
        if (FdPoll::until(m_fd, POLLOUT, deadlineMs) == 0) return false;
    }
}

bool SerialFrameWriter::sendFrame(SerialFrameKind kind, std::span<const std::uint8_t> payload) {
    if (!flushTail()) return false;
    // Queued whole behind the tail, so a control frame never waits for the socket and never lands
    // inside a data frame.
    if (hasTail() || m_held) {
        SerialFrame::append(m_tail, kind, payload);
        return true;
    }
    std::uint8_t head[SerialFrame::kHeaderSize];
    SerialFrame::header(head, kind, payload.size());
    if (!sendNow(head, sizeof head, payload.data(), payload.size())) {
        if (m_gone) return false;
        SerialFrame::append(m_tail, kind, payload);
    }
    return true;
}

SerialTransfer SerialFrameWriter::sendData(std::span<const std::uint8_t> data,
                                           std::uint64_t deadlineMs) {
    return sendData(data, kChunk, deadlineMs);
}

SerialTransfer SerialFrameWriter::sendData(std::span<const std::uint8_t> data, std::size_t piece,
                                           std::uint64_t deadlineMs) {
    // The lower bound keeps a piece of 0 from dividing by zero below and from looping forever.
    piece = std::clamp<std::size_t>(piece, 1, kChunk);
    if (m_held) {
        if (m_gone) return {0, SerialStatus::Disconnected};
        for (std::size_t at = 0; at < data.size(); at += piece)
            SerialFrame::append(m_tail, SerialFrameKind::Data, data.subspan(at, std::min(piece, data.size() - at)));
        return {data.size(), SerialStatus::Ok};
    }
    const std::size_t pieces = (data.size() + piece - 1) / piece;
    // For 10 bytes in pieces of 4 there are 3 frames, 10 + 3 * 3 = 19 bytes on the link, well
    // within the limit.
    if (pieces > 1 && data.size() + pieces * SerialFrame::kHeaderSize <= kGatherLimit) {
        if (!flushTail(deadlineMs)) return {0, m_gone ? SerialStatus::Disconnected : SerialStatus::TimedOut};
        m_gathered.clear();
        for (std::size_t at = 0; at < data.size(); at += piece)
            SerialFrame::append(m_gathered, SerialFrameKind::Data, data.subspan(at, std::min(piece, data.size() - at)));
        if (!sendNow(m_gathered.data(), m_gathered.size(), nullptr, 0)) {
            if (m_gone) return {0, SerialStatus::Disconnected};
            m_tail.insert(m_tail.end(), m_gathered.begin(), m_gathered.end());
        }
        return {data.size(), SerialStatus::Ok};
    }
    std::size_t accepted = 0;
    while (accepted < data.size()) {
        if (!flushTail()) return {accepted, SerialStatus::Disconnected};
        if (!hasTail()) {
            const std::size_t chunk = std::min(piece, data.size() - accepted);
            std::uint8_t head[SerialFrame::kHeaderSize];
            SerialFrame::header(head, SerialFrameKind::Data, chunk);
            if (sendNow(head, sizeof head, data.data() + accepted, chunk)) {
                accepted += chunk;
                continue;
            }
            if (m_gone) return {accepted, SerialStatus::Disconnected};
        }
        // Reached with a tail left over or a full socket; the next chunk starts only once the tail
        // is empty, so at most one data frame is ever queued here.
        if (FdPoll::until(m_fd, POLLOUT, deadlineMs) == 0) return {accepted, SerialStatus::TimedOut};
    }
    return {accepted, SerialStatus::Ok};
}

}  // namespace korvane::platform
