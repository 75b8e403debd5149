/*
 * Drives CMdacData through its public calls and compares the bytes it writes to a scripted link
 * with expected panel messages. A test sets state in a fake engine, marks strips as changed by
 * kind or sets pending updates, and then runs refresh steps or whole service passes. Marks stay
 * until a step takes them, and links, pending updates and slow refreshes are paced by a manual
 * clock, so the tests advance time themselves. A new CMdacData has every update pending and holds
 * back its fader messages for four steps, which many tests must get past first.
 */
#include "deskengine/links/MdacData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskengine/base/ExtMonSources.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/ByteRing.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/links/tests/QuietMdacEngine.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::testsupport::ByteVector;

namespace {

// The engine's state as the refresh reads it, set by each test.
class FakeMdacEngine : public mdactest::QuietMdacEngine {
public:
    // The record is made here so that assigning a fresh FakeMdacEngine also replaces the whole mix
    // setup and nothing carries over between table cases.
    FakeMdacEngine() : mix(MixSetupRecord::CreateNew()) {}

    MixSetupRecord& GetMixSetup() const override { return *mix; }
    MdacEngineState& GetState() override { return state; }

    int ConsoleType() const override { return consoleType; }
    int FirstDawFader() const override { return firstDawFader; }
    int DawType() const override { return dawType; }
    bool DirectFaderMdac() const override { return directFader; }
    bool IsNewComputer() const override { return newComputer; }
    std::uint32_t SerialDelay() const override { return serialDelay; }
    // A name the test has not set gives the caller's default, so a case lists only the settings it
    // is about.
    int ReadUserSetting(std::string_view name, int def) const override {
        const auto it = settings.find(std::string(name));
        return it != settings.end() ? it->second : def;
    }
    // User and machine settings share one map, so a name set for one is seen by the other.
    int ReadMachineSetting(std::string_view name, int def) const override { return ReadUserSetting(name, def); }
    // Kinds of strip are set by bank of eight: bank 1 in the set covers paths 8 to 15.
    bool IsDawFader(int path) const override { return dawFaderBanks.count(path / 8) != 0; }
    bool IsDawChannel(int path) const override { return dawChannelBanks.count(path / 8) != 0; }
    bool IsPluginChannel(int path) const override { return plugins.count(path) != 0; }
    // One integer holds path and kind, which works for kinds 0 and 1 only: a kind of 2 on path 3
    // would read as kind 0 on path 4.
    bool IsGangedPathSet(int path, int kind) const override { return ganged.count(path * 2 + kind) != 0; }
    // The result names its own strip and query: 4 in a message means the plain select of strip 4,
    // and 172 the fader select of strip 72.
    int GetPathSelState(int path, bool faderSel) const override { return path + (faderSel ? 100 : 0); }
    int IsPathFlag40(int path) const override { return path % 2 == 0 ? 10 : 0; }
    // Same packing as the ganged set, with the section in the lowest bit.
    bool IsFaderTouched(int path, int section) const override { return touched.count(path * 2 + section) != 0; }
    std::uint16_t GetMasterFunctionBits() const override { return masterBits; }
    // The complement is an int after promotion, hence the cast back to 16 bits.
    void ClearMasterFunctionBits(std::uint16_t bits) override { masterBits = static_cast<std::uint16_t>(masterBits & ~bits); }
    // A bank without an entry gives 255, the value for no port.
    int MapChannelToBucket(int channel) const override { return bucket.count(channel / 8) ? bucket.at(channel / 8) : 255; }
    bool IsDawBridgeConnected() const override { return dawConnected; }
    // Only the attached bucket reads 0. With the initial -1 no bucket does, so nothing counts as
    // attached.
    std::uint8_t DawBucketByte(int b) const override { return b == attachedBucket ? 0 : 0xFF; }
    // A strip outside the array throws from at(), a negative one too since the cast makes it huge,
    // so a bad index ends the test instead of reading stray memory.
    const DawStripRecord& GetDawStrip(int strip) const override { return daw.at(static_cast<std::size_t>(strip)); }
    std::array<std::uint8_t, 10> GetDynPanelEntry(int strip) const override {
        std::array<std::uint8_t, 10> entry{};
        // Every byte is the strip number, so a panel message shows whose entry it carries: strip 9
        // gives ten nines.
        entry.fill(static_cast<std::uint8_t>(strip));
        return entry;
    }
    bool IsDynModeOne(int strip) const override { return strip % 8 == 1; }
    void ShowWindowTitle(std::string_view title) override { titles.emplace_back(title); }
    int FrontPanelBank() const override { return frontPanelBank; }
    // Keeps the posts in order, because the tests compare the sequence as well as the values.
    void PostFrontPanelUpdate(int code, int value) override { frontPanel.emplace_back(code, value); }

    // Held by pointer so that the const GetMixSetup can hand out a record that may be changed.
    std::unique_ptr<MixSetupRecord> mix;
    MdacEngineState state;
    int consoleType = 0;
    int firstDawFader = 8;
    int dawType = 0;
    bool directFader = false;
    bool newComputer = true;
    std::uint32_t serialDelay = 50;
    std::map<std::string, int> settings;
    std::set<int> dawFaderBanks;
    std::set<int> dawChannelBanks;
    std::set<int> plugins;
    std::set<int> ganged;
    std::set<int> touched;
    std::uint16_t masterBits = 0;
    std::map<int, int> bucket;
    bool dawConnected = false;
    int attachedBucket = -1;
    std::array<DawStripRecord, 76> daw{};
    std::vector<std::string> titles;
    int frontPanelBank = -1;
    std::vector<std::pair<int, int>> frontPanel;  // (code, value) as posted
};

// Every panel of a full desk on its own link: channel panels of banks 0-7 on links 0-7 by bank,
// the Master, Monitor and Keys panels on link 8.
CConsolePanelMap FullDesk() {
    CConsolePanelMap map;
    const auto add = [&map](int link, int id, int type) {
        // A panel is added as an eight-byte record with its id in the third byte and its type in
        // the fourth.
        map.AddFoundPanel(link, {8, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 0, 0, 0, 0});
    };
    // The six panels of a bank share one link, which the pacing tests rely on: a message to one of
    // them holds back the other five.
    for (int bank = 0; bank < 8; ++bank)
        for (int type : {enFaders, enChannelBP, enEQ, enDynamics, enMeters, enEq4Band}) add(bank, bank, type);
    add(8, 8, enRevAux);
    add(8, 8, enFaders);
    add(9, 9, enMonitor);
    add(10, 10, enKeyboard);
    return map;
}

// Owns the full chain for one test: clock, engine, panel map, link and the CMdacData under test.
// Make builds the object again for another desk size or after the engine has been replaced, Sent
// drains the link, and Refresh runs one kind until its marks are gone.
class MdacDataTest : public ::testing::Test {
protected:
    void SetUp() override { Make(64); }

    void Make(int channels) {
        // Destroys the old object before the new one is built; a plain assignment would have both
        // alive on the same link for a moment. The link's output and the clock are left as they
        // are.
        mdac.reset();
        mdac = std::make_unique<CMdacData>(&map, &link, engine, channels);
    }

    // The messages written since the last call, each without its length byte.
    std::vector<ByteVector> Sent() {
        // The output is a row of messages, each after a byte with its length, which does not count
        // itself: 2 A B 1 C becomes {A, B} and {C}. The bytes must end on a whole message, since
        // the length is used without a check against the end.
        std::vector<ByteVector> messages;
        std::size_t at = 0;
        while (at < link.output.size()) {
            const std::size_t length = link.output[at];
            messages.emplace_back(link.output.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                  link.output.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
            at += 1 + length;
        }
        // Without this the next call would return the same messages again.
        link.output.clear();
        return messages;
    }

    // Runs refresh steps until none of the marks of the kind are left; moves time past every
    // link's pace between rounds. Throws when the marks never go.
    std::vector<ByteVector> Refresh(int kind) {
        // The MDAC builder waits for four steps after the start.
        for (int i = 0; i < 4; ++i) mdac->RefreshPanels(22);
        // Drops whatever the four warm-up steps wrote, so the result holds messages of the wanted
        // kind alone. Kind 22 serves for the warm-up because it sends nothing itself.
        Sent();
        std::vector<ByteVector> all;
        for (int round = 0; round < 20; ++round) {
            mdac->RefreshPanels(kind);
            for (auto& m : Sent()) all.push_back(std::move(m));
            // One byte for each bank, so all zero means that no strip of the kind is left. A mark
            // in a bank that no step takes would keep the loop going to its last round.
            const auto& bytes = mdac->GetChangeBytes(kind);
            if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) return all;
            // Longer than the 20 ms pace, so a bank held back in one round can go out in the next.
            // The clock stands still in the round that finishes, and callers can compare times
            // with the last step.
            time.clock().advance(std::chrono::milliseconds(25));
        }
        // Records a failure but does not stop the test; the messages gathered so far are still
        // returned.
        ADD_FAILURE() << "kind " << kind << " keeps its marks";
        return all;
    }

    testkit::ScopedSuite suite;
    testkit::ManualTime time{1000};
    FakeMdacEngine engine;
    CConsolePanelMap map = FullDesk();
    testsupport::ScriptedLink link;
    // Declared last and so destroyed first, while the map, link and engine it was given still
    // exist.
    std::unique_ptr<CMdacData> mdac;
};

// Takes ints so that the tables need no casts; each is cut to its low eight bits.
ByteVector Msg(std::initializer_list<int> bytes) {
    ByteVector out;
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// --- marks --------------------------------------------------------------------------------------

TEST_F(MdacDataTest, MarksOnlyValidStripsAndKinds) {
    // With 48 channels, strips 48 to 63 do not exist, while the special strips 64 to 75 stay valid
    // on a desk of any size.
    Make(48);
    mdac->MarkChanged(3, 70);
    mdac->MarkChanged(3, 60);   // no such channel
    mdac->MarkChanged(3, 76);   // beyond the special strips
    mdac->MarkChanged(3, -1);
    mdac->MarkChanged(43, 5);   // no such kind
    mdac->MarkChanged(-1, 5);
    mdac->MarkBankChanged(43, 1);
    mdac->MarkBankChanged(5, 10);
    mdac->MarkAllChanged(99);
    EXPECT_TRUE(mdac->GetChangeSet(3).GetBit(70));
    EXPECT_FALSE(mdac->GetChangeSet(3).GetBit(60));
    EXPECT_FALSE(mdac->GetChangeSet(3).GetBit(76));
    for (int kind = 0; kind < CMdacData::kKinds; ++kind)
        if (kind != 3) {
            // Compares with 80 empty bits, ten banks of eight, to show that a refused mark did not
            // land on another kind.
            EXPECT_EQ(mdac->GetChangeSet(kind), ChannelBits(80)) << kind;
        }
    EXPECT_EQ(mdac->TakeBankChanges(43, 0, true), 0);
    EXPECT_EQ(mdac->TakeBankChanges(3, 10, true), 0);

    // A whole bank is marked as it stands, strips 76-79 included; all strips only where valid.
    mdac->MarkBankChanged(5, 9);
    // The last argument is false to look at the bits without taking them.
    EXPECT_EQ(mdac->TakeBankChanges(5, 9, false), 0xFF);
    mdac->MarkAllChanged(6);
    const auto& bytes = mdac->GetChangeBytes(6);
    // Banks 0 to 5 are the 48 channels, 6 and 7 are missing, bank 8 is whole, and bank 9 has only
    // strips 72 to 75, which is 0x0F.
    EXPECT_EQ(ByteVector(bytes.begin(), bytes.end()), Msg({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0x0F}));
}

TEST_F(MdacDataTest, ControlChangesMarkTheirKinds) {
    struct Case {
        int strip, section, control;
        std::vector<int> kinds;
    };
    // 0xFFFF as section or control stands for a whole group, and the strip limits which kinds
    // result: section 0xFFFF with control 0 marks 24 to 27 on strip 3 but only 26 on strip 66.
    // Combinations without a kind, such as section 2 with control 9, mark nothing.
    const Case cases[] = {
        {3, 0, 2, {17}},   {3, 1, 2, {21}},  {3, 2, 0, {24}},  {3, 2, 8, {33}},  {3, 3, 0, {23}},
        {3, 3, 5, {32}},   {66, 2, 1, {37}}, {66, 3, 8, {39}}, {66, 1, 2, {}},   {3, 4, 4, {}},
        {3, 0xFFFF, 0, {24, 25, 26, 27}},   {3, 3, 0xFFFF, {23, 28, 29, 30, 31, 32}},
        {66, 0xFFFF, 0, {26}},              {70, 2, 0xFFFF, {26, 27}},  {66, 3, 0xFFFF, {28, 30, 32}},
        {3, 1, 0xFFFF, {}},                 {3, 5, 1, {}},  {3, 2, 9, {}},
    };
    for (const Case& c : cases) {
        // A new object for each case, since marks would otherwise add up from one case to the
        // next.
        Make(64);
        mdac->MarkControlChanged(c.strip, c.section, c.control);
        std::vector<int> marked;
        // Goes through the kinds in rising order, so the expected lists must be sorted.
        for (int kind = 0; kind < CMdacData::kKinds; ++kind)
            if (mdac->GetChangeSet(kind).GetBit(c.strip)) marked.push_back(kind);
        EXPECT_EQ(marked, c.kinds) << c.strip << " " << c.section << " " << c.control;
    }
}

TEST_F(MdacDataTest, FaderLawInterpolatesBetweenBreakpoints) {
    struct Case {
        int position, column, value;
    };
    // Positions past either end take the end value: -9000 gives the same 0 as -8192, and 1000 the
    // same 4095 as 800. Between breakpoints the division drops the remainder: -5000 lies 3192 into
    // a segment 4992 wide that rises from 0 to 550, and 550 * 3192 / 4992 is 351.
    const Case cases[] = {{-8192, 16, 0},   {-9000, 16, 0},    {0, 16, 3246},  {-600, 16, 2389},
                          {1000, 16, 4095}, {800, 16, 4095},   {-8192, 6, 340}, {400, 17, 3604},
                          {-400, 8, 2586},  {-401, 8, 2585},   {0, 0, 0},       {-5000, 18, 0 + (550 - 0) * 3192 / 4992}};
    for (const Case& c : cases) EXPECT_EQ(CMdacData::InterpolateFaderLaw(c.position, c.column), c.value) << c.position;
}

TEST(ByteRingTest, HoldsEightItemsWithTheirBits) {
    CByteRing ring;
    // The first argument is the bit and the second the value. The bits go in from 7 down to 0, so
    // the later check that the first item is 1 shows that order of arrival counts, not bit number.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(ring.Push(7 - i, static_cast<std::uint8_t>(i + 1)));
    EXPECT_FALSE(ring.Push(0, 9));
    // Bit 8 is refused even by an empty ring, so this failure comes from the range and not from a
    // lack of room.
    EXPECT_FALSE(CByteRing().Push(8, 1));
    EXPECT_EQ(ring.GetCount(), 8);
    EXPECT_EQ(ring.GetMask(), 0xFF);
    EXPECT_EQ(ring.PeekFirst(), 1);
}

// --- pacing -------------------------------------------------------------------------------------

TEST_F(MdacDataTest, EachLinkTakesOneRefreshMessagePerPace) {
    // Asking is not free of effect: an answer of false also claims the link and starts its pace,
    // which is why the next call on the same link gives true.
    EXPECT_FALSE(mdac->IsLinkThrottled(0, enEQ));
    EXPECT_TRUE(mdac->IsLinkThrottled(0, enChannelBP));  // same link
    EXPECT_FALSE(mdac->IsLinkThrottled(1, enEQ));        // another link
    time.clock().advance(std::chrono::milliseconds(19));
    // A refusal does not start the pace anew. The link is refused at 19 ms and free at 20 ms,
    // counted from the call that claimed it.
    EXPECT_TRUE(mdac->IsLinkThrottled(0, enEQ));
    time.clock().advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(mdac->IsLinkThrottled(0, enEQ));
    // Never throttled: outside the grid, or no link.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(mdac->IsLinkThrottled(12, 0));
        EXPECT_FALSE(mdac->IsLinkThrottled(0, 15));
        EXPECT_FALSE(mdac->IsLinkThrottled(11, enTestJig));
    }
}

TEST_F(MdacDataTest, ASlowLinkIsPacedByTheSerialDelay) {
    testkit::ScopedSuite slowSuite;
    // Stored before Make, so that the new object is built with the link's rate already in the
    // registry.
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "BR:3", 38400);
    Make(64);
    EXPECT_FALSE(mdac->IsLinkThrottled(3, enEQ));
    // The 50 is the engine's SerialDelay, used for this link in place of the usual 20 ms.
    EXPECT_EQ(mdac->GetNextSendTime(3), time.now() + 50);
    // Changed without a new Make: the flag takes effect at the next claim of the link, which now
    // adds 20 ms.
    engine.newComputer = false;  // the embedded host's configuration paces every link alike
    time.clock().advance(std::chrono::milliseconds(50));
    EXPECT_FALSE(mdac->IsLinkThrottled(3, enEQ));
    EXPECT_EQ(mdac->GetNextSendTime(3), time.now() + 20);
}

TEST_F(MdacDataTest, PendingUpdatesGoOutOnceAndHoldTheNextRunBack) {
    // Everything is pending at the start; the first pass only takes the time.
    for (int u = 0; u < CMdacData::kPendingUpdates; ++u) EXPECT_TRUE(mdac->IsPending(u)) << u;
    EXPECT_FALSE(mdac->ServiceDirectFaderControl());
    Sent();
    // Clears the updates pending from the start, so that only the five set below can write
    // messages.
    for (int u = 0; u < CMdacData::kPendingUpdates; ++u) mdac->ClearPending(u);
    // Five messages: the levels, the switches, the two-track switches, lock CRM, talkback enable.
    for (int u : {kUpdateLevels, kUpdateSwitches, kUpdateTwoTrackSwitches, kUpdateLockCrm, kUpdateTalkbackEnable})
        mdac->SetPending(u);
    // Bytes 19 and 42 are the first and last of the 24 level bytes, so the message shows that the
    // copied range is right at both ends.
    engine.mix->commandsBlock.bytes[19] = 0x55;
    engine.mix->commandsBlock.bytes[42] = 0x66;
    engine.settings["LockCRM_Settings"] = 1;
    time.clock().advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(mdac->ServiceDirectFaderControl());
    // Counted from the time of the pass that sent the messages, not from when the updates were
    // set.
    EXPECT_EQ(mdac->GetNextUpdateTime(), time.now() + 500);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 5u);
    // After the leading 0 and the message code come the panel id, its type, the command and the
    // number of data bytes, here 24.
    ByteVector levels = Msg({0, 0x0E, 9, 7, 1, 24});
    for (int i = 0; i < 24; ++i) levels.push_back(i == 0 ? 0x55 : i == 23 ? 0x66 : 0);
    EXPECT_EQ(sent[0], levels);
    EXPECT_EQ(sent[3], Msg({0, 0x0D, 9, 7, 31, 1, 1}));
    // Nothing is sent again; a new mark waits for the 500 ms.
    mdac->SetPending(kUpdateLockCrm);
    time.clock().advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(mdac->ServiceDirectFaderControl());
    EXPECT_TRUE(Sent().empty());
    time.clock().advance(std::chrono::milliseconds(2));
    EXPECT_TRUE(mdac->ServiceDirectFaderControl());
    EXPECT_EQ(Sent(), std::vector<ByteVector>{Msg({0, 0x0D, 9, 7, 31, 1, 1})});
}

// Runs each pending update by itself and compares everything it writes. An update may give no
// message, one, or one for each of several panels, and its mark must be gone in every case.
TEST_F(MdacDataTest, PendingUpdatesTable) {
    struct Case {
        int update;
        std::function<void(FakeMdacEngine&)> setup;
        std::vector<ByteVector> sent;
    };
    // Data bytes follow their count: for the flags update, 3 is followed by 0, 4, 0 with the 4
    // from byte 17. For external talkback, CUE2 and TB together give 6, but TBALL gives 8 although
    // TB is set too. Update 13 writes nothing and is still cleared.
    const Case cases[] = {
        {kUpdateFlags, [](FakeMdacEngine& e) { e.mix->commandsBlock.bytes[17] = 4; }, {Msg({0, 0x0E, 9, 7, 0, 3, 0, 4, 0})}},
        {kUpdateSwitches, [](FakeMdacEngine& e) { e.mix->commandsBlock.bytes[15] = 2; },
         {Msg({0, 0x0E, 9, 7, 2, 8, 0, 0, 0, 0, 0, 0, 0, 2})}},
        {kUpdateSelectors, [](FakeMdacEngine& e) { e.mix->commandsBlock.bytes[1] = 3; e.mix->commandsBlock.bytes[5] = 1; },
         {Msg({0, 0x0D, 8, 6, 2, 1, 2}), Msg({0, 0x0D, 9, 7, 2, 1, 2})}},
        {kUpdateTwoTrackLevels, [](FakeMdacEngine& e) { e.mix->monitorMessage16 = {9, 1, 2, 3, 4, 5, 6, 7, 8, 9}; },
         {Msg({0, 0x0E, 9, 7, 13, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9})}},
        {kUpdateAutoTalkback, [](FakeMdacEngine& e) { e.settings["AutoTB_Settings"] = 2; }, {Msg({0, 0x0D, 9, 7, 24, 2, 1, 0})}},
        {kUpdateDLine, [](FakeMdacEngine& e) { e.settings["DLine_Settings"] = 1; },
         {Msg({0, 0x0D, 0, 1, 33, 1, 1}), Msg({0, 0x0D, 1, 1, 33, 1, 1})}},
        {kUpdateExternalTalkback, [](FakeMdacEngine& e) { e.settings["ExtTB_CUE2"] = 1; e.settings["ExtTB_TB"] = 1; },
         {Msg({0, 0x0D, 9, 7, 50, 1, 6})}},
        {kUpdateExternalTalkback, [](FakeMdacEngine& e) { e.settings["ExtTB_TBALL"] = 1; e.settings["ExtTB_TB"] = 1; },
         {Msg({0, 0x0D, 9, 7, 50, 1, 8})}},
        {kUpdateRevAux, [](FakeMdacEngine& e) { e.state.revAuxBuffer[1] = 0x04; e.state.revAuxLength = 2; },
         {Msg({0, 0x0D, 8, 6, 0, 2, 0, 4}), Msg({0, 0x0D, 8, 6, 4, 1, 1})}},
        {13, [](FakeMdacEngine&) {}, {}},
    };
    // The direct-fader state: each strip of a DAW bank by its current level byte, every bank with DAW-all.
    const auto directFader = [](FakeMdacEngine& e) {
        // Bank 1 is the DAW bank, so strips 8 to 15 are bits 0 to 7. A strip is taken when its
        // current level byte is not above 0, and levelSelect says which of the two bytes is
        // current.
        e.directFader = true;
        e.dawChannelBanks = {1};
        e.state.levelBytes[10][0] = 5;   // above 0: not taken
        e.state.levelBytes[11][1] = 3;   // the second byte, but the first is current
        e.state.levelSelect[12] = 1;
        e.state.levelBytes[12][1] = 7;   // the second byte is current
        e.state.levelBytes[13][0] = -4;  // below 0: taken
    };
    const auto direct = [](int bank, std::uint8_t bits, std::uint8_t on) {
        return Msg({0, 0x0D, static_cast<std::uint8_t>(bank), 1, 56, 2, bits, on});
    };
    // 0xEB is 0xFF without bit 2 (strip 10, level 5) and bit 4 (strip 12, second byte 7). Strips
    // 11 and 13 stay in, as do the strips left at 0.
    std::vector<ByteVector> dawBank{direct(0, 0, 0), direct(1, 0xEB, 1)};
    // With DAW-all the other banks send all eight bits, but bank 1 still goes by its levels and
    // keeps 0xEB.
    std::vector<ByteVector> everyBank{direct(0, 0xFF, 1), direct(1, 0xEB, 1)};
    for (int bank = 2; bank < 8; ++bank) {
        dawBank.push_back(direct(bank, 0, 0));
        everyBank.push_back(direct(bank, 0xFF, 1));
    }
    // With direct fader control off, every bank gets zeros even though bank 1 is still a DAW bank.
    // All eight banks get a message although the desk is made with 16 channels.
    const Case directCases[] = {
        {kUpdateDirectFader, directFader, dawBank},
        {kUpdateDirectFader, [&](FakeMdacEngine& e) { directFader(e); e.state.dawAll = 1; }, everyBank},
        {kUpdateDirectFader, [&](FakeMdacEngine& e) { directFader(e); e.directFader = false; },
         std::vector<ByteVector>{direct(0, 0, 0), direct(1, 0, 0), direct(2, 0, 0), direct(3, 0, 0), direct(4, 0, 0),
                                 direct(5, 0, 0), direct(6, 0, 0), direct(7, 0, 0)}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(directCases), std::end(directCases));
    for (const Case& c : all) {
        // The engine is replaced before Make and set up after it, so the object starts from a
        // plain engine and each case then changes only its own state.
        engine = FakeMdacEngine();
        Make(16);
        c.setup(engine);
        for (int u = 0; u < CMdacData::kPendingUpdates; ++u) mdac->ClearPending(u);
        mdac->SetPending(c.update);
        int count = 0;
        mdac->SendPendingUpdates(count);
        EXPECT_EQ(Sent(), c.sent) << "update " << c.update;
        // Also holds for a case that sends nothing, so an update without a message cannot stay
        // pending and be tried forever.
        EXPECT_FALSE(mdac->IsPending(c.update));
    }
}

TEST_F(MdacDataTest, TheRoutingUpdateShowsTheExternalMonitorGroupAndTitlesTheWindow) {
    // Works on the engine's own record, so the changes made through it are what the routing update
    // reads.
    CExtMonSources sources(engine.mix->extMonRecord);
    sources.Toggle(19);        // show
    sources.SetSource(12, 1);  // group 1's second source
    engine.mix->extMonRecord[24] = 1;
    for (int u = 0; u < CMdacData::kPendingUpdates; ++u) mdac->ClearPending(u);
    mdac->SetPending(kUpdateRouting);
    int count = 0;
    mdac->SendPendingUpdates(count);
    EXPECT_EQ(Sent(), std::vector<ByteVector>{Msg({0, 0x0E, 9, 7, 5, 2, 0x02, 0})});
    EXPECT_EQ(engine.titles, std::vector<std::string>{"0"});
    // Counts the message sent; showing the window title does not add to it.
    EXPECT_EQ(count, 1);
}

// --- change marks to panel messages -------------------------------------------------------------

struct KindCase {
    const char* name;
    int kind;
    // Strips to mark; the message may cover more than these, since some kinds send the state of
    // the whole bank.
    std::vector<int> strips;
    // Runs after the object is made and before the strips are marked.
    std::function<void(FakeMdacEngine&)> setup;
    std::vector<ByteVector> sent;
};

TEST_F(MdacDataTest, ChangeMarksBecomeThePanelMessagesOfTheirKind) {
    // Writes one raw state byte of a DAW strip. By the cases below, 0 is the mute, 1 record arm, 3
    // the solo, 4 and 5 the fader position with its low byte first, and 6 and 7 the meters.
    const auto daw = [](FakeMdacEngine& e, int strip, int index, int value) {
        e.daw[static_cast<std::size_t>(strip)].state[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
    };
    // The byte after the panel address or command is often a mask with bit 0 for the bank's first
    // strip, followed by the values of those strips. HUI meter values double up to 22, so 11 and
    // 12 both give 22 and 3 gives 6, while on the Mackie Control 14 gives 22 and 15 gives 0. In
    // the routing levels row the selection bit makes strip 1 send its third byte in place of its
    // first: 7, 6.
    const KindCase cases[] = {
        {"DAW fader positions through the law, the held fader left out", 0, {0, 1, 2},
         [&](FakeMdacEngine& e) {
             e.dawFaderBanks = {0};
             // 3246 is 0x0CAE and goes out low byte first as 0xAE, 0x0C. The mask 0x05 names
             // strips 0 and 2.
             daw(e, 0, 4, 0);  // 0 -> 3246
             daw(e, 2, 4, 0x00);
             // Together with the low byte 0 this is 0xE000, which is -8192 as a signed 16-bit
             // number.
             daw(e, 2, 5, 0xE0);  // -8192 -> 0
             // Path 1 in section 0, packed as IsFaderTouched expects. Its mark is used up even
             // though its position is not sent.
             e.touched = {1 * 2};
         },
         {Msg({0, 0x02, 0, 0, 0x05, 2, 0xAE, 0x0C, 0, 0})}},
        {"mute states outside a DAW bank: nothing", 1, {3},
         [&](FakeMdacEngine& e) { e.dawChannelBanks = {1}; daw(e, 8, 0, 1); daw(e, 11, 0, 1); },
         {}},
        {"V-pot rings", 2, {0, 1},
         [&](FakeMdacEngine& e) { e.dawFaderBanks = {0}; e.bucket[0] = 0; daw(e, 0, 8, 11); daw(e, 1, 8, 0); daw(e, 1, 9, 2); },
         {Msg({0, 0x0D, 0, 1, 27, 10, 25, 1, 1, 1, 1, 1, 1, 1, 0x03, 2})}},
        {"HUI meters", 5, {0, 1},
         [&](FakeMdacEngine& e) { e.dawFaderBanks = {0}; daw(e, 0, 6, 11); daw(e, 0, 7, 3); daw(e, 1, 6, 12); },
         {Msg({0, 0x0D, 0, 4, 32, 17, 0x03, 22, 22, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0})}},
        {"Mackie Control meters", 5, {0, 1},
         [&](FakeMdacEngine& e) { e.dawType = 1; e.dawFaderBanks = {0}; daw(e, 0, 6, 14); daw(e, 1, 6, 15); },
         {Msg({0, 0x0D, 0, 4, 32, 17, 0x03, 22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
        {"routing, four bytes and two", 7, {9},
         [](FakeMdacEngine& e) { e.mix->routing[9] = {1, 2, 3, 4}; },
         {Msg({0, 0x0F, 1, 1, 0x02, 1, 2, 3, 4}), Msg({0, 0x0F, 1, 4, 0x02, 1, 2})}},
        {"routing levels by the selection bit", 8, {0, 1},
         [](FakeMdacEngine& e) { e.mix->routing[0] = {1, 2, 3, 4}; e.mix->routing[1] = {5, 6, 7, 8}; e.state.routingSelect[0] = 0x02; },
         {Msg({0, 0x0F, 0, 4, 0x03, 1, 2, 7, 6})}},
        {"master functions, and bank 8 only while bit 12 is set", 9, {0, 64},
         [](FakeMdacEngine& e) { e.masterBits = 0x0102; },
         {Msg({0, 0x10, 0, 1, 0x01, 2, 1})}},
        {"EQ: two strips and the flag command", 10, {3, 5},
         [](FakeMdacEngine& e) {
             // Values are brought into a byte: -5 goes out as 0 and 300 as 255.
             e.mix->eqValues[3] = {-5, 300, 7, 0x1FF, 1, 2, 3};
             e.mix->eqValues[5] = {1, 2, 3, 4, 5, 6, 7};
             // Strip 4 is not marked, yet its flag goes out as 0x10, because the flag command
             // carries the flags of the whole bank beside the mask 0x28 of marked strips.
             e.mix->eqFlags[4] = 1;
         },
         {Msg({0, 0x12, 0, 2, 0x28, 0, 255, 7, 0xFF, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7}), Msg({0, 0x0D, 0, 1, 22, 2, 0x28, 0x10})}},
        {"dynamics with the mode and flag commands", 12, {9},
         [](FakeMdacEngine&) {},
         {Msg({0, 0x1B, 1, 3, 0x02, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}), Msg({0, 0x0D, 1, 1, 19, 1, 0x02}),
          Msg({0, 0x0D, 1, 1, 23, 2, 0x02, 0})}},
        {"gang lamps of the bank, on the keyboard for bank 8", 13, {65},
         [](FakeMdacEngine& e) { e.ganged = {64 * 2 + 1, 66 * 2}; },
         {Msg({0, 0x0D, 10, 8, 17, 1, 0x05})}},
        {"routing-hardware check", 14, {17}, [](FakeMdacEngine&) {}, {Msg({0, 0x0D, 2, 1, 28, 0})}},
        {"options check", 15, {17},
         [](FakeMdacEngine& e) { e.state.optionsRequest[2] = 0x0F; e.state.optionsPresent[2] = 0x30; },
         {Msg({0, 0x0D, 2, 1, 57, 2, 0x0F, 0x30})}},
        {"solo states, the monitor path on button 8", 16, {0, 1},
         [&](FakeMdacEngine& e) { daw(e, 0, 3, 1); e.state.monitorPath[1] = 1; },
         {Msg({0, 0x1E, 0, 1, 0, 0x01, 1}), Msg({0, 0x1E, 0, 1, 8, 0x02, 0})}},
        {"cut lamps of plug-in strips", 17, {2, 3},
         [](FakeMdacEngine& e) { e.plugins = {2, 3}; e.mix->mixValues[2][0][2] = 1; e.mix->mixValues[3][0][2] = 0; },
         {Msg({0, 0x1E, 0, 1, 1, 0x0C, 13, 14})}},
        {"cut lamps of a DAW bank", 17, {2},
         [](FakeMdacEngine& e) { e.plugins = {2}; e.dawFaderBanks = {0}; e.mix->mixValues[2][0][2] = 0; },
         {Msg({0, 0x1E, 0, 1, 1, 0x04, 20})}},
        {"the monitor's cut lamp of strip 72", 17, {72},
         [](FakeMdacEngine& e) { e.plugins = {72}; e.mix->mixValues[72][0][2] = 0; },
         {Msg({0, 0x1E, 9, 7, 1, 0x01, 14})}},
        {"select lamps", 18, {4}, [](FakeMdacEngine&) {}, {Msg({0, 0x1E, 0, 1, 3, 0x10, 4})}},
        {"fader select of strip 72", 19, {72}, [](FakeMdacEngine&) {}, {Msg({0, 0x0D, 8, 0, 43, 2, 5, 172})}},
        {"button 6 of the faders", 20, {8, 9}, [](FakeMdacEngine&) {}, {Msg({0, 0x1E, 1, 0, 6, 0x03, 10, 0})}},
        {"kind 22 sends nothing", 22, {1}, [](FakeMdacEngine&) {}, {}},
        {"the four-way selector", 23, {1, 2},
         [](FakeMdacEngine& e) { e.plugins = {1}; e.mix->mixValues[1][3][0] = 2; },
         {Msg({0, 0x1E, 0, 1, 9, 0x02, 17})}},
        {"DAW-mode lamps, also for strips off the plug-in", 33, {1, 2},
         [](FakeMdacEngine&) {},
         {Msg({0, 0x1E, 0, 1, 20, 0x06, 13, 13})}},
        {"a special strip's switch", 37, {66},
         [](FakeMdacEngine& e) { e.plugins = {66}; e.mix->mixValues[66][2][1] = 5; },
         {Msg({0, 0x1E, 8, 6, 24, 0x04, 14})}},
        {"DAW lamps on console type 1 only", 40, {0},
         [](FakeMdacEngine& e) { e.plugins = {3}; },
         {}},
        {"record-arm lamps on console type 1", 41, {0},
         [&](FakeMdacEngine& e) { e.consoleType = 1; e.dawFaderBanks = {0}; daw(e, 2, 1, 1); },
         {Msg({0, 0x1E, 0, 0, 6, 0xFF, 0, 0, 1, 0, 0, 0, 0, 0})}},
        {"DAW channel lamps on console type 1", 42, {8, 9},
         [](FakeMdacEngine& e) { e.consoleType = 1; e.dawChannelBanks = {1}; },
         {Msg({0, 0x1E, 1, 0, 30, 0x03, 4, 4})}},
    };
    for (const KindCase& c : cases) {
        engine = FakeMdacEngine();
        Make(64);
        c.setup(engine);
        for (int strip : c.strips) mdac->MarkChanged(c.kind, strip);
        // Refresh returns only once the marks are gone, so a case that expects no messages also
        // shows that its marks were taken.
        EXPECT_EQ(Refresh(c.kind), c.sent) << c.name;
    }
}

TEST_F(MdacDataTest, MuteStatesDecideEachStripByItselfDuringASolo) {
    engine.dawChannelBanks = {0};
    // State byte 0 is the mute. Strips 1 and 3 differ only in that strip 3 is in the solo, set up
    // before the first refresh while anySolo is still 0.
    engine.daw[1].state[0] = 1;  // muted, outside the solo
    engine.daw[3].state[0] = 1;  // muted, soloed
    engine.state.anySolo = 1;
    engine.state.soloBits.SetBit(3, true);
    // Without a solo every strip gets its state.
    engine.state.anySolo = 0;
    // One mark is enough for the whole bank: the message has the mask 0xFF and eight states.
    mdac->MarkChanged(1, 0);
    EXPECT_EQ(Refresh(1), std::vector<ByteVector>{Msg({0, 0x1E, 0, 1, 1, 0xFF, 0, 1, 0, 1, 0, 0, 0, 0})});
    // With the solo: strip 0 (clear, outside) gets none, yet the strips after it are decided.
    engine.state.anySolo = 1;
    // The mask 0x60 is made of strip 5, sent because it is newly muted, and strip 6, sent because
    // of its resend bit although its state is still clear. Strips 1 and 3 were already sent as
    // muted and are left out.
    engine.daw[5].state[0] = 1;  // newly muted, outside the solo
    engine.state.resendBits.SetBit(6, true);
    engine.state.soloBits.SetBit(6, true);
    mdac->MarkChanged(1, 0);
    EXPECT_EQ(Refresh(1), std::vector<ByteVector>{Msg({0, 0x1E, 0, 1, 1, 0x60, 1, 0})});
    // The solo ends: the strips held back are marked again and go out with every strip.
    mdac->MarkChanged(16, 3);
    mdac->MarkChanged(16, 6);
    Refresh(16);
    EXPECT_EQ(engine.state.anySolo, 0);
    // The comparison with the current time works because Refresh does not advance the clock after
    // its final step.
    EXPECT_EQ(engine.state.dawMutesTimer, time.now() + 50);
    // Nobody marked kind 1 here; the end of the solo did. Passing false leaves the bits for the
    // refresh that follows.
    EXPECT_NE(mdac->TakeBankChanges(1, 0, false), 0);
    EXPECT_EQ(Refresh(1), std::vector<ByteVector>{Msg({0, 0x1E, 0, 1, 1, 0xFF, 0, 1, 0, 1, 0, 1, 0, 0})});
}

// The engineering front panel shows its bank as the panels do: the faders as codes 68-75, the
// mute lamps and the path lamps as codes 20-27, one for each strip of the bank.
TEST_F(MdacDataTest, TheFrontPanelsBankShowsItsFadersAndMuteLamps) {
    engine.frontPanelBank = 0;
    engine.dawChannelBanks = {0};
    // Uses a position inside the law, so the post must carry the converted value of column 16 and
    // not the raw 1500. Strip 2 gives code 68 + 2 = 70.
    engine.daw[2].SetFaderPosition(1500);
    engine.daw[5].state[0] = 1;  // muted
    mdac->MarkChanged(0, 2);
    Refresh(0);
    EXPECT_EQ(engine.frontPanel, (std::vector<std::pair<int, int>>{{70, CMdacData::InterpolateFaderLaw(1500, 16)}}));

    engine.frontPanel.clear();
    mdac->MarkChanged(1, 0);
    Refresh(1);
    EXPECT_EQ(engine.frontPanel, (std::vector<std::pair<int, int>>{
                                     {20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}, {25, 1}, {26, 0}, {27, 0}}));

    engine.frontPanel.clear();
    // The bank must stop being a DAW bank for strip 3 to count as a plug-in strip with a path
    // lamp; its code is 20 + 3 = 23.
    engine.dawChannelBanks.clear();
    engine.plugins = {3};
    mdac->MarkChanged(17, 3);
    Refresh(17);
    EXPECT_EQ(engine.frontPanel, (std::vector<std::pair<int, int>>{{23, 13}})) << "a plug-in strip's path lamp";

    // Another bank than the front panel's posts nothing.
    engine.frontPanel.clear();
    engine.dawChannelBanks = {1};
    // Strip 8 is in bank 1, so its panel is refreshed, but the front panel is on bank 0.
    mdac->MarkChanged(1, 8);
    Refresh(1);
    EXPECT_TRUE(engine.frontPanel.empty());
}

// Marks six strips for two kinds whose messages hold fewer entries, four for kind 11 and five for
// kind 12. The strips that do not fit must keep their marks and go out in the next pass, with none
// lost or sent twice.
TEST_F(MdacDataTest, ListsThatOverflowGoOutInALaterPass) {
    for (int s = 0; s < 6; ++s) {
        mdac->MarkChanged(11, s);
        mdac->MarkChanged(12, 8 + s);
    }
    const auto eq4 = Refresh(11);
    ASSERT_EQ(eq4.size(), 4u);  // four entries, the flag command, then the other two
    EXPECT_EQ(eq4[0][4], 0x0F);
    // Five bytes of header, then 12 for each entry, or 10 for dynamics. The first mask 0x0F covers
    // strips 0 to 3 and the later 0x30 strips 4 and 5.
    EXPECT_EQ(eq4[0].size(), 5u + 4 * 12);
    EXPECT_EQ(eq4[2][4], 0x30);
    EXPECT_EQ(eq4[2].size(), 5u + 2 * 12);
    const auto dyn = Refresh(12);
    EXPECT_EQ(dyn[0][4], 0x1F);
    EXPECT_EQ(dyn[0].size(), 5u + 5 * 10);
    // Searched by message code, because the mode and flag commands of the first pass lie between
    // the two dynamics messages.
    const auto second = std::find_if(dyn.begin() + 1, dyn.end(), [](const ByteVector& m) { return m[1] == 0x1B; });
    ASSERT_NE(second, dyn.end());
    // Bit 5 alone: strip 13, the sixth one marked in bank 1.
    EXPECT_EQ((*second)[4], 0x20);
}

TEST_F(MdacDataTest, StripNamesOfEachKindOfBank) {
    // Stored names have eight characters but the message has room for four for each strip, 32 in
    // all. Strips without a name of their own show as Ch and their number.
    std::copy_n("Kick    ", 8, engine.mix->channelNames[0].begin());
    engine.plugins = {0};
    mdac->MarkChanged(6, 0);
    auto sent = Refresh(6);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::string(sent[0].begin() + 4, sent[0].end()), "KickCh 2Ch 3Ch 4Ch 5Ch 6Ch 7Ch 8");
    EXPECT_EQ(ByteVector(sent[0].begin(), sent[0].begin() + 4), Msg({0, 0x0B, 0, 0}));

    engine.mix->eightTrackGroupsSuspend = 1;
    mdac->MarkChanged(6, 64);
    sent = Refresh(6);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ByteVector(sent[0].begin(), sent[0].begin() + 4), Msg({0, 0x0B, 10, 8}));
    EXPECT_EQ(std::string(sent[0].begin() + 4, sent[0].end()), "8T1 8T2 8T3 8T4 8T5 8T6 8T7 8T8 ");

    engine.dawFaderBanks = {1, 2};
    // Buckets count from 0 and the text from 1, so bucket 2 reads Port #3. Bank 2 has no bucket
    // and gets a question mark.
    engine.bucket[1] = 2;
    mdac->MarkChanged(6, 8);
    mdac->MarkChanged(6, 16);
    sent = Refresh(6);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::string(sent[0].begin() + 4, sent[0].end()), "Waiting for DAW.....    Port #3 ");
    EXPECT_EQ(std::string(sent[1].begin() + 4, sent[1].end()), "Waiting for DAW.....    Port #? ");

    engine.dawConnected = true;
    // Matches the bucket of bank 1, so this bank now shows the names from the DAW instead of the
    // waiting text.
    engine.attachedBucket = 2;
    const std::u16string name = u"Vocals";
    std::copy(name.begin(), name.end(), engine.daw[9].name.begin());
    mdac->MarkChanged(6, 9);
    sent = Refresh(6);
    ASSERT_EQ(sent.size(), 1u);
    // Four bytes of header and four for strip 8 come first, so strip 9 starts at 8. Its name is
    // cut to four characters.
    EXPECT_EQ(std::string(sent[0].begin() + 8, sent[0].begin() + 12), "Voca");
}

TEST_F(MdacDataTest, AThrottledLinkHoldsItsBankAndTheKindsOtherBanksWait) {
    mdac->MarkChanged(10, 1);   // bank 0, link 0
    mdac->MarkChanged(10, 9);   // bank 1, link 1
    for (int i = 0; i < 4; ++i) mdac->RefreshPanels(22);
    // The call itself claims link 0, as a message just sent would, so the step below finds it busy
    // while link 1 is free.
    ASSERT_FALSE(mdac->IsLinkThrottled(0, enEQ));  // link 0 just had its message
    mdac->RefreshPanels(10);
    // Bank 1 went out; bank 0 kept its change byte and the cursor stays before it.
    auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0][2], 1);
    // 0x02 is strip 1, still marked: a busy link delays a change but does not lose it.
    EXPECT_EQ(mdac->TakeBankChanges(10, 0, false), 0x02);
    // The pace of link 0 ends exactly here, and the second step can send bank 0.
    time.clock().advance(std::chrono::milliseconds(20));
    mdac->RefreshPanels(10);
    sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0][2], 0);
    EXPECT_EQ(mdac->TakeBankChanges(10, 0, false), 0);

    // Strip names do not hold the cursor: the step goes on with the next bank.
    mdac->MarkChanged(6, 0);
    mdac->MarkChanged(6, 8);
    time.clock().advance(std::chrono::milliseconds(20));
    ASSERT_FALSE(mdac->IsLinkThrottled(0, enFaders));
    mdac->RefreshPanels(6);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 1);
    // The banks run in a circle of ten, so 9 is the place just before bank 0, where a held cursor
    // would wait.
    EXPECT_NE(mdac->GetBankCursor(6), 9);
    EXPECT_EQ(mdac->TakeBankChanges(6, 0, false), 0x01);
}

// Fader kinds hold back for the first four steps after construction. Marks made in that time must
// survive, and a step of kind 3 then serves the bank's marks of kind 4 as well.
TEST_F(MdacDataTest, MdacDataWaitsForFourStepsThenSendsTheBanksFaders) {
    mdac->MarkChanged(3, 2);
    mdac->MarkChanged(4, 2);
    mdac->RefreshPanels(3);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(mdac->TakeBankChanges(3, 0, false), 0x04);
    EXPECT_EQ(mdac->TakeBankChanges(4, 0, false), 0x04);
    // Any kind counts towards the four steps; with the one above these three complete them.
    for (int i = 0; i < 3; ++i) mdac->RefreshPanels(22);
    // Fader assigned (byte 0): the fader panel takes the level set 0 by column 16, the channel
    // panel's small fader the level set 1 by column 6.
    engine.mix->mixValues[2][0][0] = 0;
    engine.mix->mixValues[2][1][0] = -8192;
    mdac->RefreshPanels(3);
    // -8192 in column 6 is 340, or 0x0154, and 0 in column 16 is 3246, or 0x0CAE, both sent low
    // byte first.
    EXPECT_EQ(Sent(), (std::vector<ByteVector>{Msg({0, 0x02, 0, 1, 0x04, 1, 0x54, 0x01}),
                                              Msg({0, 0x02, 0, 0, 0x04, 2, 0xAE, 0x0C})}));
    // Only kind 3 was refreshed, yet the mark of kind 4 is gone: its level went out with the same
    // step.
    EXPECT_EQ(mdac->TakeBankChanges(4, 0, false), 0);
}

TEST_F(MdacDataTest, TheMixFaderOnBankNineIsRefreshed) {
    // Position 400 gives 3604 in column 17, which is 0x0E14 and goes out as 0x14, 0x0E.
    engine.mix->mixValues[72][0][0] = 400;
    mdac->MarkChanged(3, 72);
    const auto sent = Refresh(3);
    // Column 17 at +5 dB: 3604.
    EXPECT_EQ(sent, std::vector<ByteVector>{Msg({0, 0x0D, 8, 0, 25, 2, 0x14, 0x0E})});
}

TEST_F(MdacDataTest, ASmallDeskSkipsTheMissingBanksButNotTheSpecialOnes) {
    Make(16);
    // MarkBankChanged does not look at the desk size, so bank 3 gets its marks on a desk that has
    // only banks 0 and 1.
    mdac->MarkBankChanged(14, 3);
    mdac->MarkChanged(18, 64);
    mdac->MarkChanged(18, 1);
    mdac->RefreshPanels(14);
    mdac->RefreshPanels(18);
    // The cursor starts at bank 0, so the step begins with bank 1: bank 8 comes first.
    EXPECT_EQ(Sent(), (std::vector<ByteVector>{Msg({0, 0x1E, 8, 1, 3, 0x01, 64}), Msg({0, 0x1E, 0, 1, 3, 0x02, 1})}));
    EXPECT_EQ(mdac->TakeBankChanges(14, 3, false), 0xFF);  // never taken
}

// Marks in banks no step takes (bank 9 of a kind that does not refresh it, channel banks beyond
// the desk) are kept, send nothing and move no cursor, pass after pass; a real mark beside them
// still goes out at the next pass.
TEST_F(MdacDataTest, MarksNoStepTakesStayAndLeaveThePassesIdle) {
    Make(16);
    // The first passes send the pending updates of the start.
    for (int pass = 0; pass < 2; ++pass) {
        time.clock().advance(std::chrono::milliseconds(1));
        mdac->ServiceDirectFaderControl();
    }
    Sent();
    mdac->MarkBankChanged(14, 3);
    // Strip 73 is bit 1 of bank 9, hence the 0x02 expected below.
    mdac->MarkChanged(0, 73);
    for (int pass = 0; pass < 3; ++pass) {
        time.clock().advance(std::chrono::milliseconds(25));
        const int before = mdac->GetRefreshCount();
        mdac->ServiceDirectFaderControl();
        // Every kind still gets its step in each pass; the marks that stay behind neither shorten
        // the pass nor add steps to it.
        EXPECT_EQ(mdac->GetRefreshCount() - before, 43);
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(mdac->GetChangeBytes(14)[3], 0xFF);
    EXPECT_EQ(mdac->GetChangeBytes(0)[9], 0x02);
    // A cursor that moved for these marks would change which bank a later step begins with.
    for (int kind = 0; kind < CMdacData::kKinds; ++kind) EXPECT_EQ(mdac->GetBankCursor(kind), 0) << kind;
    EXPECT_EQ(mdac->GetRefreshIndex(), 0);

    mdac->MarkChanged(18, 1);
    time.clock().advance(std::chrono::milliseconds(25));
    mdac->ServiceDirectFaderControl();
    EXPECT_EQ(Sent(), std::vector<ByteVector>{Msg({0, 0x1E, 0, 1, 3, 0x02, 1})});
    EXPECT_EQ(mdac->GetChangeBytes(14)[3], 0xFF);
}

TEST_F(MdacDataTest, TheRefreshGoesOnAcrossTheTickCountsWrap) {
    // The clock starts 30 ms before the 32-bit count runs over, and Make follows so that the new
    // object takes its times from it. Two steps of 25 ms pass the limit, so most of the ten passes
    // run beyond it.
    testkit::ManualTime late{(std::uint64_t{1} << 32) - 30};
    Make(64);
    std::uint64_t sentBanks = 0;
    for (int pass = 0; pass < 10; ++pass) {
        mdac->MarkChanged(14, 8 * (pass % 8));
        mdac->ServiceDirectFaderControl();
        sentBanks += Sent().size();
        late.clock().advance(std::chrono::milliseconds(25));
    }
    EXPECT_GT(late.now(), std::uint64_t{1} << 32);
    // A lower bound only, because the pending updates of the start are counted along with the
    // refresh messages.
    EXPECT_GE(sentBanks, 10u);
    EXPECT_EQ(mdac->TakeBankChanges(14, 1, false), 0);
}

TEST_F(MdacDataTest, TheSlowRefreshPacesItsStepsWithoutHoldingTheLoop) {
    const std::uint64_t start = time.now();
    mdac->MarkEverythingChanged();
    EXPECT_TRUE(mdac->IsSlowRefresh());
    EXPECT_EQ(mdac->GetLargeCommsDelay(), 40);
    for (int u = 0; u < CMdacData::kPendingUpdates; ++u) EXPECT_TRUE(mdac->IsPending(u));
    time.clock().advance(std::chrono::milliseconds(1));
    int steps = 0;
    // Each pass returns at once; a step runs every 40 ms until every kind has had one and the
    // pending updates have gone out after them.
    for (int pass = 0; pass < 1000 && mdac->IsSlowRefresh(); ++pass) {
        const int before = mdac->GetRefreshCount();
        const std::uint64_t t = time.now();
        mdac->ServiceDirectFaderControl();
        // The pass must not wait for the 40 ms itself; only the test moves the clock.
        EXPECT_EQ(time.now(), t);
        EXPECT_LE(mdac->GetRefreshCount() - before, 1);
        steps += mdac->GetRefreshCount() - before;
        time.clock().advance(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(mdac->IsSlowRefresh());
    // At least one step for each of the 43 kinds before the slow refresh may end.
    EXPECT_GE(steps, 43);
    // One step for every 40 ms gone by, and one more for the step that runs at the start of the
    // first interval.
    EXPECT_LE(steps, static_cast<int>((time.now() - start) / 40 + 1));
    // Afterwards every pass takes all 43 kinds.
    const int before = mdac->GetRefreshCount();
    mdac->ServiceDirectFaderControl();
    EXPECT_EQ(mdac->GetRefreshCount() - before, 43);
}

TEST_F(MdacDataTest, ASlowRefreshRequestHoldsTheStepsOffForHalfASecond) {
    mdac->RequestSlowRefresh();
    // At exactly 500 ms the hold is still on; the first step comes one millisecond later.
    time.clock().advance(std::chrono::milliseconds(500));
    mdac->ServiceDirectFaderControl();
    EXPECT_EQ(mdac->GetRefreshCount(), 0);
    time.clock().advance(std::chrono::milliseconds(1));
    mdac->ServiceDirectFaderControl();
    EXPECT_EQ(mdac->GetRefreshCount(), 1);
}

// The idle main loop sleeps until NextDue. Passes only at those times finish a slow refresh step
// by step, the pending updates at their pace and a refresh hold at its end; marks no step takes
// and an empty desk never call for a pass.
TEST_F(MdacDataTest, PassesOnlyAtTheNextDueTimeLoseNothing) {
    // The largest 64-bit value is what NextDue gives when no pass is needed.
    const std::uint64_t never = ~std::uint64_t{0};
    mdac->MarkEverythingChanged();
    int passes = 0, idle = 0;
    // Goes on after the slow refresh has ended until nothing is due, so work left over from it is
    // finished too. The limit of 200 stops the loop if some due time keeps coming back.
    for (; passes < 200 && (mdac->IsSlowRefresh() || mdac->NextDue(time.now()) != never); ++passes) {
        const std::uint64_t due = mdac->NextDue(time.now());
        ASSERT_NE(due, never);
        // A due time that is now or already past runs at once; the subtraction would wrap around
        // for a past one.
        if (due > time.now()) time.clock().advance(std::chrono::milliseconds(due - time.now()));
        const int before = mdac->GetRefreshCount();
        const bool updates = mdac->ServiceDirectFaderControl();
        Sent();
        // A pass is idle when it sent no update and ran no step, which means NextDue woke the loop
        // for nothing.
        if (!updates && mdac->GetRefreshCount() == before) ++idle;
    }
    EXPECT_FALSE(mdac->IsSlowRefresh());
    EXPECT_LT(passes, 100) << "about one pass per slow step";
    EXPECT_LE(idle, 3) << "passes at the due time that found nothing to do";
    EXPECT_EQ(mdac->NextDue(time.now()), never) << "nothing left";

    // A pending update waits for its pace: not a millisecond before.
    mdac->SetPending(kUpdateLockCrm);
    const std::uint64_t due = mdac->NextDue(time.now());
    ASSERT_NE(due, never);
    // Stops one millisecond short, so the two passes that follow test the due time from both
    // sides.
    time.clock().advance(std::chrono::milliseconds(due - 1 - time.now()));
    EXPECT_FALSE(mdac->ServiceDirectFaderControl());
    time.clock().advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(mdac->ServiceDirectFaderControl());

    // A refresh hold ends at its time; a mark on a link that waits for its pace is tried again soon.
    mdac->RequestSlowRefresh();
    // 501 and not 500, because the hold still applies at 500 ms; a pass at 500 would find nothing
    // to do.
    EXPECT_EQ(mdac->NextDue(time.now()), time.now() + 501);
    time.clock().advance(std::chrono::milliseconds(2000));
    while (mdac->IsSlowRefresh()) {
        time.clock().advance(std::chrono::milliseconds(100));
        mdac->ServiceDirectFaderControl();
    }
    mdac->MarkChanged(10, 1);
    // Claims the link so that the mark above cannot go out. NextDue then answers with the short
    // retry time, not with the moment the link becomes free.
    ASSERT_FALSE(mdac->IsLinkThrottled(0, enEQ));
    EXPECT_EQ(mdac->NextDue(time.now()), time.now() + CMdacData::kRetryMs);
}

TEST_F(MdacDataTest, MarksNoStepTakesNeverCallForAPass) {
    Make(16);
    // The updates pending from the start would be due themselves, so they are sent before the
    // marks are made.
    for (int pass = 0; pass < 2; ++pass) {
        time.clock().advance(std::chrono::milliseconds(1));
        mdac->ServiceDirectFaderControl();
    }
    mdac->MarkBankChanged(14, 3);
    mdac->MarkChanged(0, 73);
    // If these marks counted as work, the loop would wake again and again for steps that never
    // take them.
    EXPECT_EQ(mdac->NextDue(time.now()), ~std::uint64_t{0});
}

}  // namespace
