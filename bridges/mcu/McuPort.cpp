#include "bridges/mcu/McuPort.h"

#include <fmt/format.h>

#include "bridges/core/DawBridgeSettings.h"
#include "bridges/core/NetMidiDatagram.h"
#include "common/base/EventLogEntry.h"
#include "common/base/FastSingleLock.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/SocketComms.h"
#include "platform/process/Thread.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr int kHighestUdpPort = 65535;

bool IsValidChannel(int channel) {
    const long long port = static_cast<long long>(NetMidiDatagram::kBasePort) + channel;
    return channel >= 0 && port <= kHighestUdpPort;
}

}  // namespace

CMcuSequence CMcuPort::StartSequence(const CMcuVariant& variant) {
    CMcuSequence sequence;
    for (std::uint8_t note : variant.startNotes) {
        sequence.Note(note, true);
        sequence.Pause(kStartNotePauseMs);
        sequence.Note(note, false);
        sequence.Pause(kStartNotePauseMs);
    }
    return sequence;
}

CMcuPort::CMcuPort(const CMcuVariant& variant, int portIndex, CSocketComms* engineSocket, CSocketComms* screenSocket)
    : m_Variant(variant),
      m_nPortIndex(portIndex),
      m_pEngineSocket(engineSocket),
      m_pScreenSocket(screenSocket),
      m_Rule(variant) {
    const CDawBridgeSettings settings;
    m_nMidiChannel = settings.ReadMidiChannel(portIndex);
    if (m_nMidiChannel == CDawBridgeSettings::kNoChannel) return;
    if (!IsValidChannel(m_nMidiChannel)) {
        CEventLogEntry().LogError(fmt::format("Mackie Control port {}: MIDI channel {} gives no UDP port; the port "
                                              "stays inactive",
                                              portIndex + 1, m_nMidiChannel));
        return;
    }
    m_pSocket = std::make_unique<CMulticastSocket>();
    m_pSocket->SetReceiveRule(&m_Rule);
    if (!m_pSocket->Open(NetMidiDatagram::PortForChannel(m_nMidiChannel))) {
        CEventLogEntry().LogError(fmt::format("Network status : RX  err {} {}. TX err {} {} ",
                                              m_pSocket->GetReceiveErrorCode(), m_pSocket->GetReceiveErrorText(),
                                              m_pSocket->GetSendErrorCode(), m_pSocket->GetSendErrorText()));
        m_pSocket.reset();
        return;
    }
    m_bActive = true;
    m_pSurface = std::make_unique<CMcuSurface>(variant, portIndex, settings.GetConsoleType());
    m_pWriter = std::make_unique<CMcuWriter>(*m_pSurface);
    m_pReporter = std::make_unique<CMcuReporter>(*m_pSurface);

    m_Reader.Start("McuReader", [this] { ReaderThread(); });
    m_Writer.Start("McuWriter", [this] { WriterThread(); });
    m_Report.Start("McuReport", [this] { ReportThread(); });
    m_Apply.Start("McuApply", [this] { ApplyThread(); });
    m_Sender.Start("McuSender", [this] { SenderThread(); });

    Play(StartSequence(variant), nullptr);
    {
        CFastSingleLock main(m_pSurface->MainLock());
        m_pSurface->ConsoleImage.ModeChanged = 1;
        m_pSurface->ConsoleImage.BankNavigation = 0;
        m_pSurface->ConsoleImage.ImageMode = CMcuStateSnapshot::kPan;
        m_pSurface->RefreshRequests[CMcuSurface::kRefreshVpots] = 1;
    }
    m_Writer.work.set();
    m_Report.work.set();
    m_Watchdog.Start("McuWatchdog", [this] { WatchdogThread(); });

    if (m_nPortIndex == 0) {
        if (m_pSurface->ConsoleType == 1) platform::sleepMs(kTypeOneStartDelayMs);
        if (m_pEngineSocket) m_pEngineSocket->Send(BridgePacket::pair(0, kStartCode, 0xFF, 0xFF).span());
    }
}

CMcuPort::~CMcuPort() {
    if (m_pSurface) m_pSurface->ReportClosing();
    // Every thread that sends on the socket or reads its queue ends before the socket closes.
    m_Watchdog.Stop();
    m_Sender.Stop();
    m_Apply.Stop();
    m_Report.Stop();
    m_Reader.Stop();
    m_Writer.Stop();
    if (m_pSocket) m_pSocket->Close();
}

void CMcuPort::PostConsoleEvent(std::uint8_t code, std::uint8_t value) { PostConsolePacket(code, value, 0xFF); }

void CMcuPort::PostConsolePacket(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2) {
    // An inactive port has nobody to apply events: they are dropped, not kept for ever.
    if (!m_bActive) return;
    {
        CFastSingleLock lock(m_ConsoleEventLock);
        m_ConsoleEvents.push_back({static_cast<std::uint8_t>(m_nPortIndex), code, byte1, byte2});
    }
    m_Apply.work.set();
}

bool CMcuPort::SendToGroup(std::span<const std::uint8_t> bytes) {
    if (m_pSocket && m_pSocket->Send(bytes)) return true;
    m_nFailedSends.fetch_add(1);
    const std::uint64_t now = platform::uptimeMs();
    const std::uint64_t last = m_nLastFailureLogMs.load();
    if (!m_bFailureLogged.exchange(true) || now - last >= static_cast<std::uint64_t>(kSendFailureLogPeriodMs)) {
        m_nLastFailureLogMs = now;
        CEventLogEntry().LogWarning(fmt::format("Mackie Control port {}: Unable to send data to the network ({} sends "
                                                "failed so far)",
                                                m_nPortIndex + 1, m_nFailedSends.load()));
    }
    return false;
}

bool CMcuPort::Play(const CMcuSequence& sequence, platform::Event* stop) {
    for (const auto& step : sequence.Steps()) {
        switch (step.kind) {
            case CMcuSequence::Kind::Message: SendToGroup(step.bytes); break;
            case CMcuSequence::Kind::Pause:
                if (stop == nullptr) {
                    platform::sleepMs(static_cast<std::uint32_t>(step.pauseMs));
                } else if (stop->wait(std::chrono::milliseconds(step.pauseMs))) {
                    return false;
                }
                break;
            case CMcuSequence::Kind::AutoModeKey: {
                const std::uint8_t key = m_pWriter->AutoModeKey();
                CMcuSequence press;
                press.Press(key, 100);
                if (!Play(press, stop)) return false;
                break;
            }
        }
    }
    return true;
}

void CMcuPort::Wake(const CMcuSurface::Wakes& wakes) {
    if (wakes.writer) m_Writer.work.set();
    if (wakes.reporter) m_Report.work.set();
    if (wakes.sender) m_Sender.work.set();
}

// ---------------------------------------------------------------------------------------------
// Threads

void CMcuPort::ApplyThread() { m_Apply.Serve(m_Apply.work, [this] { ApplyPass(); }); }

void CMcuPort::ApplyPass() {
    for (;;) {
        std::array<std::uint8_t, 4> event{};
        {
            CFastSingleLock lock(m_ConsoleEventLock);
            if (m_ConsoleEvents.empty()) return;
            event = m_ConsoleEvents.front();
            m_ConsoleEvents.pop_front();
        }
        Wake(m_pSurface->ApplyConsoleEvent(event[1], event[2], event[3]));
    }
}

void CMcuPort::WriterThread() { m_Writer.Serve(m_Writer.work, [this] { WriterPass(); }); }

void CMcuPort::WriterPass() {
    CMcuSequence sequence;
    m_pWriter->Pass(sequence);
    Play(sequence, &m_Writer.stop);
    // The pass may have queued the assignment mode for the console.
    m_Sender.work.set();
}

void CMcuPort::ReaderThread() { m_Reader.Serve(m_pSocket->GetDataReadyEvent(), [this] { ReaderPass(); }); }

void CMcuPort::ReaderPass() {
    bool decoded = false;
    for (const auto& record : m_pSocket->TakeRecords()) {
        // A record is [length][message]; one that does not say its own length is passed over.
        if (record.size() < 2 || record[0] != record.size() - 1) continue;
        decoded = m_pSurface->DecodeDawMessage(record.span().subspan(1)) || decoded;
    }
    bool wake = decoded && m_pSurface->DawSectionState == CMcuSurface::kActive;
    {
        CFastSingleLock daw(m_pSurface->DawLock());
        CMcuStateSnapshot& d = m_pSurface->DawImage;
        if (d.TimecodeChanged || d.TransportLampsChanged || d.ScrubCycleChanged) wake = true;
    }
    if (wake) m_Report.work.set();
}

void CMcuPort::ReportThread() { m_Report.Serve(m_Report.work, [this] { ReportPass(); }); }

void CMcuPort::ReportPass() {
    m_pReporter->Pass();
    m_Sender.work.set();
}

void CMcuPort::SenderThread() { m_Sender.Serve(m_Sender.work, [this] { SenderPass(); }); }

void CMcuPort::SenderPass() {
    m_pReporter->SendReports([this](CMcuReporter::Destination to, std::span<const std::uint8_t> packet) {
        CSocketComms* socket = to == CMcuReporter::Destination::Engine ? m_pEngineSocket : m_pScreenSocket;
        if (socket) socket->Send(packet);
    });
}

void CMcuPort::WatchdogThread() {
    CMcuWatchdog watchdog;
    // The stop event ends the pause at once, so teardown never waits out 10 s or 120 s.
    while (!m_Watchdog.stop.wait(std::chrono::milliseconds(watchdog.NextPauseMs()))) {
        bool moving = false;
        {
            CFastSingleLock daw(m_pSurface->DawLock());
            const int lamps = m_pSurface->DawImage.TransportLamps;
            moving = (lamps & (CMcuStateSnapshot::kRewindBit | CMcuStateSnapshot::kFastForwardBit |
                               CMcuStateSnapshot::kPlayBit)) != 0;
        }
        CMcuWatchdog::Result result;
        {
            CFastSingleLock main(m_pSurface->MainLock());
            result = watchdog.Check(m_pSurface->ConsoleImage.HostQueryState, m_Rule.HostConnected != 0, moving,
                                    m_nMidiChannel);
        }
        if (result.report) {
            m_pSurface->ReportDawStatus(*result.report);
            m_Report.work.set();
            m_Sender.work.set();
        }
        if (result.query) m_Writer.work.set();
    }
}

}  // namespace korvane
