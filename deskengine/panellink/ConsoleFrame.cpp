/*
 * Wraps messages in start and end bytes and recovers them from a byte stream. Encode puts an
 * escape before bytes that need one; the decoder takes one byte per Feed call, hunts for a start,
 * collects the body and checks it against its own length byte. The decoded message is ready only
 * on Complete.
 */
#include "deskengine/panellink/ConsoleFrame.h"

#include <stdexcept>

namespace korvane {

std::size_t ConsoleFrame::Encode(std::span<const std::uint8_t> message, Buffer& out) {
    // With every byte escaped, 64 bytes become 2 * 64 + 2 = 130 in out.
    if (message.size() > kMaxMessage) throw std::length_error("a framed message holds at most 64 bytes");
    std::size_t n = 0;
    out[n++] = kStart;
    for (const std::uint8_t byte : message) {
        if (NeedsEscape(byte)) out[n++] = kEscape;
        out[n++] = byte;
    }
    out[n++] = kEnd;
    return n;
}

void ConsoleFrame::Decoder::Reset() {
    m_State = State::Hunting;
    m_nLength = 0;
    m_nSkipped = 0;
    m_Message.SetStoredLength(0);
}

ConsoleFrame::Decoder::Result ConsoleFrame::Decoder::Store(std::uint8_t byte) {
    // A 65th body byte abandons the frame, and its remainder is skipped while hunting.
    if (m_nLength == kMaxMessage) {
        m_State = State::Hunting;
        m_nSkipped = 0;
        return Result::TooLarge;
    }
    m_Message.storage()[m_nLength++] = byte;
    return Result::NeedMore;
}

ConsoleFrame::Decoder::Result ConsoleFrame::Decoder::Feed(std::uint8_t byte) {
    switch (m_State) {
        case State::Hunting:
            if (byte == kStart) {
                m_State = State::Body;
                m_nLength = 0;
                return Result::NeedMore;
            }
            if (++m_nSkipped >= kMaxHunt) {
                m_nSkipped = 0;
                return Result::NoStart;
            }
            return Result::Skipped;
        case State::Escaped:
            m_State = State::Body;
            // Bypasses the switch below, so an escaped marker is stored as data.
            return Store(byte);
        case State::Body:
            break;
    }
    switch (byte) {
        case kEscape:
            m_State = State::Escaped;
            return Result::NeedMore;
        case kStart:
            // An unescaped start inside a body begins a new frame; the count of discarded bytes is
            // kept.
            m_nDropped = m_nLength;
            m_nLength = 0;
            return Result::Restarted;
        case kEnd: {
            m_State = State::Hunting;
            m_nSkipped = 0;
            m_Message.SetStoredLength(m_nLength);
            // A frame without bytes has no length byte to agree with it.
            if (m_nLength == 0 || m_Message[0] != m_nLength) return Result::WrongSize;
            return Result::Complete;
        }
        default:
            return Store(byte);
    }
}

}  // namespace korvane
