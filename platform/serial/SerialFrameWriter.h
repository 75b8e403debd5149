#pragma once
// The sending half of a framed serial link. A frame the socket takes only in part keeps its
// rest in a tail that goes out before anything else, so frames never interleave; the tail
// holds at most one data frame plus the control frames queued behind it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/serial/SerialFrame.h"
#include "platform/serial/SerialSettings.h"

namespace korvane::platform {

class SerialFrameWriter {
public:
    // Starts over on another socket (or none with -1): the old tail is dropped.
    void reset(int fd);
    int fd() const { return m_fd; }
    bool gone() const { return m_gone; }
    bool hasTail() const { return m_tailHead < m_tail.size(); }

    // Queues one frame behind the tail and sends what the socket takes now. False when the
    // other end is gone.
    bool sendFrame(SerialFrameKind kind, std::span<const std::uint8_t> payload);
    // While held, frames and data queue in the tail without being sent; release() sends them
    // together, in one system call where the socket takes them, so the other end wakes once for
    // an answer and the notices that go with it. Hold only for small pieces: the tail has no
    // limit meanwhile.
    void hold() { m_held = true; }
    bool held() const { return m_held; }
    // Ends the hold and sends what it queued (the rest stays in the tail). False when the other
    // end is gone.
    bool release();
    // Sends the tail without waiting. False when the other end is gone.
    bool flushTail();
    // Sends the tail, waiting on the socket until deadlineMs. True when it all went.
    bool flushTail(std::uint64_t deadlineMs);
    // Sends data as Data frames, waiting on the socket until deadlineMs. The count is the
    // payload the link has taken: sent, or queued in the tail.
    SerialTransfer sendData(std::span<const std::uint8_t> data, std::uint64_t deadlineMs);
    // The same with frames of at most `piece` bytes. A short write of many small pieces goes in
    // one system call, so the other end wakes once for it rather than once a piece.
    SerialTransfer sendData(std::span<const std::uint8_t> data, std::size_t piece, std::uint64_t deadlineMs);

    // Payload of one data frame: big writes cost one system call per chunk, and a chunk left
    // in the tail stays small next to the socket's buffer.
    static constexpr std::size_t kChunk = 32 * 1024;
    // The most frame bytes one call of small pieces gathers.
    static constexpr std::size_t kGatherLimit = 4096;

private:
    // Sends head and body as one frame without waiting; keeps what did not go in the tail.
    // Returns false when nothing was taken (the socket is full or the other end gone).
    bool sendNow(const std::uint8_t* head, std::size_t headSize, const std::uint8_t* body,
                 std::size_t bodySize);

    int m_fd = -1;
    std::vector<std::uint8_t> m_gathered;  // the frames of one write of small pieces
    bool m_gone = true;
    bool m_held = false;
    std::vector<std::uint8_t> m_tail;
    std::size_t m_tailHead = 0;
};

}  // namespace korvane::platform
