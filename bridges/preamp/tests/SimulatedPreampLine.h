#pragma once
// The preamp unit simulator as an in-process line on the suite clock: what the link writes goes
// to the units at once, and each answer becomes readable its delay later. A read with nothing
// readable sleeps (on a test's manual clock that moves the time) until the next answer is due,
// at most the line's first-byte wait, so every pacing of the link runs on the manual clock.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "bridges/preamp/PreampLine.h"
#include "testkit/preamp/PreampUnitSimulator.h"

namespace korvane::testing {

class SimulatedPreampLine final : public CPreampLine {
public:
    explicit SimulatedPreampLine(testkit::PreampUnitSimulator& units) : m_units(units) {}

    bool ArmTransmitEmpty() override { return m_bArmable; }
    void Write(std::span<const std::uint8_t> bytes) override;
    // Returns at once, or while HoldDrain is on, once it is let go: a line that drains slowly.
    void WaitTransmitEmpty() override;
    std::size_t Read(std::span<std::uint8_t> buffer) override;
    void Purge() override;

    // Everything the link wrote, in order.
    std::vector<std::uint8_t> Written() const;
    void ClearWritten();
    int Purges() const { return m_nPurges; }
    void HoldDrain(bool hold);
    // Threads waiting in WaitTransmitEmpty now.
    int DrainsWaiting() const;
    bool m_bArmable = true;

private:
    struct Pending {
        std::uint64_t dueMs = 0;
        std::uint8_t byte = 0;
    };

    testkit::PreampUnitSimulator& m_units;
    mutable std::mutex m_mutex;
    std::deque<Pending> m_pending;
    std::vector<std::uint8_t> m_written;
    int m_nPurges = 0;
    std::condition_variable m_drained;
    bool m_bHoldDrain = false;
    int m_nDrainsWaiting = 0;
};

}  // namespace korvane::testing
