/*
 * Plays DeskEngine's side of the automation link over shared memory or TCP. attach() sets m_pRead
 * and, for shared memory, m_pWrite; senders fall back to m_pRead when there is no m_pWrite, so one
 * socket carries both directions. Replies pass from readExact() through readReplayBytes(), which
 * finds where a tag ends, to the decoder and m_Received, while runFrameCounted() stops before
 * decoding. Time limits become deadlines shared by the reads beneath them. Until attach()
 * succeeds, reads fail and sends do nothing.
 */
#include "testkit/automation/AutomationDouble.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/devices/GenericSocketAdaptor.h"
#include "common/devices/OccLink.h"
#include "common/devices/SharedOcclink.h"
#include "platform/net/TcpSocket.h"

namespace korvane::testkit {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kConnectRetry{50};
constexpr std::uint8_t kConnectRequest = 255;

// Rounds up to whole seconds and never gives less than 1: 1500 ms left becomes 2, and a deadline
// already past still becomes 1. A wait given this value can therefore outlast its deadline by up
// to about a second.
int SecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(1, (left + 999) / 1000));
}

}  // namespace

AutomationDouble::AutomationDouble(Options options) : m_Options(options) {}

AutomationDouble::~AutomationDouble() { disconnect(); }

bool AutomationDouble::attached() const { return m_pRead != nullptr && m_pRead->IsOpen(); }

bool AutomationDouble::attach(std::chrono::milliseconds within) {
    const Clock::time_point deadline = Clock::now() + within;
    if (m_Options.transport == Transport::SharedMemory) {
        // Role 1 on both channels, REPLAY_LINK first, as DeskEngine attaches them.
        auto read = std::make_unique<CSharedOcclink>(true, COccLink::kDefaultSize, "REPLAY_LINK");
        auto write = std::make_unique<CSharedOcclink>(true, COccLink::kDefaultSize, "RECORD_LINK");
        read->SetTimeout(SecondsLeft(deadline));
        read->Open(1);
        if (!read->IsOpen()) return false;
        write->SetTimeout(SecondsLeft(deadline));
        write->Open(1);
        if (!write->IsOpen()) return false;
        // The members change only once both channels are open, so a failed attach leaves them as
        // they were and the local devices are destroyed on return.
        m_pRead = std::move(read);
        m_pWrite = std::move(write);
        // Bytes buffered from an earlier attachment would otherwise be read as the start of the
        // new stream.
        m_Input.Clear();
        return true;
    }
    auto socket = std::make_unique<CGenericSocketAdaptor>();
    // One adaptor is reused for all attempts. A limit of zero makes no attempt at all.
    while (Clock::now() < deadline) {
        socket->Connect(kAutomationPort, "127.0.0.1");
        if (socket->IsOpen()) break;
        std::this_thread::sleep_for(kConnectRetry);
    }
    if (!socket->IsOpen()) return false;
    m_pRead = std::move(socket);
    return true;
}

// Device errors are turned into false here, so callers handle a time-out, a closed link and a
// failed device alike.
bool AutomationDouble::readExact(std::uint8_t* into, std::size_t count, Clock::time_point deadline) {
    if (!attached()) return false;
    try {
        if (m_Options.transport == Transport::Tcp) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The cast holds because attach() stores nothing but a CGenericSocketAdaptor in
            // m_pRead when the transport is Tcp.
            const auto connection = static_cast<CGenericSocketAdaptor&>(*m_pRead).GetSocket();
            if (!connection || left.count() <= 0) return false;
            return connection->readExact(std::span<std::uint8_t>(into, count), left).ok();
        }
        // Only a read that waits for the channel needs the time left.
        if (m_Input.Held().size() < count) m_pRead->SetTimeout(SecondsLeft(deadline));
        m_Input.ReadExact(*m_pRead, into, static_cast<std::uint32_t>(count));
        return true;
    } catch (const CGenericCommunicationsDeviceError&) {
        return false;
    }
}

AutomationDouble::ReplayRead::Outcome AutomationDouble::readReplayBytes(const ReadExact& readExact,
                                                                       std::vector<std::uint8_t>& bytes) {
    bytes.resize(1);
    if (!readExact(bytes.data(), 1)) {
        bytes.clear();
        return ReplayRead::Outcome::Ended;
    }
    for (;;) {
        // The measure gives a total counted from the tag byte, so only the difference is read.
        // With 1 byte in hand and a total of 5, four more are fetched and the longer prefix is
        // measured again, until it is complete or refused. An unfinished measure must ask for more
        // than is in hand, or the subtraction below would wrap.
        const TagMeasure measure = AutomationTags::measure(TagDirection::Replay, bytes, kMaxStreamedTagBlockBytes);
        if (measure.state == TagMeasure::State::Refused) return ReplayRead::Outcome::Unreadable;
        if (measure.state == TagMeasure::State::Complete) return ReplayRead::Outcome::Message;
        const std::size_t have = bytes.size();
        bytes.resize(measure.bytes);
        if (!readExact(bytes.data() + have, measure.bytes - have)) {
            // A failed read does not say how much it filled, so the buffer is cut back to the
            // bytes known to have arrived.
            bytes.resize(have);
            return ReplayRead::Outcome::Ended;
        }
    }
}

AutomationDouble::ReplayRead AutomationDouble::readReplayTag(const ReadExact& readExact) {
    std::vector<std::uint8_t> bytes;
    const ReplayRead::Outcome outcome = readReplayBytes(readExact, bytes);
    if (outcome != ReplayRead::Outcome::Message) return {outcome, std::nullopt, bytes.size()};
    WireResult<TagMessage> message = AutomationTags::decode(TagDirection::Replay, bytes, kMaxStreamedTagBlockBytes);
    // A message can measure as whole and still fail to decode; its bytes are off the link by then
    // and are still counted.
    if (!message) return {ReplayRead::Outcome::Unreadable, std::nullopt, bytes.size()};
    return {ReplayRead::Outcome::Message, std::move(message).value(), bytes.size()};
}

std::optional<TagMessage> AutomationDouble::readTag(Clock::time_point deadline) {
    ReplayRead read =
        readReplayTag([&](std::uint8_t* into, std::size_t count) { return readExact(into, count, deadline); });
    // Only unreadable tags are counted; a link that ended or timed out is not. Each decoded tag is
    // copied to m_Received before it is handed on, so received() also holds the replay_endframe
    // that runFrame() leaves out of its result.
    if (read.outcome == ReplayRead::Outcome::Unreadable) ++m_nUnreadable;
    if (read.outcome != ReplayRead::Outcome::Message) return std::nullopt;
    m_Received.push_back(*read.message);
    return std::move(read.message);
}

void AutomationDouble::sendBytes(std::span<const std::uint8_t> bytes) {
    CGenericCommunicationsDevice* device = m_pWrite ? m_pWrite.get() : m_pRead.get();
    // Without an open device the bytes are dropped silently, with no error to the caller.
    if (device == nullptr || !device->IsOpen() || bytes.empty()) return;
    // A shared-memory write holds at most one channel; the reader sees one stream either way.
    for (std::size_t at = 0; at < bytes.size(); at += COccLink::kDefaultSize) {
        const std::size_t piece = std::min<std::size_t>(COccLink::kDefaultSize, bytes.size() - at);
        device->Write(bytes.data() + at, static_cast<int>(piece));
    }
}

void AutomationDouble::send(RecordTag tag, std::initializer_list<TagArg> args) {
    sendBytes(AutomationTags::encode(tag, args).span());
}

bool AutomationDouble::answerConnect(std::chrono::milliseconds within) {
    const Clock::time_point deadline = Clock::now() + within;
    std::uint8_t request = 0;
    // The byte is consumed even when it is not the connect request, so a second call starts with
    // the byte after it.
    if (!readExact(&request, 1, deadline) || request != kConnectRequest) return false;
    const AutomationTag& info = AutomationTags::configInfo(m_Options.consoleType);
    // Console type 8 is sent three flags; the other types also get fourthFlag.
    if (m_Options.consoleType == 8) {
        sendBytes(AutomationTags::encode(info, {int{m_Options.ltcLock}, int{m_Options.spscc}, int{m_Options.split}}).span());
    } else {
        sendBytes(AutomationTags::encode(info, {int{m_Options.ltcLock}, int{m_Options.spscc}, int{m_Options.split},
                                                int{m_Options.fourthFlag}})
                      .span());
    }
    send(RecordTag::autom_generic_command, {2, 0, 0, std::span<const std::uint8_t>()});
    return true;
}

void AutomationDouble::writeStartFrame(std::int32_t phase) {
    // The request goes as DeskEngine's sender writes it, without waiting for MixEngine to take
    // it: the answer is read at once (the next write waits for the request to be taken).
    CGenericCommunicationsDevice* device = m_pWrite ? m_pWrite.get() : m_pRead.get();
    if (device != nullptr && device->IsOpen()) {
        const ByteArray request = AutomationTags::encode(RecordTag::record_startframe, {phase});
        device->WriteAhead(request.data(), static_cast<int>(request.size()));
    }
}

std::optional<std::vector<TagMessage>> AutomationDouble::runFrame(std::int32_t phase, std::chrono::milliseconds within) {
    const Clock::time_point deadline = Clock::now() + within;
    writeStartFrame(phase);
    std::vector<TagMessage> replies;
    for (;;) {
        // The deadline is tested before each tag because a shared-memory read may succeed after
        // it: buffered bytes need no wait, and a wait lasts at least a second. Without the test, a
        // steady stream of replies could hold the frame open past its limit.
        if (Clock::now() >= deadline) return std::nullopt;
        std::optional<TagMessage> tag = readTag(deadline);
        if (!tag) return std::nullopt;
        if (tag->tag() == static_cast<std::uint8_t>(ReplayTag::replay_endframe)) return replies;
        replies.push_back(std::move(*tag));
    }
}

std::optional<std::size_t> AutomationDouble::runFrameCounted(std::int32_t phase, std::chrono::milliseconds within) {
    const Clock::time_point deadline = Clock::now() + within;
    writeStartFrame(phase);
    const ReadExact read = [&](std::uint8_t* into, std::size_t count) { return readExact(into, count, deadline); };
    std::vector<std::uint8_t> bytes;
    // The counter advances only after a tag that is not the end: two replies and then
    // replay_endframe return 2. The buffer is reused from tag to tag, and m_Received is left
    // alone.
    for (std::size_t replies = 0;; ++replies) {
        if (Clock::now() >= deadline) return std::nullopt;
        const ReplayRead::Outcome outcome = readReplayBytes(read, bytes);
        if (outcome == ReplayRead::Outcome::Unreadable) ++m_nUnreadable;
        if (outcome != ReplayRead::Outcome::Message) return std::nullopt;
        if (bytes[0] == static_cast<std::uint8_t>(ReplayTag::replay_endframe)) return replies;
    }
}

std::optional<std::vector<TagMessage>> AutomationDouble::ask(RecordTag tag, std::initializer_list<TagArg> args,
                                                             std::size_t count, std::chrono::milliseconds within) {
    const ByteArray bytes = AutomationTags::encode(tag, args);
    std::atomic<bool> sent{false};
    std::thread writer([&] {
        // An exception leaving a thread function would end the program, so a device error is
        // swallowed and shows up as sent staying false.
        try {
            sendBytes(bytes.span());
            sent = true;
        } catch (const CGenericCommunicationsDeviceError&) {
        }
    });
    const Clock::time_point deadline = Clock::now() + within;
    std::vector<TagMessage> replies;
    while (replies.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        std::optional<TagMessage> reply = left.count() > 0 ? readTag(left) : std::nullopt;
        if (!reply) break;
        replies.push_back(std::move(*reply));
    }
    // The thread uses bytes and sent by reference, so it must finish before they go out of scope.
    // The join has no time limit of its own and can hold the call past the deadline while the
    // write is still waiting.
    writer.join();
    // Enough replies are not sufficient: the write must have completed as well. With a count of 0
    // nothing is read, and a successful send returns an empty list.
    if (!sent || replies.size() < count) return std::nullopt;
    return replies;
}

void AutomationDouble::sendEmptySlotTag(std::uint8_t tag) { sendBytes(std::span<const std::uint8_t>(&tag, 1)); }

void AutomationDouble::sendCutShort(RecordTag tag, std::initializer_list<TagArg> args, std::size_t keep) {
    const ByteArray whole = AutomationTags::encode(tag, args);
    // keep counts from the tag byte: 1 sends the tag alone, 0 sends nothing, and a value beyond
    // the message sends it whole before the link closes.
    sendBytes(whole.span().first(std::min(keep, whole.size())));
    disconnect();
}

void AutomationDouble::disconnectMidFrame(std::int32_t phase) {
    // This takes the ordinary write, not the WriteAhead of writeStartFrame(), so over shared
    // memory the request is taken before the link closes.
    send(RecordTag::record_startframe, {phase});
    disconnect();
}

// The devices are closed but kept, so the pointers stay valid until the next attach() replaces
// them. The destructor calls this again after an explicit disconnect, so Close() has to accept a
// device that is already closed.
void AutomationDouble::disconnect() {
    if (m_pWrite) m_pWrite->Close();
    if (m_pRead) m_pRead->Close();
}

}  // namespace korvane::testkit
