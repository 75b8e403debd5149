#pragma once
// The preamp unit simulator on a simulated COM port: listens on the suite root's dev/COMn and
// answers what the port writes as the units do, each answer after its delay on the suite clock.

#include <atomic>
#include <thread>

#include "testkit/fixtures/SimulatedSerialPeer.h"
#include "testkit/preamp/PreampUnitSimulator.h"

namespace korvane::testkit {

class PreampUnitLine {
public:
    explicit PreampUnitLine(int comNumber);
    ~PreampUnitLine();
    PreampUnitLine(const PreampUnitLine&) = delete;
    PreampUnitLine& operator=(const PreampUnitLine&) = delete;

    PreampUnitSimulator& units() { return m_units; }
    SimulatedSerialPeer& peer() { return m_peer; }

private:
    void Serve();

    PreampUnitSimulator m_units;
    SimulatedSerialPeer m_peer;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace korvane::testkit
