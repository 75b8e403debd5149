/*
 * Sends packed tags to the client's sink, either at once on the caller's thread or later from a
 * queue emptied by a thread that starts on demand. Deliver writes straight through only while no
 * table is under way and nothing waits; otherwise it copies the message behind them, which keeps
 * the order of sending. One mutex guards the sink, the queue and the flags and is held during each
 * sink call, so the sink and the two presence callbacks must not call back into the sender. The
 * client number ties a table under way to the sink it began with.
 */
#include "mixengine/events/PcSender.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "common/base/DebugPrint.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {

// The large-table sender's view of this sender.
class TableClient : public PcTableClient {
public:
    TableClient(CPcSender& sender, std::int32_t handle) : m_Sender(sender), m_nHandle(handle) {}
    std::int32_t Handle() const override { return m_nHandle; }
    bool Connected() const override { return m_Sender.ClientPresent(); }
    void SendAutoData(std::int32_t handle, std::int32_t kind, std::int32_t length, std::int32_t part,
                      std::int32_t parts, std::int32_t partLength, std::span<const std::uint8_t> bytes) override {
        // Goes through Send, so these pieces join the queue when another table is under way. Send
        // and ClientPresent both take m_Lock, so a TableClient must be used without it.
        m_Sender.Send(TopcTag::ACS_auto_data, {handle, kind, length, part, parts, partLength, bytes});
    }

private:
    CPcSender& m_Sender;
    std::int32_t m_nHandle;
};

}  // namespace

// The table thread's view of the sender for the table under way: its messages go straight to the
// sink (what waits in the queue came after it), and its client is the one it was queued for.
class PcTableJob : public PcTableClient {
public:
    PcTableJob(CPcSender& sender, std::int32_t handle, std::uint64_t client)
        : m_Sender(sender), m_nHandle(handle), m_nClient(client) {}
    std::int32_t Handle() const override { return m_nHandle; }
    bool Connected() const override { return m_Sender.TableClientPresent(m_nClient); }
    void SendAutoData(std::int32_t handle, std::int32_t kind, std::int32_t length, std::int32_t part,
                      std::int32_t parts, std::int32_t partLength, std::span<const std::uint8_t> bytes) override {
        // The result of SendForTable is not passed on; a client that has gone shows in
        // Connected().
        m_Sender.SendForTable(m_nClient, CPcSender::Pack(TopcTag::ACS_auto_data,
                                                         {handle, kind, length, part, parts, partLength, bytes}));
    }

private:
    CPcSender& m_Sender;
    std::int32_t m_nHandle;
    std::uint64_t m_nClient;
};

CPcSender::~CPcSender() { StopTables(); }

const AutomationTag& CPcSender::Info(TopcTag tag) { return AutomationTags::get(tag); }

ByteArray CPcSender::Pack(TopcTag tag, std::initializer_list<TagArg> args) {
    return Pack(tag, std::span<const TagArg>(args.begin(), args.size()));
}

ByteArray CPcSender::Pack(TopcTag tag, std::span<const TagArg> args) { return AutomationTags::encode(Info(tag), args); }

void CPcSender::SetSink(Sink sink, std::function<bool()> connected, std::function<bool()> present) {
    std::lock_guard lock(m_Lock);
    m_Sink = std::move(sink);
    m_Connected = std::move(connected);
    m_Present = std::move(present);
    // What waited was meant for the client before: the next one never sees it.
    ++m_nClient;
    // Discards only what waits. A table under way has already left the queue; its pieces are
    // refused because its number, say 3, no longer matches the new 4.
    m_nDropped += m_Queue.size();
    m_Queue.clear();
    m_nQueuedBytes = 0;
    m_bQueueFullTold = false;
}

bool CPcSender::ConnectedLocked() const { return m_Sink && (!m_Connected || m_Connected()); }

bool CPcSender::ClientPresent() const {
    std::lock_guard lock(m_Lock);
    return m_Sink && (!m_Connected || m_Connected()) && (!m_Present || m_Present());
}

std::uint64_t CPcSender::ClientNumber() const {
    std::lock_guard lock(m_Lock);
    return m_nClient;
}

bool CPcSender::HasClient() const {
    std::lock_guard lock(m_Lock);
    return m_Sink && (!m_Connected || m_Connected());
}

// True means sent or merely queued. m_nSent grows only when the sink gets the bytes, so a queued
// message can still end up counted in m_nDropped.
bool CPcSender::Deliver(const ByteArray& message) {
    std::lock_guard lock(m_Lock);
    if (!ConnectedLocked()) {
        ++m_nDropped;
        return false;
    }
    // The queue test alone is not enough: a table under way has been popped, so the queue can be
    // empty while its pieces are still going out, and a message sent now would land between them.
    if (m_bTableBusy || !m_Queue.empty()) {
        const std::span<const std::uint8_t> bytes = message.span();
        return QueueLocked({.bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    m_Sink(message.span());
    ++m_nSent;
    return true;
}

bool CPcSender::QueueLocked(Queued item) {
    // While StopTables waits for the old thread, m_TableThread is already empty; accepting an item
    // here would start a second thread that nobody joins before the flag is cleared.
    if (m_bStopTables) {
        ++m_nDropped;
        return false;
    }
    // Counts only waiting bytes, not the table under way. The limit is 33554432: with 33554000
    // waiting, 432 more bytes fit and 433 are dropped.
    if (m_nQueuedBytes + item.bytes.size() > kQueueLimit) {
        ++m_nDropped;
        // exchange yields the old flag, so the text is printed once for each sink; SetSink clears
        // the flag.
        if (!std::exchange(m_bQueueFullTold, true))
            DebugPrint("PC sender: %zu bytes wait behind a table the client does not take: dropping\n",
                       m_nQueuedBytes);
        return false;
    }
    m_nQueuedBytes += item.bytes.size();
    m_Queue.push_back(std::move(item));
    if (!m_TableThread.joinable()) m_TableThread = std::thread(&CPcSender::TableThread, this);
    m_QueueWork.notify_one();
    return true;
}

bool CPcSender::SendForTable(std::uint64_t client, const ByteArray& message) {
    std::lock_guard lock(m_Lock);
    // The number is compared and the sink called under one lock, so SetSink cannot put another
    // client in between.
    if (client != m_nClient || !ConnectedLocked()) {
        ++m_nDropped;
        return false;
    }
    m_Sink(message.span());
    ++m_nSent;
    return true;
}

bool CPcSender::TableClientPresent(std::uint64_t client) const {
    std::lock_guard lock(m_Lock);
    // The stop flag counts as an absent client, so a table waiting for its pieces to be taken
    // gives up and StopTables can join the thread.
    return !m_bStopTables && client == m_nClient && ConnectedLocked() && (!m_Present || m_Present());
}

void CPcSender::TableThread() {
    platform::Thread::setCurrentName("MixEngPcTables");
    std::unique_lock lock(m_Lock);
    for (;;) {
        m_QueueWork.wait(lock, [&] { return m_bStopTables || !m_Queue.empty(); });
        if (m_bStopTables) return;
        Queued item = std::move(m_Queue.front());
        m_Queue.pop_front();
        m_nQueuedBytes -= item.bytes.size();
        if (!item.isTable) {
            if (ConnectedLocked()) {
                m_Sink(item.bytes);
                ++m_nSent;
            } else {
                ++m_nDropped;
            }
            continue;
        }
        // The wait for the client's pieces is made without the lock: the engine's messages queue
        // behind the table meanwhile.
        m_bTableBusy = true;
        // m_nClient is read before the lock is released. It is still the number the table was
        // queued under, since SetSink empties the queue whenever it changes the number.
        PcTableJob job(*this, item.handle, m_nClient);
        lock.unlock();
        const CLargeTableSender::Result result =
            CLargeTableSender(job, item.buffer).SendLargeTable(item.bytes, item.kind, item.recordSize);
        if (result != CLargeTableSender::Result::Sent)
            DebugPrint("PC sender: table %d was not taken whole by the client\n", item.kind);
        lock.lock();
        m_bTableBusy = false;
    }
}

void CPcSender::StopTables() {
    std::thread thread;
    {
        std::lock_guard lock(m_Lock);
        m_bStopTables = true;
        m_QueueWork.notify_all();
        // Moving the thread out lets the join below run without m_Lock, which the table thread
        // needs to finish, and leaves m_TableThread free for a later start by QueueLocked.
        thread = std::move(m_TableThread);
    }
    if (thread.joinable()) thread.join();
    std::lock_guard lock(m_Lock);
    m_nDropped += m_Queue.size();
    m_Queue.clear();
    m_nQueuedBytes = 0;
    // Cleared only after the join: earlier, the thread could miss the flag, go back to waiting and
    // never end.
    m_bStopTables = false;
}

bool CPcSender::Send(TopcTag tag, std::initializer_list<TagArg> args) { return Deliver(Pack(tag, args)); }

bool CPcSender::Send(TopcTag tag, std::span<const TagArg> args) { return Deliver(Pack(tag, args)); }

bool CPcSender::SendShutdownOk(std::int32_t handle) { return Send(TopcTag::ACS_shutdown_ok, {handle}); }

bool CPcSender::SendTime(std::int32_t handle, std::int32_t frame, bool running) {
    return Send(TopcTag::ACS_time, {handle, frame, std::uint8_t{running ? std::uint8_t{1} : std::uint8_t{0}}});
}

bool CPcSender::SendMixStats(std::int32_t handle, std::int32_t length, std::int32_t free, std::int32_t capacity,
                             std::uint8_t running, std::span<const std::uint8_t> pathStats) {
    return Send(TopcTag::ACS_mix_stats, {handle, length, free, capacity, running, pathStats});
}

bool CPcSender::SendSafetyNets(std::int32_t handle, std::int32_t punchIn, std::int32_t punchOut, bool on) {
    return Send(TopcTag::ACS_safety_nets, {handle, punchIn, punchOut, std::uint8_t{on ? std::uint8_t{1} : std::uint8_t{0}}});
}

bool CPcSender::SendBlockTransfer(std::int32_t handle, std::uint8_t value) {
    return Send(TopcTag::ACS_block_transfer, {handle, value});
}

bool CPcSender::SendAutomationRunOk(std::int32_t handle, std::uint8_t state) {
    return Send(TopcTag::ACS_automation_run_ok, {handle, state});
}

bool CPcSender::SendGangMapSentOk(std::int32_t handle) { return Send(TopcTag::ACS_gang_map_sent_ok, {handle}); }

CLargeTableSender::Result CPcSender::SendLargeTable(std::int32_t handle, std::span<const std::uint8_t> data,
                                                    std::int32_t kind, std::int32_t recordSize,
                                                    CSharedBlockBuffer* buffer) {
    if (CLargeTableSender::GoesThroughBuffer(buffer, data.size(), recordSize)) {
        std::lock_guard lock(m_Lock);
        // Presence is checked under the same lock that queues the table, so the table belongs to
        // the client just seen.
        if (handle == 0 || !ConnectedLocked() || (m_Present && !m_Present())) return CLargeTableSender::Result::NoClient;
        if (!QueueLocked({.bytes = std::vector<std::uint8_t>(data.begin(), data.end()),
                          .isTable = true,
                          .handle = handle,
                          .kind = kind,
                          .recordSize = recordSize,
                          .buffer = buffer}))
            return CLargeTableSender::Result::NoClient;
        return CLargeTableSender::Result::Queued;
    }
    TableClient client(*this, handle);
    // Runs on the caller's thread and reads data in place, so no copy is made on this path.
    return CLargeTableSender(client, buffer).SendLargeTable(data, kind, recordSize);
}

}  // namespace korvane
