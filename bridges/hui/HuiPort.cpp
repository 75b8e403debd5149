/*
 * Runs one HUI surface port: it opens the socket, plays the start sequence and then lets its
 * threads pass work to each other. Console events go through the apply pass into the surface
 * state, which wakes the writer, the report thread or both. DAW messages go through the reader
 * into the same state and wake the report thread, which in turn wakes the sender and, when needed,
 * the writer. The watchdog watches the ping counters beside this and queues a link status. The
 * surface, writer and reporter must exist before the first thread starts and until the last one
 * has stopped.
 */
#include "bridges/hui/HuiPort.h"

#include "bridges/core/DawBridgeSettings.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/system/Clock.h"

namespace korvane {

// Only builds the steps. Nothing is sent and no pause is slept until Play goes through them.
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

// If the socket does not open, the port stays inactive, with no surface and no threads. The
// surface is made before the writer and the reporter because both are built on it.
CHuiPort::CHuiPort(int portIndex, CSocketComms* engineSocket, CSocketComms* screenSocket)
    : CSurfacePort(portIndex, engineSocket, screenSocket) {
    const CDawBridgeSettings settings;
    int jogBoard = 0;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, JogBoardPresentValueName, jogBoard, 0);
    // A seen count of -1 makes the first watchdog check report a status whatever the ping count
    // is.
    const bool opened = OpenSocket(settings, "HUI", [](CMulticastSocket& socket) {
        socket.m_nPingCount = 0;
        socket.m_nPingCountSeen = -1;
    });
    if (!opened) return;
    m_pSurface = std::make_unique<CHuiSurface>(portIndex, settings.GetConsoleType(), jogBoard);
    m_pWriter = std::make_unique<CHuiWriter>(*m_pSurface);
    m_pReporter = std::make_unique<CHuiReporter>(*m_pSurface);

    // Played before any worker runs, so the writer's output cannot get in between its steps.
    Play(StartSequence());

    StartWorker(m_Reader, "HuiReader", m_pSocket->GetDataReadyEvent(), [this] { ReaderPass(); });
    StartWorker(m_Writer, "HuiWriter", m_Writer.work, [this] { WriterPass(); });
    AnnounceStart();
    StartWorker(m_Report, "HuiReport", m_Report.work, [this] { ReportPass(); });
    StartWorker(m_Apply, "HuiApply", m_Apply.work, [this] { ApplyPass(); });
    StartWorker(m_Sender, "HuiSender", m_Sender.work, [this] { m_pReporter->SendReports(ReportSink()); });
    m_Watchdog.Start("HuiWatchdog", [this] { WatchdogThread(); });
}

// The threads use this class's own members, which are destroyed before the base class destructor
// runs, so they have to be stopped here.
CHuiPort::~CHuiPort() { StopThreads(); }

// Sleeps on the calling thread, so a pause also holds back the steps after it. The socket must be
// open.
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

void CHuiPort::ApplyPass() {
    // Takes events until none is left, so one wake can cover several. The first byte is not passed
    // on to the surface.
    std::array<std::uint8_t, 4> event{};
    while (TakeConsoleEvent(event)) {
        const auto wakes = m_pSurface->ApplyConsoleEvent(event[1], event[2], event[3]);
        if (wakes.writer) m_Writer.work.set();
        if (wakes.reporter) m_Report.work.set();
    }
}

// The pass only collects steps. Its pauses and sends happen after it has returned.
void CHuiPort::WriterPass() {
    CHuiSequence sequence;
    m_pWriter->Pass(sequence);
    Play(sequence);
}

void CHuiPort::ReaderPass() {
    if (DecodeRecords([this](std::span<const std::uint8_t> message) { return m_pSurface->DecodeDawMessage(message); }))
        m_Report.work.set();
}

void CHuiPort::ReportPass() {
    const auto result = m_pReporter->Pass();
    if (result.wakeWriter) m_Writer.work.set();
    if (result.wakeSender) m_Sender.work.set();
}

// At the start count 0 and seen -1 report 255 and set seen to 0. A first ping makes count 1, which
// reports the channel and lengthens the pause to 5000 ms. While the count keeps moving nothing
// more is reported. If it stands still, at 3 for example, both counters are reset and the check
// 1000 ms later reports 255, or the channel if a ping has come by then.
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
