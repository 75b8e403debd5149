#pragma once
// A DAW bridge (HuiLink, LogicLink or NuendoLink) as DeskEngine's bridge server on port 5500
// meets it, or DeskScreen's on port 5502 (where the same packets are the DAW page's records and
// nothing comes back): connects as the server's one client, sends BridgePackets (keys, pairs, fader
// levels, texts, or any bytes at all for a malformed one) and keeps every packet the engine
// sends, decoded as a packet to a bridge (or the reason it was refused), so that a test can
// wait for one with a deadline.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/wire/BridgePacket.h"
#include "testkit/fixtures/LinkClient.h"

namespace korvane::testkit {

class BridgeClient {
public:
    using Millis = std::chrono::milliseconds;
    // DeskEngine's bridge server, before the suite's port offset.
    static constexpr int kBasePort = 5500;
    // DeskScreen's bridge server.
    static constexpr int kScreenBasePort = 5502;

    struct Packet {
        std::size_t index = 0;
        std::vector<std::uint8_t> bytes;
        std::optional<BridgePacket> packet;  // empty when the bytes are no packet to a bridge
        std::string refusal;
    };

    explicit BridgeClient(int basePort = kBasePort) : m_Link(basePort) {}

    bool connect(Millis within) { return m_Link.connect(within); }
    void disconnect() { m_Link.disconnect(); }
    bool connected() const { return m_Link.connected(); }

    // [port][code][value][0xFF]: keys, switches, modes.
    bool sendKey(std::uint8_t port, std::uint8_t code, std::uint8_t value);
    // [port][code][a][b]: codes 139-146 (selector, value).
    bool sendPair(std::uint8_t port, std::uint8_t code, std::uint8_t a, std::uint8_t b);
    // [port][code][int16 little-endian]: fader positions 68-75.
    bool sendLevel(std::uint8_t port, std::uint8_t code, std::int16_t level);
    // [port][code][16-bit characters][0x0000]: strip names 76-83, parameter texts 116-118.
    bool sendText(std::uint8_t port, std::uint8_t code, std::string_view text);
    bool sendBytes(std::span<const std::uint8_t> bytes) { return m_Link.send(bytes); }

    std::vector<Packet> received() const;
    std::size_t receivedCount() const { return m_Link.receivedCount(); }
    // The first packet from index `from` on with this routing byte and code (any state when
    // none is given).
    std::optional<Packet> waitFor(std::uint8_t routing, std::uint8_t code, Millis within, std::size_t from = 0,
                                  std::optional<std::uint8_t> state = std::nullopt) const;

    static Packet Decode(const LinkClient::Received& received);

private:
    LinkClient m_Link;
};

}  // namespace korvane::testkit
