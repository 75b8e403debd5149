#pragma once
// The replies of several channels of one card, gathered for one request. The card's channels
// answer one by one, each with its own bit in byte 7; each reply whose tag and device match is
// kept whole in the slot of every bit it carries, and the union of those bits grows across the
// replies of one wait loop. Once the union is the whole mask asked for, the reply's byte 7 is
// replaced by that mask, so that the reply matches the request as one answer.

#include <array>
#include <cstdint>

#include "deskengine/firmware/FirmwareReply.h"

namespace korvane {

class ChannelSlots {
public:
    static constexpr int kChannels = 8;

    ChannelSlots() { Clear(); }

    // Every slot 0xFF, the union empty.
    void Clear();
    // The union only (a new wait loop over the same slots).
    void ClearUnion() { m_nUnion = 0; }

    // Takes the reply when its tag, panel and device match the request (device: the exact code,
    // or with family also a code of that family) and it names channels of the request's mask.
    // Copies it into the slot of each of those channels, grows the union and, when the union is
    // the whole mask, sets the reply's byte 7 to the mask. Bits outside the mask are not taken.
    // Returns whether the reply was taken.
    bool Gather(FirmwareReply& reply, std::uint8_t tag, const FirmwareAddress& request, bool family);

    std::uint8_t Union() const { return m_nUnion; }
    const FirmwareReply& Slot(int channel) const { return m_Slots.at(static_cast<std::size_t>(channel)); }
    // Byte 5 of the slot of channel k.
    std::uint8_t StatusOf(int channel) const { return Slot(channel).Status2(); }

    // Every channel of the mask shows the status in its slot (false for an empty mask).
    bool AllShow(std::uint8_t mask, std::uint8_t status) const;
    // Some channel of the mask shows it.
    bool AnyShows(std::uint8_t mask, std::uint8_t status) const;

private:
    std::array<FirmwareReply, kChannels> m_Slots;
    std::uint8_t m_nUnion = 0;
};

}  // namespace korvane
