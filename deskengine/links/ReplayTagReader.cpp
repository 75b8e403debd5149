/*
 * Asks MixEngine for frames of automation tags, puts other questions to it, and reads what comes
 * back on the replay link. Both kinds of request wait in m_Asked, and an incoming tag belongs to
 * the entry at its front, so replies must come in the order asked. Service is called once per pass
 * and runs Take, which fills m_Pending, parses one whole tag at a time into m_Fields and lets
 * Dispatch give it to Apply or to the question's handler. Overdue requests go through GiveUpDue
 * and a closed link through Abandon; both tell waiting handlers with a null answer.
 */
#include "deskengine/links/ReplayTagReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/AutomationTags.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/links/AutomationTagSender.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

// How much of a tag's block is kept; the rest is read and dropped.
std::size_t KeptBytes(std::uint8_t tag) {
    switch (tag) {
        case 4: return CReplayTagReader::kMaxTextBytes;
        // These limits count elements, so they are multiplied by the element's size to give bytes.
        case 94: return CReplayTagReader::kMaxGangClear * 2;
        case 110: return CReplayTagReader::kMaxGeneric * 4;
        case 112: return CReplayTagReader::kMaxTrimPaths * 4;
        case 125: return CReplayTagReader::kMaxCalibrationBytes;
        case 18: return CReplayTagReader::kMaxTextAnswerBytes;
        // Larger blocks are refused before this limit is applied, so here the whole block is kept.
        default: return kMaxStreamedTagBlockBytes;
    }
}

// Copies the bytes, as a byte vector need not be aligned for T. Bytes short of a whole element are
// dropped: 7 bytes read as 16-bit values give 3.
template <typename T>
std::vector<T> Values(const std::vector<std::uint8_t>& block) {
    std::vector<T> values(block.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), block.data(), values.size() * sizeof(T));
    return values;
}

// MixEngine's frame-rate codes 0-5 as timecode rate codes.
constexpr std::int32_t kRateOfMixEngineCode[6] = {2, 5, 1, 4, 3, 7};

// The items of a replay tag's layout, worked out once for every tag: a frame asks at each tag.
const std::string& ItemsOf(const AutomationTag& entry) {
    static const std::array<std::string, 256> kItems = [] {
        std::array<std::string, 256> items;
        for (int number = 0; number < 256; ++number) {
            const AutomationTag* tag = AutomationTags::find(TagDirection::Replay, static_cast<std::uint8_t>(number));
            if (tag == nullptr || !tag->hasLayout()) continue;
            try {
                items[static_cast<std::size_t>(number)] = TagMessage::items(tag->format);
            } catch (const std::invalid_argument&) {
                // Left empty: the reader refuses the tag when it comes.
            }
        }
        return items;
    }();
    // The table has an entry for each value a byte can take, so the tag number needs no range
    // check.
    return kItems[entry.number];
}

}  // namespace

// The sender and timecode receiver may be null, as they are tested before use. Without a replay
// link Take leaves before it parses anything.
CReplayTagReader::CReplayTagReader(CReplayTagEngine& engine, CAutomationTagSender* sender,
                                   CGenericCommunicationsDevice* replay, CTimecodeReceiver* timecode)
    : m_Engine(engine), m_pSender(sender), m_pReplay(replay), m_pTimecode(timecode) {}

// Changing just the sender or the timecode receiver keeps the waiting input and the open
// questions.
void CReplayTagReader::SetLinks(CAutomationTagSender* sender, CGenericCommunicationsDevice* replay,
                                CTimecodeReceiver* timecode) {
    // What was read ahead of, and asked on, another link is not this link's.
    if (replay != m_pReplay) DropInput();
    m_pSender = sender;
    m_pReplay = replay;
    m_pTimecode = timecode;
}

// Puts the per-frame results back to their "nothing came" values, such as -1 for the coalesce
// leader and 255 for the desk mode. The calibration queue, the refused count and the unread bytes
// are left alone.
void CReplayTagReader::Reset() {
    m_bFrameActive = true;
    m_TagFlags.fill(false);
    m_bChanged = false;
    m_GangClear.clear();
    m_nTag113Byte = 0;
    m_nCoalesceLeader = -1;
    m_TrimPaths.clear();
    m_nTrimOffset = -1;
    m_nDeskModeChange = 255;
}

// A frame given up on does not count, so a new one can be asked after the back-off although the
// old entry still stands in line for late tags.
bool CReplayTagReader::IsFrameUnderWay() const {
    return std::any_of(m_Asked.begin(), m_Asked.end(), [](const Asked& asked) { return asked.frame && !asked.givenUp; });
}

// Returns true when a frame was asked in this pass, which says nothing about whether tags were
// applied.
bool CReplayTagReader::Service() {
    if (!m_Engine.IsAutomationEnabled()) return false;
    if (m_pReplay == nullptr || !m_pReplay->IsOpen()) {
        Abandon();
        return false;
    }
    // The frame asked a pass before has come by now: it ends before the next is asked, so a
    // frame is asked in every pass.
    Take();
    bool asked = false;
    // The link is tested again because Take may have run handlers or met a closed link since the
    // first test.
    if (m_pReplay->IsOpen() && platform::uptimeMs() >= m_qwQuietUntil && !IsFrameUnderWay() && m_Asked.size() < kMaxAsked) {
        if (m_pSender != nullptr) {
            m_pSender->SendTag(AutomationTags::get(RecordTag::record_startframe), {m_Engine.GetCyclePhase()});
            // The request may wait with the pass's other tags: it goes now, as the frame answers it.
            m_pSender->Flush();
        }
        // Dispatch still applies the tags of a frame that was given up on. While such an entry is
        // in line the flags are therefore kept, or what it has set so far would be lost.
        if (std::none_of(m_Asked.begin(), m_Asked.end(), [](const Asked& a) { return a.frame; })) Reset();
        // A frame has no handler, as Dispatch applies its tags itself; 2 is the tag that ends it.
        m_Asked.push_back({true, platform::uptimeMs() + kFrameDeadlineMs, nullptr, false, 2});
        asked = true;
    }
    Take();
    return asked;
}

// The deadline is an absolute uptime in milliseconds. When the question cannot be asked, the
// handler is called with null before Ask returns; otherwise it is called from a later Take, once
// for each tag, until it returns true. lastTag matters once the question has been given up: it
// marks where the late answer ends.
void CReplayTagReader::Ask(const ByteArray& question, std::uint8_t lastTag, std::uint64_t deadline, Answer answer) {
    if (m_pReplay == nullptr || !m_pReplay->IsOpen() || m_Asked.size() >= kMaxAsked) {
        answer(nullptr);
        return;
    }
    if (m_pSender != nullptr) {
        m_pSender->SendEncoded(question);
        // The question may wait with the pass's other tags: it goes now.
        m_pSender->Flush();
    }
    m_Asked.push_back({false, deadline, std::move(answer), false, lastTag});
}

namespace {
// A tag that has not fully come yet: it is read again, whole, once the rest is there.
struct NotYet {};
}  // namespace

void CReplayTagReader::Fill() {
    if (m_pReplay == nullptr) return;
    // What was taken goes before new bytes come after what waits.
    if (m_nTaken > 0) {
        // Erasing shifts the positions in m_Pending, so m_nReadAt is stale afterwards; Take sets
        // it again from m_nTaken before each tag.
        m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(m_nTaken));
        m_nTaken = 0;
    }
    std::array<std::uint8_t, 4096> piece{};
    // The link may close during a read, so it is tested again before each question about waiting
    // bytes.
    for (int available = m_pReplay->IsOpen() ? m_pReplay->BytesAvailable() : 0; available > 0;
         available = m_pReplay->IsOpen() ? m_pReplay->BytesAvailable() : 0) {
        std::uint32_t got = 0;
        m_pReplay->ReadAvailable(piece.data(), static_cast<std::uint32_t>(std::min<std::size_t>(available, piece.size())), got);
        if (got == 0) break;
        m_Pending.insert(m_Pending.end(), piece.begin(), piece.begin() + got);
        // One block past the largest tag is enough for this look; the rest waits on the link.
        if (m_Pending.size() > kMaxStreamedTagBlockBytes + piece.size()) break;
    }
}

// Overdue requests are given up before anything is read, so an answer that reaches its turn after
// the deadline counts as late even if its bytes were already waiting. A device error is passed on
// to the caller after the clean-up below.
void CReplayTagReader::Take() {
    GiveUpDue(platform::uptimeMs());
    if (m_pReplay == nullptr || !m_pReplay->IsOpen()) {
        Abandon();
        return;
    }
    try {
        Fill();
        // What comes while nothing is asked waits for what is asked next.
        while (HeldBytes() > 0 && !m_Asked.empty()) {
            // m_nReadAt runs ahead on trial and m_nTaken follows once the tag is whole. If a tag
            // needs 3 bytes and 2 are there, NotYet leaves m_nTaken at the tag's first byte, and a
            // later pass reads it from the start.
            m_nReadAt = m_nTaken;
            std::uint8_t tag = 0;
            bool whole = false;
            try {
                ReadExact(&tag, 1);
                whole = ReadArgumentsInto(tag, m_Fields);
            } catch (const NotYet&) {
                break;
            }
            // Moved on before Dispatch, because a callback that changes the link clears m_Pending
            // and sets m_nTaken to 0; a position stored after that would point past the end.
            m_nTaken = m_nReadAt;
            m_nCurrentTag = tag;
            if (!whole) {
                // A number without a layout: its arguments are not read.
                m_Fields.tag = tag;
                // m_Fields is reused and may still hold the tag before, so it is cut down to this
                // number.
                m_Fields.numbers.assign(1, tag);
                m_Fields.blocks.clear();
            }
            Dispatch(m_Fields, whole);
        }
    } catch (const Error&) {
        // After a failed read the start of the next tag is unknown. All waiting bytes are dropped,
        // the open questions are answered with null, and no frame is asked until the back-off has
        // passed.
        DrainReplayLink();
        Abandon();
        m_qwQuietUntil = platform::uptimeMs() + kFailedFrameBackoffMs;
        throw;
    }
}

void CReplayTagReader::Dispatch(const Fields& fields, bool whole) {
    // Needs a request in line; the loop in Take makes sure of that before each tag.
    Asked& first = m_Asked.front();
    if (first.frame) {
        // Set for each tag, so it is false below just when this tag was the end tag 2.
        m_bFrameActive = true;
        // A number without a layout is passed over.
        if (whole) Apply(fields);
        if (!m_bFrameActive) {
            m_Asked.pop_front();
            // The engine is told once at the end of a frame, however many of its tags changed
            // something. The mark is cleared first, so the next frame starts without it.
            if (m_bChanged) {
                m_bChanged = false;
                m_Engine.OnAutomationMessage();
            }
        }
        return;
    }
    // The tags of a late answer are swallowed up to its last one, or they would be taken for the
    // answer to the next question in line.
    if (first.givenUp) {
        if (fields.tag == first.lateEnd) m_Asked.pop_front();
        return;
    }
    // The handler may ask again: the question leaves the line before it is told.
    if (first.answer(&fields)) m_Asked.pop_front();
}

// Giving up has two stages. At its deadline a request is marked and a question's handler gets
// null; the entry then stays for another kLateAnswerMs to absorb a late reply before it is
// removed.
void CReplayTagReader::GiveUpDue(std::uint64_t now) {
    std::vector<Answer> missing;
    for (Asked& asked : m_Asked) {
        if (asked.givenUp || now < asked.deadline) continue;
        asked.givenUp = true;
        if (asked.frame) {
            // A frame that does not come in time: none is asked for a while.
            m_qwQuietUntil = now + kFailedFrameBackoffMs;
            LogIfTracing("A frame from MixEngine did not come in time");
        } else {
            // Handlers are collected here and called after the loop, because one that calls Ask
            // adds to m_Asked, which would invalidate the iterators in use.
            missing.push_back(std::move(asked.answer));
            asked.answer = nullptr;
        }
    }
    std::erase_if(m_Asked, [now](const Asked& asked) { return asked.givenUp && now >= asked.deadline + kLateAnswerMs; });
    for (const Answer& answer : missing) answer(nullptr);
}

void CReplayTagReader::Abandon() {
    std::deque<Asked> asked;
    // The line is emptied before the handlers run, so one that asks again adds to a fresh line and
    // not to the one being walked. Entries already given up had their null answer in GiveUpDue.
    asked.swap(m_Asked);
    for (Asked& entry : asked)
        if (!entry.frame && !entry.givenUp && entry.answer) entry.answer(nullptr);
}

// Clears what was read into memory and leaves the link itself unread, unlike DrainReplayLink.
void CReplayTagReader::DropInput() {
    m_Pending.clear();
    m_nTaken = 0;
    Abandon();
}

void CReplayTagReader::ReadExact(std::uint8_t* buffer, std::size_t count) {
    // An empty vector's data pointer may be null, which memcpy does not allow even for a count of
    // 0.
    if (count == 0) return;
    if (m_Pending.size() - m_nReadAt < count) throw NotYet{};
    std::memcpy(buffer, m_Pending.data() + m_nReadAt, count);
    m_nReadAt += count;
}

// The skipped bytes must have come too: a tag whose block is cut short in memory still waits for
// the whole block, so that the next tag starts at the right byte.
void CReplayTagReader::Discard(std::size_t count) {
    if (m_Pending.size() - m_nReadAt < count) throw NotYet{};
    m_nReadAt += count;
}

// Throws away both the buffered bytes and those the link reports as waiting. Its own device errors
// are swallowed so that Take can pass on the one that brought it here.
void CReplayTagReader::DrainReplayLink() {
    m_Pending.clear();
    m_nTaken = 0;
    if (m_pReplay == nullptr) return;
    try {
        std::array<std::uint8_t, 4096> sink{};
        for (int available = m_pReplay->BytesAvailable(); m_pReplay->IsOpen() && available > 0;
             available = m_pReplay->BytesAvailable()) {
            std::uint32_t got = 0;
            m_pReplay->Read(sink.data(), static_cast<std::uint32_t>(std::min<std::size_t>(available, sink.size())), got);
            // A link that reports bytes but hands over none would otherwise keep this loop going
            // for ever.
            if (got == 0) break;
        }
    } catch (const Error&) {
        // The link failed as well; the caller reports the first failure.
    }
}

// Bytes come back as 0 to 255, while 16-bit and 32-bit items keep their sign: FF FF read as 's' is
// -1. An 'f' is returned as its 32 bits taken as an integer, not converted.
std::int64_t CReplayTagReader::ReadNumber(char letter) {
    std::uint8_t bytes[4] = {};
    switch (letter) {
        case 'b':
            ReadExact(bytes, 1);
            return bytes[0];
        case 's': {
            ReadExact(bytes, 2);
            std::int16_t value;
            std::memcpy(&value, bytes, 2);
            return value;
        }
        default: {  // d, f and D: 32 bits on the link
            ReadExact(bytes, 4);
            std::int32_t value;
            std::memcpy(&value, bytes, 4);
            return value;
        }
    }
}

// Reads the items after the tag's byte in layout order. numbers[i] belongs to letter i, with the
// tag itself at 0 and a block represented by its size in bytes. For letters "bsp", a count of 3 in
// field 1 and a unit of 2, the block has 6 bytes and numbers becomes {tag, 3, 6}. Returns false,
// with nothing read, for a tag without a layout.
bool CReplayTagReader::ReadArgumentsInto(std::uint8_t tag, Fields& fields) {
    const AutomationTag* entry = AutomationTags::find(TagDirection::Replay, tag);
    if (entry == nullptr || !entry->hasLayout()) return false;
    const std::string& letters = ItemsOf(*entry);
    // A layout that does not start with the tag's byte: refused as TagMessage refuses it.
    if (letters.empty()) TagMessage::items(entry->format);
    const auto rules = entry->blockSizes();
    fields.tag = tag;
    fields.numbers.clear();
    fields.numbers.push_back(tag);
    std::size_t blocks = 0;
    std::size_t block = 0;
    for (std::size_t i = 1; i < letters.size(); ++i) {
        if (letters[i] != 'p') {
            fields.numbers.push_back(ReadNumber(letters[i]));
            continue;
        }
        const TagBlockSize& rule = rules[block++];
        std::int64_t size = rule.bytes;
        if (rule.kind == TagBlockSize::Kind::Counted) {
            // The count is looked up among the numbers read so far, so a layout must place it
            // before its block.
            const std::int64_t count = fields.numbers.at(rule.countField);
            // Some layouts use a count of 0 or less to mean no block; for the others a negative
            // count is an error.
            if (count < 1 && rule.emptyWhenNotPositive) {
                size = 0;
            } else if (count < 0) {
                ++m_nRefused;
                LogTwoValues("Replay tag", tag, "negative count", static_cast<std::int32_t>(count));
                // With no usable size the end of the tag cannot be found, so this is raised as a
                // link error and Take drops the input.
                m_pReplay->ThrowError(Error::WrongSizedData);
            } else {
                size = count * rule.unit;
            }
        }
        // Tested before waiting for the bytes: Fill stops reading soon after this limit, so a
        // larger block might never be complete in memory. The comparison is made in 64 bits,
        // before the size is narrowed.
        if (size > static_cast<std::int64_t>(kMaxStreamedTagBlockBytes)) {
            ++m_nRefused;
            LogTwoValues("Replay tag", tag, "block too large", static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX)));
            m_pReplay->ThrowError(Error::DataTooLargeError);
        }
        const auto total = static_cast<std::size_t>(size);
        const std::size_t kept = std::min(total, KeptBytes(tag));
        // A block's vector of the tag before is filled again rather than made anew.
        if (blocks == fields.blocks.size()) fields.blocks.emplace_back();
        std::vector<std::uint8_t>& bytes = fields.blocks[blocks++];
        bytes.resize(kept);
        ReadExact(bytes.data(), kept);
        Discard(total - kept);
        // This is the size sent, not the size kept, so a reader of the fields can tell that a
        // block was cut. It also takes up a position, which the indices of later items must count.
        fields.numbers.push_back(static_cast<std::int64_t>(total));
    }
    // Removes blocks left over from an earlier tag that had more of them.
    fields.blocks.resize(blocks);
    return true;
}

// Acts on one tag of a frame. Some tags go straight to the engine; others leave data in the
// reader, with m_bChanged set so that Dispatch calls OnAutomationMessage at the end of the frame.
// A numbered item or block that the layout did not supply makes at() throw.
bool CReplayTagReader::Apply(const Fields& f) {
    const auto n = [&f](std::size_t i) { return f.numbers.at(i); };
    const auto flag = [this](int tag) {
        m_TagFlags[tag] = true;
        m_bChanged = true;
    };
    switch (f.tag) {
        case 0: {
            const std::vector<std::uint8_t>& b = f.blocks.at(0);
            std::uint32_t address;
            std::int16_t value;
            std::memcpy(&address, b.data(), 4);
            std::memcpy(&value, b.data() + 4, 2);
            m_Engine.SetMixValue(address, value);
            return true;
        }
        case 2:
            m_bFrameActive = false;
            return true;
        case 4: {
            const std::vector<std::uint8_t>& text = f.blocks.at(0);
            // The text ends at its first zero byte or, when there is none, at the end of the
            // block.
            LogMessage(std::string(text.begin(), std::find(text.begin(), text.end(), 0)));
            return true;
        }
        case 19:
            // Path numbers count from 1: path 0 and paths the engine does not have are refused.
            if (n(1) < 1 || n(1) > INT32_MAX || !m_Engine.SetPathFlag(static_cast<std::int32_t>(n(1) - 1))) {
                ++m_nRefused;
                LogValue("Replay path flag refused:", static_cast<std::int32_t>(std::clamp<std::int64_t>(n(1), INT32_MIN, INT32_MAX)));
            }
            return true;
        case 38: {
            const auto code = static_cast<std::int32_t>(n(1));
            m_Engine.SetFrameRateCode(code);
            // The engine gets the code even when it is out of range, but just 0 to 5 may index the
            // table: code 4 sets rate 3.
            if (code >= 0 && code <= 5 && m_pTimecode != nullptr) m_pTimecode->SetRate(kRateOfMixEngineCode[code]);
            LogValue("New Frame Rate from Bravik:", code);
            return true;
        }
        // These tags are passed on through their flag alone; no argument is stored.
        case 66: case 67: case 68: case 96: case 102:
            flag(f.tag);
            return true;
        case 74:
            m_Engine.SetFunctionKeysEnabled(static_cast<std::uint8_t>(n(1)));
            return true;
        case 85:
            LogMessage("requested calibration");
            return true;
        case 90: {
            const auto run = n(1);
            // Another value is ignored altogether: neither the engine nor the timecode receiver is
            // told and no flag is set.
            if ((run == 0 || run == 1) && m_Engine.IsAutomationEnabled()) {
                m_Engine.SetMixEngineRun(static_cast<std::uint8_t>(run));
                if (m_pTimecode != nullptr) m_pTimecode->SetFollow(run == 1);
                flag(90);
            }
            return true;
        }
        case 92:
            m_Engine.SetGangMapFromPc(static_cast<std::int32_t>(n(1)), Values<std::int16_t>(f.blocks.at(0)));
            return true;
        case 93:
            m_nSnapshotMode = static_cast<std::uint8_t>(n(1));
            flag(93);
            return true;
        case 94:
            m_GangClear = Values<std::int16_t>(f.blocks.at(0));
            flag(94);
            return true;
        case 95:
            m_nCoalesceLeader = static_cast<std::int16_t>(n(1));
            m_CoalesceFlags = {static_cast<std::uint8_t>(n(2)), static_cast<std::uint8_t>(n(3)),
                               static_cast<std::uint8_t>(n(4))};
            flag(95);
            return true;
        case 97: case 107: case 117:
            // Marks the frame as changed without setting a tag flag.
            m_bChanged = true;
            return true;
        case 101:
            m_nDeskModeChange = static_cast<std::uint8_t>(n(1));
            m_bChanged = true;
            return true;
        case 110: {
            m_nGenericKind = static_cast<std::int32_t>(n(1));
            m_GenericValues = Values<std::int32_t>(f.blocks.at(0));
            if (m_nGenericKind == 1) {
                // An empty list or a first value of 0 or less counts as 0. The flag is set just
                // when the engine reports a change, so a repeated state causes no message.
                const std::int32_t state = !m_GenericValues.empty() && m_GenericValues[0] > 0 ? 1 : 0;
                if (m_Engine.SetFilingState(state)) {
                    LogValue("Bravik Filing;", state);
                    flag(110);
                }
            } else if (m_nGenericKind != 0 && m_nGenericKind != 2 && m_nGenericKind != -1) {
                LogValue("UNKNOWN Generic Command;", m_nGenericKind);
            }
            return true;
        }
        case 112:
            m_TrimPaths = Values<std::int32_t>(f.blocks.at(0));
            m_nTrimOffset = static_cast<std::int16_t>(n(3));
            m_nTrimKind = static_cast<std::int16_t>(n(4));
            flag(112);
            return true;
        case 113:
            m_Engine.SetFunctionKey(static_cast<std::uint8_t>(n(1)));
            m_nTag113Byte = static_cast<std::uint8_t>(n(2));
            m_bChanged = true;
            return true;
        case 114: {
            const auto path = static_cast<std::int32_t>(n(1));
            const auto kind = static_cast<std::int32_t>(n(2));
            // Paths are 0 to the path count - 1.
            if (path >= 0 && path < m_Engine.GetPathCount() && (kind == 0 || kind == 1)) {
                m_Engine.SendPathState(path, kind, static_cast<std::uint8_t>(n(3)));
            } else {
                ++m_nRefused;
                LogTwoValues("INconstID TS;", path, "Proc;", kind);
            }
            return true;
        }
        case 125:
            // When the queue is full the new block is dropped and the older ones stay; the frame
            // is then not marked as changed on its account.
            if (m_CalibrationQueue.size() < kMaxCalibrationQueue) {
                m_CalibrationQueue.push_back(
                    {static_cast<std::int32_t>(n(1)), static_cast<std::int32_t>(n(2)), f.blocks.at(0)});
                m_bChanged = true;
            }
            return true;
        default:
            // Read by its layout and not acted on.
            return false;
    }
}

}  // namespace korvane
