/*
 * Builds the serial frames for the preamplifier units; Command gathers the bytes after the code in
 * a separate body, so that the checksum covers exactly those.
 */
#include "bridges/preamp/PreampCommandFrame.h"

#include <numeric>

namespace korvane {

ByteArray PreampCommandFrame::Poll(int unit) { return ByteArray{Address(unit), kPoll, kEnd}; }

ByteArray PreampCommandFrame::SettingsRequest(int unit) { return ByteArray{Address(unit), kSettingsRequest, kEnd}; }

std::uint8_t PreampCommandFrame::Checksum(std::span<const std::uint8_t> bytes) {
    // The result stays below 128, so a checksum can never look like the end byte FF.
    return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u) % 128);
}

std::optional<ByteArray> PreampCommandFrame::Command(int unit, std::uint8_t code, std::uint8_t channel,
                                                     std::uint8_t value) {
    if (unit < 0 || unit >= kUnits) return std::nullopt;
    ByteArray frame{Address(unit), code};
    ByteArray body;
    switch (code) {
        case kMicByte:
        case kLineByte:
            body = ByteArray{channel, value, kSeparator};
            break;
        case kStatusByte:
            body = ByteArray{channel, value};
            break;
        case kAssignment:
            body = ByteArray{value};
            break;
        default:
            return std::nullopt;
    }
    // The separator counts towards the sum: unit 0, code 11, channel 2 and value 5 give 2 + 5 +
    // 127 = 134, so the frame is 81 11 02 05 7F 06 FF.
    frame.bytes(body).u8(Checksum(body)).u8(kEnd);
    return frame;
}

}  // namespace korvane
