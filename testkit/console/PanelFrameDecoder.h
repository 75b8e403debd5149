#pragma once
// A panel's frame receiver: takes the line's bytes one at a time and gives each frame that
// ends. Bytes outside a frame are noise and are counted; a start byte inside a frame throws
// away what was gathered and starts again; a frame of more than 64 message bytes is given up
// as it overflows, and what follows up to the next start byte is noise.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testkit {

struct DecodedFrame {
    enum class Status {
        Ok,           // byte 0 equals the number of message bytes
        WrongLength,  // byte 0 differs from it (an empty frame has no byte 0 at all)
        TooLong,      // more than 64 message bytes: given up when the 65th came
    };

    Status status = Status::Ok;
    std::vector<std::uint8_t> message;  // unescaped, as gathered
    std::size_t noiseBefore = 0;        // bytes between the previous frame and this one's start
    unsigned restarts = 0;              // start bytes inside the frame that began it again

    static std::string toString(Status status);
};

class PanelFrameDecoder {
public:
    // The frame this byte completed, if any.
    std::optional<DecodedFrame> push(std::uint8_t byte);
    // Forgets a frame in progress and the noise counted, as after the line was reopened.
    void reset();

    bool inFrame() const { return m_state != State::Hunting; }

private:
    enum class State { Hunting, Body, Escaped };

    std::optional<DecodedFrame> store(std::uint8_t byte);
    std::optional<DecodedFrame> finish(DecodedFrame::Status status);

    State m_state = State::Hunting;
    DecodedFrame m_frame;
};

}  // namespace korvane::testkit
