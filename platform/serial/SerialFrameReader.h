#pragma once
// The receiving half of a framed serial link: takes what the socket holds, without waiting,
// and hands each whole frame on in order. A frame cut by the socket waits for its rest.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/serial/SerialFrame.h"

namespace korvane::platform {

class SerialFrameReader {
public:
    // Returns false for a frame it cannot accept: the stream is then taken as broken.
    using Handler = std::function<bool(SerialFrameKind, std::span<const std::uint8_t>)>;
    enum class Result { Open, Closed };

    SerialFrameReader();

    // Receives at most `budget` bytes waiting on fd and passes every whole frame to onFrame; a
    // receive that brings less than it had room for ends it (nothing more was waiting).
    // Closed when the other end closed, the socket failed or a frame was refused; the frames
    // that came before are passed on all the same.
    Result receive(int fd, std::size_t budget, const Handler& onFrame);
    // Forgets a partial frame (a new connection starts clean).
    void reset();

private:
    bool parse(const Handler& onFrame);

    static constexpr std::size_t kCapacity = 2 * (SerialFrame::kHeaderSize + SerialFrame::kMaxPayload);
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

}  // namespace korvane::platform
