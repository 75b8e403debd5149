// The frame pass on its own: the replay step by control mode, glides and safety crossings, the
// stable locate, the null indicators, the listed paths' refresh, the restore, the collect layers,
// the safety-net window and the pass end with its copy of the old pass. What goes to the console
// side is read back from the link's device as the catalogue's tags.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/AutomationPrefs.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/tests/ScriptedDevice.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/engine/tests/FramePassParts.h"
#include "mixengine/links/ConsoleLink.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Buffer = CEventEngine::Buffer;
using Value = std::tuple<int, int, int, int>;  // path, process, control, value

// Holds a stopped engine with eight allocated paths and a scripted device in place of the console
// side. A test writes the value tables and pass buffers directly, runs frame passes one at a time,
// then compares the tables and the tags that reached the device.
class FramePassTest : public ::testing::Test {
protected:
    // Null indicators and glides serve a path in the phase equal to its number modulo 4, so eight
    // paths give two to each phase: 0 and 4, 1 and 5, 2 and 6, 3 and 7. The expected lists below
    // depend on that pairing.
    static constexpr int kPaths = 8;

    // The flags and preferences are shared beyond this fixture, so the two that change what a pass
    // sends are set here for each test. The path count and allocation come after InitEngineState,
    // the same order the mode test uses when it starts the state over for each case.
    FramePassTest() {
        Flags().ThinningOnTheFly = false;
        Prefs().SafetyStopOn = false;
        m_Events.InitEngineState();
        m_Events.Paths().pathCount = kPaths;
        for (int path = 0; path < kPaths; ++path) m_Events.Paths().pathAllocated[static_cast<std::size_t>(path)] = 1;
        // The link takes ownership of the device, so the raw pointer is taken before the move. It
        // stays good while the link keeps this device, which is the whole life of a test.
        auto device = std::make_unique<enginetest::ScriptedDevice>();
        m_Device = device.get();
        m_Link.SetDevice(std::move(device));
    }

    // One call is one frame pass. The phase picks the paths whose null indicators and glides are
    // served; the replay step plays events of paths from every phase, so tests of it can leave the
    // phase at 0.
    void Run(int phase = 0) {
        m_Pass.phase = phase;
        m_Pass.RunFramePass();
    }

    // Every tag written since the last call, read by the catalogue.
    std::vector<TagMessage> Sent() {
        // An undecodable stream is a non-fatal failure: the test is marked failed, and the caller
        // still gets the messages that were decoded.
        bool ok = true;
        std::vector<TagMessage> messages = m_Device->TakeReplayTags(ok);
        if (!ok) ADD_FAILURE() << "unreadable replay stream";
        return messages;
    }
    // Block 1 of tag 0 holds the path in bytes 0 and 1, the process in 2, the control in 3 and the
    // value in 4 and 5, low byte first. The casts bring back the sign: bytes 48 F4 (hex) make
    // F448, which is 62536 unsigned and -3000 as a 16-bit value.
    static std::vector<Value> ReplayEvents(const std::vector<TagMessage>& messages) {
        std::vector<Value> values;
        for (const TagMessage& m : messages) {
            if (m.tag() != 0) continue;
            const ByteArray& b = m.block(1);
            values.emplace_back(static_cast<std::int16_t>(b[0] | b[1] << 8), b[2], b[3],
                                static_cast<std::int16_t>(b[4] | b[5] << 8));
        }
        return values;
    }
    static std::size_t Count(const std::vector<TagMessage>& messages, int tag) {
        return static_cast<std::size_t>(
            std::count_if(messages.begin(), messages.end(), [tag](const TagMessage& m) { return m.tag() == tag; }));
    }
    // Gives the last field of each message with this tag, in sending order. For tag 1 that is the
    // mode code and for tag 64 the option. A message without fields would make the index wrap
    // around, so this is for tags that carry at least one.
    static std::vector<int> Tags(const std::vector<TagMessage>& messages, int tag) {
        std::vector<int> codes;
        for (const TagMessage& m : messages)
            if (m.tag() == tag) codes.push_back(static_cast<int>(m.number(m.fields().size() - 1)));
        return codes;
    }

    // Returns a reference into the live table, so an assignment changes what the next pass reads.
    // The pointer is dereferenced unchecked: path, process and control must lie within the table.
    std::int16_t& At(CEventEngine::ValueTable& table, int path, int process, int control) {
        return *m_Events.Value(table, path, process, control);
    }
    // These tables keep one word per path and process, with a small field for each control packed
    // into it. Setting a field through the helper leaves the other controls of that word alone,
    // which a plain assignment to the word would not.
    void SetField(CEventEngine::WordTable& table, int path, int process, int control, int field) {
        CEventEngine::SetField(*m_Events.Word(table, path, process), control, field);
    }
    int Field(CEventEngine::WordTable& table, int path, int process, int control) {
        return CEventEngine::Field(*m_Events.Word(table, path, process), control);
    }
    // Puts events into the replay pass.
    void ReplayPass(std::initializer_list<AutoEvent> events) {
        // Writes straight into the engine's buffer without a capacity check, which is fine for a
        // handful of events. Events must be given in frame order, since the replay step moves
        // through them with one position. An empty list leaves a replay pass of length 0.
        AutoEvent* replay = m_Events.Events(Buffer::Replay);
        std::int32_t n = 0;
        for (const AutoEvent& e : events) replay[n++] = e;
        m_Events.Store().replayLength = n;
        m_Events.Store().replayPosition = 0;
    }
    // The struct stores process and control before value and path, so the arguments are reordered
    // here. The path is signed, which lets a test make a pathless event with -1. The previous
    // value is not a parameter; tests that need one set it afterwards.
    static AutoEvent Event(int path, int process, int control, int value, int frame) {
        return AutoEvent{static_cast<std::uint8_t>(process), static_cast<std::uint8_t>(control),
                         static_cast<std::int16_t>(value), static_cast<std::int16_t>(path), 0, frame, 1, 0, 0};
    }

    // The order of these members matters. The modes, the link and the parts take references to
    // members declared above them, and the destructor of the parts still uses the event engine, so
    // the engine has to be built before them and destroyed after them.
    testkit::ScopedSuite m_Suite;
    CEventEngine m_Events;
    CControlModes m_Modes{m_Events};
    CConsoleLink m_Link{m_Events};
    enginetest::FramePassParts m_Parts{m_Events, m_Modes, m_Link};
    CFramePass& m_Pass = m_Parts.pass;
    enginetest::ScriptedDevice* m_Device = nullptr;
};

// The cases stand on both sides of each threshold. A difference within 5 either way is code 4; 6
// to 75 is code 2 and -6 to -75 is code 3; beyond that come 0 and 1. The difference is console
// minus replay, so 2 and 0 mean the console is above.
TEST_F(FramePassTest, NullCodesByDifference) {
    const std::pair<int, int> cases[] = {{76, 0}, {75, 2}, {6, 2}, {5, 4}, {0, 4}, {-5, 4}, {-6, 3}, {-75, 3}, {-76, 1}};
    for (const auto& [difference, code] : cases) EXPECT_EQ(CFramePass::NullCode(difference), code) << difference;
}

TEST_F(FramePassTest, NullIndicatorsGoOutForTheirPhaseOnlyAndOnlyWhenTheyChange) {
    m_Events.Run().running = true;
    m_Pass.NoteStart(0);
    At(m_Events.Tables().ConsoleValues, 1, 0, 0) =
        static_cast<std::int16_t>(At(m_Events.Tables().ReplayValues, 1, 0, 0) + 10);
    At(m_Events.Tables().ConsoleValues, 1, 1, 1) =
        static_cast<std::int16_t>(At(m_Events.Tables().ReplayValues, 1, 1, 1) - 100);
    Run(1);
    std::vector<std::vector<std::uint8_t>> nulls;
    for (const TagMessage& m : Sent())
        if (m.tag() == 115) nulls.emplace_back(m.block(1).begin(), m.block(1).end());
    // Paths 1 and 5 of phase 1, each fader process; path 1's level is 10 above, its second
    // fader's trim 100 below.
    const std::vector<std::vector<std::uint8_t>> expected{{1, 0, 0, 2}, {1, 0, 1, 1}, {5, 0, 0, 4}, {5, 0, 1, 4}};
    // In each block the first byte is the path, the third the process and the last the code.
    // Console minus replay is +10 for path 1's level, giving 2, and -100 for the trim, giving 1.
    // Path 5 was not moved and still reports 4, because a first code counts as a change.
    EXPECT_EQ(nulls, expected);
    Run(1);
    EXPECT_EQ(Count(Sent(), 115), 0u) << "unchanged codes are not sent again";
    // Nothing was moved on paths 2 and 6, yet two paths with two fader processes give four
    // messages: what was already sent is remembered per path, so phase 1's messages do not silence
    // phase 2.
    Run(2);
    EXPECT_EQ(Count(Sent(), 115), 4u) << "phase 2 has paths 2 and 6";
}

// The PC client's trim window open is the trim-write state: stopped, the null indicators run
// from the trims alone (a level off its replay value shows nothing).
TEST_F(FramePassTest, WithTheTrimWindowOpenTheNullIndicatorsShowTheTrimsWhileStopped) {
    // The level is 100 off and would give code 0 by itself, while the trim is 10 off and gives
    // code 2. The two are chosen to differ, so the 2 expected for path 1, process 0 can come from
    // the trim alone.
    At(m_Events.Tables().ConsoleValues, 1, 0, 0) =
        static_cast<std::int16_t>(At(m_Events.Tables().ReplayValues, 1, 0, 0) + 100);
    At(m_Events.Tables().ConsoleValues, 1, 0, 1) =
        static_cast<std::int16_t>(At(m_Events.Tables().ReplayValues, 1, 0, 1) + 10);
    Run(1);
    EXPECT_EQ(Count(Sent(), 115), 0u) << "stopped, trim window closed";
    m_Events.PcHandles().trimWindowOpen = true;
    Run(1);
    std::vector<std::vector<std::uint8_t>> nulls;
    for (const TagMessage& m : Sent())
        if (m.tag() == 115) nulls.emplace_back(m.block(1).begin(), m.block(1).end());
    EXPECT_EQ(nulls, (std::vector<std::vector<std::uint8_t>>{{1, 0, 0, 2}, {1, 0, 1, 4}, {5, 0, 0, 4}, {5, 0, 1, 4}}));
}

TEST_F(FramePassTest, ReplayStepFollowsEachControlsMode) {
    struct Case {
        int mode;
        bool sent;
        bool copied;
        int changed;
    };
    // Mode 0 sends the replayed event to the console side and copies it to the new pass. Mode 1
    // copies it without sending and sets Changed to 1. Mode 2 does neither, sets Changed to 2 and
    // makes recording active. Mode 3 does neither and leaves Changed at 0. The replay value
    // follows the old pass in all four.
    const Case cases[] = {{0, true, true, 0}, {1, false, true, 1}, {2, false, false, 2}, {3, false, false, 0}};
    for (const Case& c : cases) {
        // Each case starts from a fresh state, since record position, Changed and recordActive
        // would otherwise carry over and satisfy or spoil the next case. The reset is followed by
        // path count and allocation again, and Sent() drops whatever is still waiting in the
        // device.
        m_Events.InitEngineState();
        m_Events.Paths().pathCount = kPaths;
        m_Events.Paths().pathAllocated.fill(1);
        m_Events.Run().running = true;
        m_Events.Run().currentFrame = 10;
        Sent();
        SetField(m_Events.Tables().Mode, 2, 0, 0, c.mode);
        // The pass runs at frame 10, so the first event is due and the second is not. The frame
        // advances to 11 after the due events are played, which is why the event of frame 11 is
        // left for the next pass.
        ReplayPass({Event(2, 0, 0, -3000, 10), Event(2, 0, 0, -2000, 11)});
        Run();
        EXPECT_EQ(At(m_Events.Tables().ReplayValues, 2, 0, 0), -3000) << "mode " << c.mode;
        EXPECT_EQ(m_Events.Store().replayPosition, 1) << "the event of the next frame waits";
        EXPECT_EQ(m_Events.Run().currentFrame, 11);
        EXPECT_EQ(!ReplayEvents(Sent()).empty(), c.sent) << "mode " << c.mode;
        EXPECT_EQ(m_Events.Store().recordPosition == 1, c.copied) << "mode " << c.mode;
        EXPECT_EQ(Field(m_Events.Tables().Changed, 2, 0, 0), c.changed) << "mode " << c.mode;
        EXPECT_EQ(m_Events.Run().recordActive, c.mode == 2) << "mode " << c.mode;
    }
}

// A start located at the stable position before its own start frame catches up in its first
// pass: every event from the stable position to the start goes out in that one pass, and the
// next pass takes one frame again.
TEST_F(FramePassTest, AStartFromTheStablePositionCatchesUpToItsStartInTheFirstPass) {
    m_Events.Prefs()[CFramePass::kPrefStableLocate] = 1;
    m_Events.Run().running = true;
    m_Events.Run().currentFrame = 2;
    // The transport stands at 2 and the start was at 5. The first pass plays the events of frames
    // 2, 4 and 5 and leaves the frame at 6. With ordinary stepping it would play frame 2 alone and
    // stand at 3, three frames behind the start.
    m_Events.Pass().lastStart = 5;
    ReplayPass({Event(0, 0, 0, 10, 2), Event(0, 0, 0, 20, 4), Event(0, 0, 0, 30, 5), Event(0, 0, 0, 40, 7)});
    m_Pass.NoteStart(0);
    Run();
    EXPECT_EQ(ReplayEvents(Sent()), (std::vector<Value>{{0, 0, 0, 10}, {0, 0, 0, 20}, {0, 0, 0, 30}}));
    EXPECT_EQ(m_Events.Run().currentFrame, 6);
    Run();
    EXPECT_TRUE(ReplayEvents(Sent()).empty()) << "frame 6 holds nothing";
    EXPECT_EQ(m_Events.Run().currentFrame, 7);
}

TEST_F(FramePassTest, AHeldFrameGoesToTheConsoleSideAsOneWriteInOrder) {
    m_Events.Run().running = true;
    m_Events.Run().currentFrame = 3;
    ReplayPass({Event(0, 0, 0, 10, 3), Event(1, 0, 0, 20, 3), Event(2, 1, 0, 30, 3)});
    m_Link.HoldFrame();
    Run();
    // The end tag is sent while the frame is still held, so it queues behind the three events.
    // Released first, the frame would go out without its answer and the end tag would need a write
    // of its own.
    m_Link.Send(ReplayTag::replay_endframe, {});
    EXPECT_EQ(m_Device->writes, 0) << "nothing leaves before the release";
    m_Link.ReleaseFrame();
    EXPECT_EQ(m_Device->writes, 1);
    const std::vector<TagMessage> sent = Sent();
    EXPECT_EQ(ReplayEvents(sent), (std::vector<Value>{{0, 0, 0, 10}, {1, 0, 0, 20}, {2, 1, 0, 30}}));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().tag(), 2) << "the answer comes last";
    // Reading the stream back does not reset the device's write counter, so the expected 2 is the
    // released frame plus this one tag.
    m_Link.SendArmed(1);
    EXPECT_EQ(m_Device->writes, 2) << "outside a frame every tag goes at once";
}

TEST_F(FramePassTest, ReplayPassesOverAPathlessEventAndPlaysTheRest) {
    m_Events.Run().running = true;
    m_Events.Run().currentFrame = 5;
    // At frame 5 the events of frames 2, 3 and 4 are all due, not just one of the current frame.
    // The one with path -1 is stepped over but still counted, so the position ends at 3, on the
    // event of frame 9. Stopping at it would block the rest of the pass.
    ReplayPass({Event(0, 0, 0, 100, 2), Event(-1, 0, 0, 7, 3), Event(1, 0, 0, 200, 4), Event(3, 0, 0, 300, 9)});
    Run();
    EXPECT_EQ(ReplayEvents(Sent()), (std::vector<Value>{{0, 0, 0, 100}, {1, 0, 0, 200}}));
    EXPECT_EQ(m_Events.Store().replayPosition, 3);
}

TEST_F(FramePassTest, AGlideOfFourStepsReachesTheReplayValueAndEndsWithItsModeCode) {
    m_Events.Run().running = true;
    At(m_Events.Tables().ReplayValues, 4, 0, 0) = 100;
    At(m_Events.Tables().ConsoleValues, 4, 0, 0) = 0;
    At(m_Events.Tables().RecordedValues, 4, 0, 0) = 0;
    SetField(m_Events.Tables().Mode, 4, 0, 0, 2);
    SetField(m_Events.Tables().Touch, 4, 0, 0, 2);
    // The last argument is the number of steps. From console value 0 to replay value 100 in four
    // steps makes 25 a step, so the last step lands exactly on the replay value.
    ASSERT_TRUE(m_Events.QueueTakeover(4, 0, 0, 0, 4));
    std::vector<Value> values;
    std::vector<int> modes;
    // Five passes for four steps: the extra one shows that a finished glide sends no further value
    // and no second mode code. The empty takeover pool afterwards shows that its entry was given
    // back.
    for (int frame = 0; frame < 5; ++frame) {
        Run(0);  // path 4's list is phase 0's
        const std::vector<TagMessage> sent = Sent();
        for (const Value& v : ReplayEvents(sent)) values.push_back(v);
        for (int code : Tags(sent, 1)) modes.push_back(code);
    }
    EXPECT_EQ(values, (std::vector<Value>{{4, 0, 0, 25}, {4, 0, 0, 50}, {4, 0, 0, 75}, {4, 0, 0, 100}}));
    EXPECT_EQ(modes, std::vector<int>{1});
    EXPECT_EQ(Field(m_Events.Tables().Mode, 4, 0, 0), 0);
    EXPECT_EQ(Field(m_Events.Tables().Touch, 4, 0, 0), 0) << "the touch high bit goes with code 1";
    EXPECT_EQ(m_Events.Queues().takeoverPool.Count(), 0);
    EXPECT_EQ(m_Events.Store().recordPosition, 4) << "each step is recorded";
}

TEST_F(FramePassTest, AGlideIsTakenOnlyOnItsOwnPhase) {
    m_Events.Run().running = true;
    At(m_Events.Tables().ReplayValues, 1, 0, 0) = 100;
    At(m_Events.Tables().ConsoleValues, 1, 0, 0) = 0;
    SetField(m_Events.Tables().Mode, 1, 0, 0, 2);
    SetField(m_Events.Tables().Touch, 1, 0, 0, 2);
    ASSERT_TRUE(m_Events.QueueTakeover(1, 0, 0, 0, 2));
    // Path 1 belongs to phase 1, so this pass must leave the glide alone. The next one sends 50,
    // the first of two steps, and not 100: a pass of another phase does not use up a step.
    Run(0);
    EXPECT_TRUE(ReplayEvents(Sent()).empty());
    Run(1);
    EXPECT_EQ(ReplayEvents(Sent()), (std::vector<Value>{{1, 0, 0, 50}}));
}

TEST_F(FramePassTest, ASafetyEntryHoldsWhileTheConsoleStaysOnItsSideAndEndsWhenItCrosses) {
    m_Events.Run().running = true;
    At(m_Events.Tables().ReplayValues, 0, 0, 0) = 0;
    At(m_Events.Tables().ConsoleValues, 0, 0, 0) = 40;  // above the replay value
    SetField(m_Events.Tables().Mode, 0, 0, 0, 2);
    SetField(m_Events.Tables().TouchNotMode, 0, 0, 0, 1);
    ASSERT_TRUE(m_Events.QueueDirection(0, 0, 0, 40, 0));
    // The queued entry remembers that the console, at 40, is above the replay value 0. A value of
    // -5 is on the other side and counts as crossed, 5 does not. The question changes nothing:
    // after the true answer the entry still holds for the next three passes.
    EXPECT_TRUE(m_Pass.FindCrossedSafety(0, 0, 0, -5, 0));
    EXPECT_FALSE(m_Pass.FindCrossedSafety(0, 0, 0, 5, 0));
    // While the entry holds, code 6 is repeated on each pass of its phase, unlike the null codes,
    // which go out on a change.
    for (int frame = 0; frame < 3; ++frame) {
        Run(0);
        EXPECT_EQ(Tags(Sent(), 1), std::vector<int>{6});
    }
    // Being equal to the replay value is enough; the console need not go past it. The entry then
    // leaves the pool and the mode falls to 0, but here the high touch bit is set, whereas a glide
    // ending with code 1 clears it.
    At(m_Events.Tables().ConsoleValues, 0, 0, 0) = 0;  // on the replay value: crossed
    Run(0);
    EXPECT_EQ(Tags(Sent(), 1), std::vector<int>{5}) << "TouchNotMode 1 ends with code 5";
    EXPECT_EQ(Field(m_Events.Tables().Mode, 0, 0, 0), 0);
    EXPECT_EQ(Field(m_Events.Tables().Touch, 0, 0, 0) & 2, 2);
    EXPECT_EQ(m_Events.Queues().directionPool.Count(), 0);
}

TEST_F(FramePassTest, AClientValueThatCrossesTheReplayHandsTheControlBackToThePass) {
    // The link does not know the frame pass. Through this hook it asks, for each client value,
    // whether the value crosses the replay value.
    m_Link.SetCrossedSafety([this](int path, int process, int control, std::int16_t value, std::int16_t replay) {
        return m_Pass.FindCrossedSafety(path, process, control, value, replay);
    });
    m_Events.Run().running = true;
    m_Events.Run().currentFrame = 12;
    At(m_Events.Tables().ReplayValues, 0, 0, 0) = 0;
    At(m_Events.Tables().ConsoleValues, 0, 0, 0) = 40;
    SetField(m_Events.Tables().Mode, 0, 0, 0, 2);
    SetField(m_Events.Tables().TouchNotMode, 0, 0, 0, 2);
    ASSERT_TRUE(m_Events.QueueDirection(0, 0, 0, 40, 0));
    m_Link.HandleClientRecord(0, 0, 0, 30);  // still above: written
    EXPECT_EQ(ReplayEvents(Sent()), (std::vector<Value>{{0, 0, 0, 30}}));
    EXPECT_EQ(Field(m_Events.Tables().Mode, 0, 0, 0), 2);
    // The crossing value is stored as the console value but not sent out. The control drops to
    // mode 0 and its path is listed, so the next pass takes it up in its listed-path refresh.
    m_Link.HandleClientRecord(0, 0, 0, -10);  // crossed
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(At(m_Events.Tables().ConsoleValues, 0, 0, 0), -10);
    EXPECT_EQ(Field(m_Events.Tables().Mode, 0, 0, 0), 0);
    EXPECT_EQ(Field(m_Events.Tables().Touch, 0, 0, 0) & 2, 2);
    EXPECT_TRUE(m_Events.Paths().pathListed[0]);
    // The two events are the client's 30 and then the replay value 0. The second one is needed so
    // that the new pass brings the control back to the old pass's value instead of leaving it at
    // 30.
    ASSERT_EQ(m_Events.Store().recordPosition, 2);
    EXPECT_EQ(m_Events.Events(Buffer::Record)[1].value, 0) << "the replay value is recorded";
}

TEST_F(FramePassTest, ALocateTargetBecomesStableOnTheFiftySecondPassThatSeesIt) {
    m_Events.Prefs()[CFramePass::kPrefStableLocate] = 1;
    m_Events.Pass().locateTarget = 400;
    // 51 passes, one short of the limit, pin the exact count: stablePosition is still -1, meaning
    // none yet, and the next pass sets it. After a new target the old position 400 stays in force
    // until the new one has been seen 52 times as well.
    for (int pass = 1; pass <= 51; ++pass) Run();
    EXPECT_EQ(m_Pass.stablePosition, -1);
    Run();
    EXPECT_EQ(m_Pass.stablePosition, 400);
    m_Events.Pass().locateTarget = 800;  // a new target restarts the count
    for (int pass = 1; pass <= 51; ++pass) Run();
    EXPECT_EQ(m_Pass.stablePosition, 400);
    Run();
    EXPECT_EQ(m_Pass.stablePosition, 800);
}

TEST_F(FramePassTest, APendingLocateMovesTheReplayWhileStopped) {
    ReplayPass({Event(0, 0, 0, 100, 2), Event(1, 0, 0, 200, 40), Event(2, 0, 0, 300, 90)});
    m_Events.Pass().locateTarget = 50;
    // The target alone moves nothing; this flag asks for the move and the pass clears it. The
    // events of frames 2 and 40 are applied to the replay values and the one of frame 90 is not,
    // so the position is 2. The frame stays at 50, as a stopped engine does not advance.
    m_Events.Pass().locatePending = true;
    Run();
    EXPECT_FALSE(m_Events.Pass().locatePending);
    EXPECT_EQ(m_Events.Run().currentFrame, 50);
    EXPECT_EQ(m_Events.Store().replayPosition, 2);
    EXPECT_EQ(At(m_Events.Tables().ReplayValues, 1, 0, 0), 200);
}

// After an undo the restored version is the replay pass: stopped, the next frame rebuilds the replay
// state from its start and locates it again where the transport last stood; once only, and never
// under a running pass.
TEST_F(FramePassTest, ARestoredVersionIsReplayedFromItsStartWhereTheTransportStands) {
    struct Case {
        const char* what;
        bool running;
        std::int32_t target;
        // Expected replay values of paths 0 and 1, control 0 of process 0.
        std::int16_t first, second;
        std::int32_t position, frame;
    };
    // At target 0 only path 0's event of frame 0 is reached, so path 1 shows its start value
    // -8192. At target 50 the event of frame 40 is applied too, giving 200 and position 2. In the
    // running case both values stay at the marker -1.
    const Case cases[] = {{"stopped at the start", false, 0, 100, -8192, 1, 0},
                          {"stopped at frame 50", false, 50, 100, 200, 2, 50},
                          {"running", true, 50, -1, -1, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayPass({Event(0, 0, 0, 100, 0), Event(1, 0, 0, 200, 40), Event(2, 0, 0, 300, 90)});
        // No event here has the value -1 and it is not the start value, so a -1 that survives the
        // pass proves that no rebuild took place.
        At(m_Events.Tables().ReplayValues, 0, 0, 0) = -1;
        At(m_Events.Tables().ReplayValues, 1, 0, 0) = -1;
        m_Events.Run().currentFrame = 7;
        m_Events.Run().running = c.running;
        if (c.running) m_Events.Store().replayPosition = 3;  // the replay step has nothing due
        m_Events.Pass().locateTarget = c.target;
        // An undo to the older of two versions: the store has loaded a version.
        CUndoStore& undo = m_Parts.undo;
        // Two versions are saved so that there is an older one to go back to. Saving is not
        // finished when UndoSave returns, so the saves are waited for before the list of levels is
        // read.
        undo.UndoSave(std::vector<AutoEvent>{Event(5, 0, 0, 1, 3)});
        undo.UndoSave(std::vector<AutoEvent>{Event(5, 0, 0, 2, 3)});
        undo.WaitForSaves();
        // The version is loaded into this local array, not into the replay buffer. The replay pass
        // keeps the three events given above, and what the frame pass reacts to is just the
        // store's note that a version was loaded.
        std::vector<AutoEvent> restored(4);
        std::int32_t restoredCount = 0;
        ASSERT_TRUE(undo.Undo(CUndoStore::VersionName(undo.Levels().at(1)), restored.data(), 4, restoredCount, {},
                              CUndoStore::kAllPartitions, {}));
        Run();
        EXPECT_EQ(At(m_Events.Tables().ReplayValues, 0, 0, 0), c.first);
        EXPECT_EQ(At(m_Events.Tables().ReplayValues, 1, 0, 0), c.second);
        if (!c.running) {
            EXPECT_EQ(m_Events.Store().replayPosition, c.position);
            EXPECT_EQ(m_Events.Run().currentFrame, c.frame);
        }
        // This holds for the running case too: a running pass takes the note without rebuilding,
        // so stopping afterwards does not bring on a late rebuild.
        EXPECT_FALSE(undo.TakeUndoLoaded()) << "taken once";
        At(m_Events.Tables().ReplayValues, 0, 0, 0) = -1;
        m_Events.Run().running = false;
        Run();
        EXPECT_EQ(At(m_Events.Tables().ReplayValues, 0, 0, 0), -1) << "nothing more without another undo";
    }
}

TEST_F(FramePassTest, TheListedPathsFollowThePassAndAnEndingPassCountsWhatItCouldNotFind) {
    m_Events.Run().running = true;
    m_Events.Run().currentFrame = 20;
    At(m_Events.Tables().ReplayValues, 3, 0, 0) = 500;
    At(m_Events.Tables().ReplayValues, 3, 0, 1) = 60;
    SetField(m_Events.Tables().Changed, 3, 0, 0, 1);  // follows the pass: takes the replay value
    SetField(m_Events.Tables().Changed, 3, 0, 1, 2);  // moved on the console
    m_Events.ListPath(3);
    Run();
    // Both controls are sent the pass's values, 500 and 60, whether Changed was 1 or 2. The path
    // then leaves the list and its listed mark is cleared together with it, so that it can be
    // listed again, as the second half of the test does.
    EXPECT_EQ(ReplayEvents(Sent()), (std::vector<Value>{{3, 0, 0, 500}, {3, 0, 1, 60}}));
    EXPECT_EQ(Field(m_Events.Tables().Changed, 3, 0, 0), 0);
    EXPECT_TRUE(m_Events.Paths().pathList.empty());
    EXPECT_FALSE(m_Events.Paths().pathListed[3]);

    // At the pass end a moved control whose value cannot be put back is counted as not found
    // and the replay takes the console value.
    At(m_Events.Tables().ConsoleValues, 3, 1, 1) = 77;
    SetField(m_Events.Tables().Changed, 3, 1, 1, 2);
    m_Events.ListPath(3);
    // The stop is carried out inside the next frame pass, after which PassEnded() is true and
    // running is false.
    m_Pass.stopPending = true;
    Run();
    EXPECT_TRUE(ReplayEvents(Sent()).empty());
    EXPECT_EQ(At(m_Events.Tables().ReplayValues, 3, 1, 1), 77);
    // One word is kept per path and process, indexed as path times kProcesses plus process. A
    // control takes two bits, so control 1 starts at bit 2.
    EXPECT_EQ(m_Pass.notFound[3 * CEventEngine::kProcesses + 1], 1u << 2);
    EXPECT_TRUE(m_Pass.PassEnded());
    EXPECT_FALSE(m_Events.Run().running);
}

// With the automation preference "SafetyStopOn" a control the ending pass finds moved is put
// back from the pass's value instead of being counted as not found.
TEST_F(FramePassTest, WithSafetyStopOnAnEndingPassDoesNotCountAMovedControlAsNotFound) {
    Prefs().SafetyStopOn = true;
    m_Events.Run().running = true;
    m_Events.Run().currentFrame = 20;
    At(m_Events.Tables().ReplayValues, 3, 1, 1) = 60;
    At(m_Events.Tables().ConsoleValues, 3, 1, 1) = 77;
    SetField(m_Events.Tables().Changed, 3, 1, 1, 2);
    m_Events.ListPath(3);
    m_Pass.stopPending = true;
    Run();
    // The preference outlives this test, so it is switched off again as soon as the pass has run.
    Prefs().SafetyStopOn = false;
    EXPECT_EQ(m_Pass.notFound[3 * CEventEngine::kProcesses + 1], 0u);
    EXPECT_EQ(At(m_Events.Tables().ReplayValues, 3, 1, 1), 60) << "the pass keeps its value";
    EXPECT_EQ(At(m_Events.Tables().ConsoleValues, 3, 1, 1), 77);
    // Changed falls from 2 to 1 and the console value stays at 77: the pass end itself writes
    // nothing to that control. Code 1 is the state in which the listed-path refresh lets a control
    // take the replay value.
    EXPECT_EQ(Field(m_Events.Tables().Changed, 3, 1, 1), 1) << "still off the pass, to follow it";
}

TEST_F(FramePassTest, RestoreSendsTheStartStateWhereItDiffersAndEveryLevel) {
    // The map limits the restore to paths 0 and 1, although eight are allocated. Their control 0
    // of processes 0 and 1 goes out even if it already matches; control 4 of process 2 goes out
    // because its start value 9 differs from the console's.
    m_Events.Paths().pathMap.sections[0] = {0, 2};
    At(m_Events.Tables().IssValues, 1, 2, 4) = 9;
    m_Pass.RequestRestore();
    Run();
    const std::vector<Value> sent = ReplayEvents(Sent());
    const std::vector<Value> expected{{0, 0, 0, At(m_Events.Tables().IssValues, 0, 0, 0)},
                                      {0, 1, 0, At(m_Events.Tables().IssValues, 0, 1, 0)},
                                      {1, 0, 0, At(m_Events.Tables().IssValues, 1, 0, 0)},
                                      {1, 1, 0, At(m_Events.Tables().IssValues, 1, 1, 0)},
                                      {1, 2, 4, 9}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(At(m_Events.Tables().ConsoleValues, 1, 2, 4), 9);
    EXPECT_EQ(m_Events.Counts().workingValueResets, 1u);
    Run();
    EXPECT_TRUE(ReplayEvents(Sent()).empty()) << "the request is taken once";
    EXPECT_EQ(m_Events.Counts().workingValueResets, 1u);
}

TEST_F(FramePassTest, APassEndStoresACollectingPartitionsLayerInItsSelectedBuffer) {
    // The layer is the control modes' collect buffer: the one the tag handlers fill and clear
    // and the next collect touch reloads from.
    m_Events.Run().running = true;
    // Partition 1 alone is set up to collect. The loop below marks the same control as collected
    // on all paths, odd ones in partition 1 and even ones in partition 0, so the even paths check
    // that another partition's values stay out of the layer.
    m_Events.Partitions().enableFlags[1] = {1, 1, 1};
    m_Modes.collectActive[1] = true;
    m_Modes.collectState[1] = 2;
    m_Modes.collectBuffer[1] = 1;
    for (int path = 0; path < kPaths; ++path) {
        m_Events.Paths().pathPartition[static_cast<std::size_t>(path)] = path % 2;
        SetField(m_Events.Tables().Collected, path, 2, 0, 1);
        At(m_Events.Tables().ConsoleValues, path, 2, 0) = static_cast<std::int16_t>(1000 + path);
    }
    // The advanced-automation client is given the master-touch summary (TOPC 73) again.
    std::vector<int> pcTags;
    m_Events.PcSender().SetSink([&](std::span<const std::uint8_t> message) { pcTags.push_back(message[0]); });
    m_Events.PcHandles().advancedAuto = 7;
    m_Pass.stopPending = true;
    Run();
    for (int path = 0; path < kPaths; ++path) {
        // Path 3, for example, must hold 1003 in buffer 1, while path 2 holds 0 there. Buffer 0
        // must stay empty for both, since collectBuffer selects buffer 1.
        EXPECT_EQ(At(m_Modes.collectBuffers[1], path, 2, 0), path % 2 == 1 ? 1000 + path : 0) << "path " << path;
        EXPECT_EQ(At(m_Modes.collectBuffers[0], path, 2, 0), 0) << "only the selected buffer, path " << path;
    }
    EXPECT_EQ(std::count(pcTags.begin(), pcTags.end(), 73), 1);
}

TEST_F(FramePassTest, ACollectReloadWritesTheLayerBackWhileRunning) {
    m_Events.Run().running = true;
    m_Events.Run().currentFrame = 30;
    m_Events.Partitions().enableFlags[0] = {1, 1, 1};
    // The reload is a one-time request: the pass clears this flag once the layer is written, so
    // the values are not recorded again on every frame.
    m_Modes.collectReload[0] = true;
    m_Modes.prefCopies[0][CControlModes::kPref57Reload] = 1;
    SetField(m_Events.Tables().Collected, 2, 0, 0, 1);
    At(m_Modes.collectBuffers[0], 2, 0, 0) = 1234;
    Run();
    EXPECT_EQ(ReplayEvents(Sent()), (std::vector<Value>{{2, 0, 0, 1234}}));
    ASSERT_EQ(m_Events.Store().recordPosition, 1);
    const AutoEvent& e = m_Events.Events(Buffer::Record)[0];
    EXPECT_EQ(e.value, 1234);
    // Nothing was recorded for this control before, so the event's previous value is the control's
    // default. Changed becomes 2, the same code a writing control gets from the replay step.
    EXPECT_EQ(e.previous, m_Events.ControlDefault(0, 0));
    EXPECT_EQ(e.frame, 31) << "after the replay step's advance";
    EXPECT_EQ(Field(m_Events.Tables().Changed, 2, 0, 0), 2);
    EXPECT_FALSE(m_Modes.collectReload[0]);
}

TEST_F(FramePassTest, TheSafetyNetWindowMakesPartitionsSafeOutsideThePunchAndBringsThemBack) {
    // A control of partition 0 that writes, and has moved: each sweep (3 before the window, 2
    // inside it, 1 after it) tells the console side its mode.
    std::vector<int> modes;
    // The check inside the callback makes a mode report for any other control fail the test, so
    // the collected list needs to hold just the modes.
    m_Modes.modeSender = [&](int path, int process, int control, int mode) {
        EXPECT_EQ(std::tuple(path, process, control), std::tuple(1, 0, 0));
        modes.push_back(mode);
    };
    SetField(m_Events.Tables().Mode, 1, 0, 0, 2);
    SetField(m_Events.Tables().Changed, 1, 0, 0, 1);
    m_Events.Run().running = true;
    m_Events.Partitions().safetyNetStart = 100;
    m_Events.Partitions().safetyNetEnd = 200;
    // The window is on for partition 0 alone. At frame 50, before the window, that partition
    // becomes safe and its state drops from 2 to 1, while partition 1 is untouched. At frame 150
    // the state is 2 again, and at 250 the control is held once more.
    m_Events.Partitions().safetyNetOn[0] = true;
    m_Events.Partitions().mtrState[0] = 2;
    m_Events.Run().currentFrame = 50;
    Run();
    EXPECT_TRUE(m_Events.Partitions().recordSafe[0]);
    EXPECT_FALSE(m_Events.Partitions().recordSafe[1]);
    EXPECT_EQ(m_Events.Partitions().mtrState[0], 1);
    EXPECT_EQ(Tags(Sent(), 64), std::vector<int>{0});  // (0, partition 0, state 1, option 0)
    m_Events.Run().currentFrame = 150;
    Run();
    EXPECT_FALSE(m_Events.Partitions().recordSafe[0]);
    EXPECT_EQ(m_Events.Partitions().mtrState[0], 2);
    EXPECT_EQ(modes, (std::vector<int>{CControlModes::kModeHeld, CControlModes::kModeWriting}));
    m_Events.Run().currentFrame = 250;
    Run();
    EXPECT_EQ(modes,
              (std::vector<int>{CControlModes::kModeHeld, CControlModes::kModeWriting, CControlModes::kModeHeld}));
}

class FramePassEndTest : public FramePassTest {
protected:
    // The keep interval is the process's revision threshold; each test leaves it as it found it.
    ~FramePassEndTest() override { Flags().RevisionThreshold = m_nThreshold; }
    // Initialized when the fixture is built, before the test body can change the threshold, so it
    // holds the value to put back.
    const int m_nThreshold = Flags().RevisionThreshold;

    // A kept pass: the old pass has events at frames 10, 20, 30 and 40; the new pass was located
    // at frame 15 (after the first event) and recorded two events, and the stop comes at 25.
    void RecordAndStop() {
        ReplayPass({Event(0, 0, 0, 1, 10), Event(0, 0, 0, 2, 20), Event(0, 0, 0, 3, 30), Event(0, 0, 0, 4, 40)});
        // Locating comes before running is set. It takes the old event of frame 10 as the head of
        // the new pass and leaves the replay at the event of frame 20. A failed ASSERT in here
        // ends this helper, not the test that called it.
        ASSERT_TRUE(m_Events.LocateTo(15));
        m_Events.Run().running = true;
        SetField(m_Events.Tables().Mode, 1, 0, 0, 2);
        std::int16_t& recorded = At(m_Events.Tables().RecordedValues, 1, 0, 0);
        // The values go in at frames 15 and 16, because the frame is advanced after each one. The
        // reference to the recorded value is passed along so that the second event can follow on
        // from the first.
        for (int value : {100, 101}) {
            ASSERT_EQ(m_Events.RecordEvent(1, 0, 0, static_cast<std::int16_t>(value), recorded, 1, true, true),
                      CEventEngine::RecordResult::Written);
            ++m_Events.Run().currentFrame;
        }
        // The jump to 25 leaves the event of frame 20 overdue but not yet played. The stopping
        // pass plays it, and since path 0 is in mode 0 it is copied to the new pass with frame 25.
        m_Events.Run().currentFrame = 25;
        m_Pass.stopPending = true;
        Run();
    }
};

TEST_F(FramePassEndTest, TheKeptPassIsTheOldHeadTheNewEventsAndTheOldRest) {
    RecordAndStop();
    EXPECT_FALSE(m_Events.Run().running);
    EXPECT_TRUE(m_Pass.PassEnded());
    const CEventStore& store = m_Events.Store();
    // Six events: one from the old head, two recorded, one replayed at the stop and two from the
    // old rest.
    ASSERT_EQ(store.recordLength, 6);
    std::vector<std::pair<int, int>> pass;
    for (int i = 0; i < store.recordLength; ++i) {
        const AutoEvent& e = m_Events.Events(Buffer::Record)[i];
        pass.emplace_back(e.frame, e.value);
    }
    // The old event of frame 20 was replayed at the stop's frame into the new pass; the old
    // events from frame 30 follow.
    EXPECT_EQ(pass, (std::vector<std::pair<int, int>>{{10, 1}, {15, 100}, {16, 101}, {25, 2}, {30, 3}, {40, 4}}));
}

TEST_F(FramePassEndTest, TheRestOfTheOldPassGrowsTheStoreInsteadOfBeingLost) {
    CEventStore& store = m_Events.Store();
    const std::int32_t capacity = store.Capacity();
    // A new pass that nearly fills its buffer, and an old pass whose rest does not fit after it.
    AutoEvent* replay = m_Events.Events(Buffer::Replay);
    // The frames begin at 1000, far beyond the current frame, so none of these events is played at
    // the stop and all 20000 belong to the rest that has to be copied.
    for (std::int32_t i = 0; i < 20000; ++i) replay[i] = Event(0, 0, 0, static_cast<std::int16_t>(i), 1000 + i);
    store.replayLength = 20000;
    store.replayPosition = 0;
    AutoEvent* record = m_Events.Events(Buffer::Record);
    // This leaves room for 5000 events while 20000 must follow, so 15000 do not fit without
    // growth. Checking the length, the last frame and the refused count together shows that
    // nothing was cut off.
    for (std::int32_t i = 0; i < capacity - 5000; ++i) record[i] = Event(1, 0, 0, 1, 0);
    store.recordPosition = store.recordLength = capacity - 5000;
    m_Events.Run().startBlock = 0;
    m_Events.Run().recordActive = true;
    m_Pass.stopPending = true;
    Run();
    EXPECT_GT(store.Capacity(), capacity);
    ASSERT_EQ(store.recordLength, capacity - 5000 + 20000);
    // The buffer is asked for again here, because growing the store may have moved it and the
    // earlier pointers may no longer be valid.
    EXPECT_EQ(m_Events.Events(Buffer::Record)[store.recordLength - 1].frame, 1000 + 19999);
    EXPECT_EQ(m_Events.Counts().refusedEvents, 0u);
}

TEST_F(FramePassEndTest, NotFoundRepairMendsThePreviousValuesOfTheNewPass) {
    ReplayPass({});
    m_Events.Run().running = true;
    m_Events.Run().recordActive = true;
    AutoEvent* record = m_Events.Events(Buffer::Record);
    record[0] = Event(2, 0, 0, 10, 5);
    record[0].previous = 99;  // should be the default
    record[1] = Event(2, 0, 0, 20, 6);
    record[1].previous = 10;
    m_Events.Store().recordPosition = m_Events.Store().recordLength = 2;
    // A control the pass end could not find.
    SetField(m_Events.Tables().Changed, 3, 0, 0, 2);
    m_Events.ListPath(3);
    m_Pass.stopPending = true;
    Run();
    EXPECT_EQ(m_Events.Events(Buffer::Record)[0].previous, m_Events.ControlDefault(0, 0));
    EXPECT_EQ(m_Events.Events(Buffer::Record)[1].previous, 10);
    EXPECT_EQ(m_Pass.notFoundCount, 0);
}

TEST_F(FramePassEndTest, AutoKeepSendsThePassWhenTheCounterReachesTheInterval) {
    std::vector<bool> fast;
    m_Events.SetServerSender([&](bool full, bool isFast, bool replayFast) {
        EXPECT_FALSE(full);
        EXPECT_FALSE(replayFast);
        fast.push_back(isFast);
    });
    // With an interval of 2 the first kept pass raises the counter to 1 and sends nothing. The
    // second reaches the interval, goes out as a fast save and puts the counter back to 0.
    Flags().RevisionThreshold = 2;
    RecordAndStop();
    EXPECT_TRUE(fast.empty());
    EXPECT_EQ(m_Events.Run().autoKeepCounter, 1);
    // The ended pass must be closed before another can be kept. The second one records no event of
    // its own, so recordActive is set by hand.
    m_Pass.BeginNextPass();
    m_Events.Run().recordActive = true;
    m_Events.Run().running = true;
    m_Pass.stopPending = true;
    Run();
    EXPECT_EQ(fast, std::vector<bool>{true});
    EXPECT_EQ(m_Events.Run().autoKeepCounter, 0);
}

// What auto_save_mode stored and the keep frequency's threshold decide which kept passes go to
// the PC client: with auto keep on every one (and none is saved as an undo step), else every
// threshold-th; the pass right after auto keep was switched on goes whole, not as a fast save.
TEST_F(FramePassEndTest, TheAutoKeepModeAndTheKeepFrequencyChooseThePassesSentToThePcClient) {
    struct Case {
        const char* what;
        std::int32_t mode;
        int threshold;
        bool switchedOn;
        std::vector<bool> fast;  // one per pass sent
        int undoSteps;           // kept passes saved as undo steps
    };
    const Case cases[] = {
        {"no keep frequency", 0, 0, false, {}, 2},
        {"a keep every pass", 0, 1, false, {true, true}, 2},
        {"auto keep just switched on", 1, 0, true, {false, true}, 0},
    };
    CUndoStore& undo = m_Parts.undo;
    for (const Case& c : cases) {
        std::vector<bool> fast;
        m_Events.SetServerSender([&](bool, bool isFast, bool) { fast.push_back(isFast); });
        // The old pass goes to an empty store as its first version.
        undo.UndoClear();
        m_Events.Run().autoSaveMode = c.mode;
        m_Events.Pass().autoSaveSwitchedOn = c.switchedOn;
        Flags().RevisionThreshold = c.threshold;
        // The counter would otherwise carry over from the case before and shift which pass reaches
        // the threshold.
        m_Events.PostAutoKeepCounter(0);
        for (int pass = 0; pass < 2; ++pass) {
            m_Events.Run().recordActive = true;
            RecordAndStop();
        }
        EXPECT_EQ(fast, c.fast) << c.what;
        // The undo versions are written in the background, so the count is read after they are
        // done. It includes the first version: three levels when both passes are saved as steps,
        // one when auto keep is on.
        undo.WaitForSaves();
        EXPECT_EQ(undo.UndoLevelCount(), 1 + c.undoSteps) << c.what;
        EXPECT_FALSE(m_Events.Pass().autoSaveSwitchedOn) << c.what;
    }
}

// A start-state capture since the last pass makes the next kept pass go whole.
TEST_F(FramePassEndTest, AStartStateCaptureSendsTheNextKeptPassWhole) {
    std::vector<bool> fast;
    m_Events.SetServerSender([&](bool, bool isFast, bool) { fast.push_back(isFast); });
    // At threshold 1 every kept pass is sent, and as a fast save, as the table of cases above
    // shows. The false expected here is therefore due to the capture, and the cleared flag limits
    // it to this one pass.
    Flags().RevisionThreshold = 1;
    m_Events.Run().startStateCaptured = true;
    m_Events.Run().recordActive = true;
    RecordAndStop();
    EXPECT_EQ(fast, std::vector<bool>{false});
    EXPECT_FALSE(m_Events.Run().startStateCaptured);
}

class FramePassRewriteTest : public FramePassEndTest {
protected:
    // A new pass as given, kept at the next stop.
    void StopWith(std::initializer_list<AutoEvent> events) {
        // With no old pass there is neither a head nor a rest to merge, so what NewPass() returns
        // comes from the given events and from the rewriting at the stop.
        ReplayPass({});
        AutoEvent* record = m_Events.Events(Buffer::Record);
        std::int32_t n = 0;
        for (const AutoEvent& e : events) record[n++] = e;
        m_Events.Store().recordPosition = m_Events.Store().recordLength = n;
        m_Events.Run().running = m_Events.Run().recordActive = true;
        m_Pass.stopPending = true;
        Run();
    }
    std::vector<std::tuple<int, int, int, int, int>> NewPass() {
        std::vector<std::tuple<int, int, int, int, int>> pass;
        for (int i = 0; i < m_Events.Store().recordLength; ++i) {
            const AutoEvent& e = m_Events.Events(Buffer::Record)[i];
            pass.emplace_back(e.path, e.process, e.control, e.value, e.frame);
        }
        return pass;
    }
};

TEST_F(FramePassRewriteTest, APunchToTheEndStartsFromTheEndValueAndDropsThatControlsMoves) {
    m_Modes.toEndFromPunch[0] = true;
    // This marks control 0 of process 2 on path 2 as punched to the end. Its replay value, 500, is
    // the one the whole pass is to have.
    SetField(m_Events.Tables().Ends, 2, 2, 0, 1);
    At(m_Events.Tables().ReplayValues, 2, 2, 0) = 500;
    StopWith({Event(2, 2, 0, 100, 5), Event(3, 2, 0, 60, 6), Event(-1, 0, 0, 0, 7), Event(2, 2, 0, 200, 8)});
    // Four events go in and two come out. The moves at frames 5 and 8 give way to a single 500 at
    // frame 0, the pathless event is dropped, and path 3, which has no end mark, keeps its event
    // unchanged.
    EXPECT_EQ(NewPass(), (std::vector<std::tuple<int, int, int, int, int>>{{2, 2, 0, 500, 0}, {3, 2, 0, 60, 6}}));
    // The marks are used up by the rewrite; left set, they would rewrite the next kept pass as
    // well. The transport goes back to 0, where the new pass now begins.
    EXPECT_EQ(*m_Events.Word(m_Events.Tables().Ends, 2, 2), 0u);
    EXPECT_FALSE(m_Modes.toEndFromPunch[0]);
    EXPECT_EQ(m_Events.Run().currentFrame, 0);
    EXPECT_EQ(m_Events.Counts().workingValueResets, 1u);
}

}  // namespace
}  // namespace korvane
