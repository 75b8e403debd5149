#pragma once
// One converter card as a desk file describes it: an AES/FireWire panel (type 11) with ID 0-4 on
// the converter link (cards 0-3 under the channel strips, 4 the monitor section's converter), the
// rate it runs at, whether its clock is locked, whether it reaches the DAW over FireWire or MADI,
// whether a slave board sits on it and what its MADI receivers report.

#include <array>
#include <cstdint>
#include <optional>

namespace korvane::testkit {

struct ConverterCard {
    static constexpr int kLastId = 4;
    static constexpr int kLink = 14;             // the converter link
    static constexpr std::uint8_t kPanelType = 11;  // AES/FireWire panel
    // Rate index 0-5 and the rates they stand for.
    static constexpr std::array<std::uint32_t, 6> kRates{44100, 48000, 88200, 96000, 176400, 192000};

    int rateIndex = 0;
    bool locked = true;
    bool madi = false;       // connected over MADI (has MADI) instead of FireWire
    bool slaveBoard = false;
    std::uint8_t madiReceive = 0;  // 0 OK, 1 Rx0 error, 2 Rx1 error, 3 both

    bool operator==(const ConverterCard&) const = default;

    // The rate index of a rate in Hz; nullopt for any other rate.
    static std::optional<int> rateIndexOf(std::uint64_t hz) {
        for (std::size_t i = 0; i < kRates.size(); ++i) {
            if (kRates[i] == hz) return static_cast<int>(i);
        }
        return std::nullopt;
    }

    // The status message's data (bytes 4-10 of a 0x7B): rate index, clock source (not modelled,
    // 0), locked, FireWire connected, slave board present, MADI present, MADI receive state.
    std::array<std::uint8_t, 7> statusBytes() const {
        return {static_cast<std::uint8_t>(rateIndex), 0, static_cast<std::uint8_t>(locked ? 1 : 0),
                static_cast<std::uint8_t>(madi ? 0 : 1), static_cast<std::uint8_t>(slaveBoard ? 1 : 0),
                static_cast<std::uint8_t>(madi ? 1 : 0), madiReceive};
    }
};

}  // namespace korvane::testkit
