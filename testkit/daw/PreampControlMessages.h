#pragma once
// The DAW's preamp-control MIDI as a preamp bridge meets it: controller messages on MIDI
// channels 1-8, one entry of seven parameters per preamp channel (unit u, channel c): status
// 0xB0 + u / 2, controller (u odd ? 64 : 0) + c x 16 + p for p = 0, 1, 2, 3, 4, 5, 9. The DAW
// asks which groups are there (Bn 0A 00) and requests a parameter (Bn x6 7F). A bridge shows a
// channel's state as a burst of its seven controller messages. The DAW simulator's
// preamp-control dialect.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/wire/ByteArray.h"

namespace korvane::testkit {

class PreampControlMessages {
public:
    static constexpr std::array<std::uint8_t, 7> kParameters{0, 1, 2, 3, 4, 5, 9};

    // Bn 0A 00: is preamp group n there?
    static ByteArray presenceQuery(std::uint8_t group) { return {static_cast<std::uint8_t>(0xB0 + group), 0x0A, 0x00}; }
    // Bn (x << 4 | 6) 7F: the DAW's request of a parameter.
    static ByteArray request(std::uint8_t group, std::uint8_t highNibble) {
        return {static_cast<std::uint8_t>(0xB0 + group), static_cast<std::uint8_t>(highNibble << 4 | 6), 0x7F};
    }
    // Parameter p (0-5 or 9) of a channel.
    static ByteArray parameter(std::uint8_t unit, std::uint8_t channel, std::uint8_t p, std::uint8_t value);

    // One channel's seven parameters as a bridge sends them.
    struct Burst {
        std::uint8_t unit = 0;
        std::uint8_t channel = 0;
        std::array<std::uint8_t, 7> values{};  // by parameter, in the order of kParameters
        bool operator==(const Burst&) const = default;
    };
    // The complete bursts among the messages, in order: seven controller messages in a row for
    // one channel with its parameters in order. Other messages are passed over.
    static std::vector<Burst> bursts(const std::vector<std::vector<std::uint8_t>>& messages);
};

}  // namespace korvane::testkit
