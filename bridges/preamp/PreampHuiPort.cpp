/*
 * Carries preamp settings both ways between DeskEngine and the DAW. Console states pass through
 * TakePreampPacket, ApplyPass and WriterPass to the multicast socket; DAW messages pass through
 * ReceivePass, ReportPass and SenderPass to the engine socket. Each stage leaves its result in a
 * table or queue under a lock and sets the event the next worker waits on. Those events carry no
 * count, so a pass has to work through everything it finds, not just one item.
 */
#include "bridges/preamp/PreampHuiPort.h"

#include <fmt/format.h>

#include "bridges/core/NetMidiDatagram.h"
#include "bridges/preamp/PreampGainCodes.h"
#include "common/base/EventLogEntry.h"
#include "common/base/FastSingleLock.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/devices/SocketComms.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {
constexpr int kTableUnits = CPreampParameterTable::kUnits;
constexpr int kTableChannels = CPreampParameterTable::kChannels;
constexpr int kEntryBytes = CPreampParameterTable::kBytesPerEntry;
}  // namespace

// The port stays off quietly when the channel is 255 or -1, and with a log entry when the channel
// is invalid or the socket fails to open. The tables are created before any thread starts because
// the passes use them without a null check.
CPreampHuiPort::CPreampHuiPort(CSocketComms* engineSocket) : m_pEngineSocket(engineSocket) {
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, m_nMidiChannel, kPortOff);
    if (m_nMidiChannel == kPortOff || m_nMidiChannel == kPortUnset) return;
    if (!NetMidiDatagram::IsValidChannel(m_nMidiChannel)) {
        CEventLogEntry().LogError(
            fmt::format("Preamp port: MIDI channel {} gives no UDP port; the port stays off", m_nMidiChannel));
        return;
    }
    m_pSocket = std::make_unique<CMulticastSocket>();
    // Set before Open, so the dialect is in place before the first message can arrive.
    m_pSocket->SetDialect(&m_Dialect);
    if (!m_pSocket->Open(NetMidiDatagram::PortForChannel(m_nMidiChannel))) {
        CEventLogEntry().LogError(fmt::format("Network status : RX  err {} {}. TX err {} {} ",
                                              m_pSocket->GetReceiveErrorCode(), m_pSocket->GetReceiveErrorText(),
                                              m_pSocket->GetSendErrorCode(), m_pSocket->GetSendErrorText()));
        m_pSocket.reset();
        return;
    }
    m_pConsoleTable = std::make_unique<CPreampParameterTable>();
    m_pDawTable = std::make_unique<CPreampParameterTable>();
    m_pReportedTable = std::make_unique<CPreampParameterTable>();
    m_bOn = true;
    // The receive worker wakes on the socket's data-ready event; the other four wait on their own
    // work event.
    Start(m_Receive, "PreHuiReceive", m_pSocket->GetDataReadyEvent(), &CPreampHuiPort::ReceivePass);
    Start(m_Writer, "PreHuiWriter", m_Writer.work, &CPreampHuiPort::WriterPass);
    Start(m_Report, "PreHuiReport", m_Report.work, &CPreampHuiPort::ReportPass);
    Start(m_Apply, "PreHuiApply", m_Apply.work, &CPreampHuiPort::ApplyPass);
    Start(m_Sender, "PreHuiSender", m_Sender.work, &CPreampHuiPort::SenderPass);
}

// The threads are joined before the socket closes because the writer, receive and report passes
// use it. On a port that stayed off, each Stop returns at once.
CPreampHuiPort::~CPreampHuiPort() {
    Stop(m_Sender);
    Stop(m_Apply);
    Stop(m_Report);
    Stop(m_Receive);
    Stop(m_Writer);
    m_bOn = false;
    if (m_pSocket) m_pSocket->Close();
}

// The thread keeps references to the worker and its wake event, so both must outlive it; they are
// members or belong to the socket, and the destructor joins first.
void CPreampHuiPort::Start(Worker& worker, const char* name, platform::Event& wake, void (CPreampHuiPort::*step)()) {
    worker.running = true;
    worker.thread = std::thread([this, &worker, &wake, name, step] {
        platform::Thread::setCurrentName(name);
        std::array<platform::Event*, 2> events{&worker.stop, &wake};
        for (;;) {
            const auto which = platform::Event::waitAny(events, platform::kForever);
            // A failed wait ends the thread just as the stop event, index 0, does.
            if (!which || *which == 0) return;
            (this->*step)();
        }
    });
}

void CPreampHuiPort::Stop(Worker& worker) {
    if (!worker.running) return;
    worker.stop.set();
    if (worker.thread.joinable()) worker.thread.join();
    worker.running = false;
}

void CPreampHuiPort::TakePreampPacket(const std::array<std::uint8_t, 4>& packet) {
    if (!m_bOn) return;
    {
        CFastSingleLock lock(m_ConsoleEventLock);
        // The limit is checked against the current queue length under the same lock as the push; a
        // refused packet is dropped and wakes nobody.
        if (!m_ConsoleEventOverflow.Admit(m_ConsoleEvents.size())) return;
        m_ConsoleEvents.push_back(packet);
    }
    m_Apply.work.set();
}

std::array<std::uint8_t, CPreampParameterTable::kBytesPerEntry> CPreampHuiPort::ParametersOf(std::uint8_t flags,
                                                                                          std::uint8_t gainStep) {
    const auto on = [flags](std::uint8_t bit, std::uint8_t value) -> std::uint8_t { return (flags & bit) ? value : 0; };
    // The order here is the byte order of a table entry, which also fixes the controllers and
    // change kinds, and it does not follow the flag bits. The input byte is inverted: 0 for mic, 1
    // otherwise. Flags 0x14 with gain step 4 set the third and fourth bytes to 127 and the last to
    // code 7.
    return {static_cast<std::uint8_t>((flags & PreampStatePacket::kMicInput) ? 0 : 1),
            on(0x02, 2),
            on(0x04, 127),
            on(0x10, 127),
            on(0x01, 127),
            on(0x08, 127),
            PreampGainCodes::CodeForStep(gainStep)};
}

void CPreampHuiPort::ApplyPreampState(std::uint8_t unit, std::uint8_t channel, std::uint8_t flags,
                                      std::uint8_t gainStep) {
    if (unit >= kTableUnits || channel >= kTableChannels || !m_pConsoleTable) return;
    // Entries run channel by channel within a unit: unit 2, channel 3 is 2 * 4 + 3 = 11.
    const int entry = unit * kTableChannels + channel;
    const auto parameters = ParametersOf(flags, gainStep);
    {
        CFastSingleLock lock(m_ConsoleTableLock);
        for (int k = 0; k < kEntryBytes; ++k) m_pConsoleTable->Set(entry, k, parameters[static_cast<std::size_t>(k)]);
        // Marked under the same lock as the bytes, so the writer cannot take the mark without the
        // complete state.
        m_ChannelChanged[static_cast<std::size_t>(entry)] = true;
    }
    m_Writer.work.set();
}

void CPreampHuiPort::ApplyPass() {
    // Held for the whole drain, while ApplyPreampState takes the table lock inside it. Code
    // holding the table lock must therefore never ask for this one, or the two could deadlock.
    CFastSingleLock lock(m_ConsoleEventLock);
    while (!m_ConsoleEvents.empty()) {
        const auto packet = m_ConsoleEvents.front();
        m_ConsoleEvents.pop_front();
        ApplyPreampState(packet[0], packet[1], packet[2], packet[3]);
    }
}

std::vector<std::array<std::uint8_t, 3>> CPreampHuiPort::MessagesOf(int unit, int channel,
                                                                     const CPreampParameterTable& table) {
    std::vector<std::array<std::uint8_t, 3>> messages;
    const int entry = unit * kTableChannels + channel;
    for (int k = 0; k < kEntryBytes; ++k)
        messages.push_back({CPreampParameterTable::StatusFor(unit), CPreampParameterTable::ControllerFor(unit, channel, k),
                            table.Get(entry, k)});
    return messages;
}

// Copies the table and the marks under the lock and sends afterwards, so slow sends do not hold up
// the apply thread. Several states for one channel before a pass merge into the latest.
void CPreampHuiPort::WriterPass() {
    CPreampParameterTable console;
    std::array<bool, CPreampParameterTable::kEntries> changed{};
    {
        CFastSingleLock lock(m_ConsoleTableLock);
        console.CopyFrom(*m_pConsoleTable);
        changed = m_ChannelChanged;
        // Cleared in the same locked step as the copy: a state arriving during the sends sets its
        // mark again and gets another pass.
        m_ChannelChanged.fill(false);
    }
    for (int entry = 0; entry < CPreampParameterTable::kEntries; ++entry) {
        if (!changed[static_cast<std::size_t>(entry)]) continue;
        for (const auto& message : MessagesOf(entry / kTableChannels, entry % kTableChannels, console)) {
            m_pSocket->Send(message);
        }
    }
}

void CPreampHuiPort::ReceivePass() {
    bool stored = false;
    {
        // DawTable is kept in step with the queue under the socket's receive lock.
        CFastSingleLock lock(m_pSocket->GetReceiveLock());
        for (const ByteArray& record : m_pSocket->TakeRecords()) {
            // Only four-byte records that begin with 3 are used; their other three bytes go to
            // Store as status, controller and value.
            if (record.size() != 4 || record[0] != 3) continue;
            if (m_pDawTable->Store(record[1], record[2], record[3])) stored = true;
        }
    }
    if (stored) m_Report.work.set();
}

// Compares values, not events: a byte that goes from 0 to 127 and back to 0 between two passes
// yields no entry. A difference at entry 11, byte 6 becomes unit 2, channel 3, kind kFirstKind +
// 6.
std::vector<std::array<std::uint8_t, 4>> CPreampHuiPort::ChangesBetween(const CPreampParameterTable& daw,
                                                                        CPreampParameterTable& reported) {
    std::vector<std::array<std::uint8_t, 4>> changes;
    for (int entry = 0; entry < CPreampParameterTable::kEntries; ++entry) {
        for (int k = 0; k < kEntryBytes; ++k) {
            const std::uint8_t value = daw.Get(entry, k);
            if (value == reported.Get(entry, k)) continue;
            reported.Set(entry, k, value);
            changes.push_back({static_cast<std::uint8_t>(entry / kTableChannels),
                               static_cast<std::uint8_t>(entry % kTableChannels),
                               static_cast<std::uint8_t>(kFirstKind + k), value});
        }
    }
    return changes;
}

void CPreampHuiPort::ReportPass() {
    CPreampParameterTable daw;
    {
        // DawTable is guarded by the socket's receive lock; working from a copy keeps the
        // comparison from blocking reception.
        CFastSingleLock lock(m_pSocket->GetReceiveLock());
        daw.CopyFrom(*m_pDawTable);
    }
    bool queued = false;
    {
        CFastSingleLock lock(m_ChangeQueueLock);
        for (const auto& change : ChangesBetween(daw, *m_pReportedTable)) {
            m_ChangeQueue.push_back(change);
            queued = true;
        }
    }
    if (queued) m_Sender.work.set();
}

std::array<std::uint8_t, 4> CPreampHuiPort::ChangePacketOf(const std::array<std::uint8_t, 4>& entry) {
    std::array<std::uint8_t, 4> packet = entry;
    // Neighbouring codes can share a step: 16 and 17 both become step 10, so a DAW move between
    // them sends the same step again.
    if (packet[2] == PreampChangePacket::kGainKind) packet[3] = PreampGainCodes::StepForCode(packet[3]);
    return packet;
}

// Empties the queue, since one wake may stand for many entries. The lock covers only the removal,
// so the report thread can add entries during a send. Without an engine socket, entries are still
// removed and dropped.
void CPreampHuiPort::SenderPass() {
    for (;;) {
        std::array<std::uint8_t, 4> entry{};
        {
            CFastSingleLock lock(m_ChangeQueueLock);
            if (m_ChangeQueue.empty()) return;
            entry = m_ChangeQueue.front();
            m_ChangeQueue.pop_front();
        }
        // A closed socket drops the packet; ReportedTable keeps the value all the same.
        if (m_pEngineSocket != nullptr) m_pEngineSocket->Send(ChangePacketOf(entry));
    }
}

}  // namespace korvane
