// The selection modes, the selection events and the DAW keys as the operator's keys and knobs reach
// them through the console input: the mode and its records, the lamps and panel messages, the
// navigation keys, the DAW key packets towards the bridge, the knobs' acceleration, the DAW's lamp
// reports and automatic talkback.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "deskengine/engine/AutomationState.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionLinks.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/engine/tests/RecordingAutomationHost.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "platform/system/Clock.h"
#include "testkit/deskengine/engine/DawOutletLog.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testsupport::ByteVector;
using testsupport::ScriptedLink;

// The engine's other parts as a recorder: marks, the DAW bridge's view and its buckets.
class RecordingParts : public SelectionLinks {
public:
    std::vector<std::string> calls;
    std::vector<int> applied;  // ApplyDawFader offsets
    DawBridgeView bridge;
    std::array<int, 6> buckets{-1, -1, -1, -1, -1, -1};
    std::vector<int> pluginChannels;
    int restarts = 0;
    int automationType = 0;
    bool showPluginChannel = false, directFaderMdac = false, routingQuery = false;
    AutomationState automation;
    SelectionAutomationParts automationParts;
    // The key modes whose links modes the selection switches off; null: none.
    CKeyModes* keyModes = nullptr;
    bool eqAccel = false, dynAccel = false;
    std::vector<ByteVector> syncs;  // the records before, as the plug-in link was given them

    bool Called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    void MarkChanged(int set, int strip) override { Note("mark", set, strip); }
    void MarkBankChanged(int set, int bank) override { Note("bank", set, bank); }
    void MarkAllChanged(int set) override { Note("all", set); }
    void RaiseMasterFlag(int flag) override { Note("flag", flag); }
    void DataMdac(int bank) override { Note("mdac", bank); }
    void RefreshEverything() override { Note("everything"); }
    DawBridgeView GetDawBridgeView() const override { return bridge; }
    void RestartBridge() override { ++restarts; }
    void ApplyDawFader(int offset, bool) override { applied.push_back(offset); }
    void SetDawViewStart(int strip) override { bridge.faderOffset = strip; }
    int DawBucketGroup(int bucket, bool) const override { return buckets[static_cast<std::size_t>(bucket)]; }
    void ReadHuiMidiChannels(bool) override {}
    bool IsPluginChannel(int strip) const override {
        return std::find(pluginChannels.begin(), pluginChannels.end(), strip) != pluginChannels.end();
    }
    bool PluginTakesDawButton(int, int, int) override { return false; }
    void PluginSetActiveSection(int, int) override {}
    bool PluginTakesKnob(int, int, int, int) override { return false; }
    void PluginSyncSection(std::span<const std::uint8_t> before) override { syncs.emplace_back(before.begin(), before.end()); }
    int PluginOptionBit() const override { return 0; }
    int PluginSectionMode() const override { return 4; }
    void SetWindowTitle(const std::string& title) override { calls.push_back("title " + title); }
    void PostFrontPanelUpdate(int, int) override {}
    int AutomationType() const override { return automationType; }
    bool IsKnobAccelerated(int mode) const override { return (mode == 1 && eqAccel) || (mode == 2 && dynAccel); }
    bool ShowsPluginChannel() const override { return showPluginChannel; }
    bool IsDirectFaderMdac() const override { return directFaderMdac; }
    bool IsRoutingQueryPending() const override { return routingQuery; }
    SelectionAutomationParts AutomationParts() const override { return automationParts; }
    void LeaveLinksMode(int section) override {
        static constexpr int kKinds[] = {CKeyModes::kEqLinks, CKeyModes::kEq4Links, CKeyModes::kDynLinks};
        if (keyModes != nullptr) keyModes->LeaveLinksMode(kKinds[section]);
    }
    void SetAutoMode(std::uint8_t on) override { automation.SetAutoMode(on); }
    std::optional<bool> TrimSelection(int path, int section) const override {
        return automation.TrimSelection(path, section);
    }

private:
    void Note(const char* what, int a = -1, int b = -1) {
        std::string call = what;
        if (a >= 0) call += " " + std::to_string(a);
        if (b >= 0) call += " " + std::to_string(b);
        calls.push_back(call);
    }
};

ConsoleMessage Msg(ByteVector bytes) {
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    return ConsoleMessage::FromBytes(bytes);
}

std::vector<ByteVector> Messages(const ByteVector& wire) {
    std::vector<ByteVector> out;
    for (std::size_t at = 0; at < wire.size();) {
        const std::size_t length = wire[at];
        out.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         wire.begin() + static_cast<std::ptrdiff_t>(std::min(wire.size(), at + 1 + length)));
        at += 1 + length;
    }
    return out;
}

ByteVector Used(const EventMessage& event) { return {event.used().begin(), event.used().end()}; }

// The debug switch on, with a window that keeps the trace lines, for as long as it lives.
struct TracingOn {
    TracingOn() {
        SetDebugTrace(&trace);
        trace.TurnOn();
    }
    ~TracingOn() {
        SetDebugTrace(nullptr);
        SetDebugSwitch(false);
    }
    long Count(std::string_view text) const {
        const std::vector<std::string> lines = window.Lines();
        return std::count_if(lines.begin(), lines.end(), [text](const std::string& line) { return line.ends_with(text); });
    }
    testsupport::KeptLinesWindow window;
    CDebugTrace trace{"ConsoleDebug", &window};
};

ByteVector Packet(int unit, int button, int state) {
    return {static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(button), static_cast<std::uint8_t>(state), 0xFF};
}

class SelectionTest : public ::testing::Test {
protected:
    SelectionTest() {
        platform::Clock::install(&clock);
        CConsoleInput::Links links;
        links.toConsole = &console;
        links.panelMap = &map;
        links.mixSetup = mix.get();
        links.dawState = &dawState;
        links.toScreen = [this](std::span<const std::uint8_t> bytes) { screen.emplace_back(bytes.begin(), bytes.end()); };
        CEngineSections::Links sectionLinks;
        sectionLinks.mixSetup = mix.get();
        sectionLinks.panelMap = &map;
        sectionLinks.markChanged = [this](int set, int strip) { parts.MarkChanged(set, strip); };
        sections = std::make_unique<CEngineSections>(std::move(sectionLinks));
        desk = std::make_unique<Desk>(links, parts, *sections, outlet);
        input = &desk->inputParts.Input();
        modes = &desk->selection.Modes();
        events = &desk->selection.Events();
        daw = &desk->selection.DawKeys();
    }
    ~SelectionTest() override { platform::Clock::install(nullptr); }

    void AddPanel(int id, int type) {
        map.AddFoundPanel(0, {8, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 0, 0x01, 0, 0});
    }
    void Key(int button, bool pressed, int id = 9, int type = enMonitor) {
        input->OnConsoleButton(Msg({0, 0x67, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type),
                                    static_cast<std::uint8_t>(button), static_cast<std::uint8_t>(pressed ? 1 : 0)}));
    }
    void Press(int button, int id = 9, int type = enMonitor) {
        Key(button, true, id, type);
        Key(button, false, id, type);
    }
    void Knob(int id, int type, int knob, int step) {
        input->OnDawKnob(Msg({0, 0x69, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type),
                              static_cast<std::uint8_t>(knob), static_cast<std::uint8_t>(step)}));
    }
    std::vector<ByteVector> Sent() { return Messages(console.output); }
    bool SentMessage(const ByteVector& message) {
        const auto sent = Sent();
        return std::find(sent.begin(), sent.end(), message) != sent.end();
    }
    void Clear() {
        console.output.clear();
        screen.clear();
        parts.calls.clear();
        outlet.TakePackets();
    }
    // The modes of the records of type 0 the screen was sent.
    std::vector<int> ModeRecords() const {
        std::vector<int> out;
        for (const auto& bytes : screen)
            if (auto record = PageMessage::decode(bytes)) out.push_back(record->page);
        return out;
    }
    // The section's state record of the type (10 EQ, 30 four-band EQ, 17 dynamics) for the strip.
    ByteVector SectionRecord(std::uint8_t type, int strip) const {
        const ByteArray bytes = type == EqChannelMessage::kType  ? sections->Eq().GetStateRecord(strip).encode()
                                : type == Eq4BandMessage::kType ? sections->Eq().GetEq4StateRecord(strip).encode()
                                                                : sections->Dyn().GetStateRecord(strip).encode();
        return {bytes.span().begin(), bytes.span().end()};
    }
    std::vector<EventMessage> Events(int code) const {
        std::vector<EventMessage> out;
        for (const auto& bytes : screen)
            if (auto event = EventMessage::decode(bytes); event && event->code == code) out.push_back(*event);
        return out;
    }

    testkit::ScopedSuite suite;
    platform::ManualClock clock;
    ScriptedLink console;
    CConsolePanelMap map;
    std::unique_ptr<MixSetupRecord> mix = MixSetupRecord::CreateNew();
    DawState dawState;
    std::vector<ByteVector> screen;
    RecordingParts parts;
    testkit::DawOutletLog outlet;
    // The input and the selection parts made over it, as the engine's parts owner makes them:
    // the input's actions are given the selection parts made after it.
    struct Desk {
        Desk(const CConsoleInput::Links& links, SelectionLinks& parts, CEngineSections& sections,
             DawBridgeOutlet& outlet)
            : inputParts(links, nullptr, {&selection, nullptr, nullptr}),
              selection(inputParts.Input(), links, parts, sections, outlet) {}
        CConsoleInputParts inputParts;
        CSelectionParts selection;
    };
    // The EQ, dynamics and reverb/aux sections the selection moves and steps.
    std::unique_ptr<CEngineSections> sections;
    std::unique_ptr<Desk> desk;
    CConsoleInput* input = nullptr;
    CSelectionModes* modes = nullptr;
    CSelectionEvents* events = nullptr;
    CDawKeys* daw = nullptr;
};

// --- selection modes ---------------------------------------------------------------------------

TEST_F(SelectionTest, SelectKeysSetTheModeTellTheScreenAndTheMonitorAndLightTheirLamps) {
    AddPanel(0, enChannelBP);
    AddPanel(0, enEQ);
    AddPanel(0, enDynamics);
    struct Case {
        int button;
        int from;
        bool dawMode;
        int to;
        int lamp;  // the master lamp bit that is lit afterwards, -1 none of 94/96/98
    } cases[] = {
        {94, 0, false, 1, 94}, {96, 0, false, 2, 96}, {98, 0, false, 4, 98}, {94, 1, false, 0, -1},
        {94, 1, true, 3, -1},  {96, 1, false, 2, 96}, {43, 0, false, 6, -1}, {44, 0, false, 7, -1},
    };
    for (const Case& c : cases) {
        mix->selectionMode = c.from;
        input->SetDawModeFlag(0, c.dawMode ? 1 : 0);
        Clear();
        Press(c.button);
        EXPECT_EQ(mix->selectionMode, c.to) << "button " << c.button << " from " << c.from;
        ASSERT_FALSE(ModeRecords().empty()) << c.button;
        EXPECT_EQ(ModeRecords().back(), c.to) << c.button;
        EXPECT_TRUE(SentMessage({0, 0x0E, 9, 7, 9, 1, 0})) << "monitor command 9, button " << c.button;
        for (int lamp : {94, 96, 98})
            EXPECT_EQ(modes->MasterLampBits().GetBit(lamp - 94), lamp == c.lamp) << "lamp " << lamp << " button " << c.button;
        // The DAW is told whether a section mode is active.
        const bool section = c.to == 1 || c.to == 2 || c.to == 4;
        ASSERT_FALSE(outlet.Packets().empty());
        EXPECT_EQ(outlet.Packets().back(), Packet(253, 186, section ? 0 : 1)) << c.button;
    }
}

TEST_F(SelectionTest, ASectionWithoutItsPanelIsRefusedAndAScreenRequestThenClearsTheMode) {
    AddPanel(0, enChannelBP);
    mix->selectionMode = 4;
    Press(94);
    Press(96);
    EXPECT_EQ(mix->selectionMode, 4);
    EXPECT_TRUE(console.output.empty());
    EXPECT_TRUE(screen.empty());
    EXPECT_FALSE(modes->SetSelMode(1, true, false));
    EXPECT_EQ(mix->selectionMode, 0);
    EXPECT_TRUE(screen.empty());
}

TEST_F(SelectionTest, ModeElevenRunsTheExitActionsOnlyAndOutOfTableModesChangeNothing) {
    AddPanel(0, enEQ);
    ASSERT_TRUE(modes->SetSelMode(1, false, false));
    sections->Eq().LinkChannel(5);
    modes->SetSelectedStrip(5);
    for (int request : {11, -1, 14, 99}) {
        Clear();
        EXPECT_FALSE(modes->SetSelMode(request, false, false)) << request;
        EXPECT_EQ(mix->selectionMode, 1) << request;
        EXPECT_EQ(modes->SelectedStrip(), -1) << request;
        EXPECT_TRUE(parts.Called("mark 18 5")) << "the EQ strip's select lamp refreshed, " << request;
        EXPECT_TRUE(screen.empty()) << request;
    }
}

TEST_F(SelectionTest, TheDawKeyTurnsDawModeOnAndRestartsAClosedBridge) {
    parts.bridge.socketOpen = false;
    Press(110);
    EXPECT_EQ(parts.restarts, 1);
    EXPECT_EQ(input->DawMode(), 1);
    EXPECT_EQ(mix->selectionMode, 3);
    EXPECT_TRUE(modes->MasterLampBits().GetBit(110 - 94));
    // Again: DAW mode goes off and the mode with it; an open bridge is left alone.
    parts.bridge.socketOpen = true;
    Press(110);
    EXPECT_EQ(parts.restarts, 1);
    EXPECT_EQ(input->DawMode(), 0);
    EXPECT_EQ(mix->selectionMode, 0);
    EXPECT_FALSE(modes->MasterLampBits().GetBit(110 - 94));
}

TEST_F(SelectionTest, ClearFunctionLampsKeepsTheSelectKeyLamps) {
    for (int lamp = 94; lamp <= 111; ++lamp) modes->SetMasterBit(lamp, 1);
    modes->ClearFunctionLamps();
    for (int lamp = 94; lamp <= 111; ++lamp) {
        const bool kept = lamp == 94 || lamp == 96 || lamp == 98 || lamp == 110;
        EXPECT_EQ(modes->MasterLampBits().GetBit(lamp - 94), kept) << lamp;
        for (const auto& row : modes->m_MasterRows) EXPECT_EQ(row[static_cast<std::size_t>(lamp - 94)], kept ? 1 : 0) << lamp;
    }
    // Lamps outside the two sets go straight to the monitor panel.
    modes->SetF1(120, 1);
    EXPECT_TRUE(SentMessage({0, 0x03, 9, 7, 120, 1}));
}

TEST_F(SelectionTest, LeavingTheEqModeSwitchesItsLinksModeOffAndClearsItsInterrogateFlags) {
    AddPanel(0, enEQ);
    AddPanel(0, enDynamics);
    ASSERT_TRUE(modes->SetSelMode(1, false, false));
    AutomationState keyFlags;
    automationtest::RecordingAutomationHost automationHost;
    CGangStore gangs(*mix, automationHost, automationHost);
    CPathLinkTable tableA(&mix->linkRingsA, nullptr), tableB(&mix->linkRingsB, nullptr),
        tableD(&mix->linkRingsD, nullptr), tableC(&mix->linkRingsC, nullptr);
    CKeyModes keyModes({.host = automationHost,
                        .mixEngine = automationHost,
                        .input = *input,
                        .mixSetup = *mix,
                        .gangStore = gangs,
                        .pathLinks = {tableA, tableB, tableD, tableC},
                        .applyHeldMoves = {}},  // no fader part: no move waits
                       keyFlags);
    parts.keyModes = &keyModes;
    keyModes.SetKeyMode(CKeyModes::kEqLinks, 0);
    ASSERT_EQ(keyModes.Flag(CKeyModes::kEqLinks), 1);
    modes->Interrogate(CSelectionModes::kEqSection, true);
    Clear();
    Press(96);
    EXPECT_EQ(mix->selectionMode, 2);
    EXPECT_EQ(keyModes.Flag(CKeyModes::kEqLinks), 0);
    EXPECT_EQ(modes->InterrogateFlags(CSelectionModes::kEqSection), (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_TRUE(parts.Called("all 19"));
    const auto eq = Events(11);
    ASSERT_FALSE(eq.empty());
    EXPECT_EQ(Used(eq.back()), (ByteVector{3, 0}));
    EXPECT_TRUE(SentMessage({0, 0x0D, 0, 3, 44, 0})) << "generic command 44 to the Dynamics panel in mode 2";
}

// --- navigation keys ----------------------------------------------------------------------------

TEST_F(SelectionTest, TheTwoNavigationKeysTogetherOpenTheExternalMonitorPageAndTheSecondReleaseDoesNothingMore) {
    Key(45, true);
    Key(46, true);
    Key(45, false);
    EXPECT_EQ(mix->extMonPageOpen(), 1);
    EXPECT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen.back(), ByteVector(mix->extMonRecord.begin(), mix->extMonRecord.end()));
    Key(46, false);
    EXPECT_EQ(mix->extMonPageOpen(), 1);
    EXPECT_EQ(mix->extMonPageSide(), 0);
    EXPECT_EQ(screen.size(), 1u);
    // Alone, a release picks the page's side.
    Press(46);
    EXPECT_EQ(mix->extMonPageSide(), 1);
}

TEST_F(SelectionTest, TheReverbAuxPositionStepsOverTheStripsAndTheSixtyFourToSeventyFiveRange) {
    for (int id = 0; id < 3; ++id) AddPanel(id, enChannelBP);  // 24 strips
    ASSERT_EQ(map.GetChannelCount(), 24);
    mix->selectionMode = 7;
    struct Case {
        int from, key, to;
    } cases[] = {{64, 45, 23}, {75, 46, 0}, {23, 46, 64}, {0, 45, 75}, {10, 46, 11}, {65, 45, 64}};
    for (const Case& c : cases) {
        sections->Rev().LinkChannel(c.from);
        modes->SetSelectedStrip(c.from);
        Clear();
        Press(c.key);
        EXPECT_EQ(sections->Rev().GetPosition(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(modes->SelectedStrip(), c.to);
        ASSERT_FALSE(screen.empty());
        const auto record = RoutingSelectMessage::decode(screen.back());
        ASSERT_TRUE(record) << c.from;
        EXPECT_EQ(record->channel, c.to);
    }
}

// --- DAW function keys --------------------------------------------------------------------------

TEST_F(SelectionTest, FunctionKeysBecomeDawKeysByTheirUnitAndMode) {
    struct Case {
        int key;
        bool dawMode;
        int dawType;
        int consoleType;
        std::vector<ByteVector> packets;  // on press
    } cases[] = {
        {95, false, 0, 0, {}},
        {95, true, 0, 0, {Packet(253, 10, 1)}},
        {95, true, 1, 0, {Packet(254, 10, 1)}},
        {110, false, 0, 0, {Packet(253, 9, 1)}},
        {110, false, 0, 1, {Packet(253, 9, 1)}},
        {101, false, 0, 1, {Packet(1, 12, 1), Packet(2, 12, 1)}},  // first DAW fader 8: buckets 1 and 2
        {101, true, 0, 1, {Packet(253, 12, 1)}},
        {100, true, 1, 0, {Packet(254, 4, 1)}},
        {100, true, 0, 0, {Packet(0, 4, 1)}},  // HUI: the DAW fader view's first strip, bucket 0
        {107, false, 1, 0, {Packet(254, 15, 1)}},
    };
    parts.buckets = {0, 1, 2, -1, -1, -1};
    input->SetDeskKind(input->ConsoleType(), 8, input->DawType());
    for (const Case& c : cases) {
        input->SetDawModeFlag(0, c.dawMode ? 1 : 0);
        input->SetDeskKind(c.consoleType, input->FirstDawFader(), input->DawType());
        parts.bridge.dawType = c.dawType;
        parts.bridge.faderOffset = 3;
        outlet.TakePackets();
        EXPECT_EQ(daw->OnDawFunctionKey(c.key, 1), !c.packets.empty()) << "key " << c.key;
        EXPECT_EQ(outlet.Packets(), c.packets) << "key " << c.key << " DAW " << c.dawMode << " type " << c.dawType;
    }
}

TEST_F(SelectionTest, BankKeysStepTheDawFaderViewByHalfBanksOverTheUsedBanks) {
    parts.bridge.view = 1;
    struct Case {
        std::array<int, 6> buckets;
        int offset;
        int key;
        int to;
    } cases[] = {
        {{0, 2, -1, -1, -1, -1}, 2, 109, 20},   // lower half: back to the previous used bank's upper half
        {{0, 2, -1, -1, -1, -1}, 20, 109, 16},  // upper half: the same bank's lower half
        {{0, 2, -1, -1, -1, -1}, 16, 111, 20},
        {{0, 2, -1, -1, -1, -1}, 20, 111, 0},   // upper half: on to the next used bank
        {{3, -1, -1, -1, -1, -1}, 24, 109, 28}, // a single bank: its own upper half
        {{3, -1, -1, -1, -1, -1}, 28, 111, 24},
        {{0, -1, -1, -1, -1, -1}, 42, 109, 44}, // outside every bank: its own group
        {{0, -1, -1, -1, -1, -1}, 42, 111, 40},
    };
    for (const Case& c : cases) {
        parts.buckets = c.buckets;
        parts.bridge.faderOffset = c.offset;
        parts.applied.clear();
        outlet.TakePackets();
        EXPECT_TRUE(daw->OnDawFunctionKey(c.key, 1));
        EXPECT_TRUE(daw->OnDawFunctionKey(c.key, 0));
        EXPECT_EQ(parts.applied, std::vector<int>{c.to}) << c.offset << " key " << c.key;
        EXPECT_TRUE(outlet.Packets().empty()) << "no key goes out while stepping";
    }
    // In the direct view the keys are DAW keys.
    parts.bridge.view = 6;
    parts.bridge.faderOffset = 2;
    parts.applied.clear();
    EXPECT_TRUE(daw->OnDawFunctionKey(109, 1));
    EXPECT_TRUE(parts.applied.empty());
    EXPECT_EQ(outlet.Packets(), std::vector<ByteVector>{Packet(0, 16, 1)});
}

TEST_F(SelectionTest, DawKeysForStripsOutsideEveryBankAreNotSent) {
    parts.buckets = {-1, -1, 4, -1, -1, -1};
    daw->SendDawButton(35, 20, 1);  // group 4 is bucket 2
    daw->SendDawButton(8, 20, 1);   // no bank
    daw->SendDawButton(-3, 20, 1);
    daw->SendDawButton(252, 20, 1);
    EXPECT_EQ(outlet.Packets(), (std::vector<ByteVector>{Packet(2, 20, 1)}));
    EXPECT_FALSE(daw->SendDawAllButton(255, 1));
    EXPECT_TRUE(daw->SendDawAllButton(7, 1));
    EXPECT_EQ(outlet.Packets().back(), Packet(253, 7, 1));
}

// --- DAW knobs ----------------------------------------------------------------------------------

TEST_F(SelectionTest, KnobStepsRepeatTheDawKeyByTheAcceleratedSpeed) {
    EXPECT_EQ(CDawKeys::KnobCount(3, 1.5), 6);
    EXPECT_EQ(CDawKeys::KnobCount(1, 1.5), 1);
    EXPECT_EQ(CDawKeys::KnobCount(0, 1.5), 0);
    EXPECT_EQ(CDawKeys::KnobCount(15, 2.2), 387);
    mix->selectionMode = 3;
    parts.bridge.dawType = 0;
    parts.bridge.view = 3;  // HUI in view 3: unit 254
    struct Case {
        int step;
        std::size_t sent;
    } cases[] = {{0x31, 7}, {0x11, 1}, {0x01, 1}, {0x21, 4}};
    for (const Case& c : cases) {
        outlet.TakePackets();
        Knob(9, enMonitor, 2, c.step);
        ASSERT_EQ(outlet.Packets().size(), c.sent) << std::hex << c.step;
        EXPECT_EQ(outlet.Packets().front(), Packet(254, 99, c.step & 0x0F));
    }
    // A message cut short is no knob.
    outlet.TakePackets();
    input->OnDawKnob(Msg({0, 0x69, 9, 7, 2}));
    EXPECT_TRUE(outlet.Packets().empty());
}

TEST_F(SelectionTest, TheCentreKnobFollowsTheSelectionMode) {
    AddPanel(0, enEq4Band);
    sections->Eq().LinkChannel(3);
    mix->selectionMode = 4;
    Knob(9, enMonitor, 1, 0x32);
    ASSERT_EQ(Events(30).size(), 1u);
    EXPECT_EQ(Used(Events(30)[0]), (ByteVector{1, 2, 6}));
    // Mode 1 on a four-band strip: a switch knob reports its switch once, then the record.
    mix->selectionMode = 1;
    screen.clear();
    Knob(9, enMonitor, 2, 0x11);
    Knob(9, enMonitor, 2, 0x11);
    ASSERT_EQ(Events(11).size(), 1u);
    EXPECT_EQ(Used(Events(11)[0]), (ByteVector{10, 1}));
    EXPECT_EQ(std::count_if(screen.begin(), screen.end(), [](const ByteVector& b) { return b[0] == 30; }), 2);
    // Nothing changed (a dynamics knob pressed): nothing goes to the screen.
    AddPanel(0, enDynamics);
    sections->Dyn().LinkChannel(3);
    mix->selectionMode = 2;
    screen.clear();
    Knob(9, enMonitor, 2, 0x11);
    EXPECT_TRUE(screen.empty());
}

// A centre knob that changes the EQ or dynamics section hands the plug-in link the section's
// record as it was before the step, so the host hears of the changed parameters; a step that
// changes nothing hands it nothing.
TEST_F(SelectionTest, ACentreKnobThatChangesASectionResyncsThePluginWithTheRecordBefore) {
    struct Case {
        const char* what;
        int strip;  // bank 0 has an EQ panel, bank 1 a 4-band one, bank 2 a dynamics one
        int mode;
        std::uint8_t recordType;
    };
    AddPanel(0, enEQ);
    AddPanel(1, enEq4Band);
    AddPanel(2, enDynamics);
    for (const Case& c : {Case{"EQ panel", 2, 1, EqChannelMessage::kType},
                          Case{"EQ 4 Band panel", 10, 1, Eq4BandMessage::kType},
                          Case{"dynamics", 18, 2, DynChannelMessage::kType}}) {
        SCOPED_TRACE(c.what);
        sections->Eq().LinkChannel(c.strip);
        sections->Dyn().LinkChannel(c.strip);
        parts.syncs.clear();
        mix->selectionMode = c.mode;
        const ByteVector recordBefore = SectionRecord(c.recordType, c.strip);
        Knob(9, enMonitor, 0, 0x13);  // row 0 turned up
        ASSERT_EQ(parts.syncs.size(), 1u);
        const ByteVector& before = parts.syncs[0];
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(before[0], c.recordType);
        EXPECT_EQ(before[4], c.strip) << "the section's channel";
        EXPECT_EQ(before, recordBefore) << "the record as it was before the step";
        EXPECT_NE(SectionRecord(c.recordType, c.strip), recordBefore) << "the step changed the section";
        if (c.mode == 2) {
            Knob(9, enMonitor, 0, 0x11);  // pressed: the dynamics section changes nothing
            EXPECT_EQ(parts.syncs.size(), 1u) << "a step that changed nothing";
        }
    }
}

// --- DAW and NDAW modes -------------------------------------------------------------------------

TEST_F(SelectionTest, NDawModeIsRefusedWithAutomationTypeOne) {
    parts.automationType = 1;
    daw->SetDawMode(1, 1);
    EXPECT_EQ(input->NDawMode(), 0);
    ASSERT_EQ(Events(38).size(), 1u);
    EXPECT_EQ(Used(Events(38)[0]), ByteVector{85});
}

TEST_F(SelectionTest, DawModeTellsTheDawBanksPanelsAndRefreshesTheBanksOnceSettled) {
    parts.buckets = {1, 8, -1, -1, -1, -1};
    parts.bridge.dawType = 1;
    AddPanel(1, enChannelBP);
    daw->SetDawMode(0, 1);
    EXPECT_EQ(mix->selectionMode, 3);
    EXPECT_TRUE(SentMessage({0, 0x0C, 1, 1, 3, 0}));
    EXPECT_TRUE(SentMessage({0, 0x0C, 8, 6, 3, 0}));
    EXPECT_FALSE(SentMessage({0, 0x0C, 0, 1, 3, 0})) << "bank 0 is no DAW bank";
    // The banks are refreshed in the first pass after the 100 ms, not at them; with tracing on
    // the trace says so.
    TracingOn tracing;
    parts.calls.clear();
    EXPECT_EQ(daw->NextTimerDue(), clock.uptimeMs() + 101);
    daw->ServiceTimers(clock.uptimeMs() + 100);
    EXPECT_FALSE(parts.Called("bank 19 0"));
    daw->ServiceTimers(clock.uptimeMs() + 101);
    EXPECT_TRUE(parts.Called("bank 19 0"));
    EXPECT_TRUE(parts.Called("bank 6 1")) << "a DAW bank's faders";
    EXPECT_EQ(daw->NextTimerDue(), 0u);
    EXPECT_EQ(tracing.Count("DAW Timer\n"), 1);
    parts.calls.clear();
    daw->ServiceTimers(clock.uptimeMs() + 200);
    EXPECT_TRUE(parts.calls.empty()) << "once";
}

// Shift and key 101 latch NDAW mode on: once the mode settled, each strip of a DAW bank gives the
// bridge port that shows it the strip's mix level as its fader and releases its touch.
TEST_F(SelectionTest, NDawModeLatchedWithShiftHandsTheMixLevelsOfTheDawBanksToTheBridge) {
    parts.buckets = {1, -1, -1, -1, -1, -1};  // port 0 shows bank 1
    for (int k = 0; k < 8; ++k) mix->mixValues[static_cast<std::size_t>(8 + k)][0][0] = static_cast<std::int16_t>(-100 * k);
    Key(12, true, 10, enKeyboard);  // shift
    Key(101, true);
    ASSERT_EQ(input->NDawMode(), 1);
    outlet.TakePackets();
    daw->ServiceTimers(clock.uptimeMs() + 101);

    std::vector<ByteVector> expected{Packet(254, 154, 1), Packet(253, 184, 1)};
    for (int k = 0; k < 8; ++k) {
        const auto level = static_cast<std::uint16_t>(-100 * k);
        expected.push_back({0, static_cast<std::uint8_t>(68 + k), static_cast<std::uint8_t>(level & 0xFF),
                            static_cast<std::uint8_t>(level >> 8)});
        expected.push_back(Packet(0, 175 + k, 0));
        EXPECT_EQ(dawState.strips[static_cast<std::size_t>(8 + k)].FaderPosition(), -100 * k);
    }
    expected.push_back(Packet(253, 147, 0));
    EXPECT_EQ(outlet.Packets(), expected);
    EXPECT_FALSE(input->IsNDawLatch()) << "the latch is spent";
}

// --- the DAW's lamp reports and automatic talkback ------------------------------------------------

TEST_F(SelectionTest, TalkbackLampReportsLightTheKeyboardAndSwitchTalkbackOnce) {
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, AutoTalkbackValueName, 1);
    EXPECT_TRUE(daw->OnHuiAutoTB(95, 0x08));
    EXPECT_TRUE(SentMessage({0, 0x03, 10, 8, 3, 1}));
    EXPECT_TRUE(SentMessage({0, 0x0D, 9, 7, 24, 3, 1, 1, 1}));
    EXPECT_EQ(input->KeyboardLampState(3), 0x08);
    console.output.clear();
    EXPECT_TRUE(daw->OnHuiAutoTB(95, 0x08));
    EXPECT_TRUE(console.output.empty());
    EXPECT_FALSE(daw->OnHuiAutoTB(97, 0x08));
    EXPECT_FALSE(daw->OnHuiAutoTB(91, 0x08));
    // Talkback switched on by its key once the DAW's talkback lamp is out: the off step switches it off.
    EXPECT_TRUE(daw->OnHuiAutoTB(95, 0x00));
    Key(3, true, 10, enKeyboard);
    ASSERT_TRUE(input->IsTalkbackOn());
    ASSERT_NE(input->AutoTalkbackOffDue(), CConsoleInput::kNone);
    console.output.clear();
    daw->AutoTalkbackOff();
    EXPECT_TRUE(SentMessage({0, 0x0D, 9, 7, 24, 3, 1, 1, 0}));
    EXPECT_FALSE(input->IsTalkbackOn());
    EXPECT_EQ(input->AutoTalkbackOffDue(), CConsoleInput::kNone);
}

TEST_F(SelectionTest, SpecialKeyReportsLightTheKeyboardOnTheDawConsoleAndTheJogBoard) {
    EXPECT_FALSE(daw->OnHuiSpecialKey(150, 0x3F)) << "not on console type 0";
    EXPECT_FALSE(daw->OnHuiSpecialKey(158, 1));
    input->SetDeskKind(1, input->FirstDawFader(), input->DawType());
    EXPECT_TRUE(daw->OnHuiSpecialKey(150, 0x05));
    EXPECT_TRUE(SentMessage({0, 0x03, 10, 8, 5, 1}));
    EXPECT_TRUE(SentMessage({0, 0x03, 10, 8, 6, 0}));
    EXPECT_TRUE(SentMessage({0, 0x03, 10, 8, 7, 1}));
    console.output.clear();
    EXPECT_TRUE(daw->OnHuiSpecialKey(160, 0)) << "taken without a jog board";
    EXPECT_TRUE(console.output.empty());
    AddPanel(8, enJogBoard);
    parts.bridge.dawType = 1;
    EXPECT_TRUE(daw->OnHuiSpecialKey(160, 0));
    EXPECT_EQ(Sent(), (std::vector<ByteVector>{{0, 3, 8, 14, 3, 0}, {0, 3, 8, 14, 10, 0}, {0, 3, 8, 14, 9, 0}}));
    console.output.clear();
    parts.bridge.dawType = 0;
    EXPECT_TRUE(daw->OnHuiSpecialKey(161, 0x06));
    EXPECT_EQ(Sent(), (std::vector<ByteVector>{{0, 3, 8, 14, 10, 1}, {0, 3, 8, 14, 9, 1}}));
}

// --- selection events ---------------------------------------------------------------------------

TEST_F(SelectionTest, LinkChainsAreShownSortedAndAStripAloneClearsTheLinkDisplay) {
    AddPanel(1, enEQ);
    mix->selectionMode = 1;
    sections->Eq().LinkChannel(9);
    auto& ring = mix->linkRingsB;
    for (int e = 0; e < MixSetupRecord::kLinkEntries; ++e) ring[static_cast<std::size_t>(e)] = static_cast<std::int16_t>(e);
    ring[9 + 132] = 3 + 132;
    ring[3 + 132] = 5 + 132;
    ring[5 + 132] = 9 + 132;
    events->ShowLinkChain(9);
    auto chain = Events(11);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].argument, 66);
    EXPECT_EQ(ByteVector(chain[0].data.begin(), chain[0].data.begin() + 5), (ByteVector{6, 3, 3, 5, 9}));
    EXPECT_EQ(events->m_LinkDisplayFlags[CSelectionModes::kEqSection], 1);
    screen.clear();
    events->ShowLinkChain(10);
    chain = Events(11);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].data[1], 0);
    EXPECT_EQ(events->m_LinkDisplayFlags[CSelectionModes::kEqSection], 0);
    // A broken ring that never comes back ends.
    ring[20 + 132] = 21 + 132;
    ring[21 + 132] = 22 + 132;
    ring[22 + 132] = 21 + 132;
    EXPECT_EQ(CSelectionEvents::LinkChain(ring, 20).size(), static_cast<std::size_t>(MixSetupRecord::kLinkEntries) + 1);
}

TEST_F(SelectionTest, SelectingTheSelectedStripAgainDeselectsIt) {
    AddPanel(0, enEQ);
    AddPanel(0, enDynamics);
    events->OnEqSelect(4);
    EXPECT_EQ(mix->selectionMode, 1);
    EXPECT_EQ(modes->SelectedStrip(), 4);
    EXPECT_EQ(sections->Eq().GetStrip(), 4);
    events->OnEqSelect(4);
    EXPECT_EQ(mix->selectionMode, 0);
    EXPECT_EQ(modes->SelectedStrip(), -1);
    events->OnDynSelect(6);
    EXPECT_EQ(mix->selectionMode, 2);
    events->OnDynSelect(6);
    EXPECT_EQ(mix->selectionMode, 0);
    // A bank without the panel, and banks beyond the map, do nothing.
    Clear();
    events->OnEqSelect(20);
    events->OnDynSelect(200);
    EXPECT_EQ(mix->selectionMode, 0);
    EXPECT_TRUE(screen.empty());
    EXPECT_TRUE(console.output.empty());
}

TEST_F(SelectionTest, AnOrderSelectAsksThePanelForTheStripsOrder) {
    AddPanel(1, enChannelBP);
    events->SelectOrdPath(11);
    EXPECT_EQ(mix->selectionMode, 12);
    EXPECT_EQ(modes->SelectedStrip(), 11);
    EXPECT_TRUE(SentMessage({0, 0x0D, 1, 1, 36, 1, 0x08}));
    events->SelectOrdPath(11);
    EXPECT_EQ(mix->selectionMode, 0);
}

TEST_F(SelectionTest, KeyboardLampsFollowTheAutomationModeAndAStopIsKeptUntilItIsOn) {
    std::uint8_t& autoMode = parts.automation.autoMode;
    std::uint8_t& autoStopped = parts.automation.autoStopped;
    autoStopped = 1;
    events->SetKeyboardLamps(0);
    EXPECT_EQ(autoStopped, 1);
    EXPECT_EQ(Sent().size(), 5u);
    EXPECT_TRUE(SentMessage({0, 0x03, 10, 8, 4, 0}));
    events->SetKeyboardLamps(1);
    EXPECT_EQ(autoStopped, 0);
    EXPECT_EQ(autoMode, 1);
    EXPECT_TRUE(SentMessage({0, 0x03, 10, 8, 0, 1}));
    EXPECT_EQ(input->KeyboardLampState(4), 1);
}

TEST_F(SelectionTest, AValueIsZeroThroughItsGangLeadersUnlessTheGangsAreSuspended) {
    for (auto& e : mix->gangIndex) e = -1;
    mix->mixValues[5][0][2] = 1;
    mix->mixValues[7][0][2] = 0;
    mix->gangIndex[5] = 7;
    automationtest::RecordingAutomationHost automationHost;
    CGangStore gangs(*mix, automationHost, automationHost);
    parts.automationParts = {nullptr, &gangs, {}};
    EXPECT_TRUE(events->IsPathValueZero(5, 0, false));
    gangs.ToggleHold();  // the gang store suspended
    EXPECT_FALSE(events->IsPathValueZero(5, 0, false));
    gangs.ToggleHold();
    // A chain of leaders that loops without coming back ends.
    mix->mixValues[7][0][2] = 1;
    mix->mixValues[8][0][2] = 1;
    mix->gangIndex[7] = 8;
    mix->gangIndex[8] = 7;
    EXPECT_FALSE(events->IsPathValueZero(5, 0, false));
    EXPECT_FALSE(events->IsPathValueZero(500, 0, false));
    mix->eightTrackMix[2].onSwitch = 0;
    EXPECT_TRUE(events->IsPathValueZero(66, 0, true));
}

TEST_F(SelectionTest, AfterALoadTheChannelPanelsGetTheirBytesAndEverythingIsRefreshed) {
    AddPanel(1, enChannelBP);
    for (int k = 0; k < 8; ++k) mix->channelPanelBytes[static_cast<std::size_t>(8 + k)] = {static_cast<std::uint8_t>(k), 0x40};
    events->UpdateAfterStoreLoad();
    EXPECT_TRUE(parts.Called("everything"));
    EXPECT_EQ(Sent(), (std::vector<ByteVector>{{0, 0x0D, 1, 1, 37, 9, 255, 0, 1, 2, 3, 4, 5, 6, 7},
                                               {0, 0x0D, 1, 1, 38, 9, 255, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
                                                0x40}}));
}

TEST_F(SelectionTest, SelectButtonsShowTheDawViewTrimStatesOrTheSelectedStrip) {
    std::uint8_t& trimMode = parts.automation.trimMode;
    auto& trimSelect = parts.automation.trimSelect;
    modes->SetSelectedStrip(12);
    trimSelect[12][0] = 1;
    input->SetDeskKind(1, 8, input->DawType());  // strips 8-23 are DAW strips
    parts.bridge.view = 1;
    parts.bridge.faderOffset = 12;  // the upper half of bank 1
    struct Case {
        int path;
        bool faderSel;
        bool trim;
        int state;
    } cases[] = {
        {12, false, false, 1},  // the selected strip's channel select
        {12, true, false, 1},   // a DAW strip in the view's half bank
        {9, true, false, 0},    // the other half
        {12, true, true, 1},    // DAW strips ignore trim mode
        {30, true, true, 0},    // trim mode ignores the selection
        {12, false, true, 0},
        {30, false, false, 0},
    };
    for (const Case& c : cases) {
        trimMode = c.trim ? 1 : 0;
        EXPECT_EQ(events->GetPathSelState(c.path, c.faderSel), c.state)
            << c.path << (c.faderSel ? " fader" : " channel") << (c.trim ? " trim" : "");
    }
    trimSelect[30][0] = 1;
    trimMode = 1;
    EXPECT_EQ(events->GetPathSelState(30, true), 1);
    EXPECT_EQ(events->GetPathSelState(-1, true), 0);
    EXPECT_EQ(events->GetPathSelState(76, false), 0);
}

// The select buttons in the automation key modes and the section links modes: one table of cases
// over a gang map, a fader ring and the three section rings.
TEST_F(SelectionTest, SelectButtonsShowTheGangsAndRingsOfTheKeyModeOn) {
    for (auto& row : mix->gangMaps) row.fill(-1);
    for (auto& leader : mix->gangIndex) leader = -1;
    // Element 3 (strip 3's fader) leads 4 and 137 (strip 5's channel section); 4 leads 6.
    mix->gangMaps[3][3] = 4;
    mix->gangMaps[3][4] = 137;
    mix->gangMaps[4][4] = 6;
    mix->gangIndex[4] = 3;
    mix->gangIndex[137] = 3;
    mix->gangIndex[6] = 4;
    automationtest::RecordingAutomationHost automationHost;
    CGangStore gangs(*mix, automationHost, automationHost);
    CPathLinkTable tableA(&mix->linkRingsA, nullptr), tableB(&mix->linkRingsB, nullptr),
        tableD(&mix->linkRingsD, nullptr), tableC(&mix->linkRingsC, nullptr);
    for (CPathLinkTable* table : {&tableA, &tableB, &tableD, &tableC}) table->Reset();
    tableA.Join(10, 11);
    tableA.Join(10, 142);  // strips 10 and 11's faders and strip 10's channel section
    tableB.Join(20, 152);
    tableB.Join(20, 21);   // strips 20 and 21's EQ, strip 20's from its channel section
    tableD.Join(30, 31);
    tableC.Join(40, 172);
    input->SetAutomationLink(true);  // the shift key is the automation's
    AutomationState keyFlags;  // the key modes' own trim mode: the display reads the engine's
    CKeyModes keyModes({.host = automationHost,
                        .mixEngine = automationHost,
                        .input = *input,
                        .mixSetup = *mix,
                        .gangStore = gangs,
                        .pathLinks = {tableA, tableB, tableD, tableC},
                        .applyHeldMoves = {}},  // no fader part: no move waits
                       keyFlags);
    parts.automationParts = {&keyModes, &gangs, {&tableA, &tableB, &tableD, &tableC}};
    std::uint8_t& trimMode = parts.automation.trimMode;
    auto& trimSelect = parts.automation.trimSelect;
    trimSelect[3][0] = 1;

    enum class Mode { None, Key2Shift, Key1Shift, Key2, Key1, EqAsk, EqLinks, Eq4Ask, Eq4Links, DynAsk, DynLinks,
                      EqShown, Trim2 };
    struct Case {
        Mode mode;
        int touched;  // the last-touched element of the mode's gang store or table
        int path;
        bool faderSel;
        int state;
    } cases[] = {
        // Key mode 2 with shift: the whole gang map.
        {Mode::Key2Shift, -1, 3, true, 5},    // leads, in no gang
        {Mode::Key2Shift, -1, 4, true, 6},    // leads and is a member
        {Mode::Key2Shift, -1, 6, true, 4},    // a member
        {Mode::Key2Shift, -1, 5, false, 1},   // a member's channel section
        {Mode::Key2Shift, -1, 3, false, 0},   // strip 3's channel section is in no gang
        // Key mode 1 with shift: table A's link states.
        {Mode::Key1Shift, -1, 10, true, 4},
        {Mode::Key1Shift, -1, 10, false, 1},
        {Mode::Key1Shift, -1, 11, false, 0},
        // Key mode 2: the last-touched element's gang.
        {Mode::Key2, 3, 3, true, 5},
        {Mode::Key2, 3, 4, true, 4},
        {Mode::Key2, 3, 5, false, 1},
        {Mode::Key2, 3, 6, true, 0},          // in 4's gang, not 3's
        {Mode::Key2, -1, 3, true, 0},
        {Mode::Key2, 137, 5, false, 2},       // the touched channel section itself
        // Key mode 1: the last-touched element's fader ring.
        {Mode::Key1, 10, 10, true, 5},
        {Mode::Key1, 10, 11, true, 4},
        {Mode::Key1, 10, 10, false, 1},
        {Mode::Key1, 10, 12, true, 0},
        {Mode::Key1, -1, 10, true, 0},
        // The sections' interrogate flags: link states; links modes: the touched element's ring.
        {Mode::EqAsk, -1, 20, false, 1},
        {Mode::EqAsk, -1, 20, true, 4},
        {Mode::EqAsk, -1, 22, true, 0},
        {Mode::EqLinks, 152, 20, false, 3},
        {Mode::EqLinks, 152, 21, true, 1},
        {Mode::EqLinks, 152, 22, true, 0},
        {Mode::EqLinks, -1, 20, false, 0},
        {Mode::Eq4Ask, -1, 30, true, 4},
        {Mode::Eq4Links, 31, 31, true, 3},
        {Mode::Eq4Links, 31, 30, true, 1},
        {Mode::DynAsk, -1, 40, false, 1},
        {Mode::DynAsk, -1, 41, false, 0},
        {Mode::DynLinks, 40, 40, true, 3},
        {Mode::DynLinks, 40, 40, false, 1},
        // The EQ link display around the selected strip 21.
        {Mode::EqShown, -1, 21, true, 1},     // the selected strip itself
        {Mode::EqShown, -1, 20, true, 2},     // in its ring
        {Mode::EqShown, -1, 20, false, 0},    // linked, but strip 21's channel section is alone
        {Mode::EqShown, -1, 21, false, 1},    // not linked: the selected strip's channel select
        {Mode::EqShown, -1, 30, true, 0},
        // Nothing on: the selected strip's channel select.
        {Mode::None, -1, 21, false, 1},
        {Mode::None, -1, 3, true, 0},
        // Trim mode comes before the key modes.
        {Mode::Trim2, 3, 3, true, 1},
        {Mode::Trim2, 3, 4, true, 0},
    };
    for (const Case& c : cases) {
        keyModes.Reset();
        const bool keyMode1 = c.mode == Mode::Key1Shift || c.mode == Mode::Key1;
        const bool keyMode2 = c.mode == Mode::Key2Shift || c.mode == Mode::Key2 || c.mode == Mode::Trim2;
        keyModes.SetKeyMode(keyMode1 ? CKeyModes::kKeyMode1 : keyMode2 ? CKeyModes::kKeyMode2 : CKeyModes::kAllOff, 0);
        if (c.mode == Mode::EqLinks) keyModes.SetKeyMode(CKeyModes::kEqLinks, 0);
        if (c.mode == Mode::Eq4Links) keyModes.SetKeyMode(CKeyModes::kEq4Links, 0);
        if (c.mode == Mode::DynLinks) keyModes.SetKeyMode(CKeyModes::kDynLinks, 0);
        trimMode = c.mode == Mode::Trim2 ? 1 : 0;
        Key(12, c.mode == Mode::Key2Shift || c.mode == Mode::Key1Shift, 10, enKeyboard);  // shift
        const bool ask = c.mode == Mode::EqAsk || c.mode == Mode::Eq4Ask || c.mode == Mode::DynAsk;
        modes->Interrogate(c.mode == Mode::Eq4Ask  ? CSelectionModes::kEq4Section
                           : c.mode == Mode::DynAsk ? CSelectionModes::kDynSection
                                                    : CSelectionModes::kEqSection,
                           ask);
        events->m_LinkDisplayFlags = {static_cast<std::uint8_t>(c.mode == Mode::EqShown), 0, 0};
        modes->SetSelectedStrip(21);
        gangs.NoteTouched(c.mode == Mode::Key2 || c.mode == Mode::Trim2 ? c.touched : -1);
        tableA.m_nLastTouched = c.mode == Mode::Key1 ? c.touched : -1;
        tableB.m_nLastTouched = c.mode == Mode::EqLinks ? c.touched : -1;
        tableD.m_nLastTouched = c.mode == Mode::Eq4Links ? c.touched : -1;
        tableC.m_nLastTouched = c.mode == Mode::DynLinks ? c.touched : -1;
        EXPECT_EQ(events->GetPathSelState(c.path, c.faderSel), c.state)
            << "mode " << static_cast<int>(c.mode) << ", touched " << c.touched << ", path " << c.path
            << (c.faderSel ? " fader" : " channel");
    }
}

// A DAW strip's fader select shows the DAW bridge's view: the selected strip, the DAW's record-arm
// or automation lamp, the DAW's channel selects or the view's half bank.
TEST_F(SelectionTest, ADawStripsSelectButtonShowsTheDawViewOfItsBridge) {
    input->SetDeskKind(1, 8, input->DawType());  // strips 8-23 are DAW strips
    std::array<std::int32_t, 73> selects{};
    selects[9] = 1;
    parts.bridge.selectFlags = selects;
    parts.bridge.faderOffset = 12;
    dawState.strips[13].state[1] = 1;  // the DAW's record arm
    dawState.strips[14].state[2] = 1;  // the DAW's automation
    struct Case {
        int dawType;
        int view;
        int mackieView;
        int path;
        int state;
    } cases[] = {
        {0, 3, 0, 12, 1},   // the HUI view's first strip
        {0, 3, 0, 13, 0},
        {1, 3, 0, 12, 0},   // view 3 is the HUI bridge's only
        {0, 7, 0, 13, 1},   // record arm
        {0, 7, 0, 14, 0},
        {1, 1, 7, 13, 1},   // the Mackie view 7: record arm too
        {0, 8, 0, 14, 1},   // automation
        {0, 8, 0, 13, 0},
        {1, 1, 0, 9, 2},    // a Mackie bridge's DAW select
        {1, 1, 0, 8, 0},
        {1, 9, 0, 12, 1},   // the view's half bank
        {1, 2, 0, 15, 1},
        {0, 1, 0, 9, 0},    // the HUI bridge has no DAW select here: strip 9 is the other half bank
        {0, 1, 0, 20, 0},
        {0, 5, 0, 12, 0},   // other views
    };
    for (const Case& c : cases) {
        parts.bridge.dawType = c.dawType;
        parts.bridge.view = c.view;
        parts.bridge.mackieView = c.mackieView;
        EXPECT_EQ(events->GetPathSelState(c.path, true), c.state)
            << "DAW type " << c.dawType << ", view " << c.view << "/" << c.mackieView << ", path " << c.path;
    }
    // The channel section's select of a DAW strip is not the DAW's.
    modes->SetSelectedStrip(12);
    parts.bridge.view = 5;
    EXPECT_EQ(events->GetPathSelState(12, false), 1);
}

// A second reverb/aux selection asks the channel panels again for the routing replies still
// missing, but not while the routing query of the start-up is still to run.
TEST_F(SelectionTest, AReverbSelectionAsksForMissingRoutingOnlyOnceTheStartUpQueryHasRun) {
    AddPanel(0, enChannelBP);
    AddPanel(1, enChannelBP);
    modes->MarkRoutingReported(0, 0xFF);
    modes->MarkRoutingReported(1, 0x0F);  // bank 1 has channels missing
    bool& routingQuery = parts.routingQuery;
    routingQuery = true;
    parts.calls.clear();
    events->SelectRoutingPath(3, 3);  // enters mode 7
    EXPECT_FALSE(parts.Called("bank 14 1")) << "entering the mode leaves it to the start-up's query too";
    parts.calls.clear();
    events->SelectRoutingPath(4, 4);
    EXPECT_FALSE(parts.Called("bank 14 1")) << "the start-up's query asks";
    routingQuery = false;
    events->SelectRoutingPath(5, 5);
    EXPECT_TRUE(parts.Called("bank 14 1"));
    EXPECT_FALSE(parts.Called("bank 14 0")) << "bank 0 answered for every channel";
    // Out of the mode and in again once the query has run: the mode asks as it starts.
    events->SelectRoutingPath(5, 5);
    ASSERT_EQ(modes->GetSelMode(), 0);
    parts.calls.clear();
    events->SelectRoutingPath(6, 6);
    EXPECT_TRUE(parts.Called("bank 14 1")) << "entering the mode";
}

// --- a DAW strip's fader ---------------------------------------------------------------------------

TEST_F(SelectionTest, ADawStripsFaderGoesToItsDawStripRecordAndToTheBridgePortOfItsBucket) {
    input->SetDeskKind(1, 8, input->DawType());  // banks 1 and 2 are DAW strips
    parts.buckets[3] = 1;         // port 3 shows bank 1; no port shows bank 2
    clock.advance(std::chrono::milliseconds(5000));
    const auto move = [&](int panelId, int fader, int position) {
        input->OnFaderMessage(Msg({0, 0x68, static_cast<std::uint8_t>(panelId), enFaders,
                                   static_cast<std::uint8_t>(1 << fader), 0, static_cast<std::uint8_t>(position & 0xFF),
                                   static_cast<std::uint8_t>(position >> 8)}));
    };
    const int level = FaderToDb(3000, 16);
    ASSERT_NE(level, 0);

    const std::int16_t mixLevel = mix->mixValues[11][0][0];
    move(1, 3, 3000);  // strip 11
    EXPECT_EQ(dawState.strips[11].FaderPosition(), level);
    ASSERT_EQ(outlet.Packets().size(), 1U);
    EXPECT_EQ(outlet.Packets()[0], (ByteVector{3, 68 + 3, static_cast<std::uint8_t>(level & 0xFF),
                                               static_cast<std::uint8_t>((level >> 8) & 0xFF)}));
    EXPECT_EQ(input->DawFaderTime(11), 5000U);
    EXPECT_EQ(mix->mixValues[11][0][0], mixLevel) << "a DAW strip's move is the DAW's, not the mix's";

    // A DAW strip that no port shows keeps its level in its record; nothing goes to the bridge.
    Clear();
    move(2, 0, 1000);  // strip 16
    EXPECT_EQ(dawState.strips[16].FaderPosition(), FaderToDb(1000, 16));
    EXPECT_TRUE(outlet.Packets().empty());

    // A strip that is no DAW strip moves the mix, not the DAW.
    move(0, 2, 3000);  // strip 2
    EXPECT_EQ(dawState.strips[2].FaderPosition(), 0);
    EXPECT_TRUE(outlet.Packets().empty());
    EXPECT_EQ(mix->mixValues[2][0][0], level);
}

}  // namespace
}  // namespace korvane
