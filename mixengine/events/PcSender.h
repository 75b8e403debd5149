#pragma once
// The one way MixEngine sends a tag to the PC client (the automation front end): TOPC tags,
// packed by the tag catalogue (common/wire/AutomationTags), handed whole to the sink that the PC link installs. Until a sink is
// installed (the PC link is not there, or a test captures instead) every message is still packed,
// so a layout fault shows at once, and then dropped. Messages never interleave: the sink is
// called under the sender's lock.
//
// A large table that goes through the shared block buffer waits for the client to take each of
// its pieces: it is sent by a thread of the sender's own ("MixEngPcTables"), so the engine that
// asked for it goes on at once. Until the table is done, every message sent after it waits behind
// it and follows it in order; a new client (SetSink) gives up the table and what waits.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "common/wire/TagMessage.h"
#include "mixengine/events/LargeTableSender.h"

namespace korvane {

class CSharedBlockBuffer;


class CPcSender {
public:
    static constexpr int kTagCount = 74;
    using Sink = std::function<void(std::span<const std::uint8_t> message)>;

    // The tag's entry in the tag catalogue (format nullptr: named, never sent).
    static const AutomationTag& Info(TopcTag tag);
    // The message's bytes. A tag never sent, or arguments that do not fit its format, throw
    // std::invalid_argument (a fault of the sending code).
    static ByteArray Pack(TopcTag tag, std::initializer_list<TagArg> args);
    static ByteArray Pack(TopcTag tag, std::span<const TagArg> args);

    // At most this many bytes of messages wait behind a table; more are dropped.
    static constexpr std::size_t kQueueLimit = std::size_t{32} << 20;

    CPcSender() = default;
    ~CPcSender();  // StopTables()
    CPcSender(const CPcSender&) = delete;
    CPcSender& operator=(const CPcSender&) = delete;

    // Where messages go from now on (any thread); an empty sink drops them. connected, when
    // given, says whether a client is there now: while it says no, messages are dropped.
    // present, when given, also notices a client that has just left (a slower look, made by
    // waits for the client such as the large-table sender's).
    void SetSink(Sink sink, std::function<bool()> connected = {}, std::function<bool()> present = {});
    bool HasClient() const;
    // Which client the sink serves: a new number with every SetSink, so what a client set up
    // (its watches) can end with it.
    std::uint64_t ClientNumber() const;
    bool ClientPresent() const;

    // Packs the tag and hands it to the sink; false when it was dropped.
    bool Send(TopcTag tag, std::initializer_list<TagArg> args);
    bool Send(TopcTag tag, std::span<const TagArg> args);

    // The one-tag senders.
    bool SendShutdownOk(std::int32_t handle);
    bool SendTime(std::int32_t handle, std::int32_t frame, bool running);
    bool SendMixStats(std::int32_t handle, std::int32_t length, std::int32_t free, std::int32_t capacity,
                      std::uint8_t running, std::span<const std::uint8_t> pathStats);
    bool SendSafetyNets(std::int32_t handle, std::int32_t punchIn, std::int32_t punchOut, bool on);
    bool SendBlockTransfer(std::int32_t handle, std::uint8_t value);
    bool SendAutomationRunOk(std::int32_t handle, std::uint8_t state);
    bool SendGangMapSentOk(std::int32_t handle);

    // A large table as ACS_auto_data (inline or through the block buffer, CLargeTableSender)
    // to the client that handle names; nothing while handle is 0 or no client is there. Through
    // the buffer the table is copied and Queued for the table thread.
    CLargeTableSender::Result SendLargeTable(std::int32_t handle, std::span<const std::uint8_t> data,
                                             std::int32_t kind, std::int32_t recordSize, CSharedBlockBuffer* buffer);
    // Ends the table thread (a table under way is given up within the large-table sender's drop
    // poll) and drops what waits; the next table starts it again. Before the block buffer goes.
    void StopTables();

    std::uint64_t Sent() const { return m_nSent.load(); }
    std::uint64_t Dropped() const { return m_nDropped.load(); }

private:
    // A message or a table waiting behind a table under way.
    struct Queued {
        std::vector<std::uint8_t> bytes;  // the message, or the table's copy
        bool isTable = false;
        std::int32_t handle = 0;
        std::int32_t kind = 0;
        std::int32_t recordSize = 0;
        CSharedBlockBuffer* buffer = nullptr;
    };
    friend class PcTableJob;

    bool Deliver(const ByteArray& message);
    // Under m_Lock: whether a client is there to send to.
    bool ConnectedLocked() const;
    // Under m_Lock: behind what waits; false (dropped) beyond kQueueLimit.
    bool QueueLocked(Queued item);
    void TableThread();
    // From the table thread, for the table under way: straight to the sink, unless the client
    // has changed since the table was queued.
    bool SendForTable(std::uint64_t client, const ByteArray& message);
    bool TableClientPresent(std::uint64_t client) const;

    mutable std::mutex m_Lock;
    Sink m_Sink;
    std::function<bool()> m_Connected;
    std::function<bool()> m_Present;
    std::atomic<std::uint64_t> m_nSent{0};
    std::atomic<std::uint64_t> m_nDropped{0};

    std::condition_variable m_QueueWork;
    std::deque<Queued> m_Queue;
    std::size_t m_nQueuedBytes = 0;
    bool m_bTableBusy = false;
    bool m_bStopTables = false;
    bool m_bQueueFullTold = false;
    std::uint64_t m_nClient = 0;  // counts the sinks set, so a table knows when its client went
    std::thread m_TableThread;
};

}  // namespace korvane
