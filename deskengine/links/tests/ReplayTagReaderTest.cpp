/*
 * Drives CReplayTagReader through scripted links and checks what reaches the engine, the record
 * link and the reader's own fields. Test cases put encoded tags or raw bytes into the replay
 * link's input, then call Service(), which takes what has come and asks for a new frame when it
 * may, or Take(), which only takes. Requests and questions leave through CAutomationTagSender on
 * the record link, so that link's output shows what was asked. A frame runs from its request to
 * its end tag, and later cases cover frames that come in pieces, come late or are read ahead.
 * Questions put with Ask() are answered from the same stream, so their order against frames
 * matters.
 */
#include "deskengine/links/ReplayTagReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/tests/ScriptedDevice.h"
#include "common/wire/AutomationTags.h"
#include "deskengine/links/AutomationTagSender.h"
#include "platform/system/Clock.h"
#include "testkit/deskengine/engine/ReplayTagEngineLog.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Code = CGenericCommunicationsDeviceError;
using testkit::thrownCode;

// The replay link: scripted input, with what waits counted, and a clock that a slow peer moves.
class ReplayDevice : public testsupport::ScriptedDevice {
public:
    // Counts the whole unread input, so bytes a test appends between two passes look like bytes
    // that have just arrived.
    int BytesAvailable() override { return static_cast<int>(input.size()); }
    // The count of reads lets a test prove that tags were served from bytes the reader already
    // held rather than from the link.
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        if (time != nullptr) time->clock().advance(std::chrono::milliseconds(msPerRead));
        ++reads;
        ScriptedDevice::Read(buffer, length, got);
    }
    // Appends the encoded tag behind what already waits, so successive calls build one continuous
    // stream in call order, with nothing between the tags.
    void Add(ReplayTag tag, std::initializer_list<TagArg> args) {
        const ByteArray bytes = AutomationTags::encode(tag, args);
        input.insert(input.end(), bytes.span().begin(), bytes.span().end());
    }
    // Puts bytes in unencoded, for what the encoder would not produce: a tag cut short, or a bare
    // number.
    void AddBytes(std::initializer_list<std::uint8_t> bytes) { input.insert(input.end(), bytes); }
    testkit::ManualTime* time = nullptr;
    int msPerRead = 0;
    int reads = 0;
};

std::vector<std::uint8_t> Block(std::size_t size, std::uint8_t fill = 0x41) { return std::vector<std::uint8_t>(size, fill); }

// Holds an engine log, both links open, and a reader wired to them. Members are built in the order
// declared and destroyed in reverse, so the reader must stay last: it keeps using the engine,
// sender and link named before it.
class ReplayTagReaderTest : public testing::Test {
protected:
    ReplayTagReaderTest() {
        record.Open(0);
        replay.Open(0);
        // The phase is the argument of each frame request, so the request expected on the record
        // link is tag 12 followed by 2.
        engine.phase = 2;
        // With ten paths, tag 114 accepts paths 0 to 9 and refuses 10.
        engine.pathCount = 10;
        // Tag 19 is bounded by this smaller table instead: its paths count from 1, so path 5 is
        // already refused although the engine has ten paths.
        engine.pathFlags = 4;
    }
    ReplayDevice record;
    ReplayDevice replay;
    testkit::ReplayTagEngineLog engine;
    CAutomationTagSender sender{nullptr, &record};
    CReplayTagReader reader{engine, &sender, &replay, nullptr};
};

TEST_F(ReplayTagReaderTest, AFrameIsAskedForAndItsTagsApplied) {
    // Both numbers are little-endian: bytes 0x10, 0x20 give 0x2010, which is the 8208 in the
    // expected call, and 0xFE, 0xFF give 0xFFFE, which is -2 as a signed 16-bit value.
    const std::uint8_t value[6] = {0x10, 0x20, 0, 0, 0xFE, 0xFF};  // address 0x2010, value -2
    replay.Add(ReplayTag::replay_event, {std::span<const std::uint8_t>(value)});
    // Path 3 counts from 1, so the engine is called with index 2.
    replay.Add(ReplayTag::autom_display_console_modes, {3, 7});
    replay.Add(ReplayTag::autom_from_pc_frame_rate, {1, 0, 0, 0});
    replay.Add(ReplayTag::autom_automation_run_ok, {1});
    replay.Add(ReplayTag::autom_from_pc_request_gang_maps, {5});
    replay.Add(ReplayTag::autom_from_pc_enable_function_keys, {1});
    // The two arguments part ways: 9 goes to the engine as the function key, while 4 stays in the
    // reader as m_nTag113Byte.
    replay.Add(ReplayTag::auto_from_pc_TW_state, {9, 4});
    replay.Add(ReplayTag::replay_endframe, {});
    replay.Add(ReplayTag::replay_endframe, {});  // the next frame's
    EXPECT_TRUE(reader.Service());
    // One tag byte, then the phase as a four-byte little-endian number: five bytes a request, a
    // size later tests count on.
    EXPECT_EQ(record.output, (std::vector<std::uint8_t>{12, 2, 0, 0, 0}));
    // Calls come in the order of the tags, and OnAutomationMessage comes once, after the last of
    // them, however many tags the frame had.
    EXPECT_EQ(engine.Effects(), (std::vector<std::string>{"SetMixValue(8208,-2)", "SetPathFlag(2)", "SetFrameRateCode(1)",
                                                           "SetMixEngineRun(1)", "SetFunctionKeysEnabled(1)",
                                                           "SetFunctionKey(9)", "OnAutomationMessage()"}));
    EXPECT_TRUE(reader.m_TagFlags[90]);
    EXPECT_TRUE(reader.m_TagFlags[93]);
    EXPECT_EQ(reader.m_nSnapshotMode, 5);
    EXPECT_EQ(reader.m_nTag113Byte, 4);
    // The second end tag may sit in the link or already be in the reader's buffer, so only the sum
    // of both is fixed. One byte left means the reader stopped at the first end tag.
    EXPECT_EQ(replay.input.size() + reader.HeldBytes(), 1u) << "only this frame is taken";
}

// Service() still returns true here, because a request went out; the result says nothing about
// whether tags were applied.
TEST_F(ReplayTagReaderTest, AnEmptyFrameCallsNoHandler) {
    replay.Add(ReplayTag::replay_endframe, {});
    EXPECT_TRUE(reader.Service());
    EXPECT_EQ(engine.Effects(), std::vector<std::string>{});
}

// Automation switched off and a closed replay link each stop the pass before the request, so the
// peer is never asked for a frame that could not be read.
TEST_F(ReplayTagReaderTest, NothingIsReadWithoutAutomationOrAnOpenLink) {
    engine.enabled = false;
    EXPECT_FALSE(reader.Service());
    engine.enabled = true;
    replay.Close();
    EXPECT_FALSE(reader.Service());
    EXPECT_TRUE(record.output.empty());
    EXPECT_TRUE(engine.Calls().empty());
}

// Tag 19 numbers its paths from 1 and tag 114 from 0, so the edges differ: 0 is refused for the
// first but 9 is the last good path for the second. A refused tag is still read whole, and the
// frame goes on to its end tag.
TEST_F(ReplayTagReaderTest, PathsOutsideTheEngineAreRefused) {
    const struct {
        const char* what;
        ReplayTag tag;
        std::vector<std::int64_t> args;
        std::vector<std::string> effects;
    } cases[] = {
        {"tag 19 path 1 is index 0", ReplayTag::autom_display_console_modes, {1, 0}, {"SetPathFlag(0)"}},
        {"tag 19 path 0", ReplayTag::autom_display_console_modes, {0, 0}, {}},
        {"tag 19 path beyond the table", ReplayTag::autom_display_console_modes, {5, 0}, {}},
        {"tag 19 negative path", ReplayTag::autom_display_console_modes, {-3, 0}, {}},
        {"tag 114 last path", ReplayTag::autom_from_pc_set_trim_select, {9, 1, 3}, {"SendPathState(9,1,3)"}},
        {"tag 114 path equal to the count", ReplayTag::autom_from_pc_set_trim_select, {10, 0, 1}, {}},
        {"tag 114 negative path", ReplayTag::autom_from_pc_set_trim_select, {-1, 0, 1}, {}},
        {"tag 114 kind 2", ReplayTag::autom_from_pc_set_trim_select, {0, 2, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.Clear();
        // The reader is shared by all cases and its count keeps growing, so each case compares
        // against the value before it.
        const std::uint64_t refused = reader.m_nRefused;
        std::vector<TagArg> args(c.args.begin(), c.args.end());
        // The number of arguments varies from case to case, so the tag is encoded from a span
        // rather than from a fixed list.
        const ByteArray bytes = AutomationTags::encode(AutomationTags::get(c.tag), std::span<const TagArg>(args));
        replay.input.assign(bytes.span().begin(), bytes.span().end());
        replay.Add(ReplayTag::replay_endframe, {});
        ASSERT_TRUE(reader.Service());
        EXPECT_EQ(engine.Effects(), c.effects);
        // A refusal raises the count by exactly one and an accepted tag leaves it alone, so a case
        // without effects cannot pass by being silently ignored.
        EXPECT_EQ(reader.m_nRefused - refused, c.effects.empty() ? 1u : 0u);
    }
}

// Each block is longer than what the reader keeps of it. The surplus must still be consumed, or
// its bytes would be taken for tags; the function key tag behind the blocks proves that the stream
// is in step.
TEST_F(ReplayTagReaderTest, PeerGivenLengthsAreCappedAndTheStreamStaysInStep) {
    testkit::ScopedSuite suite;
    testkit::EventLogCapture log;
    std::vector<std::uint8_t> text = Block(200, 'x');
    replay.Add(ReplayTag::replay_debug, {200, std::span<const std::uint8_t>(text)});
    // The count sent is 600 entries, and each entry takes two bytes, hence 1200 bytes of data.
    const std::vector<std::uint8_t> gangs = Block(600 * 2, 1);
    replay.Add(ReplayTag::autom_from_pc_gang_clear, {600, std::span<const std::uint8_t>(gangs)});
    const std::vector<std::uint8_t> calibration = Block(10000, 7);
    replay.Add(ReplayTag::replay_generic_record, {42, 10000, std::span<const std::uint8_t>(calibration)});
    replay.Add(ReplayTag::autom_from_pc_enable_function_keys, {3});
    replay.Add(ReplayTag::replay_endframe, {});
    ASSERT_TRUE(reader.Service());
    EXPECT_EQ(engine.Effects(), (std::vector<std::string>{"SetFunctionKeysEnabled(3)", "OnAutomationMessage()"}));
    EXPECT_EQ(reader.m_GangClear.size(), CReplayTagReader::kMaxGangClear);
    EXPECT_TRUE(replay.input.empty());
    // Needed because the check inside the loop runs only for a matching entry; without it a log
    // with no such text would pass.
    bool logged = false;
    for (const auto& entry : log.entries())
        if (entry.text.find(std::string(94, 'x')) != std::string::npos) {
            logged = true;
            // A search for 94 characters also succeeds in a longer run, so the absence of 95 is
            // what shows that the text of 200 was cut at 94.
            EXPECT_EQ(entry.text.find(std::string(95, 'x')), std::string::npos);
        }
    EXPECT_TRUE(logged);
}

// MixEngine passes the PC client's blocks on whole, up to 64 MB: a block larger than a channel
// holds is read in pieces, what is kept of it kept, and the tags after it are read in step.
TEST_F(ReplayTagReaderTest, BlocksLargerThanAChannelAreReadWhole) {
    const std::size_t megabyte = std::size_t{1} << 20;
    std::vector<std::uint8_t> data(megabyte);
    // Neighbouring bytes differ, as i * 7 is cut to one byte: 36 gives 252 and 37 gives 3. A piece
    // joined one byte off would therefore show in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    replay.Add(ReplayTag::replay_generic_record, {5, static_cast<std::int32_t>(megabyte), std::span<const std::uint8_t>(data)});
    replay.Add(ReplayTag::autom_from_pc_enable_function_keys, {4});
    replay.Add(ReplayTag::replay_endframe, {});
    ASSERT_TRUE(reader.Service());
    ASSERT_EQ(reader.m_CalibrationQueue.size(), 1u);
    // The length keeps the number the peer sent, 1048576, even though the data kept beside it is
    // cut to kMaxCalibrationBytes.
    EXPECT_EQ(reader.m_CalibrationQueue[0].length, static_cast<std::int32_t>(megabyte));
    EXPECT_EQ(reader.m_CalibrationQueue[0].data,
              std::vector<std::uint8_t>(data.begin(), data.begin() + CReplayTagReader::kMaxCalibrationBytes));
    EXPECT_EQ(engine.Effects(), (std::vector<std::string>{"SetFunctionKeysEnabled(4)", "OnAutomationMessage()"}));
    EXPECT_TRUE(replay.input.empty());
    // Shortening a block is not a refusal, so the count stays at zero.
    EXPECT_EQ(reader.m_nRefused, 0u);
}

// The 101 records have ids 0 to 100. The queue keeps the first ones and drops the newcomer, so
// index 99 holds id 99 and record 100 is lost without an exception, its bytes still consumed.
TEST_F(ReplayTagReaderTest, CalibrationRecordsQueueUpToAHundred) {
    engine.Clear();
    const std::vector<std::uint8_t> data = Block(5000, 3);
    for (int i = 0; i < 101; ++i)
        replay.Add(ReplayTag::replay_generic_record, {i, 5000, std::span<const std::uint8_t>(data)});
    replay.Add(ReplayTag::replay_endframe, {});
    ASSERT_NO_THROW(reader.Service());
    ASSERT_EQ(reader.m_CalibrationQueue.size(), CReplayTagReader::kMaxCalibrationQueue);
    EXPECT_EQ(reader.m_CalibrationQueue[99].id, 99);
    EXPECT_EQ(reader.m_CalibrationQueue[0].length, 5000);
    EXPECT_EQ(reader.m_CalibrationQueue[0].data.size(), CReplayTagReader::kMaxCalibrationBytes);
    EXPECT_TRUE(replay.input.empty());
}

// A filing state reaches the engine only when it differs from the last one taken, whether the
// repeat comes in the same frame or in a later one.
TEST_F(ReplayTagReaderTest, FilingStateAndGenericCommands) {
    const std::int32_t on[1] = {1};
    // The count in the command is in four-byte numbers, so a count of 1 goes with these 4 bytes.
    const std::span<const std::uint8_t> onBytes(reinterpret_cast<const std::uint8_t*>(on), 4);
    replay.Add(ReplayTag::autom_from_pc_generic_command, {1, 1, onBytes});
    replay.Add(ReplayTag::autom_from_pc_generic_command, {1, 1, onBytes});  // unchanged: no flag
    replay.Add(ReplayTag::autom_from_pc_generic_command, {7, 0, std::span<const std::uint8_t>()});
    replay.Add(ReplayTag::replay_endframe, {});
    ASSERT_TRUE(reader.Service());
    EXPECT_EQ(engine.Effects(), (std::vector<std::string>{"SetFilingState(1)", "OnAutomationMessage()"}));
    // A command of kind 7 makes no engine call, but its kind is kept in the reader.
    EXPECT_EQ(reader.m_nGenericKind, 7);

    engine.Clear();
    replay.Add(ReplayTag::autom_from_pc_generic_command, {1, 1, onBytes});
    replay.Add(ReplayTag::replay_endframe, {});
    ASSERT_TRUE(reader.Service());
    EXPECT_EQ(engine.Effects(), std::vector<std::string>{}) << "the same state again changes nothing";
    EXPECT_FALSE(reader.m_TagFlags[110]);
}

TEST_F(ReplayTagReaderTest, NumbersWithoutALayoutAreSkippedWithoutArguments) {
    // Each number is a single byte with nothing behind it. If the reader took arguments for 9, it
    // would swallow 11 and 12 and lose the tag that follows.
    replay.AddBytes({9, 11, 12});  // autom_validate, autom_store_chan, autom_restore_chan
    replay.Add(ReplayTag::autom_from_pc_enable_function_keys, {2});
    replay.Add(ReplayTag::replay_endframe, {});
    ASSERT_TRUE(reader.Service());
    EXPECT_EQ(engine.Effects(), (std::vector<std::string>{"SetFunctionKeysEnabled(2)"}));
}

// Once a count cannot be followed, the start of the next tag is unknown, so the reader throws,
// discards everything waiting and ends the frame. The first case sends a count of -1; the second
// sends 0x04000001, which is 67108865, one more than 64 MB.
TEST_F(ReplayTagReaderTest, CountsThatCannotBeFollowedEndTheFrameAndDropWhatWaits) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int code;
    } cases[] = {
        {"negative count", {94, 0xFF, 0xFF, 0xFF, 0xFF, 2}, Code::WrongSizedData},
        {"beyond the largest block", {125, 1, 0, 0, 0, 0x01, 0x00, 0x00, 0x04, 2}, Code::DataTooLargeError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        replay.input.assign(c.bytes.begin(), c.bytes.end());
        engine.Clear();
        // A new reader for each case keeps the failed frame of the one before from affecting
        // whether this one asks for a frame.
        CReplayTagReader fresh(engine, &sender, &replay, nullptr);
        EXPECT_EQ(thrownCode([&] { fresh.Service(); }), c.code);
        EXPECT_TRUE(replay.input.empty()) << "what waited is thrown away";
        EXPECT_EQ(fresh.HeldBytes(), 0u);
        EXPECT_FALSE(fresh.IsFrameUnderWay());
    }
}

// MixEngine's frame comes over later passes: what came is applied, a tag cut short waits for its
// rest, and the frame ends when its tag 2 comes; no new frame is asked for meanwhile.
TEST_F(ReplayTagReaderTest, AFrameThatComesInPiecesIsTakenAsItComesAndNothingWaitsForIt) {
    // Nothing waits yet, so this pass only sends the request and leaves the frame open.
    ASSERT_TRUE(reader.Service());
    EXPECT_TRUE(reader.IsFrameUnderWay());
    record.output.clear();
    replay.Add(ReplayTag::autom_from_pc_enable_function_keys, {1});
    const ByteArray flag = AutomationTags::encode(ReplayTag::autom_display_console_modes, {1, 0});
    replay.AddBytes({flag.span()[0], flag.span()[1]});  // a tag cut short
    // False means that no request was sent, not that nothing was done: the complete tag is applied
    // in this same pass.
    EXPECT_FALSE(reader.Service()) << "no frame asked while one is under way";
    EXPECT_TRUE(record.output.empty());
    EXPECT_EQ(engine.Effects(), (std::vector<std::string>{"SetFunctionKeysEnabled(1)"}));
    EXPECT_EQ(reader.HeldBytes(), 2u);
    replay.input.insert(replay.input.end(), flag.span().begin() + 2, flag.span().end());
    replay.Add(ReplayTag::replay_endframe, {});
    // Take() is enough to finish the frame from the held two bytes and the rest, and it sends no
    // request of its own.
    reader.Take();
    EXPECT_EQ(engine.Effects(), (std::vector<std::string>{"SetFunctionKeysEnabled(1)", "SetPathFlag(0)"}));
    EXPECT_FALSE(reader.IsFrameUnderWay());
    EXPECT_TRUE(reader.Service()) << "the next frame is asked for";
}

// MixEngine answers a frame between two work passes: the next pass applies it and asks for the
// next frame, so a frame goes out in every pass.
TEST_F(ReplayTagReaderTest, AFrameAnsweredBetweenPassesIsTakenAndTheNextAskedInTheSamePass) {
    ASSERT_TRUE(reader.Service());
    // Each pass must take the waiting answer before it decides about a request. In the other order
    // the old frame would still be under way and only every second pass could ask.
    for (int pass = 0; pass < 3; ++pass) {
        replay.Add(ReplayTag::autom_from_pc_enable_function_keys, {pass});
        replay.Add(ReplayTag::replay_endframe, {});
        record.output.clear();
        EXPECT_TRUE(reader.Service()) << "pass " << pass;
        EXPECT_EQ(record.output.size(), 5u) << "one request a pass";
        EXPECT_EQ(engine.Effects().back(), "SetFunctionKeysEnabled(" + std::to_string(pass) + ")");
    }
}

TEST_F(ReplayTagReaderTest, AFrameThatDoesNotComeInTimeIsGivenUpAndNoneIsAskedForAWhile) {
    // The manual clock is in place before the first request, so the deadline and the pause
    // afterwards run out only where the test advances it.
    testkit::ManualTime time(5000);
    ASSERT_TRUE(reader.Service());
    // The frame is given up on reaching the deadline, not only after passing it.
    time.clock().advance(std::chrono::milliseconds(CReplayTagReader::kFrameDeadlineMs));
    reader.Take();
    EXPECT_FALSE(reader.IsFrameUnderWay());
    record.output.clear();
    // One millisecond short of the pause, Service() still declines; the single millisecond added
    // further down is what lets the next request out.
    time.clock().advance(std::chrono::milliseconds(CReplayTagReader::kFailedFrameBackoffMs - 1));
    EXPECT_FALSE(reader.Service());
    EXPECT_TRUE(record.output.empty());
    // The late frame still comes first and is taken in step; the answer after it is the question's.
    std::vector<int> answers;
    // The pause holds back frames only, so a question may be asked during it. The callback gets
    // null when no answer will come, recorded here as -1.
    reader.Ask(AutomationTags::encode(RecordTag::autom_read_mode, {1, 0, 0}), 6, platform::uptimeMs() + 1000,
               [&](const CReplayTagReader::Fields* reply) {
                   answers.push_back(reply != nullptr ? reply->tag : -1);
                   return true;
               });
    time.clock().advance(std::chrono::milliseconds(1));
    replay.Add(ReplayTag::autom_from_pc_enable_function_keys, {3});
    replay.Add(ReplayTag::replay_endframe, {});
    replay.Add(ReplayTag::autom_curr_mode, {2, 0});
    EXPECT_TRUE(reader.Service());
    // Tags of the abandoned frame are still applied when they come late. Its end tag also marks
    // where the answer to the question begins.
    EXPECT_EQ(engine.Effects(), (std::vector<std::string>{"SetFunctionKeysEnabled(3)"}));
    EXPECT_EQ(answers, std::vector<int>{static_cast<int>(ReplayTag::autom_curr_mode)});
    // The output was cleared after the failure, so it holds the question and exactly one new
    // request of 5 bytes.
    EXPECT_EQ(record.output.size(), 5u + AutomationTags::encode(RecordTag::autom_read_mode, {1, 0, 0}).size());
}

TEST_F(ReplayTagReaderTest, ALinkThatIsNoLongerOpenEndsWhatWasAskedAsMissing) {
    int missing = 0;
    for (int i = 0; i < 2; ++i)
        reader.Ask(AutomationTags::encode(RecordTag::autom_read_meta_mode, {i, 0, 0}), 36, platform::uptimeMs() + 1000,
                   [&](const CReplayTagReader::Fields* reply) {
                       missing += reply == nullptr ? 1 : 0;
                       return true;
                   });
    EXPECT_EQ(reader.AskedCount(), 2u);
    replay.Close();
    // Questions already asked are ended when the reader next looks at the link, each with one null
    // reply, and none stays in the list.
    reader.Take();
    EXPECT_EQ(missing, 2);
    EXPECT_EQ(reader.AskedCount(), 0u);
    reader.Ask(AutomationTags::encode(RecordTag::autom_read_meta_mode, {0, 0, 0}), 36, platform::uptimeMs() + 1000,
               [&](const CReplayTagReader::Fields* reply) {
                   missing += reply == nullptr ? 1 : 0;
                   return true;
               });
    // No Take() comes between this Ask() and the check, so the callback has run before Ask()
    // returned. A caller must be ready for that.
    EXPECT_EQ(missing, 3) << "without a link a question is missing at once";
}

TEST_F(ReplayTagReaderTest, AFrameTakesOneReadOfTheLinkAndWhatCameAfterItWaitsForTheNextRead) {
    // The span refers to a temporary block, which lives until the end of the full statement; that
    // is long enough because Add() encodes it at once.
    for (int path = 0; path < 10; ++path)
        replay.Add(ReplayTag::replay_event, {std::span<const std::uint8_t>(Block(6, static_cast<std::uint8_t>(path)))});
    replay.Add(ReplayTag::replay_endframe, {});
    replay.Add(ReplayTag::autom_from_pc_enable_function_keys, {3});
    ASSERT_TRUE(reader.Service());
    EXPECT_EQ(replay.reads, 1);
    EXPECT_TRUE(replay.input.empty());
    // Only the ten value tags count. The function key tag behind the end tag was read with them
    // but stays held, unapplied.
    EXPECT_EQ(engine.Effects().size(), 10u);
    // The fields are copied out so that they can be checked after the callback has ended.
    std::optional<CReplayTagReader::Fields> reply;
    reader.Ask(AutomationTags::encode(RecordTag::autom_read_mode, {1, 0, 0}), 6, platform::uptimeMs() + 1000,
               [&](const CReplayTagReader::Fields* fields) {
                   if (fields != nullptr) reply = *fields;
                   return true;
               });
    reader.Take();
    ASSERT_TRUE(reply);
    // With no frame under way, the held tag goes to the waiting question instead of the engine,
    // and the read count stays at 1.
    EXPECT_EQ(reply->tag, static_cast<std::uint8_t>(ReplayTag::autom_from_pc_enable_function_keys));
    EXPECT_EQ(reply->numbers.at(1), 3);
    EXPECT_EQ(replay.reads, 1);
}

TEST_F(ReplayTagReaderTest, WhatWasReadAheadIsThrownAwayWithTheWaitingInputOrForAnotherLink) {
    replay.Add(ReplayTag::replay_endframe, {});
    replay.AddBytes({19, 1});  // the start of a tag, read ahead with the frame
    ASSERT_TRUE(reader.Service());
    EXPECT_EQ(reader.HeldBytes(), 2u);
    // Without this the next end tag, byte 2, would be taken as a further byte of the unfinished
    // tag 19 and the frame would never end.
    reader.DropInput();
    EXPECT_EQ(reader.HeldBytes(), 0u);
    replay.Add(ReplayTag::replay_endframe, {});
    ASSERT_TRUE(reader.Service()) << "the next frame starts at the link's next byte";

    replay.Add(ReplayTag::replay_endframe, {});
    replay.AddBytes({19});
    ASSERT_TRUE(reader.Service());
    ReplayDevice other;
    other.Open(0);
    other.Add(ReplayTag::replay_endframe, {});
    // Changing the link drops the held byte too, since the start of a tag from one link must not
    // be completed with bytes from another.
    reader.SetLinks(&sender, &other, nullptr);
    EXPECT_EQ(reader.HeldBytes(), 0u);
    EXPECT_TRUE(reader.Service());
}

// A record link whose reader never seems to have taken the block before: held tags wait.
class UntakenLink : public testsupport::ScriptedDevice {
public:
    // Keeps held tags from going out because the reader caught up, so what appears in the output
    // was pushed out by a request or a question.
    bool IsWriteTaken() override { return false; }
};

// A frame request or a question cannot wait for Release(), since the peer would not answer it.
// Sending one also sends the tags held before it, and those go first, so the peer sees everything
// in the order it was sent.
TEST_F(ReplayTagReaderTest, TheRequestAndAQuestionGoAtOnceWhileTheEnginesTagsAreHeld) {
    UntakenLink link;
    link.Open(0);
    CAutomationTagSender held(nullptr, &link);
    CReplayTagReader frames(engine, &held, &replay, nullptr);
    held.Hold();
    held.SendTag(AutomationTags::get(RecordTag::record_event), {1, 0, 0, 5, 0});
    EXPECT_TRUE(link.output.empty());
    replay.Add(ReplayTag::replay_endframe, {});
    ASSERT_TRUE(frames.Service());
    const ByteArray event = AutomationTags::encode(RecordTag::record_event, {1, 0, 0, 5, 0});
    const ByteArray request = AutomationTags::encode(RecordTag::record_startframe, {engine.phase});
    std::vector<std::uint8_t> expected(event.span().begin(), event.span().end());
    expected.insert(expected.end(), request.span().begin(), request.span().end());
    // Comparing the whole output checks the order as well: the held event, then the request.
    EXPECT_EQ(link.output, expected);

    link.output.clear();
    // Any tag would do here; this one is held again and has the known size of a request, so the
    // sum below shows that both it and the question left.
    held.SendTag(AutomationTags::get(RecordTag::record_startframe), {7});
    const ByteArray question = AutomationTags::encode(RecordTag::autom_read_mode, {1, 0, 0});
    frames.Ask(question, 6, platform::uptimeMs() + 1000, [](const CReplayTagReader::Fields*) { return true; });
    EXPECT_EQ(link.output.size(), request.size() + question.size());
    held.Release();
}

// A tag sent on a closed link, or with no link at all, is dropped without an exception and is not
// kept for later: after Open() only the newly sent tag appears.
TEST(AutomationTagSender, TagsOnAClosedLinkAreDropped) {
    testsupport::ScriptedDevice link;
    CAutomationTagSender closed(nullptr, &link);
    EXPECT_NO_THROW(closed.SendTag(AutomationTags::get(RecordTag::record_startframe), {1}));
    EXPECT_TRUE(link.output.empty());
    CAutomationTagSender none(nullptr, nullptr);
    EXPECT_NO_THROW(none.SendTag(AutomationTags::get(RecordTag::record_startframe), {1}));
    link.Open(0);
    closed.SendTag(AutomationTags::get(RecordTag::autom_generic_command), {2, 0, 0, std::span<const std::uint8_t>()});
    // Tag 140, then 2, 0 and 0 as four-byte numbers, and nothing for the empty block: 13 bytes.
    EXPECT_EQ(link.output, (std::vector<std::uint8_t>{140, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace korvane
