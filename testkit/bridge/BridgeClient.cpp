/*
 * Sends packets to a bridge server over a LinkClient and turns what comes back into decoded
 * records. The send methods encode with BridgePacket and return the link's result. The link keeps
 * the raw bytes, and received and waitFor run them through Decode on each call, so no decoded
 * packet is stored here.
 */
#include "testkit/bridge/BridgeClient.h"

namespace korvane::testkit {

BridgeClient::Packet BridgeClient::Decode(const LinkClient::Received& received) {
    Packet out;
    out.index = received.index;
    out.bytes = received.bytes;
    WireResult<BridgePacket> decoded = BridgePacket::decodeToBridge(received.bytes);
    if (decoded) {
        out.packet = std::move(decoded).value();
    } else {
        // A refused packet keeps its index and bytes, so a test can still see what arrived and why
        // it was turned down.
        out.refusal = decoded.error().text;
    }
    return out;
}

bool BridgeClient::sendKey(std::uint8_t port, std::uint8_t code, std::uint8_t value) {
    return m_Link.send(BridgePacket::key(port, code, value).span());
}

bool BridgeClient::sendPair(std::uint8_t port, std::uint8_t code, std::uint8_t a, std::uint8_t b) {
    return m_Link.send(BridgePacket::pair(port, code, a, b).span());
}

bool BridgeClient::sendLevel(std::uint8_t port, std::uint8_t code, std::int16_t level) {
    return m_Link.send(BridgePacket::level(port, code, level).span());
}

bool BridgeClient::sendText(std::uint8_t port, std::uint8_t code, std::string_view text) {
    return m_Link.send(BridgePacket::text(port, code, text).span());
}

std::vector<BridgeClient::Packet> BridgeClient::received() const {
    std::vector<Packet> out;
    for (const LinkClient::Received& r : m_Link.received()) out.push_back(Decode(r));
    return out;
}

std::optional<BridgeClient::Packet> BridgeClient::waitFor(std::uint8_t routing, std::uint8_t code, Millis within,
                                                          std::size_t from, std::optional<std::uint8_t> state) const {
    const auto found = m_Link.waitFor(
        [&](const LinkClient::Received& r) {
            // The size is tested first, so the indexing stays in range and longer packets, such as
            // texts, never match. Matching uses raw bytes, not the decoded packet.
            return r.bytes.size() == BridgePacket::kShortLength && r.bytes[0] == routing && r.bytes[1] == code &&
                   (!state || r.bytes[2] == *state);
        },
        within, from);
    if (!found) return std::nullopt;
    return Decode(*found);
}

}  // namespace korvane::testkit
