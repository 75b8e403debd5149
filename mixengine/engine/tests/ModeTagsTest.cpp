// The operator's automation tags as the handler table runs them on a stopped engine: moves
// recorded or passed on by the control's mode, punches to the end, arming, path modes, the end
// of automatic touch, collect touch with its buffers and master touch.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/Rx_PC.h"
#include "mixengine/events/tests/PcCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// Sends encoded operator tags through the engine's own handler table and checks what they leave in
// the state words, value tables and record buffer. A tag goes from Send through encode, decode and
// the table into the engine's event state and control modes; answers are caught by two recording
// callbacks and a PC capture. The engine's loop has already ended, so the handlers run on the
// test's thread, and a test that needs a frame runs one frame pass by hand. Cases within a test
// share one engine, so a case has to put back the words it depends on.
constexpr int kPath = 9;
constexpr int kPartition = 1;
constexpr int kOtherPath = 3;  // in partition 0

// m_Pc is built from the engine's PC sender, so it has to be declared after m_Engine. The two
// vectors collect what the control modes report, in the order they report it.
class ModeTagsTest : public ::testing::Test {
protected:
    ModeTagsTest() {
        // The engine runs its loop once (offline, no link) and stops: its state is made ready
        // and nothing else touches the state while the handlers are called here.
        EngineFlags& flags = Flags();
        flags.EngineOffline = true;
        flags.AutomationLinkEnabled = false;
        flags.AutomationLinkSharedMemory = false;
        m_Engine.Start();
        // Stop is called only once the loop is seen running; a stop before that could end the
        // engine with its state not yet made ready.
        EXPECT_TRUE(testkit::eventually([this] { return m_Engine.LoopRunning(); }));
        EXPECT_TRUE(m_Engine.Stop());
        // The flag is needed only for the start; with it cleared the handlers no longer see an
        // offline engine. The two link flags stay off.
        flags.EngineOffline = false;

        CEventEngine& e = Events();
        e.InitEngineState();
        std::array<std::uint8_t, 16> allocated;
        allocated.fill(1);
        e.SetPaths(16, allocated, PathMap{}, {}, true);
        // Only path 9 is moved; path 3 stays in partition 0 and serves as the path a partition's
        // tag must not reach.
        e.Paths().pathPartition[kPath] = kPartition;
        e.Partitions().enableFlags[kPartition] = {1, 1, 1};
        // Without local filing a punch to the end is refused, as the test of its conditions below
        // shows.
        e.Run().localFiling = true;
        e.PcHandles().advancedAuto = kAdvancedHandle;
        Modes().modeSender = [this](int path, int process, int control, int mode) {
            m_Modes.push_back({path, process, control, mode});
        };
        Modes().mtrMtiSender = [this](int which, int partition, int state, int option) {
            m_MasterTouch.push_back({which, partition, state, option});
        };
    }

    CEventEngine& Events() { return m_Engine.Events(); }
    CControlModes& Modes() { return m_Engine.Modes(); }
    // Encoding and decoding first means that the handler gets its arguments by the catalogue's
    // layout. value() throws if the bytes do not decode, so a wrong argument list fails the test
    // before a handler runs.
    void Send(RecordTag tag, std::initializer_list<TagArg> args) {
        const ByteArray bytes = AutomationTags::encode(tag, args);
        const TagMessage message = AutomationTags::decode(TagDirection::Record, bytes.span()).value();
        m_Engine.Handlers().Handle(static_cast<int>(tag), message);
    }
    std::uint32_t& WordOf(CEventEngine::WordTable& table, int process = 0, int path = kPath) {
        return *Events().Word(table, path, process);
    }
    // Two bits per control: control c sits at bits 2c and 2c + 1, so 0x2A reads as 2 for controls
    // 0, 1 and 2.
    int FieldOf(CEventEngine::WordTable& table, int control, int process = 0, int path = kPath) {
        return CEventEngine::Field(WordOf(table, process, path), control);
    }
    void SetFieldOf(CEventEngine::WordTable& table, int control, int field, int process = 0, int path = kPath) {
        CEventEngine::SetField(WordOf(table, process, path), control, field);
    }
    std::int16_t& ValueOf(CEventEngine::ValueTable& table, int control, int process = 0, int path = kPath) {
        return *Events().Value(table, path, process, control);
    }
    // recordPosition is the next free slot, so the newest event lies one before it. Valid only
    // after at least one event has been recorded.
    const AutoEvent& LastEvent() { return Events().Store().RecordBuffer()[Events().Store().recordPosition - 1]; }

    static constexpr std::int32_t kAdvancedHandle = 31;
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    CAutomationEngine m_Engine{{}};
    enginetest::PcCapture m_Pc{m_Engine.PcSender()};
    std::vector<std::array<int, 4>> m_Modes;
    std::vector<std::array<int, 4>> m_MasterTouch;
};

TEST_F(ModeTagsTest, AMoveIsRecordedOnlyWhileItsControlWrites) {
    // The defaults describe a move to -100 that is passed on: the console value follows, no event
    // is written and Changed becomes 1. A case names what differs.
    struct Case {
        const char* what;
        bool running;
        int mode;          // the control's Mode field
        bool safe = false;
        bool isolated = false;  // collected under master touch isolate
        bool ready = false;     // Touch high bit: waits for its touch
        int control = 0;
        std::int16_t value = -100;
        // Expected.
        std::int16_t console = -100;
        int events = 0;
        int changed = 1;
        bool trim = false;
    };
    // A console value of 7 marks a move that is dropped, as 7 is what the loop sets beforehand.
    // Changed tells the three outcomes apart: 0 dropped, 1 passed on, 2 recorded.
    const Case cases[] = {
        {"stopped, writing: passed on", false, 2},
        {"running, not in automation: passed on", true, 1},
        {"running, writing: recorded", true, 2, false, false, false, 0, -100, -100, 1, 2},
        {"a trim recorded is marked apart", true, 2, false, false, false, 1, 40, 40, 1, 2, true},
        {"record safe: passed on only", true, 2, true},
        {"collected under isolate: passed on only", true, 2, false, true},
        {"ready for its touch: nothing", true, 2, false, false, true, 0, -100, 7, 0, 0},
        {"following the pass: nothing", true, 0, false, false, false, 0, -100, 7, 0, 0},
    };
    for (const Case& c : cases) {
        CEventEngine& e = Events();
        e.Store().recordPosition = 0;
        e.Run().running = c.running;
        e.Run().currentFrame = 12;
        e.Partitions().recordSafe[kPartition] = c.safe;
        e.Partitions().mtiState[kPartition] = c.isolated ? 2 : 0;
        e.Run().otherChangeRecorded = false;
        WordOf(e.Tables().Collected) = c.isolated ? 0x3Fu : 0u;
        // 0x2A sets the high bit in the fields of controls 0 to 2: ready, but not held.
        WordOf(e.Tables().Touch) = c.ready ? 0x2Au : 0u;
        WordOf(e.Tables().Changed) = 0;
        SetFieldOf(e.Tables().Mode, c.control, c.mode);
        ValueOf(e.Tables().ConsoleValues, c.control) = 7;
        ValueOf(e.Tables().RecordedValues, c.control) = 7;
        const std::uint64_t broadcasts = e.Counts().broadcasts;
        // The arguments are path, process, control, value and kind; the last comes back as the
        // event's kind.
        Send(RecordTag::record_event, {kPath, 0, c.control, c.value, 1});
        EXPECT_EQ(ValueOf(e.Tables().ConsoleValues, c.control), c.console) << c.what;
        EXPECT_EQ(e.Store().recordPosition, c.events) << c.what;
        EXPECT_EQ(FieldOf(e.Tables().Changed, c.control), c.changed) << c.what;
        EXPECT_EQ(e.Counts().broadcasts - broadcasts, c.console == 7 ? 0u : 1u) << c.what;
        if (c.events == 0) continue;
        const AutoEvent& event = LastEvent();
        EXPECT_EQ(std::tuple(event.path, event.process, event.control, event.value, event.frame, event.kind, event.previous),
                  std::tuple(std::int16_t{kPath}, std::uint8_t{0}, static_cast<std::uint8_t>(c.control), c.value, 12,
                             std::uint8_t{1}, std::int16_t{7}))
            << c.what;
        EXPECT_EQ(ValueOf(e.Tables().RecordedValues, c.control), c.value) << c.what;
        EXPECT_TRUE(e.Run().recordActive) << c.what;
        // Control 1 is the fader's trim: recording it leaves this flag down, while a recorded move
        // of control 0 raises it.
        EXPECT_EQ(e.Run().otherChangeRecorded, !c.trim) << c.what;
    }
}

// A writing control released through a safety entry writes on while the console stays on the
// side it was on; a move across the replay value records the replay value and ends the write.
TEST_F(ModeTagsTest, AMoveAcrossTheReplayValueSinceTheSafetyEntryEndsTheWrite) {
    CEventEngine& e = Events();
    e.Run().running = true;
    e.Run().currentFrame = 20;
    m_Engine.FramePass().phase = kPath % CSlotPool::kLists;  // the entry's list
    SetFieldOf(e.Tables().Mode, 0, 2);
    ValueOf(e.Tables().ReplayValues, 0) = 100;
    ValueOf(e.Tables().ConsoleValues, 0) = ValueOf(e.Tables().RecordedValues, 0) = 150;
    // Stores the side the console is on: 150 against 100 is above. ASSERT, since without the entry
    // there would be no side for the moves below to keep or cross.
    ASSERT_TRUE(e.QueueDirection(kPath, 0, 0, 150, 100));  // the console above the replay value
    Send(RecordTag::record_event, {kPath, 0, 0, 120, 1});
    EXPECT_EQ(FieldOf(e.Tables().Mode, 0), 2) << "still above: the write goes on";
    EXPECT_EQ(LastEvent().value, 120);
    // 80 lies below 100, so the move has crossed: the event gets 100 rather than 80, and Mode goes
    // from 2 to 0.
    Send(RecordTag::record_event, {kPath, 0, 0, 80, 1});
    EXPECT_EQ(FieldOf(e.Tables().Mode, 0), 0) << "across: the control follows the pass again";
    EXPECT_EQ(LastEvent().value, 100) << "recorded at the replay value";
    EXPECT_EQ(ValueOf(e.Tables().ConsoleValues, 0), 100) << "and the control stands on the pass";
    EXPECT_TRUE(e.Paths().pathListed[kPath]);
}

TEST_F(ModeTagsTest, AMoveBeforeTheFirstFrameOrWithAStartValueIsNotRecorded) {
    CEventEngine& e = Events();
    e.Run().running = true;
    // A frame below 0 lies before the pass. The control writes and the engine runs, yet neither an
    // event nor a Changed mark results.
    e.Run().currentFrame = -4;
    SetFieldOf(e.Tables().Mode, 0, 2);
    Send(RecordTag::record_event, {kPath, 0, 0, -300, 1});
    EXPECT_EQ(e.Store().recordPosition, 0);
    EXPECT_EQ(FieldOf(e.Tables().Changed, 0), 0);

    // Stopped with a start value: the move is the start value, taken into every table.
    e.Run().running = false;
    // IssValid 1 says that the control has a start value. Changed starts at 2 so that its clearing
    // can be seen.
    SetFieldOf(e.Tables().IssValid, 0, 1);
    SetFieldOf(e.Tables().Changed, 0, 2);
    Send(RecordTag::record_event, {kPath, 0, 0, -250, 0});
    for (CEventEngine::ValueTable* table :
         {&e.Tables().ConsoleValues, &e.Tables().RecordedValues, &e.Tables().ReplayValues})
        EXPECT_EQ(ValueOf(*table, 0), -250);
    EXPECT_EQ(FieldOf(e.Tables().Changed, 0), 0);
}

TEST_F(ModeTagsTest, TheGangOffsetIsKeptAndControlThreeAndStrangeAddressesAreLeftAlone) {
    CEventEngine& e = Events();
    // Process 1, control 6 is the gang offset. It lies past the three controls that the enable
    // mask gives process 1 and is accepted all the same, into both the console and the start
    // values.
    Send(RecordTag::record_event, {kPath, 1, 6, 55, 0});
    EXPECT_EQ(ValueOf(e.Tables().ConsoleValues, 6, 1), 55);
    EXPECT_EQ(ValueOf(e.Tables().IssValues, 6, 1), 55);
    EXPECT_TRUE(e.Paths().gangOffsetChanged[kPath]);

    // A full copy, taken after the gang offset was stored, so that one comparison of the standard
    // entries covers all five moves below.
    const CEventEngine::ValueTable before = e.Tables().ConsoleValues;
    Send(RecordTag::record_event, {kPath, 0, 3, 99, 0});   // fader control 3
    Send(RecordTag::record_event, {600, 0, 0, 99, 0});     // beyond the paths
    Send(RecordTag::record_event, {20, 0, 0, 99, 0});      // not allocated
    Send(RecordTag::record_event, {kPath, 200, 0, 99, 0}); // no such process
    Send(RecordTag::record_event, {kPath, 2, 9, 99, 0});   // no such control
    EXPECT_EQ(e.Tables().ConsoleValues.standard, before.standard);
}

TEST_F(ModeTagsTest, UnderMasterTouchACollectedMoveFillsTheSelectedCollectBuffer) {
    CEventEngine& e = Events();
    CControlModes& m = Modes();
    e.Partitions().mtrState[kPartition] = 2;
    m.collectBuffer[kPartition] = 1;
    SetFieldOf(e.Tables().Collected, 4, 2, 3);
    ValueOf(e.Tables().ConsoleValues, 0, 3) = 11;
    // One collected move copies the values of its whole process, so control 0 arrives with its 11
    // although only control 4 moved.
    Send(RecordTag::record_event, {kPath, 3, 4, 21, 0});
    EXPECT_EQ(*e.Value(m.collectBuffers[1], kPath, 3, 4), 21);
    EXPECT_EQ(*e.Value(m.collectBuffers[1], kPath, 3, 0), 11) << "the process's every value";
    EXPECT_EQ(*e.Value(m.collectBuffers[0], kPath, 3, 4), 0);

    Send(RecordTag::record_event, {kPath, 3, 5, 33, 0});  // not collected
    EXPECT_EQ(*e.Value(m.collectBuffers[1], kPath, 3, 5), 0);
}

TEST_F(ModeTagsTest, APunchToTheEndStopsTheWriteAndMarksTheRangeEnd) {
    struct Case {
        const char* what;
        bool fromHere, analogue, faderOnly;
        std::uint32_t ends;  // of process 0
        std::uint32_t modeAfter;  // control 0 is touched: it writes on
    };
    // A punch to the end sets the high bit in Ends, one from here the low bit: 0x2A against 0x15
    // for three controls. Mode is cleared for each punched control except the touched control 0,
    // so 0x2A becomes 0x02; with the trim alone, 0x08 is marked and 0x22 writes on.
    const Case cases[] = {
        {"to the end", false, false, false, 0x2A, 0x02},
        {"from here", true, false, false, 0x15, 0x02},
        {"the trim only", false, false, true, 0x08, 0x22},
        {"the analogue controls", false, true, false, 0x20, 0x0A},
    };
    for (const Case& c : cases) {
        CEventEngine& e = Events();
        e.Run().running = true;
        e.Run().recordActive = true;
        e.Tables().analogueBits[0] = 0x30;  // control 2 of the faders
        Modes().toEndFromPunch.fill(false);
        e.Partitions().toEndPresent.fill(false);
        WordOf(e.Tables().Ends) = 0;
        WordOf(e.Tables().Mode) = 0x2A;   // every fader control writing
        WordOf(e.Tables().Touch) = 0x01;  // control 0 touched
        WordOf(e.Tables().Changed) = 0x3F;
        // Replay at 100 and up, recorded at 200 and up: the punch moves the recorded value into
        // the replay table and keeps the old replay value in RangeSnapshot, so control 1 goes from
        // 101 to 201 with 101 saved.
        for (int control = 0; control < 3; ++control) {
            ValueOf(e.Tables().ReplayValues, control) = static_cast<std::int16_t>(100 + control);
            ValueOf(e.Tables().RecordedValues, control) = static_cast<std::int16_t>(200 + control);
        }
        Send(RecordTag::record_to_end, {kPartition, c.fromHere ? 1 : 0, c.analogue ? 1 : 0, c.faderOnly ? 1 : 0});
        EXPECT_EQ(WordOf(e.Tables().Ends), c.ends) << c.what;
        EXPECT_EQ(WordOf(e.Tables().Mode), c.modeAfter) << c.what;
        EXPECT_TRUE(e.Partitions().toEndPresent[kPartition]) << c.what;
        EXPECT_EQ(Modes().toEndFromPunch[kPartition], c.fromHere) << c.what;
        for (int control = 0; control < 3; ++control) {
            const bool punched = (c.ends & (3u << (2 * control))) != 0;
            EXPECT_EQ(ValueOf(e.Tables().ReplayValues, control), punched ? 200 + control : 100 + control) << c.what;
            if (punched) {
                EXPECT_EQ(ValueOf(e.Tables().RangeSnapshot, control), 100 + control) << c.what;
            }
            EXPECT_EQ(FieldOf(e.Tables().Changed, control), punched ? 0 : 3) << c.what;
            // An untouched punched control is ready for its next touch.
            if (control != 0) {
                EXPECT_EQ(FieldOf(e.Tables().Touch, control), punched ? 2 : 0) << c.what;
            }
        }
        EXPECT_EQ(WordOf(e.Tables().Ends, 0, kOtherPath), 0u) << "another partition's path";
    }
}

TEST_F(ModeTagsTest, APunchToTheEndNeedsAMixLocalFilingAndAPartitionThatRecords) {
    struct Case {
        const char* what;
        bool recordActive, localFiling, safe;
        int mti;
    };
    // Each case breaks one condition and keeps the other three, so the refusal can come only from
    // that one.
    for (const Case& c : {Case{"no mix", false, true, false, 0}, Case{"no local filing", true, false, false, 0},
                          Case{"record safe", true, true, true, 0}, Case{"isolated", true, true, false, 2}}) {
        CEventEngine& e = Events();
        e.Run().running = true;
        e.Run().recordActive = c.recordActive;
        e.Run().localFiling = c.localFiling;
        e.Partitions().recordSafe[kPartition] = c.safe;
        e.Partitions().mtiState[kPartition] = c.mti;
        WordOf(e.Tables().Mode) = 0x2A;
        Send(RecordTag::record_to_end, {kPartition, 0, 0, 0});
        EXPECT_EQ(WordOf(e.Tables().Ends), 0u) << c.what;
        EXPECT_EQ(WordOf(e.Tables().Mode), 0x2Au) << c.what;
    }
}

TEST_F(ModeTagsTest, StoppedWithCollectToEndAPunchClearsTheRangeAndKeepsThePass) {
    CEventEngine& e = Events();
    Send(RecordTag::autom_activate_collect_touch, {kPartition, 1, 3});
    EXPECT_TRUE(Modes().collectToEnd);
    EXPECT_FALSE(Modes().collectActive[kPartition]) << "mode 3 switches only the collect to the end";
    e.Run().autoSaveMode = 1;
    e.Run().recordActive = true;
    // The transport is stopped here, so the punch acts on the pass already made: one automatic
    // clear, one send to the server, recordActive dropped and the working values reset once.
    Send(RecordTag::record_to_end, {kPartition, 1, 0, 0});
    EXPECT_EQ(e.Counts().autoClearCalls, 1u);
    EXPECT_EQ(e.Counts().serverSends, 1u);
    EXPECT_FALSE(e.Run().recordActive);
    EXPECT_EQ(e.Counts().workingValueResets, 1u);
}

TEST_F(ModeTagsTest, OneControlIsPunchedToTheEndWhenItWrites) {
    CEventEngine& e = Events();
    e.Run().running = e.Run().recordActive = true;
    WordOf(e.Tables().Mode, 2) = 0x2A;  // controls 0 to 2 of process 2 writing
    // Path, process, control and, last, from here: 1 marks the low bit of control 1, 1 << 2 =
    // 0x04. Its Mode field goes, 0x2A to 0x22, while its neighbours write on.
    Send(RecordTag::record_to_end_for_ctrl, {kPath, 2, 1, 1});
    EXPECT_EQ(WordOf(e.Tables().Ends, 2), 0x04u);
    EXPECT_EQ(WordOf(e.Tables().Mode, 2), 0x22u);
    EXPECT_EQ(FieldOf(e.Tables().Touch, 1, 2), 2);
    Send(RecordTag::record_to_end_for_ctrl, {kPath, 2, 4, 1});  // not writing
    Send(RecordTag::record_to_end_for_ctrl, {kPath, 1, 5, 1});  // beyond the fader's controls
    EXPECT_EQ(WordOf(e.Tables().Ends, 2), 0x04u);
    EXPECT_EQ(WordOf(e.Tables().Ends, 1), 0u);
}

// The PC client's stop (ACS_set_time, start 0) in a partition punched to the end during the pass:
// a writer still held since the punch is punched as well (its end marked, its automation bits
// writing, its range end value the replay value), unless the partition is record safe.
TEST_F(ModeTagsTest, APcStopPunchesTheHeldWritersOfAPartitionPunchedToTheEnd) {
    struct Case {
        const char* what;
        bool punched, safe, otherPartition;
        bool expected;
    };
    const Case cases[] = {{"punched", true, false, false, true},
                          {"never punched", false, false, false, false},
                          {"punched, then record safe", true, true, false, false},
                          {"another partition punched", true, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEventEngine& e = Events();
        // Cleared because a punch in one case would otherwise still count in the next.
        e.Partitions().punchFlag.fill(false);
        e.Paths().pathPartition[kPath] = kPartition;
        e.Paths().pathPartition[kOtherPath] = 0;
        e.Run().running = e.Run().recordActive = true;
        e.Partitions().recordSafe.fill(false);
        for (int p : {kPath, kOtherPath}) {
            WordOf(e.Tables().Mode, 2, p) = 0x2A;  // controls 0 to 2 of process 2 write
            WordOf(e.Tables().Touch, 2, p) = WordOf(e.Tables().Ends, 2, p) = WordOf(e.Tables().AutomationBits, 2, p) =
                0;
        }
        const int path = c.otherPartition ? kOtherPath : kPath;
        WordOf(e.Tables().Touch, 2, path) = 0x04;                                  // control 1 is held
        // The punch takes out control 0 alone and leaves 0x28 in Mode, controls 1 and 2; that is
        // the word expected in the automation bits later.
        if (c.punched) Send(RecordTag::record_to_end_for_ctrl, {kPath, 2, 0, 0});  // control 0 alone
        // Made safe only after the punch, so the punch itself is still accepted.
        e.Partitions().recordSafe[kPartition] = c.safe;
        ValueOf(e.Tables().ReplayValues, 1, 2, path) = 55;
        ValueOf(e.Tables().RangeSnapshot, 1, 2, path) = 0;
        // This tag comes from the PC client, so it is encoded under the other direction and run
        // from the PC handler table instead of through Send.
        const ByteArray stop = AutomationTags::encode(FromPcTag::ACS_set_time, {0, std::uint8_t{0}});
        const TagMessage message = AutomationTags::decode(TagDirection::FromPc, stop.span()).value();
        m_Engine.PcRx().Get(static_cast<int>(FromPcTag::ACS_set_time))(m_Engine.PcHandlerParts(), message);
        // 0x0C cuts out the field of control 1, the held one; 0x08 is its to-the-end bit. Control
        // 0's own mark from the punch stays out of the comparison.
        EXPECT_EQ(WordOf(e.Tables().Ends, 2, path) & 0x0Cu, c.expected ? 0x08u : 0u);
        EXPECT_EQ(ValueOf(e.Tables().RangeSnapshot, 1, 2, path), c.expected ? 55 : 0);
        EXPECT_EQ(WordOf(e.Tables().AutomationBits, 2, path), c.expected ? 0x28u : 0u) << "the writers after the punch";
        EXPECT_TRUE(e.Run().stopRequest) << "the pass ends at the next frame either way";
        // A stop left pending would carry over into the next case and hide whether that case asked
        // for its own.
        e.Run().stopRequest = false;
    }
}

TEST_F(ModeTagsTest, ArmingTogglesArmedOrInCollectTouchTheCollectSet) {
    struct Case {
        const char* what;
        bool collect, advanced;
        int process, control;
        std::uint32_t armedAfter, collectedAfter;
        int metaAfter;
    };
    // Armed uses the low bit, control 2 giving 1 << 4 = 0x10, and the collect set the high bit,
    // control 1 giving 2 << 2 = 0x08. Control 12 still fits the 32-bit word but not the process's
    // mask; control 16 would start at bit 32, beyond the word.
    const Case cases[] = {
        {"armed", false, false, 0, 2, 0x10, 0, 0},
        {"beyond the process: masked away", false, false, 0, 12, 0, 0, 0},
        {"control 16 and up: ignored", false, false, 0, 16, 0, 0, 0},
        {"collect set", true, false, 3, 1, 0, 0x08, 0},
        {"advanced collect writes at once (its start value held)", true, true, 3, 1, 0x0C, 0x08, 2},
    };
    for (const Case& c : cases) {
        CEventEngine& e = Events();
        Modes().collectActive[kPartition] = c.collect;
        Modes().advancedCollect[kPartition] = c.advanced;
        // Arming toggles, so a bit left from the case before would turn this one into a disarm.
        WordOf(e.Tables().Armed, c.process) = WordOf(e.Tables().Collected, c.process) =
            WordOf(e.Tables().Meta, c.process) = 0;
        Send(RecordTag::autom_arm, {kPath, c.process, c.control});
        EXPECT_EQ(WordOf(e.Tables().Armed, c.process), c.armedAfter) << c.what;
        EXPECT_EQ(WordOf(e.Tables().Collected, c.process), c.collectedAfter) << c.what;
        EXPECT_EQ(FieldOf(e.Tables().Meta, 1, c.process), c.metaAfter) << c.what;
    }
    // A second toggle disarms; with advanced collect the control leaves through the touch-only
    // transition, which leaves its meta as it was.
    Send(RecordTag::autom_arm, {kPath, 3, 1});
    EXPECT_EQ(WordOf(Events().Tables().Collected, 3), 0u);
    EXPECT_EQ(FieldOf(Events().Tables().Meta, 1, 3), 2);
}

TEST_F(ModeTagsTest, APathModeTakesTheEnabledOrArmedControlsAndListsThePath) {
    struct Case {
        const char* what;
        int mode, all;
        std::uint32_t meta0, meta4;  // Meta words of process 0 and 4 after
        std::uint32_t touch1;        // Touch word of process 1 after (was 0x15): written controls wait for a touch
    };
    // Mode 8 reaches all three fader controls, 0x2A, and five of process 4, 0x2AA; mode 10 leaves
    // out control 2 of the fader and one control of process 4, giving 0x0A and 0xAA. With all at 0
    // only the armed control 0 is taken.
    const Case cases[] = {
        {"mode 3: only the touches go", 3, 0, 0, 0, 0},
        {"write, every enabled control", 8, 1, 0x2A, 0x2AA, 0x2A},
        {"write, the armed controls", 8, 0, 0x02, 0, 0},
        {"touch write, the armed continuous controls", 10, 0, 0x02, 0, 0},
        {"touch write, every continuous control", 10, 1, 0x0A, 0xAA, 0x0A},
    };
    for (const Case& c : cases) {
        CEventEngine& e = Events();
        e.Paths().pathList.clear();
        e.Paths().pathListed.fill(false);
        for (int process = 0; process < 5; ++process) WordOf(e.Tables().Meta, process) = 0;
        WordOf(e.Tables().Touch, 1) = 0x15;
        WordOf(e.Tables().Armed) = 0x01;  // the fader level armed
        e.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
        Send(RecordTag::autom_all_mode, {kPath, c.mode, c.all});
        EXPECT_EQ(WordOf(e.Tables().Meta, 0), c.meta0) << c.what;
        EXPECT_EQ(WordOf(e.Tables().Meta, 4), c.meta4) << c.what;
        // The word began at 0x15, all three held. Controls that are not taken lose their touch;
        // those taken come out ready, field 2.
        EXPECT_EQ(WordOf(e.Tables().Touch, 1), c.touch1) << c.what;
        EXPECT_TRUE(e.Paths().pathListed[kPath]) << c.what;
    }
    // Preference 135 (kept inverted) leaves the touches; a pending stop refuses the mode.
    Send(RecordTag::autom_mixeng_pref, {135, 1});
    WordOf(Events().Tables().Touch, 1) = 0x15;
    Send(RecordTag::autom_all_mode, {kPath, 3, 0});
    EXPECT_EQ(WordOf(Events().Tables().Touch, 1), 0x15u);
    Events().Run().stopRequest = true;
    WordOf(Events().Tables().Meta, 0) = 0;
    // Mode 8 with all set would write 0x2A, as in the cases above, so a Meta word still at 0 shows
    // the refusal.
    Send(RecordTag::autom_all_mode, {kPath, 8, 1});
    EXPECT_EQ(WordOf(Events().Tables().Meta, 0), 0u);
}

TEST_F(ModeTagsTest, EndingAutomaticTouchLeavesTouchWritingControlsReady) {
    CEventEngine& e = Events();
    Send(RecordTag::autom_autotouch_mode, {kPartition, 1});
    EXPECT_TRUE(Modes().autoTouch[kPartition]);
    // (mode before, touch before, touch-not-mode) -> (mode after, touch after), per control.
    struct Case { int mode, touch, touchNotMode, modeAfter, touchAfter; };
    // Only the writing controls are changed: each drops to Mode 0. With TouchNotMode 1 it comes
    // out ready, Touch 2; with 0 its touch field is cleared, even if it was ready. The last two
    // controls do not write and keep both fields.
    const Case cases[] = {{2, 0, 1, 0, 2}, {2, 0, 0, 0, 0}, {2, 2, 0, 0, 0}, {1, 3, 2, 1, 3}, {0, 2, 2, 0, 2}};
    for (int control = 0; control < 5; ++control) {
        SetFieldOf(e.Tables().Mode, control, cases[control].mode, 2);
        SetFieldOf(e.Tables().Touch, control, cases[control].touch, 2);
        SetFieldOf(e.Tables().TouchNotMode, control, cases[control].touchNotMode, 2);
    }
    Send(RecordTag::autom_autotouch_mode, {kPartition, 0});
    EXPECT_FALSE(Modes().autoTouch[kPartition]);
    for (int control = 0; control < 5; ++control) {
        EXPECT_EQ(FieldOf(e.Tables().Mode, control, 2), cases[control].modeAfter) << control;
        EXPECT_EQ(FieldOf(e.Tables().Touch, control, 2), cases[control].touchAfter) << control;
    }
    EXPECT_TRUE(e.Paths().pathListed[kPath]);
    EXPECT_FALSE(e.Paths().pathListed[kOtherPath]) << "nothing wrote there";
    EXPECT_TRUE(Modes().touchEnded[kPartition]);
}

TEST_F(ModeTagsTest, OnlyTheFirstAdvancedCollectAfterTheLoopStartedArmsEveryPath) {
    CEventEngine& e = Events();
    // Set by hand in place of a loop start. The first advanced collect uses it up, which the end
    // of the test checks.
    Modes().armAllAtNextCollect = true;
    Send(RecordTag::autom_activate_collect_touch, {kPartition, 1, 1});
    EXPECT_TRUE(Modes().collectActive[kPartition]);
    EXPECT_TRUE(Modes().advancedCollect[kPartition]);
    EXPECT_EQ(WordOf(e.Tables().Collected), 0x2Au);
    EXPECT_EQ(WordOf(e.Tables().Collected, 0, kOtherPath), 0u) << "partition 0 is not collecting";
    EXPECT_EQ(Modes().collectFlags, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(e.Partitions().mtrState[kPartition], 2) << "advanced collect starts master touch record";
    EXPECT_EQ(Modes().mtrOption[kPartition], 1);
    ASSERT_FALSE(m_MasterTouch.empty());
    // The first number names the master touch function, 1 for isolate; the message reports isolate
    // off for the partition.
    EXPECT_EQ(m_MasterTouch.back(), (std::array<int, 4>{1, kPartition, 0, 0}));
    // The advanced-automation client hears the partition's collect touch at once (TOPC 73).
    std::vector<enginetest::PcCapture::Message> summaries;
    for (const auto& m : m_Pc.Messages())
        if (m.tag == static_cast<std::uint8_t>(TopcTag::acs_topc_AdvancedAutoCommand)) summaries.push_back(m);
    ASSERT_EQ(summaries.size(), 1u);
    ByteArray expected;
    // The body is built in wire order: a 4-byte handle, three groups of three partition bytes and
    // six 4-byte numbers, 4 + 9 + 24 = 37 bytes. Widths and order matter, because it is compared
    // byte for byte.
    expected.i32(kAdvancedHandle);
    for (std::size_t p = 0; p < 3; ++p) expected.u8(p == kPartition ? 1 : 0);  // collect mode 1
    for (std::size_t p = 0; p < 3; ++p) expected.u8(p == kPartition ? 1 : 0);  // collect touch on
    for (std::size_t p = 0; p < 3; ++p) expected.u8(1);                         // collect state 1
    for (std::size_t p = 0; p < 6; ++p) expected.i32(-1);                        // no takeover frames
    EXPECT_EQ(summaries[0].body, std::vector<std::uint8_t>(expected.begin(), expected.end()));

    // Off saves the advanced set; the next advanced collect loads it back and arms nothing new.
    Send(RecordTag::autom_activate_collect_touch, {kPartition, 0, 1});
    EXPECT_FALSE(Modes().collectActive[kPartition]);
    // The live words are altered on purpose: if the next collect kept them, 0 and 0x3 would remain
    // instead of the saved 0x2A and 0x2AAAA, the latter being nine controls at field 2.
    WordOf(e.Tables().Collected) = 0;
    WordOf(e.Tables().Collected, 2) = 0x3;
    Send(RecordTag::autom_activate_collect_touch, {kPartition, 1, 1});
    EXPECT_EQ(WordOf(e.Tables().Collected), 0x2Au) << "the saved set comes back whole";
    EXPECT_EQ(WordOf(e.Tables().Collected, 2), 0x2AAAAu);
    EXPECT_FALSE(Modes().armAllAtNextCollect);
}

TEST_F(ModeTagsTest, CollectTouchWithPreference81StartsMasterTouchIsolate) {
    struct Case {
        const char* what;
        bool safe;
        std::uint8_t pref80;
        int mti;
        bool collecting;  // the collected writers start
    };
    // Isolate ends at 2 in the plain case and with record safe alone. Only record safe together
    // with preference 80 stops at 1, and then the collected writers are not started.
    for (const Case& c : {Case{"isolate on", false, 0, 2, true}, Case{"record safe, preference 80", true, 1, 1, false},
                          Case{"record safe alone", true, 0, 2, true}}) {
        CEventEngine& e = Events();
        e.Prefs()[81] = 1;
        e.Prefs()[80] = c.pref80;
        e.Partitions().recordSafe[kPartition] = c.safe;
        Modes().collectTouchOn[kPartition] = false;
        Send(RecordTag::autom_activate_collect_touch, {kPartition, 1, 0});
        EXPECT_EQ(e.Partitions().mtiState[kPartition], c.mti) << c.what;
        EXPECT_EQ(Modes().collectTouchOn[kPartition], c.collecting) << c.what;
        // Read before the switch-off below, which may report more; the last message has isolate as
        // function, the state reached and option 1.
        EXPECT_EQ(m_MasterTouch.back(), (std::array<int, 4>{1, kPartition, c.mti, 1})) << c.what;
        EXPECT_EQ(Modes().prefCopies[kPartition][CControlModes::kPref81Isolate], 1) << c.what;
        // Switched off again, so that the next case starts from collect touch off.
        Send(RecordTag::autom_activate_collect_touch, {kPartition, 0, 0});
    }
}

TEST_F(ModeTagsTest, TheCollectBuffersAreSelectedAndClearedPerPartition) {
    CEventEngine& e = Events();
    CControlModes& m = Modes();
    ValueOf(e.Tables().ConsoleValues, 0, 4) = 77;
    ValueOf(e.Tables().ConsoleValues, 0, 4, kOtherPath) = 66;
    // The tag does not zero the buffer: it fills it from the console values, so 77 turns up in
    // buffer 1. Buffer 0 and the path of partition 0 keep their zeros.
    Send(RecordTag::autom_clear_collect_touch_buffer, {kPartition, 1});
    EXPECT_EQ(*e.Value(m.collectBuffers[1], kPath, 4, 0), 77);
    EXPECT_EQ(*e.Value(m.collectBuffers[1], kOtherPath, 4, 0), 0) << "another partition's path";
    EXPECT_EQ(*e.Value(m.collectBuffers[0], kPath, 4, 0), 0);

    // Master touch off: only the number is stored.
    Send(RecordTag::autom_select_collect_touch_buffer, {kPartition, 1});
    EXPECT_EQ(m.collectBuffer[kPartition], 1);
    EXPECT_FALSE(m.collectTouchOn[kPartition]);

    // Master touch on: its collected writers stop around the change and start again.
    e.Partitions().mtrState[kPartition] = 2;
    m.collectActive[kPartition] = true;
    SetFieldOf(e.Tables().Collected, 0, 2);
    SetFieldOf(e.Tables().Meta, 0, 2);
    SetFieldOf(e.Tables().TouchNotMode, 0, 1);
    SetFieldOf(e.Tables().Mode, 0, 2);
    Send(RecordTag::autom_select_collect_touch_buffer, {kPartition, 0});
    EXPECT_EQ(m.collectBuffer[kPartition], 0);
    EXPECT_EQ(e.Partitions().mtrState[kPartition], 2);
    // Stopping and starting cancel out in Mode and Touch; that the path is listed is the trace
    // left of the stop.
    EXPECT_EQ(FieldOf(e.Tables().Mode, 0), 2);
    EXPECT_EQ(FieldOf(e.Tables().Touch, 0), 0);
    EXPECT_TRUE(e.Paths().pathListed[kPath]) << "the stop moved it";
}

// The frame pass acts on the collect and punch state that the tags leave in the control modes.
TEST_F(ModeTagsTest, CollectTouchOnReloadsTheBufferTheTagsStoredAtTheNextFrame) {
    CEventEngine& e = Events();
    ValueOf(e.Tables().ConsoleValues, 0, 4) = 77;
    Send(RecordTag::autom_clear_collect_touch_buffer, {kPartition, 0});  // the layer holds 77
    // Moved away from the stored 77, so that a reload can be told from a value that never changed.
    ValueOf(e.Tables().ConsoleValues, 0, 4) = 5;
    // Preference 57 decides whether the buffer is loaded into the console values, as the second
    // half shows with it off.
    Send(RecordTag::autom_mixeng_pref, {57, 1});
    Send(RecordTag::autom_activate_collect_touch, {kPartition, 1, 0});
    SetFieldOf(e.Tables().Collected, 0, 1, 4);  // the collect set the activation took: add to it
    Send(RecordTag::autom_activate_Master_Touch_Record, {kPartition, 1, 0});  // collect touch on
    EXPECT_EQ(ValueOf(e.Tables().ConsoleValues, 0, 4), 5) << "nothing before the frame";
    // The tags only leave collectReload set; the frame pass does the reload and clears it.
    m_Engine.FramePass().RunFramePass();
    EXPECT_EQ(ValueOf(e.Tables().ConsoleValues, 0, 4), 77);
    EXPECT_FALSE(Modes().collectReload[kPartition]);

    // Without preference 57 the layer stays in its buffer.
    ValueOf(e.Tables().ConsoleValues, 0, 4) = 5;
    Send(RecordTag::autom_activate_Master_Touch_Record, {kPartition, 0, 0});
    Send(RecordTag::autom_activate_collect_touch, {kPartition, 0, 0});
    Send(RecordTag::autom_mixeng_pref, {57, 0});
    Send(RecordTag::autom_activate_collect_touch, {kPartition, 1, 0});
    SetFieldOf(e.Tables().Collected, 0, 1, 4);
    Send(RecordTag::autom_activate_Master_Touch_Record, {kPartition, 1, 0});
    // ASSERT, because without a pending reload the frame pass would have nothing to hold back and
    // the last check would prove nothing.
    ASSERT_TRUE(Modes().collectReload[kPartition]);
    m_Engine.FramePass().RunFramePass();
    EXPECT_EQ(ValueOf(e.Tables().ConsoleValues, 0, 4), 5);
}

TEST_F(ModeTagsTest, APunchToTheEndFromHereStartsTheKeptPassFromTheRecordedValue) {
    CEventEngine& e = Events();
    e.Run().running = true;
    e.Run().recordActive = true;
    e.Run().currentFrame = 40;
    WordOf(e.Tables().Mode) = 0x02;   // control 0 writing
    WordOf(e.Tables().Touch) = 0x01;  // and touched
    // Replay and recorded value differ, so the first event of the kept pass shows by its 200 which
    // of them it was taken from.
    ValueOf(e.Tables().ReplayValues, 0) = 100;
    ValueOf(e.Tables().RecordedValues, 0) = 200;
    Send(RecordTag::record_to_end, {kPartition, 1, 0, 0});
    ASSERT_TRUE(Modes().toEndFromPunch[kPartition]);
    // Set by hand in place of a stop from outside; the one frame pass that follows ends the pass.
    m_Engine.FramePass().stopPending = true;
    m_Engine.FramePass().RunFramePass();
    EXPECT_FALSE(e.Run().running) << "the pass ended";
    const CEventStore& store = e.Store();
    ASSERT_GE(store.recordLength, 1);
    const AutoEvent& first = store.RecordBuffer()[0];
    // The event stands at frame 0, though the punch came at frame 40: the kept value holds from
    // the start of the pass.
    EXPECT_EQ(std::make_tuple(int{first.path}, int{first.process}, int{first.control}, int{first.value}, first.frame),
              std::make_tuple(kPath, 0, 0, 200, 0))
        << "the punched control starts the kept pass at the value it was punched with";
    EXPECT_FALSE(Modes().toEndFromPunch[kPartition]);
    EXPECT_EQ(WordOf(e.Tables().Ends), 0u);
}

TEST_F(ModeTagsTest, MasterTouchTagsSwitchTheirPartitionsState) {
    // Arguments are partition, on and option. Each switch sets state 2 and sends one message, led
    // by 0 for record and 1 for isolate, in the order of the calls.
    Send(RecordTag::autom_activate_Master_Touch_Record, {kPartition, 1, 0});
    Send(RecordTag::autom_activate_Master_Touch_Isolate, {0, 1, 1});
    EXPECT_EQ(Events().Partitions().mtrState[kPartition], 2);
    EXPECT_EQ(Events().Partitions().mtiState[0], 2);
    EXPECT_EQ(m_MasterTouch, (std::vector<std::array<int, 4>>{{0, kPartition, 2, 0}, {1, 0, 2, 1}}));
}

TEST_F(ModeTagsTest, RecordSafeChangesOnlyWhileStopped) {
    CEventEngine& e = Events();
    Send(RecordTag::record_safe, {kPartition, 1});
    EXPECT_TRUE(e.Partitions().recordSafe[kPartition]);
    e.Run().running = true;
    // Now the switch-off arrives with the engine running and is dropped, so the flag from the
    // first tag stays.
    Send(RecordTag::record_safe, {kPartition, 0});
    EXPECT_TRUE(e.Partitions().recordSafe[kPartition]);
}

TEST_F(ModeTagsTest, ExtraProcessesWorkOnTheirOwnWordsAndStopAtTheTablesEnd) {
    CEventEngine& e = Events();
    PathMap map;
    map.sections[1] = {4, 2};
    map.sections[PathMap::kExtraSection] = {6, 3};  // extra processes 8, 9 and 10
    std::array<std::uint8_t, CEventEngine::kPaths> allocated;
    allocated.fill(1);
    e.SetPaths(CEventEngine::kPaths, allocated, map, {}, true);
    // Extra process 8 + k of path p lives in extra entry p + k. For the last path, 499, process 8
    // is entry 499 and still inside, while 9 and 10 would be 500 and 501.
    constexpr int kLast = CEventEngine::kPaths - 1;  // its extra entries 500 and 501 do not exist
    e.Paths().pathPartition[kLast] = kPartition;
    e.Run().running = e.Run().recordActive = true;
    *e.Word(e.Tables().Mode, kLast, 8) = 0x2A;
    Send(RecordTag::autom_arm, {kPath, 9, 2});
    EXPECT_EQ(e.Tables().Armed.extra[kPath + 1], 0x10u) << "extra process 9 of a path is the entry after it";
    // Addresses entry 501, which does not exist; the arming must come to nothing.
    Send(RecordTag::autom_arm, {kLast, 10, 1});
    Send(RecordTag::record_to_end, {kPartition, 0, 0, 0});
    Send(RecordTag::autom_autotouch_mode, {kPartition, 0});
    Send(RecordTag::autom_activate_collect_touch, {kPartition, 1, 2});
    Send(RecordTag::autom_all_mode, {kLast, 8, 1});
    EXPECT_EQ(*e.Word(e.Tables().Ends, kLast, 8), 0x2Au) << "the extra entry inside the tables is punched";
}

TEST_F(ModeTagsTest, TagsWithAnyAddressStayInsideTheTables) {
    // Every operator tag with addresses and numbers at and beyond the tables' edges, with extra
    // processes up to the last path, stopped and running: nothing is written outside a table
    // (the sanitizers watch), only real controls are recorded, and each path is listed once.
    CEventEngine& e = Events();
    PathMap map;
    map.sections[1] = {4, 2};
    map.sections[PathMap::kExtraSection] = {6, 3};
    std::array<std::uint8_t, CEventEngine::kPaths> allocated;
    allocated.fill(1);
    e.SetPaths(CEventEngine::kPaths, allocated, map, {}, true);
    // Spreads the paths over partitions 0, 1 and 2, whose enable flags differ, so a sweep of one
    // partition meets only every third path.
    for (int path = 0; path < CEventEngine::kPaths; ++path)
        e.Paths().pathPartition[static_cast<std::size_t>(path)] = path % 3;
    e.Partitions().enableFlags = {{{1, 1, 1}, {1, 0, 1}, {0, 1, 1}}};
    e.Prefs()[55] = 3;
    e.Prefs()[81] = 1;
    e.Tables().Mode.standard.fill(0x2AAAA);  // every control writing to begin with
    e.Tables().Mode.extra.fill(0xAA);
    // Path 499 is the last one, so the list holds both sides of the tables' end and the limits of
    // a 16-bit number. record_event also draws its value from here.
    const std::int64_t paths[] = {-1, 0, 1, 9, 497, 498, 499, 500, 32767, -32768};
    const std::int64_t small[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 200, 255};
    const std::int64_t partitions[] = {-1, 0, 1, 2, 3};
    // A fixed seed gives the same sequence in each run, so a round number in a failure leads back
    // to the same tags.
    std::uint32_t seed = 12345;
    auto pick = [&seed](const auto& from) {
        // A linear congruential step; the unsigned product wraps by definition. The low bits of
        // such a generator repeat quickly, so the index is taken from bit 16 up.
        seed = seed * 1103515245u + 12345u;
        return from[(seed >> 16) % std::size(from)];
    };
    for (int round = 0; round < 4000; ++round) {
        e.Run().running = round % 7 < 4;
        e.Run().recordActive = round % 5 < 3;
        // The round number is never negative, so a move is not dropped for lying before the first
        // frame.
        e.Run().currentFrame = round;
        // One step per round, fourteen kinds in turn, some 285 rounds for each. The arguments in
        // braces are evaluated left to right, which keeps the draws in a fixed order.
        switch (round % 14) {
            case 0: Send(RecordTag::record_event, {pick(paths), pick(small), pick(small), pick(paths), pick(small)}); break;
            case 1: Send(RecordTag::record_touch, {pick(paths), pick(small), pick(small), pick(small)}); break;
            case 2: Send(RecordTag::autom_all_mode, {pick(paths), pick(small), pick(small)}); break;
            case 3: Send(RecordTag::autom_arm, {pick(paths), pick(small), pick(small)}); break;
            case 4: Send(RecordTag::record_to_end, {pick(partitions), pick(small), pick(small), pick(small)}); break;
            case 5: Send(RecordTag::record_to_end_for_ctrl, {pick(paths), pick(small), pick(small), pick(small)}); break;
            case 6: Send(RecordTag::autom_activate_collect_touch, {pick(partitions), pick(small), pick(small)}); break;
            case 7: Send(RecordTag::autom_activate_Master_Touch_Record, {pick(partitions), pick(small), pick(small)}); break;
            case 8: Send(RecordTag::autom_activate_Master_Touch_Isolate, {pick(partitions), pick(small), pick(small)}); break;
            case 9: Send(RecordTag::autom_select_collect_touch_buffer, {pick(partitions), pick(partitions)}); break;
            case 10: Send(RecordTag::autom_clear_collect_touch_buffer, {pick(partitions), pick(partitions)}); break;
            case 11: Send(RecordTag::autom_autotouch_mode, {pick(partitions), pick(small)}); break;
            case 12: Send(RecordTag::autom_single_mode, {pick(paths), pick(small), pick(small), pick(small)}); break;
            default:
                Modes().ModeSweep(static_cast<int>(round % 4));
                if (round % 5 != 0) break;
                // A stop, and the next pass with every control writing again.
                Modes().StopSweep(round % 2 == 0);
                // List and flags are cleared together: a flag says that its path is in the list
                // already, and one without the other would let a path be listed twice or not at
                // all.
                e.Paths().pathList.clear();
                e.Paths().pathListed.fill(false);
                e.Tables().Mode.standard.fill(0x2AAAA);
                e.Tables().Mode.extra.fill(0xAA);
                break;
        }
        // With each path listed once at most, the list cannot outgrow the number of paths. Checked
        // in each round to stop at the first one that breaks this.
        ASSERT_LE(e.Paths().pathList.size(), static_cast<std::size_t>(CEventEngine::kPaths)) << round;
    }
    std::vector<bool> seen(CEventEngine::kPaths, false);
    for (const std::int16_t path : e.Paths().pathList) {
        ASSERT_TRUE(path >= 0 && path < CEventEngine::kPaths);
        EXPECT_FALSE(seen[static_cast<std::size_t>(path)]) << path;
        seen[static_cast<std::size_t>(path)] = true;
    }
    // Otherwise the loop over the events would pass without looking at one.
    ASSERT_GT(e.Store().recordPosition, 0) << "some moves were recorded";
    for (std::int32_t i = 0; i < e.Store().recordPosition; ++i) {
        const AutoEvent& event = e.Store().RecordBuffer()[i];
        EXPECT_TRUE(event.path >= 0 && event.path < CEventEngine::kPaths) << i;
        // The limit depends on the process, so a control number such as 16 or 200 must not have
        // reached the buffer where the process has fewer controls.
        EXPECT_LT(event.control, Modes().ControlCount(event.process)) << i;
    }
}

}  // namespace
}  // namespace korvane
