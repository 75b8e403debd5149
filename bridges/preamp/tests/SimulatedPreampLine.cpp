/*
 * Keeps the units' answers as a queue of bytes, each stamped with the clock time from which it may
 * be read. Write appends to the queue, while Read and Purge take from its front alone, so a byte
 * that is due still waits behind an earlier one that is not. One mutex guards the queue, the
 * written bytes and the drain hold.
 */
#include "bridges/preamp/tests/SimulatedPreampLine.h"

#include <algorithm>

#include "platform/system/Clock.h"

namespace korvane::testing {

void SimulatedPreampLine::Write(std::span<const std::uint8_t> bytes) {
    // The units work out their answers before the mutex is taken, so it is not held while the
    // simulator runs.
    const auto answers = m_units.OnBytes(bytes);
    std::lock_guard lock(m_mutex);
    m_written.insert(m_written.end(), bytes.begin(), bytes.end());
    const std::uint64_t now = platform::uptimeMs();
    for (const auto& answer : answers) {
        // The bytes of one answer share one due time: written at 1000 with a delay of 20, they can
        // all be read from 1020.
        for (const std::uint8_t byte : answer.bytes) m_pending.push_back({now + answer.delayMs, byte});
    }
}

void SimulatedPreampLine::WaitTransmitEmpty() {
    std::unique_lock lock(m_mutex);
    // Counted before the wait, which releases the mutex, so DrainsWaiting can see a thread held
    // here.
    ++m_nDrainsWaiting;
    m_drained.wait(lock, [this] { return !m_bHoldDrain; });
    --m_nDrainsWaiting;
}

void SimulatedPreampLine::HoldDrain(bool hold) {
    {
        std::lock_guard lock(m_mutex);
        m_bHoldDrain = hold;
    }
    m_drained.notify_all();
}

int SimulatedPreampLine::DrainsWaiting() const {
    std::lock_guard lock(m_mutex);
    return m_nDrainsWaiting;
}

std::size_t SimulatedPreampLine::Read(std::span<std::uint8_t> buffer) {
    std::unique_lock lock(m_mutex);
    const std::uint64_t start = platform::uptimeMs();
    if (m_pending.empty() || m_pending.front().dueMs > start) {
        const std::uint64_t limit = start + static_cast<std::uint64_t>(kFirstByteWait.count());
        const std::uint64_t due = m_pending.empty() ? limit : std::min(limit, m_pending.front().dueMs);
        // The sleep runs unlocked, so other threads can still write or purge; bytes queued
        // meanwhile do not cut it short.
        lock.unlock();
        // Cannot wrap below zero: this branch is entered only if the front byte is due after
        // start, and the limit is never before start.
        platform::sleepMs(static_cast<std::uint32_t>(due - start));
        lock.lock();
    }
    // The clock and the queue are looked at afresh, as both may have changed during the sleep. If
    // still nothing is due, the count stays 0.
    const std::uint64_t now = platform::uptimeMs();
    std::size_t count = 0;
    while (count < buffer.size() && !m_pending.empty() && m_pending.front().dueMs <= now) {
        buffer[count++] = m_pending.front().byte;
        m_pending.pop_front();
    }
    return count;
}

void SimulatedPreampLine::Purge() {
    std::lock_guard lock(m_mutex);
    ++m_nPurges;
    // What has arrived goes; what is still on its way comes later.
    const std::uint64_t now = platform::uptimeMs();
    while (!m_pending.empty() && m_pending.front().dueMs <= now) m_pending.pop_front();
}

std::vector<std::uint8_t> SimulatedPreampLine::Written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

void SimulatedPreampLine::ClearWritten() {
    std::lock_guard lock(m_mutex);
    m_written.clear();
}

}  // namespace korvane::testing
