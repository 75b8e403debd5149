#pragma once
// A simulated multi-port serial card with its cabling (SerialCardWiring) in the current suite
// root: one simulated line at dev/COMn per wired port, and one thread that carries data and
// modem lines along the cables as the ports use them. The LTC reader box is the testkit's own
// (testkit/timecode); a "midi" port loops back what it is sent.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "testkit/fixtures/SimulatedSerialPeer.h"
#include "testkit/serialcard/SerialCardWiring.h"
#include "testkit/timecode/LtcReaderBox.h"

namespace korvane::testkit {

class SerialCard {
public:
    explicit SerialCard(SerialCardWiring wiring);
    ~SerialCard();
    SerialCard(const SerialCard&) = delete;
    SerialCard& operator=(const SerialCard&) = delete;

    const SerialCardWiring& Wiring() const { return m_Wiring; }
    // The line of a wired port (not the LTC box's); nullptr for a port not on the card.
    SimulatedSerialPeer* Peer(int comNumber);
    // The LTC reader box, when the wiring has one.
    LtcReaderBox* Ltc() { return m_Ltc.get(); }
    // Bytes a port sent, in all (what reached the card from it).
    std::uint64_t BytesFrom(int comNumber);
    // The first bytes a port sent (up to kHeardLimit), as they reached the card.
    static constexpr std::size_t kHeardLimit = 4096;
    std::vector<std::uint8_t> HeardFrom(int comNumber);

private:
    void Pump();
    void Wake();
    void Carry(int from, SimulatedSerialPeer& peer);
    void FollowLines(int from, SimulatedSerialPeer& peer);

    SerialCardWiring m_Wiring;
    std::map<int, std::unique_ptr<SimulatedSerialPeer>> m_Peers;
    std::unique_ptr<LtcReaderBox> m_Ltc;
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_bActivity = false;
    bool m_bStop = false;
    std::map<int, std::uint64_t> m_Sent;  // under m_Mutex
    std::map<int, std::vector<std::uint8_t>> m_Heard;  // under m_Mutex
    std::thread m_Thread;
};

}  // namespace korvane::testkit
