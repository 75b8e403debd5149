// The operator's mode work on the mode words: touch and release with the takeover back to the
// pass, the touch-only transition, arming inside and outside collect touch, the enable masks and
// what counts as writing under master touch isolate.

#include <gtest/gtest.h>

#include "mixengine/engine/ControlModes.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// Runs the mode transitions of CControlModes straight on a CEventEngine, with no handler table,
// thread or link in between. The fixture allocates sixteen paths and puts path 9 into partition 1
// with its enable flags on. A test then writes two-bit control fields into the state words, calls
// a transition and reads the same words back through the engine. Both objects work on one shared
// state, so whatever a test leaves in a word is input for its next call.
constexpr int kPath = 9;
constexpr int kPartition = 1;

class ModeRequestTest : public ::testing::Test {
protected:
    ModeRequestTest() {
        m_Engine.InitEngineState();
        std::array<std::uint8_t, 16> allocated;
        allocated.fill(1);
        m_Engine.SetPaths(16, allocated, PathMap{}, {}, true);
        m_Engine.pathPartition[kPath] = kPartition;
        m_Engine.enableFlags[kPartition] = {1, 1, 1};
    }

    std::uint32_t& WordOf(CEventEngine::WordTable& table, int process = 0) { return *m_Engine.Word(table, kPath, process); }
    // A word packs two bits for each control, lowest control first: in 0x2A control 1 is (0x2A >>
    // 2) & 3 = 2.
    int FieldOf(CEventEngine::WordTable& table, int control, int process = 0) {
        return CEventEngine::Field(WordOf(table, process), control);
    }
    void SetFieldOf(CEventEngine::WordTable& table, int control, int field, int process = 0) {
        CEventEngine::SetField(WordOf(table, process), control, field);
    }
    std::int16_t& ValueOf(CEventEngine::ValueTable& table, int control) { return *m_Engine.Value(table, kPath, 0, control); }

    testkit::ScopedSuite m_Suite;
    CEventEngine m_Engine;
    CControlModes m_Modes{m_Engine};
};

TEST_F(ModeRequestTest, AReleaseEndsTheWriteAtOnceOrThroughATakeover) {
    struct Case {
        const char* what;
        int control, touchNotMode;
        std::int16_t console, replay;
        int modeAfter;
        int takeoverFrames;  // 0: none queued
    };
    // Only the second and third case queue a takeover: console and replay differ and TouchNotMode
    // is 2. The fader gets the partition's 40 frames, the switch 2; Mode stays at 2 while the
    // entry waits.
    const Case cases[] = {
        {"fader on its value", 0, 2, 100, 100, 0, 0},
        {"fader off its value", 0, 2, 120, 100, 2, 40},
        {"switch off its value", 2, 2, 1, 0, 2, 2},
        {"writing goes on after the release", 0, 1, 120, 100, 2, 0},
    };
    for (const Case& c : cases) {
        // Without the reset a takeover queued by one case would still be counted in the next.
        m_Engine.ResetEngineState();
        m_Engine.running = true;
        m_Engine.takeoverTime[kPartition] = 40;
        WordOf(m_Engine.Touch) = 0;
        SetFieldOf(m_Engine.TouchNotMode, c.control, c.touchNotMode);
        SetFieldOf(m_Engine.Mode, c.control, 2);
        ValueOf(m_Engine.ConsoleValues, c.control) = c.console;
        ValueOf(m_Engine.ReplayValues, c.control) = c.replay;
        m_Modes.TouchTransition(kPath, 0, c.control, true);
        EXPECT_EQ(m_Modes.TouchLowBit(kPath, 0, c.control), 1) << c.what;
        m_Modes.TouchTransition(kPath, 0, c.control, false);
        EXPECT_EQ(m_Modes.TouchLowBit(kPath, 0, c.control), 0) << c.what;
        EXPECT_EQ(m_Modes.ModeField(kPath, 0, c.control), c.modeAfter) << c.what;
        EXPECT_EQ(m_Engine.takeoverPool.Count(), c.takeoverFrames > 0 ? 1 : 0) << c.what;
        if (c.takeoverFrames > 0) {
            // Entries hang in four lists picked by path, here 9 % 4 = 1. The head is read only
            // when an entry is expected, as an empty list has none to index.
            const auto& entry = m_Engine.takeoverQueue[static_cast<std::size_t>(m_Engine.takeoverPool.Head(kPath % 4))];
            EXPECT_EQ(entry.frames, c.takeoverFrames) << c.what;
            EXPECT_EQ(entry.value, c.console) << c.what;
        }
    }
}

// The same release as the fader case above, 300 against an untouched replay value, but with
// running never set: no takeover is queued and Mode drops from 2 to 0 at once.
TEST_F(ModeRequestTest, WithNoTransportAReleaseOffItsValueStopsWritingAtOnce) {
    SetFieldOf(m_Engine.TouchNotMode, 0, 2);
    SetFieldOf(m_Engine.Mode, 0, 2);
    ValueOf(m_Engine.ConsoleValues, 0) = 300;
    m_Modes.TouchTransition(kPath, 0, 0, false);
    EXPECT_EQ(m_Modes.ModeField(kPath, 0, 0), 0);
    EXPECT_EQ(m_Engine.takeoverPool.Count(), 0);
}

TEST_F(ModeRequestTest, ATouchOfAReadyControlStartsWriting) {
    SetFieldOf(m_Engine.TouchNotMode, 1, 1);
    SetFieldOf(m_Engine.Touch, 1, 2);  // ready at the next touch
    SetFieldOf(m_Engine.Mode, 1, 1);
    m_Engine.running = true;
    // Touch field 2 is the ready bit alone; the touch turns it into 1, the held bit, and lifts
    // Mode from 1 to 2.
    m_Modes.TouchTransition(kPath, 0, 1, true);
    EXPECT_EQ(FieldOf(m_Engine.Mode, 1), 2);
    EXPECT_EQ(FieldOf(m_Engine.Touch, 1), 1);
    EXPECT_TRUE(m_Engine.pathListed[kPath]);
    EXPECT_TRUE(m_Engine.recordActive);
    EXPECT_EQ(m_Modes.lastTouched, (std::array<int, 3>{kPath, 0, 1}));
}

TEST_F(ModeRequestTest, TouchOnlyLeavesOutControlsWhoseReleaseEndsTheWrite) {
    // Controls 0 and 1 in meta 2 and touched; control 1's release ends its write.
    SetFieldOf(m_Engine.Touch, 0, 1);
    SetFieldOf(m_Engine.Touch, 1, 1);
    SetFieldOf(m_Engine.Meta, 0, 2);
    SetFieldOf(m_Engine.Meta, 1, 2);
    SetFieldOf(m_Engine.TouchNotMode, 1, 2);
    m_Engine.enginePrefs[CEventEngine::kPrefIssOnModeChange] = 0;
    // The mask 0x0F covers the fields of controls 0 and 1. Both are touched, yet only control 0
    // goes to Mode 2, because TouchNotMode 2 on control 1 keeps it at 1.
    m_Modes.ModeTransition(CControlModes::TouchOnly, kPath, 0, 0x0F, kPartition, true);
    EXPECT_EQ(FieldOf(m_Engine.Mode, 0), 2);
    EXPECT_EQ(FieldOf(m_Engine.Mode, 1), 1);
    EXPECT_EQ(m_Engine.writeMarker[kPartition], 1);
    EXPECT_EQ(m_Modes.MetaState(kPath, 0, 1), 4);
    EXPECT_EQ(m_Modes.MetaState(kPath, 0, 0), 2);
}

TEST_F(ModeRequestTest, TransitionsSetMetaMarkerAndMode) {
    // The writing transitions touch-write: an untouched control is made ready and starts writing
    // at its next touch.
    struct Case { int type, meta, marker, mode, touch; };
    for (const Case& c : {Case{7, 1, 0, 0, 0}, Case{8, 2, 1, 0, 2}, Case{9, 3, 1, 0, 2}, Case{10, 2, 2, 0, 2},
                          Case{14, 0, 0, 1, 0}}) {
        m_Engine.enginePrefs[CEventEngine::kPrefIssOnModeChange] = 0;
        // 9 is a marker no case expects, so a transition that stored none of its own would show.
        m_Engine.writeMarker[kPartition] = 9;
        WordOf(m_Engine.Touch, 3) = 0;
        WordOf(m_Engine.Mode, 3) = CControlModes::kLowBits;
        m_Modes.SingleModeRequest(kPath, 3, 4, c.type);
        EXPECT_EQ(FieldOf(m_Engine.Meta, 4, 3), c.meta) << c.type;
        EXPECT_EQ(m_Engine.writeMarker[kPartition], c.marker) << c.type;
        EXPECT_EQ(m_Modes.ModeField(kPath, 3, 4), c.mode) << c.type;
        EXPECT_EQ(FieldOf(m_Engine.Touch, 4, 3), c.touch) << c.type;
        EXPECT_EQ(FieldOf(m_Engine.Mode, 3, 3), 1) << "only the requested control moves";
    }
}

TEST_F(ModeRequestTest, ARequestForAPathNotAllocatedChangesNothing) {
    m_Engine.pathAllocated[kPath] = 0;
    m_Modes.SingleModeRequest(kPath, 0, 0, 2);
    m_Modes.SingleModeRequest(kPath, 0, 9, 2);
    EXPECT_EQ(m_Modes.ModeField(kPath, 0, 0), 1);
    EXPECT_FALSE(m_Engine.pathListed[kPath]);
}

TEST_F(ModeRequestTest, ArmingFillsArmedOrDuringCollectTouchTheCollectSet) {
    WordOf(m_Engine.Armed) = 0x15;
    m_Modes.collectActive[kPartition] = true;
    m_Modes.ArmPath(kPath, true);
    // The collect set uses the high bit of each field and Armed the low one: 0x2A against 0x15 for
    // the same three controls.
    EXPECT_EQ(WordOf(m_Engine.Collected), 0x2Au);
    m_Modes.ArmPath(kPath, false);
    EXPECT_EQ(WordOf(m_Engine.Collected), 0u);
    EXPECT_EQ(WordOf(m_Engine.Armed), 0x15u) << "disarming in collect touch leaves Armed";

    m_Modes.collectActive[kPartition] = false;
    WordOf(m_Engine.Armed) = 0;
    m_Engine.enableFlags[kPartition] = {1, 0, 0};  // no switch, no other process
    m_Modes.ArmPath(kPath, true);
    // With only the first flag on, the mask is 0x0F, and its low bits are 0x05: controls 0 and 1.
    EXPECT_EQ(WordOf(m_Engine.Armed), 0x05u);
    EXPECT_EQ(WordOf(m_Engine.Armed, 2), 0u);
}

TEST_F(ModeRequestTest, EnableMasksFollowThePartitionsFlags) {
    struct Case { std::array<std::uint8_t, 3> flags; int process; std::uint32_t mask; };
    // The first flag opens controls 0 and 1 of process 0 (0x0F), the second its control 2 (0x30).
    // Process 1 loses control 2 in the same way, and the third flag decides on processes 2 and 4.
    for (const Case& c : {Case{{1, 1, 1}, 0, 0x3F}, Case{{0, 1, 1}, 0, 0x30}, Case{{1, 0, 1}, 1, 0x0F},
                          Case{{1, 1, 0}, 2, 0}, Case{{0, 0, 1}, 4, 0x3FF}}) {
        m_Engine.enableFlags[kPartition] = c.flags;
        EXPECT_EQ(m_Modes.ProcessEnableMask(kPartition, c.process), c.mask) << c.process;
    }
    // Partition 3 is one past the last partition and gets an empty mask.
    EXPECT_EQ(m_Modes.ProcessEnableMask(3, 0), 0u);
}

TEST_F(ModeRequestTest, UnderMasterTouchIsolateACollectedControlIsNotWriting) {
    SetFieldOf(m_Engine.Mode, 0, 2);
    SetFieldOf(m_Engine.Collected, 0, 2);
    m_Engine.mtiState[kPartition] = 2;
    EXPECT_FALSE(m_Modes.IsWriting(kPath, 0, 0, false));
    // The last argument leaves the isolation out of the answer, but not record safe, which the
    // final check shows to win over it.
    EXPECT_TRUE(m_Modes.IsWriting(kPath, 0, 0, true));
    EXPECT_FALSE(m_Modes.AnyWriting());
    m_Engine.mtiState[kPartition] = 0;
    EXPECT_TRUE(m_Modes.AnyWriting());
    m_Engine.recordSafe[kPartition] = true;
    EXPECT_FALSE(m_Modes.IsWriting(kPath, 0, 0, true));
}

}  // namespace
}  // namespace korvane
