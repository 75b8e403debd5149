// The operator's mode work on the mode words: touch and release with the takeover back to the
// pass, the touch-only transition, arming inside and outside collect touch, the enable masks,
// what counts as writing under master touch isolate, master touch, collect touch and the stop
// and punch sweeps.

#include <gtest/gtest.h>

#include <vector>

#include "mixengine/events/ControlModes.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

constexpr int kPath = 9;
// Not partition 0, so a test can tell this partition's flags from a neighbour's, as with
// refresh[0] once collect touch goes off.
constexpr int kPartition = 1;

class ModeRequestTest : public ::testing::Test {
protected:
    // Of the sixteen allocated paths the constructor moves kPath alone to partition 1. The three
    // enable flags are set so that the partition masks nothing out until a test clears one.
    ModeRequestTest() {
        m_Engine.InitEngineState();
        std::array<std::uint8_t, 16> allocated;
        allocated.fill(1);
        m_Engine.SetPaths(16, allocated, PathMap{}, {}, true);
        m_Engine.Paths().pathPartition[kPath] = kPartition;
        m_Engine.Partitions().enableFlags[kPartition] = {1, 1, 1};
    }

    std::uint32_t& WordOf(CEventEngine::WordTable& table, int process = 0) { return *m_Engine.Word(table, kPath, process); }
    int FieldOf(CEventEngine::WordTable& table, int control, int process = 0) {
        return CEventEngine::Field(WordOf(table, process), control);
    }
    // The third argument is the field here but the process in FieldOf: SetFieldOf(table, 2, 2, 4)
    // puts field 2 on control 2 of process 4, which FieldOf(table, 2, 4) reads back.
    void SetFieldOf(CEventEngine::WordTable& table, int control, int field, int process = 0) {
        CEventEngine::SetField(WordOf(table, process), control, field);
    }
    std::int16_t& ValueOf(CEventEngine::ValueTable& table, int control) { return *m_Engine.Value(table, kPath, 0, control); }

    testkit::ScopedSuite m_Suite;
    CEventEngine m_Engine;
    CControlModes m_Modes{m_Engine};
};

// TouchNotMode 2 makes the release end the write; with 1 the write goes on. The end is immediate
// if console and replay agree. Otherwise the mode stays 2 and a takeover is queued: 120 against
// 100 gives the fader the partition's 40 frames, while the switch, control 2, gets 2.
TEST_F(ModeRequestTest, AReleaseEndsTheWriteAtOnceOrThroughATakeover) {
    struct Case {
        const char* what;
        int control, touchNotMode;
        std::int16_t console, replay;
        int modeAfter;
        int takeoverFrames;  // 0: none queued
    };
    const Case cases[] = {
        {"fader on its value", 0, 2, 100, 100, 0, 0},
        {"fader off its value", 0, 2, 120, 100, 2, 40},
        {"switch off its value", 2, 2, 1, 0, 2, 2},
        {"writing goes on after the release", 0, 1, 120, 100, 2, 0},
    };
    for (const Case& c : cases) {
        m_Engine.ResetEngineState();
        // A takeover is queued only while the transport runs; stopped, the same release would end
        // the write at once.
        m_Engine.Run().running = true;
        m_Engine.Partitions().takeoverTime[kPartition] = 40;
        WordOf(m_Engine.Tables().Touch) = 0;
        SetFieldOf(m_Engine.Tables().TouchNotMode, c.control, c.touchNotMode);
        SetFieldOf(m_Engine.Tables().Mode, c.control, 2);
        ValueOf(m_Engine.Tables().ConsoleValues, c.control) = c.console;
        ValueOf(m_Engine.Tables().ReplayValues, c.control) = c.replay;
        m_Modes.TouchTransition(kPath, 0, c.control, true);
        EXPECT_EQ(m_Modes.TouchLowBit(kPath, 0, c.control), 1) << c.what;
        m_Modes.TouchTransition(kPath, 0, c.control, false);
        EXPECT_EQ(m_Modes.TouchLowBit(kPath, 0, c.control), 0) << c.what;
        EXPECT_EQ(m_Modes.ModeField(kPath, 0, c.control), c.modeAfter) << c.what;
        EXPECT_EQ(m_Engine.Queues().takeoverPool.Count(), c.takeoverFrames > 0 ? 1 : 0) << c.what;
        if (c.takeoverFrames > 0) {
            // Lists are picked by path modulo 4, so path 9 uses list 1, and its head is an index
            // into takeoverQueue. It is looked up only when an entry is expected. The entry holds
            // the console value at the release, 120 in the second case.
            const auto& entry =
                m_Engine.Queues()
                    .takeoverQueue[static_cast<std::size_t>(m_Engine.Queues().takeoverPool.Head(kPath % 4))];
            EXPECT_EQ(entry.frames, c.takeoverFrames) << c.what;
            EXPECT_EQ(entry.value, c.console) << c.what;
        }
    }
}

// With the transport stopped there is no running pass to return to, so a console value of 300, off
// its replay value, queues nothing and the mode drops straight to 0.
TEST_F(ModeRequestTest, WithNoTransportAReleaseOffItsValueStopsWritingAtOnce) {
    SetFieldOf(m_Engine.Tables().TouchNotMode, 0, 2);
    SetFieldOf(m_Engine.Tables().Mode, 0, 2);
    ValueOf(m_Engine.Tables().ConsoleValues, 0) = 300;
    m_Modes.TouchTransition(kPath, 0, 0, false);
    EXPECT_EQ(m_Modes.ModeField(kPath, 0, 0), 0);
    EXPECT_EQ(m_Engine.Queues().takeoverPool.Count(), 0);
}

// The touch replaces the ready state, 2, by 1 for held instead of adding to it, and moves the mode
// from 1 to 2. Starting a write also lists the path, turns recordActive on and notes path, process
// and control in lastTouched.
TEST_F(ModeRequestTest, ATouchOfAReadyControlStartsWriting) {
    SetFieldOf(m_Engine.Tables().TouchNotMode, 1, 1);
    SetFieldOf(m_Engine.Tables().Touch, 1, 2);  // ready at the next touch
    SetFieldOf(m_Engine.Tables().Mode, 1, 1);
    m_Engine.Run().running = true;
    m_Modes.TouchTransition(kPath, 0, 1, true);
    EXPECT_EQ(FieldOf(m_Engine.Tables().Mode, 1), 2);
    EXPECT_EQ(FieldOf(m_Engine.Tables().Touch, 1), 1);
    EXPECT_TRUE(m_Engine.Paths().pathListed[kPath]);
    EXPECT_TRUE(m_Engine.Run().recordActive);
    EXPECT_EQ(m_Modes.lastTouched, (std::array<int, 3>{kPath, 0, 1}));
}

// The mask 0x0F covers both controls, two bits each, and they differ only in TouchNotMode. Control
// 0 starts writing. Control 1 stays at mode 1 and reads as meta state 4, which a two-bit field
// cannot hold, so MetaState works it out from more than the Meta word.
TEST_F(ModeRequestTest, TouchOnlyLeavesOutControlsWhoseReleaseEndsTheWrite) {
    // Controls 0 and 1 in meta 2 and touched; control 1's release ends its write.
    SetFieldOf(m_Engine.Tables().Touch, 0, 1);
    SetFieldOf(m_Engine.Tables().Touch, 1, 1);
    SetFieldOf(m_Engine.Tables().Meta, 0, 2);
    SetFieldOf(m_Engine.Tables().Meta, 1, 2);
    SetFieldOf(m_Engine.Tables().TouchNotMode, 1, 2);
    m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
    m_Modes.ModeTransition(CControlModes::TouchOnly, kPath, 0, 0x0F, kPartition, true);
    EXPECT_EQ(FieldOf(m_Engine.Tables().Mode, 0), 2);
    EXPECT_EQ(FieldOf(m_Engine.Tables().Mode, 1), 1);
    EXPECT_EQ(m_Engine.Partitions().writeMarker[kPartition], 1);
    EXPECT_EQ(m_Modes.MetaState(kPath, 0, 1), 4);
    EXPECT_EQ(m_Modes.MetaState(kPath, 0, 0), 2);
}

// Types 8, 9 and 10 leave the untouched control at mode 0 with touch 2. Types 8 and 10 agree
// except for the partition's marker, 1 against 2. Type 7 gives mode 0 without the ready touch, and
// type 14 goes back to mode 1 with meta 0.
TEST_F(ModeRequestTest, TransitionsSetMetaMarkerAndMode) {
    // The writing transitions touch-write: an untouched control is made ready and starts writing
    // at its next touch.
    struct Case { int type, meta, marker, mode, touch; };
    for (const Case& c : {Case{7, 1, 0, 0, 0}, Case{8, 2, 1, 0, 2}, Case{9, 3, 1, 0, 2}, Case{10, 2, 2, 0, 2},
                          Case{14, 0, 0, 1, 0}}) {
        m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
        // No case expects 9, so a marker of 0 must have been written by the request. Meta needs no
        // such start value, as neighbouring cases expect different ones: 1, 2, 3, 2, 0.
        m_Engine.Partitions().writeMarker[kPartition] = 9;
        WordOf(m_Engine.Tables().Touch, 3) = 0;
        WordOf(m_Engine.Tables().Mode, 3) = CControlModes::kLowBits;
        m_Modes.SingleModeRequest(kPath, 3, 4, c.type);
        EXPECT_EQ(FieldOf(m_Engine.Tables().Meta, 4, 3), c.meta) << c.type;
        EXPECT_EQ(m_Engine.Partitions().writeMarker[kPartition], c.marker) << c.type;
        EXPECT_EQ(m_Modes.ModeField(kPath, 3, 4), c.mode) << c.type;
        EXPECT_EQ(FieldOf(m_Engine.Tables().Touch, 4, 3), c.touch) << c.type;
        EXPECT_EQ(FieldOf(m_Engine.Tables().Mode, 3, 3), 1) << "only the requested control moves";
    }
}

// An unallocated path keeps mode 1 and does not get onto the path list. The second request also
// names control 9, beyond the three that process 0's full mask 0x3F covers.
TEST_F(ModeRequestTest, ARequestForAPathNotAllocatedChangesNothing) {
    m_Engine.Paths().pathAllocated[kPath] = 0;
    m_Modes.SingleModeRequest(kPath, 0, 0, 2);
    m_Modes.SingleModeRequest(kPath, 0, 9, 2);
    EXPECT_EQ(m_Modes.ModeField(kPath, 0, 0), 1);
    EXPECT_FALSE(m_Engine.Paths().pathListed[kPath]);
}

// Arming uses the low bit of a control's field, collecting the high one: three enabled controls
// give 0x15 in Armed and 0x2A in Collected. The partition's collectActive decides which of the two
// words ArmPath works on.
TEST_F(ModeRequestTest, ArmingFillsArmedOrDuringCollectTouchTheCollectSet) {
    WordOf(m_Engine.Tables().Armed) = 0x15;
    m_Modes.collectActive[kPartition] = true;
    m_Modes.ArmPath(kPath, true);
    EXPECT_EQ(WordOf(m_Engine.Tables().Collected), 0x2Au);
    m_Modes.ArmPath(kPath, false);
    EXPECT_EQ(WordOf(m_Engine.Tables().Collected), 0u);
    EXPECT_EQ(WordOf(m_Engine.Tables().Armed), 0x15u) << "disarming in collect touch leaves Armed";

    m_Modes.collectActive[kPartition] = false;
    WordOf(m_Engine.Tables().Armed) = 0;
    m_Engine.Partitions().enableFlags[kPartition] = {1, 0, 0};  // no switch, no other process
    m_Modes.ArmPath(kPath, true);
    // The enable mask leaves controls 0 and 1, 0x0F, and arming takes only the low bits of their
    // fields: 0x05.
    EXPECT_EQ(WordOf(m_Engine.Tables().Armed), 0x05u);
    EXPECT_EQ(WordOf(m_Engine.Tables().Armed, 2), 0u);
}

// For processes 0 and 1 the first flag opens controls 0 and 1 (0x0F) and the second opens control
// 2 (0x30). The third opens other processes such as 2 and 4 as a whole, which for process 4 means
// five controls, 0x3FF.
TEST_F(ModeRequestTest, EnableMasksFollowThePartitionsFlags) {
    struct Case { std::array<std::uint8_t, 3> flags; int process; std::uint32_t mask; };
    for (const Case& c : {Case{{1, 1, 1}, 0, 0x3F}, Case{{0, 1, 1}, 0, 0x30}, Case{{1, 0, 1}, 1, 0x0F},
                          Case{{1, 1, 0}, 2, 0}, Case{{0, 0, 1}, 4, 0x3FF}}) {
        m_Engine.Partitions().enableFlags[kPartition] = c.flags;
        EXPECT_EQ(m_Modes.ProcessEnableMask(kPartition, c.process), c.mask) << c.process;
    }
    // Partitions run from 0 to 2, so 3 is out of range and yields an empty mask.
    EXPECT_EQ(m_Modes.ProcessEnableMask(3, 0), 0u);
}

// Mode 2 alone does not mean writing. Isolate state 2 holds back a collected control unless the
// last argument is true, and AnyWriting agrees with the false form.
TEST_F(ModeRequestTest, UnderMasterTouchIsolateACollectedControlIsNotWriting) {
    SetFieldOf(m_Engine.Tables().Mode, 0, 2);
    SetFieldOf(m_Engine.Tables().Collected, 0, 2);
    m_Engine.Partitions().mtiState[kPartition] = 2;
    EXPECT_FALSE(m_Modes.IsWriting(kPath, 0, 0, false));
    EXPECT_TRUE(m_Modes.IsWriting(kPath, 0, 0, true));
    EXPECT_FALSE(m_Modes.AnyWriting());
    m_Engine.Partitions().mtiState[kPartition] = 0;
    EXPECT_TRUE(m_Modes.AnyWriting());
    // Record safe outranks that argument: even with true, and with isolate off again, the control
    // does not count as writing.
    m_Engine.Partitions().recordSafe[kPartition] = true;
    EXPECT_FALSE(m_Modes.IsWriting(kPath, 0, 0, true));
}

// State 0 is off, 1 is on but held by record safe, 2 is fully on. Record safe holds master touch
// record by itself, but isolate only under preference 80. Collect touch goes on with state 2. The
// sent option is 1 if asked for or if the collect state is 3, yet 0 once master touch is off.
TEST_F(ModeRequestTest, MasterTouchIsOnWhileRecordSafeOrOnWithCollectTouch) {
    struct Case {
        const char* what;
        bool isolate, safe, pref80, on, option;
        int collectState;
        int state, sentOption;
        bool collecting;
    };
    const Case cases[] = {
        {"isolate", true, false, false, true, true, 0, 2, 1, true},
        {"isolate, record safe under preference 80", true, true, true, true, false, 0, 1, 0, false},
        {"isolate, record safe alone", true, true, false, true, false, 0, 2, 0, true},
        {"record", false, false, false, true, false, 0, 2, 0, true},
        {"record, record safe", false, true, false, true, false, 0, 1, 0, false},
        {"record, the PC's collect state 3 sends option 1", false, false, false, true, false, 3, 2, 1, true},
        {"record off", false, false, false, false, false, 3, 0, 0, false},
    };
    // A second set of modes over the fixture's engine: the master touch states land in the shared
    // partitions, while the options, the collect state and the sender belong to this object.
    CControlModes modes{m_Engine};
    std::vector<std::array<int, 4>> sent;
    modes.mtrMtiSender = [&](int which, int partition, int state, int option) {
        sent.push_back({which, partition, state, option});
    };
    for (const Case& c : cases) {
        sent.clear();
        modes.collectTouchOn[kPartition] = false;
        m_Engine.Partitions().recordSafe[kPartition] = c.safe;
        m_Engine.Prefs()[CControlModes::kPrefSafeMasterTouch] = c.pref80 ? 1 : 0;
        modes.collectState[kPartition] = c.collectState;
        if (c.isolate)
            modes.MasterTouchIsolate(kPartition, c.on, c.option);
        else
            modes.MasterTouchRecord(kPartition, c.on, c.option);
        EXPECT_EQ(c.isolate ? m_Engine.Partitions().mtiState[kPartition] : m_Engine.Partitions().mtrState[kPartition],
                  c.state)
            << c.what;
        EXPECT_EQ(sent, (std::vector<std::array<int, 4>>{{c.isolate ? 1 : 0, kPartition, c.state, c.sentOption}}))
            << c.what;
        EXPECT_EQ(c.isolate ? modes.mtiOption[kPartition] : modes.mtrOption[kPartition], c.sentOption) << c.what;
        EXPECT_EQ(modes.collectTouchOn[kPartition], c.collecting) << c.what;
    }
}

// The control begins at mode 1 with its ready touch set. If it is collected and starts writing,
// that touch is used up, 2 to 0, and its meta ends as 2, even from 0 or 3. Meta 1 stays out, and
// so does meta 0 when the override is set.
TEST_F(ModeRequestTest, CollectTouchOnStartsTheCollectedControlsByTheirMeta) {
    struct Case {
        const char* what;
        int meta, touchNotMode;
        bool collected, override;
        int modeAfter, touchAfter, metaAfter;
    };
    const Case cases[] = {
        {"touch write: writes at once", 2, 1, true, false, 2, 0, 2},
        {"read: left alone", 1, 0, true, false, 1, 2, 1},
        {"no meta: a write", 0, 0, true, false, 2, 0, 2},
        {"no meta under the override: left alone", 0, 0, true, true, 1, 2, 0},
        {"meta 3: a write", 3, 2, true, false, 2, 0, 2},
        {"not collected: left alone", 2, 1, false, false, 1, 2, 2},
    };
    m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
    m_Modes.collectActive[kPartition] = true;
    for (const Case& c : cases) {
        m_Modes.collectFlags[1] = c.override;
        m_Modes.collectReload[kPartition] = m_Modes.refresh[kPartition] = false;
        WordOf(m_Engine.Tables().Mode, 4) = CControlModes::kLowBits;
        WordOf(m_Engine.Tables().Touch, 4) = 0;
        SetFieldOf(m_Engine.Tables().Touch, 2, 2, 4);  // ready
        SetFieldOf(m_Engine.Tables().Meta, 2, c.meta, 4);
        SetFieldOf(m_Engine.Tables().TouchNotMode, 2, c.touchNotMode, 4);
        // Control n owns bits 2n and 2n + 1, so the high bit of control 2 is bit 5, 0x20.
        WordOf(m_Engine.Tables().Collected, 4) = c.collected ? 0x20u : 0u;  // control 2's high bit
        m_Modes.CollectTouch(kPartition, true);
        EXPECT_EQ(FieldOf(m_Engine.Tables().Mode, 2, 4), c.modeAfter) << c.what;
        EXPECT_EQ(FieldOf(m_Engine.Tables().Touch, 2, 4), c.touchAfter) << c.what;
        EXPECT_EQ(FieldOf(m_Engine.Tables().Meta, 2, 4), c.metaAfter) << c.what;
        EXPECT_TRUE(m_Modes.collectTouchOn[kPartition]) << c.what;
        EXPECT_TRUE(m_Modes.collectReload[kPartition]) << c.what;
        // A refresh is asked for only if a mode or meta moved: the read case gives false, the
        // touch-write case true. collectReload is set either way.
        EXPECT_EQ(m_Modes.refresh[kPartition], c.modeAfter != 1 || c.metaAfter != c.meta) << c.what;
    }
    // A control the partition does not enable stays out.
    m_Engine.Partitions().enableFlags[kPartition] = {1, 1, 0};
    WordOf(m_Engine.Tables().Mode, 4) = CControlModes::kLowBits;
    m_Modes.CollectTouch(kPartition, true);
    EXPECT_EQ(FieldOf(m_Engine.Tables().Mode, 2, 4), 1);
}

// 0x2A is field 2 on three controls. Only the collected level leaves: its field goes to 0, giving
// 0x28, and its touch becomes 2, so it waits for the next touch.
TEST_F(ModeRequestTest, CollectTouchOffMakesTheCollectedWritersReadyAgain) {
    WordOf(m_Engine.Tables().Mode) = 0x2A;       // every fader control writing
    WordOf(m_Engine.Tables().Collected) = 0x03;  // the level collected (low bit counts too)
    m_Modes.CollectTouch(kPartition, false);
    EXPECT_EQ(WordOf(m_Engine.Tables().Mode), 0x28u);
    EXPECT_EQ(WordOf(m_Engine.Tables().Touch), 0x02u);
    EXPECT_TRUE(m_Engine.Paths().pathListed[kPath]);
    EXPECT_TRUE(m_Modes.refresh[kPartition]);
    EXPECT_FALSE(m_Modes.refresh[0]);
}

// A swept control drops from mode 2 to 0. Whether it is made ready depends on TouchNotMode: 0
// leaves touch 0, even where it was 2 before, and 1 leaves touch 2. A collected control is spared
// while mtrState is 2, and one at mode 1 stays as it is.
TEST_F(ModeRequestTest, TheStopSweepEndsWritingExceptUnderMasterTouch) {
    struct Case {
        const char* what;
        int touchNotMode, mode, touch;
        bool collected, masterTouch;
        int modeAfter, touchAfter;
    };
    const Case cases[] = {
        {"writing, no touch mode", 0, 2, 2, false, false, 0, 0},
        {"writing, touch writes", 1, 2, 0, false, false, 0, 2},
        {"writing, collected under master touch", 2, 2, 0, true, true, 2, 0},
        {"collected, master touch off", 1, 2, 0, true, false, 0, 2},
        {"not in automation", 1, 1, 0, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        m_Engine.Partitions().mtrState[kPartition] = c.masterTouch ? 2 : 0;
        m_Modes.mtrOption[kPartition] = 1;
        SetFieldOf(m_Engine.Tables().TouchNotMode, 1, c.touchNotMode);
        SetFieldOf(m_Engine.Tables().Mode, 1, c.mode);
        SetFieldOf(m_Engine.Tables().Touch, 1, c.touch);
        SetFieldOf(m_Engine.Tables().Collected, 1, c.collected ? 2 : 0);
        m_Modes.StopSweep(false);
        EXPECT_EQ(FieldOf(m_Engine.Tables().Mode, 1), c.modeAfter) << c.what;
        EXPECT_EQ(FieldOf(m_Engine.Tables().Touch, 1), c.touchAfter) << c.what;
    }
    EXPECT_FALSE(m_Modes.refresh[kPartition]);

    // With the touches: a control still held is released, and every partition refreshes.
    SetFieldOf(m_Engine.Tables().Touch, 0, 1);
    m_Modes.StopSweep(true);
    EXPECT_EQ(m_Modes.TouchLowBit(kPath, 0, 0), 0);
    EXPECT_EQ(m_Modes.refresh, (std::array<bool, 3>{true, true, true}));
}

// Changed 1 is a move not yet started, 2 one already started. Kind 1 records the console's 120, or
// under record safe the replay value 80. Kind 2 records at changed 1 but not at 2, and kind 3
// sends the mode without an event. For a record safe or held control the mode sent is 16 and
// changed ends at 1.
TEST_F(ModeRequestTest, APunchRecordsTheWritingControlsAndSendsTheirModes) {
    struct Case {
        const char* what;
        int kind;
        bool safe, collectedUnderMasterTouch;
        int changed;
        int sentMode;  // 0: none
        int changedAfter;
        std::int16_t recorded;  // 0: no event
    };
    const Case cases[] = {
        {"punch in", 1, false, false, 1, 2, 2, 120},
        {"record safe: the replay value", 1, true, false, 2, 16, 1, 80},
        {"collected under master touch: held", 1, false, true, 1, 16, 1, 0},
        {"nothing changed", 1, false, false, 0, 0, 0, 0},
        {"kind 2: a control not yet started", 2, false, false, 1, 2, 2, 120},
        {"kind 2: every control started", 2, false, false, 2, 0, 2, 0},
        {"kind 3: the mode again", 3, false, false, 1, 2, 1, 0},
        {"kind 3: record safe holds", 3, true, false, 1, 16, 1, 0},
    };
    std::vector<std::array<int, 4>> sent;
    m_Modes.modeSender = [&](int path, int process, int control, int mode) { sent.push_back({path, process, control, mode}); };
    for (const Case& c : cases) {
        m_Engine.ResetEngineState();
        m_Engine.Run().running = true;
        m_Engine.Run().currentFrame = 30;
        // Recording starts at 0 again, so index 0 of the record buffer is this case's own event.
        m_Engine.Store().recordPosition = 0;
        sent.clear();
        m_Engine.Partitions().recordSafe[kPartition] = c.safe;
        m_Engine.Partitions().mtrState[kPartition] = c.collectedUnderMasterTouch ? 2 : 0;
        WordOf(m_Engine.Tables().Collected, 3) = c.collectedUnderMasterTouch ? 0x3u : 0u;
        WordOf(m_Engine.Tables().Mode, 3) = CControlModes::kLowBits;
        SetFieldOf(m_Engine.Tables().Mode, 0, 2, 3);
        WordOf(m_Engine.Tables().Changed, 3) = 0;
        SetFieldOf(m_Engine.Tables().Changed, 0, c.changed, 3);
        *m_Engine.Value(m_Engine.Tables().ConsoleValues, kPath, 3, 0) = 120;
        *m_Engine.Value(m_Engine.Tables().ReplayValues, kPath, 3, 0) = 80;
        *m_Engine.Value(m_Engine.Tables().RecordedValues, kPath, 3, 0) = 5;
        m_Modes.ModeSweep(c.kind);
        const std::vector<std::array<int, 4>> expected =
            c.sentMode == 0 ? std::vector<std::array<int, 4>>{}
                            : std::vector<std::array<int, 4>>{{kPath, 3, 0, c.sentMode}};
        EXPECT_EQ(sent, expected) << c.what;
        EXPECT_EQ(FieldOf(m_Engine.Tables().Changed, 0, 3), c.changedAfter) << c.what;
        ASSERT_EQ(m_Engine.Store().recordPosition, c.recorded != 0 ? 1 : 0) << c.what;
        if (c.recorded != 0) {
            EXPECT_EQ(m_Engine.Store().RecordBuffer()[0].value, c.recorded) << c.what;
        }
    }
}

// The counter is cumulative. Kind 1 writes the ends for the two marked partitions, 0 and 2; kind 2
// writes none, so the count stays at 2.
TEST_F(ModeRequestTest, APunchInFromHereWritesTheRangeEndsOncePerPartition) {
    m_Modes.toEndFromPunch = {true, false, true};
    m_Modes.ModeSweep(1);
    EXPECT_EQ(m_Engine.Counts().writeEndsCalls, 2u);
    m_Modes.ModeSweep(2);
    EXPECT_EQ(m_Engine.Counts().writeEndsCalls, 2u);
}

// 0x2C is both bits of control 1 (0x0C) plus the high bit of control 2 (0x20). The mask names
// control 1, so clearing leaves 0x20. It takes three things at once: the clearing flag on, the
// override off and a transition that comes from a request.
TEST_F(ModeRequestTest, ARequestInCollectTouchLeavesTheCollectSetWhenClearingIsOn) {
    m_Engine.Prefs()[CEventEngine::kPrefIssOnModeChange] = 0;
    m_Modes.collectActive[kPartition] = true;
    struct Case { bool clearing, override, fromRequest; std::uint32_t after; };
    for (const Case& c : {Case{true, false, true, 0x20}, Case{false, false, true, 0x2C}, Case{true, true, true, 0x2C},
                          Case{true, false, false, 0x2C}}) {
        m_Modes.collectFlags = {false, c.override, c.clearing};
        WordOf(m_Engine.Tables().Collected) = 0x2C;
        m_Modes.ModeTransition(CControlModes::Follow, kPath, 0, 0x0C, kPartition, c.fromRequest);
        EXPECT_EQ(WordOf(m_Engine.Tables().Collected), c.after) << c.clearing << c.override << c.fromRequest;
    }
}

}  // namespace
}  // namespace korvane
