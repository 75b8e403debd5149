// The engine's automation part against a host that records what it sends and hands its questions
// to the real tag reader over a scripted replay link: an answer is there only once the test has
// scripted it and the reader has taken it (Deliver), as in a later pass of the engine.

#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/tests/QuietAutomationHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/tests/ScriptedDevice.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/EventMessage.h"
#include "deskengine/base/MixSetupRecord.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/deskengine/engine/ReplayTagEngineLog.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Strings = std::vector<std::string>;

// A tag as "number:field,field" with blocks as their hex bytes.
std::string Describe(const TagMessage& message) {
    std::string text = std::to_string(message.tag()) + ":";
    // The loop starts at 1 because the tag number already stands before the colon; field 0 is left
    // out of the text. A tag with no further fields comes out as "2:", which the abort test relies
    // on.
    for (std::size_t i = 1; i < message.fields().size(); ++i) {
        const TagMessage::Field& field = message.fields()[i];
        if (i > 1) text += ",";
        if (field.letter == 'p') {
            text += "[";
            // Two digits per byte, so a block of the bytes 10 and 0 reads [0A00] and its length
            // can be counted from the text.
            for (std::uint8_t byte : field.block.span()) text += fmt::format("{:02X}", byte);
            text += "]";
        } else {
            text += std::to_string(field.number);
        }
    }
    return text;
}

// The replay link: scripted input that says how much waits.
class ReplayDevice : public testsupport::ScriptedDevice {
public:
    int BytesAvailable() override { return static_cast<int>(input.size()); }
};

// Turns the calls of the automation control into short texts that the tests compare. MixEngine
// tags, change marks, console traffic, front panel posts, boxes and screen bytes go to separate
// lists, so order is checked within a list but not between two lists. Answers travel the other
// way: Answer queues bytes in the replay link, Deliver lets the reader take them, and the reader
// calls the handlers that AskMixEngine gave it.
class RecordingHost : public enginetest::QuietAutomationHost {
public:
    RecordingHost() {
        replay.Open(0);
        mix = MixSetupRecord::CreateNew();
        // The calibration block counts as intact with 23 in its first byte. With 0 there the
        // service repairs it and shows a message box, which the corrupt-block test provokes on
        // purpose.
        mix->audioCalTable[0] = 23;
    }

    bool IsAutomationEnabled() const override { return enabled; }
    void SendTag(const ByteArray& message) override {
        // Each tag is decoded again before it is noted, so a message that does not parse fails the
        // test. The assertion leaves just this function, and the list then lacks the entry.
        const auto decoded = AutomationTags::decode(TagDirection::Record, message.span());
        ASSERT_TRUE(decoded.ok());
        sent.push_back(Describe(*decoded));
    }
    void AskMixEngine(const ByteArray& question, std::uint8_t lastTag, std::uint64_t deadline,
                      CReplayTagReader::Answer answer) override {
        // The question is noted like any other tag and then handed to the reader with its
        // deadline. The handler does not run here but in a later Deliver, either with the answer
        // or when the deadline has passed.
        SendTag(question);
        reader.Ask(question, lastTag, deadline, std::move(answer));
    }
    // What MixEngine has answered reaches its handlers (the engine's next pass).
    void Deliver() {
        // A device error from the reader ends this pass without failing the test. The tests judge
        // by what the handlers got and by what is left in the input.
        try {
            reader.Take();
        } catch (const CGenericCommunicationsDeviceError&) {
        }
    }
    MixSetupRecord& MixSetup() override { return *mix; }
    int ChannelCount() const override { return channels; }
    // Eight panels of type 1 exist, with ids 0 to 7. Other types report absent, yet the
    // calibration test still expects messages to 8/6 and 9/7, so those do not depend on this
    // answer.
    bool IsPanelPresent(int panelId, int panelType) const override { return panelType == 1 && panelId < 8; }
    void MarkChanged(int changeSet, int path) override { marks.push_back(fmt::format("{}/{}", changeSet, path)); }
    void SendPanelLed(int panelId, int panelType, int lamp, int state) override {
        console.push_back(fmt::format("led {}/{} {}={}", panelId, panelType, lamp, state));
    }
    void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override {
        // Just the size of the data is noted, not its bytes; the same holds for the calibration
        // messages below.
        console.push_back(fmt::format("gc {}/{} {} n{}", panelId, panelType, command, data.size()));
    }
    void SendAudioCal(int panelId, int panelType, int kind, int mask, std::span<const std::uint8_t> data) override {
        console.push_back(fmt::format("cal {}/{} type {} mask {:X} n{}", panelId, panelType, kind, mask, data.size()));
    }
    void SendToScreen(std::span<const std::uint8_t> bytes) override { screen.emplace_back(bytes.begin(), bytes.end()); }
    void PostFrontPanel(std::int32_t code, std::int32_t value) override { posts.push_back(fmt::format("{}={}", code, value)); }
    void ShowMessageBox(std::string_view text) override { boxes.emplace_back(text); }
    void Pause(std::uint32_t) override {}
    // Kind 0 of a single path can be held. The small fader, kind 1, is reported as untouched, and
    // the default of -1 matches no path.
    bool IsFaderTouched(int path, int kind) const override { return path == touchedPath && kind == 0; }
    bool ModeBitsToggle() const override { return toggle; }
    void SetModeBitsToggle(bool on) override { toggle = on; }
    void SendKeyModeBits() override { sent.push_back("key mode bits"); }
    void SetKeyMode(int kind, int flag) override { sent.push_back(fmt::format("key mode {} {}", kind, flag)); }
    void RefreshGang(int element) override { sent.push_back(fmt::format("gang refresh {}", element)); }
    void SetTimecodeOption(int which, int value) override { console.push_back(fmt::format("tc option {}={}", which, value)); }
    // Returns a word the test sets separately, so a test can tell the mode the timecode object
    // holds from the value that was asked.
    std::int32_t SetTimecodeLockedMode(int value) override {
        console.push_back(fmt::format("tc locked {}", value));
        return lockedModeWord;
    }
    // The comma joins two effects: the calls are counted and the last path is kept, which together
    // show that a loop over the channels ran to its end.
    void ClearPathTouch(int path) override { ++touchesCleared, lastTouchCleared = path; }
    void SetKnobTouchEnabled() override { console.push_back("knob touch enabled"); }

    // Answers MixEngine gives, in order.
    void Answer(ReplayTag tag, std::initializer_list<TagArg> args) {
        // Encoded with the engine's own tag codec and added behind what already waits, so several
        // calls queue answers in the order written. Nothing is read before the next Deliver.
        const ByteArray bytes = AutomationTags::encode(tag, args);
        replay.input.insert(replay.input.end(), bytes.span().begin(), bytes.span().end());
    }
    std::uint8_t SentTagCount(int number) const {
        std::uint8_t count = 0;
        // The colon belongs to the prefix, so counting tag 1 does not also count tags 13 or 143. A
        // rfind from position 0 tests just the start of the text.
        for (const auto& tag : sent) count += tag.rfind(std::to_string(number) + ":", 0) == 0 ? 1 : 0;
        return count;
    }

    bool enabled = true;
    bool toggle = false;
    // The channel extent, apart from the path count in AutomationState: tests lower one or both to
    // see which of them bounds a loop.
    int channels = 64;
    int touchedPath = -1;
    std::int32_t lockedModeWord = 0;
    int touchesCleared = 0;
    int lastTouchCleared = -1;
    ReplayDevice replay;
    testkit::ReplayTagEngineLog frames;
    // Holds the address of replay and refers to frames, so both must stay declared above it:
    // members are built in this order and destroyed in reverse.
    CReplayTagReader reader{frames, nullptr, &replay, nullptr};
    std::unique_ptr<MixSetupRecord> mix;
    Strings sent, marks, console, posts, boxes;
    std::vector<std::vector<std::uint8_t>> screen;
};

// Sets up one control over a recording host, with time standing still until a test advances it.
// Tests set up the host, the mix record and the state, call the control, then Deliver, and compare
// the lists.
class AutomationControlTest : public testing::Test {
protected:
    AutomationControlTest() {
        // The path count goes in first, so that ResetPaths runs with all 76 paths in the state.
        state.pathCount = 76;
        control.ResetPaths();
    }
    testkit::ScopedSuite suite;
    testkit::ManualTime time{1000};
    testkit::EventLogCapture log;
    RecordingHost host;
    AutomationState state;
    // Refers to host and state, so it is declared after both and goes away before them.
    CAutomationControl control{host, state};

    // MixEngine's answers about the path's trim (read mode 2, second byte 0 for sub-modes 1;
    // meta mode 2) are known: asked and answered.
    void KnowTrimModes(int path) {
        if (control.LastReadModeAskAgain(path, 0, 1).mode == 2 && control.LastMetaModeAskAgain(path, 0, 1) == 2) return;
        host.Answer(ReplayTag::autom_curr_mode, {2, 0});
        host.Answer(ReplayTag::autom_curr_meta_mode, {2});
        host.Deliver();
    }
};

// --- questions -------------------------------------------------------------------------------------

TEST_F(AutomationControlTest, AQuestionNeverWaitsAndItsAnswerIsKnownOnceItCame) {
    // Asked, nothing known yet: no answer, at once.
    EXPECT_EQ(control.LastMetaModeAskAgain(5, 1, 2), CAutomationControl::kNoAnswer);
    // The same question while the first still waits adds no tag; the list at the end shows a
    // single 77 for these two calls.
    EXPECT_EQ(control.LastMetaModeAskAgain(5, 1, 2), CAutomationControl::kNoAnswer) << "asked once while it waits";
    host.Answer(ReplayTag::autom_curr_mode, {6, 1});  // something else on the way: passed over
    host.Answer(ReplayTag::autom_curr_meta_mode, {3});
    host.Deliver();
    // A look at a known answer returns it and at the same time asks again. That is where the
    // second 77 in the list comes from, and why one more meta mode answer is scripted next.
    EXPECT_EQ(control.LastMetaModeAskAgain(5, 1, 2), 3);
    host.Answer(ReplayTag::autom_curr_meta_mode, {3});  // to the question that call asked again
    control.LastReadModeAskAgain(5, 0, 1);
    host.Answer(ReplayTag::autom_curr_mode, {6, 1});
    // The answer to a null value question carries the address it belongs to, with the same 5, 0
    // and 1 as the question.
    const std::uint8_t address[4] = {5, 0, 0, 1};
    control.LastNullValueAskAgain(5, 0, 1);
    host.Answer(ReplayTag::replay_null, {std::span<const std::uint8_t>(address), -300});
    host.Deliver();
    const CMixEngineOutlet::ReadModeAnswer known = control.LastReadModeAskAgain(5, 0, 1);
    EXPECT_EQ(known.mode, 6);
    EXPECT_TRUE(known.null) << "its second byte holds the control";
    EXPECT_EQ(control.LastNullValueAskAgain(5, 0, 1), -300);
    // Traced by call: the first meta mode look sends 77, the second nothing, the third 77 again.
    // Then come 8 and 87 from the first looks at read mode and null value, and 8 and 87 once more
    // from the two looks that read the known answers.
    EXPECT_EQ(host.sent, (Strings{"77:5,1,2", "77:5,1,2", "8:5,0,1", "87:5,0,1", "8:5,0,1", "87:5,0,1"}));
    EXPECT_TRUE(host.replay.input.empty());
    // Two repeated questions still wait at this point, yet the count is 0: a waiting question is
    // not a missed one until its deadline passes.
    EXPECT_EQ(control.m_nUnanswered, 0u);
}

// Follows one handler through the three ways a question can end: answered, missed at the deadline,
// and refused at once during the quiet time after a miss.
TEST_F(AutomationControlTest, AReadModeAskedIsHandedItsAnswerWhenItComesAndNoAnswerAfterTheDeadline) {
    std::vector<std::pair<int, int>> answers;
    const auto keep = [&](CMixEngineOutlet::ReadModeAnswer answer) { answers.emplace_back(answer.mode, answer.null ? 1 : 0); };
    control.AskReadModeAnswerLater(4, 0, 1, keep);
    EXPECT_TRUE(answers.empty()) << "nothing waits for the answer";
    host.Deliver();
    EXPECT_TRUE(answers.empty());
    host.Answer(ReplayTag::autom_curr_mode, {2, 1});
    host.Deliver();
    EXPECT_EQ(answers, (std::vector<std::pair<int, int>>{{2, 1}}));
    // This look also sends a question of its own, without a handler. It is the third one waiting
    // when the deadline comes, and the reason three late answers are scripted below.
    EXPECT_EQ(control.LastReadModeAskAgain(4, 0, 1).mode, 2) << "the answer is known";

    // MixEngine answers nothing: at the deadline the handler is told, and a late answer is passed over.
    control.AskReadModeAnswerLater(4, 0, 1, keep);
    control.AskReadModeAnswerLater(4, 1, 1, keep);
    // One millisecond short of the deadline nothing happens; the next advance lands exactly on it,
    // and that already counts as missed.
    time.clock().advance(std::chrono::milliseconds(CAutomationControl::kQuestionDeadlineMs - 1));
    host.Deliver();
    EXPECT_EQ(answers.size(), 1u);
    time.clock().advance(std::chrono::milliseconds(1));
    host.Deliver();
    // Both waiting handlers get 255 with a false null flag. The question sent by the look has no
    // handler here, so two entries are added, not three.
    EXPECT_EQ(answers, (std::vector<std::pair<int, int>>{{2, 1}, {255, 0}, {255, 0}}));
    EXPECT_TRUE(log.contains("did not answer tag 8"));
    // The late answers: to the two asked and to the one the known mode's look asked again.
    for (int late = 0; late < 3; ++late) host.Answer(ReplayTag::autom_curr_mode, {6, 0});
    host.Deliver();
    // The size stays at 3 because late answers belong to questions already given up. Were they not
    // passed over, they would be taken as answers to newer questions, as this answer tag does not
    // say which path it is for.
    EXPECT_EQ(answers.size(), 3u);
    // Within the quiet time nothing is asked: the engine is not held once per path.
    const std::size_t sent = host.sent.size();
    // In the quiet time the handler runs inside this very call with 255, and no tag goes out.
    // Callers must therefore be ready for the handler to run before the call returns.
    control.AskReadModeAnswerLater(4, 0, 1, keep);
    EXPECT_EQ(host.sent.size(), sent);
    EXPECT_EQ(answers.back(), (std::pair<int, int>{255, 0}));
    // Afterwards MixEngine is asked again, and its answer goes to the new question.
    time.clock().advance(std::chrono::milliseconds(CAutomationControl::kQuietAfterMissMs + 1));
    control.AskReadModeAnswerLater(4, 0, 1, keep);
    host.Answer(ReplayTag::autom_curr_mode, {1, 0});
    host.Deliver();
    EXPECT_EQ(answers.back(), (std::pair<int, int>{1, 0}));
}

// An answer may arrive in pieces over several passes, and the handler must not run on half of one.
TEST_F(AutomationControlTest, AnAnswerCutShortWaitsForItsRest) {
    std::optional<int> answered;
    control.AskReadModeAnswerLater(1, 0, 0, [&](CMixEngineOutlet::ReadModeAnswer answer) { answered = answer.mode; });
    host.replay.input = {6, 2};  // the answer's tag and its mode, without the second byte
    host.Deliver();
    EXPECT_FALSE(answered);
    // This replaces the input instead of adding to it. The first two bytes must already be in the
    // reader's keeping, or the mode 2 expected below would be lost.
    host.replay.input = {0};
    host.Deliver();
    EXPECT_EQ(answered, 2);
}

// With automation off each entry point must return at once with its neutral value: 255 for the
// modes, 0 for the null value, 255 straight to the handler, and no run started.
TEST_F(AutomationControlTest, WithoutAutomationNothingIsAskedAndNothingRuns) {
    host.enabled = false;
    EXPECT_EQ(control.LastMetaModeAskAgain(0, 0, 0), 255);
    const CMixEngineOutlet::ReadModeAnswer known = control.LastReadModeAskAgain(0, 0, 0);
    EXPECT_EQ(known.mode, 255);
    EXPECT_FALSE(known.null);
    EXPECT_EQ(control.LastNullValueAskAgain(0, 0, 0), 0);
    std::optional<int> answered;
    control.AskReadModeAnswerLater(0, 0, 0, [&](CMixEngineOutlet::ReadModeAnswer answer) { answered = answer.mode; });
    EXPECT_EQ(answered, 255) << "answered at once";
    control.RunAutomation(100);
    control.AbortAutomationRun();
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(state.autoRunning, 0);
}

// --- runs ----------------------------------------------------------------------------------------

TEST_F(AutomationControlTest, APassStartsWithItsProgressAndTextAndRunsTheService) {
    // One of three done gives 33 percent in the log. The next answer has a total of 0 and is
    // logged as 0 percent, padded to two places like the first.
    host.Answer(ReplayTag::replay_usage, {1, 3});
    host.Answer(ReplayTag::replay_usage, {5, 0});  // a total of 0 divides nothing
    const std::string long_text(300, 't');
    host.Answer(ReplayTag::autom_vdu, {300, std::span<const std::uint8_t>(
                                                reinterpret_cast<const std::uint8_t*>(long_text.data()), long_text.size())});
    host.Answer(ReplayTag::autom_armed, {1});  // not expected here: logged, the wait goes on
    host.Answer(ReplayTag::autom_done, {1});
    // The answers above were queued before the start was asked, but none is read until Deliver.
    // The state therefore still says not running right after this call.
    control.RunAutomation(-7);
    EXPECT_EQ(state.autoRunning, 0) << "nothing waits for MixEngine's answer";
    control.RunAutomation(-7);
    EXPECT_EQ(host.SentTagCount(1), 1) << "a start waiting is not asked again";
    host.Deliver();
    // The phase fits the C++ remainder of the start by 4, which keeps the sign: -7 % 4 is -3. The
    // outcomes test has 9 giving 1, 4 giving 0 and 6 giving 2.
    EXPECT_EQ(state.passPhase, -3);
    EXPECT_EQ(state.autoRunning, 1);
    EXPECT_EQ(state.autoStopped, 0);
    EXPECT_FALSE(control.m_bJustHadPlay) << "the service ran at once";
    ASSERT_GE(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0], "1:-7");
    EXPECT_EQ(host.sent[1], "95:0,[000000]") << "the service's touch-enable flags";
    EXPECT_TRUE(log.contains("Auto: 33%"));
    EXPECT_TRUE(log.contains("Auto:  0%"));
    EXPECT_TRUE(log.contains(std::string(CReplayTagReader::kMaxTextAnswerBytes, 't')));
    // The 300-byte text is logged cut to the limit: a run of exactly that many letters is found
    // and one letter more is not.
    EXPECT_FALSE(log.contains(std::string(CReplayTagReader::kMaxTextAnswerBytes + 1, 't')));
    // An answer that does not belong to a pass start is logged and skipped, and the autom_done
    // behind it still starts the run.
    EXPECT_TRUE(log.contains("Error tag from autom wait"));
    EXPECT_TRUE(host.replay.input.empty());
    // The run lamp: MixEngine not following, automation mode off: lamp off.
    EXPECT_EQ(host.posts.back(), "1027=0");
}

// A start ends in one of three ways: MixEngine confirms with 1, refuses with 0, or lets the
// deadline pass. The phase is set in all three, while autoRunning becomes 1 just for the first.
TEST_F(AutomationControlTest, PassStartOutcomes) {
    const struct {
        const char* what;
        std::int32_t start;
        std::optional<int> done;
        std::uint8_t running;
        std::int32_t phase;
    } cases[] = {
        {"started", 9, 1, 1, 1},
        {"refused", 4, 0, 0, 0},
        {"no answer", 6, std::nullopt, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state.autoRunning = 0;
        if (c.done) host.Answer(ReplayTag::autom_done, {*c.done});
        control.RunAutomation(c.start);
        host.Deliver();
        if (!c.done) {
            // Without an answer the start stays pending after a Deliver, and it takes the deadline
            // to release it. As long as it is pending another start is not sent.
            EXPECT_TRUE(control.IsStartAsked());
            time.clock().advance(std::chrono::milliseconds(CAutomationControl::kRunStartDeadlineMs));
            host.Deliver();
        }
        EXPECT_FALSE(control.IsStartAsked());
        EXPECT_EQ(state.autoRunning, c.running);
        EXPECT_EQ(state.passPhase, c.phase);
    }
    EXPECT_TRUE(log.contains("did not confirm the start of the pass"));
    // A start while running sends nothing.
    state.autoRunning = 1;
    const std::size_t before = host.sent.size();
    control.RunAutomation(0);
    EXPECT_EQ(host.sent.size(), before);
}

// An abort either lets the recording stand, with tag 16, or undoes it. Outside trim mode the
// toggle decides. In trim mode MixEngine is first asked with tag 147 whether a trim was recorded,
// and 0 means undo. Tag 2 closes each case.
TEST_F(AutomationControlTest, HowAnAbortEnds) {
    const struct {
        const char* what;
        bool trimMode;
        bool toggle;
        bool running;
        std::optional<int> trimRecorded;
        Strings tags;  // tags 14, 16, 2 and 147 in the order sent
        bool aborting;
    } cases[] = {
        {"recording stands", false, false, true, std::nullopt, {"16:0,0,1,0", "2:"}, false},
        {"toggle undoes", false, true, true, std::nullopt, {"14:[000000]", "2:"}, true},
        {"trim mode, nothing recorded, running", true, false, true, 0, {"147:", "14:[000000]", "2:"}, true},
        {"trim mode, nothing recorded, stopped", true, false, false, 0, {"147:", "2:"}, true},
        {"trim mode, a trim recorded", true, false, true, 1, {"147:", "16:0,0,1,0", "2:"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts after the quiet time an unanswered question of the last one began, and
        // after the questions trim mode's restored modes asked are no longer waited for.
        time.clock().advance(std::chrono::milliseconds(CAutomationControl::kQuestionDeadlineMs +
                                                       CReplayTagReader::kLateAnswerMs + 1));
        host.sent.clear();
        host.toggle = c.toggle;
        state.trimMode = c.trimMode ? 1 : 0;
        state.autoRunning = c.running ? 1 : 0;
        state.autoMode = 0;
        testkit::EventLogCapture entries;
        // The answers are queued in the order they are needed: first whether a trim was recorded,
        // then the confirmation. The confirmation is scripted for a running pass that is undone,
        // the cases that send tag 14; a recording that stands waits for none.
        if (c.trimRecorded) host.Answer(ReplayTag::autom_return_trim_recorded_state, {*c.trimRecorded});
        if (c.running && c.aborting) host.Answer(ReplayTag::autom_done, {1});
        control.AbortAutomationRun();
        host.Deliver();
        Strings tags;
        // Ending an abort can also send mode questions and other tags. Just the four that tell the
        // cases apart are kept, in the order they went out.
        for (const auto& tag : host.sent)
            for (const char* number : {"14:", "16:", "2:", "147:"})
                if (tag.rfind(number, 0) == 0) tags.push_back(tag);
        EXPECT_EQ(tags, c.tags);
        // The capture was made fresh for this case, so an entry logged by an earlier case cannot
        // satisfy or spoil the check.
        EXPECT_EQ(entries.contains("aborting:"), c.aborting);
        // The end state is the same whichever way the abort went: not running, marked aborted and
        // stopped, and the toggle off even where it was on before.
        EXPECT_EQ(state.autoRunning, 0);
        EXPECT_EQ(state.runAborted, 1);
        EXPECT_EQ(state.autoStopped, 1);
        EXPECT_FALSE(host.toggle);
        EXPECT_TRUE(host.replay.input.empty()) << "every answer was read";
    }
}

TEST_F(AutomationControlTest, TheTouchEnableFlagsFollowThePrearm) {
    control.m_TouchEnableFlags = {1, 0, 1};
    control.SendTouchEnableFlags(true);
    control.SetStatusOption(108, 1);
    control.SendTouchEnableFlags(false);
    // Just the middle byte moves. With the option off, true sends 01; setting option 108 sends 00
    // at once together with the key mode bits; after that false sends 01. The outer bytes keep the
    // stored flags.
    EXPECT_EQ(host.sent, (Strings{"95:0,[010101]", "95:0,[010001]", "key mode bits", "95:0,[010101]"}));
}

// --- master modes --------------------------------------------------------------------------------

TEST_F(AutomationControlTest, PressingRecordTwiceAppliesRecordThenNone) {
    // The path count is one above the channel extent, so the tag count below shows that the modes
    // go to the 8 strips and not to the ninth path.
    host.channels = 8;
    state.pathCount = 9;
    control.SetAllPathModes(8, false, false);
    EXPECT_EQ(control.m_nMasterMode[0], 8);
    // Three tags for each of 8 strips and 2 sections make 48. The record glide test counts 32,
    // because there the sub-mode tag is missing.
    EXPECT_EQ(host.SentTagCount(4), 8 * 2 * 3) << "8 strips, 2 sections, the codes and the sub-mode";
    EXPECT_EQ(control.m_SubModeCode[3][1], 8);
    host.sent.clear();
    control.SetAllPathModes(8, false, false);
    // Pressing the mode that is already the master mode turns it into 14, and the paths are then
    // sent 14 instead of 8.
    EXPECT_EQ(control.m_nMasterMode[0], 14);
    EXPECT_EQ(host.sent.front(), "4:0,0,0,14");
    host.sent.clear();
    // Glide never changes the stored mode and goes through in trim mode.
    state.trimMode = 1;
    // In trim mode code 9 sends nothing, while code 11 below still goes out. The stored master
    // mode stays 14 through both.
    control.SetAllPathModes(9, false, false);
    EXPECT_TRUE(host.sent.empty());
    control.SetAllPathModes(11, false, false);
    EXPECT_EQ(control.m_nMasterMode[0], 14);
    EXPECT_EQ(host.sent.front(), "4:0,0,0,11");
}

// Mode 10 depends on shift: with it the call sends nothing, without it each path is set by its
// read mode. Here no read mode is known, which must not stop the code from being set.
TEST_F(AutomationControlTest, RecordGlideSetsTheModeButNoSubMode) {
    host.channels = 8;
    state.pathCount = 8;
    control.SetAllPathModes(10, true, false);
    EXPECT_TRUE(host.sent.empty()) << "mode 10 with shift sends nothing";
    // Without shift each path's read mode is asked; no answer sets code 10 without a sub-mode tag.
    control.SetAllPathModes(10, false, false);
    EXPECT_EQ(host.SentTagCount(4), 8 * 2 * 2);
    EXPECT_EQ(control.m_ModeCode[2][0], 10);
    // The sub-mode code stands at 8 although no sub-mode tag was sent; just the mode codes went to
    // MixEngine.
    EXPECT_EQ(control.m_SubModeCode[2][0], 8);
}

// --- trims ---------------------------------------------------------------------------------------

TEST_F(AutomationControlTest, ATrimOffsetKeepsTheSumAtTheCeiling) {
    // Level, trim and second offset together may not pass 800. First case: 500 + 50 + 100 + 200 is
    // 850, so the trim becomes 800 - 500 - 100 = 200. Third case: 700 + 300 already lies above, so
    // the trim drops to 800 - 700 = 100 even though the step is upward. Last case: -32760 - 100
    // does not fit 16 bits and stops at -32767.
    const struct {
        const char* what;
        std::int16_t level, trim, offset2, step, expected;
    } cases[] = {
        {"held at 800", 500, 50, 100, 200, 200},
        {"below the ceiling", 0, 0, 0, 8, 8},
        {"lowered from above", 700, 300, 0, 8, 100},
        {"a large negative step", 0, -32760, 0, -100, -32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& values = host.mix->mixValues[3][0];
        values[0] = c.level;
        values[1] = c.trim;
        values[3] = c.offset2;
        state.trimSelect[3][0] = 1;
        KnowTrimModes(3);
        // Drops the questions KnowTrimModes may have sent, so that the front of the list is the
        // first tag of the offset itself.
        host.sent.clear();
        control.m_TrimTouched[3][0] = 0;
        control.ApplyTrimOffset(c.step, 0);
        EXPECT_EQ(values[1], c.expected);
        EXPECT_EQ(values[4], c.trim) << "the reference is the trim before";
        // The change is framed by tag 15: a last field of 1 opens the touch before the trim moves
        // and 0 closes it afterwards.
        EXPECT_EQ(host.sent.front(), "15:3,0,1,1");
        EXPECT_EQ(host.sent.back(), "15:3,0,1,0");
        EXPECT_EQ(control.m_TrimTouched[3][0], 1);
    }
}

// With a leader and its member both selected, the step must be applied once, at the leader. The
// member loses its selection instead of taking the step as well.
TEST_F(AutomationControlTest, OnlyTheSelectedLeaderOfAGangTakesTheOffset) {
    MixSetupRecord& mix = *host.mix;
    mix.gangMaps[2].fill(-1);
    // Row 2 is a chain read from its own index: entry 2 names member 7, and entry 7 holds -1,
    // which ends it. gangIndex points the other way, from member 7 up to leader 2, and both must
    // agree.
    mix.gangMaps[2][2] = 7;  // path 2 leads path 7
    mix.gangIndex.fill(-1);
    mix.gangIndex[7] = 2;
    state.trimSelect[2][0] = 1;
    state.trimSelect[7][0] = 1;
    KnowTrimModes(2);
    control.ApplyTrimOffset(8, 0);
    EXPECT_EQ(mix.mixValues[2][0][1], 8);
    EXPECT_EQ(mix.mixValues[7][0][1], 0);
    EXPECT_EQ(state.trimSelect[7][0], 0);
    // The leader's refresh comes last, after its new trim is in the record.
    EXPECT_EQ(host.sent.back(), "gang refresh 2");
}

// The walks down the members, up the leaders and around the link rings must each stop by
// themselves on damaged tables. A walk that does not end would hang this test rather than fail an
// expectation.
TEST_F(AutomationControlTest, ChainWalksOverLoopingGangsEnd) {
    MixSetupRecord& mix = *host.mix;
    mix.gangMaps[4].fill(-1);
    mix.gangMaps[4][4] = 5;
    mix.gangIndex.fill(-1);
    mix.gangIndex[4] = 5;  // 4 and 5 hold each other: a loop a bad file can bring
    mix.gangIndex[5] = 4;
    control.SendPathState(4, 0, 1, true);
    // Bounds the tags by the number of elements, so a loop of two paths cannot flood MixEngine.
    EXPECT_LE(host.SentTagCount(142), CAutomationControl::kElements + 1);
    EXPECT_EQ(state.trimSelect[5][0], 1);
    state.trimSelect[4][0] = 1;
    // Path 5 is taken out of the selection, so the search for a selected leader above path 4 finds
    // none and goes 4, 5, 4 and on until its own limit stops it.
    state.trimSelect[5][0] = 0;
    host.enabled = false;
    control.ApplyTrimOffset(8, 0);  // returns: the walk up the leaders ends
    mix.linkRingsA.fill(-1);
    // From 4 the ring leads to 9, 10, 9, 10 and does not pass 4 again. Waiting to be back at the
    // start is therefore not enough to end such a walk.
    mix.linkRingsA[4] = 9;  // a ring that never comes back
    mix.linkRingsA[9] = 10;
    mix.linkRingsA[10] = 9;
    control.SetGangTrimWrite(4, 0);
    control.ApplyGangTrim(4, 0);
}

// The work pass's trim repeat, pass by pass on the manual clock: MixEngine gives no answers, which
// holds nothing, so every nudge reaches the selected trim.
TEST_F(AutomationControlTest, AMixStepKeyHeldInTrimModeNudgesAtOnceNoneForHalfASecondThenEveryPass) {
    // A reference into the live record, so each expectation below reads the trim as the last pass
    // left it.
    const std::int16_t& trim = host.mix->mixValues[3][0][1];
    state.trimMode = 1;
    state.trimSelect[3][0] = 1;
    const auto pass = [&] { control.ServiceTrimRepeat(time.clock().tickCount()); };
    const auto nudges = [&] { return host.SentTagCount(13); };
    // Pressed: the press time and the start, as the mix-step key sets them.
    state.plusKey = 1;
    state.nudgeTime = time.clock().tickCount();
    state.nudgeStarted = 1;
    pass();
    EXPECT_EQ(trim, CAutomationControl::kNudgeStep) << "one nudge at once";
    // The first nudge uses up the start flag. The next pass at the same tick finds it cleared and
    // must wait for the holding time.
    EXPECT_EQ(state.nudgeStarted, 0);
    pass();
    // The loop ends at exactly 500 ms without a second nudge; the repeat begins above 500, which
    // the extra millisecond after the loop shows.
    for (int held = 100; held <= 500; held += 100) {
        time.clock().advance(std::chrono::milliseconds(100));
        pass();
        EXPECT_EQ(nudges(), 1) << "held " << held << " ms";
    }
    time.clock().advance(std::chrono::milliseconds(1));
    pass();
    EXPECT_EQ(trim, 2 * CAutomationControl::kNudgeStep) << "held past 500 ms";
    pass();
    pass();
    EXPECT_EQ(trim, 4 * CAutomationControl::kNudgeStep) << "then one on every pass, the clock standing";
    // One nudge at the press, one on passing 500 ms and two from the passes at a standing clock.
    EXPECT_EQ(nudges(), 4);
    // Released: the release sets the start again, but no key is held.
    state.plusKey = 0;
    state.nudgeStarted = 1;
    pass();
    time.clock().advance(std::chrono::milliseconds(1000));
    pass();
    EXPECT_EQ(trim, 4 * CAutomationControl::kNudgeStep);
    // With shift the key lowers the trim, again at once.
    state.minusKey = 1;
    state.nudgeTime = time.clock().tickCount();
    state.nudgeStarted = 1;
    pass();
    pass();
    // From four steps one is taken off. The second pass adds nothing, because the new press time
    // starts the half second again.
    EXPECT_EQ(trim, 3 * CAutomationControl::kNudgeStep);
}

// The first four cases hold the key for 1000 ms, long enough to repeat, so each fails for its one
// missing condition alone. In the last two the tick counter wraps, and the unsigned difference
// still gives the time held: 0xF0 - 0xFFFFFF00 is 496 and 0x100 - 0xFFFFFF00 is 512, on either
// side of 500.
TEST_F(AutomationControlTest, TheTrimRepeatNeedsTrimModeAHeldKeyAndASelectedPathAndSurvivesTheTickWrap) {
    const struct {
        const char* what;
        std::uint8_t trimMode, plusKey;
        int selectedPath;  // -1 none; 80 beyond the path count
        std::uint32_t pressed, now;
        bool nudged;
    } cases[] = {
        {"not in trim mode", 0, 1, 3, 0, 1000, false},
        {"no key held", 1, 0, 3, 0, 1000, false},
        {"no path selected", 1, 1, -1, 0, 1000, false},
        {"a selection beyond the path count", 1, 1, 80, 0, 1000, false},
        {"held 496 ms across the wrap", 1, 1, 3, 0xFFFFFF00u, 0xF0u, false},
        {"held 512 ms across the wrap", 1, 1, 3, 0xFFFFFF00u, 0x100u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& path : state.trimSelect) path = {0, 0};
        if (c.selectedPath >= 0) state.trimSelect[static_cast<std::size_t>(c.selectedPath)][0] = 1;
        state.trimMode = c.trimMode;
        state.plusKey = c.plusKey;
        state.nudgeTime = c.pressed;
        // Without the start flag the immediate nudge is ruled out, and just the holding time can
        // cause one.
        state.nudgeStarted = 0;
        host.sent.clear();
        control.ServiceTrimRepeat(c.now);
        EXPECT_EQ(host.SentTagCount(13), c.nudged ? 1 : 0);
    }
}

// Two lists decide together: the touched flags say which trims go into the map, and the path state
// says which are punched first. Path 2 has both, path 5 is touched but not writing.
TEST_F(AutomationControlTest, CoalescedTrimsListEveryTouchedTrimAndOutsideTrimModePunchTheWritingOnes) {
    control.m_TrimTouched[2][0] = 1;
    control.m_PathAutoState[2][0] = 3;  // writing trims: punched to the end outside trim mode
    control.m_TrimTouched[5][1] = 1;
    control.m_PathAutoState[5][1] = 1;
    // The 2000-byte map: one int32 per path with bit 1 << kind of each touched trim.
    const auto map = [](std::initializer_list<std::pair<int, std::uint8_t>> words) {
        std::string hex(4000, '0');
        // Four bytes per path are eight hex digits, so path 5 starts at digit 40. The bits fit the
        // low byte, which comes first, and the other six digits stay 0.
        for (const auto& [path, bits] : words) hex.replace(static_cast<std::size_t>(8 * path), 2, fmt::format("{:02X}", bits));
        return "[" + hex + "]";
    };
    control.CoalesceTrims();
    EXPECT_TRUE(host.sent.empty()) << "neither in trim mode nor running";

    state.autoRunning = 1;
    control.CoalesceTrims();
    // The punch for path 2 goes out before the map. In the map path 2 has bit 1 for kind 0 and
    // path 5 has bit 2 for kind 1. The last field is 0 here and 1 in trim mode.
    EXPECT_EQ(host.sent, (Strings{"136:2,0,1,1", "122:" + map({{2, 1}, {5, 2}}) + ",3,0"}));
    EXPECT_TRUE(log.contains("Coalesced: 3"));

    host.sent.clear();
    state.autoRunning = 0;
    state.trimMode = 1;
    control.m_TrimTouched[5][0] = 1;
    control.CoalesceTrims();
    // Path 5 now has both kinds touched, 1 + 2 = 3. Path 2 still has state 3, but no tag 136 is
    // sent for it.
    EXPECT_EQ(host.sent, (Strings{"122:" + map({{2, 1}, {5, 3}}) + ",3,1"})) << "in trim mode nothing is punched";

    host.sent.clear();
    control.m_TrimTouched = {};
    control.CoalesceTrims();
    EXPECT_TRUE(host.sent.empty()) << "no touched trim, nothing to coalesce";
}

// Each path with a trim takes one of two ways: a held fader's trim is sent and kept, an untouched
// one is cleared in the record and at MixEngine and its level put in mode 8.
TEST_F(AutomationControlTest, ApplyingAllTrimsKeepsAHeldFadersTrimFoldsTheOthersAndWalksRingsAndGangs) {
    MixSetupRecord& mix = *host.mix;
    mix.mixValues[1][0][1] = 40;  // untouched: cleared, its level back in record
    mix.mixValues[2][0][1] = 30;  // held: sent as it is and kept
    host.touchedPath = 2;
    // Paths 6 and 7 share a ring of link table A: path 7's trim is reached from path 6.
    mix.linkRingsA[6] = 7;
    mix.linkRingsA[7] = 6;
    mix.mixValues[7][0][1] = -16;
    // Path 9 leads a gang: its trim goes and the gang is refreshed.
    mix.gangMaps[9].fill(-1);
    mix.gangMaps[9][9] = 10;
    mix.gangIndex[10] = 9;
    mix.mixValues[9][1][1] = 8;  // the small fader: element 9 + 132 leads nothing
    mix.mixValues[9][0][1] = 8;
    control.ApplyAllTrims();
    // Path 6 has no trim and sends nothing itself. Path 7 appears once although it is reached both
    // through the ring and in its own turn, since its trim is 0 by then. The gang refresh follows
    // the large fader of path 9 and not the small one.
    EXPECT_EQ(host.sent, (Strings{"13:1,0,1,0,0", "4:1,0,0,8",
                                  "13:2,0,1,30,0",
                                  "13:7,0,1,0,0", "4:7,0,0,8",
                                  "13:9,0,1,0,0", "4:9,0,0,8", "gang refresh 9",
                                  "13:9,1,1,0,0", "4:9,1,0,8"}));
    EXPECT_EQ(mix.mixValues[1][0][1], 0);
    EXPECT_EQ(mix.mixValues[2][0][1], 30);
    EXPECT_EQ(mix.mixValues[7][0][1], 0);
    EXPECT_EQ(mix.mixValues[9][1][1], 0);
    // Change set 3 stands for kind 0 and 4 for kind 1. The held path 2 is marked as well, though
    // its trim stays.
    EXPECT_EQ(host.marks, (Strings{"3/1", "3/2", "3/7", "3/9", "4/9"}));
}

TEST_F(AutomationControlTest, ActiveTrimPathsAreSentAsPairs) {
    control.SendActiveTrimPaths();
    state.trimSelect[3][0] = 1;
    state.trimSelect[5][1] = 1;
    control.SendActiveTrimPaths();
    // The number before the block counts its 16-bit words. Two selections give four words, path
    // and kind in turn with the low byte first: 3, 0, 5, 1. With nothing selected a single word 10
    // is sent instead of an empty block.
    EXPECT_EQ(host.sent, (Strings{"143:1,[0A00]", "143:4,[0300000005000100]"}));
}

// --- MixEngine's results -------------------------------------------------------------------------

TEST_F(AutomationControlTest, ATrimPathListTakesOnlyTheEnginesPaths) {
    CReplayTagReader& reader = host.reader;
    reader.m_TagFlags[112] = true;
    // Of these four just path 2 lies within 0 to 75. The value 76 is the first beyond the path
    // count, and 131 still has a place in the selection table but must not be set.
    reader.m_TrimPaths = {-1, 2, 76, 131};
    reader.m_nTrimKind = 1;
    reader.m_nTrimOffset = 0;
    host.enabled = false;
    control.OnAutomationMessage(reader, 0, false);
    EXPECT_EQ(state.trimSelect[2][1], 1);
    EXPECT_EQ(state.trimSelect[131][1], 0);
    // Taking a list also sets the start of a nudge, and the flag of the tag is cleared so that the
    // next pass does not take the same list again.
    EXPECT_EQ(state.nudgeStarted, 1);
    EXPECT_FALSE(reader.m_TagFlags[112]);
}

// A names record is 25 bytes: the strip, 12 bytes of channel name, 12 of monitor name. Kind 23 may
// carry several in a row, kind 24 one. A record for a strip from 76 up is refused without holding
// up the entries behind it.
TEST_F(AutomationControlTest, NameRecordsReachTheirStripsAndStripsBeyondTheRecordAreRefused) {
    const auto record = [](std::uint8_t strip, char fill) {
        std::vector<std::uint8_t> bytes{strip};
        bytes.insert(bytes.end(), 12, static_cast<std::uint8_t>(fill));
        // The monitor name uses the next letter, so a swap of the two names would show: strip 75
        // has channel name 'c' and monitor name 'd'.
        bytes.insert(bytes.end(), 12, static_cast<std::uint8_t>(fill + 1));
        return bytes;
    };
    std::vector<std::uint8_t> two = record(4, 'a');
    const std::vector<std::uint8_t> second = record(75, 'c');
    two.insert(two.end(), second.begin(), second.end());
    std::vector<std::uint8_t> short_one = record(6, 'e');
    // One whole record and 24 of the 25 bytes of the next. The whole one for strip 6 is applied;
    // an incomplete rest must not be read as a record.
    short_one.insert(short_one.end(), second.begin(), second.end() - 1);  // 49 bytes
    CReplayTagReader& reader = host.reader;
    reader.m_CalibrationQueue = {{23, 50, two}, {23, 49, short_one}, {24, 25, record(76, 'x')}, {24, 25, record(200, 'x')},
                                 {24, 25, record(65, 'g')}};
    const MixSetupRecord before = *host.mix;
    control.OnAutomationMessage(reader, 0, false);
    const MixSetupRecord& mix = *host.mix;
    EXPECT_EQ(std::string(mix.channelNames[4].begin(), mix.channelNames[4].end()), std::string(12, 'a'));
    EXPECT_EQ(std::string(mix.monitorNames[75].begin(), mix.monitorNames[75].end()), std::string(12, 'd'));
    EXPECT_EQ(std::string(mix.channelNames[6].begin(), mix.channelNames[6].end()), std::string(12, 'e'));
    EXPECT_EQ(std::string(mix.channelNames[65].begin(), mix.channelNames[65].end()), std::string(12, 'g'));
    // Starts from the record before and takes over the names of the four strips that were
    // addressed. Comparing whole records then catches a write anywhere else.
    MixSetupRecord expected = before;
    expected.channelNames[4] = mix.channelNames[4];
    expected.monitorNames[4] = mix.monitorNames[4];
    expected.channelNames[75] = mix.channelNames[75];
    expected.monitorNames[75] = mix.monitorNames[75];
    expected.channelNames[6] = mix.channelNames[6];
    expected.monitorNames[6] = mix.monitorNames[6];
    expected.channelNames[65] = mix.channelNames[65];
    expected.monitorNames[65] = mix.monitorNames[65];
    EXPECT_TRUE(mix == expected) << "nothing else of the record changed";
    EXPECT_TRUE(log.contains("Names record refused, strip: 76"));
    EXPECT_TRUE(reader.m_CalibrationQueue.empty());
    // Names are marked in change set 6. The last mark is strip 65, the final entry of the queue,
    // which shows that the two refused ones before it did not stop the work.
    EXPECT_EQ(host.marks.back(), "6/65");
}

TEST_F(AutomationControlTest, LinkMapRequestsSendTheRecordsMaps) {
    host.mix->linkRouteMaps[1] = 0x1234;
    host.reader.m_TagFlags[67] = true;
    host.reader.m_TagFlags[68] = true;
    control.OnAutomationMessage(host.reader, 0, false);
    // One tag 105 for each of the 76 paths and one more for path -1, which carries map 0. The
    // value is sent in decimal: 0x1234 is 4660.
    EXPECT_EQ(host.SentTagCount(105), 77);
    EXPECT_EQ(host.sent[1], "105:1,4660");
    EXPECT_EQ(host.sent[76], fmt::format("105:-1,{}", host.mix->linkRouteMaps[0]));
    EXPECT_EQ(host.SentTagCount(106), 1);
}

// --- the automation service ----------------------------------------------------------------------

TEST_F(AutomationControlTest, TheCalibrationGoesToThePanelsOfTheChannelExtent) {
    host.channels = 24;
    state.calibrationRequest = 1;
    control.ServiceAutomation();
    EXPECT_EQ(state.calibrationRequest, 0);
    EXPECT_TRUE(host.console.empty()) << "the first message waits its spacing";
    // One message every 50 ms: a pass never waits for the panels.
    for (int pass = 0; pass < 40; ++pass) {
        const std::size_t before = host.console.size();
        control.ServiceAutomation();
        EXPECT_EQ(host.console.size(), before) << "within the spacing";
        time.clock().advance(std::chrono::milliseconds(CAutomationControl::kCalSpacingMs));
        control.ServiceAutomation();
    }
    Strings expected;
    for (int id = 0; id <= 3; ++id)
        for (int type = 0; type < 2; ++type) expected.push_back(fmt::format("cal {}/1 type {} mask FF n8", id, type));
    expected.insert(expected.end(), {"cal 8/6 type 2 mask FF n8", "cal 9/7 type 3 mask 3 n2", "cal 9/7 type 4 mask FF n8",
                                     "cal 9/7 type 5 mask 3F n6", "cal 9/7 type 6 mask 3F n6", "cal 8/6 type 7 mask F n4"});
    EXPECT_EQ(host.console, expected);
    ASSERT_EQ(host.screen.size(), 1u);
    EXPECT_EQ(host.screen[0].size(), 513u);
    // The block the screen gets begins with the same 23 that the host put into the calibration
    // table.
    EXPECT_EQ(host.screen[0][0], 23);
}

TEST_F(AutomationControlTest, ACorruptCalibrationBlockIsRepairedAndReportedOnce) {
    host.mix->audioCalTable[0] = 0;
    state.calDebug = 1;
    control.ServiceAutomation();
    // The second pass finds the block already repaired by the first, so neither the box nor the
    // log entry comes again.
    control.ServiceAutomation();
    EXPECT_EQ(host.mix->audioCalTable[0], 23);
    EXPECT_EQ(host.boxes, (Strings{"Audio Calibration is Corrupt!!"}));
    int reports = 0;
    for (const auto& entry : log.entries()) reports += entry.text.find("CALIB DEGBUG ERROR") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
}

// A fader held while play starts must have its touches sent again, and its trim goes back to 0.
TEST_F(AutomationControlTest, AfterPlayTheHeldFadersTouchesAreSentAgain) {
    host.touchedPath = 2;
    control.m_bJustHadPlay = true;
    // The read mode has to be known before the service looks at it, since the service does not
    // wait for an answer. The list is cleared afterwards, so the 8 in it comes from the service's
    // own look.
    control.LastReadModeAskAgain(2, 0, 0);
    host.Answer(ReplayTag::autom_curr_mode, {1, 0});
    host.Deliver();
    host.sent.clear();
    host.mix->mixValues[2][0][1] = 40;
    control.ServiceAutomation();
    // Both touches of the held fader, sub-modes 0 and 1, are sent as on, and after them the trim
    // as 0. The trim of 40 is cleared in the record too.
    EXPECT_EQ(host.sent, (Strings{"95:0,[000000]", "8:2,0,0", "15:2,0,0,1", "15:2,0,1,1", "13:2,0,1,0,0"}));
    EXPECT_EQ(host.mix->mixValues[2][0][1], 0);
    EXPECT_TRUE(log.contains("Just had Play"));
}

TEST(KeepIntervalTest, TheSettingPicksTheIntervalAndAnythingElseGivesTheDefault) {
    const struct {
        // The first and the last valid setting and one between them. No setting, 9 as the first
        // beyond the end, a negative one and a very large one all give 10 minutes, which is 600000
        // ms.
        std::optional<int> setting;
        std::uint32_t minutes;
    } cases[] = {{0, 5}, {1, 10}, {8, 60}, {std::nullopt, 10}, {9, 10}, {-1, 10}, {1000000, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(CAutomationControl::KeepIntervalMs(c.setting), c.minutes * 60000) << c.setting.value_or(-99);
}

// --- status options ------------------------------------------------------------------------------

TEST_F(AutomationControlTest, StatusOptionsSetTheAutomationBitMaps) {
    control.SetStatusOption(109, 2);
    control.SetStatusOption(109, 1);
    // The last value counts: 1 sets the B bits and clears the A bits, whatever the 2 before it
    // did.
    EXPECT_EQ(control.m_AutoBitsB[0], 2u);
    EXPECT_EQ(control.m_AutoBitsA[0], 0u);
    EXPECT_EQ(control.m_AutoBitsB[1], 2u);
    // The first block holds the five B words and the second the five A words, 32 bits each with
    // the low byte first. The value 2 in words 0 and 1 reads 02000000 twice.
    EXPECT_EQ(host.sent.back(), "132:[0200000002000000000000000000000000000000],[0000000000000000000000000000000000000000]");
    control.SetStatusOption(118, 2);
    // Code 118 works on words 2 and 3 and sets nine bits in each at once, 0x1FF, where code 109
    // sets one bit in words 0 and 1.
    EXPECT_EQ(control.m_AutoBitsA[2], 0x1FFu);
    EXPECT_EQ(control.m_AutoBitsA[3], 0x1FFu);
    EXPECT_EQ(control.m_AutoBitsB[2], 0u);
    host.sent.clear();
    // Neither of these two codes leads to a tag; they are passed over without an error.
    control.SetStatusOption(200, 1);
    control.SetStatusOption(12, 1);
    EXPECT_TRUE(host.sent.empty());
    control.SetStatusOption(140, 3);
    EXPECT_TRUE(control.IsAutoMetaHold());
    EXPECT_TRUE(log.contains("Snap Play: 3"));
}

// Codes 10, 28 and 29 share tag 27 and differ in its first field, 0 to 2. Code 15 has tag 28 for
// itself. The others go out under tag 102 with the code as the first field.
TEST_F(AutomationControlTest, StatusOptionsForMixEngineGoOutAsTheirTags) {
    const struct {
        std::uint8_t code;
        const char* tag;
    } cases[] = {
        {10, "27:0,9"}, {28, "27:1,9"}, {29, "27:2,9"}, {15, "28:9"},   {55, "102:55,9"},  {56, "102:56,9"},
        {57, "102:57,9"}, {58, "102:58,9"}, {75, "102:75,9"}, {80, "102:80,9"}, {81, "102:81,9"}, {119, "102:119,9"},
        {129, "102:129,9"}, {168, "102:168,9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        host.sent.clear();
        control.SetStatusOption(c.code, 9);
        EXPECT_EQ(host.sent, (Strings{c.tag}));
    }
}

TEST_F(AutomationControlTest, StatusOptionsThatSetEngineFlagsReachTheTimecodeOrClearTouches) {
    // Differs from the value 1 asked in the code 74 case, so the event can hold 2 just if the
    // returned word is passed on.
    host.lockedModeWord = 2;
    const struct {
        // The value is one byte without a sign, so 200 must reach the timecode object as 200. For
        // codes 101, 124 and 143 it is a switch: 3 or 5 counts as 1.
        std::uint8_t code;
        std::uint8_t value;
        Strings console;  // what reached the timecode object and the console
        std::vector<int> screenEvents;  // the value of each event sent to the screen program
        std::uint8_t linkKnobSwitches, cutToggleMode;
        const char* logged;  // nullptr: nothing looked for
    } cases[] = {
        {66, 7, {"tc option 0=7"}, {}, 0, 0, nullptr},
        {67, 200, {"tc option 1=200"}, {}, 0, 0, nullptr},
        // The screen is told the mode word the timecode object then holds, not the value asked.
        {74, 1, {"tc locked 1"}, {2}, 0, 0, nullptr},
        {101, 3, {}, {}, 1, 0, nullptr},
        {101, 0, {}, {}, 0, 0, nullptr},
        {124, 1, {}, {}, 0, 1, nullptr},
        {124, 0, {}, {}, 0, 0, nullptr},
        {143, 5, {}, {}, 0, 0, "dynamic_lock; 1"},
        {143, 0, {}, {}, 0, 0, "dynamic_lock; 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("code {} value {}", c.code, c.value));
        host.sent.clear();
        host.console.clear();
        host.screen.clear();
        control.SetStatusOption(c.code, c.value);
        EXPECT_TRUE(host.sent.empty()) << "nothing goes to MixEngine";
        EXPECT_EQ(host.console, c.console);
        std::vector<int> events;
        for (const auto& bytes : host.screen) {
            // The bytes are decoded as an event message, so the check covers its layout as well as
            // the value it carries.
            const auto event = EventMessage::decode(bytes);
            ASSERT_TRUE(event.ok());
            EXPECT_EQ(event->code, 0);
            EXPECT_EQ(event->argument, 4);
            events.push_back(event->value());
        }
        EXPECT_EQ(events, c.screenEvents);
        EXPECT_EQ(state.linkKnobSwitches, c.linkKnobSwitches);
        EXPECT_EQ(state.cutToggleMode, c.cutToggleMode);
        if (c.logged != nullptr) {
            // The log is not cleared between cases. The two expected texts end in 1 and 0, so the
            // entry of one case cannot pass for the other's.
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

// Checks that codes touching the same words leave each other's bits alone, and that code 127 acts
// on the channels whatever its value.
TEST_F(AutomationControlTest, StatusOptionsForTrimAndCutBitsAndClearingTouches) {
    // Codes 110 and 117 set the bits of parameters 1 and 2 of both faders, as 109 does for 0.
    control.SetStatusOption(110, 1);
    EXPECT_EQ(control.m_AutoBitsB[0], 1u << 3);
    // The same bit is set in words 0 and 1, one for each fader.
    EXPECT_EQ(control.m_AutoBitsB[1], 1u << 3);
    control.SetStatusOption(117, 2);
    EXPECT_EQ(control.m_AutoBitsA[0], 1u << 2);
    EXPECT_EQ(control.m_AutoBitsA[1], 1u << 2);
    EXPECT_EQ(control.m_AutoBitsB[0], 1u << 3) << "value 2 leaves the B bits";
    EXPECT_EQ(host.SentTagCount(132), 2);
    control.SetStatusOption(117, 7);
    EXPECT_EQ(control.m_AutoBitsA[0], 0u) << "any other value clears the A bits";
    control.SetStatusOption(110, 0);
    EXPECT_EQ(control.m_AutoBitsB[0], 0u);
    EXPECT_EQ(control.m_AutoBitsB[1], 0u);
    EXPECT_EQ(host.sent.back(), "132:[0000000000000000000000000000000000000000],[0000000000000000000000000000000000000000]");

    // Code 127 clears every channel's touch and, without a mix filed, tells the monitor panel.
    host.console.clear();
    control.SetStatusOption(127, 1);
    // One call per channel, 64 in all, ending with 63. The second round below brings the total to
    // 128 although its value is 0.
    EXPECT_EQ(host.touchesCleared, 64);
    EXPECT_EQ(host.lastTouchCleared, 63);
    EXPECT_EQ(host.console, (Strings{"knob touch enabled", "gc 9/7 20 n1"}));
    // With a filing state other than 0 the touches are still cleared and the knob touch set; just
    // the message to panel 9/7 is dropped.
    state.filingState = 1;
    host.console.clear();
    control.SetStatusOption(127, 0);
    EXPECT_EQ(host.touchesCleared, 128);
    EXPECT_EQ(host.console, (Strings{"knob touch enabled"})) << "with a mix filed the panel is not told";
}

// The same ways to MixEngine with a different value for each code, so that a fixed value in a tag
// would show.
TEST_F(AutomationControlTest, StatusOptionsPassedToMixEngine) {
    const struct {
        std::uint8_t code;
        std::uint8_t value;
        const char* tag;
    } cases[] = {
        {10, 25, "27:0,25"}, {28, 3, "27:1,3"}, {29, 4, "27:2,4"}, {15, 1, "28:1"},
        {55, 2, "102:55,2"}, {168, 1, "102:168,1"}, {57, 9, "102:57,9"},
    };
    for (const auto& c : cases) {
        host.sent.clear();
        control.SetStatusOption(c.code, c.value);
        // The code is printed as an int, because a byte would appear in the failure text as a
        // character.
        EXPECT_EQ(host.sent, Strings{c.tag}) << int{c.code};
    }
    host.sent.clear();
    control.SendTag140(1, 0);
    EXPECT_EQ(host.sent, Strings{"140:7,2,2,[0100]"});
}

}  // namespace
}  // namespace korvane
