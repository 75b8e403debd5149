#pragma once
// The LTC reader box on a simulated serial line: each poll byte 0xE9 is answered with seven
// bytes: frames, seconds, minutes and hours in BCD, a status byte, and the low 8 and high 3 bits
// of the sum of those five bytes. The position runs in real time at the set frame rate from the
// set start and wraps at midnight; it can be held, moved by a jump, and the box can answer with a
// bad sum or not at all.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "testkit/fixtures/SimulatedSerialPeer.h"

namespace korvane::testkit {

class LtcReaderBox {
public:
    static constexpr std::uint8_t kPollByte = 0xE9;
    enum class Fault { None, BadSum, Silence };

    struct Options {
        int comNumber = 9;
        int framesPerSecond = 25;
        // Frames since midnight at the start.
        std::int64_t startFrame = 0;
        std::uint8_t status = 0;  // non-zero: drop frame
    };

    explicit LtcReaderBox(Options options);
    ~LtcReaderBox();
    LtcReaderBox(const LtcReaderBox&) = delete;
    LtcReaderBox& operator=(const LtcReaderBox&) = delete;

    // The seven bytes the box answers for a position.
    static std::array<std::uint8_t, 7> Reply(int hours, int minutes, int seconds, int frames, std::uint8_t status);

    void SetFault(Fault fault);
    // Stops the position where it is (true) or lets it run on from there (false).
    void Hold(bool hold);
    // Moves the position by a number of frames (backwards when negative).
    void Jump(std::int64_t frames);
    // The position now, in frames since midnight.
    std::int64_t Position() const;
    std::uint64_t PollsAnswered() const { return m_nAnswered.load(); }
    // The relay toggle command C3 00 00 00 (no answer): how many came, and whether the external
    // relay is switched (every toggle flips it; off at start).
    static constexpr std::uint8_t kRelayToggle[4] = {0xC3, 0x00, 0x00, 0x00};
    std::uint64_t RelayToggles() const { return m_nRelayToggles.load(); }
    bool RelaySwitched() const { return m_nRelayToggles.load() % 2 == 1; }
    const SimulatedSerialPeer& Peer() const { return m_Peer; }

private:
    void Run();
    std::int64_t PositionLocked() const;

    Options m_Options;
    SimulatedSerialPeer m_Peer;
    mutable std::mutex m_Mutex;
    Fault m_Fault = Fault::None;
    bool m_bHeld = false;
    std::int64_t m_nBase;  // the position at m_Since
    std::chrono::steady_clock::time_point m_Since;
    std::atomic<std::uint64_t> m_nAnswered{0};
    std::atomic<std::uint64_t> m_nRelayToggles{0};
    std::size_t m_nRelayMatched = 0;  // the box's thread only
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

}  // namespace korvane::testkit
