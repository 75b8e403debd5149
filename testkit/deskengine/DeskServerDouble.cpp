/*
 * Plays the server end of a bridge connection. In Serve mode a pump thread takes packets from the
 * socket server, decodes them outside the lock, then numbers and logs them under m_Mutex and
 * signals m_Changed, on which the waiting calls sleep. In NeverAccept mode there is only a
 * listening socket and no thread, so nothing is ever logged.
 */
#include "testkit/deskengine/DeskServerDouble.h"

#include <algorithm>

namespace korvane::testkit {

namespace {
// Also the pace at which waitForClient gets to look at the connection again, since each round of
// the pump signals.
constexpr std::chrono::milliseconds kPumpPeriod{1};
}  // namespace

DeskServerDouble::DeskServerDouble(int basePort, Mode mode) : m_nBasePort(basePort) {
    if (mode == Mode::Serve) {
        m_pServer = std::make_unique<CSocketComms>(true);
        m_pServer->StartServer(basePort);
        // Started last, because Pump uses m_pServer without checking it.
        m_Pump = std::thread([this] { Pump(); });
    } else {
        m_pSilent = std::make_unique<platform::TcpServer>();
        m_pSilent->listen(basePort);
    }
}

DeskServerDouble::~DeskServerDouble() {
    {
        // The pump tests the flag under this lock, so setting it here cannot slip between its test
        // and its sleep.
        std::lock_guard lock(m_Mutex);
        m_bStop = true;
    }
    m_Changed.notify_all();
    // The pump must have ended before the server is aborted, as it still takes packets from it.
    if (m_Pump.joinable()) m_Pump.join();
    if (m_pServer) m_pServer->Abort();
    if (m_pSilent) m_pSilent->close();
}

bool DeskServerDouble::listening() const {
    if (m_pServer) return m_pServer->IsListening();
    return m_pSilent && m_pSilent->isListening();
}

bool DeskServerDouble::waitForClient(Millis within) const {
    if (!m_pServer) return false;
    std::unique_lock lock(m_Mutex);
    return m_RealClock.waitFor(m_Changed, lock, within, [this] { return m_pServer->IsOpen(); });
}

bool DeskServerDouble::send(std::span<const std::uint8_t> payload) { return m_pServer && m_pServer->Send(payload); }

bool DeskServerDouble::sendEvent(std::uint8_t routing, std::uint8_t code, std::uint8_t value, std::uint8_t extra) {
    return send(BridgePacket::consoleEvent(routing, code, value, extra));
}

void DeskServerDouble::Pump() {
    std::unique_lock lock(m_Mutex);
    while (!m_bStop) {
        // Taking and decoding go on unlocked, so readers of the log are not held up meanwhile.
        lock.unlock();
        std::vector<Packet> taken;
        while (m_pServer->GetPacketCount() > 0) {
            const auto data = m_pServer->TakePacket(true);
            if (!data || data->GetLength() <= 0) break;
            Packet packet;
            packet.timeMs = m_RealClock.uptimeMs();
            packet.bytes.assign(data->Bytes().begin(), data->Bytes().end());
            // A packet that does not decode is still logged, with its bytes and the reason in
            // refusal.
            auto decoded = BridgePacket::decodeFromBridge(packet.bytes);
            if (decoded)
                packet.packet = decoded.value();
            else
                packet.refusal = decoded.error().text;
            taken.push_back(std::move(packet));
        }
        lock.lock();
        for (Packet& packet : taken) {
            // Nothing is removed from the log, so an index is also the packet's place in it, and
            // m_nNextIndex is the count.
            packet.index = m_nNextIndex++;
            m_Log.push_back(std::move(packet));
        }
        // Also wakes waitForClient, which looks at the connection.
        m_Changed.notify_all();
        m_RealClock.waitFor(m_Changed, lock, kPumpPeriod, [this] { return m_bStop; });
    }
}

std::vector<DeskServerDouble::Packet> DeskServerDouble::received() const {
    std::lock_guard lock(m_Mutex);
    return {m_Log.begin(), m_Log.end()};
}

std::size_t DeskServerDouble::receivedCount() const {
    std::lock_guard lock(m_Mutex);
    return m_nNextIndex;
}

std::optional<DeskServerDouble::Packet> DeskServerDouble::waitFor(const Match& match, Millis within,
                                                                  std::size_t from) const {
    std::unique_lock lock(m_Mutex);
    std::optional<Packet> found;
    // The match runs with m_Mutex held, so it must not call received, receivedCount or another
    // wait on this object. Each wakeup searches the log from its start and takes the oldest match
    // at or after from; found stays empty on a timeout.
    m_RealClock.waitFor(m_Changed, lock, within, [&] {
        for (const Packet& packet : m_Log)
            if (packet.index >= from && match(packet)) {
                found = packet;
                return true;
            }
        return false;
    });
    return found;
}

std::optional<DeskServerDouble::Packet> DeskServerDouble::waitForBytes(std::span<const std::uint8_t> bytes,
                                                                       Millis within, std::size_t from) const {
    const std::vector<std::uint8_t> wanted(bytes.begin(), bytes.end());
    return waitFor([&](const Packet& packet) { return packet.bytes == wanted; }, within, from);
}

}  // namespace korvane::testkit
