/*
 * Runs a thread that passes bytes from a simulated serial port to the unit simulator and writes
 * its answers back.
 */
#include "testkit/preamp/PreampUnitLine.h"

#include <array>

#include "platform/process/Thread.h"
#include "platform/system/Clock.h"

namespace korvane::testkit {

using namespace std::chrono_literals;

PreampUnitLine::PreampUnitLine(int comNumber) : m_peer(comNumber) {
    m_thread = std::thread([this] { Serve(); });
}

PreampUnitLine::~PreampUnitLine() {
    m_stop = true;
    // The thread uses m_units and m_peer, so it must end before they are destroyed.
    if (m_thread.joinable()) m_thread.join();
}

void PreampUnitLine::Serve() {
    platform::Thread::setCurrentName("PreampUnits");
    std::array<std::uint8_t, 256> buffer{};
    while (!m_stop) {
        // A short wait, so that the end of the simulator is seen soon.
        const auto got = m_peer.read(buffer, 20ms);
        if (got.count == 0) continue;
        // Answers go out in turn and their delays add up: 5 ms and then 10 ms put the second at
        // least 15 ms after the read.
        for (const auto& answer : m_units.OnBytes(std::span(buffer).first(got.count))) {
            if (answer.delayMs > 0) platform::sleepMs(answer.delayMs);
            m_peer.write(answer.bytes, 1000ms);
        }
    }
}

}  // namespace korvane::testkit
