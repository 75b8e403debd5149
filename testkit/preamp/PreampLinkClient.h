#pragma once
// PreampLink as DeskEngine's preamplifier server on port 5509 meets it, or DeskScreen's on port
// 5510 (which takes the same status records for its preamplifier page and sends nothing back):
// connects as the server's one client, reports units (present or gone, their meter levels,
// their settings blocks) as 21-byte status records, or sends any bytes at all for a malformed one, and keeps every packet the
// engine sends (the 4-byte control packets), decoded, so that a test can wait for one with a
// deadline.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/wire/PreampPackets.h"
#include "testkit/fixtures/LinkClient.h"

namespace korvane::testkit {

class PreampLinkClient {
public:
    using Millis = std::chrono::milliseconds;
    static constexpr int kBasePort = 5509;
    // DeskScreen's preamplifier server.
    static constexpr int kScreenBasePort = 5510;

    explicit PreampLinkClient(int basePort = kBasePort) : m_Link(basePort) {}

    bool connect(Millis within) { return m_Link.connect(within); }
    void disconnect() { m_Link.disconnect(); }
    bool connected() const { return m_Link.connected(); }

    bool sendPresence(std::uint8_t unit, bool online);
    bool sendSettings(std::uint8_t unit, const PreampSettingsBlock& block);
    // Four meter levels (0-126) and their checksum.
    bool sendMeters(std::uint8_t unit, std::array<std::uint8_t, 4> levels, std::uint8_t checksum);
    bool sendBytes(std::span<const std::uint8_t> bytes) { return m_Link.send(bytes); }

    // Every control packet the engine sent, in order (bytes that are none are left out).
    std::vector<PreampControlPacket> received() const;
    std::size_t receivedCount() const { return m_Link.receivedCount(); }
    // The first control packet from index `from` on with that unit and code.
    std::optional<PreampControlPacket> waitFor(std::uint8_t unit, std::uint8_t code, Millis within,
                                               std::size_t from = 0) const;

private:
    LinkClient m_Link;
};

}  // namespace korvane::testkit
