/*
 * Sends four-byte parameter changes over a LinkClient and decodes what that link has stored.
 * Nothing is kept here: received and waitFor decode the link's raw messages anew on each call.
 */
#include "testkit/preamp/PreampHuiClient.h"

#include <array>

namespace korvane::testkit {

bool PreampHuiClient::sendChange(std::uint8_t unit, std::uint8_t slot, std::uint8_t key, std::uint8_t value) {
    // Raw: the double also sends what the packet class would refuse to build.
    const std::array<std::uint8_t, 4> bytes{unit, slot, key, value};
    return m_Link.send(bytes);
}

std::vector<PreampStatePacket> PreampHuiClient::received() const {
    std::vector<PreampStatePacket> out;
    for (const LinkClient::Received& r : m_Link.received()) {
        if (auto packet = PreampStatePacket::decode(r.bytes)) out.push_back(*packet);
    }
    return out;
}

// The index goes to the link unchanged, so it counts raw messages as receivedCount() does, not
// places in received(), which may be shorter.
std::optional<PreampStatePacket> PreampHuiClient::waitFor(std::uint8_t unit, std::uint8_t slot, Millis within,
                                                          std::size_t from) const {
    const auto found = m_Link.waitFor(
        [&](const LinkClient::Received& r) {
            const auto packet = PreampStatePacket::decode(r.bytes);
            return packet && packet->unit == unit && packet->channel == slot;
        },
        within, from);
    if (!found) return std::nullopt;
    // The match has already decoded these same bytes, so this decode yields a packet.
    return *PreampStatePacket::decode(found->bytes);
}

}  // namespace korvane::testkit
