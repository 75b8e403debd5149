/*
 * Moves bytes between a surface port's MIDI socket, its queue of console events and the sockets to
 * the desk programs, and holds the start and stop of the port's workers. A posted event is queued
 * under a lock and the apply worker is woken; TakeConsoleEvent then pops events in the order they
 * came. Posting depends on m_bActive, which is set only after the socket has opened.
 */
#include "bridges/core/SurfacePort.h"

#include <utility>

#include <fmt/format.h>

#include "bridges/core/DawBridgeSettings.h"
#include "bridges/core/NetMidiDatagram.h"
#include "common/base/EventLogEntry.h"
#include "common/base/FastSingleLock.h"
#include "common/devices/SocketComms.h"

namespace korvane {

CSurfacePort::CSurfacePort(int portIndex, CSocketComms* engineSocket, CSocketComms* screenSocket)
    : m_nPortIndex(portIndex), m_pEngineSocket(engineSocket), m_pScreenSocket(screenSocket) {}

CSurfacePort::~CSurfacePort() { StopThreads(); }

bool CSurfacePort::OpenSocket(const CDawBridgeSettings& settings, std::string_view portName,
                              const std::function<void(CMulticastSocket&)>& prepare) {
    // Stored before it is checked, so GetMidiChannel shows the configured value even for a port
    // that stays inactive.
    m_nMidiChannel = settings.ReadMidiChannel(m_nPortIndex);
    if (m_nMidiChannel == CDawBridgeSettings::kNoChannel) return false;
    if (!IsValidChannel(m_nMidiChannel)) {
        CEventLogEntry().LogError(fmt::format("{} port {}: MIDI channel {} gives no UDP port; the port stays inactive",
                                              portName, m_nPortIndex + 1, m_nMidiChannel));
        return false;
    }
    m_pSocket = std::make_unique<CMulticastSocket>();
    if (prepare) prepare(*m_pSocket);
    if (!m_pSocket->Open(NetMidiDatagram::PortForChannel(m_nMidiChannel))) {
        CEventLogEntry().LogError(fmt::format("Network status : RX  err {} {}. TX err {} {} ",
                                              m_pSocket->GetReceiveErrorCode(), m_pSocket->GetReceiveErrorText(),
                                              m_pSocket->GetSendErrorCode(), m_pSocket->GetSendErrorText()));
        // Comes after the log entry, which still reads its error texts from the socket; from here
        // on m_pSocket is null.
        m_pSocket.reset();
        return false;
    }
    m_bActive = true;
    return true;
}

void CSurfacePort::StartWorker(CPortWorker& worker, const char* name, platform::Event& wake,
                               std::function<void()> pass) {
    // The closure owns pass but holds worker and wake by reference, so both must outlive the
    // thread.
    worker.Start(name, [&worker, &wake, pass = std::move(pass)] { worker.Serve(wake, pass); });
}

// Runs twice for a derived port that calls it in its own destructor, since the base destructor
// calls it again; every step has to bear repeating. m_pSocket is null when OpenSocket failed.
void CSurfacePort::StopThreads() {
    m_Watchdog.Stop();
    m_Sender.Stop();
    m_Apply.Stop();
    m_Report.Stop();
    m_Reader.Stop();
    m_Writer.Stop();
    if (m_pSocket) m_pSocket->Close();
}

void CSurfacePort::PostConsoleEvent(std::uint8_t code, std::uint8_t value) { PostConsolePacket(code, value, 0xFF); }

void CSurfacePort::PostConsolePacket(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2) {
    // An inactive port has nobody to apply events: they are dropped, not kept for ever.
    if (!m_bActive) return;
    {
        // The size check and the push share one lock, so no other post can slip in between and
        // exceed the bound.
        CFastSingleLock lock(m_ConsoleEventLock);
        if (!m_ConsoleEventOverflow.Admit(m_ConsoleEvents.size())) return;
        m_ConsoleEvents.push_back({static_cast<std::uint8_t>(m_nPortIndex), code, byte1, byte2});
    }
    // Set after the lock is released, so the woken worker does not run straight into it.
    m_Apply.work.set();
}

bool CSurfacePort::TakeConsoleEvent(std::array<std::uint8_t, 4>& event) {
    CFastSingleLock lock(m_ConsoleEventLock);
    if (m_ConsoleEvents.empty()) return false;
    event = m_ConsoleEvents.front();
    m_ConsoleEvents.pop_front();
    return true;
}

bool CSurfacePort::DecodeRecords(const std::function<bool(std::span<const std::uint8_t>)>& decode) {
    bool any = false;
    for (const auto& record : m_pSocket->TakeRecords()) {
        // A record is [length][message]; one that does not say its own length is passed over.
        if (record.size() < 2 || record[0] != record.size() - 1) continue;
        // decode stands left of the || so that it still runs once any is true.
        any = decode(record.span().subspan(1)) || any;
    }
    return any;
}

void CSurfacePort::AnnounceStart() {
    if (m_nPortIndex != 0 || m_pEngineSocket == nullptr) return;
    m_pEngineSocket->Send(BridgePacket::pair(0, ReportCode::kStarted, 0xFF, 0xFF).span());
}

CReportSender::Sink CSurfacePort::ReportSink() {
    // The sink captures this and must not outlive the port. Without a socket for the destination
    // the packet is dropped, though CReportSender's count includes it.
    return [this](CReportSender::Destination to, std::span<const std::uint8_t> packet) {
        CSocketComms* socket = to == CReportSender::Destination::Engine ? m_pEngineSocket : m_pScreenSocket;
        if (socket) socket->Send(packet);
    };
}

}  // namespace korvane
