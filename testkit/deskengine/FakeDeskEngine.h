#pragma once
// DeskEngine's end of DeskScreen's engine link, faked for tests: a client of the screen's
// server on base port 5501 (the mirror of FakeDeskScreen) that sends the screen engine
// messages (whole records, or any bytes at all for a malformed one) and keeps every
// DeskMessage the screen sends, decoded with the catalogue, so that a test can wait for one
// with a deadline.
//
// Connecting tries again until the screen serves its port, as DeskEngine does while DeskScreen
// starts. The waits are on real time whatever clock a test installs: what they wait for
// crosses a socket. Thread-safe.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/wire/DeskMessage.h"
#include "testkit/fixtures/LinkClient.h"
#include "testkit/screen/ReceivedDeskMessage.h"

namespace korvane::testkit {

class FakeDeskEngine {
public:
    using Millis = std::chrono::milliseconds;
    using Match = std::function<bool(const ReceivedDeskMessage&)>;

    // The screen's server port for the engine, before the suite's port offset.
    static constexpr int kBasePort = 5501;

    explicit FakeDeskEngine(int basePort = kBasePort) : m_Link(basePort) {}

    int basePort() const { return m_Link.basePort(); }
    // Connects, trying again until the screen serves the port; false when it did not within
    // the time.
    bool connect(Millis within) { return m_Link.connect(within); }
    void disconnect() { m_Link.disconnect(); }
    bool connected() const { return m_Link.connected(); }

    // Sends a record, or raw payload bytes. False when not connected or the link fails (and
    // for a payload the link cannot carry: empty or over 32767 bytes).
    bool send(const DeskRecord& record);
    bool sendBytes(std::span<const std::uint8_t> payload) { return m_Link.send(payload); }

    std::vector<ReceivedDeskMessage> received() const;
    std::size_t receivedCount() const { return m_Link.receivedCount(); }

    // The first message from index `from` on that matches, waiting up to `within` for it.
    std::optional<ReceivedDeskMessage> waitFor(const Match& match, Millis within, std::size_t from = 0) const;
    std::optional<ReceivedDeskMessage> waitForType(int type, Millis within, std::size_t from = 0) const;
    // The first EventMessage (type 26) with that event code.
    std::optional<EventMessage> waitForEvent(std::int32_t code, Millis within, std::size_t from = 0) const;
    // The first decoded record of that kind.
    template <class Record>
    std::optional<Record> waitForRecord(Millis within, std::size_t from = 0) const {
        const std::optional<ReceivedDeskMessage> found =
            waitFor([](const ReceivedDeskMessage& m) { return m.as<Record>() != nullptr; }, within, from);
        if (!found) return std::nullopt;
        return *found->as<Record>();
    }
    // True once at least count messages have arrived.
    bool waitForCount(std::size_t count, Millis within) const;

    // One payload as the log keeps it: decoded, or the catalogue's reason for refusing it.
    static ReceivedDeskMessage Decode(const LinkClient::Received& received);

    // --- What DeskEngine sends the EQ and recall pages that it does not send by itself in a
    // test: the console's link state and lock, floods, and numbers outside the blocks.
    // Event 11 with [kind, value, more...] (1 copy held, 2 paste, 3 set-up links, 4 show links,
    // 6 the linked channels, 8-11 a 4-band knob showing its frequency).
    bool sendEqLinkState(std::uint8_t kind, std::uint8_t value, std::span<const std::uint8_t> more = {});
    // Event 46: the link lock of the EQ and dynamics pages.
    bool sendLinkLock(bool locked);
    // The same record count times, as fast as the link takes them; true when all went.
    bool flood(const DeskRecord& record, int count);
    // A recall section answer (type 21, 60 bytes) with any strip byte and count byte.
    bool sendRecallSection(std::uint8_t strip, std::span<const std::uint8_t> values, std::uint8_t count);
    // A recall command (type 22): action, then the strip, control and value bytes as given.
    bool sendRecallCommand(std::int32_t action, std::uint8_t a, std::uint8_t b = 0, std::uint8_t c = 0);

    // --- What DeskEngine sends the filing page: a store status (type 14 with an empty path: 0 or
    // 1 the console asks for a load or a save, 3 finished, 4 the engine loads on its own), and
    // the load of a store the console names (event 47, the path in the 8-bit code page,
    // zero-terminated). An engine that never answers is this fake sending nothing.
    bool sendStoreStatus(std::int32_t status);
    bool sendConsoleNamedLoad(std::string_view path);

private:
    LinkClient m_Link;
};

}  // namespace korvane::testkit
