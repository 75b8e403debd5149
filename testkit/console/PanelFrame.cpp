/*
 * Wraps a message for a panel link: encode() checks its size, then puts the start and end bytes
 * around what appendEscaped() writes.
 */
#include "testkit/console/PanelFrame.h"

#include <stdexcept>
#include <string>

namespace korvane::testkit {

std::vector<std::uint8_t> PanelFrame::encode(std::span<const std::uint8_t> message) {
    if (message.size() > kMaxMessage) {
        throw std::length_error("a frame carries at most 64 message bytes, not " + std::to_string(message.size()));
    }
    std::vector<std::uint8_t> frame;
    // Room for the worst case, an escape before each byte: 64 message bytes give 130.
    frame.reserve(2 * message.size() + 2);
    frame.push_back(kStart);
    appendEscaped(frame, message);
    frame.push_back(kEnd);
    return frame;
}

void PanelFrame::appendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        // The byte itself follows unchanged, so 0xC8 goes out as CA C8.
        if (needsEscape(byte)) out.push_back(kEscape);
        out.push_back(byte);
    }
}

}  // namespace korvane::testkit
