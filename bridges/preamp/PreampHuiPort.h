#pragma once
// PreampHuiLink's one port: the DAW's preamp-control MIDI on UDP port 21928 + n (n the machine
// setting "HuiMidiChanQ290"; 255 or -1: the port stays off) on one side, DeskEngine's preamp
// states and changes on port 5511 on the other. Both views meet in three parameter tables:
// ConsoleTable (what the console wants the DAW to see), DawTable (what the DAW sent) and
// ReportedTable (what went to DeskEngine). What went to the DAW is kept nowhere: every console
// state re-sends all seven parameters of its channel, so nothing is ever compared with it.
//
// Five threads, each waiting on [its stop event, its work event]:
//   apply    console states from the queue into ConsoleTable; marks the channel and wakes the writer
//   writer   every marked channel as its seven controller messages, one datagram each
//   receive  the DAW's controller messages into DawTable; wakes the report thread
//   report   every byte of DawTable that differs from ReportedTable as a change entry
//   sender   change entries as PreampChangePackets to DeskEngine (the gain as a console step)
// An off port keeps no tables and no threads and drops every console state.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "bridges/core/MulticastSocket.h"
#include "bridges/core/PreampPacketSink.h"
#include "bridges/core/QueueOverflow.h"
#include "bridges/preamp/PreampControlDialect.h"
#include "bridges/preamp/PreampParameterTable.h"
#include "common/base/FastCriticalSection.h"
#include "common/wire/PreampPackets.h"
#include "platform/sync/Event.h"

namespace korvane {

class CSocketComms;

class CPreampHuiPort final : public CPreampPacketSink {
public:
    static constexpr int kPortOff = 255;
    static constexpr int kPortUnset = -1;
    static constexpr int kFirstKind = PreampChangePacket::kInputKind;

    // Reads the MIDI channel, opens the socket and starts the threads; the DeskEngine socket
    // is the console link's (not owned, may be null). The program has one port, so it carries
    // no index: nothing it sends or decodes depends on one.
    explicit CPreampHuiPort(CSocketComms* engineSocket);
    // Stops the threads (sender, apply, report, receive, writer), then closes the socket.
    ~CPreampHuiPort() override;
    CPreampHuiPort(const CPreampHuiPort&) = delete;
    CPreampHuiPort& operator=(const CPreampHuiPort&) = delete;

    // A console state [unit][channel][flags][gain step] from the link; dropped while off.
    void TakePreampPacket(const std::array<std::uint8_t, 4>& packet) override;

    bool IsOn() const { return m_bOn; }
    int GetMidiChannel() const { return m_nMidiChannel; }
    CMulticastSocket* GetSocket() { return m_pSocket.get(); }

    // A channel's state written into ConsoleTable; the channel is marked for the writer even
    // when nothing changed. Units above 15 and channels above 3 change nothing.
    void ApplyPreampState(std::uint8_t unit, std::uint8_t channel, std::uint8_t flags, std::uint8_t gainStep);

    // The seven parameter bytes a console state gives a channel.
    static std::array<std::uint8_t, CPreampParameterTable::kBytesPerEntry> ParametersOf(std::uint8_t flags,
                                                                                        std::uint8_t gainStep);
    // The seven controller messages of one entry, in the order the writer sends them.
    static std::vector<std::array<std::uint8_t, 3>> MessagesOf(int unit, int channel, const CPreampParameterTable& table);
    // The change entries [unit][channel][kind][value] for every byte of daw that differs from
    // reported (which takes the new bytes), in unit, channel, byte order.
    static std::vector<std::array<std::uint8_t, 4>> ChangesBetween(const CPreampParameterTable& daw,
                                                                   CPreampParameterTable& reported);
    // The packet to DeskEngine for one change entry (the gain as a console step).
    static std::array<std::uint8_t, 4> ChangePacketOf(const std::array<std::uint8_t, 4>& entry);

private:
    struct Worker {
        platform::Event stop{platform::ResetMode::Auto};
        platform::Event work{platform::ResetMode::Auto};
        std::thread thread;
        bool running = false;
    };

    void Start(Worker& worker, const char* name, platform::Event& wake, void (CPreampHuiPort::*step)());
    void Stop(Worker& worker);

    void ApplyPass();
    void WriterPass();
    void ReceivePass();
    void ReportPass();
    void SenderPass();

    CSocketComms* const m_pEngineSocket;
    int m_nMidiChannel = kPortOff;
    std::atomic<bool> m_bOn{false};
    CPreampControlDialect m_Dialect;
    std::unique_ptr<CMulticastSocket> m_pSocket;

    std::unique_ptr<CPreampParameterTable> m_pConsoleTable;
    std::unique_ptr<CPreampParameterTable> m_pDawTable;
    std::unique_ptr<CPreampParameterTable> m_pReportedTable;
    CFastCriticalSection m_ConsoleTableLock;  // ConsoleTable and ChannelChanged
    std::array<bool, CPreampParameterTable::kEntries> m_ChannelChanged{};

    CFastCriticalSection m_ConsoleEventLock;
    std::deque<std::array<std::uint8_t, 4>> m_ConsoleEvents;
    // DeskEngine fills the queue: far above what it sends between two apply passes.
    CQueueOverflow m_ConsoleEventOverflow{"PreampHuiLink's console-event queue", 65536};
    CFastCriticalSection m_ChangeQueueLock;
    std::deque<std::array<std::uint8_t, 4>> m_ChangeQueue;

    Worker m_Receive;
    Worker m_Writer;
    Worker m_Report;
    Worker m_Apply;
    Worker m_Sender;
};

}  // namespace korvane
