#pragma once
// MixEngine's replay stream as the engine reads it: the frames (tag 12 with the cycle counter,
// answered by replay tags until tag 2 ends the frame) and the answers to its questions. Nothing
// here waits for MixEngine: what was asked is kept in the order it went out (one frame at a time,
// the questions around it), what has come on the link is taken when the engine looks (Take, and
// Service once per work pass) and each whole tag goes to what it answers: a frame's tags are
// applied, a question's answer goes to its handler. A tag that is not whole yet waits for the
// rest. Every tag is read by the tag catalogue's layout (common/wire/AutomationTags), so the
// stream stays in step; a tag the catalogue gives no layout is taken as a bare number. What is
// kept of a peer-given count is capped (the text of tag 4 at its 94-byte field, tag 94 at 500
// values, 110 at 1024, 112 at 132, tag 125 at kMaxCalibrationBytes), the rest is read and
// dropped. A block may be larger than one channel holds (MixEngine passes blocks up to
// kMaxStreamedTagBlockBytes); a count below 0 or a block beyond that cannot be followed and is
// thrown as a link error, after the waiting input is thrown away.
//
// What was asked and not answered by its deadline (a frame's kFrameDeadlineMs, a question's own)
// is told as missing (a question's handler gets no answer) and stays in line: its answer, should
// it come late, is taken and passed over (a late frame's tags are applied as they come), so the
// answers after it still go to their own questions; it leaves the line kLateAnswerMs after its
// deadline. A new link session, or a link that is no longer open, ends everything asked as
// missing.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/wire/ByteArray.h"
#include "deskengine/links/ReplayTagEngine.h"

namespace korvane {

class CGenericCommunicationsDevice;
class CAutomationTagSender;
class CTimecodeReceiver;

class CReplayTagReader {
public:
    static constexpr std::uint64_t kFrameDeadlineMs = 2000;
    // After a frame that failed, no frame is asked for this long.
    static constexpr std::uint64_t kFailedFrameBackoffMs = 2000;
    // What waits for an answer at most; beyond, a question is told missing at once and no frame
    // is asked for.
    static constexpr std::size_t kMaxAsked = 1024;
    // How long after its deadline a given-up question still waits for its late answer: the
    // link's own time for MixEngine, after which a MixEngine that takes nothing is dropped. An
    // answer later than that is not told apart from the next ones.
    static constexpr std::uint64_t kLateAnswerMs = 10000;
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

    // A question's handler: given each whole tag that comes while the question is the first in
    // line, true once the question is answered (other tags are passed over); given nullptr when
    // no answer came by the deadline or the link went.
    using Answer = std::function<bool(const Fields* reply)>;

    CReplayTagReader(CReplayTagEngine& engine, CAutomationTagSender* sender, CGenericCommunicationsDevice* replay,
                     CTimecodeReceiver* timecode);

    // A link other than the one before starts afresh: what was asked on the other is missing.
    void SetLinks(CAutomationTagSender* sender, CGenericCommunicationsDevice* replay, CTimecodeReceiver* timecode);

    // Once per work pass: takes what has come, asks for the next frame when none is under way
    // (not while automation is off, the replay link is not open, or within kFailedFrameBackoffMs
    // of a frame that failed), then takes what has come since. True when a frame was asked for. Link errors (a stream that
    // cannot be followed) are thrown after the waiting input is thrown away.
    bool Service();
    // Takes what has come on the replay link, without waiting, and gives up what is past its
    // deadline. Link errors as Service's.
    void Take();
    void Reset();

    // Sends the question and keeps its handler in line for the answer, due by the deadline (suite
    // clock); lastTag is the tag that ends MixEngine's answer (taken and passed over when it comes
    // after the question was given up). Without an open link, or with kMaxAsked waiting, the
    // handler is told missing at once.
    void Ask(const ByteArray& question, std::uint8_t lastTag, std::uint64_t deadline, Answer answer);
    // Whether a frame has been asked for and has neither ended nor been given up.
    bool IsFrameUnderWay() const;
    // How many questions and frames wait for their answers (given-up ones included).
    std::size_t AskedCount() const { return m_Asked.size(); }
    // Ends everything asked as missing and forgets what was read ahead: the link was attached
    // anew or went.
    void DropInput();
    // Throws away whatever input waits on the replay link (after a stream that cannot be followed).
    void DrainReplayLink();
    // How many bytes were read ahead of the link and not yet taken.
    std::size_t HeldBytes() const { return m_Pending.size() - m_nTaken; }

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
    struct Asked {
        bool frame = false;
        std::uint64_t deadline = 0;
        Answer answer;             // none for a frame
        bool givenUp = false;      // told missing; its late answer is passed over
        std::uint8_t lateEnd = 0;  // the tag that ends a given-up question's answer
    };
    // ReadArguments into fields of the tag before, whose room is used again; false without a layout.
    bool ReadArgumentsInto(std::uint8_t tag, Fields& fields);
    // From what came; a tag not whole yet throws NotYet.
    void ReadExact(std::uint8_t* buffer, std::size_t count);
    void Discard(std::size_t count);
    std::int64_t ReadNumber(char letter);
    // Brings what the link holds now into m_Pending, without waiting.
    void Fill();
    // One tag to what is first in line (whole: read by its layout, else a bare number).
    void Dispatch(const Fields& fields, bool whole);
    void GiveUpDue(std::uint64_t now);
    // Ends everything asked as missing.
    void Abandon();

    CReplayTagEngine& m_Engine;
    CAutomationTagSender* m_pSender;
    CGenericCommunicationsDevice* m_pReplay;
    // What came on the link; from m_nTaken on not yet taken.
    std::vector<std::uint8_t> m_Pending;
    std::size_t m_nTaken = 0;
    std::size_t m_nReadAt = 0;  // where the tag being read stands
    Fields m_Fields;            // the tag being read
    CTimecodeReceiver* m_pTimecode;
    std::deque<Asked> m_Asked;
    std::uint64_t m_qwQuietUntil = 0;
};

}  // namespace korvane
