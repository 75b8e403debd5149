#pragma once
// A DAW bridge's connection to the desk programs: one TCP client to DeskEngine (5500) and one to
// DeskScreen (5502) on this computer, and a dispatch thread that hands each 4-byte packet from
// DeskEngine to the surface port its routing byte names (0-5 that port, 253 every port in
// order, 254 port 0; anything else, or a packet of another length, is dropped). The ports send
// their reports straight through the two sockets. The link connects once: a desk program that
// is not there at start, or goes later, leaves its socket closed for the rest of the run, and
// DeskEngine restarts the bridge to rebuild it.
//
// The preamplifier bridges use the same link in their own form: PreampLink with DeskEngine on
// 5509 and DeskScreen on 5510, PreampHuiLink with DeskEngine on 5511 alone (no screen socket).
// There every 4-byte packet whose first byte names unit 0-15 goes whole to the one preamp sink;
// other packets, and every packet while no sink is set, are dropped.
//
// Teardown is in two steps, so that no packet reaches a port being torn down and no port sends
// on a deleted socket: StopDispatch before the ports go, then the link itself after them.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "bridges/core/BridgePort.h"
#include "bridges/core/PreampPacketSink.h"
#include "common/devices/SocketComms.h"
#include "platform/sync/Event.h"
#include "platform/sync/WakeSignal.h"

namespace korvane {

class CBridgeConsoleLink {
public:
    static constexpr int kPortCount = 6;
    static constexpr int kEnginePort = 5500;
    static constexpr int kScreenPort = 5502;
    static constexpr const char* kHost = "LocalHost";
    // A packet that arrives while none waits is handed on at once. A pass takes at most
    // kPacketsPerPass packets; while more wait, the next pass follows after kPassSleepMs and a
    // wait of kStopWaitMs for the stop event: a burst drains at 25 packets every 11 ms.
    static constexpr int kPacketsPerPass = 25;
    static constexpr std::uint32_t kStopWaitMs = 10;
    static constexpr std::uint32_t kPassSleepMs = 1;
    static constexpr std::uint8_t kEveryPort = 253;
    static constexpr std::uint8_t kPortZero = 254;
    // A screen port of kNoScreen builds no DeskScreen socket.
    static constexpr int kNoScreen = -1;
    static constexpr int kPreampUnits = 16;
    static constexpr int kPreampChannels = 4;
    // The preamp codes that become a frame on the units' line (the others only steer the link).
    static constexpr std::uint8_t kSetMic = 0x11, kSetLine = 0x41, kSetStatus = 0x13, kSetAssignment = 0x17;

    enum class Form {
        SurfacePorts,  // the DAW bridges: routing byte to the six ports
        PreampUnits,   // the preamplifier bridges: unit byte, one sink
    };

    // Builds both sockets and connects each once (base ports; the suite's port offset is added
    // below). Never fails: a socket that does not connect stays closed.
    CBridgeConsoleLink(int enginePort = kEnginePort, int screenPort = kScreenPort, Form form = Form::SurfacePorts);
    // Stops the dispatch thread if it still runs, then deletes the screen and engine sockets.
    ~CBridgeConsoleLink();
    CBridgeConsoleLink(const CBridgeConsoleLink&) = delete;
    CBridgeConsoleLink& operator=(const CBridgeConsoleLink&) = delete;

    CSocketComms* GetEngineSocket() { return m_pEngineSocket.get(); }
    // Null when the link was built without one.
    CSocketComms* GetScreenSocket() { return m_pScreenSocket.get(); }
    Form GetForm() const { return m_Form; }

    // The ports the dispatch hands packets to (not owned; null entries are passed over). Set
    // before StartDispatch.
    void SetPorts(std::span<CBridgePort* const> ports);
    // The preamp form's sink (not owned); packets that come while it is null are dropped. Set
    // before StartDispatch, or with the dispatch stopped.
    void SetPreampSink(CPreampPacketSink* sink) { m_pPreampSink = sink; }
    void StartDispatch();
    // Asks the dispatch thread to end and waits until it has; nothing is handed on after.
    void StopDispatch();
    bool IsRunning() const { return m_bRunning; }

    // One pass of the dispatch: at most kPacketsPerPass packets from DeskEngine, oldest first.
    // Returns how many were taken (dropped ones included).
    int DispatchPass();
    // Hands one packet from DeskEngine on by its routing byte; false when it was dropped.
    bool Dispatch(std::span<const std::uint8_t> packet);

private:
    void DispatchThread();

    bool DispatchToPreamp(std::span<const std::uint8_t> packet);

    const Form m_Form;
    CPreampPacketSink* m_pPreampSink = nullptr;
    std::unique_ptr<CSocketComms> m_pEngineSocket;
    std::unique_ptr<CSocketComms> m_pScreenSocket;
    // Signalled by the engine socket's receive thread at each arrival, and by the stop.
    std::shared_ptr<platform::WakeSignal> m_pArrival = std::make_shared<platform::WakeSignal>();
    std::atomic<bool> m_bStopping{false};
    platform::Event m_StopEvent{platform::ResetMode::Auto};
    platform::Event m_StoppedEvent{platform::ResetMode::Auto};
    std::atomic<bool> m_bRunning{false};
    std::array<CBridgePort*, kPortCount> m_Ports{};
    std::thread m_Thread;
};

}  // namespace korvane
