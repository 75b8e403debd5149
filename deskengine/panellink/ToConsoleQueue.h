#pragma once
// The to-console queue: DeskEngine's to-console link. The engine's threads (the loop, the work
// pass, the panel refresh) and the front panel write the panels' messages on it; Q2Con reads them,
// oldest first, and routes each to the serial link of its panel.
//
// A write never waits. It takes the queue's lock only to copy its messages into free slots (the
// reader holds the lock as briefly, to copy one out), so an engine thread goes on at once whatever
// the lines do: the thread that waits for a line's room is Q2Con, the muxer's own. The queue holds
// kSlots messages, far more than the engine sends between two looks at IsToConsoleSaturated (the
// muxer reports the console saturated once more than 150 wait here); a message that finds every
// slot taken is dropped and counted, and the reader writes the drops to the log (ReportDrops), so
// that no engine thread waits on the log either.
//
// WriteTaken is the write of the one writer that must wait: the firmware exchanges, on the
// firmware window's worker (never a real-time thread of the engine). Q2Con takes a message only
// once it is done with the one before, and a firmware message is done when it has gone to its
// board and the board's replies were read (seconds, when a board is silent). The exchange starts
// its reply time-out when its write returns, so that write must return only once Q2Con has taken
// the message: written without waiting, a message queued behind a busy exchange would still wait
// in the queue while its reply time-out ran out.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/panellink/ConsoleMessage.h"

namespace korvane {

class CToConsoleQueue : public CGenericCommunicationsDevice {
public:
    // Over 27 times the 150 waiting messages at which the muxer holds DeskScreen's messages back.
    static constexpr int kSlots = 4096;
    // A message as it is written and read: its length byte, then its bytes.
    static constexpr std::size_t kSlotSize = ConsoleMessage::kMaxLength + 1;

    explicit CToConsoleQueue(std::string_view name = "ToConsoleQueue");

    int GetCount() const;
    // The messages dropped on a full queue since it was made.
    std::uint64_t GetDropped() const { return m_nDropped.load(); }
    // Logs the messages dropped since the last report, if any (the reader calls it).
    void ReportDrops();

    // The device: open from construction. Write takes messages in the unframed form
    // ([length][bytes], any number of them) and never waits; a length above 64 or a message cut
    // short throws WrongSizedData with nothing of it queued; a message for which no slot is free
    // is dropped and counted. A closed queue throws GenericLinkError, an aborted one
    // LinkReadAborted, with nothing queued. Read takes bytes of the waiting messages in order,
    // waiting for more without limit; a closed queue throws GenericLinkError, an aborted one
    // LinkReadAborted once nothing waits. BytesAvailable is the bytes waiting. Close and Abort end
    // the reader's wait; Open and ResetAbort make the queue usable again.
    int GetHandle() override { return 0; }
    void Open(int argument) override;
    void Close() override;
    bool Abort() override;
    bool ResetAbort() override;
    void Write(const void* data, int length) override;
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    int BytesAvailable() override;

    // Write for a thread that may wait (the firmware exchanges alone): the same messages, checked
    // as Write checks them, but a message that finds every slot taken waits for room instead of
    // being dropped, and the call returns once the reader has taken the last of them whole.
    // Close and Abort end the wait (GenericLinkError, LinkReadAborted); messages queued before
    // stay queued.
    void WriteTaken(const void* data, int length);

private:
    // The length of a valid block of unframed messages; throws WrongSizedData for a bad one.
    static std::size_t CheckedLength(const void* data, int length);
    // Throws for a closed or aborted queue (the lock held).
    void ThrowIfEnded();
    // Copies one message into the next free slot and wakes the reader (the lock held, a slot free).
    void Push(const std::uint8_t* message, std::size_t size);

    mutable std::mutex m_Mutex;
    std::condition_variable m_Arrived;
    // Wakes WriteTaken's writers as the reader frees slots (notified only while one waits).
    std::condition_variable m_Taken;
    std::vector<std::array<std::uint8_t, kSlotSize>> m_Slots;
    int m_nHead = 0;
    int m_nCount = 0;
    std::size_t m_nBytes = 0;         // bytes waiting, less what a read has taken of the head
    std::size_t m_nReadPosition = 0;  // what a read has taken of the head slot
    bool m_bReaderWaiting = false;
    std::uint64_t m_nQueuedTotal = 0;  // messages ever queued
    std::uint64_t m_nTakenTotal = 0;   // messages ever taken whole by the reader
    int m_nTakenWaiters = 0;
    bool m_bClosed = false;
    bool m_bAborted = false;
    std::atomic<std::uint64_t> m_nDropped{0};
    std::uint64_t m_nDropsReported = 0;  // the reader's alone
};

}  // namespace korvane
