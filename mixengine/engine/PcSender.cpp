/*
 * Turns TOPC tags into bytes and hands them to the installed sink, counting each message as sent
 * or dropped. The one-tag senders go through Send, which packs first and then calls Deliver, the
 * one place that touches the sink. A large table takes a longer way: CLargeTableSender cuts it up
 * and calls back through TableClient into the same Send. One mutex guards the sink and both client
 * checks, and is held while they run, so none of them may call back into the sender.
 */
#include "mixengine/engine/PcSender.h"

#include <stdexcept>
#include <string>

namespace korvane {

namespace {

// The large-table sender's view of this sender.
class TableClient : public PcTableClient {
public:
    TableClient(CPcSender& sender, std::int32_t handle) : m_Sender(sender), m_nHandle(handle) {}
    std::int32_t Handle() const override { return m_nHandle; }
    // Uses the check that includes m_Present, so a client that has just left is noticed between
    // parts.
    bool Connected() const override { return m_Sender.ClientPresent(); }
    void SendAutoData(std::int32_t handle, std::int32_t kind, std::int32_t length, std::int32_t part,
                      std::int32_t parts, std::int32_t partLength, std::span<const std::uint8_t> bytes) override {
        // Send's result goes no further here; a dropped part shows only in the dropped count.
        m_Sender.Send(TopcTag::ACS_auto_data, {handle, kind, length, part, parts, partLength, bytes});
    }

private:
    CPcSender& m_Sender;
    std::int32_t m_nHandle;
};

}  // namespace

const AutomationTag& CPcSender::Info(TopcTag tag) { return AutomationTags::get(tag); }

ByteArray CPcSender::Pack(TopcTag tag, std::initializer_list<TagArg> args) {
    return Pack(tag, std::span<const TagArg>(args.begin(), args.size()));
}

ByteArray CPcSender::Pack(TopcTag tag, std::span<const TagArg> args) { return AutomationTags::encode(Info(tag), args); }

void CPcSender::SetSink(Sink sink, std::function<bool()> connected, std::function<bool()> present) {
    // All three are exchanged under one lock, so no message meets a new sink with an old client
    // check.
    std::lock_guard lock(m_Lock);
    m_Sink = std::move(sink);
    m_Connected = std::move(connected);
    m_Present = std::move(present);
}

bool CPcSender::ClientPresent() const {
    std::lock_guard lock(m_Lock);
    // An empty check counts as yes. With a sink, no m_Connected and an m_Present that says no,
    // this is false while HasClient is true.
    return m_Sink && (!m_Connected || m_Connected()) && (!m_Present || m_Present());
}

bool CPcSender::HasClient() const {
    std::lock_guard lock(m_Lock);
    return m_Sink && (!m_Connected || m_Connected());
}

bool CPcSender::Deliver(const ByteArray& message) {
    std::lock_guard lock(m_Lock);
    // Checked under the same lock as the sink call, so the sink cannot be replaced in between.
    if (!m_Sink || (m_Connected && !m_Connected())) {
        ++m_nDropped;
        return false;
    }
    m_Sink(message.span());
    ++m_nSent;
    // True means handed to the sink, which returns nothing, not that the client received it.
    return true;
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
    // No lock is held here: each part locks for itself in Deliver, so tags from other threads can
    // go out between two parts.
    TableClient client(*this, handle);
    return CLargeTableSender(client, buffer).SendLargeTable(data, kind, recordSize);
}

}  // namespace korvane
