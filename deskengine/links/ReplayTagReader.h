#pragma once
// Reads and applies one automation frame: asks MixEngine for it (tag 12 with the cycle counter)
// and reads the replay tags that answer until tag 2 ends the frame. Every tag is read by the tag
// catalogue's layout (common/wire/AutomationTags), so the stream stays in step; a tag the
// catalogue gives no layout is taken as a bare number. What is kept of a peer-given count is
// capped (the text of tag 4 at its 94-byte field, tag 94 at 500 values, 110 at 1024, 112 at 132,
// tag 125 at kMaxCalibrationBytes), the rest is read and dropped. A block may be larger than one
// channel holds (MixEngine passes blocks up to kMaxStreamedTagBlockBytes, read in pieces); a
// count below 0 or a block beyond that cannot be followed and ends the frame as a link error,
// after the waiting input is thrown away. A frame has a deadline (kFrameDeadlineMs) besides each read's own time-out.
//
// The replay link is read through a buffer (CLinkReadBuffer): what the link holds is taken in one
// read and the tags are read out of it, so a frame costs a read or two of the link rather than
// one per field. Bytes that came after a frame's end stay for the next read; they are thrown away
// with the rest of the waiting input, and when the link starts a new session (DropInput).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/devices/LinkReadBuffer.h"
#include "deskengine/links/ReplayTagEngine.h"

namespace korvane {

class CGenericCommunicationsDevice;
class CAutomationTagSender;
class CTimecodeReceiver;

class CReplayTagReader {
public:
    static constexpr std::uint64_t kFrameDeadlineMs = 2000;
    // After a frame that failed, no frame is asked for this long: a MixEngine that stopped
    // answering costs the engine one read time-out now and then, not one every pass.
    static constexpr std::uint64_t kFailedFrameBackoffMs = 2000;
    static constexpr std::size_t kMaxTextBytes = 94;
    static constexpr std::size_t kMaxGangClear = 500;
    static constexpr std::size_t kMaxGeneric = 1024;
    static constexpr std::size_t kMaxTrimPaths = 132;
    static constexpr std::size_t kMaxCalibrationBytes = 4096;
    static constexpr std::size_t kMaxCalibrationQueue = 100;
    // What is kept of a text answer (tag 18) while a pass is started; the rest is read and dropped.
    static constexpr std::size_t kMaxTextAnswerBytes = 256;

    // One tag as read: its number, every field in format order (a block's field holds its full
    // length) and the kept bytes of each block.
    struct Fields {
        std::uint8_t tag = 0;
        std::vector<std::int64_t> numbers;
        std::vector<std::vector<std::uint8_t>> blocks;
    };
    struct CalibrationRecord {
        std::int32_t id = 0;
        std::int32_t length = 0;  // as MixEngine gave it
        std::vector<std::uint8_t> data;  // at most kMaxCalibrationBytes of it
    };

    CReplayTagReader(CReplayTagEngine& engine, CAutomationTagSender* sender, CGenericCommunicationsDevice* replay,
                     CTimecodeReceiver* timecode);

    void SetLinks(CAutomationTagSender* sender, CGenericCommunicationsDevice* replay, CTimecodeReceiver* timecode);

    // One frame. False when automation is off, the replay link is not open, or a frame failed
    // less than kFailedFrameBackoffMs ago. Link errors
    // (short reads, time-outs, a stream that cannot be followed) are thrown after the waiting
    // input is thrown away.
    bool Service();
    // The frame's tags from the link until tag 2, without the request.
    void ReadFrame();
    void Reset();

    // One whole tag outside a frame (an answer to a question), read by the catalogue, before the
    // deadline on the suite clock: a read that times out before the tag's first byte is tried
    // again until the deadline has passed, then the read link's time-out is thrown. nullopt for a
    // number without a layout (its arguments are not read). Link errors are thrown.
    std::optional<Fields> ReadReply(std::uint64_t deadline);
    // Throws away whatever input waits on the replay link (after an answer that did not come).
    void DrainReplayLink();
    // Throws away what was read ahead of the link's next read: the link was attached anew.
    void DropInput() { m_Input.Clear(); }
    // How many bytes were read ahead of the link and not yet taken.
    std::size_t HeldBytes() const { return m_Input.Held().size(); }

    // Reads the arguments of one tag (its number already read) by the catalogue; nullopt for a
    // number without a layout, whose arguments are not read.
    std::optional<Fields> ReadArguments(std::uint8_t tag);
    // Applies one tag read; true when the tag is known here (tag 2 ends the frame).
    bool Apply(const Fields& fields);

    // What the engine takes after a frame.
    bool m_bFrameActive = false;
    std::uint8_t m_nCurrentTag = 255;
    bool m_bChanged = false;
    // Flags of tags 66, 67, 68, 90, 93, 94, 95, 96, 102, 110, 112 (indexed by tag number).
    std::array<bool, 126> m_TagFlags{};
    std::uint8_t m_nSnapshotMode = 0;
    std::vector<std::int16_t> m_GangClear;          // tag 94
    std::int16_t m_nCoalesceLeader = -1;             // tag 95
    std::array<std::uint8_t, 3> m_CoalesceFlags{};
    std::uint8_t m_nDeskModeChange = 255;            // tag 101
    std::int32_t m_nGenericKind = 0;                 // tag 110
    std::vector<std::int32_t> m_GenericValues;
    std::vector<std::int32_t> m_TrimPaths;           // tag 112
    std::int16_t m_nTrimOffset = -1;
    std::int16_t m_nTrimKind = 0;
    std::uint8_t m_nTag113Byte = 0;
    std::vector<CalibrationRecord> m_CalibrationQueue;  // tag 125; the engine empties it

    // The flag of one of the tags above, cleared as it is read: the engine serves the tag's
    // request once.
    bool TakeTagFlag(std::size_t tag) { return std::exchange(m_TagFlags.at(tag), false); }
    // What a frame collected for the engine, forgotten once the engine has taken it: every tag
    // flag, the desk change and the queued records.
    void ForgetCollected() {
        m_TagFlags.fill(false);
        m_nDeskModeChange = 255;
        m_CalibrationQueue.clear();
    }

    // Refusals of bad tags so far, for the tests.
    std::uint64_t m_nRefused = 0;

private:
    // ReadArguments into fields of the tag before, whose room is used again; false without a layout.
    bool ReadArgumentsInto(std::uint8_t tag, Fields& fields);
    void ReadExact(std::uint8_t* buffer, std::size_t count);
    void Discard(std::size_t count);
    std::int64_t ReadNumber(char letter);

    CReplayTagEngine& m_Engine;
    CAutomationTagSender* m_pSender;
    CGenericCommunicationsDevice* m_pReplay;
    CLinkReadBuffer m_Input;
    Fields m_Fields;  // the frame's tag being read
    CTimecodeReceiver* m_pTimecode;
    std::uint64_t m_qwDeadline = 0;
    std::uint64_t m_qwQuietUntil = 0;
};

}  // namespace korvane
