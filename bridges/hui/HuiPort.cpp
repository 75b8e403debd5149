#include "bridges/hui/HuiPort.h"

#include <fmt/format.h>

#include "bridges/core/DawBridgeSettings.h"
#include "bridges/core/NetMidiDatagram.h"
#include "common/base/EventLogEntry.h"
#include "common/base/FastSingleLock.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/SocketComms.h"
#include "platform/process/Thread.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr int kHighestUdpPort = 65535;

}  // namespace

bool CHuiPort::IsValidChannel(int channel) {
    const long long port = static_cast<long long>(NetMidiDatagram::kBasePort) + channel;
    return channel >= 0 && port <= kHighestUdpPort;
}

CHuiSequence CHuiPort::StartSequence() {
    CHuiSequence sequence;
    sequence.Control(CHuiSequence::kZoneSelect, 0x1B);
    sequence.Pause(10);
    sequence.Control(CHuiSequence::kPortMessage, 0x47);
    sequence.Press(0x0B, 2);
    for (std::uint8_t zone = 0; zone < CHuiStateSnapshot::kStrips; ++zone) {
        sequence.Control(CHuiSequence::kZoneSelect, zone);
        sequence.Pause(10);
        sequence.Control(CHuiSequence::kPortMessage, 0x00);
        sequence.Pause(10);
    }
    return sequence;
}

CHuiPort::CHuiPort(int portIndex, CSocketComms* engineSocket, CSocketComms* screenSocket)
    : m_nPortIndex(portIndex), m_pEngineSocket(engineSocket), m_pScreenSocket(screenSocket) {
    const CDawBridgeSettings settings;
    int jogBoard = 0;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, JogBoardPresentValueName, jogBoard, 0);
    m_nMidiChannel = settings.ReadMidiChannel(portIndex);
    if (m_nMidiChannel == CDawBridgeSettings::kNoChannel) return;
    if (!IsValidChannel(m_nMidiChannel)) {
        CEventLogEntry().LogError(fmt::format("HUI port {}: MIDI channel {} gives no UDP port; the port stays inactive",
                                              portIndex + 1, m_nMidiChannel));
        return;
    }
    m_pSocket = std::make_unique<CMulticastSocket>();
    m_pSocket->m_nPingCount = 0;
    m_pSocket->m_nPingCountSeen = -1;
    if (!m_pSocket->Open(NetMidiDatagram::PortForChannel(m_nMidiChannel))) {
        CEventLogEntry().LogError(fmt::format("Network status : RX  err {} {}. TX err {} {} ",
                                              m_pSocket->GetReceiveErrorCode(), m_pSocket->GetReceiveErrorText(),
                                              m_pSocket->GetSendErrorCode(), m_pSocket->GetSendErrorText()));
        m_pSocket.reset();
        return;
    }
    m_bSocketReady = true;
    m_pSurface = std::make_unique<CHuiSurface>(portIndex, settings.GetConsoleType(), jogBoard);
    m_pWriter = std::make_unique<CHuiWriter>(*m_pSurface);
    m_pReporter = std::make_unique<CHuiReporter>(*m_pSurface);

    Play(StartSequence());

    m_Reader.Start("HuiReader", [this] { ReaderThread(); });
    m_Writer.Start("HuiWriter", [this] { WriterThread(); });
    if (m_nPortIndex == 0 && m_pEngineSocket) {
        const auto started = BridgePacket::pair(0, kStartCode, 0xFF, 0xFF);
        m_pEngineSocket->Send(started.span());
    }
    m_Report.Start("HuiReport", [this] { ReportThread(); });
    m_Apply.Start("HuiApply", [this] { ApplyThread(); });
    m_Sender.Start("HuiSender", [this] { SenderThread(); });
    m_Watchdog.Start("HuiWatchdog", [this] { WatchdogThread(); });
}

CHuiPort::~CHuiPort() {
    m_Watchdog.Stop();
    m_Sender.Stop();
    m_Apply.Stop();
    m_Report.Stop();
    m_Reader.Stop();
    m_Writer.Stop();
    if (m_pSocket) m_pSocket->Close();
}

void CHuiPort::PostConsoleEvent(std::uint8_t code, std::uint8_t value) { PostConsolePacket(code, value, 0xFF); }

void CHuiPort::PostConsolePacket(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2) {
    if (!m_bSocketReady) return;
    {
        CFastSingleLock lock(m_ConsoleEventLock);
        m_ConsoleEvents.push_back({static_cast<std::uint8_t>(m_nPortIndex), code, byte1, byte2});
    }
    m_Apply.work.set();
}

void CHuiPort::Play(const CHuiSequence& sequence) {
    for (const auto& step : sequence.Steps()) {
        if (step.pauseMs) {
            platform::sleepMs(static_cast<std::uint32_t>(step.pauseMs));
        } else {
            m_pSocket->Send(step.bytes);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Threads

void CHuiPort::ApplyThread() { m_Apply.Serve(m_Apply.work, [this] { ApplyPass(); }); }

void CHuiPort::ApplyPass() {
    for (;;) {
        std::array<std::uint8_t, 4> event{};
        {
            CFastSingleLock lock(m_ConsoleEventLock);
            if (m_ConsoleEvents.empty()) return;
            event = m_ConsoleEvents.front();
            m_ConsoleEvents.pop_front();
        }
        const auto wakes = m_pSurface->ApplyConsoleEvent(event[1], event[2], event[3]);
        if (wakes.writer) m_Writer.work.set();
        if (wakes.reporter) m_Report.work.set();
    }
}

void CHuiPort::WriterThread() { m_Writer.Serve(m_Writer.work, [this] { WriterPass(); }); }

void CHuiPort::WriterPass() {
    CHuiSequence sequence;
    m_pWriter->Pass(sequence);
    Play(sequence);
}

void CHuiPort::ReaderThread() { m_Reader.Serve(m_pSocket->GetDataReadyEvent(), [this] { ReaderPass(); }); }

void CHuiPort::ReaderPass() {
    bool wake = false;
    for (const auto& record : m_pSocket->TakeRecords()) {
        // A record is [length][message]; one that does not say its own length is passed over.
        if (record.size() < 2 || record[0] != record.size() - 1) continue;
        wake = m_pSurface->DecodeDawMessage(record.span().subspan(1)) || wake;
    }
    if (wake) m_Report.work.set();
}

void CHuiPort::ReportThread() { m_Report.Serve(m_Report.work, [this] { ReportPass(); }); }

void CHuiPort::ReportPass() {
    const auto result = m_pReporter->Pass();
    if (result.wakeWriter) m_Writer.work.set();
    if (result.wakeSender) m_Sender.work.set();
}

void CHuiPort::SenderThread() { m_Sender.Serve(m_Sender.work, [this] { SenderPass(); }); }

void CHuiPort::SenderPass() {
    m_pReporter->SendReports([this](CHuiReporter::Destination to, std::span<const std::uint8_t> packet) {
        CSocketComms* socket = to == CHuiReporter::Destination::Engine ? m_pEngineSocket : m_pScreenSocket;
        if (socket) socket->Send(packet);
    });
}

CHuiPort::WatchdogResult CHuiPort::WatchdogCheck(std::atomic<int>& pingCount, std::atomic<int>& pingCountSeen,
                                                 int pauseMs, int midiChannel) {
    WatchdogResult result;
    result.nextPauseMs = pauseMs;
    const auto channel = static_cast<std::uint8_t>(midiChannel & 0xFF);
    int seen = pingCountSeen.load();
    const int count = pingCount.load();
    if (seen == -1) {
        result.report = count == 0 ? kNoPing : channel;
        pingCountSeen = count;
    } else if (count == 0) {
        // Nothing arrived since the count was reset.
    } else if (count == seen) {
        // No ping since the last check: the next check says whether the DAW is gone. A ping
        // that arrives between the two reads keeps its count.
        if (pingCount.compare_exchange_strong(seen, 0)) pingCountSeen = -1;
        result.nextPauseMs = kWatchdogFirstPauseMs;
    } else {
        if (seen == 0) result.report = channel;
        result.nextPauseMs = kWatchdogPingingPauseMs;
        pingCountSeen = count;
    }
    return result;
}

void CHuiPort::WatchdogThread() {
    int pauseMs = kWatchdogFirstPauseMs;
    // The stop event ends the pause at once, so teardown never waits for a whole check period.
    while (!m_Watchdog.stop.wait(std::chrono::milliseconds(pauseMs))) {
        const auto result =
            WatchdogCheck(m_pSocket->m_nPingCount, m_pSocket->m_nPingCountSeen, pauseMs, m_nMidiChannel);
        pauseMs = result.nextPauseMs;
        if (result.report) {
            m_pSurface->ReportDawStatus(*result.report);
            m_Report.work.set();
            // The status goes out whatever the report pass finds, also while the section is off.
            m_Sender.work.set();
        }
    }
}

}  // namespace korvane
