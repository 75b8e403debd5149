/*
 * Sends MIDI timecode datagrams, either at once on the caller's thread or paced in real time by
 * the thread that Run starts. Both ways build quarter frames with QuarterFrames and pass them to
 * Send, which counts those the socket accepted. The running thread works out its position from the
 * number of quarter frames gone by, and the atomic flags m_bStop and m_bGap steer it from outside.
 */
#include "testkit/timecode/MtcSender.h"

namespace korvane::testkit {

MtcSender::MtcSender(int channel, Rate rate) : m_Rate(rate), m_Socket(kBasePort + channel) {}

MtcSender::~MtcSender() { Stop(); }

int MtcSender::FramesPerSecond() const {
    switch (m_Rate) {
        case Rate::Fps24: return 24;
        case Rate::Fps25: return 25;
        // DropFrame counts 30 frames like Fps30; the rate bits in piece 7 tell the two apart.
        default: return 30;
    }
}

std::vector<std::vector<std::uint8_t>> MtcSender::QuarterFrames(int hours, int minutes, int seconds, int frames,
                                                                Rate rate) {
    // Each value is split low nibble first. Hour 17 (0x11) at Fps25 gives 1 in piece 6 and 1 | 1
    // << 1 = 3 in piece 7, sent as 0x73.
    const int values[8] = {frames & 15, frames >> 4, seconds & 15, seconds >> 4, minutes & 15, minutes >> 4,
                           hours & 15, ((hours >> 4) & 1) | (static_cast<int>(rate) << 1)};
    std::vector<std::vector<std::uint8_t>> messages;
    for (int piece = 0; piece < 8; ++piece)
        messages.push_back({0xF1, static_cast<std::uint8_t>(piece << 4 | values[piece])});
    return messages;
}

std::vector<std::uint8_t> MtcSender::FullPosition(int hours, int minutes, int seconds, int frames) {
    return {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x00, 0x00, static_cast<std::uint8_t>(hours & 0x1F),
            static_cast<std::uint8_t>(minutes), static_cast<std::uint8_t>(seconds),
            static_cast<std::uint8_t>(frames + 32), 0xF7};
}

void MtcSender::Send(std::span<const std::uint8_t> bytes) {
    if (m_Socket.send(bytes)) ++m_nSent;
}

void MtcSender::SendQuarterFrames(int hours, int minutes, int seconds, int frames) {
    for (const auto& message : QuarterFrames(hours, minutes, seconds, frames, m_Rate)) Send(message);
}

void MtcSender::SendFullPosition(int hours, int minutes, int seconds, int frames) {
    Send(FullPosition(hours, minutes, seconds, frames));
}

// At 25 fps frame 91532 splits into 01:01:01:07. Hours wrap at 24, so a run may pass midnight.
void MtcSender::Split(std::int64_t frame, int& h, int& m, int& s, int& f) const {
    const int fps = FramesPerSecond();
    f = static_cast<int>(frame % fps);
    const std::int64_t seconds = frame / fps;
    s = static_cast<int>(seconds % 60);
    m = static_cast<int>(seconds / 60 % 60);
    h = static_cast<int>(seconds / 3600 % 24);
}

void MtcSender::Run(std::int64_t startFrame) {
    // The old thread is joined before m_bStop is cleared, or it could miss the stop; assigning
    // over a joinable std::thread would also end the program.
    Stop();
    m_bStop = false;
    m_Thread = std::thread([this, startFrame] {
        const auto start = std::chrono::steady_clock::now();
        const int fps = FramesPerSecond();
        const auto quarter = std::chrono::microseconds(1000000 / fps / 4);
        std::int64_t sent = 0;  // quarter frames
        while (!m_bStop) {
            // With sent = 13 the piece is 5 and the position is startFrame + 2, the same for all
            // eight pieces of that group.
            const int piece = static_cast<int>(sent % 8);
            if (!m_bGap) {
                int h, m, s, f;
                // Eight pieces carry the position of the frame where they began.
                Split(startFrame + (sent - piece) / 4, h, m, s, f);
                Send(QuarterFrames(h, m, s, f, m_Rate)[static_cast<std::size_t>(piece)]);
            }
            // Counted during a gap too, so sending resumes at the position real time has reached,
            // possibly in the middle of a group.
            ++sent;
            // Deadlines are reckoned from the start, so one late wake-up does not delay all later
            // pieces.
            std::this_thread::sleep_until(start + quarter * sent);
        }
    });
}

// Run and Stop leave this flag alone: a sender left in a gap begins its next run silent.
void MtcSender::Gap(bool on) { m_bGap = on; }

void MtcSender::Stop() {
    m_bStop = true;
    if (m_Thread.joinable()) m_Thread.join();
}

}  // namespace korvane::testkit
