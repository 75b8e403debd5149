#pragma once
// The one way MixEngine sends a tag to the PC client (the automation front end): TOPC tags,
// packed by the tag catalogue (common/wire/AutomationTags), handed whole to the sink that the PC link installs. Until a sink is
// installed (the PC link is not there, or a test captures instead) every message is still packed,
// so a layout fault shows at once, and then dropped. Messages never interleave: the sink is
// called under the sender's lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string_view>

#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "common/wire/TagMessage.h"
#include "mixengine/engine/LargeTableSender.h"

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

    CPcSender() = default;
    CPcSender(const CPcSender&) = delete;
    CPcSender& operator=(const CPcSender&) = delete;

    // Where messages go from now on (any thread); an empty sink drops them. connected, when
    // given, says whether a client is there now: while it says no, messages are dropped.
    // present, when given, also notices a client that has just left (a slower look, made by
    // waits for the client such as the large-table sender's).
    void SetSink(Sink sink, std::function<bool()> connected = {}, std::function<bool()> present = {});
    bool HasClient() const;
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
    // to the client that handle names; nothing while handle is 0 or no client is there.
    CLargeTableSender::Result SendLargeTable(std::int32_t handle, std::span<const std::uint8_t> data,
                                             std::int32_t kind, std::int32_t recordSize, CSharedBlockBuffer* buffer);

    std::uint64_t Sent() const { return m_nSent.load(); }
    std::uint64_t Dropped() const { return m_nDropped.load(); }

private:
    bool Deliver(const ByteArray& message);

    mutable std::mutex m_Lock;
    Sink m_Sink;
    std::function<bool()> m_Connected;
    std::function<bool()> m_Present;
    std::atomic<std::uint64_t> m_nSent{0};
    std::atomic<std::uint64_t> m_nDropped{0};
};

}  // namespace korvane
