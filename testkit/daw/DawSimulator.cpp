/*
 * Plays a DAW towards a control surface over a multicast socket. A receiver thread records each
 * datagram from others, answers host queries if told to and wakes waiting callers, while two
 * optional threads send pings and timecode digits until their stop events are set. m_mutex guards
 * what the receiver shares with callers: the list of datagrams, the fader positions, the query
 * count and answer, and the callback.
 */
#include "testkit/daw/DawSimulator.h"

#include <algorithm>

#include "platform/process/Thread.h"
#include "platform/system/Clock.h"
#include "testkit/daw/HuiMessages.h"
#include "testkit/daw/McuMessages.h"

namespace korvane::testkit {

DawSimulator::DawSimulator(int channel, Dialect dialect)
    : m_channel(channel), m_dialect(dialect), m_socket(kBasePort + channel) {
    m_receiver = std::thread([this] { ReceiveThread(); });
}

// The sending threads use the socket, so they end first. The abort then ends the receive that
// waits without limit, and the socket is closed only when no thread is left on it.
DawSimulator::~DawSimulator() {
    stopPinging();
    StopPosition();
    m_socket.abort();
    if (m_receiver.joinable()) m_receiver.join();
    m_socket.close();
}

bool DawSimulator::send(std::span<const std::uint8_t> bytes) { return m_socket.send(bytes); }

// Joins the messages into one datagram, so the other end receives them in a single read.
bool DawSimulator::sendTogether(std::initializer_list<ByteArray> messages) {
    ByteArray datagram;
    for (const ByteArray& message : messages) datagram.bytes(message);
    return send(datagram);
}

bool DawSimulator::ping() { return send(HuiMessages::ping()); }

void DawSimulator::startPinging(std::chrono::milliseconds period) {
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // pinger is joined first. Its stop event is then cleared, or the new loop would end after one
    // ping.
    stopPinging();
    m_stopPinging.reset();
    m_pinger = std::thread([this, period] { PingThread(period); });
}

void DawSimulator::stopPinging() {
    if (!m_pinger.joinable()) return;
    m_stopPinging.set();
    m_pinger.join();
}

void DawSimulator::PingThread(std::chrono::milliseconds period) {
    platform::Thread::setCurrentName("DawSimPing");
    // The first ping goes out at once; after that the wait is both the pause between pings and the
    // test for a stop.
    do {
        ping();
    } while (!m_stopPinging.wait(period));
}

void DawSimulator::ReceiveThread() {
    platform::Thread::setCurrentName("DawSimRx");
    for (;;) {
        auto result = m_socket.receive(platform::UdpMulticastSocket::kForever);
        if (result.status == platform::UdpMulticastSocket::ReceiveStatus::TimedOut) continue;
        // Any status but a datagram or a timeout ends the thread, which is how the abort in the
        // destructor gets it to finish.
        if (result.status != platform::UdpMulticastSocket::ReceiveStatus::Received) return;
        if (result.datagram.fromSelf) continue;
        std::function<void(const Received&)> onReceive;
        Received received{std::move(result.datagram.bytes), platform::uptimeMs(), result.datagram.source.toString()};
        // The reply flag and a copy of the callback are taken under the lock and used after it. A
        // callback may therefore call received() or another locking method, which would deadlock
        // if the mutex were still held.
        bool reply = false;
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back(received);
            onReceive = m_onReceive;
            if (m_dialect == Dialect::MackieControl && McuMessages::hostQuerySerial(received.bytes)) {
                ++m_hostQueries;
                reply = m_hostQueryAnswer == HostQueryAnswer::Reply;
            }
            const auto& b = received.bytes;
            // The low bits of the first byte are the strip: E2 00 40 puts strip 2 at lsb 0x00, msb
            // 0x40. A fader message joined with others in one datagram is longer than 3 bytes and
            // is not tracked.
            if (m_dialect == Dialect::MackieControl && b.size() == 3 && b[0] >= 0xE0 && b[0] <= 0xE7)
                m_faders[static_cast<std::size_t>(b[0] - 0xE0)] = FaderPosition{b[1], b[2]};
        }
        m_arrived.notify_all();
        if (reply) send(McuMessages::connectionReply(received.bytes));
        if (onReceive) onReceive(received);
    }
}

std::vector<DawSimulator::Received> DawSimulator::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::size_t DawSimulator::receivedCount() const {
    std::lock_guard lock(m_mutex);
    return m_received.size();
}

void DawSimulator::setOnReceive(std::function<void(const Received&)> onReceive) {
    std::lock_guard lock(m_mutex);
    m_onReceive = std::move(onReceive);
}

void DawSimulator::setHostQueryAnswer(HostQueryAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_hostQueryAnswer = answer;
}

std::size_t DawSimulator::hostQueriesSeen() const {
    std::lock_guard lock(m_mutex);
    return m_hostQueries;
}

bool DawSimulator::moveFader(std::uint8_t strip, FaderPosition position) {
    {
        std::lock_guard lock(m_mutex);
        // at() throws for a strip out of range, before anything is sent. The position is kept even
        // if the send then fails.
        m_faders.at(strip) = position;
    }
    return send(McuMessages::fader(strip, position.lsb, position.msb));
}

std::optional<DawSimulator::FaderPosition> DawSimulator::faderPosition(std::uint8_t strip) const {
    std::lock_guard lock(m_mutex);
    return m_faders.at(strip);
}

bool DawSimulator::lookForSurface() {
    bool sent = true;
    // send() stands left of the &&, so every device is queried even after one send has failed.
    for (const std::uint8_t device : {0x11, 0x10, 0x15, 0x14}) sent = send(McuMessages::deviceQuery(device)) && sent;
    return sent;
}

bool DawSimulator::setTransportMoving(bool moving) {
    // A running clock is joined first in either case, so a second call with true starts the digits
    // again from 0.
    StopPosition();
    const bool sent = send(McuMessages::noteLamp(0x5E, moving ? 0x7F : 0x00));
    if (moving) {
        m_stopPosition.reset();
        m_position = std::thread([this] { PositionThread(); });
    }
    return sent;
}

void DawSimulator::StopPosition() {
    if (!m_position.joinable()) return;
    m_stopPosition.set();
    m_position.join();
}

void DawSimulator::PositionThread() {
    platform::Thread::setCurrentName("DawSimClock");
    std::uint8_t frame = 0;
    // The wait comes first, so the first digit follows one period after the start and a stop
    // during the wait sends no more.
    while (!m_stopPosition.wait(kPositionPeriod)) {
        send(McuMessages::timecodeDigit(0x40, static_cast<std::uint8_t>('0' + frame)));
        frame = static_cast<std::uint8_t>((frame + 1) % 10);
    }
}

// Start indexes for waitFor() that were taken before this call no longer fit the emptied list.
void DawSimulator::clearReceived() {
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

std::optional<DawSimulator::Received> DawSimulator::waitFor(
    const std::function<bool(const std::vector<std::uint8_t>&)>& match, std::chrono::milliseconds timeout,
    std::size_t from) {
    std::unique_lock lock(m_mutex);
    std::optional<Received> found;
    // Runs with m_mutex held, so match must not call a locking method of this object. wait_for
    // tries it before sleeping, so a datagram that is already in the list is found at once; on a
    // timeout the result stays empty.
    const auto look = [&] {
        for (std::size_t i = from; i < m_received.size(); ++i)
            if (match(m_received[i].bytes)) {
                found = m_received[i];
                return true;
            }
        return false;
    };
    // Real time: the datagrams come from another thread or program, not from the test's clock.
    m_arrived.wait_for(lock, timeout, look);
    return found;
}

std::optional<DawSimulator::Received> DawSimulator::waitForBytes(std::span<const std::uint8_t> bytes,
                                                                 std::chrono::milliseconds timeout, std::size_t from) {
    // The whole datagram has to be equal; the same bytes inside a longer one do not match.
    const std::vector<std::uint8_t> wanted(bytes.begin(), bytes.end());
    return waitFor([&](const std::vector<std::uint8_t>& got) { return got == wanted; }, timeout, from);
}

std::vector<PreampControlMessages::Burst> DawSimulator::preampBursts() const {
    std::vector<std::vector<std::uint8_t>> messages;
    // received() returns a copy, so the bursts are worked out without holding up the receiver.
    for (const Received& datagram : received()) messages.push_back(datagram.bytes);
    return PreampControlMessages::bursts(messages);
}

}  // namespace korvane::testkit
