#pragma once
// What HuiLink's HUI port and the Mackie Control port of LogicLink and NuendoLink share: one
// emulated DAW surface (port index 0-5) on its network MIDI socket, with the queue of console
// events from DeskEngine, the six worker threads (reader, writer, report, apply, sender,
// watchdog), the way a port opens (the machine's MIDI channel for the port, the socket on that
// channel's UDP port) and the way its reports reach DeskEngine and DeskScreen.
//
// A port whose machine setting gives no MIDI channel, or a channel whose UDP port does not
// exist, or whose socket cannot open, stays inactive: no threads, nothing sent, console events
// dropped. The console-event queue holds at most kMaxConsoleEvents; beyond that an event is
// dropped, counted and logged once per spell. A derived port builds its state and starts its
// threads once OpenSocket succeeds, and
// calls StopThreads first in its destructor, before its state goes.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "bridges/core/BridgePort.h"
#include "bridges/core/MulticastSocket.h"
#include "bridges/core/NetMidiDatagram.h"
#include "bridges/core/PortWorker.h"
#include "bridges/core/QueueOverflow.h"
#include "bridges/core/ReportSender.h"
#include "common/base/FastCriticalSection.h"
#include "common/wire/BridgePacket.h"

namespace korvane {

class CDawBridgeSettings;
class CSocketComms;

class CSurfacePort : public CBridgePort {
public:
    // Far above what DeskEngine sends between two passes of the apply thread.
    static constexpr std::size_t kMaxConsoleEvents = 65536;

    CSurfacePort(const CSurfacePort&) = delete;
    CSurfacePort& operator=(const CSurfacePort&) = delete;

    void PostConsoleEvent(std::uint8_t code, std::uint8_t value) final;
    void PostConsolePacket(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2) final;

    bool IsActive() const { return m_bActive; }
    int GetMidiChannel() const { return m_nMidiChannel; }
    int GetPortIndex() const { return m_nPortIndex; }
    CMulticastSocket* GetSocket() { return m_pSocket.get(); }
    std::uint64_t GetConsoleEventsDropped() const { return m_ConsoleEventOverflow.Dropped(); }
    std::uint64_t GetConsoleEventOverflowSpells() const { return m_ConsoleEventOverflow.Spells(); }

    // Whether a MIDI channel names a UDP port that exists (21928 + channel within 1-65535).
    static bool IsValidChannel(int channel) { return NetMidiDatagram::IsValidChannel(channel); }

protected:
    // The sockets to DeskEngine and DeskScreen are the console link's (not owned, may be null).
    CSurfacePort(int portIndex, CSocketComms* engineSocket, CSocketComms* screenSocket);
    ~CSurfacePort() override;

    // Reads the port's MIDI channel and opens the socket on it (prepare sees the socket before
    // it opens); false, with the port inactive and the cause logged under the port's name
    // ("HUI", "Mackie Control"), when there is none or it cannot open.
    bool OpenSocket(const CDawBridgeSettings& settings, std::string_view portName,
                    const std::function<void(CMulticastSocket&)>& prepare);
    // Runs pass on each wake of wake until the worker's stop.
    static void StartWorker(CPortWorker& worker, const char* name, platform::Event& wake, std::function<void()> pass);
    // Stops the watchdog first (it waits on its stop event, so it ends at once), then the other
    // threads, then closes the socket.
    void StopThreads();

    // The oldest queued console event [port][code][value][extra]; false when none waits.
    bool TakeConsoleEvent(std::array<std::uint8_t, 4>& event);
    // Hands each of the socket's records [length][message] that says its own length to decode;
    // true when any decode said so.
    bool DecodeRecords(const std::function<bool(std::span<const std::uint8_t>)>& decode);
    // Port 0 tells DeskEngine that the bridge has (re)started: [0][184][0xFF][0xFF].
    void AnnounceStart();
    // Where the sender's report packets go.
    CReportSender::Sink ReportSink();

    const int m_nPortIndex;
    CSocketComms* const m_pEngineSocket;
    CSocketComms* const m_pScreenSocket;
    int m_nMidiChannel = -1;
    std::unique_ptr<CMulticastSocket> m_pSocket;

    CPortWorker m_Reader;
    CPortWorker m_Writer;
    CPortWorker m_Report;
    CPortWorker m_Apply;
    CPortWorker m_Sender;
    CPortWorker m_Watchdog;

private:
    bool m_bActive = false;
    CFastCriticalSection m_ConsoleEventLock;
    std::deque<std::array<std::uint8_t, 4>> m_ConsoleEvents;
    CQueueOverflow m_ConsoleEventOverflow{"A bridge port's console-event queue", kMaxConsoleEvents};
};

}  // namespace korvane
