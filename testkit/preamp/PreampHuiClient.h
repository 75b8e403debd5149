#pragma once
// PreampHuiLink as DeskEngine's server on port 5511 meets it: connects as the server's one
// client, sends a DAW's change of one parameter of a preamplifier slot ([unit][slot][key][value],
// or any bytes at all for a malformed one) and keeps every state packet the engine sends,
// decoded, so that a test can wait for one with a deadline.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/wire/PreampPackets.h"
#include "testkit/fixtures/LinkClient.h"

namespace korvane::testkit {

class PreampHuiClient {
public:
    using Millis = std::chrono::milliseconds;
    static constexpr int kBasePort = 5511;

    explicit PreampHuiClient(int basePort = kBasePort) : m_Link(basePort) {}

    bool connect(Millis within) { return m_Link.connect(within); }
    void disconnect() { m_Link.disconnect(); }
    bool connected() const { return m_Link.connected(); }

    bool sendChange(std::uint8_t unit, std::uint8_t slot, std::uint8_t key, std::uint8_t value);
    bool sendBytes(std::span<const std::uint8_t> bytes) { return m_Link.send(bytes); }

    // Every state packet the engine sent, in order (bytes that are none are left out).
    std::vector<PreampStatePacket> received() const;
    std::size_t receivedCount() const { return m_Link.receivedCount(); }
    // The first state packet from index `from` on for that unit and slot.
    std::optional<PreampStatePacket> waitFor(std::uint8_t unit, std::uint8_t slot, Millis within,
                                             std::size_t from = 0) const;

private:
    LinkClient m_Link;
};

}  // namespace korvane::testkit
