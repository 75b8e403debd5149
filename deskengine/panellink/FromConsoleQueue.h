#pragma once
// The from-console queue: the panels' messages for the engine, oldest first, in fixed slots
// (nothing is allocated per message). The links' poll threads and Q2Con append.
//
// In DeskEngine the queue is itself the engine's from-console link: the engine's loop reads the
// messages straight from it, in the unframed form ([length][bytes] each), and a poll thread's
// message reaches the engine with one wake of the engine's loop (only when the loop may be
// waiting: the queue was empty) and no thread between. Where the from-console link is another
// device (a remote engine's), the muxer keeps a queue of its own and Con2Q takes from it as many
// messages as fit one write of that link.
//
// A producer that must not run ahead of the engine waits for room; the consumer is woken only
// when it waits. The engine's loop never waits here (it takes with TakeWaiting), and it writes to
// the console on a queue that never waits (CToConsoleQueue), so a producer waiting here for the
// loop never waits, through the loop, on itself.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/panellink/ConsoleMessage.h"

namespace korvane {

class CFromConsoleQueue : public CGenericCommunicationsDevice {
public:
    // One more than a producer that waits for room at 150 lets in, with a slot for every other
    // producer (the 15 links and Q2Con) and for Q2Con's answers that do not wait.
    static constexpr int kSlots = 256;
    // A message as it is read: its length byte, then its bytes.
    static constexpr std::size_t kSlotSize = ConsoleMessage::kMaxLength + 1;

    explicit CFromConsoleQueue(std::string_view name = "FromConsoleQueue");

    int GetCount() const;

    // Appends one message (its first 64 bytes). With maxWaiting 0 or more it first waits while
    // more than that many wait; any append waits while every slot is taken. False, with nothing
    // appended, when stop is set, or the queue is closed or aborted, before there is room.
    bool Push(const std::uint8_t* message, int length, int maxWaiting, const std::atomic<bool>& stop);

    // Waits at most `wait` for a message, then moves the oldest ones into block as
    // [length][bytes]...: as many as fit (block holds at least kSlotSize bytes), or only the
    // first with one. The bytes written; 0 when none came or the queue is closed.
    std::size_t Take(std::span<std::uint8_t> block, bool one, std::chrono::milliseconds wait);

    // Whether a message ends a take: none after it is taken with it.
    using EndsTake = bool (*)(std::span<const std::uint8_t> message);
    // Never waits: moves the oldest messages into block as [length][bytes]..., as many as fit
    // and at most maxMessages, up to and with the first that ends (when given). A reader that
    // takes many messages at once locks the queue once for them, not once a byte read. The
    // bytes written; 0 when none waits or the queue is closed. An aborted queue still hands out
    // what waits, as Read does.
    std::size_t TakeWaiting(std::span<std::uint8_t> block, int maxMessages, EndsTake ends = nullptr);

    // The device: open from construction. Write takes messages in the unframed form
    // ([length][bytes], any number of them) and never waits for room; a length above 64 or a
    // message cut short throws WrongSizedData with nothing of it queued. Read takes bytes of the
    // waiting messages in order, waiting for more without limit; a closed queue throws
    // GenericLinkError, an aborted one LinkReadAborted once nothing waits (as a memory channel). BytesAvailable is the
    // bytes waiting. Close (and Abort) end every wait, now and later; producers append nothing
    // more until Open (ResetAbort).
    int GetHandle() override { return 0; }
    void Open(int argument) override;
    void Close() override;
    bool Abort() override;
    bool ResetAbort() override;
    void Write(const void* data, int length) override;
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    int BytesAvailable() override;

private:
    bool Ended() const { return m_bClosed || m_bAborted; }
    void PopHead();
    // Moves waiting messages into block (the lock held), as Take and TakeWaiting say.
    std::size_t MoveOut(std::span<std::uint8_t> block, int maxMessages, EndsTake ends);

    mutable std::mutex m_Mutex;
    std::condition_variable m_Room;
    std::condition_variable m_Arrived;
    std::array<std::array<std::uint8_t, kSlotSize>, kSlots> m_Slots{};
    int m_nHead = 0;
    int m_nCount = 0;
    std::size_t m_nBytes = 0;         // bytes waiting, less what a read has taken of the head
    std::size_t m_nReadPosition = 0;  // what a read has taken of the head slot
    int m_nRoomWaiters = 0;
    bool m_bConsumerWaiting = false;
    bool m_bClosed = false;
    bool m_bAborted = false;
};

}  // namespace korvane
