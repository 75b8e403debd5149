#pragma once
// The frame of a serial panel link: 0xC8, the message bytes with 0xCA before every byte from
// 0xC8 to 0xCA, then 0xC9. There is no checksum: the message's own length byte (byte 0) is the
// only check. Messages of up to 64 bytes travel both ways.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "deskengine/panellink/ConsoleMessage.h"

namespace korvane {

class ConsoleFrame {
public:
    static constexpr std::uint8_t kStart = 0xC8;
    static constexpr std::uint8_t kEnd = 0xC9;
    static constexpr std::uint8_t kEscape = 0xCA;
    static constexpr std::size_t kMaxMessage = ConsoleMessage::kMaxLength;
    static constexpr std::size_t kMaxFrame = 2 + 2 * kMaxMessage;
    // Bytes that may pass before a start byte until the hunt gives up.
    static constexpr int kMaxHunt = 64;

    using Buffer = std::array<std::uint8_t, kMaxFrame>;

    static constexpr bool NeedsEscape(std::uint8_t byte) { return byte >= kStart && byte <= kEscape; }

    // Writes the frame of the message (at most 64 bytes, as it stands: the caller has set its
    // length byte) into out and returns the frame's size. A longer message throws
    // std::length_error.
    static std::size_t Encode(std::span<const std::uint8_t> message, Buffer& out);

    // Takes a framed byte stream one byte at a time and says what each byte completed.
    class Decoder {
    public:
        enum class Result {
            NeedMore,   // inside a frame, or a start byte found
            Skipped,    // a byte outside a frame, passed over while hunting for the start
            NoStart,    // kMaxHunt bytes passed without a start byte
            Restarted,  // a start byte inside a frame: what was gathered is dropped
            Complete,   // the end byte closed a frame whose length byte matches its size
            TooLarge,   // a 65th message byte
            WrongSize,  // the end byte closed a frame whose length byte does not match
        };

        Result Feed(std::uint8_t byte);
        // Back to hunting for a start byte.
        void Reset();

        // The bytes gathered so far (the whole message after Complete); kept after a failure.
        std::span<const std::uint8_t> Gathered() const { return {m_Message.data(), m_nLength}; }
        std::size_t GatheredLength() const { return m_nLength; }
        // Gathered when the last start byte came in, before Restarted dropped it.
        std::size_t DroppedLength() const { return m_nDropped; }
        int SkippedCount() const { return m_nSkipped; }
        ConsoleMessage& Message() { return m_Message; }

    private:
        enum class State { Hunting, Body, Escaped };
        Result Store(std::uint8_t byte);

        ConsoleMessage m_Message;
        std::size_t m_nLength = 0;
        std::size_t m_nDropped = 0;
        int m_nSkipped = 0;
        State m_State = State::Hunting;
    };
};

}  // namespace korvane
