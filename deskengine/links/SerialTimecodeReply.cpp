/*
 * Checks, decodes and builds the reader box's replies; Decode and Make share one sum rule, so what
 * Make builds passes IsGood.
 */
#include "deskengine/links/SerialTimecodeReply.h"

#include <algorithm>

namespace korvane {

bool SerialTimecodeReply::IsGood(std::span<const std::uint8_t> reply) {
    if (reply.size() != kSize) return false;
    const unsigned sum = reply[0] + reply[1] + reply[2] + reply[3] + reply[4];
    // Five bytes add up to at most 1275, which fits in 11 bits; the upper five bits of byte 6 are
    // ignored.
    return ((static_cast<unsigned>(reply[6] & 7) << 8) | reply[5]) == sum;
}

std::optional<SerialTimecodeReply> SerialTimecodeReply::Decode(std::span<const std::uint8_t> reply) {
    if (!IsGood(reply)) return std::nullopt;
    SerialTimecodeReply decoded;
    std::copy(reply.begin(), reply.end(), decoded.bytes.begin());
    return decoded;
}

SerialTimecodeReply SerialTimecodeReply::Make(int hours, int minutes, int seconds, int frames, std::uint8_t status) {
    SerialTimecodeReply reply;
    reply.bytes[0] = ToBcd(frames);
    reply.bytes[1] = ToBcd(seconds);
    reply.bytes[2] = ToBcd(minutes);
    reply.bytes[3] = ToBcd(hours);
    reply.bytes[4] = status;
    const unsigned sum = reply.bytes[0] + reply.bytes[1] + reply.bytes[2] + reply.bytes[3] + reply.bytes[4];
    // For 23:59:59:29 with status 0x10 the sum is 0x10E, giving 0x0E here and 1 in byte 6.
    reply.bytes[5] = static_cast<std::uint8_t>(sum & 0xFF);
    reply.bytes[6] = static_cast<std::uint8_t>((sum >> 8) & 7);
    return reply;
}

}  // namespace korvane
