// The automation side of the faders and strip keys: moves, touches, cuts, knob switches and the
// gang key as they reach MixEngine's record tags and the mix values; the key modes and the
// automation master, select and links keys.

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <vector>

#include "deskengine/engine/AutomationKeys.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/DeskSettings.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/EngineInputActions.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/engine/RevLink.h"
#include "deskengine/engine/tests/RecordingAutomationHost.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "platform/system/Clock.h"
#include "testkit/fixtures/ManualTime.h"

namespace korvane {
namespace {

using automationtest::RecordingAutomationHost;
using automationtest::SentTag;
using Fields = std::vector<std::int64_t>;

// Exercises the fader, key-mode and automation-key parts together on one mix setup, with a
// recording host in MixEngine's place. A test enters through console button messages like the one
// built here, which CConsoleInput hands to its actions and so to those parts, or it calls the
// parts directly. Results are read from the mix values, the numbered tags sent to MixEngine and
// the host's refresh marks. When the host answers later, a move stays held until an answer, a
// touch release or a gang change settles it, and several tests check that a late answer then
// changes nothing.
ConsoleMessage Button(int path, int type, int button, bool pressed) {
    std::vector<std::uint8_t> bytes{6, 0x67, static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(type),
                                    static_cast<std::uint8_t>(button), static_cast<std::uint8_t>(pressed ? 1 : 0)};
    return ConsoleMessage::FromBytes(bytes);
}

// The automation master lamps 6 (record), 7 (play), 8 (trim) and 9 (glide) as the engine's
// keyboard lamp bytes hold them.
std::array<std::uint8_t, 4> MasterLamps(const CConsoleInput& input) {
    return {input.KeyboardLampState(6), input.KeyboardLampState(7), input.KeyboardLampState(8),
            input.KeyboardLampState(9)};
}

// The engine's input actions with the plug-in strips a test names.
class PluginStripActions : public CEngineInputActions {
public:
    using CEngineInputActions::CEngineInputActions;
    // Plain data that a test may change at any time: IsPluginChannel searches the list afresh at
    // each call, so clearing it takes effect at once.
    std::vector<int> pluginStrips;
    bool IsPluginChannel(int path) const override {
        return std::find(pluginStrips.begin(), pluginStrips.end(), path) != pluginStrips.end();
    }
};

// Builds the parts in two stages because they refer to each other. The input and its actions are
// members that get references early, while the key modes, faders and keys are made in the
// constructor's body and reached later through pointers. Nothing may send a button through the
// input before the body has finished, since the automation parts are null until then.
class FaderAutomationTest : public ::testing::Test {
protected:
    // The actions take a reference to input before input itself is constructed. That is allowed as
    // long as their constructor only keeps the reference, so the member order below must not be
    // changed lightly.
    FaderAutomationTest()
        : record(MixSetupRecord::CreateNew()), actions(input, InputLinks(record.get()), nullptr, AutomationParts()),
          input(InputLinks(record.get()), actions),
          gangs(*record, host, host) {
        input.SetAutomationLink(true);
        // Every value 0, so that each test states what it relies on.
        for (auto& strip : record->mixValues)
            for (auto& section : strip) section.fill(0);
        // Each table works on the ring it points to, so the ring is reset before its table is
        // made. The tests use table 0 for the fader links and table 1 for the EQ links.
        for (std::size_t i = 0; i < rings.size(); ++i) {
            MixSetupRecord::ResetLinkRing(rings[i]);
            tables[i] = std::make_unique<CPathLinkTable>(&rings[i], &host);
        }
        // The order of the next three parts matters: the faders take *modes and the keys take
        // *faders, so each must exist before the next is made. The way back, from the key modes to
        // the faders, is the applyHeldMoves callback, which looks at the faders pointer only when
        // it is called.
        modes = std::make_unique<CKeyModes>(
            CKeyModes::Parts{.host = host,
                             .mixEngine = host,
                             .input = input,
                             .mixSetup = *record,
                             .gangStore = gangs,
                             .pathLinks = {*tables[0], *tables[1], *tables[2], *tables[3]},
                             .applyHeldMoves = [this] { faders->ApplyHeldMoves(); }},
            automation);
        faders = std::make_unique<CFaderAutomation>(
            CFaderAutomation::Parts{.host = host,
                                    .mixEngine = host,
                                    .input = input,
                                    .mixSetup = *record,
                                    .gangStore = gangs,
                                    .keyModes = *modes,
                                    .pathLinks = {*tables[0], *tables[1], *tables[2], *tables[3]},
                                    .eqStrip = [] { return 9; },
                                    .dynStrip = {}},
            automation);
        keys = std::make_unique<CAutomationKeys>(KeyParts(nullptr), automation, desk);
    }

    // The automation keys over the fixture's parts, with no selection parts and revLink's reverb link.
    CAutomationKeys::Parts KeyParts(CRevLink* revLink) {
        // Called from the constructor only after modes, faders and tables are filled, because it
        // dereferences all of them. A test that needs eight-track routing passes its own CRevLink;
        // the fixture's keys run with null.
        return {.host = host,
                .mixEngine = host,
                .input = input,
                .keyModes = *modes,
                .faders = *faders,
                .tableA = *tables[0],
                .modes = nullptr,
                .events = nullptr,
                .revLink = revLink};
    }

    // The automation parts the input's actions reach, made after the actions.
    struct MadeAutomation : CEngineInputActions::AutomationParts {
        // Keeps the fixture and not the parts, because the unique_ptrs are still empty when this
        // object is made. Each accessor dereferences its pointer at the time of the call.
        explicit MadeAutomation(FaderAutomationTest& test) : test(test) {}
        CFaderAutomation& Faders() override { return *test.faders; }
        CAutomationKeys& Keys() override { return *test.keys; }
        CKeyModes& KeyModes() override { return *test.modes; }
        FaderAutomationTest& test;
    };
    CEngineInputActions::Parts AutomationParts() { return {nullptr, &madeAutomation, nullptr}; }

    static CConsoleInput::Links InputLinks(MixSetupRecord* mix) {
        CConsoleInput::Links links;
        links.mixSetup = mix;
        return links;
    }
    // In the fader sections, 0 for the large fader and 1 for the small one, the tests use these
    // parameters: 0 level, 1 trim, 2 cut, 3 gang offset, 4 trim reference, 6 the offset gathered
    // while the gang holds, and 8 a second copy of the level. Other sections number their
    // parameters differently. It returns a reference, so tests both read and set values with it,
    // and it does no range check.
    std::int16_t& V(int path, int section, int parameter) {
        return record->mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)]
                                [static_cast<std::size_t>(parameter)];
    }
    // Drops the tag's byte block; a test that needs the block reads host.Tags directly.
    std::vector<Fields> FieldsOf(int tag) const {
        std::vector<Fields> out;
        for (const SentTag& t : host.Tags(tag)) out.push_back(t.fields);
        return out;
    }
    // Packs an address as SetMixValue takes it: the path in the low 16 bits, the section in the
    // next 8 and the parameter in the top 8. Address(2, 1, 2) is 0x02010002.
    static std::uint32_t Address(int path, int section, int parameter) {
        return static_cast<std::uint32_t>(path) | static_cast<std::uint32_t>(section) << 16 |
               static_cast<std::uint32_t>(parameter) << 24;
    }

    testkit::ManualTime time;
    // Declared ahead of the parts that refer to it, so it is made first and destroyed last of
    // them. The same holds for rings before tables, and for the key modes, faders and keys at the
    // end.
    std::unique_ptr<MixSetupRecord> record;
    MadeAutomation madeAutomation{*this};
    PluginStripActions actions;
    CConsoleInput input;
    RecordingAutomationHost host;
    CGangStore gangs;
    std::array<MixSetupRecord::LinkRing, 4> rings{};
    std::array<std::unique_ptr<CPathLinkTable>, 4> tables;
    AutomationState automation;
    DeskSettings desk;
    // An alias into automation, so a test that sets it changes the very state the automation parts
    // were given. It must stay below automation.
    std::uint8_t& mixEngineRun = automation.mixEngineRun;
    std::unique_ptr<CKeyModes> modes;
    std::unique_ptr<CFaderAutomation> faders;
    std::unique_ptr<CAutomationKeys> keys;
};

// --- fader moves ---------------------------------------------------------------------------------

TEST_F(FaderAutomationTest, AMoveBecomesALevelAndARecordEventOnlyWhenItChanged) {
    // With an offset of 100 and a trim of 50, a fader position of -400 gives the level -400 - 50 -
    // 100 = -550.
    V(3, 0, 3) = 100;
    V(3, 0, 1) = 50;
    faders->MovePathValue(3, 0, -400, enFaders);
    EXPECT_EQ(V(3, 0, 0), -550) << "the level is the position less the trim and the offset";
    EXPECT_EQ(V(3, 0, 8), -550);
    // The tag 13 fields are path, section, parameter and value, then a last field that is 0 for a
    // fader move and 1 for a cut key or a desk reset.
    EXPECT_EQ(FieldsOf(13), (std::vector<Fields>{{3, 0, 0, -550, 0}}));
    host.Clear();
    faders->MovePathValue(3, 0, -400, enFaders);
    EXPECT_TRUE(host.Tags(13).empty()) << "the same level is not sent twice";
    EXPECT_FALSE(host.Marked(3, 3)) << "the moved fader itself is not driven";
}

TEST_F(FaderAutomationTest, MixEngineHoldingTheControlRefusesTheMoveAndTheFaderReturns) {
    // A null flag refuses the move even while MixEngine is stopped, and mode 1 refuses it in a
    // running pass. Only the large fader gets a refresh mark, which sends it back to the stored
    // level; a refused small-fader move leaves none.
    struct Case {
        const char* what;
        CMixEngineOutlet::ReadModeAnswer answer;
        bool running;
        int panelType;
        bool marked;
    } cases[] = {
        {"null flag", {0, true}, false, enFaders, true},
        {"mode 1 while running", {1, false}, true, enFaders, true},
        {"mode 1 on a small fader", {1, false}, true, enChannelBP, false},
    };
    for (const Case& c : cases) {
        host.Clear();
        // Both sections get the same answer, because the panel type decides below whether section
        // 0 or section 1 is asked.
        host.modes[{4, 0}] = c.answer;
        host.modes[{4, 1}] = c.answer;
        host.running = c.running;
        V(4, 0, 0) = 0;
        faders->MovePathValue(4, c.panelType == enFaders ? 0 : 1, 500, c.panelType);
        EXPECT_EQ(V(4, 0, 0), 0) << c.what;
        EXPECT_TRUE(host.Tags(13).empty()) << c.what;
        EXPECT_EQ(host.Marked(3, 4), c.marked) << c.what;
    }
}

// MixEngine's read mode comes in a later pass: the move waits for it (the latest level of the
// fader kept) and is applied as the answer says; no answer in time lets it through.
TEST_F(FaderAutomationTest, AMoveWaitsForMixEnginesAnswerAndIsAppliedAsItSays) {
    // With this set, the host keeps each question's callback in asked and returns without an
    // answer. A test plays MixEngine's part by calling the callback itself.
    host.answerLater = true;
    const struct {
        const char* what;
        std::optional<CMixEngineOutlet::ReadModeAnswer> answer;  // none: MixEngine never answered
        bool applied;
    } cases[] = {
        {"let through", CMixEngineOutlet::ReadModeAnswer{2, false}, true},
        {"held by MixEngine", CMixEngineOutlet::ReadModeAnswer{0, true}, false},
        {"no answer in time", CMixEngineOutlet::ReadModeAnswer{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.Clear();
        host.asked.clear();
        V(3, 0, 0) = 0;
        V(3, 0, 8) = 0;
        faders->MovePathValue(3, 0, -400, enFaders);
        // The second move replaces the held -400 with -300 and asks nothing new, so a single
        // answer settles both.
        faders->MovePathValue(3, 0, -300, enFaders);  // the same fader again while the first waits
        EXPECT_TRUE(faders->IsMoveHeld(3, 0));
        EXPECT_EQ(V(3, 0, 0), 0) << "nothing is applied before the answer";
        EXPECT_TRUE(host.Tags(13).empty());
        ASSERT_EQ(host.asked.size(), 1u) << "one question for the fader";
        // This call delivers the answer and ends the hold whatever it says. A refusal drops the
        // held level, so the stored value stays 0 and the fader is marked for its return.
        host.asked[0](*c.answer);
        EXPECT_FALSE(faders->IsMoveHeld(3, 0));
        EXPECT_EQ(V(3, 0, 0), c.applied ? -300 : 0) << "the latest level";
        const std::vector<Fields> sent = c.applied ? std::vector<Fields>{{3, 0, 0, -300, 0}} : std::vector<Fields>{};
        EXPECT_EQ(FieldsOf(13), sent);
        EXPECT_EQ(host.Marked(3, 3), !c.applied) << "a refused move sends the fader back";
    }
}

TEST_F(FaderAutomationTest, AMoveStillWaitingWhenItsTouchEndsGoesBeforeTheRelease) {
    host.answerLater = true;
    host.modes[{9, 0}] = {2, false};  // what MixEngine answered last
    faders->TouchPath(9, 0, true, true);
    // Held, since the host does not answer yet. The release below cannot wait for it and settles
    // the move by the last known answer, {2, false}, which lets it through.
    faders->MovePathValue(9, 0, 200, enFaders);
    host.Clear();
    faders->TouchPath(9, 0, false, true);
    EXPECT_FALSE(faders->IsMoveHeld(9, 0));
    ASSERT_FALSE(host.tags.empty());
    // If the touch release went ahead of the level, the move would reach MixEngine after the
    // operator had already let go.
    EXPECT_EQ(host.tags.front().number, 13) << "the move's level first";
    EXPECT_EQ(host.tags.front().fields, (Fields{9, 0, 0, 200, 0}));
    host.asked.at(0)({});  // the answer that comes later finds nothing waiting
    EXPECT_EQ(FieldsOf(13).size(), 1u);
}

TEST_F(FaderAutomationTest, AMoveOfAGangLeaderDrivesTheOtherMembersButNotItself) {
    // The first argument is the member and the second its leader, so strips 6 and 7 join the gang
    // of strip 5.
    gangs.ToggleMember(6, 5);
    gangs.ToggleMember(7, 5);
    host.Clear();
    faders->MovePathValue(5, 0, 400, enFaders);
    // A member's own level is left alone and the leader's change is added to its gang offset: 400
    // - 0 = 400.
    EXPECT_EQ(V(6, 0, 3), 400);
    EXPECT_EQ(V(7, 0, 3), 400);
    EXPECT_TRUE(host.Marked(3, 6));
    EXPECT_TRUE(host.Marked(3, 7));
    EXPECT_FALSE(host.Marked(3, 5)) << "the moved fader is where the operator put it";

    gangs.ToggleHold();  // the hold on
    host.Clear();
    faders->MovePathValue(5, 0, 600, enFaders);
    EXPECT_EQ(V(6, 0, 3), 400) << "while the gang holds, the members stay";
    // The leader's further change, 600 - 400 = 200, is gathered in its own parameter 6 and is what
    // the record event carries.
    EXPECT_EQ(V(5, 0, 6), 200);
    EXPECT_EQ(FieldsOf(13).back(), (Fields{5, 0, 6, 200, 0}));
}

// A leader's move that waits for MixEngine moves the gang's member once the answer comes, as a
// move answered at once does: the member's offset, its refresh mark and the leader's record event.
TEST_F(FaderAutomationTest, AHeldMoveOfAGangLeaderMovesItsMemberOnceTheAnswerComes) {
    gangs.ToggleMember(6, 5);
    host.answerLater = true;
    host.Clear();
    faders->MovePathValue(5, 0, 400, enFaders);
    // If the member moved before the answer, a refusal would leave it apart from a leader that
    // never moved.
    EXPECT_EQ(V(6, 0, 3), 0) << "the member waits with its leader";
    EXPECT_FALSE(host.Marked(3, 6));
    ASSERT_EQ(host.asked.size(), 1u);
    host.asked[0](CMixEngineOutlet::ReadModeAnswer{5, false});
    EXPECT_EQ(V(5, 0, 0), 400);
    EXPECT_EQ(V(6, 0, 3), 400);
    EXPECT_TRUE(host.Marked(3, 6));
    EXPECT_EQ(FieldsOf(13), (std::vector<Fields>{{5, 0, 0, 400, 0}}));
}

// Moves still waiting for MixEngine when the gang keys make a gang land before the gang is made,
// as they came: the gang takes both levels, and the leader's next move is followed by the member.
// A late answer then finds nothing waiting.
TEST_F(FaderAutomationTest, MovesHeldWhenAGangIsMadeLandBeforeItAndTheMemberFollows) {
    host.answerLater = true;
    faders->MovePathValue(5, 0, -2500, enFaders);
    faders->MovePathValue(6, 0, -2500, enFaders);
    // In this key mode the gang key first selects a leader and then joins members to it.
    modes->SetKeyMode(CKeyModes::kKeyMode2, 0);
    faders->GangSelect(5, enFaders, 0, false);
    EXPECT_FALSE(faders->IsMoveHeld(5, 0)) << "the leader's move lands before the gang is selected";
    faders->GangSelect(6, enFaders, 0, false);
    ASSERT_EQ(record->gangIndex[6], 5);
    EXPECT_FALSE(faders->IsMoveHeld(6, 0));
    EXPECT_EQ(V(5, 0, 0), -2500);
    // The check takes level and offset together, so it holds however the member's position is
    // split between the two.
    EXPECT_EQ(V(6, 0, 0) + V(6, 0, 3), -2500);
    for (auto& ask : host.asked) ask(CMixEngineOutlet::ReadModeAnswer{5, false});
    EXPECT_EQ(V(6, 0, 0) + V(6, 0, 3), -2500) << "late answers change nothing";

    host.asked.clear();
    faders->MovePathValue(5, 0, -300, enFaders);
    ASSERT_EQ(host.asked.size(), 1u);
    host.asked[0](CMixEngineOutlet::ReadModeAnswer{5, false});
    // The leader goes from -2500 to -300, a change of 2200, and the member's -2500 + 2200 is -300
    // as well.
    EXPECT_EQ(V(6, 0, 0) + V(6, 0, 3), -300) << "the member follows its leader";
}

// Unlike a gang, a link ring has no leader and uses no offset: the other members take on the level
// directly. A touched member is left out until its touch ends.
TEST_F(FaderAutomationTest, AMoveSpreadsOverAPathLinkRingUnlessAnotherMemberIsTouched) {
    tables[0]->Join(10, 11);
    faders->MovePathValue(10, 0, 300, enFaders);
    EXPECT_EQ(V(10, 0, 0), 300);
    EXPECT_EQ(V(11, 0, 0), 300);
    EXPECT_TRUE(host.Marked(3, 11));

    input.SetFaderTouched(11, 0, true);
    faders->MovePathValue(10, 0, 500, enFaders);
    EXPECT_EQ(V(10, 0, 0), 500);
    EXPECT_EQ(V(11, 0, 0), 300) << "a member the operator holds keeps its own level";
}

TEST_F(FaderAutomationTest, WritingATrimMovesOnlyTheTrimAndFoldsItBackOnRelease) {
    // State 2 makes a touched fader write its trim. The touch stores the current position as the
    // trim reference, and later moves are measured from there: 240 - 0 gives the trim 240 while
    // the level stays 0.
    host.autoStates[{8, 0}] = 2;
    faders->TouchPath(8, 0, true, true);
    EXPECT_EQ(V(8, 0, 4), 0) << "the trim reference is the fader's position";
    faders->MovePathValue(8, 0, 240, enFaders);
    EXPECT_EQ(V(8, 0, 1), 240);
    EXPECT_EQ(V(8, 0, 0), 0);
    host.Clear();
    faders->TouchPath(8, 0, false, true);
    EXPECT_EQ(V(8, 0, 0), 240) << "without a running pass the trim goes into the level";
    EXPECT_EQ(V(8, 0, 1), 0);
    // The fold keeps the sum of level and trim at 240, so the fader need not move. Both halves are
    // reported, the level first and the cleared trim after it.
    EXPECT_EQ(FieldsOf(13), (std::vector<Fields>{{8, 0, 0, 240, 0}, {8, 0, 1, 0, 0}}));
    EXPECT_FALSE(input.IsFaderTouched(8, 0));
}

TEST_F(FaderAutomationTest, ATouchWithoutAnAutomationStateReportsBothControls) {
    host.modes[{9, 0}] = {2, false};
    V(9, 0, 0) = 100;
    V(9, 0, 1) = 30;
    faders->TouchPath(9, 0, true, true);
    // Tag 15 holds path, section, parameter and 1 for touched or 0 for released. Without a trim
    // state to choose one control, level and trim are reported as a pair, at the touch and again
    // at the release.
    EXPECT_EQ(FieldsOf(15), (std::vector<Fields>{{9, 0, 0, 1}, {9, 0, 1, 1}}));
    EXPECT_EQ(V(9, 0, 0), 130) << "the trim is folded into the level at the touch";
    // The trim 30 is cleared first and the level then becomes 100 + 30 = 130, so the fader's
    // position is unchanged.
    EXPECT_EQ(FieldsOf(13), (std::vector<Fields>{{9, 0, 1, 0, 0}, {9, 0, 0, 130, 0}}));
    EXPECT_TRUE(input.IsFaderTouched(9, 0));
    host.Clear();
    faders->TouchPath(9, 0, false, true);
    EXPECT_EQ(FieldsOf(15), (std::vector<Fields>{{9, 0, 0, 0}, {9, 0, 1, 0}}));
    EXPECT_FALSE(input.IsFaderTouched(9, 0));
}

TEST_F(FaderAutomationTest, TheTouchSwitchPicksTheSectionAndTouchesTheLinkedStrips) {
    tables[0]->Join(12, 13);
    // Button 2 of a fader panel is the touch switch. The strip's own touch and the latched touch
    // of a linked strip are separate states, and the release has to end both.
    input.OnConsoleButton(Button(12, enFaders, 2, true));
    EXPECT_TRUE(input.IsFaderTouched(12, 0));
    EXPECT_TRUE(input.IsTouchLatched(13, 0)) << "the linked strip's touch is latched";
    input.OnConsoleButton(Button(12, enFaders, 2, false));
    EXPECT_FALSE(input.IsFaderTouched(12, 0));
    EXPECT_FALSE(input.IsTouchLatched(13, 0));

    // A strip in DAW mode (a plug-in strip whose DAW flag is set) swaps its touch with its faders.
    actions.pluginStrips = {20};
    V(20, 2, 8) = 1;
    input.ButtonFaderSwap(20, false);
    actions.pluginStrips.clear();
    V(20, 2, 8) = 0;
    ASSERT_TRUE(input.IsTouchSwap(20));
    input.OnConsoleButton(Button(20, enFaders, 2, true));
    EXPECT_TRUE(input.IsFaderTouched(20, 1)) << "a swapped strip's large-fader touch is its small fader's";
}

// A touch notes its element where it acts, so that the select keys can show its gang or ring:
// the gang store for a fader of a gang, table A for a fader of a ring, neither for a lone fader.
TEST_F(FaderAutomationTest, ATouchNotesItsElementInTheGangStoreOrTheRingTable) {
    gangs.ToggleMember(6, 5);
    // Elements above the strips' own numbers are small faders, at path + 132, so 13 + 132 = 145 is
    // strip 13's small fader.
    tables[0]->Join(12, 13 + 132);
    // The rows run in order on the same stores: a touch that concerns only one of them leaves the
    // other's value from an earlier row, which is why 6 and 12 are repeated.
    struct Case {
        int path, type, gangTouched, ringTouched;
    } cases[] = {
        {6, enFaders, 6, -1},
        {13, enChannelBP, 6, 13 + 132},  // the small fader of strip 13
        {12, enFaders, 6, 12},
        {30, enFaders, 6, 12},           // a lone fader: both keep theirs
    };
    for (const Case& c : cases) {
        input.OnConsoleButton(Button(c.path, c.type, 2, true));
        input.OnConsoleButton(Button(c.path, c.type, 2, false));
        EXPECT_EQ(gangs.LastTouched(), c.gangTouched) << c.path;
        EXPECT_EQ(tables[0]->LastTouched(), c.ringTouched) << c.path;
    }
}

TEST_F(FaderAutomationTest, TheTouchLampAnswersFromTheTouchTheGangAndTheLatchedTouch) {
    gangs.ToggleMember(6, 5);           // strip 6's large fader follows strip 5's
    gangs.ToggleMember(132 + 7, 5);     // and strip 7's small fader
    tables[0]->Join(20, 21);
    input.OnConsoleButton(Button(20, enFaders, 2, true));  // 21's touch is latched through the ring
    ASSERT_TRUE(input.IsTouchLatched(21, 0));
    // The rows share one set-up in which strip 20 is touched by its own switch, strip 21 is
    // latched through the ring, and strip 6, a member of strip 5's gang, is touched just before
    // the loop. Each row sets the three switches afresh, so the rows do not depend on their order.
    struct Case {
        const char* what;
        int path, section;
        bool automation, hold, ringSuspended;
        bool lit;
    } cases[] = {
        {"own touch", 20, 0, true, false, false, true},
        {"own touch without automation", 20, 0, false, false, false, true},
        {"untouched", 9, 0, true, false, false, false},
        {"a member's touch lights the leader", 5, 0, true, false, false, true},
        {"not while the gang store holds", 5, 0, true, true, false, false},
        {"without automation only the own touch", 5, 0, false, false, false, false},
        {"a touch taken over by a linked strip", 21, 0, true, false, false, true},
        {"not while the ring is suspended", 21, 0, true, false, true, false},
        {"the other section", 21, 1, true, false, false, false},
        {"outside the strips", 76, 0, true, false, false, false},
    };
    input.SetFaderTouched(6, 0, true);
    for (const Case& c : cases) {
        input.SetAutomationLink(c.automation);
        // ToggleHold only flips the state, so it is called just when the hold differs from what
        // the row needs.
        if (gangs.IsHeld() != c.hold) gangs.ToggleHold();
        tables[0]->SetSuspended(c.ringSuspended);
        EXPECT_EQ(faders->IsGangedPathSet(c.path, c.section), c.lit) << c.what;
    }
    // The small-fader member counts for the leader's large fader too.
    input.SetAutomationLink(true);
    if (gangs.IsHeld()) gangs.ToggleHold();
    input.SetFaderTouched(6, 0, false);
    EXPECT_FALSE(faders->IsGangedPathSet(5, 0));
    // Strip 7's small fader is element 139, which joined strip 5's gang above. Its touch lights
    // the leader's large fader although the sections differ.
    input.SetFaderTouched(7, 1, true);
    EXPECT_TRUE(faders->IsGangedPathSet(5, 0));
}

// --- replayed values -------------------------------------------------------------------------------

TEST_F(FaderAutomationTest, ReplayedValuesAreStoredCheckedOrKeptAside) {
    // -32768 is the one 16-bit value without a positive counterpart; it is raised to -32767 before
    // it is stored in the level and in its copy.
    faders->SetMixValue(Address(2, 0, 0), -32768);
    EXPECT_EQ(V(2, 0, 0), -32767);
    EXPECT_EQ(V(2, 0, 8), -32767);
    EXPECT_TRUE(host.Marked(3, 2)) << "the fader follows";

    faders->SetMixValue(Address(2, 1, 2), 5);
    EXPECT_EQ(V(2, 1, 2), 1) << "a cut is 0 or 1";
    EXPECT_TRUE(host.Marked(17, 2));

    faders->SetMixValue(Address(2, 0, 3), 77);
    EXPECT_EQ(V(2, 0, 3), 0) << "the gang offset is the console's own";

    host.autoStates[{4, 0}] = 1;
    // In automation state 1 a latched touch protects the live level. The replayed 900 goes only
    // into parameter 8, so it is kept without moving the fader under the operator's hand.
    input.SetTouchLatched(4, 0, true);
    V(4, 0, 0) = 10;
    faders->SetMixValue(Address(4, 0, 0), 900);
    EXPECT_EQ(V(4, 0, 0), 10) << "a latched fader keeps its live level";
    EXPECT_EQ(V(4, 0, 8), 900);

    const auto before = record->mixValues;
    // The first three addresses each break one limit, path, section or parameter, and the last
    // breaks all three. Comparing the whole array shows that no neighbouring value was written
    // instead.
    for (std::uint32_t address : {Address(76, 0, 0), Address(2, 5, 0), Address(2, 0, 9), 0xFFFFFFFFu})
        faders->SetMixValue(address, 123);
    EXPECT_EQ(record->mixValues, before) << "addresses outside the mix setup are ignored";
}

// --- cuts ----------------------------------------------------------------------------------------

TEST_F(FaderAutomationTest, ACutKeyTogglesTheCutWithTouchTagsAround) {
    // The press only has to announce the touch of the cut, parameter 2. By the end of the release
    // the cut is on, its tag 13 is sent and the closing touch tag comes last, so the change lies
    // between the two touch tags.
    input.OnConsoleButton(Button(3, enChannelBP, 1, true));
    EXPECT_EQ(FieldsOf(15), (std::vector<Fields>{{3, 0, 2, 1}}));
    input.OnConsoleButton(Button(3, enChannelBP, 1, false));
    EXPECT_EQ(V(3, 0, 2), 1);
    EXPECT_EQ(FieldsOf(13), (std::vector<Fields>{{3, 0, 2, 1, 1}}));
    EXPECT_EQ(FieldsOf(15).back(), (Fields{3, 0, 2, 0}));
    EXPECT_TRUE(host.Marked(17, 3));
}

TEST_F(FaderAutomationTest, APendingCutReleaseSendsAMatchInhibitAndLeavesTheCut) {
    // Stands for a cut whose release is still owed. SetPathCut then uses up the flag and sends tag
    // 71 in place of a cut event, leaving the stored cut as it was.
    faders->m_CutPending[3][0] = 1;
    faders->SetPathCut(3, 0, 0, 0, false);
    EXPECT_EQ(V(3, 0, 2), 0);
    EXPECT_EQ(FieldsOf(71), (std::vector<Fields>{{3, 0, 2}}));
    EXPECT_TRUE(host.Tags(13).empty());
    EXPECT_EQ(faders->m_CutPending[3][0], 0);

    // The pending flag is clear by now, so this call gets as far as MixEngine's answer, whose null
    // flag refuses the cut.
    host.modes[{3, 0}] = {0, true};
    faders->SetPathCut(3, 0, 0, 0, false);
    EXPECT_EQ(V(3, 0, 2), 0) << "MixEngine holds the cut: skipped";
}

TEST_F(FaderAutomationTest, ACutSpreadsOverTheLinkRing) {
    tables[0]->Join(30, 31);
    // The cut is switched by a pair of calls, pressed and then released, and the linked strip ends
    // in the same state as the strip whose key was used.
    faders->CutGang(30, 0, true);
    faders->CutGang(30, 0, false);
    EXPECT_EQ(V(30, 0, 2), 1);
    EXPECT_EQ(V(31, 0, 2), 1);
}

// --- knob switches --------------------------------------------------------------------------------

TEST_F(FaderAutomationTest, TheFourWaySelectorCyclesOverWhatTheStripHas) {
    // No AES/FireWire card on the strip's group: 0, 1, 2, 0.
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        // A press and a release together make one step. From 0 the four rounds give 1, 2, 0 and 1,
        // since position 3 is passed over without the card.
        faders->OnKnobSwitch(5, 3, 0, 1, false, -1);
        faders->OnKnobSwitch(5, 3, 0, 0, false, -1);
        seen.push_back(V(5, 3, 0));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    host.Clear();
    faders->OnKnobSwitch(5, 3, 0, 0, true, 3);
    // A forced position does not wrap to another one when it is refused: the selector stays at the
    // 1 the loop left, and no tag goes out.
    EXPECT_EQ(V(5, 3, 0), 1) << "a forced 3 without the card is refused";
    EXPECT_TRUE(host.tags.empty());
}

// --- gang key ------------------------------------------------------------------------------------

TEST_F(FaderAutomationTest, TheGangKeyActsByTheKeyMode) {
    // No key mode: a function key for MixEngine.
    EXPECT_EQ(faders->GangSelect(3, enFaders, 0, true), 0);
    const std::vector<SentTag> keysSent = host.Tags(113);
    ASSERT_EQ(keysSent.size(), 1u);
    EXPECT_EQ(keysSent[0].block, (std::vector<std::uint8_t>{1, 3, enFaders, 4, 3, 1}));

    // Key mode 2: select a gang, join members, deselect.
    modes->SetKeyMode(CKeyModes::kKeyMode2, 0);
    faders->GangSelect(3, enFaders, 0, false);
    EXPECT_EQ(gangs.SelectedGang(), 3);
    faders->GangSelect(4, enFaders, 0, false);
    // The same strip's key with section 1 adds its small fader, element 4 + 132, so both faders of
    // strip 4 end up in gang 3.
    faders->GangSelect(4 + 0, enFaders, 1, false);
    EXPECT_EQ(record->gangIndex[4], 3);
    EXPECT_EQ(record->gangIndex[4 + 132], 3);
    // The key of the selected leader itself ends the selection, and -1 means that no gang is
    // selected. The members stay in the gang.
    faders->GangSelect(3, enFaders, 0, false);
    EXPECT_EQ(gangs.SelectedGang(), -1);

    // Key mode 1: the path links.
    modes->SetKeyMode(CKeyModes::kKeyMode1, 0);
    // The first key only opens a link and the second one completes it, so nothing is linked until
    // strip 21's key.
    faders->GangSelect(20, enFaders, 0, false);
    faders->GangSelect(21, enFaders, 0, false);
    EXPECT_TRUE(tables[0]->IsLinked(20));

    // EQ links mode: section 0 changes nothing, section 1 with an EQ panel links to the EQ's strip.
    modes->SetKeyMode(CKeyModes::kEqLinks, 0);
    host.Clear();
    const auto before = rings[1];
    faders->GangSelect(22, enFaders, 0, false);
    EXPECT_EQ(rings[1], before);
    EXPECT_TRUE(host.marks.empty());
    // Makes the host report the panel that the EQ link needs. The key then leaves the small
    // fader's element, 22 + 132 = 154, pending in table 1 until a partner is chosen.
    host.sectionPanels.insert(2);
    faders->GangSelect(22, enChannelBP, 1, false);
    EXPECT_EQ(tables[1]->m_nPending, 22 + 132);
}

// --- key modes -------------------------------------------------------------------------------------

TEST_F(FaderAutomationTest, OneKeyModeAtATime) {
    // The second argument is 0 to switch a mode on and 1 to switch it off.
    modes->SetKeyMode(CKeyModes::kEqLinks, 0);
    EXPECT_EQ(modes->Flag(CKeyModes::kEqLinks), 1);
    modes->SetKeyMode(CKeyModes::kDynLinks, 0);
    EXPECT_EQ(modes->Flag(CKeyModes::kEqLinks), 0) << "the dynamics links mode switches the EQ's off";
    EXPECT_EQ(modes->Flag(CKeyModes::kDynLinks), 1);
    modes->SetKeyMode(CKeyModes::kDynLinks, 1);
    // Leaving a mode must not bring back the one it replaced, so the EQ links flag has to read 0
    // here too.
    for (int kind : {1, 2, 3, 11, 12, 13}) EXPECT_EQ(modes->Flag(kind), 0) << kind;

    modes->SetKeyMode(CKeyModes::kKeyMode2, 0);
    const std::vector<SentTag> bits = host.Tags(140);
    ASSERT_FALSE(bits.empty());
    EXPECT_EQ(bits.back().fields, (Fields{5, 0, 1}));
    EXPECT_EQ(bits.back().block, (std::vector<std::uint8_t>{0x02}));
}

TEST_F(FaderAutomationTest, TrimModeEntersAndLeavesThroughTheAutomationStates) {
    // When trim cannot start, the mode stays off and tag 142 with path -1 goes out in place of the
    // state changes.
    host.canStartTrim = false;
    modes->SetKeyMode(CKeyModes::kTrimMode, 0);
    EXPECT_FALSE(modes->IsTrimMode());
    EXPECT_EQ(FieldsOf(142), (std::vector<Fields>{{-1, 0, 0}}));

    host.canStartTrim = true;
    modes->SetKeyMode(CKeyModes::kTrimMode, 0);
    EXPECT_TRUE(modes->IsTrimMode());
    // The call order is checked: the strips enter their trim states before the list of active trim
    // paths is sent.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"EnterTrimStates", "SendActiveTrimPaths"}));
    host.Clear();
    modes->SetKeyMode(CKeyModes::kTrimMode, 1);
    // Leaving trim mode branches on whether a trim was touched. Untouched, the earlier modes are
    // restored and the pass goes on; touched, as in the last case, the run is aborted, here by way
    // of kAllOff.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"RestoreAutoModes"})) << "no trim touched: the pass goes on";

    modes->SetKeyMode(CKeyModes::kTrimMode, 0);
    host.trimTouched = true;
    host.Clear();
    modes->SetKeyMode(CKeyModes::kAllOff, 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"AbortAutomationRun"}));
}

// A leader's move still waiting for MixEngine when the gang hold is switched lands as the hold
// stood when it was made: before the hold its member follows, made under the hold it goes into
// the leader's held offset. The late answer then finds nothing waiting.
TEST_F(FaderAutomationTest, AMoveWaitingWhenTheGangHoldIsSwitchedLandsAsTheHoldStoodBefore) {
    const struct {
        const char* what;
        bool heldBefore;
        int memberOffset, heldOffset;
    } cases[] = {
        {"hold switched on", false, 400, 0},
        {"hold switched off", true, 0, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears every gang first, so the hold can be set for this row before the gang is made
        // again.
        gangs.ClearGangOrAll(-1);
        if (gangs.IsHeld() != c.heldBefore) gangs.ToggleHold();
        gangs.ToggleMember(6, 5);
        // Zeroes level, gang offset, held offset and level copy of both strips; otherwise the
        // first row's 400 would still stand in the second.
        for (const int path : {5, 6})
            for (const int parameter : {0, 3, 6, 8}) V(path, 0, parameter) = 0;
        host.answerLater = true;
        host.asked.clear();
        faders->MovePathValue(5, 0, 400, enFaders);
        ASSERT_TRUE(faders->IsMoveHeld(5, 0));
        // Desk change 5 flips the gang hold. The waiting move has to land before the flip: the
        // other way round, the 400 would go to the held offset where the member's offset belongs,
        // and the reverse in the second row.
        modes->OnDeskChange(5);
        EXPECT_NE(gangs.IsHeld(), c.heldBefore);
        EXPECT_FALSE(faders->IsMoveHeld(5, 0));
        EXPECT_EQ(V(5, 0, 0), 400);
        EXPECT_EQ(V(6, 0, 3), c.memberOffset);
        EXPECT_EQ(V(5, 0, 6), c.heldOffset);
        for (auto& ask : host.asked) ask(CMixEngineOutlet::ReadModeAnswer{5, false});
        EXPECT_EQ(V(6, 0, 3), c.memberOffset) << "the late answer changes nothing";
        EXPECT_EQ(V(5, 0, 6), c.heldOffset);
    }
}

TEST_F(FaderAutomationTest, DeskChanges) {
    const auto before = record->mixValues;
    // Desk change 1 has to leave the mix values alone and send no tags.
    modes->OnDeskChange(1);
    EXPECT_TRUE(host.tags.empty());
    EXPECT_EQ(record->mixValues, before);

    modes->OnDeskChange(0);
    // Desk change 0 switches between two values, so a second one brings back 1.
    EXPECT_EQ(modes->OtherKeyMode(), 2);
    modes->OnDeskChange(0);
    EXPECT_EQ(modes->OtherKeyMode(), 1);

    tables[0]->Join(1, 2);
    gangs.ToggleMember(6, 5);
    // Desk change 3 clears the path links and the gangs together.
    modes->OnDeskChange(3);
    EXPECT_FALSE(tables[0]->IsLinked(1));
    EXPECT_FALSE(gangs.HasMembers(5));

    modes->OnDeskChange(5);
    EXPECT_TRUE(gangs.IsHeld());

    V(7, 2, 4) = 55;
    host.Clear();
    // Desk change 7 also ends the hold that change 5 switched on above.
    modes->OnDeskChange(7);
    // Compared with a fresh record and not with 0, because the fixture zeroed this one and the
    // reset restores the defaults of a new mix setup.
    EXPECT_EQ(V(7, 2, 4), MixSetupRecord::CreateNew()->mixValues[7][2][4]);
    EXPECT_FALSE(gangs.IsHeld());
    EXPECT_FALSE(host.Tags(13).empty());
    EXPECT_EQ(host.Tags(13)[0].fields.back(), 1) << "the reset values go to MixEngine as the console's";
}

TEST_F(FaderAutomationTest, TheMasterLampsShowTheMode) {
    // The master mode is a number and not a set of bits: the tests use 7 for play, 8 for record, 9
    // for both and 10 for record with glide.
    automation.masterMode[0] = 10;
    modes->RefreshAutoMasterLamps();
    EXPECT_EQ(MasterLamps(input), (std::array<std::uint8_t, 4>{1, 0, 0, 1})) << "record and glide";
    modes->SetKeyMode(CKeyModes::kTrimMode, 0);
    modes->RefreshAutoMasterLamps();
    // Trim mode hides the master mode: its own lamp is lit alone although masterMode[0] still
    // holds 10.
    EXPECT_EQ(MasterLamps(input), (std::array<std::uint8_t, 4>{0, 0, 1, 0}));
    input.OnConsoleButton(Button(0, enKeyboard, 12, true));  // the shift key held
    ASSERT_TRUE(input.IsAutoShift());
    automation.masterMode[1] = 9;
    // While shift is held the lamps show masterMode[1], here record and play, and the trim lamp
    // goes out although trim mode is still on.
    modes->RefreshAutoMasterLamps();
    EXPECT_EQ(MasterLamps(input), (std::array<std::uint8_t, 4>{1, 1, 0, 0}));
}

// --- master and select keys ---------------------------------------------------------------------------

TEST_F(FaderAutomationTest, RecAndPlayTogetherSetRecordAndPlayOnce) {
    const auto key = [&](int button, bool pressed) { input.OnConsoleButton(Button(0, enKeyboard, button, pressed)); };
    key(6, true);
    key(7, true);
    // Rec is still down when Play is released, so the two count as one choice, mode 9. The later
    // Rec release must not add mode 8 on top of it.
    key(7, false);
    EXPECT_EQ(host.allModes, (std::vector<std::pair<int, int>>{{9, 0}}));
    key(6, false);
    EXPECT_EQ(host.allModes.size(), 1u) << "the Rec release only ends the combination";
    // With the combination over, the keys act singly again: Rec alone gives mode 8 and Play alone
    // gives mode 7.
    key(6, true);
    key(6, false);
    EXPECT_EQ(host.allModes.back(), (std::pair<int, int>{8, 0}));
    key(7, true);
    key(7, false);
    EXPECT_EQ(host.allModes.back(), (std::pair<int, int>{7, 0}));
}

TEST_F(FaderAutomationTest, SelectAndEightTrackSelectTogetherAreACombinationTheSelectReleaseOnlyEnds) {
    // The order of the keys matters: the eight-track select is held first, and the select key of
    // the same strip then completes the combination. After the select release the eight-track key
    // still counts as held until its own release.
    input.OnConsoleButton(Button(3, enChannelBP, 4, true));  // eight-track select held
    EXPECT_EQ(input.Held8TSelectPath(), 3);
    input.OnConsoleButton(Button(3, enChannelBP, 3, true));  // then the select key of the same strip
    EXPECT_TRUE(input.IsToggledLocalSel());
    EXPECT_EQ(input.SelHeldPath(), 3);
    input.OnConsoleButton(Button(3, enChannelBP, 3, false));
    EXPECT_FALSE(input.IsToggledLocalSel()) << "the release only ends the combination";
    EXPECT_EQ(input.SelHeldPath(), -1);
    input.OnConsoleButton(Button(3, enChannelBP, 4, false));
    EXPECT_EQ(input.Held8TSelectPath(), -1);
    // Without a key mode the Channel/BP select key also goes to MixEngine as a function key.
    const std::vector<SentTag> functionKeys = host.Tags(113);
    // The select key's press and its release each send one function-key message, even though the
    // key was part of a combination.
    ASSERT_EQ(functionKeys.size(), 2u);
    EXPECT_EQ(functionKeys[0].block, (std::vector<std::uint8_t>{1, 3, enChannelBP, 4, 3, 1}));
}

// With eight-track routing on the reverb/aux link, a channel's eight-track select key selects it
// for the routing levels only while the routing replies have its bank's bit enabled, in every
// bank; a channel that is not enabled is cleared.
TEST_F(FaderAutomationTest, AnEightTrackSelectKeySelectsAChannelOnlyWhereItsBanksRoutingIsEnabled) {
    // Refers to the desk settings, so CRevLink and the automation keys below see the same bits.
    std::array<std::uint8_t, 8>& enable = desk.eightTrackEnable;
    enable[1] = 0x10;  // channel 12
    enable[5] = 0x01;  // channel 40
    CRevLink rev(SectionLinkParts{}, {}, &enable);
    // Called after the routing bits are set and before the keys are used, so that the eight-track
    // flag is up to date for them.
    rev.Update8TFlag();
    // A second key object is needed because the fixture's own has no CRevLink. The buttons go
    // straight to it, since the input would pass them to the fixture's keys.
    CAutomationKeys eightTrack(KeyParts(&rev), automation, desk);
    const struct {
        int path;
        std::size_t bank;
        std::uint8_t selected;
    } cases[] = {{12, 1, 0x10}, {40, 5, 0x01}, {13, 1, 0}, {2, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        host.Clear();
        eightTrack.On8TSelButton(Button(c.path, enChannelBP, 4, true));
        EXPECT_EQ(eightTrack.m_EightTrackSelect[c.bank], c.selected);
        EXPECT_EQ(host.Marked(ChangeKind::RoutingLevels, c.path), c.selected != 0);
        eightTrack.On8TSelButton(Button(c.path, enChannelBP, 4, false));
        EXPECT_EQ(eightTrack.m_EightTrackSelect[c.bank], 0) << "the release takes it back";
    }
}

TEST_F(FaderAutomationTest, TheEqLinksKeyTogglesTheLinksMode) {
    // The key returns the state it leaves behind, so two presses give 1 and then 0.
    EXPECT_EQ(keys->EqLinksKey(CAutomationKeys::kLinksKey, 0), 1);
    EXPECT_EQ(keys->EqLinksKey(CAutomationKeys::kLinksKey, 0), 0);
    modes->SetKeyMode(CKeyModes::kTrimMode, 0);
    // The links mode is off at this point, so the 0 means that the key did not switch it on. In
    // trim mode it has no effect.
    EXPECT_EQ(keys->EqLinksKey(CAutomationKeys::kLinksKey, 0), 0) << "not in trim mode";
}

TEST_F(FaderAutomationTest, TheRunKeyStartsMixEngineOrAPass) {
    input.OnConsoleButton(Button(0, enKeyboard, 5, true));
    EXPECT_EQ(FieldsOf(117), (std::vector<Fields>{{1}})) << "MixEngine not running: asked to run";
    // Written through the fixture's alias into the automation state. With MixEngine marked as
    // running, the same key sends tag 117 with 0 where it sent 1 before.
    mixEngineRun = 1;
    keys->OnAutomationRunKey(true);
    EXPECT_EQ(FieldsOf(117).back(), (Fields{0}));
}

}  // namespace
}  // namespace korvane
