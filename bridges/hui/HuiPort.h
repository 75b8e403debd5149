#pragma once
// One of HuiLink's six emulated HUI surfaces (port index 0-5): the surface port frame
// (CSurfacePort: socket, console-event queue, threads) with the HUI surface's state
// (CHuiSurface, with the four images) and its six threads: apply (console events into the
// state), writer (the state to the DAW), reader (the DAW's messages into the state), report
// (what changed, as report entries), sender (report entries as BridgePackets to DeskEngine and
// DeskScreen) and watchdog (the DAW link status from the DAW's HUI pings, code 185).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "bridges/core/SurfacePort.h"
#include "bridges/hui/HuiReporter.h"
#include "bridges/hui/HuiSequence.h"
#include "bridges/hui/HuiSurface.h"
#include "bridges/hui/HuiWriter.h"

namespace korvane {

class CSocketComms;

class CHuiPort : public CSurfacePort {
public:
    static constexpr std::uint8_t kNoPing = 255;
    static constexpr int kWatchdogFirstPauseMs = 1000;
    static constexpr int kWatchdogPingingPauseMs = 5000;

    // Reads the port's settings, opens its socket, sends the HUI start sequence and starts the
    // threads; the sockets to DeskEngine and DeskScreen are the console link's (not owned, may
    // be null).
    CHuiPort(int portIndex, CSocketComms* engineSocket, CSocketComms* screenSocket);
    ~CHuiPort() override;

    // Null while inactive.
    CHuiSurface* GetSurface() { return m_pSurface.get(); }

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

private:
    void Play(const CHuiSequence& sequence);

    void WatchdogThread();
    void ApplyPass();
    void WriterPass();
    void ReaderPass();
    void ReportPass();

    std::unique_ptr<CHuiSurface> m_pSurface;
    std::unique_ptr<CHuiWriter> m_pWriter;
    std::unique_ptr<CHuiReporter> m_pReporter;
};

}  // namespace korvane
