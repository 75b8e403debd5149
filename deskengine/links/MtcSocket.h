#pragma once
// MIDI timecode from the network MIDI of the DAW computer: UDP datagrams to the multicast group
// 225.0.0.37 on the suite port 21928 + the MIDI timecode channel. A datagram starting with 0xF1
// is a quarter-frame message (piece number in the high nibble of its second byte, value in the
// low nibble); eight pieces make a position, reported when piece 7 arrives once all eight have
// been seen. Any other datagram of at least 11 bytes carries a full position in bytes 7-10.
// What is too short, a piece number above 7 or a position with minutes or seconds above 59 or
// frames outside 0-29 is ignored. Datagrams are read on a thread of the socket's own.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace korvane {

namespace platform {
class UdpMulticastSocket;
}

class CMtcSocket {
public:
    static constexpr int kBasePort = 21928;
    static constexpr std::size_t kMaxDatagram = 10000;

    // Where positions go: quarterFrame 1 for an assembled quarter-frame position, 0 for a full
    // position; rateIndex 1 24 fps, 2 25, 3 30, 4 drop frame (0 not known yet).
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void OnMtc(int quarterFrame, int hours, int minutes, int seconds, int frames, int rateIndex) = 0;
    };

    explicit CMtcSocket(Sink& owner);
    ~CMtcSocket();
    CMtcSocket(const CMtcSocket&) = delete;
    CMtcSocket& operator=(const CMtcSocket&) = delete;

    // Joins the group on the channel's port and starts reading; a channel of -1 opens nothing.
    // A failure keeps its text (GetLastError) and leaves the socket unbound (channel -1).
    void Open(int channel);
    void Close();
    int GetChannel() const { return m_nChannel.load(); }
    std::string GetLastError() const;

    // One datagram as the reading thread hands it on; the decoder the fuzz target drives.
    void OnReceive(std::span<const std::uint8_t> datagram);

    // Datagrams ignored as malformed, for the tests.
    std::uint64_t GetIgnoredCount() const { return m_nIgnored.load(); }

private:
    void ReceiveLoop();
    void Report(int quarterFrame, int hours, int minutes, int seconds, int frames);

    Sink& m_Owner;
    std::unique_ptr<platform::UdpMulticastSocket> m_pSocket;
    std::thread m_Thread;
    std::atomic<int> m_nChannel{-1};
    mutable std::mutex m_ErrorLock;
    std::string m_strLastError;
    // The quarter-frame assembly; only the reading thread (or one caller of OnReceive) uses it.
    std::array<std::uint8_t, 8> m_Pieces{};
    std::uint8_t m_nPieceMask = 0;
    int m_nRateIndex = 0;
    std::atomic<std::uint64_t> m_nIgnored{0};
};

}  // namespace korvane
