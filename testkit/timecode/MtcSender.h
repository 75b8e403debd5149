#pragma once
// MIDI timecode on the network MIDI's multicast group (loopback, port 21928 + channel): quarter-
// frame messages (0xF1 and a piece byte, one datagram each) running in real time at 24, 25 or
// 30 fps or drop frame, full-position datagrams (the position in bytes 7 to 10), and gaps.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/UdpMulticastSocket.h"

namespace korvane::testkit {

class MtcSender {
public:
    static constexpr int kBasePort = 21928;
    // The rate bits of quarter-frame piece 7.
    enum class Rate { Fps24 = 0, Fps25 = 1, DropFrame = 2, Fps30 = 3 };

    explicit MtcSender(int channel, Rate rate = Rate::Fps25);
    ~MtcSender();
    MtcSender(const MtcSender&) = delete;
    MtcSender& operator=(const MtcSender&) = delete;

    // The eight quarter-frame messages of a position.
    static std::vector<std::vector<std::uint8_t>> QuarterFrames(int hours, int minutes, int seconds, int frames, Rate rate);
    // A full-position datagram.
    static std::vector<std::uint8_t> FullPosition(int hours, int minutes, int seconds, int frames);

    void SendQuarterFrames(int hours, int minutes, int seconds, int frames);
    void SendFullPosition(int hours, int minutes, int seconds, int frames);
    // Sends the running position's quarter frames in real time from a start (frames since
    // midnight) on a thread of its own, two frames per eight pieces, until Stop or a gap.
    void Run(std::int64_t startFrame);
    // Sends nothing (true) or goes on from where the position has got to (false).
    void Gap(bool on);
    void Stop();
    std::uint64_t DatagramsSent() const { return m_nSent.load(); }
    int FramesPerSecond() const;

private:
    void Send(std::span<const std::uint8_t> bytes);
    void Split(std::int64_t frame, int& h, int& m, int& s, int& f) const;

    Rate m_Rate;
    platform::UdpMulticastSocket m_Socket;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bGap{false};
    std::atomic<std::uint64_t> m_nSent{0};
    std::thread m_Thread;
};

}  // namespace korvane::testkit
