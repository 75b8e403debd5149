/*
 * Fills the 64-byte reply buffer and decides whether its contents answer a given request. A wait
 * resets the buffer, takes a message into it and then applies one of the match tests. These differ
 * only in how strictly they compare the device code and the mask.
 */
#include "deskengine/firmware/FirmwareReply.h"

#include <algorithm>

#include <fmt/format.h>

#include "deskengine/firmware/FirmwareDevice.h"
#include "deskengine/panellink/ConsoleMessage.h"

namespace korvane {

void FirmwareReply::Refill() {
    Fill();
    m_Bytes[0] = 0;
    m_Bytes[7] = 0;
}

void FirmwareReply::RefillWithVersion() {
    Refill();
    m_Bytes[8] = 0;
}

void FirmwareReply::Take(const ConsoleMessage& message) { Take(message.bytes()); }

void FirmwareReply::Take(std::span<const std::uint8_t> bytes) {
    // A longer message is cut at 64 bytes. A shorter one leaves the old bytes behind it, so stale
    // data stays unless the buffer was refilled first.
    const std::size_t n = std::min(bytes.size(), kSize);
    std::copy_n(bytes.begin(), n, m_Bytes.begin());
}

bool FirmwareReply::FromPanel(const FirmwareAddress& request) const {
    return PanelId() == request.IdByte() && PanelType() == request.TypeByte();
}

bool FirmwareReply::Matches(std::uint8_t tag, const FirmwareAddress& request) const {
    // The family test works one way: a reported member satisfies a request for its family, not the
    // reverse.
    const std::int32_t code = Device();
    return Length() != 0 && Tag() == tag && FromPanel(request) &&
           (code == request.device || FamilyOf(code) == request.device) && Mask() == request.MaskByte();
}

bool FirmwareReply::MatchesExactly(std::uint8_t tag, const FirmwareAddress& request) const {
    return Length() != 0 && Tag() == tag && FromPanel(request) && Device() == request.device &&
           Mask() == request.MaskByte();
}

bool FirmwareReply::MatchesBoard(std::uint8_t tag, const FirmwareAddress& request) const {
    return Length() != 0 && Tag() == tag && FromPanel(request) && Device() == request.device;
}

std::string FirmwareReply::Describe() const {
    return fmt::format("len:{} tag:{:#04x} id:{} type:{} s1:{:#04x} s2:{:#04x} dev:{} mask:{:#04x} v:{}", Length(),
                       Tag(), PanelId(), PanelType(), Status1(), Status2(), Device(), Mask(), Version());
}

}  // namespace korvane
