/*
 * Plays the cables between simulated serial ports. Activity on a peer calls Wake, which sets a
 * flag for the single pump thread; the thread then goes over the peers, passing on modem line
 * changes first and waiting bytes second. m_Mutex guards the two flags and the per-port records of
 * sent bytes. m_Peers needs no lock, because it is filled before the thread starts and cleared
 * after it is joined.
 */
#include "testkit/serialcard/SerialCard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace korvane::testkit {

namespace {
using Role = SerialCardWiring::Role;
// Keeps the pump from blocking on one port while others have work.
constexpr std::chrono::milliseconds kNoWait{0};
}  // namespace

// A peer may call Wake before the pump thread exists. The flag stays set, so the thread's first
// wait returns at once and nothing is missed.
SerialCard::SerialCard(SerialCardWiring wiring) : m_Wiring(std::move(wiring)) {
    SimulatedSerialPeer::Options options;
    options.onActivity = [this] { Wake(); };
    for (const auto& [com, port] : m_Wiring.ports) {
        if (port.role == Role::Ltc) {
            LtcReaderBox::Options ltc;
            ltc.comNumber = com;
            m_Ltc = std::make_unique<LtcReaderBox>(ltc);
            m_Ltc->SetFault(m_Wiring.ltcFault == SerialCardWiring::LtcFault::BadSum    ? LtcReaderBox::Fault::BadSum
                            : m_Wiring.ltcFault == SerialCardWiring::LtcFault::Silence ? LtcReaderBox::Fault::Silence
                                                                                        : LtcReaderBox::Fault::None);
            continue;
        }
        m_Peers.emplace(com, std::make_unique<SimulatedSerialPeer>(com, options));
    }
    m_Thread = std::thread([this] { Pump(); });
}

// The join must precede the clearing, since Pump walks m_Peers. Clearing by hand is needed too:
// members are destroyed in reverse order, so m_Cv and m_Mutex would otherwise go before the peers
// that use them through Wake.
SerialCard::~SerialCard() {
    {
        std::lock_guard lock(m_Mutex);
        m_bStop = true;
    }
    m_Cv.notify_all();
    m_Thread.join();
    // The peers' service threads may still call Wake until they are gone: they go first.
    m_Peers.clear();
    m_Ltc.reset();
}

SimulatedSerialPeer* SerialCard::Peer(int comNumber) {
    const auto found = m_Peers.find(comNumber);
    return found == m_Peers.end() ? nullptr : found->second.get();
}

// Counts bytes as they are read from the port, including those that no cable carries further.
std::uint64_t SerialCard::BytesFrom(int comNumber) {
    std::lock_guard lock(m_Mutex);
    const auto found = m_Sent.find(comNumber);
    return found == m_Sent.end() ? 0 : found->second;
}

std::vector<std::uint8_t> SerialCard::HeardFrom(int comNumber) {
    std::lock_guard lock(m_Mutex);
    const auto found = m_Heard.find(comNumber);
    return found == m_Heard.end() ? std::vector<std::uint8_t>{} : found->second;
}

void SerialCard::Wake() {
    {
        std::lock_guard lock(m_Mutex);
        m_bActivity = true;
    }
    m_Cv.notify_all();
}

void SerialCard::Pump() {
    for (;;) {
        {
            std::unique_lock lock(m_Mutex);
            m_Cv.wait(lock, [&] { return m_bActivity || m_bStop; });
            if (m_bStop) return;
            // Cleared before the sweep, so activity during it causes another one. The lock is
            // released first because Carry takes the same mutex.
            m_bActivity = false;
        }
        for (auto& [com, peer] : m_Peers) {
            FollowLines(com, *peer);
            Carry(com, *peer);
        }
    }
}

void SerialCard::Carry(int from, SimulatedSerialPeer& peer) {
    std::array<std::uint8_t, 4096> bytes{};
    const SerialCardWiring::Port& port = m_Wiring.ports.at(from);
    for (;;) {
        const platform::SerialTransfer got = peer.read(bytes, kNoWait, 1);
        if (got.count == 0) return;
        std::uint64_t before = 0;
        {
            std::lock_guard lock(m_Mutex);
            before = m_Sent[from];
            m_Sent[from] = before + got.count;
            std::vector<std::uint8_t>& heard = m_Heard[from];
            // The inner min keeps the unsigned subtraction from wrapping. With 4000 bytes held and
            // 200 new ones, 96 are kept.
            const std::size_t keep = std::min(got.count, kHeardLimit - std::min(kHeardLimit, heard.size()));
            heard.insert(heard.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        }
        // corruptByte counts from 1 over all the port has sent; 0 never matches. With 10 bytes
        // before, 5 read and corruptByte 12, index 1 is inverted. HeardFrom keeps the unaltered
        // byte, as it was stored above.
        if (port.corruptByte > before && port.corruptByte <= before + got.count) {
            bytes[port.corruptByte - before - 1] ^= 0xFF;
        }
        // Stays null for open ports and cut pairs, whose bytes are counted and then dropped.
        SimulatedSerialPeer* to = nullptr;
        if (port.role == Role::PairEnd) to = Peer(port.partner);
        if (port.role == Role::Loop || port.role == Role::Midi) to = &peer;
        // A line nobody reads drops what does not fit, as a receiver would overrun.
        if (to != nullptr) to->write({bytes.data(), got.count}, kNoWait);
    }
}

void SerialCard::FollowLines(int from, SimulatedSerialPeer& peer) {
    const SerialCardWiring::Port& port = m_Wiring.ports.at(from);
    while (const auto event = peer.nextEvent(kNoWait)) {
        if (event->kind != SerialPeerEvent::Kind::OutputLines && event->kind != SerialPeerEvent::Kind::Disconnected) {
            continue;
        }
        const bool dtr = event->state.dtr;
        SimulatedSerialPeer* far = nullptr;
        if (port.role == Role::PairEnd) far = Peer(port.partner);
        // A midi port is absent here: it loops data but not modem lines.
        if (port.role == Role::Loop) far = &peer;
        if (far != nullptr) {
            far->setCts(dtr);
            far->setDsr(dtr);
        }
        // One source may drive several CTS targets, whatever its own role. Peer gives null for an
        // LTC port, which is then skipped.
        const auto [first, last] = m_Wiring.ctsFromDtr.equal_range(from);
        for (auto it = first; it != last; ++it) {
            if (SimulatedSerialPeer* target = Peer(it->second)) target->setCts(dtr);
        }
    }
}

}  // namespace korvane::testkit
