#pragma once
// One surface port's network MIDI socket (a NetMidiDatagram member of group 225.0.0.37 on the
// port's UDP port). A receive thread of its own takes each datagram, passes over the ones this
// socket sent itself (its own send address and port, looped back by the network: a bridge's
// own fader moves must never come back as the DAW's), answers the DAW's HUI pings, and queues
// every other message whole as a record [length][bytes] for the port's reader, setting the
// data-ready event after each. Anyone on the group can fill the queue, so it holds at most
// kMaxQueuedRecords: beyond that a message is dropped, counted and logged once per spell. Sends
// go to the group as one datagram each, under the send lock.
//
// Traffic leaves only by the interface of the machine setting "MulticastInterface" (default
// 127.0.0.1: nothing leaves the computer), with a time-to-live of 1.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bridges/core/NetMidiDatagram.h"
#include "bridges/core/NetMidiDialect.h"
#include "bridges/core/NetMidiReceiveRule.h"
#include "bridges/core/QueueOverflow.h"
#include "common/base/FastCriticalSection.h"
#include "common/wire/ByteArray.h"
#include "platform/net/UdpMulticastSocket.h"
#include "platform/sync/Event.h"

namespace korvane {

class CMulticastSocket {
public:
    static constexpr int kNoError = -1;
    // Far above what a DAW sends between two takes of the port's reader.
    static constexpr std::size_t kMaxQueuedRecords = 65536;

    // Builds the members; opens nothing.
    CMulticastSocket();
    // Closes what is open.
    ~CMulticastSocket();
    CMulticastSocket(const CMulticastSocket&) = delete;
    CMulticastSocket& operator=(const CMulticastSocket&) = delete;

    // Joins the group on base UDP port udpPort (the suite's offset is added) by the configured
    // interface, opens the send socket and starts the receive thread. False when joining or the
    // send socket failed: the failing side's error code and text are recorded.
    bool Open(int udpPort);
    // Leaves the group, ends the receive thread and releases both sockets.
    void Close();
    bool IsOpen() const;

    // Another surface's reading of the messages (not owned; set before Open). Without one the
    // socket speaks HUI: every message is queued and pings are answered.
    void SetDialect(const CNetMidiDialect* dialect) { m_pDialect = dialect; }
    // A surface that splits whole datagrams itself (not owned; set before Open): every message
    // it returns is queued, nothing is answered and no ping is counted.
    void SetReceiveRule(CNetMidiReceiveRule* rule) { m_pReceiveRule = rule; }

    // One datagram to the group, never waiting for room; false when it could not go (or the
    // socket is not open). A datagram the open socket could not send now is dropped as one lost
    // on the way would be, counted, and traced at the 1st, 2nd, 4th, 8th ... drop.
    bool Send(std::span<const std::uint8_t> bytes);

    // The records queued so far, oldest first, each [length][message bytes], taken under the
    // receive lock in one hold.
    std::vector<ByteArray> TakeRecords();
    // Guards the receive queue; the port's reader may hold it to keep what it writes in step
    // with the queue. Order with the send lock: receive lock first.
    CFastCriticalSection& GetReceiveLock() { return m_ReceiveLock; }
    // Auto-reset; set after each queued record.
    platform::Event& GetDataReadyEvent() { return m_DataReady; }

    // Handles one received datagram as the receive thread does (split, ping answers, queue);
    // the thread's only step besides the wait, open to tests.
    void OnDatagram(std::span<const std::uint8_t> bytes);

    // HUI pings counted since the watchdog last reset the count; -1 in the seen copy means
    // the watchdog has not looked yet.
    std::atomic<int> m_nPingCount{0};
    std::atomic<int> m_nPingCountSeen{-1};

    int GetReceiveErrorCode() const { return m_nReceiveError; }
    const std::string& GetReceiveErrorText() const { return m_strReceiveError; }
    int GetSendErrorCode() const { return m_nSendError; }
    const std::string& GetSendErrorText() const { return m_strSendError; }
    // Datagrams passed over because this socket sent them.
    std::uint64_t GetOwnDatagramsDropped() const { return m_nOwnDropped.load(); }
    // Messages dropped because the receive queue was full, and the spells of it.
    std::uint64_t GetRecordsDropped() const { return m_ReceiveOverflow.Dropped(); }
    std::uint64_t GetOverflowSpells() const { return m_ReceiveOverflow.Spells(); }
    // Address text and port of the last datagram's sender.
    std::string GetLastSender() const;

private:
    void ReceiveThread();
    // Under the receive lock: one message queued as its record, if the bound lets it.
    void QueueRecordLocked(const ByteArray& message);

    const CNetMidiDialect* m_pDialect = nullptr;
    CNetMidiReceiveRule* m_pReceiveRule = nullptr;
    std::unique_ptr<platform::UdpMulticastSocket> m_pSocket;
    CFastCriticalSection m_ReceiveLock;
    CFastCriticalSection m_SendLock;
    std::vector<ByteArray> m_ReceiveQueue;
    CQueueOverflow m_ReceiveOverflow{"The network MIDI receive queue", kMaxQueuedRecords};
    platform::Event m_DataReady{platform::ResetMode::Auto};
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
    int m_nReceiveError = kNoError;
    std::string m_strReceiveError;
    int m_nSendError = kNoError;
    std::string m_strSendError;
    std::atomic<std::uint64_t> m_nOwnDropped{0};
    std::atomic<std::uint64_t> m_nSendsDropped{0};
    mutable std::mutex m_SenderMutex;
    std::string m_strLastSender;
};

}  // namespace korvane
