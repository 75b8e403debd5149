// The section keys of the monitor panel and the screen's EQ and dynamics requests, on real
// section links over a live record and a panel map with chosen section panels. The parts not of
// this object (lamps, links keys, plug-in link, title) are a recording host.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/wire/EventMessage.h"
#include "deskengine/engine/DynLink.h"
#include "deskengine/engine/EqLink.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/SectionKeys.h"
#include "deskengine/engine/SectionKeysHost.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Mostly a recorder, but the links mode is live state: LinksKey and SetKeyMode change linksMode,
// and LinksModeFlag reads it back, so a second key sees what the first one did.
class RecordingHost : public CSectionKeysHost {
public:
    // Holds the last state of each lamp, not its history. A lamp that was not set has no entry,
    // which is what lets a test check for an empty map.
    std::map<int, int> lamps;
    std::vector<int> chains;
    std::vector<std::string> titles;
    std::vector<std::string> calls;
    std::map<int, int> linksMode;
    std::set<int> pluginChannels;
    bool sectionControl = false;
    int dynSectionMode = 4;
    std::set<int> functionSwitches;
    // Stays -1 until SetEqAccel is called, so "switched off" (0) can be told from "not touched".
    int eqAccel = -1;
    int syncs = 0;
    // The record types the plug-in link re-synced from, in order.
    std::vector<int> synced;
    // The selection modes' strips, which the keys move.
    std::int32_t selectedStrip = -1;
    std::int32_t sectionStrip = 0;

    void SetF1(int control, int state) override { lamps[control] = state; }
    void ShowLinkChain(int strip) override { chains.push_back(strip); }
    std::int32_t SelectedStrip() const override { return selectedStrip; }
    void SetSelectedStrip(std::int32_t strip) override { selectedStrip = strip; }
    void SetSectionStrip(std::int32_t strip) override { sectionStrip = strip; }
    void RefreshBypassLamp() override {}
    bool IsTrimMode() const override { return false; }
    void SetDynAccel(bool) override {}
    void CyclePluginSectionMode(bool eq) override { calls.push_back(eq ? "Cycle EQ" : "Cycle DYN"); }
    void SendPluginSectionMode(int, int) override {}
    void OnPluginChannelControl(int) override {}
    int EqLinksKey(int key, int state) override { return LinksKey(kEqLinksMode, key, state); }
    int Eq4LinksKey(int key, int state) override { return LinksKey(kEq4LinksMode, key, state); }
    int DynLinksKey(int key, int state) override { return LinksKey(kDynLinksMode, key, state); }
    // Looks up with count and at, because operator[] would insert a 0 entry and spoil the tests
    // that expect linksMode to be empty.
    int LinksModeFlag(int kind) const override { return linksMode.count(kind) ? linksMode.at(kind) : 0; }
    // The second argument is the mode's current state, and the opposite is stored: 0 turns the
    // mode on, anything else turns it off.
    void SetKeyMode(int kind, int current) override {
        linksMode[kind] = current != 0 ? 0 : 1;
        calls.push_back("SetKeyMode " + std::to_string(kind));
    }
    // Only logs the call; linksMode keeps its value, so a test sees the end of a links mode in
    // calls and not in the flag.
    void EndLinksMode(int kind) override { calls.push_back("EndLinksMode " + std::to_string(kind)); }
    void ClearInterrogateFlags(int kind) override { calls.push_back("ClearInterrogate " + std::to_string(kind)); }
    void ResetPathLinkTable(int ring) override { calls.push_back("Reset " + std::to_string(ring)); }
    bool IsEq4FunctionSwitch(int number) const override { return functionSwitches.count(number) != 0; }
    void SetEqAccel(bool on) override { eqAccel = on ? 1 : 0; }
    // Strips count from 0 and names from 1, so strip 2 reads "Ch3" in the expected titles.
    std::string StripName(int strip) const override { return "Ch" + std::to_string(strip + 1); }
    void SetWindowTitle(const std::string& title) override { titles.push_back(title); }
    bool IsPluginChannel(int strip) const override { return pluginChannels.count(strip) != 0; }
    bool IsPluginSectionControl() const override { return sectionControl; }
    int PluginDynSectionMode() const override { return dynSectionMode; }
    void SetPluginDynSectionMode(int mode) override { dynSectionMode = mode; }
    void SetPluginTouch(int strip, int control, bool on) override {
        calls.push_back("Touch " + std::to_string(strip) + " " + std::to_string(control) + " " + std::to_string(on));
    }
    void SyncEqParameters(const EqChannelMessage&) override { Synced(EqChannelMessage::kType); }
    void SyncEq4BandParameters(const Eq4BandMessage&) override { Synced(Eq4BandMessage::kType); }
    void SyncDynamicsParameters(const DynChannelMessage&) override { Synced(DynChannelMessage::kType); }

private:
    void Synced(int type) {
        ++syncs;
        synced.push_back(type);
    }
    // Serves the EQ, four-band and dynamics operations, told apart by kind, which the log shows as
    // 11, 13 and 12. The mode flips only on the release of the links-mode key: from off, a press
    // returns 0, the release returns 1 and the next release returns 0. Other keys are logged and
    // get the unchanged flag back.
    int LinksKey(int kind, int key, int state) {
        calls.push_back("LinksKey " + std::to_string(kind) + " " + std::to_string(key) + " " + std::to_string(state));
        if (key == CSectionKeys::kLinksModeKey && state == 0) linksMode[kind] = LinksModeFlag(kind) != 0 ? 0 : 1;
        return LinksModeFlag(kind);
    }
};

// Wires one CSectionKeys to real EQ and dynamics links that share a record and a panel map. The
// links and the host are handed over as plain pointers, so keys is declared last: members are
// destroyed in reverse order, and it goes before the objects it points to.
class SectionKeysTest : public ::testing::Test {
protected:
    std::unique_ptr<MixSetupRecord> record = MixSetupRecord::CreateNew();
    CConsolePanelMap map;
    RecordingHost host;
    testsupport::ScriptedLink console;
    std::vector<Bytes> screen;
    std::vector<std::pair<int, int>> marks;
    std::int32_t localSelect = -1;
    std::unique_ptr<CEqLink> eq;
    std::unique_ptr<CDynLink> dyn;
    std::unique_ptr<CSectionKeys> keys;

    // Bank 0: EQ and Dynamics; bank 1: EQ 4 Band; bank 2: Channel/BP only; all with Channel/BP.
    void SetUp() override {
        // Each bank covers eight strips, so strips 0 to 7 have EQ and Dynamics, 8 to 15 the
        // four-band EQ, and 16 to 23 neither. The tests pick their strips by this: 7 to 8 crosses
        // from one EQ kind to the other, and 20 has no EQ at all. A panel the map refuses ends
        // SetUp, and the test body is then skipped.
        for (const auto& [id, type] : std::vector<std::pair<int, int>>{
                 {0, enEQ}, {0, enDynamics}, {1, enEq4Band}, {0, enChannelBP}, {1, enChannelBP}, {2, enChannelBP}})
            ASSERT_TRUE(map.AddFoundPanel(0, {8, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 0, 1, 0, 0}));
        SectionLinkParts parts;
        parts.mixSetup = record.get();
        parts.panelMap = &map;
        parts.markChanged = [this](int set, int strip) { marks.emplace_back(set, strip); };
        eq = std::make_unique<CEqLink>(parts);
        dyn = std::make_unique<CDynLink>(parts);
        CSectionKeys::Links links;
        links.mixSetup = record.get();
        links.panelMap = &map;
        links.eq = eq.get();
        links.dyn = dyn.get();
        links.host = &host;
        links.toConsole = &console;
        // The bytes are copied out of the span, which need not stay valid once the call returns.
        links.toScreen = [this](std::span<const std::uint8_t> bytes) { screen.emplace_back(bytes.begin(), bytes.end()); };
        // The same callback as the section links use, so changes from the links and from the keys
        // end up in one list.
        links.markChanged = parts.markChanged;
        links.localSelectStrip = [this] { return localSelect; };
        links.setLocalSelectStrip = [this](int strip) { localSelect = strip; };
        keys = std::make_unique<CSectionKeys>(std::move(links));
    }
    // In these tests mode 1 opens the EQ keys, 2 the dynamics keys and 12 the local select step
    // keys. Set it before the key, as the handlers go by the mode in the record.
    void Mode(int mode) { record->selectionMode = mode; }
    // The events sent to the screen with the code, as (argument, first data bytes).
    std::vector<Bytes> Events(int code) const {
        std::vector<Bytes> out;
        for (const Bytes& bytes : screen) {
            // Records on the same outlet are skipped here because they fail to decode as an event
            // or carry another code.
            auto event = EventMessage::decode(bytes);
            if (event && event.value().code == code) {
                const auto used = event.value().used();
                out.emplace_back(used.begin(), used.end());
            }
        }
        return out;
    }
    std::vector<int> Types() const {
        std::vector<int> out;
        // The first byte of a message is its type; an empty message shows as -1 so that it still
        // takes its place in the order.
        for (const Bytes& bytes : screen) out.push_back(bytes.empty() ? -1 : bytes[0]);
        return out;
    }
    // Picks the handler by eqSection and not by the current mode, which is how a test can offer a
    // key to the handler of the wrong mode.
    int Key(int key, bool pressed, bool eqSection = true) {
        return eqSection ? keys->OnEqSectionKey(key, pressed) : keys->OnDynSectionKey(key, pressed);
    }
};

TEST_F(SectionKeysTest, EachHandlerTakesKeysOnlyInItsOwnMode) {
    // Mode 2 belongs to the dynamics handler, so it is among the modes the EQ handler must refuse;
    // the second loop does the same with mode 1 for the dynamics handler.
    for (const int mode : {0, 2, 3, 7, 12}) {
        Mode(mode);
        for (const int key : {100, 102, 104, 106, 108, 109, 111})
            for (const bool pressed : {true, false}) EXPECT_EQ(Key(key, pressed, true), 0) << mode << "/" << key;
    }
    for (const int mode : {0, 1, 3}) {
        Mode(mode);
        for (const int key : {100, 102, 104, 106, 108, 109, 111}) EXPECT_EQ(Key(key, true, false), 0);
    }
    // A return of 0 is not enough: a refused key must also leave the screen, the lamps and the
    // console link untouched.
    EXPECT_TRUE(screen.empty());
    EXPECT_TRUE(host.lamps.empty());
    EXPECT_TRUE(console.output.empty());
    Mode(1);
    EXPECT_EQ(Key(43, true), 0) << "not a section key";
    EXPECT_EQ(Key(109, false), 0) << "a step key's release";
}

TEST_F(SectionKeysTest, CopyActsOnReleaseAndItsLampFollowsTheKey) {
    Mode(1);
    eq->LinkChannel(3);
    // Gives strip 3 known contents, so the later comparison with strip 5 shows that the paste
    // moved data.
    record->eqValues[3] = {1, 2, 3, 1, 1, 1, 1};
    EXPECT_EQ(Key(102, true), 2);
    EXPECT_EQ(host.lamps[102], 1);
    // The press lights the lamp and reports itself, but the clipboard fills only at the release.
    EXPECT_FALSE(eq->m_bClip3Valid);
    EXPECT_EQ(Key(102, false), 2);
    EXPECT_EQ(host.lamps[102], 0);
    EXPECT_TRUE(eq->m_bClip3Valid);
    EXPECT_EQ(eq->m_Clip3, record->eqValues[3]);
    // The bytes are the operation, the key state and the strip: copy is 1, then 1 for pressed and
    // 0 for released, then strip 3.
    EXPECT_EQ(Events(11), (std::vector<Bytes>{{1, 1, 3}, {1, 0, 3}}));

    eq->LinkChannel(5);
    EXPECT_EQ(Key(104, true), 2);
    EXPECT_NE(record->eqValues[5], record->eqValues[3]) << "paste waits for the release";
    EXPECT_EQ(Key(104, false), 2);
    EXPECT_EQ(record->eqValues[5], record->eqValues[3]);
    EXPECT_EQ(Types().back(), 26);
    EXPECT_EQ(Events(11).back(), (Bytes{2, 0}));
    // Guards the size() - 2 index below. The paste release sends the changed record first and its
    // event last, so the record is the message before the end.
    ASSERT_GE(screen.size(), 2u);
    EXPECT_EQ(screen[screen.size() - 2][0], EqChannelMessage::kType);
}

TEST_F(SectionKeysTest, BypassTogglesTheStripAndBringsScreenAndDynamicsAlong) {
    Mode(1);
    // Strip 2 lies on bank 0, which has both an EQ and a Dynamics panel; that is why the dynamics
    // link can be expected to follow it.
    eq->LinkChannel(2);
    EXPECT_EQ(Key(100, true), 1);
    EXPECT_EQ(record->eqFlags[2], 1);
    EXPECT_EQ(Key(100, false), 1);
    // Without this check a key that toggled on both edges would go unnoticed, since the flag would
    // simply be back at 0.
    EXPECT_EQ(record->eqFlags[2], 1) << "the release does not toggle";
    ASSERT_FALSE(screen.empty());
    auto state = EqChannelMessage::decode(screen.front());
    ASSERT_TRUE(state);
    EXPECT_EQ(state.value().channel, 2);
    EXPECT_EQ(state.value().tableByte, 1);
    EXPECT_EQ(host.titles.front(), "ByPassCh3");
    EXPECT_EQ(host.selectedStrip, 2);
    EXPECT_EQ(host.sectionStrip, 2);
    EXPECT_EQ(dyn->GetStrip(), 2);
    // Press and release each show the chain once, even though only the press changes the flag.
    EXPECT_EQ(host.chains, (std::vector<int>{2, 2}));
    EXPECT_GE(host.syncs, 2);
}

TEST_F(SectionKeysTest, FourBandFunctionSwitchesTurnTheKeysIntoTheirFunctions) {
    Mode(1);
    eq->LinkChannel(9);
    // The expected words are toggles from 0, so the four-band values are cleared first.
    record->eq4Values[9] = {};
    // Switch 1 turns the bypass and copy keys into functions, and switch 4 does so for the links
    // key.
    host.functionSwitches = {1, 4};
    EXPECT_EQ(Key(102, true), 2);
    EXPECT_EQ(record->eq4Values[9][9], 2) << "EQ4F2 toggles bit 1 of value 9";
    EXPECT_EQ(Key(102, false), 2);
    EXPECT_FALSE(eq->m_bClip4Valid) << "no copy with switch 1 on";
    // The same key returns 0 as a function and 1 as bypass, so the result also tells which meaning
    // was taken. The strip's bypass flag must stay 0 here.
    EXPECT_EQ(Key(100, true), 0);
    EXPECT_EQ(record->eq4Values[9][10], 1) << "EQ4F1";
    EXPECT_EQ(record->eqFlags[9], 0);
    EXPECT_EQ(Key(106, true), 2);
    EXPECT_EQ(record->eq4Values[9][11], 1) << "EQ4F4";
    EXPECT_EQ(Types().back(), Eq4BandMessage::kType);
    // With the switches off, key 100 is the bypass again and the next press sets the flag that the
    // function left alone.
    host.functionSwitches.clear();
    EXPECT_EQ(Key(100, true), 1);
    EXPECT_EQ(record->eqFlags[9], 1);
}

TEST_F(SectionKeysTest, LinksAndInterrogateKeysGoToTheLinksOperationOfTheStripsSection) {
    Mode(1);
    eq->LinkChannel(1);
    // Releases are used because the host flips the mode on state 0: the first one turns the links
    // mode on, the second turns it off and brings up the chain.
    EXPECT_EQ(Key(106, false), 2);
    EXPECT_EQ(host.lamps[106], 1);
    EXPECT_EQ(Events(11).back(), (Bytes{3, 1}));
    EXPECT_TRUE(host.chains.empty());
    EXPECT_EQ(Key(106, false), 2);
    EXPECT_EQ(Events(11).back(), (Bytes{3, 0}));
    EXPECT_EQ(host.chains, (std::vector<int>{1})) << "the chain shows when the links mode ends";
    EXPECT_EQ(Key(108, true), 2);
    EXPECT_EQ(host.lamps[108], 1);
    EXPECT_EQ(Events(11).back(), (Bytes{4, 1}));
    // Strip 10 is on the four-band bank, so the same key must now reach kind 13 instead of 11.
    eq->LinkChannel(10);
    Key(108, false);
    EXPECT_EQ(host.calls.back(), "LinksKey 13 108 0") << "the four-band section's operation";
}

TEST_F(SectionKeysTest, StepAcrossAChangeOfEqKindEndsTheOldSectionsLinksMode) {
    Mode(1);
    // Strip 7 is the last one of the EQ bank, so one step forward lands on a four-band strip. The
    // old section's links mode is ended even though the host had none on.
    eq->LinkChannel(7);
    EXPECT_EQ(Key(111, true), 1);
    EXPECT_EQ(eq->GetStrip(), 8);
    EXPECT_EQ(host.calls.front(), "EndLinksMode 11");
    EXPECT_EQ(Events(11).front(), (Bytes{3, 0}));
    EXPECT_EQ(Types().back(), Eq4BandMessage::kType) << "the four-band record of the new strip";
    // Empties the recordings so that the step from 8 to 9, within one EQ kind, can be shown to end
    // nothing.
    screen.clear();
    host.calls.clear();
    EXPECT_EQ(Key(111, true), 1);
    EXPECT_EQ(eq->GetStrip(), 9);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(Events(11).empty());
}

TEST_F(SectionKeysTest, DynamicsKeys) {
    Mode(2);
    dyn->LinkChannelAt(4);
    dyn->ToggleGateCompressor();  // the gate side shown: the bypass key works on flag B
    EXPECT_EQ(Key(100, true, false), 1);
    EXPECT_EQ(record->dynFlagsB[4], 1);
    EXPECT_EQ(record->dynFlagsA[4], 0);
    EXPECT_EQ(host.titles.back(), "BYPASS:Ch5");
    // Strip 4 has an EQ panel as well, so the EQ link moves with the dynamics link.
    EXPECT_EQ(eq->GetStrip(), 4) << "the EQ follows where a panel covers the strip";
    EXPECT_EQ(Key(102, false, false), 2);
    // Dynamics events carry code 12 where the EQ section uses 11; the operation, key state and
    // strip are laid out the same way.
    EXPECT_EQ(Events(12).back(), (Bytes{1, 0, 4}));
    EXPECT_TRUE(dyn->m_bClipValid);
    EXPECT_EQ(Key(111, true, false), 1);
    EXPECT_EQ(dyn->GetStrip(), 5);
    EXPECT_EQ(Key(111, false, false), 0);
    host.pluginChannels = {5};
    // On a plug-in channel the press moves the section mode on from 4 to 5 and still returns 0, so
    // the caller may go on to treat the key as its own.
    EXPECT_EQ(Key(108, true, false), 0) << "left for the DAW keys";
    EXPECT_EQ(host.dynSectionMode, 5);
    EXPECT_EQ(Key(106, true, false), 2) << "taken, but no links mode for a plug-in channel";
    EXPECT_TRUE(host.linksMode.empty());
    // Once the plug-in has section control, the bypass key becomes a touch report: strip 5,
    // control 35, pressed.
    host.sectionControl = true;
    EXPECT_EQ(Key(100, true, false), 0);
    EXPECT_EQ(host.calls.back(), "Touch 5 35 1");
}

TEST_F(SectionKeysTest, PluginChannelsWithSectionControlPassTheBypassTouchOn) {
    Mode(1);
    // One strip of each EQ kind, because the touch goes to a different control: 20 on the EQ strip
    // and 12 on the four-band strip. The press reports 1 and the release 0.
    host.pluginChannels = {0, 9};
    host.sectionControl = true;
    // No strip has been linked yet, so the key works on strip 0, where the link starts.
    EXPECT_EQ(Key(100, true), 0);
    EXPECT_EQ(host.calls.back(), "Touch 0 20 1");
    EXPECT_EQ(record->eqFlags[0], 0);
    eq->LinkChannel(9);
    EXPECT_EQ(Key(100, false), 0);
    EXPECT_EQ(host.calls.back(), "Touch 9 12 0");
    EXPECT_EQ(host.syncs, 0) << "the plug-in owns the parameters";
}

TEST_F(SectionKeysTest, SelectStepKeysWalkTheChannelBoardsInLocalSelectMode) {
    Mode(1);
    EXPECT_EQ(keys->OnSelectStepKey(111, true), 0);
    Mode(12);
    EXPECT_EQ(keys->OnSelectStepKey(111, false), 0);
    EXPECT_EQ(keys->OnSelectStepKey(110, true), 0);
    // With nothing selected (-1), a step forward selects strip 0. The calls before it show that
    // the mode, the key and the press must all be right.
    EXPECT_EQ(keys->OnSelectStepKey(111, true), 1);
    EXPECT_EQ(localSelect, 0);
    localSelect = 7;
    EXPECT_EQ(keys->OnSelectStepKey(111, true), 1);
    EXPECT_EQ(localSelect, 8);
    EXPECT_EQ(eq->GetStrip(), 8);
    // The dynamics link keeps its old strip rather than moving to one it has no panel for.
    EXPECT_EQ(dyn->GetStrip(), 0) << "no Dynamics panel on bank 1";
    // Stepping back from 0 wraps to 23, the last of the 24 strips on the three channel boards.
    localSelect = 0;
    EXPECT_EQ(keys->OnSelectStepKey(109, true), 1);
    EXPECT_EQ(localSelect, 23);
    // The last select lamp message is eight bytes long; fewer bytes would put the iterator below
    // before the start of the buffer.
    ASSERT_GE(console.output.size(), 8u);
    const Bytes last(console.output.end() - 8, console.output.end());
    EXPECT_EQ(last, (Bytes{7, 0, 0x0D, 2, 1, 36, 1, 0x80})) << "strip 23's select lamp";
}

TEST_F(SectionKeysTest, ScreenEqRequests) {
    // Starts in the dynamics mode to sort the requests that work in any mode (bypass,
    // acceleration) from copy, which needs mode 1.
    Mode(2);
    eq->LinkChannel(9);
    keys->ReplyEqState(0, 0);
    EXPECT_EQ(record->eqFlags[9], 1) << "bypass in any mode";
    EXPECT_EQ(Types(), (std::vector<int>{Eq4BandMessage::kType}));
    keys->ReplyEqState(7, 1);
    EXPECT_EQ(host.eqAccel, 1);
    // The value after request 7 is a choice and not a flag: 1 switches the acceleration on and 2
    // switches it off.
    keys->ReplyEqState(7, 2);
    EXPECT_EQ(host.eqAccel, 0);
    keys->ReplyEqState(1, 0);
    EXPECT_FALSE(eq->m_bClip4Valid) << "copy only in mode 1";
    keys->ReplyEqState(3, 0);
    EXPECT_TRUE(host.linksMode.empty()) << "not a plug-in channel";
    Mode(1);
    keys->ReplyEqState(1, 0);
    EXPECT_TRUE(eq->m_bClip4Valid);
    EXPECT_EQ(Events(11).back(), (Bytes{1, 0, 9}));
    // The links request, ignored a few lines above, is accepted once strip 9 is a plug-in channel.
    host.pluginChannels = {9};
    keys->ReplyEqState(3, 0);
    EXPECT_EQ(host.linksMode[13], 1);
    EXPECT_EQ(host.lamps[106], 1);
    EXPECT_EQ(Events(11).back(), (Bytes{3, 1}));
    EXPECT_EQ(host.calls.back(), "ClearInterrogate 13");
    Mode(2);
    // The mode was left on in mode 1, so this request turns it off. The next one starts from off
    // and must still end at off, with the last event reporting 0.
    keys->ReplyEqState(3, 0);
    EXPECT_EQ(host.linksMode[13], 0);
    keys->ReplyEqState(3, 0);
    EXPECT_EQ(host.linksMode[13], 0) << "switched on, then off again outside mode 1";
    EXPECT_EQ(Events(11).back(), (Bytes{3, 0}));
    keys->ReplyEqState(5, 0);
    EXPECT_EQ(host.calls.back(), "Reset 3");
}

TEST_F(SectionKeysTest, ScreenDynamicsRequests) {
    Mode(0);
    dyn->LinkChannelAt(6);
    keys->ReplyDynState(0, 0);
    // Flag A changes because the dynamics link was not switched to the gate side, unlike in the
    // test of the dynamics keys.
    EXPECT_EQ(record->dynFlagsA[6], 1);
    EXPECT_EQ(Types(), (std::vector<int>{DynChannelMessage::kType}));
    keys->ReplyDynState(1, 0);
    EXPECT_FALSE(dyn->m_bClipValid);
    Mode(2);
    keys->ReplyDynState(1, 0);
    EXPECT_TRUE(dyn->m_bClipValid);
    EXPECT_EQ(Events(12).back(), (Bytes{1, 0, 6}));
    dyn->LinkChannelAt(7);
    keys->ReplyDynState(2, 0);
    // The clipboard came from strip 6 with flag A set, so finding the flag on strip 7 shows that
    // the paste wrote the record.
    EXPECT_EQ(record->dynFlagsA[7], 1);
    EXPECT_EQ(Types().back(), DynChannelMessage::kType);
    keys->ReplyDynState(3, 0);
    EXPECT_TRUE(host.linksMode.empty());
    host.pluginChannels = {7};
    keys->ReplyDynState(3, 0);
    EXPECT_EQ(host.linksMode[12], 1);
    EXPECT_EQ(Events(12).back(), (Bytes{3, 1}));
    // A value of 3 still gives lamp state 1, so a non-zero value counts simply as on.
    keys->ReplyDynState(4, 3);
    EXPECT_EQ(host.lamps[108], 1);
}

TEST_F(SectionKeysTest, RefreshSectionRecordFollowsTheMode) {
    Mode(0);
    keys->RefreshSectionRecord(9);
    EXPECT_TRUE(screen.empty());
    Mode(1);
    keys->RefreshSectionRecord(9);
    keys->RefreshSectionRecord(1);
    keys->RefreshSectionRecord(20);  // no EQ panel: nothing to show
    // Strip 80 lies beyond the panels in the map; like strip 20 it must add no message, which the
    // exact type list below checks.
    keys->RefreshSectionRecord(80);
    EXPECT_EQ(Types(), (std::vector<int>{Eq4BandMessage::kType, EqChannelMessage::kType}));
    Mode(2);
    keys->RefreshSectionRecord(3);
    EXPECT_EQ(Types().back(), DynChannelMessage::kType);
    EXPECT_EQ(DynChannelMessage::decode(screen.back()).value().channel, 3);
}

// One key of an EQ section strip and everything it leaves behind. Strip 1 lies on the EQ panel,
// strip 9 on the EQ 4 Band panel; each case starts on a fresh strip with its four-band words
// 9-11 at 0.
struct PanelKeyCase {
    const char* name;
    int strip;
    int key;
    bool pressed;
    bool plugin;          // the strip is a plug-in channel
    bool sectionControl;  // the plug-in owns the section's parameters
    std::set<int> switches;  // the four-band function switches that are on
    int result;
    // In this order: the host's calls, the lamps set, the title, the link chains shown, the
    // screen's messages, the plug-in re-syncs, then what changed in the strip's state.
    std::vector<std::string> out;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages; otherwise it would fall back to dumping the struct's bytes.
void PrintTo(const PanelKeyCase& c, std::ostream* os) { *os << c.name; }

class SectionPanelKeysTest : public SectionKeysTest, public ::testing::WithParamInterface<PanelKeyCase> {
protected:
    static std::string TypeName(int type) {
        if (type == EqChannelMessage::kType) return "EQ";
        if (type == Eq4BandMessage::kType) return "EQ4";
        if (type == DynChannelMessage::kType) return "DYN";
        return std::to_string(type);
    }
    // Flattens the recordings into text lines that one comparison can check, extra effects
    // included. Lines are grouped by kind and not by time: order is checked within the host calls
    // or the screen messages but not between them, and lamps come out sorted by number. For a
    // bypass press on strip 1 the list starts with "title ByPassCh2" and ends with "flag 1" and
    // "selected 1".
    std::vector<std::string> Observed(int strip) const {
        std::vector<std::string> out = host.calls;
        for (const auto& [lamp, state] : host.lamps) out.push_back("lamp " + std::to_string(lamp) + "=" + std::to_string(state));
        for (const std::string& title : host.titles) out.push_back("title " + title);
        for (const int chain : host.chains) out.push_back("chain " + std::to_string(chain));
        for (const Bytes& bytes : screen) {
            const auto event = EventMessage::decode(bytes);
            // The type byte is checked as well as the decoding, so a record that happened to
            // decode as an event would still be listed as a record.
            if (!bytes.empty() && bytes[0] == EventMessage::kType && event) {
                std::string line = "event " + std::to_string(event.value().code) + ":";
                for (const std::uint8_t byte : event.value().used()) line += " " + std::to_string(byte);
                out.push_back(line);
            } else {
                out.push_back("record " + TypeName(bytes.empty() ? -1 : bytes[0]));
            }
        }
        for (const int type : host.synced) out.push_back("sync " + TypeName(type));
        const auto s = static_cast<std::size_t>(strip);
        // State is listed only when it differs from the starting value, so a case that changes
        // nothing expects an empty list.
        if (record->eqFlags[s] != 0) out.push_back("flag " + std::to_string(record->eqFlags[s]));
        for (const std::size_t word : {9u, 10u, 11u})
            if (record->eq4Values[s][word] != 0)
                out.push_back("word " + std::to_string(word) + "=" + std::to_string(record->eq4Values[s][word]));
        // Either clipboard counts, so the line does not tell which EQ kind was copied; the strip
        // of the case settles that.
        if (eq->m_bClip3Valid || eq->m_bClip4Valid) out.push_back("clip");
        if (keys->SelectedStrip() != -1) out.push_back("selected " + std::to_string(keys->SelectedStrip()));
        return out;
    }
};

TEST_P(SectionPanelKeysTest, KeyOfTheStripsPanel) {
    const PanelKeyCase& c = GetParam();
    Mode(1);
    eq->LinkChannel(c.strip);
    // Observed lists these words when they are not 0, so they start at 0 and "word 9=2" can only
    // come from the key.
    record->eq4Values[static_cast<std::size_t>(c.strip)][9] = 0;
    record->eq4Values[static_cast<std::size_t>(c.strip)][10] = 0;
    record->eq4Values[static_cast<std::size_t>(c.strip)][11] = 0;
    // The host is set up after the strip is linked and before the key, so the one key press or
    // release meets the conditions of its case.
    if (c.plugin) host.pluginChannels = {c.strip};
    host.sectionControl = c.sectionControl;
    host.functionSwitches = c.switches;
    EXPECT_EQ(Key(c.key, c.pressed), c.result);
    EXPECT_EQ(Observed(c.strip), c.out);
}

// Keys: 100 bypass, 102 copy, 104 paste, 106 links mode, 108 interrogate links.
const PanelKeyCase kPanelKeyCases[] = {
    // The EQ panel.
    {"EqBypassPress", 1, 100, true, false, false, {}, 1,
     {"title ByPassCh2", "chain 1", "record EQ", "record EQ", "sync EQ", "flag 1", "selected 1"}},
    {"EqBypassRelease", 1, 100, false, false, false, {}, 1,
     {"title Ch2", "chain 1", "record EQ", "sync EQ", "selected 1"}},
    {"EqCopyPress", 1, 102, true, false, false, {}, 2, {"lamp 102=1", "event 11: 1 1 1", "sync EQ"}},
    {"EqCopyRelease", 1, 102, false, false, false, {}, 2, {"lamp 102=0", "event 11: 1 0 1", "sync EQ", "clip"}},
    {"EqPastePress", 1, 104, true, false, false, {}, 2, {"lamp 104=1", "event 11: 2 1", "sync EQ"}},
    {"EqPasteRelease", 1, 104, false, false, false, {}, 2, {"lamp 104=0", "record EQ", "event 11: 2 0", "sync EQ"}},
    {"EqLinksPress", 1, 106, true, false, false, {}, 2,
     {"LinksKey 11 106 1", "lamp 106=0", "chain 1", "event 11: 3 0", "sync EQ"}},
    {"EqLinksRelease", 1, 106, false, false, false, {}, 2, {"LinksKey 11 106 0", "lamp 106=1", "event 11: 3 1", "sync EQ"}},
    {"EqInterrogatePress", 1, 108, true, false, false, {}, 2,
     {"LinksKey 11 108 1", "lamp 108=1", "event 11: 4 1", "sync EQ"}},
    {"EqInterrogateRelease", 1, 108, false, false, false, {}, 2,
     {"LinksKey 11 108 0", "lamp 108=0", "event 11: 4 0", "sync EQ"}},
    {"EqUnknownKey", 1, 107, true, false, false, {}, 0, {}},
    {"EqIgnoresTheFunctionSwitches", 1, 102, true, false, false, {1, 4}, 2, {"lamp 102=1", "event 11: 1 1 1", "sync EQ"}},
    // The EQ panel on a plug-in channel: interrogate is left to the DAW keys.
    {"EqPluginInterrogatePress", 1, 108, true, true, false, {}, 0, {"Cycle EQ", "sync EQ"}},
    {"EqPluginInterrogateRelease", 1, 108, false, true, false, {}, 0, {"sync EQ"}},
    {"EqPluginLinks", 1, 106, false, true, false, {}, 2, {"sync EQ"}},
    {"EqPluginBypass", 1, 100, true, true, false, {}, 1,
     {"title ByPassCh2", "chain 1", "record EQ", "record EQ", "sync EQ", "flag 1", "selected 1"}},
    {"EqPluginOwnsBypass", 1, 100, true, true, true, {}, 0, {"Touch 1 20 1"}},
    {"EqPluginOwnsCopy", 1, 102, true, true, true, {}, 2, {"lamp 102=1", "event 11: 1 1 1"}},
    // The EQ 4 Band panel.
    {"Eq4BypassPress", 9, 100, true, false, false, {}, 1,
     {"title ByPassCh10", "chain 9", "record EQ4", "record EQ4", "sync EQ4", "flag 1", "selected 9"}},
    {"Eq4CopyRelease", 9, 102, false, false, false, {}, 2, {"lamp 102=0", "event 11: 1 0 9", "sync EQ4", "clip"}},
    {"Eq4PasteRelease", 9, 104, false, false, false, {}, 2, {"lamp 104=0", "record EQ4", "event 11: 2 0", "sync EQ4"}},
    {"Eq4LinksRelease", 9, 106, false, false, false, {}, 2,
     {"LinksKey 13 106 0", "lamp 106=1", "event 11: 3 1", "sync EQ4"}},
    {"Eq4InterrogatePress", 9, 108, true, false, false, {}, 2,
     {"LinksKey 13 108 1", "lamp 108=1", "event 11: 4 1", "sync EQ4"}},
    // The EQ 4 Band panel on a plug-in channel: interrogate is taken.
    {"Eq4PluginInterrogatePress", 9, 108, true, true, false, {}, 2, {"Cycle EQ", "sync EQ4"}},
    {"Eq4PluginLinks", 9, 106, false, true, false, {}, 2, {"sync EQ4"}},
    {"Eq4PluginOwnsBypass", 9, 100, true, true, true, {}, 0, {"Touch 9 12 1"}},
    {"Eq4PluginOwnsBypassOverSwitch1", 9, 100, true, true, true, {1}, 0, {"Touch 9 12 1"}},
    // The four-band function switches: 1 turns bypass and copy, 4 turns links mode into a function.
    {"Eq4Function1Press", 9, 100, true, false, false, {1}, 0, {"record EQ4", "sync EQ4", "word 10=1"}},
    {"Eq4Function1Release", 9, 100, false, false, false, {1}, 0, {"sync EQ4"}},
    {"Eq4Function2Press", 9, 102, true, false, false, {1}, 2, {"record EQ4", "sync EQ4", "word 9=2"}},
    {"Eq4Function2Release", 9, 102, false, false, false, {1}, 2, {"sync EQ4"}},
    {"Eq4Function4Press", 9, 106, true, false, false, {4}, 2, {"record EQ4", "sync EQ4", "word 11=1"}},
    {"Eq4Function4Release", 9, 106, false, false, false, {4}, 2, {"record EQ4", "sync EQ4"}},
    {"Eq4Function4OnAPluginChannel", 9, 106, true, true, false, {4}, 2, {"record EQ4", "sync EQ4", "word 11=1"}},
    {"Eq4Switch4LeavesBypass", 9, 100, true, false, false, {4}, 1,
     {"title ByPassCh10", "chain 9", "record EQ4", "record EQ4", "sync EQ4", "flag 1", "selected 9"}},
    {"Eq4Switch1LeavesLinks", 9, 106, false, false, false, {1}, 2,
     {"LinksKey 13 106 0", "lamp 106=1", "event 11: 3 1", "sync EQ4"}},
    {"Eq4SwitchesLeavePaste", 9, 104, false, false, false, {1, 4}, 2,
     {"lamp 104=0", "record EQ4", "event 11: 2 0", "sync EQ4"}},
    {"Eq4SwitchesLeaveInterrogate", 9, 108, true, false, false, {1, 4}, 2,
     {"LinksKey 13 108 1", "lamp 108=1", "event 11: 4 1", "sync EQ4"}},
};

// The case name becomes the last part of the test's name, so a single case can be picked with a
// filter. Names must therefore be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(EqPanels, SectionPanelKeysTest, ::testing::ValuesIn(kPanelKeyCases),
                         [](const ::testing::TestParamInfo<PanelKeyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
