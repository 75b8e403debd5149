#pragma once
// What the last identification of a card learned about its channels: the version and part index
// each channel's board reported, and whether all channel boards (and all mezzanines) that
// answered carry the same part. Cleared when the firmware window opens and by each
// identification; read by the callers right after the call.

#include <array>
#include <cstdint>

namespace korvane {

struct IdentificationResults {
    // Version reported by channel k; 0 when it was not asked or did not answer.
    std::array<std::uint8_t, 8> channelVersions{};
    // Part index (Pic32PartNames) of the channel board of channel k.
    std::array<std::uint8_t, 8> channelParts{};
    // Part index of the mezzanine of channel k.
    std::array<std::uint8_t, 8> mezzanineParts{};
    bool channelSamePart = true;
    bool mezzanineSamePart = true;

    void Clear() { *this = IdentificationResults{}; }
};

}  // namespace korvane
