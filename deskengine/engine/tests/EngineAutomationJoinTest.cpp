// The engine's automation parts joined to its automation control, against MixEngine's double: the
// master keys store the one master mode the lamps show, the prearm option and MixEngine's key-mode
// requests reach the key-mode bits, a fader move asks MixEngine first, trim mode switches the
// control's path states, and MixEngine's gang requests reach the gang store.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "common/wire/AutomationTags.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/AutomationTagReader.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineScreenLink.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/ProcessControl.h"
#include "platform/system/Clock.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/mixengine/MixEngineDouble.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::MixEngineDouble;
using testkit::ScopedSuite;
using Fields = std::vector<std::int64_t>;

constexpr int kRecKey = 6;

ConsoleMessage KeyboardButton(int button, bool pressed) {
    const std::vector<std::uint8_t> bytes{6, 0x67, 0, static_cast<std::uint8_t>(enKeyboard), static_cast<std::uint8_t>(button),
                                          static_cast<std::uint8_t>(pressed ? 1 : 0)};
    return ConsoleMessage::FromBytes(bytes);
}

// The automation master lamps 6 (record), 7 (play), 8 (trim) and 9 (glide) as the engine's
// keyboard lamp bytes hold them.
std::array<std::uint8_t, 4> MasterLamps(const CConsoleInput& input) {
    return {input.KeyboardLampState(6), input.KeyboardLampState(7), input.KeyboardLampState(8),
            input.KeyboardLampState(9)};
}

// The integer fields of a captured tag after its number, and its block.
Fields FieldsOf(const MixEngineDouble::Captured& captured) {
    Fields fields;
    if (!captured.message) return fields;
    for (std::size_t i = 1; i < captured.message->fields().size(); ++i)
        if (captured.message->fields()[i].letter != 'p') fields.push_back(captured.message->fields()[i].number);
    return fields;
}
std::vector<std::uint8_t> BlockOf(const MixEngineDouble::Captured& captured) {
    if (captured.message)
        for (const TagMessage::Field& field : captured.message->fields())
            if (field.letter == 'p') return {field.block.span().begin(), field.block.span().end()};
    return {};
}

// The suite clock at real pace, which a test can hold still while the engine asks MixEngine's
// double a question: the answer's deadline then cannot pass however slowly the double's threads
// run on a loaded machine. Sleeps and waits take real time, so threads that poll do not move it.
// A clock held longer than kHeldAtMost of real time runs on again, so an answer that never comes
// still ends the question. There is one for the test program, never destroyed before its end, so
// that a thread still waiting on it after a test never waits on a clock that is gone.
class HoldableClock final : public platform::Clock {
public:
    static constexpr std::chrono::seconds kHeldAtMost{60};

    static HoldableClock& shared() {
        static HoldableClock clock;
        return clock;
    }
    // The suite clock while it lives.
    class Installed {
    public:
        Installed() { Clock::install(&shared()); }
        ~Installed() {
            shared().release();
            Clock::install(nullptr);
        }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
        HoldableClock* operator->() const { return &shared(); }
    };

    std::uint64_t uptimeMs() const override {
        std::lock_guard guard(m_mutex);
        const auto real = std::chrono::steady_clock::now();
        auto held = m_held;
        if (m_heldSince) held += std::min(real - *m_heldSince, std::chrono::steady_clock::duration(kHeldAtMost));
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<Millis>((real - held).time_since_epoch()).count());
    }
    void sleep(Millis duration) override { std::this_thread::sleep_for(duration); }
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t deadlineMs,
                   const std::function<bool()>& pred) override {
        // In short real slices, so that a deadline held back by hold() is seen when it passes.
        while (!pred()) {
            const std::uint64_t now = uptimeMs();
            if (now >= deadlineMs) return false;
            cv.wait_for(lock, Millis(std::min<std::uint64_t>(deadlineMs - now, 10)));
        }
        return true;
    }

    void hold() {
        std::lock_guard guard(m_mutex);
        if (!m_heldSince) m_heldSince = std::chrono::steady_clock::now();
    }
    void release() {
        std::lock_guard guard(m_mutex);
        if (!m_heldSince) return;
        m_held += std::min(std::chrono::steady_clock::now() - *m_heldSince,
                           std::chrono::steady_clock::duration(kHeldAtMost));
        m_heldSince.reset();
    }

private:
    HoldableClock() = default;

    mutable std::mutex m_mutex;
    std::chrono::steady_clock::duration m_held{};
    std::optional<std::chrono::steady_clock::time_point> m_heldSince;
};

class EngineAutomationJoinTest : public testing::Test {
protected:
    EngineAutomationJoinTest() {
        UseLocalHost(0);
        const auto program = platform::SuiteRoot::mapPath(GetLegacyAutomationProgram());
        std::filesystem::create_directories(program.parent_path());
        std::ofstream(program) << "installed";
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "AutomationType", 1);
        ServerSettings server;
        ReadServerSettings(server);
        server.SharedMemComms = false;
        WriteServerSettings(server);
    }

    // Starts the engine once the test has scripted what MixEngine answers.
    CMainAss& Start() {
        m_MixEngine.Start();
        m_Root.emplace(0);
        EXPECT_TRUE(m_MixEngine.WaitGreeted());
        EXPECT_TRUE(eventually([&] { return m_Root->IsBooted() && m_Root->m_pEngine->IsInMainLoop(); }));
        return *m_Root->m_pEngine;
    }
    std::size_t Mark() const { return m_MixEngine.Received().size(); }
    // The tags of this number MixEngine received after mark.
    std::vector<MixEngineDouble::Captured> Since(std::size_t mark, std::uint8_t number) const {
        std::vector<MixEngineDouble::Captured> found;
        const auto received = m_MixEngine.Received();
        for (std::size_t i = mark; i < received.size(); ++i)
            if (!received[i].bytes.empty() && received[i].bytes[0] == number) found.push_back(received[i]);
        return found;
    }
    bool CameSince(std::size_t mark, std::uint8_t number, const Fields& fields) const {
        return eventually([&] {
            const auto found = Since(mark, number);
            return std::any_of(found.begin(), found.end(), [&](const auto& c) { return FieldsOf(c) == fields; });
        });
    }
    // The mode bits of the last key-mode report (tag 140, kind 5) after mark.
    std::optional<std::uint8_t> LastModeBits(std::size_t mark) const {
        std::optional<std::uint8_t> bits;
        for (const auto& captured : Since(mark, 140)) {
            const Fields fields = FieldsOf(captured);
            const auto block = BlockOf(captured);
            if (!fields.empty() && fields[0] == 5 && block.size() == 1) bits = block[0];
        }
        return bits;
    }

    // First made and last gone: every thread of the test waits on it.
    HoldableClock::Installed m_Clock;
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    CompanionRecorder m_Companions;
    WatchWindow m_Window;
    MixEngineDouble m_MixEngine{[] {
        MixEngineDouble::Options options;
        options.transport = MixEngineDouble::Transport::Tcp;
        return options;
    }()};
    EmbeddedHostDouble m_Host{{.panels = {{.id = 0, .type = 1, .link = 0}}, .firstBoot = false}};
    std::optional<CEngineRoot> m_Root;
};

TEST_F(EngineAutomationJoinTest, TheRecKeyStoresTheOneMasterModeTheLampsShowAndASecondPressClearsIt) {
    CMainAss& engine = Start();
    std::size_t mark = Mark();
    {
        auto lock = engine.LockEngine();
        engine.GetConsoleInput()->OnConsoleButton(KeyboardButton(kRecKey, true));
        engine.GetConsoleInput()->OnConsoleButton(KeyboardButton(kRecKey, false));
        EXPECT_EQ(engine.GetAutomationControl()->m_nMasterMode[0], 8);
        EXPECT_EQ(MasterLamps(*engine.GetConsoleInput()), (std::array<std::uint8_t, 4>{1, 0, 0, 0}))
            << "the record lamp";
    }
    EXPECT_TRUE(CameSince(mark, 4, {0, 0, 2, 8})) << "every path's sub-mode, path 0 first";
    EXPECT_TRUE(CameSince(mark, 4, {0, 0, 0, 8}));

    mark = Mark();
    {
        auto lock = engine.LockEngine();
        engine.GetConsoleInput()->OnConsoleButton(KeyboardButton(kRecKey, true));
        engine.GetConsoleInput()->OnConsoleButton(KeyboardButton(kRecKey, false));
        EXPECT_EQ(engine.GetAutomationControl()->m_nMasterMode[0], CAutomationControl::kModeNone);
        EXPECT_EQ(MasterLamps(*engine.GetConsoleInput()), (std::array<std::uint8_t, 4>{}));
    }
    EXPECT_TRUE(CameSince(mark, 4, {0, 0, 2, 14})) << "the same mode again switches it off";
}

TEST_F(EngineAutomationJoinTest, ThePrearmOptionAndMixEnginesKeyModeRequestReachTheKeyModeBits) {
    CMainAss& engine = Start();
    std::size_t mark = Mark();
    {
        auto lock = engine.LockEngine();
        engine.GetParts()->SetEngineOption(108, 1);
    }
    ASSERT_TRUE(eventually([&] { return LastModeBits(mark).has_value(); }));
    EXPECT_EQ(*LastModeBits(mark), 0x10) << "bit 4: prearm";

    // MixEngine's queued record 19 with code 1 switches automation key mode 2 on.
    mark = Mark();
    m_MixEngine.QueueFrame({MixEngineDouble::CalibrationRecord(19, 1, 1)});
    ASSERT_TRUE(eventually([&] { return LastModeBits(mark) == std::uint8_t{0x12}; })) << "bit 1: key mode 2, with prearm";
    auto lock = engine.LockEngine();
    EXPECT_TRUE(engine.GetAutomation()->KeyModes().IsKeyMode2());
}

TEST_F(EngineAutomationJoinTest, AFaderMoveAsksMixEngineAndAHeldControlRefusesIt) {
    m_MixEngine.Answer(RecordTag::autom_read_mode, {AutomationTags::encode(ReplayTag::autom_curr_mode, {1, 1})});
    m_MixEngine.Answer(RecordTag::autom_read_mode, {AutomationTags::encode(ReplayTag::autom_curr_mode, {0, 0})});
    CMainAss& engine = Start();
    const std::size_t mark = Mark();
    CFaderAutomation& faders = engine.GetAutomation()->Faders();
    const auto& values = engine.GetParts()->MixSetup().mixValues[2][0];
    const auto held = [&] {
        auto lock = engine.LockEngine();
        return faders.IsMoveHeld(2, 0);
    };
    std::int16_t before = 0;
    std::uint64_t unanswered = 0;
    {
        auto lock = engine.LockEngine();
        before = values[0];
        unanswered = engine.GetAutomationControl()->m_nUnanswered;
        // The move asks and returns: the loop goes on while MixEngine's answer comes.
        faders.MovePathValue(2, 0, -1000, enFaders);
        EXPECT_TRUE(faders.IsMoveHeld(2, 0));
        EXPECT_EQ(values[0], before);
    }
    ASSERT_TRUE(eventually([&] { return !held(); })) << "the answer comes in a later pass";
    std::int64_t level = 0;
    {
        auto lock = engine.LockEngine();
        EXPECT_EQ(values[0], before) << "MixEngine holds the control (its null flag)";
        faders.MovePathValue(2, 0, -1000, enFaders);
    }
    ASSERT_TRUE(eventually([&] { return !held(); }));
    {
        auto lock = engine.LockEngine();
        level = -1000 - values[1] - values[3];
        EXPECT_EQ(values[0], level);
        EXPECT_EQ(engine.GetAutomationControl()->m_nUnanswered, unanswered) << "both questions answered";
    }
    EXPECT_TRUE(CameSince(mark, 13, {2, 0, 0, level, 0}));
    const auto questions = Since(mark, 8);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(FieldsOf(questions[0]), (Fields{2, 0, 0}));
    // The start's own record events (every mix value, flag 1) may still be arriving: only the
    // moves of the fader (flag 0) count.
    std::size_t moves = 0;
    for (const auto& captured : Since(mark, 13)) {
        const Fields fields = FieldsOf(captured);
        moves += fields.size() == 5 && fields[0] == 2 && fields[1] == 0 && fields[2] == 0 && fields[4] == 0 ? 1 : 0;
    }
    EXPECT_EQ(moves, 1u) << "only the move MixEngine let through";
}

// MixEngine's double answers no read-mode question: the loop goes on pass after pass while the
// move waits, and the move goes through once the question's deadline has passed.
TEST_F(EngineAutomationJoinTest, AFaderMoveMixEngineNeverAnswersHoldsNoPassAndGoesThroughAtTheDeadline) {
    CMainAss& engine = Start();
    CFaderAutomation& faders = engine.GetAutomation()->Faders();
    const auto& values = engine.GetParts()->MixSetup().mixValues[2][0];
    std::uint64_t passes = 0;
    std::uint64_t unanswered = 0;
    {
        auto lock = engine.LockEngine();
        unanswered = engine.GetAutomationControl()->m_nUnanswered;
        faders.MovePathValue(2, 0, -2000, enFaders);
        ASSERT_TRUE(faders.IsMoveHeld(2, 0));
        passes = engine.GetLoopPassCount();
    }
    const auto held = [&] {
        auto lock = engine.LockEngine();
        return faders.IsMoveHeld(2, 0);
    };
    EXPECT_TRUE(eventually([&] { return engine.GetLoopPassCount() > passes + 20; })) << "the loop goes on";
    ASSERT_TRUE(eventually([&] { return !held(); }));
    auto lock = engine.LockEngine();
    EXPECT_EQ(values[0], -2000 - values[1] - values[3]) << "no answer holds nothing";
    EXPECT_EQ(engine.GetAutomationControl()->m_nUnanswered, unanswered + 1);
}

TEST_F(EngineAutomationJoinTest, ACutKeyHeldWhenAPassStartsIsSentAsATouchOfTheCut) {
    CMainAss& engine = Start();
    const std::size_t mark = Mark();
    {
        auto lock = engine.LockEngine();
        engine.GetAutomation()->Faders().m_CutHeld[3][1] = 1;  // strip 3's small-fader cut key held
        engine.GetAutomationControl()->m_bJustHadPlay = true;      // a pass started
    }
    EXPECT_TRUE(CameSince(mark, 15, {3, 1, 2, 1})) << "the held cut, touched";
    EXPECT_TRUE(Since(mark, 15).size() == 1u) << "no other path holds a key";
}

TEST_F(EngineAutomationJoinTest, TrimModeSwitchesTheControlsPathStatesAndLeavingRestoresThem) {
    CMainAss& engine = Start();
    const std::size_t mark = Mark();
    auto lock = engine.LockEngine();
    CKeyModes& modes = engine.GetAutomation()->KeyModes();
    CAutomationControl& control = *engine.GetAutomationControl();
    // MixEngine does not answer the meta-mode questions: every path writes trims.
    modes.SetKeyMode(CKeyModes::kTrimMode, 0);
    EXPECT_EQ(engine.Automation().trimMode, 1);
    EXPECT_EQ(control.PathAutoState(0, 0), 3);
    EXPECT_EQ(control.PathAutoState(75, 1), 3);
    EXPECT_TRUE(eventually([&] { return !Since(mark, 143).empty(); })) << "the active trim paths";
    modes.RefreshAutoMasterLamps();
    EXPECT_EQ(MasterLamps(*engine.GetConsoleInput()), (std::array<std::uint8_t, 4>{0, 0, 1, 0}));

    modes.SetKeyMode(CKeyModes::kTrimMode, 1);
    EXPECT_EQ(engine.Automation().trimMode, 0);
    EXPECT_EQ(control.PathAutoState(0, 0), 0) << "the states saved on entry";
    // No trim touched: the pass is not ended (tag 2), the recorded modes are sent again.
    EXPECT_TRUE(CameSince(mark, 4, {0, 0, 0, 8}));
    EXPECT_TRUE(Since(mark, 2).empty());
}

TEST_F(EngineAutomationJoinTest, MixEnginesGangAndLinkRequestsReachTheGangStoreAndTableA) {
    m_MixEngine.QueueFrame({AutomationTags::encode(ReplayTag::autom_from_pc_request_gang_maps, {1}),
                            AutomationTags::encode(ReplayTag::autom_from_pc_v_desk_mode_change, {4})});
    CMainAss& engine = Start();
    EXPECT_TRUE(CameSince(0, 121, {-1, 1})) << "the gang store's report ends with -1";
    ASSERT_TRUE(eventually([&] {
        auto lock = engine.LockEngine();
        return engine.GetAutomation()->PathLinks(0).IsSuspended();
    })) << "desk change 4 suspends path-link table A";
}

// Ungrouping the 8T paths with the link reset asked for (the screen's exit choice) starts the fader
// links and the gangs afresh, and the selectors and the Rev/Aux buffer go to the panels again;
// grouping does neither.
TEST_F(EngineAutomationJoinTest, Ungrouping8TPathsWithALinkResetClearsTableAAndTheGangsAndResendsTheSelectors) {
    CMainAss& engine = Start();
    auto lock = engine.LockEngine();
    CGangStore& gangs = *engine.GetGangStore();
    CPathLinkTable& tableA = engine.GetAutomation()->PathLinks(0);
    CMdacData& mdac = engine.GetParts()->MdacData();
    CConsoleInput& input = *engine.GetConsoleInput();
    const auto clearPending = [&] {
        mdac.ClearPending(kUpdateSelectors);
        mdac.ClearPending(kUpdateRevAux);
    };
    gangs.ToggleMember(4, 3);
    tableA.Join(1, 2);
    tableA.ToggleSuspend();
    clearPending();

    input.Set8TGroups(0x0F, 0, 2, 0);
    input.Apply8TGroups(true);  // the groups' timer
    EXPECT_TRUE(gangs.IsMember(3, 4)) << "grouping resets nothing";
    EXPECT_TRUE(tableA.IsLinked(1));
    EXPECT_FALSE(mdac.IsPending(kUpdateSelectors));
    EXPECT_FALSE(mdac.IsPending(kUpdateRevAux));

    const std::size_t mark = Mark();
    // The screen's settings page leaving the groups with "Clear all Gangs and Links" ticked.
    const std::uint8_t leave[] = {0, 0, 3, 0};
    engine.GetParts()->ScreenLinkEngine().Set8TGroups(leave);
    EXPECT_FALSE(gangs.IsMember(3, 4));
    EXPECT_FALSE(tableA.IsLinked(1));
    EXPECT_FALSE(tableA.IsSuspended());
    EXPECT_TRUE(mdac.IsPending(kUpdateSelectors));
    EXPECT_TRUE(mdac.IsPending(kUpdateRevAux));
    EXPECT_TRUE(CameSince(mark, 124, {3, 2})) << "the gang's clear goes to MixEngine";

    // Off again without the reset: the links stay, the updates are raised all the same.
    gangs.ToggleMember(4, 3);
    tableA.Join(1, 2);
    clearPending();
    input.Set8TGroups(0, 0, 0, 0);
    EXPECT_TRUE(gangs.IsMember(3, 4));
    EXPECT_TRUE(tableA.IsLinked(1));
    EXPECT_TRUE(mdac.IsPending(kUpdateSelectors));
    EXPECT_TRUE(mdac.IsPending(kUpdateRevAux));

    // Left with "8T Audio" as the fader target: the levels saved when the groups began come back.
    auto& level66 = engine.GetParts()->MixSetup().mixValues[66][0][0];
    level66 = -300;
    input.Set8TGroups(0x0F, 0, 0, 0);
    input.Apply8TGroups(true);
    level66 = 500;
    const std::uint8_t audio[] = {0, 0, 1, 1};
    engine.GetParts()->ScreenLinkEngine().Set8TGroups(audio);
    EXPECT_EQ(level66, -300);
}

// Every mix value goes to MixEngine from the record where MixEngine automates it (a fader section's
// level, trim and cut, every control of the other sections) and as its default elsewhere: the
// fader sections' offsets and held gang moves, and the paths beyond the record.
TEST_F(EngineAutomationJoinTest, EveryMixValueGoesToMixEngineWithTheDefaultsWhereItAutomatesNothing) {
    CMainAss& engine = Start();
    std::size_t mark = 0;
    {
        auto lock = engine.LockEngine();
        auto& values = engine.GetParts()->MixSetup().mixValues;
        values[5][0][0] = -500;  // level
        values[5][1][1] = 40;    // trim
        values[5][0][3] = 120;   // gang offset: default 0
        values[5][1][4] = 330;   // trim reference: default 0
        values[5][0][6] = 77;    // held gang move: default 0
        values[5][0][8] = -501;  // last level sent: default 0
        values[5][2][7] = 1;
        values[5][4][3] = 100;   // default 8000
        values[75][4][8] = 4321; // the last value taken from the record
        mark = Mark();
        engine.GetParts()->SendAllMixValues();
    }
    ASSERT_TRUE(CameSince(mark, 13, {75, 4, 8, 4321, 1}));
    for (const Fields& sent : {Fields{5, 0, 0, -500, 1}, Fields{5, 1, 1, 40, 1}, Fields{5, 0, 3, 0, 1},
                               Fields{5, 1, 4, 0, 1}, Fields{5, 0, 6, 0, 1}, Fields{5, 0, 8, 0, 1},
                               Fields{5, 2, 7, 1, 1}, Fields{5, 4, 3, 100, 1}})
        EXPECT_TRUE(CameSince(mark, 13, sent)) << ::testing::PrintToString(sent);
    for (const Fields& never : {Fields{5, 0, 3, 120, 1}, Fields{5, 1, 4, 330, 1}, Fields{5, 0, 6, 77, 1},
                                Fields{5, 0, 8, -501, 1}}) {
        const auto found = Since(mark, 13);
        EXPECT_TRUE(std::none_of(found.begin(), found.end(), [&](const auto& c) { return FieldsOf(c) == never; }))
            << ::testing::PrintToString(never);
    }
    EXPECT_TRUE(CameSince(mark, 13, {131, 4, 3, 8000, 1})) << "a path beyond the record: the default";
}

// The select buttons the panel refresh and the front panel show come from the running engine's
// key modes and gang store: in automation key mode 2 the last-touched fader's gang lights.
TEST_F(EngineAutomationJoinTest, InKeyModeTwoTheSelectButtonsShowTheLastTouchedFadersGang) {
    CMainAss& engine = Start();
    auto lock = engine.LockEngine();
    CGangStore& gangs = *engine.GetGangStore();
    gangs.ToggleMember(4, 3);  // strip 4's fader joins the gang strip 3's fader leads
    ASSERT_TRUE(gangs.IsMember(3, 4));
    CKeyModes& keyModes = engine.GetAutomation()->KeyModes();
    keyModes.SetKeyMode(CKeyModes::kKeyMode2, keyModes.Flag(CKeyModes::kKeyMode2));
    ASSERT_TRUE(keyModes.IsKeyMode2());
    gangs.NoteTouched(3);
    const CEngineMdacLink& link = *engine.GetMdacLink();
    EXPECT_EQ(link.GetPathSelState(3, true), 5) << "the touched leader";
    EXPECT_EQ(link.GetPathSelState(4, true), 4) << "its member";
    EXPECT_EQ(link.GetPathSelState(5, true), 0);
}

TEST_F(EngineAutomationJoinTest, MixEnginesFilingStateReachesTheDeskModeHoldsTheRefreshAndResendsEveryFader) {
    CMainAss& engine = Start();
    // Under the engine's lock the loop cannot refresh the panels while the test looks.
    auto lock = engine.LockEngine();
    CMdacData& mdac = engine.GetParts()->MdacData();
    const auto clearFaderMarks = [&] {
        for (const int kind : {ChangeKind::MdacSection0, ChangeKind::MdacSection1})
            for (int bank = 0; bank < CMdacData::kBanks; ++bank) mdac.TakeBankChanges(kind, bank, true);
    };
    const auto markedStrips = [&](int kind) {
        std::vector<int> strips;
        const ChannelBits bits = mdac.GetChangeSet(kind);
        for (int strip = 0; strip < bits.GetBitCount(); ++strip)
            if (bits.GetBit(strip)) strips.push_back(strip);
        return strips;
    };
    std::vector<int> everyStrip;
    for (int strip = 0; strip < mdac.GetChannelCount(); ++strip) everyStrip.push_back(strip);
    for (int strip = 64; strip <= 75; ++strip) everyStrip.push_back(strip);

    clearFaderMarks();
    std::uint64_t before = platform::uptimeMs();
    ASSERT_TRUE(engine.GetParts()->TagReader().SetFilingState(1));
    EXPECT_EQ(engine.GetConsoleInput()->IsAutomationFiling(), true) << "the desk mode shows the mix";
    EXPECT_GE(mdac.GetRefreshHold(), before + CAutomationTagReader::kFilingRefreshHoldMs);
    EXPECT_EQ(markedStrips(ChangeKind::MdacSection0), everyStrip);
    EXPECT_EQ(markedStrips(ChangeKind::MdacSection1), everyStrip);

    clearFaderMarks();
    before = platform::uptimeMs();
    ASSERT_TRUE(engine.GetParts()->TagReader().SetFilingState(0));
    EXPECT_EQ(engine.GetConsoleInput()->IsAutomationFiling(), false);
    EXPECT_GE(mdac.GetRefreshHold(), before + CAutomationTagReader::kFilingRefreshHoldMs) << "held on either switch";
    EXPECT_TRUE(markedStrips(ChangeKind::MdacSection0).empty()) << "no mix: nothing to send anew";
    EXPECT_FALSE(engine.GetParts()->TagReader().SetFilingState(0)) << "no change";
}

}  // namespace
}  // namespace korvane
