#pragma once
// One of HuiLink's six emulated HUI surfaces (port index 0-5). It owns the surface's network
// MIDI socket, its state (CHuiSurface, with the four images), a queue of console events from
// DeskEngine and six threads: apply (console events into the state), writer (the state to the
// DAW), reader (the DAW's messages into the state), report (what changed, as report entries),
// sender (report entries as BridgePackets to DeskEngine and DeskScreen) and watchdog (the DAW
// link status from the DAW's HUI pings, code 185).
//
// A port whose machine setting gives no MIDI channel, or a channel whose UDP port does not
// exist, or whose socket cannot open, stays inactive: no threads, nothing sent, console events
// dropped. Teardown stops the watchdog first (it waits on the stop event, so it ends at once),
// then the other threads, then closes the socket.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bridges/core/BridgePort.h"
#include "bridges/core/MulticastSocket.h"
#include "bridges/hui/HuiReporter.h"
#include "bridges/hui/HuiSequence.h"
#include "bridges/hui/HuiSurface.h"
#include "bridges/hui/HuiWriter.h"
#include "common/base/FastCriticalSection.h"
#include "bridges/core/PortWorker.h"
#include "platform/sync/Event.h"

namespace korvane {

class CSocketComms;

class CHuiPort : public CBridgePort {
public:
    static constexpr std::uint8_t kNoPing = 255;
    static constexpr int kWatchdogFirstPauseMs = 1000;
    static constexpr int kWatchdogPingingPauseMs = 5000;
    static constexpr std::uint8_t kStartCode = 184;

    // Reads the port's settings, opens its socket, sends the HUI start sequence and starts the
    // threads; the sockets to DeskEngine and DeskScreen are the console link's (not owned, may
    // be null).
    CHuiPort(int portIndex, CSocketComms* engineSocket, CSocketComms* screenSocket);
    ~CHuiPort() override;
    CHuiPort(const CHuiPort&) = delete;
    CHuiPort& operator=(const CHuiPort&) = delete;

    void PostConsoleEvent(std::uint8_t code, std::uint8_t value) override;
    void PostConsolePacket(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2) override;

    bool IsActive() const { return m_bSocketReady; }
    int GetMidiChannel() const { return m_nMidiChannel; }
    int GetPortIndex() const { return m_nPortIndex; }
    // Null while inactive.
    CHuiSurface* GetSurface() { return m_pSurface.get(); }
    CMulticastSocket* GetSocket() { return m_pSocket.get(); }

    // The HUI start sequence: the DAW learns that a surface is there and no fader is touched.
    static CHuiSequence StartSequence();

    // One watchdog check on the socket's ping counters: what to report (255 or the channel's
    // low byte), if anything, and the pause before the next check.
    struct WatchdogResult {
        std::optional<std::uint8_t> report;
        int nextPauseMs = kWatchdogFirstPauseMs;
    };
    static WatchdogResult WatchdogCheck(std::atomic<int>& pingCount, std::atomic<int>& pingCountSeen, int pauseMs,
                                        int midiChannel);

    // Whether a MIDI channel names a UDP port that exists (21928 + channel within 1-65535).
    static bool IsValidChannel(int channel);

private:
    void Play(const CHuiSequence& sequence);

    void ApplyThread();
    void WriterThread();
    void ReaderThread();
    void ReportThread();
    void SenderThread();
    void WatchdogThread();
    void ApplyPass();
    void WriterPass();
    void ReaderPass();
    void ReportPass();
    void SenderPass();

    const int m_nPortIndex;
    CSocketComms* const m_pEngineSocket;
    CSocketComms* const m_pScreenSocket;
    int m_nMidiChannel = -1;
    bool m_bSocketReady = false;
    std::unique_ptr<CMulticastSocket> m_pSocket;
    std::unique_ptr<CHuiSurface> m_pSurface;
    std::unique_ptr<CHuiWriter> m_pWriter;
    std::unique_ptr<CHuiReporter> m_pReporter;

    CFastCriticalSection m_ConsoleEventLock;
    std::deque<std::array<std::uint8_t, 4>> m_ConsoleEvents;

    CPortWorker m_Reader;
    CPortWorker m_Writer;
    CPortWorker m_Report;
    CPortWorker m_Apply;
    CPortWorker m_Sender;
    CPortWorker m_Watchdog;
};

}  // namespace korvane
