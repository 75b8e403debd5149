/*
 * Collects the partial answers of one card until together they cover the request. Clear or
 * ClearUnion has to come before a new round of Gather, since leftover bits would complete the mask
 * too early.
 */
#include "deskengine/firmware/ChannelSlots.h"

#include "deskengine/firmware/FirmwareDevice.h"

namespace korvane {

void ChannelSlots::Clear() {
    for (FirmwareReply& slot : m_Slots) slot.Fill();
    m_nUnion = 0;
}

bool ChannelSlots::Gather(FirmwareReply& reply, std::uint8_t tag, const FirmwareAddress& request, bool family) {
    if (reply.Length() == 0 || reply.Tag() != tag || !reply.FromPanel(request)) return false;
    const std::int32_t code = reply.Device();
    // With family, a request for device 2 also takes code 33, as FamilyOf(33) is 2.
    if (code != request.device && !(family && FamilyOf(code) == request.device)) return false;
    const std::uint8_t mask = request.MaskByte();
    const auto bits = static_cast<std::uint8_t>(reply.Mask() & mask);
    if (bits == 0) return false;
    for (int k = 0; k < kChannels; ++k) {
        // Copied before byte 7 changes below: for mask 0x03, a second reply of 0x02 is stored with
        // 0x02 but handed back with 0x03.
        if ((bits >> k) & 1) m_Slots[static_cast<std::size_t>(k)] = reply;
    }
    m_nUnion = static_cast<std::uint8_t>(m_nUnion | bits);
    if (m_nUnion == mask) reply[7] = mask;
    return true;
}

bool ChannelSlots::AllShow(std::uint8_t mask, std::uint8_t status) const {
    // Without this, the loop would find no mismatch and return true.
    if (mask == 0) return false;
    for (int k = 0; k < kChannels; ++k) {
        if (((mask >> k) & 1) && StatusOf(k) != status) return false;
    }
    return true;
}

bool ChannelSlots::AnyShows(std::uint8_t mask, std::uint8_t status) const {
    for (int k = 0; k < kChannels; ++k) {
        if (((mask >> k) & 1) && StatusOf(k) == status) return true;
    }
    return false;
}

}  // namespace korvane
