/*
 * Turns unit reports into encoded status records, sends them over a LinkClient and decodes the
 * control packets that come back. The link holds the raw messages; each query here decodes them
 * again.
 */
#include "testkit/preamp/PreampLinkClient.h"

namespace korvane::testkit {

bool PreampLinkClient::sendPresence(std::uint8_t unit, bool online) {
    return m_Link.send(PreampStatusRecord::presence(unit, online).encode().span());
}

bool PreampLinkClient::sendSettings(std::uint8_t unit, const PreampSettingsBlock& block) {
    return m_Link.send(PreampStatusRecord::settings(unit, block).encode().span());
}

// The checksum is the caller's and is not worked out from the levels here, so a test chooses what
// the server gets to check.
bool PreampLinkClient::sendMeters(std::uint8_t unit, std::array<std::uint8_t, 4> levels, std::uint8_t checksum) {
    return m_Link.send(PreampStatusRecord::meters(unit, levels, checksum).encode().span());
}

std::vector<PreampControlPacket> PreampLinkClient::received() const {
    std::vector<PreampControlPacket> out;
    for (const LinkClient::Received& r : m_Link.received()) {
        if (auto packet = PreampControlPacket::decode(r.bytes)) out.push_back(*packet);
    }
    return out;
}

// Messages that do not decode never match, yet they still count towards from, which indexes the
// link's raw list.
std::optional<PreampControlPacket> PreampLinkClient::waitFor(std::uint8_t unit, std::uint8_t code, Millis within,
                                                             std::size_t from) const {
    const auto found = m_Link.waitFor(
        [&](const LinkClient::Received& r) {
            const auto packet = PreampControlPacket::decode(r.bytes);
            return packet && packet->unit == unit && packet->code == code;
        },
        within, from);
    if (!found) return std::nullopt;
    return *PreampControlPacket::decode(found->bytes);
}

}  // namespace korvane::testkit
