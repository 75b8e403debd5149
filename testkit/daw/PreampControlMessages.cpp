/*
 * Packs a preamp parameter into a controller message and, in the other direction, gathers such
 * messages into whole channel states. Both sides use the same arithmetic, so bursts recovers the
 * unit, channel and parameter that parameter put in.
 */
#include "testkit/daw/PreampControlMessages.h"

namespace korvane::testkit {

ByteArray PreampControlMessages::parameter(std::uint8_t unit, std::uint8_t channel, std::uint8_t p,
                                           std::uint8_t value) {
    // Two units share a status byte: unit 3, channel 2, parameter 9 gives B1 and controller 64 +
    // 32 + 9 = 105.
    return {static_cast<std::uint8_t>(0xB0 + unit / 2),
            static_cast<std::uint8_t>((unit % 2 != 0 ? 64 : 0) + channel * 16 + p), value};
}

std::vector<PreampControlMessages::Burst> PreampControlMessages::bursts(
    const std::vector<std::vector<std::uint8_t>>& messages) {
    std::vector<Burst> found;
    Burst current;
    std::size_t filled = 0;
    for (const auto& message : messages) {
        if (message.size() != 3 || message[0] < 0xB0 || message[0] > 0xB7) {
            // A foreign message in the middle drops the partial burst.
            filled = 0;
            continue;
        }
        const std::uint8_t controller = message[1];
        const auto unit = static_cast<std::uint8_t>((message[0] - 0xB0) * 2 + (controller >= 64 ? 1 : 0));
        const auto channel = static_cast<std::uint8_t>((controller / 16) % 4);
        const std::uint8_t p = controller % 16;
        // Parameter 0 starts afresh at any point, so a burst cut short does not spoil the one
        // after it.
        if (p == kParameters[0]) {
            current = Burst{unit, channel, {}};
            filled = 0;
        }
        if (filled < kParameters.size() && p == kParameters[filled] && unit == current.unit &&
            channel == current.channel) {
            current.values[filled++] = message[2];
            if (filled == kParameters.size()) {
                found.push_back(current);
                filled = 0;
            }
        } else {
            filled = 0;
        }
    }
    return found;
}

}  // namespace korvane::testkit
