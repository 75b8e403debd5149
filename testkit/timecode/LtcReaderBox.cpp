/*
 * Answers timecode polls on a simulated serial line from a thread that the constructor starts and
 * the destructor joins. Run reads bytes, matches the relay command, and for a poll takes the
 * position under m_Mutex, encodes it with Reply and writes it once the lock is released. No
 * counter ticks: the position is worked out on demand from m_nBase and the time since m_Since, so
 * Hold and Jump need only rewrite those two.
 */
#include "testkit/timecode/LtcReaderBox.h"

#include <array>

namespace korvane::testkit {

namespace {

// Tens go in the high nibble and units in the low one: 37 becomes 0x37. Hundreds are dropped.
std::uint8_t Bcd(int value) { return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }

}  // namespace

LtcReaderBox::LtcReaderBox(Options options)
    : m_Options(options), m_Peer(options.comNumber), m_nBase(options.startFrame),
      m_Since(std::chrono::steady_clock::now()) {
    if (m_Options.framesPerSecond <= 0) m_Options.framesPerSecond = 25;
    // Started last, when the frame rate is known to be positive, because Run divides by it.
    m_Thread = std::thread([this] { Run(); });
}

LtcReaderBox::~LtcReaderBox() {
    m_bStop = true;
    if (m_Thread.joinable()) m_Thread.join();
}

std::array<std::uint8_t, 7> LtcReaderBox::Reply(int hours, int minutes, int seconds, int frames, std::uint8_t status) {
    std::array<std::uint8_t, 7> reply{Bcd(frames), Bcd(seconds), Bcd(minutes), Bcd(hours), status, 0, 0};
    const unsigned sum = reply[0] + reply[1] + reply[2] + reply[3] + reply[4];
    reply[5] = static_cast<std::uint8_t>(sum & 0xFF);
    // Five bytes add up to at most 1275 (0x4FB), so three high bits hold the rest of the sum.
    reply[6] = static_cast<std::uint8_t>((sum >> 8) & 7);
    return reply;
}

// The caller must hold m_Mutex.
std::int64_t LtcReaderBox::PositionLocked() const {
    const std::int64_t day = static_cast<std::int64_t>(m_Options.framesPerSecond) * 86400;
    std::int64_t position = m_nBase;
    if (!m_bHeld) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_Since).count();
        // Multiplying first keeps part seconds: 1990 ms at 25 fps gives 49 frames, not 25.
        position += elapsed * m_Options.framesPerSecond / 1000;
    }
    position %= day;
    // The remainder keeps the sign, so after a jump back past midnight -10 becomes 2159990 at 25
    // fps.
    if (position < 0) position += day;
    return position;
}

std::int64_t LtcReaderBox::Position() const {
    std::lock_guard lock(m_Mutex);
    return PositionLocked();
}

void LtcReaderBox::SetFault(Fault fault) {
    std::lock_guard lock(m_Mutex);
    m_Fault = fault;
}

void LtcReaderBox::Hold(bool hold) {
    std::lock_guard lock(m_Mutex);
    // The position is folded into the base before m_Since and m_bHeld change; in another order the
    // time run so far would be lost, or held time counted.
    m_nBase = PositionLocked();
    m_Since = std::chrono::steady_clock::now();
    m_bHeld = hold;
}

void LtcReaderBox::Jump(std::int64_t frames) {
    std::lock_guard lock(m_Mutex);
    m_nBase = PositionLocked() + frames;
    m_Since = std::chrono::steady_clock::now();
}

void LtcReaderBox::Run() {
    std::array<std::uint8_t, 64> polls{};
    while (!m_bStop) {
        // The short limit bounds how long the destructor waits for the loop to see m_bStop.
        const platform::SerialTransfer got = m_Peer.read(polls, std::chrono::milliseconds(50));
        for (std::size_t i = 0; i < got.count; ++i) {
            if (polls[i] == kRelayToggle[m_nRelayMatched]) {
                if (++m_nRelayMatched == sizeof kRelayToggle) {
                    m_nRelayMatched = 0;
                    ++m_nRelayToggles;
                }
                continue;
            }
            // The byte that breaks a match may begin a new command: C3 C3 00 00 00 still counts as
            // one toggle.
            m_nRelayMatched = polls[i] == kRelayToggle[0] ? 1 : 0;
            if (polls[i] != kPollByte) continue;
            std::array<std::uint8_t, 7> reply{};
            {
                std::lock_guard lock(m_Mutex);
                if (m_Fault == Fault::Silence) continue;
                const int fps = m_Options.framesPerSecond;
                const std::int64_t position = PositionLocked();
                const int frames = static_cast<int>(position % fps);
                const std::int64_t seconds = position / fps;
                reply = Reply(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                              static_cast<int>(seconds % 60), frames, m_Options.status);
                if (m_Fault == Fault::BadSum) reply[5] = static_cast<std::uint8_t>(reply[5] + 1);
            }
            m_Peer.write(reply, std::chrono::milliseconds(100));
            ++m_nAnswered;
        }
    }
}

}  // namespace korvane::testkit
