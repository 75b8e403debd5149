/*
 * Runs one surface port as a set of worker threads around a shared CMcuSurface. Console events go
 * through the apply pass into the state and wake the writer, whose pass yields a sequence of
 * messages and pauses that Play sends to the DAW. The other way, the reader pass decodes what the
 * DAW sent and wakes the report thread, whose pass queues entries and wakes the sender. The
 * watchdog thread follows the link and clears what the DAW had lit once it counts as gone. The
 * surface's main lock and DAW lock guard the shared images, and the two are not nested here.
 */
#include "bridges/mcu/McuPort.h"

#include <fmt/format.h>

#include "bridges/core/DawBridgeSettings.h"
#include "common/base/EventLogEntry.h"
#include "common/base/FastSingleLock.h"
#include "platform/system/Clock.h"

namespace korvane {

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
    : CSurfacePort(portIndex, engineSocket, screenSocket), m_Variant(variant), m_Rule(variant) {
    const CDawBridgeSettings settings;
    // A socket that does not open leaves m_pSurface null and starts no thread, which is why the
    // destructor tests the pointer before it reports the closing.
    if (!OpenSocket(settings, "Mackie Control", [this](CMulticastSocket& socket) { socket.SetReceiveRule(&m_Rule); }))
        return;
    // Built before the workers start, because the passes use these pointers without a null test.
    m_pSurface = std::make_unique<CMcuSurface>(variant, portIndex, settings.GetConsoleType());
    m_pWriter = std::make_unique<CMcuWriter>(*m_pSurface);
    m_pReporter = std::make_unique<CMcuReporter>(*m_pSurface);

    StartWorker(m_Reader, "McuReader", m_pSocket->GetDataReadyEvent(), [this] { ReaderPass(); });
    StartWorker(m_Writer, "McuWriter", m_Writer.work, [this] { WriterPass(); });
    // The report pass only queues entries; setting the sender's event after it is what gets them
    // sent.
    StartWorker(m_Report, "McuReport", m_Report.work, [this] {
        m_pReporter->Pass();
        m_Sender.work.set();
    });
    StartWorker(m_Apply, "McuApply", m_Apply.work, [this] { ApplyPass(); });
    StartWorker(m_Sender, "McuSender", m_Sender.work, [this] { m_pReporter->SendReports(ReportSink()); });

    // With no stop event this plays on the constructing thread and blocks it for 200 ms per start
    // note, so three notes would take 600 ms.
    Play(StartSequence(variant), nullptr);
    {
        // The workers are already running, so the first state is written under the main lock, and
        // the events set after it start a pass that sees it. The V-pot request stays set until a
        // report pass finds the DAW section active.
        CFastSingleLock main(m_pSurface->MainLock());
        m_pSurface->ConsoleImage.ModeChanged = 1;
        m_pSurface->ConsoleImage.BankNavigation = 0;
        m_pSurface->ConsoleImage.ImageMode = CMcuStateSnapshot::kPan;
        m_pSurface->RefreshRequests[CMcuSurface::kRefreshVpots] = 1;
    }
    m_Writer.work.set();
    m_Report.work.set();
    // Started after the start sequence: the watchdog takes its starting time inside its own
    // thread, so its timetable does not count the start notes' pauses.
    m_Watchdog.Start("McuWatchdog", [this] { WatchdogThread(); });

    if (m_nPortIndex == 0) {
        if (m_pSurface->ConsoleType == 1) platform::sleepMs(kTypeOneStartDelayMs);
        AnnounceStart();
    }
}

CMcuPort::~CMcuPort() {
    if (m_pSurface) m_pSurface->ReportClosing();
    // Every thread that sends on the socket or reads its queue ends before the socket closes.
    StopThreads();
}

bool CMcuPort::SendToGroup(std::span<const std::uint8_t> bytes) {
    if (m_pSocket && m_pSocket->Send(bytes)) return true;
    m_nFailedSends.fetch_add(1);
    const std::uint64_t now = platform::uptimeMs();
    const std::uint64_t last = m_nLastFailureLogMs.load();
    // The flag lets the first failure through even when the clock is still below the period. At an
    // uptime of 4000 ms, now - last is 4000 - 0, under 10000, yet exchange returns false and the
    // warning is logged. Failures in between are not logged but do count in the number the next
    // warning gives.
    if (!m_bFailureLogged.exchange(true) || now - last >= static_cast<std::uint64_t>(kSendFailureLogPeriodMs)) {
        m_nLastFailureLogMs = now;
        CEventLogEntry().LogWarning(fmt::format("Mackie Control port {}: Unable to send data to the network ({} sends "
                                                "failed so far)",
                                                m_nPortIndex + 1, m_nFailedSends.load()));
    }
    return false;
}

// Plays the steps in order on the calling thread. A message that cannot be sent does not end the
// sequence; only a stop during a pause does, and the steps after it are then dropped.
bool CMcuPort::Play(const CMcuSequence& sequence, platform::Event* stop) {
    for (const auto& step : sequence.Steps()) {
        switch (step.kind) {
            case CMcuSequence::Kind::Message: SendToGroup(step.bytes); break;
            case CMcuSequence::Kind::Pause:
                if (stop == nullptr) {
                    // Without a stop event the pause runs its full length; with one, the wait ends
                    // as soon as the stop is set.
                    platform::sleepMs(static_cast<std::uint32_t>(step.pauseMs));
                } else if (stop->wait(std::chrono::milliseconds(step.pauseMs))) {
                    return false;
                }
                break;
            case CMcuSequence::Kind::AutoModeKey: {
                const std::uint8_t key = m_pWriter->AutoModeKey();
                CMcuSequence press;
                press.Press(key, 100);
                // The nested sequence holds just two notes and a pause, so the recursion goes one
                // level deep, and a stop during its 100 ms ends the outer sequence too.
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

void CMcuPort::ApplyPass() {
    // One wake can stand for several queued events, so the pass goes on until the queue is empty.
    // The first byte of an event is not passed on.
    std::array<std::uint8_t, 4> event{};
    while (TakeConsoleEvent(event)) Wake(m_pSurface->ApplyConsoleEvent(event[1], event[2], event[3]));
}

void CMcuPort::WriterPass() {
    CMcuSequence sequence;
    m_pWriter->Pass(sequence);
    Play(sequence, &m_Writer.stop);
    // The pass may have queued the assignment mode for the console.
    m_Sender.work.set();
}

void CMcuPort::ReaderPass() {
    // Decoded messages wake the reporter only while the DAW section is active. The flags tested
    // below wake it in the other states too, since the report pass still reports lamps and
    // timecode then.
    const bool decoded = DecodeRecords(
        [this](std::span<const std::uint8_t> message) { return m_pSurface->DecodeDawMessage(message); });
    bool wake = decoded && m_pSurface->DawSectionState == CMcuSurface::kActive;
    {
        CFastSingleLock daw(m_pSurface->DawLock());
        CMcuStateSnapshot& d = m_pSurface->DawImage;
        // The flags are only looked at here; the report pass takes and clears them with
        // CopyAndClear.
        if (d.TimecodeChanged || d.TransportLampsChanged || d.ScrubCycleChanged) wake = true;
    }
    if (wake) m_Report.work.set();
}

void CMcuPort::WatchdogThread() {
    CMcuWatchdog watchdog(platform::uptimeMs());
    for (;;) {
        const std::uint64_t now = platform::uptimeMs();
        const std::uint64_t wake = watchdog.NextWakeMs(now, m_Rule.LastHeardMs.load());
        // The stop event ends the pause at once, so teardown never waits out 10 s or 120 s; the
        // DAW's device query ends it too.
        platform::Event* events[] = {&m_Watchdog.stop, &m_Rule.DeviceQueried};
        // A wake time already past gives a wait of 0, because the unsigned wake - now would wrap
        // to a huge pause. The result is the index into events: 0 is the stop, 1 the device query,
        // and otherwise the time ran out and the watchdog ticks.
        const auto woken = platform::Event::waitAny(events, std::chrono::milliseconds(wake > now ? wake - now : 0));
        if (woken == 0u) break;
        const bool dawLooks = woken == 1u;
        bool moving = false;
        {
            // The DAW lock is given back before the main lock is taken. The report pass takes the
            // DAW lock while it holds the main lock, so waiting for main with the DAW lock held
            // could deadlock.
            CFastSingleLock daw(m_pSurface->DawLock());
            const int lamps = m_pSurface->DawImage.TransportLamps;
            moving = (lamps & (CMcuStateSnapshot::kRewindBit | CMcuStateSnapshot::kFastForwardBit |
                               CMcuStateSnapshot::kPlayBit)) != 0;
        }
        CMcuWatchdog::Result result;
        {
            CFastSingleLock main(m_pSurface->MainLock());
            int& queryState = m_pSurface->ConsoleImage.HostQueryState;
            result = dawLooks ? watchdog.Restart(platform::uptimeMs(), queryState)
                              : watchdog.Tick(platform::uptimeMs(), queryState, m_Rule.HostConnected != 0, moving,
                                              m_Rule.LastHeardMs.load(), m_nMidiChannel);
        }
        // Runs with no lock held, as it takes the DAW lock itself, and before the report thread is
        // woken below, so that the pass finds the lamps already cleared.
        if (result.dawGone) ForgetTheDaw(dawLooks);
        if (result.report) {
            m_pSurface->ReportDawStatus(*result.report);
            m_Report.work.set();
            m_Sender.work.set();
        }
        if (result.query) m_Writer.work.set();
    }
}

void CMcuPort::ForgetTheDaw(bool dawLooks) {
    m_Rule.HostConnected = 0;
    {
        CFastSingleLock daw(m_pSurface->DawLock());
        // Clearing the lamps also makes the watchdog see the transport as not moving until the DAW
        // lights one of them again.
        m_pSurface->DawImage.TransportLamps = 0;
        m_pSurface->DawImage.TransportLampsChanged = 1;
    }
    if (dawLooks) {
        CEventLogEntry().LogInformation(fmt::format("Mackie Control port {}: the DAW looks for a surface (it started "
                                                    "again or has other ports); it is asked for again",
                                                    m_nPortIndex + 1));
        return;
    }
    CEventLogEntry().LogInformation(fmt::format("Mackie Control port {}: the DAW sent nothing for {} s while its "
                                                "transport ran; its lamps are cleared and it is asked for again",
                                                m_nPortIndex + 1, CMcuWatchdog::kSilencePeriodMs / 1000));
}

}  // namespace korvane
