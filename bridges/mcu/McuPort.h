#pragma once
// One of LogicLink's or NuendoLink's six emulated Mackie Control surfaces (port index 0-5): the
// surface port frame (CSurfacePort: socket, console-event queue, threads) with the Mackie Control
// receive rule on its socket, the surface's state (CMcuSurface, with the four images) and its six
// threads: apply (console events into the state), writer (the state to the DAW), reader (the
// DAW's messages into DawImage), report (what changed, as report entries), sender (report
// entries as BridgePackets to DeskEngine and DeskScreen) and watchdog (the host connection query
// and the DAW link status, code 185; a DAW that went silent while its transport ran is reported
// lost and asked for again, and so is one that sends a device query, see CMcuWatchdog).
//
// Teardown reports the closing to the console, then stops every thread before the socket closes.
// A send that fails is logged, at most once per 10 s, and the pass goes on.

#include <atomic>
#include <cstdint>
#include <memory>

#include "bridges/core/SurfacePort.h"
#include "bridges/mcu/McuReceiveRule.h"
#include "bridges/mcu/McuReporter.h"
#include "bridges/mcu/McuSequence.h"
#include "bridges/mcu/McuSurface.h"
#include "bridges/mcu/McuVariant.h"
#include "bridges/mcu/McuWatchdog.h"
#include "bridges/mcu/McuWriter.h"

namespace korvane {

class CSocketComms;

class CMcuPort : public CSurfacePort {
public:
    static constexpr int kStartNotePauseMs = 100;
    static constexpr int kTypeOneStartDelayMs = 1000;
    static constexpr int kSendFailureLogPeriodMs = 10000;

    // Reads the port's settings, opens its socket, starts the threads, plays the start sequence
    // and starts the watchdog; port 0 then announces the start to DeskEngine. The sockets to
    // DeskEngine and DeskScreen are the console link's (not owned, may be null).
    CMcuPort(const CMcuVariant& variant, int portIndex, CSocketComms* engineSocket, CSocketComms* screenSocket);
    ~CMcuPort() override;

    // Null while inactive.
    CMcuSurface* GetSurface() { return m_pSurface.get(); }
    const CMcuReceiveRule& GetReceiveRule() const { return m_Rule; }
    std::uint64_t GetFailedSends() const { return m_nFailedSends.load(); }

    // The start sequence of a variant: each start note pressed and released, 100 ms after each.
    static CMcuSequence StartSequence(const CMcuVariant& variant);

    // One datagram to the DAW; false (and logged, rate-limited) when it could not go.
    bool SendToGroup(std::span<const std::uint8_t> bytes);

private:
    // False when the stop came during a pause.
    bool Play(const CMcuSequence& sequence, platform::Event* stop);

    void WatchdogThread();
    // The DAW has gone (or, dawLooks, looks for a surface again): its transport lamps (reported
    // to the console as off) and its answer to the host connection query are cleared.
    void ForgetTheDaw(bool dawLooks);
    void ApplyPass();
    void WriterPass();
    void ReaderPass();
    void Wake(const CMcuSurface::Wakes& wakes);

    const CMcuVariant& m_Variant;
    CMcuReceiveRule m_Rule;
    std::unique_ptr<CMcuSurface> m_pSurface;
    std::unique_ptr<CMcuWriter> m_pWriter;
    std::unique_ptr<CMcuReporter> m_pReporter;

    std::atomic<std::uint64_t> m_nFailedSends{0};
    std::atomic<std::uint64_t> m_nLastFailureLogMs{0};
    std::atomic<bool> m_bFailureLogged{false};
};

}  // namespace korvane
