/*
 * Rebuilds messages from the bytes of a link with a state machine driven by push(). m_frame
 * gathers the message and its counts from call to call, until finish() hands it over and the
 * decoder hunts for the next start byte. A byte after an escape goes straight to store(), past the
 * test for control bytes, so it can be data whatever its value.
 */
#include "testkit/console/PanelFrameDecoder.h"

#include "testkit/console/PanelFrame.h"

namespace korvane::testkit {

std::string DecodedFrame::toString(Status status) {
    switch (status) {
        case Status::Ok:
            return "ok";
        case Status::WrongLength:
            return "wrong length";
        case Status::TooLong:
            return "too long";
    }
    return "?";
}

std::optional<DecodedFrame> PanelFrameDecoder::push(std::uint8_t byte) {
    switch (m_state) {
        case State::Hunting:
            if (byte == PanelFrame::kStart) {
                m_state = State::Body;
            } else {
                ++m_frame.noiseBefore;
            }
            return std::nullopt;
        case State::Escaped:
            // The state changes before store(), because an overflow there sets it to Hunting,
            // which a later assignment would undo.
            m_state = State::Body;
            return store(byte);
        case State::Body:
            break;
    }
    switch (byte) {
        case PanelFrame::kEnd: {
            // The length byte counts itself: 03 10 20 is right. The empty test protects the read
            // of byte 0.
            const bool lengthRight =
                !m_frame.message.empty() && m_frame.message[0] == m_frame.message.size();
            return finish(lengthRight ? DecodedFrame::Status::Ok : DecodedFrame::Status::WrongLength);
        }
        case PanelFrame::kEscape:
            m_state = State::Escaped;
            return std::nullopt;
        case PanelFrame::kStart:
            // The noise count survives a restart.
            m_frame.message.clear();
            ++m_frame.restarts;
            return std::nullopt;
        default:
            return store(byte);
    }
}

std::optional<DecodedFrame> PanelFrameDecoder::store(std::uint8_t byte) {
    m_frame.message.push_back(byte);
    if (m_frame.message.size() > PanelFrame::kMaxMessage) return finish(DecodedFrame::Status::TooLong);
    return std::nullopt;
}

std::optional<DecodedFrame> PanelFrameDecoder::finish(DecodedFrame::Status status) {
    DecodedFrame done = std::move(m_frame);
    done.status = status;
    // Moving leaves the plain counters as they were, so a fresh frame is needed to zero them.
    m_frame = DecodedFrame{};
    m_state = State::Hunting;
    return done;
}

void PanelFrameDecoder::reset() {
    m_frame = DecodedFrame{};
    m_state = State::Hunting;
}

}  // namespace korvane::testkit
