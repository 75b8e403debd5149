#pragma once
// DeskScreen's end of the engine link, faked for tests: a socket link server on the screen's
// base port that keeps every DeskMessage the engine sends, decoded with the catalogue, lets a
// test wait for one with a deadline, and sends the engine DeskMessages (whole records, or any
// bytes at all when a test wants a malformed one).
//
// A thread of its own takes the link's packets off its queue as they come, as the screen's
// service timer does. The fake waits on real time whatever clock a test installs: what it
// waits for crosses a socket. Thread-safe.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/wire/DeskMessage.h"
#include "common/devices/SocketComms.h"
#include "platform/system/Clock.h"
#include "testkit/screen/ReceivedDeskMessage.h"

namespace korvane::testkit {

class FakeDeskScreen {
public:
    using Millis = std::chrono::milliseconds;
    using Match = std::function<bool(const ReceivedDeskMessage&)>;

    // The screen's server port for the engine, before the suite's port offset.
    static constexpr int kBasePort = 5501;
    // Messages the log keeps; the oldest go first (their indexes are not reused).
    static constexpr std::size_t kLogLimit = 100'000;

    // Listens on the base port of the current suite. Throws std::runtime_error when the port
    // cannot be served.
    explicit FakeDeskScreen(int basePort = kBasePort);
    ~FakeDeskScreen();
    FakeDeskScreen(const FakeDeskScreen&) = delete;
    FakeDeskScreen& operator=(const FakeDeskScreen&) = delete;

    int basePort() const { return m_nBasePort; }
    bool connected() const;
    // True once an engine is connected; false when none is within the time.
    bool waitForConnection(Millis within) const;
    // True once no engine is connected; false when one still is after the time.
    bool waitForDisconnection(Millis within) const;

    // Sends a record, or raw payload bytes. False when no engine is connected or the link
    // fails (and for a payload the link cannot carry: empty or over 32767 bytes).
    bool send(const DeskRecord& record);
    bool sendBytes(std::span<const std::uint8_t> payload);

    // A screen whose window has frozen: the fake takes nothing more off its link until resumed, so
    // past the link's waiting packets its receive thread reads nothing and the engine's writes
    // back up on the connection. Whether it is connected is still followed.
    void stopReading();
    void resumeReading();

    std::vector<ReceivedDeskMessage> received() const;
    // How many messages have arrived in all (the index the next one gets).
    std::size_t receivedCount() const;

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

    // The screen's main window: lists a window of DeskScreen's class ("KorvaneFrontAppUniqueClass")
    // and takes the bus's messages to it ("TimecodeMessage" among them). It installs the process's
    // bus dispatcher, so a test that uses it watches no other window of its own.
    void openMainWindow();
    struct WindowMessage {
        std::uint32_t message = 0;
        std::uint64_t wParam = 0;
        std::int64_t lParam = 0;
    };
    std::vector<WindowMessage> windowMessages(std::uint32_t message) const;
    // Waits until a message with this number satisfies match.
    std::optional<WindowMessage> waitForWindowMessage(std::uint32_t message,
                                                      const std::function<bool(const WindowMessage&)>& match,
                                                      Millis within) const;

private:
    void Pump();
    // Takes what the link has queued into the log; true when anything changed.
    bool TakeWaiting();

    const int m_nBasePort;
    CSocketComms m_Link;
    // The fake's own time: real, whatever the test installs as the suite's clock.
    mutable platform::RealClock m_RealClock;

    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::deque<ReceivedDeskMessage> m_Log;
    std::size_t m_nNextIndex = 0;
    bool m_bConnected = false;
    bool m_bStop = false;
    bool m_bReadingStopped = false;
    std::thread m_Pump;
    std::uint32_t m_hMainWindow = 0;
    std::vector<WindowMessage> m_WindowMessages;
};

}  // namespace korvane::testkit
