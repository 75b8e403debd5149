// The EQ, dynamics and reverb/aux section links on a live mix setup record and a panel map with
// chosen section panels: knob events, bypass, spreading along link rings, stepping, clipboards,
// the panel entries and the screen's state records.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "deskengine/engine/DynLink.h"
#include "deskengine/engine/EqLink.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/RevLink.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"

namespace korvane {
namespace {

using Mark = std::pair<int, int>;

// Holds the record, panel map and hold bytes that the section links work on by pointer, so a test
// can write straight into the record and the link sees it at its next call. The two callbacks are
// logged rather than acted on: marks keeps each change mark in call order, bypassRefreshes counts
// lamp refreshes. A link must not outlive the fixture, since it keeps these pointers.
class SectionLinkTest : public ::testing::Test {
protected:
    std::unique_ptr<MixSetupRecord> record = MixSetupRecord::CreateNew();
    CConsolePanelMap map;
    std::vector<Mark> marks;
    int bypassRefreshes = 0;
    // A non-zero byte stops changes from spreading along the ring of the same letter; the ring
    // table itself stays as it is.
    std::uint8_t holdB = 0, holdC = 0, holdD = 0;

    // The id is the group of eight strips the panel serves, so id 1 covers strips 8 to 15 and id 3
    // covers 24 to 31. A failed assertion here returns from this helper, not from the test that
    // called it.
    void AddPanel(int id, int type) {
        ASSERT_TRUE(map.AddFoundPanel(0, {8, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 0, 1, 0, 0}));
    }
    SectionLinkParts SectionParts() {
        SectionLinkParts parts;
        parts.mixSetup = record.get();
        parts.panelMap = &map;
        // Each mark is a pair of change set and strip, in that order, which is the order the
        // expected lists below use.
        parts.markChanged = [this](int set, int strip) { marks.emplace_back(set, strip); };
        parts.refreshBypassLamp = [this] { ++bypassRefreshes; };
        parts.holdB = &holdB;
        parts.holdC = &holdC;
        parts.holdD = &holdD;
        return parts;
    }
    // Joins the strips into one ring of the table (elements strip + 132).
    static void Ring(MixSetupRecord::LinkRing& ring, std::vector<int> strips) {
        // Each strip's element holds the element number of its successor and the modulo closes the
        // ring: {1, 5, 12} gives element 133 = 137, 137 = 144 and 144 = 133.
        for (std::size_t i = 0; i < strips.size(); ++i)
            ring[static_cast<std::size_t>(strips[i] + 132)] =
                static_cast<std::int16_t>(strips[(i + 1) % strips.size()] + 132);
    }
    // The set drops order and repeats, which suits ring walks; tests that care about either
    // compare marks directly.
    std::set<int> Marked(int set) const {
        std::set<int> out;
        for (const auto& [s, strip] : marks)
            if (s == set) out.insert(strip);
        return out;
    }
};

// --- EQ ------------------------------------------------------------------------------------------

TEST_F(SectionLinkTest, ThreeBandKnobsMoveTheirValueWithinItsRange) {
    AddPanel(0, enEQ);
    // Rows 0, 1 and 2 turn values 0, 2 and 1, and while held values 3, 5 and 4. An unheld turn
    // moves by the amount within 0 to 255. A held turn moves one step whatever the amount, so 3
    // with amount 7 becomes 4, and stops at the value's own limit: 6 for value 5, 4 for value 3.
    // Row 3 has nothing to turn.
    struct Case {
        int row;
        bool held;
        int action, amount, index;
        std::int16_t before, after;
    } cases[] = {
        {0, false, CEqLink::kTurnUp, 5, 0, 253, 255},  {0, false, CEqLink::kTurnDown, 5, 0, 2, 0},
        {1, false, CEqLink::kTurnUp, 3, 2, 10, 13},    {2, false, CEqLink::kTurnDown, 4, 1, 100, 96},
        {1, true, CEqLink::kTurnUp, 7, 5, 3, 4},       {1, true, CEqLink::kTurnUp, 7, 5, 6, 6},
        {0, true, CEqLink::kTurnUp, 9, 3, 4, 4},       {2, true, CEqLink::kTurnDown, 9, 4, 2, 1},
        {3, false, CEqLink::kTurnUp, 9, 6, 0, 0},
    };
    for (const Case& c : cases) {
        // A new link for each case, because a press in one case would still count as held in the
        // next.
        CEqLink eq(SectionParts());
        eq.LinkChannel(3);
        record->eqValues[3] = {};
        record->eqValues[3][static_cast<std::size_t>(c.index)] = c.before;
        if (c.held) eq.OnKnob(c.row, CEqLink::kPressed, 0);
        EXPECT_TRUE(eq.OnKnob(c.row, c.action, c.amount));
        EXPECT_EQ(record->eqValues[3][static_cast<std::size_t>(c.index)], c.after)
            << "row " << c.row << " held " << c.held << " value " << c.index;
    }
}

TEST_F(SectionLinkTest, ThreeBandRowThreeReleaseTogglesTheSwitchAndOtherSwitchesDoNothing) {
    AddPanel(0, enEQ);
    CEqLink eq(SectionParts());
    const auto before = record->eqValues[0];
    // The switch acts on release, so this press must leave the values alone; the release of row 0
    // after it belongs to a row without a switch function.
    eq.OnKnob(3, CEqLink::kPressed, 0);
    eq.OnKnob(0, CEqLink::kReleased, 0);
    EXPECT_EQ(record->eqValues[0], before);
    eq.OnKnob(3, CEqLink::kReleased, 0);
    EXPECT_EQ(record->eqValues[0][6], before[6] == 0 ? 1 : 0);
    eq.OnKnob(3, CEqLink::kReleased, 0);
    EXPECT_EQ(record->eqValues[0][6], before[6]);
}

TEST_F(SectionLinkTest, FourBandRowZeroFollowsBitOneOfValueNine) {
    AddPanel(1, enEq4Band);
    CEqLink eq(SectionParts());
    eq.LinkChannel(9);
    // A reference into the live record: the link writes in place, so the checks below read its
    // results without fetching the entry again.
    auto& v = record->eq4Values[9];
    v = {};
    v[9] = 0x02;
    eq.OnKnob(0, CEqLink::kTurnUp, 5);
    EXPECT_EQ(v[0], 0) << "row 0 does nothing while bit 1 of value 9 is set";
    eq.OnKnob(0, CEqLink::kPressed, 0);
    // With bit 1 of value 9 set, the held turn of row 0 goes to value 8 instead of value 4.
    eq.OnKnob(0, CEqLink::kTurnUp, 5);
    EXPECT_EQ(v[8], 5);
    EXPECT_EQ(v[4], 0);
    eq.OnKnob(0, CEqLink::kReleased, 0);
    // Row 2 stays pressed to the end of the test. The later turn of row 0 still reaches value 0,
    // so the hold is kept for each row by itself.
    eq.OnKnob(2, CEqLink::kPressed, 0);
    eq.OnKnob(2, CEqLink::kTurnUp, 300);
    EXPECT_EQ(v[6], 255);
    eq.OnKnob(3, CEqLink::kTurnDown, 1);
    EXPECT_EQ(v[3], 0);
    eq.Eq4Switch(9);
    EXPECT_EQ(v[9], 0);
    eq.OnKnob(0, CEqLink::kTurnUp, 7);
    EXPECT_EQ(v[0], 7);
}

TEST_F(SectionLinkTest, ABypassedStripSendsTheNeutralEntryButKeepsItsValues) {
    AddPanel(0, enEQ);
    AddPanel(1, enEq4Band);
    CEqLink eq(SectionParts());
    record->eqValues[2] = {10, 20, 30, 1, 2, 3, 1};
    record->eq4Values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 1};
    record->eqFlags[2] = 1;
    record->eqFlags[9] = 1;
    // Bypass flattens the first six values to 128 or 0 but passes value 6 through. In the
    // four-band entry the first eight become 127, value 8 becomes 0, and values 9 to 11 pass
    // through.
    EXPECT_EQ(eq.GetPanelEntry(2), (CEqLink::Entry3{128, 128, 128, 0, 0, 0, 1}));
    EXPECT_EQ(eq.GetEq4Entry(9, false), (CEqLink::Entry4{127, 127, 127, 127, 127, 127, 127, 127, 0, 1, 0, 1}));
    // With true as second argument the stored values come back even though the strip is bypassed.
    EXPECT_EQ(eq.GetEq4Entry(9, true), record->eq4Values[9]);
    eq.LinkChannel(2);
    eq.ToggleFlag();
    EXPECT_EQ(eq.GetPanelEntry(2), (CEqLink::Entry3{10, 20, 30, 1, 2, 3, 1}));
    EXPECT_GE(bypassRefreshes, 2);
    // Strip 76 is one past the table, which ends at 75; it reads as a flat entry with value 6 at
    // 0.
    EXPECT_EQ(eq.GetPanelEntry(76), (CEqLink::Entry3{128, 128, 128, 0, 0, 0, 0}));
}

TEST_F(SectionLinkTest, AChangeSpreadsAlongTheRingUnlessTheRingIsHeld) {
    AddPanel(0, enEQ);
    AddPanel(1, enEQ);
    Ring(record->linkRingsB, {1, 5, 12});
    CEqLink eq(SectionParts());
    eq.LinkChannel(5);
    marks.clear();
    // The flag is set behind the link's back, so the other strips can get it only through the
    // spreading that the knob turn starts: values and flag travel together.
    record->eqFlags[5] = 1;
    eq.OnKnob(0, CEqLink::kTurnUp, 40);
    for (int strip : {1, 12}) {
        EXPECT_EQ(record->eqValues[static_cast<std::size_t>(strip)], record->eqValues[5]) << strip;
        EXPECT_EQ(record->eqFlags[static_cast<std::size_t>(strip)], 1) << strip;
    }
    EXPECT_EQ(Marked(CEqLink::kEqChangeSet), (std::set<int>{1, 5, 12}));

    marks.clear();
    // While held, the turn changes and marks strip 5 alone. The strips were equal after the first
    // turn, so the difference checked below comes from this turn.
    holdB = 1;
    eq.OnKnob(0, CEqLink::kTurnUp, 10);
    EXPECT_NE(record->eqValues[1][0], record->eqValues[5][0]);
    EXPECT_EQ(Marked(CEqLink::kEqChangeSet), (std::set<int>{5}));
}

TEST_F(SectionLinkTest, FourBandStripsSpreadAlongRingDAndMarkTheirOwnSet) {
    AddPanel(2, enEq4Band);
    Ring(record->linkRingsD, {16, 17});
    Ring(record->linkRingsB, {16, 18});  // the three-band ring is not the one followed
    CEqLink eq(SectionParts());
    eq.LinkChannel(16);
    marks.clear();
    // Strip 17 follows through ring D and strip 18, joined only in ring B, does not: the panel
    // kind of the turned strip picks the ring as well as the value table and the change set.
    eq.OnKnob(1, CEqLink::kTurnUp, 3);
    EXPECT_EQ(record->eq4Values[17], record->eq4Values[16]);
    EXPECT_NE(record->eq4Values[18], record->eq4Values[16]);
    EXPECT_EQ(Marked(CEqLink::kEq4ChangeSet), (std::set<int>{16, 17}));
    EXPECT_TRUE(Marked(CEqLink::kEqChangeSet).empty());
}

TEST_F(SectionLinkTest, ABrokenRingEndsTheWalkInsteadOfRunningOn) {
    AddPanel(0, enEQ);
    // Strip 2 leads to 3, and 3 and 4 lead to each other. A walk that ended only on coming back to
    // its start would circle here for good, so the link needs a bound of its own.
    record->linkRingsB[132 + 2] = 132 + 3;
    record->linkRingsB[132 + 3] = 132 + 4;
    record->linkRingsB[132 + 4] = 132 + 3;  // never back to strip 2
    // Element 600 would be strip 468, so following it without a range check would read and write
    // outside the tables.
    record->linkRingsB[132 + 6] = 600;      // off the table
    CEqLink eq(SectionParts());
    eq.LinkChannel(2);
    eq.OnKnob(0, CEqLink::kTurnUp, 1);
    eq.LinkChannel(6);
    eq.OnKnob(0, CEqLink::kTurnUp, 1);
    // Strips reached before the walk ends still get the change.
    EXPECT_EQ(record->eqValues[3][0], record->eqValues[2][0]);
}

TEST_F(SectionLinkTest, ScreenValuesAreLimitedAndStripsOutsideTheTableAreRefused) {
    AddPanel(0, enEQ);
    CEqLink eq(SectionParts());
    const std::array<std::int16_t, 7> values{300, -4, 77, 9, 9, 9, 1};
    // The arguments after the values are strip and flag. Strips 0 to 75 are accepted; a refused
    // call returns false.
    EXPECT_FALSE(eq.SetEqValues(values, 76, 0));
    EXPECT_FALSE(eq.SetEqValues(values, -1, 0));
    EXPECT_TRUE(eq.SetEqValues(values, 4, 1));
    EXPECT_EQ(record->eqValues[4], (CEqLink::Entry3{255, 0, 77, 9, 9, 9, 1}));
    EXPECT_EQ(record->eqFlags[4], 1);
    EXPECT_EQ(bypassRefreshes, 1);
    const std::array<std::int16_t, 12> four{999, 1, 2, 3, 4, 5, 6, 7, -8, 5, 0, 1};
    EXPECT_FALSE(eq.SetEq4Values(four, 80, 0));
    // Strip 4 has a three-band panel, yet its four-band values are stored: the panel kind is not
    // checked here. Both tables share one flag per strip, already 1 from the call above, so no
    // second lamp refresh follows.
    EXPECT_TRUE(eq.SetEq4Values(four, 4, 1));
    EXPECT_EQ(record->eq4Values[4][0], 255);
    EXPECT_EQ(record->eq4Values[4][8], 0);
    EXPECT_EQ(record->eq4Values[4][9], 5);
    EXPECT_EQ(bypassRefreshes, 1) << "the flag did not change";
}

TEST_F(SectionLinkTest, StateRecordsCarryTheStripsValuesAndFlag) {
    AddPanel(0, enEQ);
    CEqLink eq(SectionParts());
    record->eqValues[3] = {1, 2, 3, 4, 3, 6, 1};
    record->eqFlags[3] = 1;
    eq.LinkChannel(3);
    // -1 asks for the linked strip, here 3. The record is a four-byte type, a four-byte strip,
    // seven 16-bit values and the flag, low byte first: 8 + 14 + 2 = 24 bytes.
    const ByteArray bytes = eq.GetStateRecord(-1).encode();
    const std::vector<std::uint8_t> expected{10, 0, 0, 0, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 3, 0, 6, 0, 1, 0, 1, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
    // 0x101 puts a 1 in both bytes 8 and 9, which shows that the word is sent whole and not
    // limited to 255. The twelve words fill bytes 8 to 31, so byte 30 is value 11.
    record->eq4Values[7] = {0x101, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 1};
    const ByteArray four = eq.GetEq4StateRecord(7).encode();
    ASSERT_EQ(four.size(), 36u);
    EXPECT_EQ(four[0], 30);
    EXPECT_EQ(four[4], 7);
    EXPECT_EQ(four[8], 1);
    EXPECT_EQ(four[9], 1);
    EXPECT_EQ(four[30], 1);
    EXPECT_EQ(four[32], 0);
}

TEST_F(SectionLinkTest, StepFindsTheNextGroupWithAnEqPanel) {
    AddPanel(0, enEQ);
    AddPanel(3, enEq4Band);
    AddPanel(2, enFaders);  // 32 strips
    struct Case {
        int from, direction, to;
    } cases[] = {{7, 1, 24}, {0, 1, 1}, {24, 0, 7}, {31, 1, 0}, {0, 0, 31}, {12, 1, 24}};
    for (const Case& c : cases) {
        CEqLink eq(SectionParts());
        eq.LinkChannel(c.from);
        EXPECT_EQ(eq.Step(c.direction), c.to) << c.from << " dir " << c.direction;
    }
}

TEST_F(SectionLinkTest, CopyAndPasteUseTheClipboardOfThePanelKind) {
    AddPanel(0, enEQ);
    AddPanel(1, enEq4Band);
    CEqLink eq(SectionParts());
    eq.LinkChannel(2);
    // Pasting from an empty clipboard must leave the strip as it was; the next check compares it
    // with a fresh record.
    eq.Paste();  // nothing copied yet
    EXPECT_EQ(record->eqValues[2], MixSetupRecord::CreateNew()->eqValues[2]);
    record->eqValues[2] = {5, 6, 7, 1, 1, 1, 1};
    record->eqFlags[2] = 1;
    eq.Copy();
    // Strip 9 is on the four-band panel, so this paste looks in the other clipboard and must not
    // take the copied three-band values or their flag.
    eq.LinkChannel(9);
    eq.Paste();  // the four-band clipboard is still empty
    EXPECT_EQ(record->eqFlags[9], 0);
    eq.LinkChannel(4);
    eq.Paste();
    EXPECT_EQ(record->eqValues[4], record->eqValues[2]);
    EXPECT_EQ(record->eqFlags[4], 1);
}

TEST_F(SectionLinkTest, LinkingMarksTheSelectDisplayOfOldAndNewStrip) {
    AddPanel(0, enEQ);
    CEqLink eq(SectionParts());
    eq.LinkChannel(3);
    // The old strip is marked first and then the new one, so that both displays are redrawn.
    EXPECT_EQ(marks, (std::vector<Mark>{{18, 0}, {18, 3}}));
    marks.clear();
    eq.LinkChannelIfPanel(20);  // no panel serves group 2
    EXPECT_EQ(eq.GetStrip(), 3);
    // When the link is refused, the strip kept counts as both old and new and is marked twice.
    EXPECT_EQ(marks, (std::vector<Mark>{{18, 3}, {18, 3}}));
    eq.LinkChannel(200);
    EXPECT_EQ(eq.GetStrip(), 3);
}

// --- dynamics ------------------------------------------------------------------------------------

TEST_F(SectionLinkTest, DynamicsKnobReleasesStepTheirSwitches) {
    AddPanel(0, enDynamics);
    CDynLink dyn(SectionParts());
    auto& v = record->dynValues[0];
    v = {};
    // A press reports no change; the release does the switching and reports it.
    auto release = [&](int knob) {
        EXPECT_FALSE(dyn.OnKnob(knob, CEqLink::kPressed, 0));
        EXPECT_TRUE(dyn.OnKnob(knob, CEqLink::kReleased, 0));
    };
    release(2);
    EXPECT_EQ(v[9], 1);
    release(2);
    EXPECT_EQ(v[9], 0);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < 3; ++i) {
        release(3);
        pairs.emplace_back(v[10], v[11]);
    }
    // Values 10 and 11 step as a pair through first on, second on and both off, so they are not on
    // together.
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {0, 0}}));
    for (const int expected : {1, 2, 0}) {
        release(1);
        EXPECT_EQ(v[8], expected);
    }
    // Knob 0 swaps the side shown, and knobs 2 and 3 then switch values 7 and 6. Value 10 stays 0,
    // so the same knob no longer reaches the first side's switches.
    release(0);
    EXPECT_EQ(dyn.GetMode(), CDynLink::kGateExp);
    release(2);
    EXPECT_EQ(v[7], 1);
    release(3);
    EXPECT_EQ(v[6], 1);
    EXPECT_EQ(v[10], 0);
}

TEST_F(SectionLinkTest, DynamicsKnobTurnsMoveTheSideShown) {
    AddPanel(0, enDynamics);
    CDynLink dyn(SectionParts());
    auto& v = record->dynValues[0];
    v = {};
    // The compressor side, mode 0, has values 0, 1 and 4 and the gate side has 3, 2 and 5. Turning
    // up by 300 stops at 255 and turning down by 5 from there gives 250.
    struct Case {
        int mode, knob, index;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 4}, {1, 0, 3}, {1, 1, 2}, {1, 2, 5}};
    for (const Case& c : cases) {
        if (dyn.GetMode() != c.mode) dyn.ToggleGateCompressor();
        v = {};
        EXPECT_TRUE(dyn.OnKnob(c.knob, CEqLink::kTurnUp, 300));
        EXPECT_EQ(v[static_cast<std::size_t>(c.index)], 255) << c.mode << "/" << c.knob;
        dyn.OnKnob(c.knob, CEqLink::kTurnDown, 5);
        EXPECT_EQ(v[static_cast<std::size_t>(c.index)], 250);
    }
    v = {};
    dyn.OnKnob(3, CEqLink::kTurnUp, 9);
    EXPECT_EQ(v, CDynLink::Entry{});
}

TEST_F(SectionLinkTest, DynamicsPanelEntry) {
    CDynLink dyn(SectionParts());
    // Bytes 0 to 3 are values 0 to 3 limited to 0 to 255. Values 4 and 5 are limited, multiplied
    // by four and sent low byte first: 100 gives 400, or 144 and 1, and 256 is held to 255 and
    // gives 1020, or 252 and 3.
    struct Case {
        CDynLink::Entry values;
        // Flag A zeroes the compressor bytes 0, 1, 4 and 5 and sets bit 1 of the last byte. Flag B
        // zeroes the gate bytes 2, 3, 6 and 7 and sets bit 0.
        std::uint8_t a, b;
        std::array<std::uint8_t, 10> entry;
    } cases[] = {
        {{10, 300, 20, -5, 100, 256, 1, 1, 2, 1, 1, 1}, 0, 0, {10, 255, 20, 0, 144, 1, 252, 3, 0x9F, 0x00}},
        {{10, 11, 20, 21, 100, 50, 0, 0, 0, 0, 0, 0}, 1, 0, {0, 0, 20, 21, 0, 0, 200, 0, 0x60, 0x02}},
        {{10, 11, 20, 21, -3, 50, 0, 0, 1, 0, 0, 0}, 0, 1, {10, 11, 0, 0, 0, 0, 0, 0, 0x60, 0x01}},
    };
    for (const Case& c : cases) {
        record->dynValues[5] = c.values;
        record->dynFlagsA[5] = c.a;
        record->dynFlagsB[5] = c.b;
        EXPECT_EQ(dyn.GetPanelEntry(5), c.entry);
    }
}

TEST_F(SectionLinkTest, DynamicsSpreadNeverCopiesTheLastPair) {
    AddPanel(0, enDynamics);
    Ring(record->linkRingsC, {0, 6});
    CDynLink dyn(SectionParts());
    record->dynValues[0] = {1, 2, 3, 4, 5, 6, 1, 1, 2, 1, 1, 0};
    record->dynValues[6] = {};
    record->dynFlagsA[0] = 1;
    dyn.ToggleActiveFlag();  // flag A of strip 0 back to 0, spread
    // Values 10 and 11 of strip 6 stay 0 although value 10 of strip 0 is 1; the rest, and flag A,
    // are copied.
    EXPECT_EQ(record->dynValues[6], (CDynLink::Entry{1, 2, 3, 4, 5, 6, 1, 1, 2, 1, 0, 0}));
    EXPECT_EQ(record->dynFlagsA[6], 0);
    EXPECT_EQ(Marked(CDynLink::kDynChangeSet), (std::set<int>{0, 6}));
}

TEST_F(SectionLinkTest, DynamicsStepsToTheNextGroupWithADynamicsPanel) {
    AddPanel(0, enDynamics);
    AddPanel(3, enDynamics);
    CDynLink dyn(SectionParts());
    dyn.LinkChannelAt(7);
    EXPECT_EQ(dyn.Step(1), 24);
    // This step starts from 24, because the step before moved the link itself.
    EXPECT_EQ(dyn.Step(0), 7);
}

TEST_F(SectionLinkTest, DynamicsParamsFromTheScreenTakeTheSideAsked) {
    AddPanel(0, enDynamics);
    CDynLink dyn(SectionParts());
    const std::array<std::int16_t, 12> values{11, 12, 13, 14, 15, 300, 1, 0, 7, 1, 1, 1};
    record->dynValues[1] = {};
    EXPECT_TRUE(dyn.SetParams(values, 1, CDynLink::kCompressor, 0, 0));
    // Asking for the compressor side leaves the gate values 2, 3 and 5 at 0, while values 6 to 11
    // are taken whichever side is asked.
    EXPECT_EQ(record->dynValues[1], (CDynLink::Entry{11, 12, 0, 0, 15, 0, 1, 0, 7, 1, 1, 1}));
    EXPECT_EQ(bypassRefreshes, 0);
    EXPECT_TRUE(dyn.SetParams(values, 1, CDynLink::kBothSides, 1, 0));
    EXPECT_EQ(record->dynValues[1][5], 255);
    EXPECT_EQ(record->dynValues[1][2], 13);
    // Storing both sides does not change the side shown. The one refresh comes from flag A going
    // from 0 to 1.
    EXPECT_EQ(dyn.GetMode(), CDynLink::kCompressor);
    EXPECT_EQ(bypassRefreshes, 1);
    EXPECT_FALSE(dyn.SetParams(values, 76, CDynLink::kGateExp, 0, 0));
    // The refused strip is checked before the side is applied, so the gate side asked for with it
    // is not shown.
    EXPECT_EQ(dyn.GetMode(), CDynLink::kCompressor);
    const ByteArray bytes = dyn.GetStateRecord(1).encode();
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes[0], 17);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[8], 11);
    EXPECT_EQ(bytes[36], 1);
    EXPECT_EQ(bytes[37], 0);
}

TEST_F(SectionLinkTest, DynamicsLinkChannelMarksTheRequestedStripEvenWhenItIsNotTaken) {
    AddPanel(0, enDynamics);
    AddPanel(1, enFaders);
    CDynLink dyn(SectionParts());
    dyn.LinkChannel(10);
    EXPECT_EQ(dyn.GetStrip(), 0);
    // Group 1 has faders but no dynamics panel, so strip 0 stays linked; the mark still goes to
    // strip 10, unlike the EQ link's refusal, which marks the kept strip.
    EXPECT_EQ(marks, (std::vector<Mark>{{18, 0}, {18, 10}}));
}

// --- reverb/aux ----------------------------------------------------------------------------------

class RevLinkTest : public SectionLinkTest {
protected:
    std::vector<int> flags;
    // The desk's eight-track routing enables, as the routing replies set them.
    std::array<std::uint8_t, 8> eightTrackEnable{};
    // Built in SetUp and not as a plain member, because its constructor already marks and reports
    // a flag, and must find the panel and the cleared routing in place.
    std::unique_ptr<CRevLink> rev;
    void SetUp() override {
        AddPanel(2, enFaders);  // 24 strips
        for (auto& entry : record->routing) entry = {};
        rev = std::make_unique<CRevLink>(SectionParts(), [this](int flag) { flags.push_back(flag); }, &eightTrackEnable);
    }
};

TEST_F(RevLinkTest, StartsOnStripZeroInModeThree) {
    EXPECT_EQ(rev->GetPosition(), 0);
    EXPECT_EQ(rev->GetMode(), CRevLink::kNoMix);
    EXPECT_EQ(flags, (std::vector<int>{1}));
    EXPECT_EQ(marks, (std::vector<Mark>{{18, 0}}));
}

TEST_F(RevLinkTest, BusKeysOnTheReverbStripsActOnTheirOwnPairOnly) {
    rev->LinkChannel(74);
    EXPECT_EQ(rev->OnKey(47), 0);
    EXPECT_EQ(rev->OnKey(51), 1);
    EXPECT_EQ(rev->OnKey(52), 1);
    // Keys from 47 up set the bits of byte 0 from bit 0: 51 and 52 are bits 4 and 5, together
    // 0x30. Key 47 is outside this strip's pair and returns 0.
    EXPECT_EQ(record->routing[74][0], 0x30);
    rev->LinkChannel(73);
    rev->SetMode(CRevLink::kChannelMix);
    EXPECT_EQ(rev->OnKey(55), 1);
    EXPECT_EQ(record->routing[73][1], 0x04) << "monitor left whatever the mode";
    rev->LinkChannel(66);
    EXPECT_EQ(rev->OnKey(49), 0);
    EXPECT_EQ(rev->OnKey(56), 1);
    EXPECT_EQ(record->routing[66][1], 0x02);
}

TEST_F(RevLinkTest, PositionSeventySixHasNoEntryAndKeysLeaveTheTableAlone) {
    const auto before = record->routing;
    rev->LinkChannel(76);
    EXPECT_EQ(rev->GetPosition(), 76);
    for (int key = 47; key <= 56; ++key) EXPECT_EQ(rev->OnKey(key), 0) << key;
    EXPECT_EQ(record->routing, before);
    EXPECT_EQ(rev->GetEntry(76), (CRevLink::Entry{}));
    // Bits 8 and 9 show the channel and monitor mixes; both stay dark at this position.
    EXPECT_EQ(rev->BuildMdacRecord(true) & 0x300, 0);
    rev->LinkChannel(77);
    EXPECT_EQ(rev->GetPosition(), 76);
}

TEST_F(RevLinkTest, LinkingMarksTheMappedOldPositionAndTheNewStripItself) {
    rev->LinkChannel(75);
    marks.clear();
    rev->LinkChannel(3);
    // Strip 75 is marked as 67, eight lower, when it is left, but as itself when it is linked.
    // Channel strips such as 3 are not mapped.
    EXPECT_EQ(marks, (std::vector<Mark>{{18, 67}, {18, 3}}));
    marks.clear();
    rev->LinkChannel(75);
    EXPECT_EQ(marks, (std::vector<Mark>{{18, 3}, {18, 75}}));
}

TEST_F(RevLinkTest, ChannelKeysFollowModeSideAndEightTrackRouting) {
    rev->LinkChannel(5);
    // The return value tells whether routing changed, not whether the key did something: this key
    // returns 0 and still switches the mode.
    EXPECT_EQ(rev->OnKey(120), 0);
    EXPECT_EQ(rev->GetMode(), CRevLink::kChannelMix);
    rev->OnKey(120);
    EXPECT_EQ(rev->GetMode(), CRevLink::kNoMix);
    rev->OnKey(120);
    EXPECT_EQ(rev->GetMode(), CRevLink::kChannelMix);
    EXPECT_EQ(rev->OnKey(56), 1);
    EXPECT_EQ(record->routing[5][1], 0x02);
    rev->OnKey(121);
    EXPECT_EQ(rev->OnKey(55), 1);
    // Left key 55 sets bit 2, monitor left, beside bit 1 from the channel mix; the mode decides
    // which mix the left and right keys change.
    EXPECT_EQ(record->routing[5][1], 0x06);

    rev->SetSide(1);
    EXPECT_EQ(rev->OnKey(48), 1) << "no bank has eight-track routing: byte 0";
    EXPECT_EQ(record->routing[5][0], 0x02);
    eightTrackEnable = {0x20, 0, 0, 0, 0, 0, 0, 0};
    // The link works out its eight-track state here, so a new enable table needs this call before
    // the keys follow it. 0x20 is bit 5 of the first byte, strip 5, and key 48 then writes byte 2
    // instead of byte 0.
    rev->Update8TFlag();
    EXPECT_EQ(rev->OnKey(48), 1);
    EXPECT_EQ(record->routing[5][2], 0x02);
    rev->LinkChannel(6);
    EXPECT_EQ(rev->OnKey(48), 0) << "strip 6 is not enabled for eight-track routing";

    rev->LinkChannel(66);
    const int mode = rev->GetMode();
    rev->OnKey(120);
    EXPECT_EQ(rev->GetMode(), mode) << "the mode keys are for channel strips";
}

TEST_F(RevLinkTest, MdacRecordByMode) {
    record->routing[5] = {0xA5, 0x09, 0x3C, 0};
    record->routing[70] = {0x01, 0x0F, 0, 0};
    // The low byte is routing byte 0. Bits 8 and 9 show the channel and monitor mixes, bits 10 and
    // 11 left and right. Byte 1 of strip 5 is 0x09, channel left and monitor right, so the channel
    // mix gives 0x5A5 and the monitor mix 0xAA5.
    struct Case {
        int position, mode;
        std::uint16_t bits;
    } cases[] = {
        {5, CRevLink::kBothShown, 0xFA5},    // bus byte 0; channel and monitor mixes; left and right
        {5, CRevLink::kChannelMix, 0x5A5},   // channel shown, channel left
        {5, CRevLink::kMonitorMix, 0xAA5},   // monitor shown, monitor right
        {5, CRevLink::kNoMix, 0x0A5},
        {70, CRevLink::kBothShown, 0xC01},   // an 8T strip never shows the two mixes
    };
    for (const Case& c : cases) {
        rev->LinkChannel(c.position);
        rev->SetMode(c.mode);
        EXPECT_EQ(rev->BuildMdacRecord(true), c.bits) << c.position << " mode " << c.mode;
        EXPECT_EQ(rev->BuildMdacRecord(false), 0);
    }
    rev->LinkChannel(5);
    rev->SetSide(1);
    // Set by hand in place of the enable table; with side 1 it makes the low byte come from
    // routing byte 2.
    rev->m_b8TRouting = 1;
    EXPECT_EQ(rev->BuildMdacRecord(true) & 0xFF, 0x3C) << "the monitor path's buses";
}

TEST_F(RevLinkTest, PathLevelBytesJoinTheReverbAndEightTrackPairs) {
    record->routing[72] = {0x11, 0x01, 0x22, 0x33};
    record->routing[64] = {0x44, 0x04, 0x55, 0x66};
    record->routing[68] = {0x77, 0x08, 0, 0};
    // Strips eight apart are partners. Byte 0 comes from the partner, byte 1 is both ORed, 0x01
    // with 0x04 giving 0x05, and bytes 2 and 3 are the strip's own. Position 76 has no entry, so
    // it shows just what 68 gives. The partner of 70 would be 78, past the end, so 70 keeps its
    // own entry.
    EXPECT_EQ(rev->GetPathLevelBytes(72), (CRevLink::Entry{0x44, 0x05, 0x22, 0x33}));
    EXPECT_EQ(rev->GetPathLevelBytes(64), (CRevLink::Entry{0x11, 0x05, 0x55, 0x66}));
    EXPECT_EQ(rev->GetPathLevelBytes(76), (CRevLink::Entry{0x77, 0x08, 0, 0}));
    EXPECT_EQ(rev->GetPathLevelBytes(70), record->routing[70]);
}

}  // namespace
}  // namespace korvane
