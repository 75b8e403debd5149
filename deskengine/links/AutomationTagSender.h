#pragma once
// Writes tag messages for MixEngine on the automation write link, each whole under the sender's
// lock, so tags of several threads never interleave.
//
// The engine holds its tags for the length of each loop pass (Hold, Release). While held, a tag
// that finds MixEngine still taking the block before it (a memory channel, where each block
// waits for its reader) waits here, and the tags waiting go out together, in one block, as soon
// as MixEngine has taken that one, or at the pass's end: a pass's record tags cost MixEngine a
// wake-up per block rather than one per tag, and the engine waits for MixEngine at most once a
// pass. Order and bytes stay as sent. A link that writes without waiting (TCP) takes each tag at
// once, as it does outside a hold. Before the engine waits for an answer, Flush sends what waits.
//
// With a peer time given, the tags go to a writer of the connection's own (CPeerWriter), so the
// engine never waits on a MixEngine that stops reading; the writer gathers what waits while
// MixEngine takes a block, so a pass's tags still cost a wake-up per block. Over TCP (a
// CKorvaneSocketAdaptor link) MixEngine has the peer time for each piece of what waits for it; on
// a memory channel (a COccLink) the channel's own time-out, for each block. Then it is dropped
// (logged, the connection or the channel closed, so the engine sees the link gone) and every tag
// after that throws GenericLinkError, as a failed write does. A connection made anew, or a
// channel attached anew, gets a writer anew: nothing that waited for the session before reaches
// it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "common/wire/AutomationTags.h"

namespace korvane {

class CGenericCommunicationsDevice;
class CPeerWriter;

class CAutomationTagSender {
public:
    // The most that waits before it goes out whatever MixEngine is doing (well inside a channel).
    static constexpr std::size_t kMaxWaitingBytes = 0x10000;

    // greeted says whether MixEngine has greeted the engine; null (a test's sender) sends at once.
    // peerTime: over TCP, how long MixEngine may take over a piece of what waits for it; given,
    // a memory channel is written through a writer too (see above). Without it the link's own
    // write is used.
    CAutomationTagSender(const std::atomic<bool>* greeted, CGenericCommunicationsDevice* writeLink,
                         std::optional<std::chrono::milliseconds> peerTime = std::nullopt);
    ~CAutomationTagSender();
    CAutomationTagSender(const CAutomationTagSender&) = delete;
    CAutomationTagSender& operator=(const CAutomationTagSender&) = delete;

    // Packs the tag by its catalogue layout (the arguments after the tag number) and writes it.
    // A link that does not exist or is not open drops the tag; failures of an open link's write
    // are thrown as CGenericCommunicationsDeviceError.
    void SendTag(const AutomationTag& tag, std::initializer_list<TagArg> args);
    // One tag message already packed (AutomationTags::encode), written the same way.
    void SendEncoded(const ByteArray& message);

    // Holds the tags sent until Release; holds nest.
    void Hold();
    // Ends a hold; the outermost sends what waits. A link error is thrown, the tags dropped.
    void Release();
    // Sends what waits now (the hold goes on). A link error is thrown, the tags dropped.
    void Flush();

private:
    // Writes what waits as one block, without waiting for MixEngine to take it (the link's next
    // write waits for that). Dropped when the link went.
    void WriteWaiting();
    bool CanSend() const;
    // Under the link's write lock: the bytes to the link (ahead: its WriteAhead), then its Flush.
    void Put(std::span<const std::uint8_t> bytes, bool ahead);
    // The bytes to the connection's writer; GenericLinkError when it has dropped MixEngine.
    void Post(CPeerWriter& writer, std::span<const std::uint8_t> bytes);
    // The writer of the link's connection or channel session, made when that is new; null where
    // the link's own write is used.
    std::shared_ptr<CPeerWriter> Writer();

    // Tags wait for the greeting of MixEngine; null (a test's sender) sends at once.
    const std::atomic<bool>* m_pGreeted;
    CGenericCommunicationsDevice* m_pLink;
    int m_nHolds = 0;
    std::vector<std::uint8_t> m_Waiting;
    std::vector<std::uint8_t> m_Writing;
    const std::optional<std::chrono::milliseconds> m_PeerTime;
    std::shared_ptr<CPeerWriter> m_pWriter;
    // The sender's own state, never the link's write lock: a memory channel's writer holds that
    // while MixEngine takes its block.
    std::mutex m_Lock;
};

}  // namespace korvane
