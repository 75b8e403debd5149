// The DAW bridge link: what a bridge reports becoming the engine's DAW strip records and marks,
// DAW keys becoming master bits, names shortened for the panels' four characters, the selected
// DAW channel told to the DAW and DeskScreen, the bridge's restart, and what is refused.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"
#include "deskengine/links/DawBridgeEngine.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/links/MdacEngine.h"
#include "testkit/bridge/BridgeClient.h"
#include "testkit/deskengine/engine/DawOutletLog.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

// The engine as the link sees it: every call it makes is recorded in order.
class FakeDawEngine : public DawBridgeEngine {
public:
    DawState& GetDawState() override { return state; }
    CHuiMidiSettings& GetHuiMidiSettings() override { return *settings; }
    int SurfaceMode() const override { return surfaceMode; }
    bool IsDawMode() const override { return dawMode; }
    bool IsNDawMode() const override { return ndawMode; }
    bool IsDawModeSwitchOn() const override { return dawSwitch; }
    int DawFaderBase() const override { return 8; }
    int SelectionMode() const override { return selectionMode; }
    bool IsDawFader(int path) const override { return path == -1 ? dawMode : dawMode && settings->MapChannelToBucket(path, false) < 6; }
    bool IsDawChannel(int path) const override { return path == -1 ? ndawMode : ndawMode && settings->MapChannelToBucket(path, false) < 6; }
    std::uint32_t MsSinceConsoleFaderMove(int) const override { return sinceFaderMove; }
    void MarkChanged(int kind, int strip) override { calls.push_back(fmt::format("mark {} {}", kind, strip)); }
    void MarkBankChanged(int kind, int bank) override { calls.push_back(fmt::format("bank {} {}", kind, bank)); }
    void SetMasterBit(int control, int state) override { calls.push_back(fmt::format("master {} {}", control, state)); }
    bool OnHuiAutoTB(std::uint8_t code, std::uint8_t) override { return code >= 92 && code <= 96; }
    bool OnHuiSpecialKey(std::uint8_t code, std::uint8_t) override { return code >= 159 && code <= 161; }
    void SendDawButton(int channel, int button, int state) override {
        calls.push_back(fmt::format("key {} {} {}", channel, button, state));
    }
    void SendDawAllButton(int code, int state) override { calls.push_back(fmt::format("all {} {}", code, state)); }
    void SendToScreen(std::span<const std::uint8_t> bytes) override {
        const auto event = EventMessage::decode(bytes);
        ASSERT_TRUE(event);
        std::string text = fmt::format("screen {} {}:", event->code, event->argument);
        for (const std::uint8_t b : event->used()) text += fmt::format(" {}", b);
        calls.push_back(text);
    }
    void SendToConsole(std::span<const std::uint8_t> message) override { console.emplace_back(message.begin(), message.end()); }
    int TitleMirrorId() const override { return titleMirrorId; }
    void SetWindowTitle(const std::string& title) override { titles.push_back(title); }
    bool IsConsoleTraceOn() const override { return false; }
    void Trace(std::string_view text) override { calls.push_back(fmt::format("trace {}", text)); }
    void LogMessage(std::string_view text) override { calls.push_back(fmt::format("log {}", text)); }

    Calls Take() { return std::exchange(calls, {}); }

    std::unique_ptr<CHuiMidiSettings> settings;
    DawState state;
    int surfaceMode = 0;
    bool dawMode = true;
    bool ndawMode = false;
    bool dawSwitch = false;
    int selectionMode = 3;
    std::uint32_t sinceFaderMove = 1000;
    Calls calls;
    std::vector<Bytes> console;
    int titleMirrorId = 8;
    std::vector<std::string> titles;
};

std::u16string Name(const DawStripRecord& record) {
    std::u16string name(record.name.begin(), record.name.end());
    return name.substr(0, name.find(u'\0'));
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

Bytes Text(std::uint8_t port, std::uint8_t code, std::string_view text) {
    const ByteArray bytes = BridgePacket::text(port, code, text);
    return Bytes(bytes.span().begin(), bytes.span().end());
}

Bytes Key(std::uint8_t port, std::uint8_t code, std::uint8_t value) { return {port, code, value, 0xFF}; }

class DawBridgeLinkTest : public testing::Test {
protected:
    // Port 0 shows channels 0-7, port 1 channels 8-15; the other ports are not in use.
    DawBridgeLinkTest() {
        SetPort(0, 0, 0);
        SetPort(1, 1, 1);
        engine.settings = std::make_unique<CHuiMidiSettings>();
    }
    static void SetPort(int port, int channel, int bucket) {
        CLocalMachineRegistryObject machine;
        machine.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(port + 1), channel);
        machine.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(port + 1), bucket);
    }
    CDawBridgeLink& Link(std::int32_t dawType = CDawBridgeLink::Hui, CSocketComms* socket = nullptr) {
        link = std::make_unique<CDawBridgeLink>(socket, outlet, engine, dawType);
        return *link;
    }
    void Send(const Bytes& bytes) { link->Handle(bytes, ++now); }

    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    FakeDawEngine engine;
    // While the kills are held the bridge program ignores them: the kills wait for it to be gone.
    testkit::DawOutletLog outlet;
    std::unique_ptr<CDawBridgeLink> link;
    std::uint64_t now = 5000;
};

TEST_F(DawBridgeLinkTest, StartsOnPortZerosBucketWithTheFaderIgnoreTimeOfItsBridge) {
    EXPECT_EQ(Link(CDawBridgeLink::Hui).SelectedChannel(), 0);
    EXPECT_EQ(link->DawSelectFlags()[0], 1);
    EXPECT_EQ(link->m_nFaderIgnoreMs, 2);
    EXPECT_EQ(Link(CDawBridgeLink::Logic).m_nFaderIgnoreMs, 80);
    EXPECT_EQ(Link(7).DawType(), CDawBridgeLink::Hui) << "an unknown type is the HUI bridge";
    SetPort(0, 0, 9);  // channels 72-79: beyond the selectable strips
    engine.settings = std::make_unique<CHuiMidiSettings>();
    EXPECT_EQ(Link().SelectedChannel(), 0);
}

TEST_F(DawBridgeLinkTest, StripReportsLandInTheirRecordAndAreMarkedOnlyForADawPort) {
    struct Case {
        const char* what;
        Bytes packet;
        int strip;
        std::size_t byte;
        std::uint8_t value;
        std::string mark;
    };
    const std::vector<Case> cases = {
        {"mute on port 1", Key(1, 23, 1), 11, 0, 1, "mark 1 11"},
        {"solo on port 0", Key(0, 36, 7), 0, 3, 1, "mark 16 0"},
        {"fader low byte", {1, 70, 0x34, 0x12}, 10, 4, 0x34, "mark 0 10"},
        {"fader high byte", {1, 70, 0x34, 0x12}, 10, 5, 0x12, "mark 0 10"},
    };
    for (const bool dawPort : {true, false}) {
        for (const Case& c : cases) {
            engine.dawMode = dawPort;
            engine.state = {};
            Link();
            engine.Take();
            Send(c.packet);
            EXPECT_EQ(engine.state.strips[static_cast<std::size_t>(c.strip)].state[c.byte], c.value) << c.what;
            EXPECT_EQ(engine.Take(), dawPort ? Calls{c.mark} : Calls{}) << c.what << " DAW port " << dawPort;
        }
    }
}

TEST_F(DawBridgeLinkTest, ReportsForAPortNotInUseOrOutsideTheStripsChangeNothing) {
    Link();
    engine.Take();
    Send(Key(2, 20, 1));  // port 2 has no bucket
    SetPort(3, 3, 9);     // bucket 9: channels 72-79, beyond the first channel 64 a port may have
    engine.settings = std::make_unique<CHuiMidiSettings>();
    Send(Key(3, 20, 1));
    Send({3, 68, 1, 0});
    for (const DawStripRecord& strip : engine.state.strips) EXPECT_EQ(strip.state, DawStripRecord{}.state);
    EXPECT_TRUE(engine.Take().empty());
}

TEST_F(DawBridgeLinkTest, AFaderReportIsMarkedOnlyOnceTheConsolesOwnMoveIsOlderThanTheIgnoreTime) {
    struct Case {
        std::int32_t dawType;
        std::uint32_t since;
        bool marked;
    };
    for (const Case& c : {Case{CDawBridgeLink::Hui, 1, false}, Case{CDawBridgeLink::Hui, 3, true},
                          Case{CDawBridgeLink::Logic, 80, false}, Case{CDawBridgeLink::Logic, 81, true}}) {
        Link(c.dawType);
        engine.Take();
        engine.sinceFaderMove = c.since;
        Send({0, 68, 0x10, 0x00});
        EXPECT_EQ(engine.state.strips[0].FaderPosition(), 0x10) << "stored whatever the time";
        EXPECT_EQ(engine.Take(), c.marked ? Calls{"mark 0 0"} : Calls{}) << c.dawType << " " << c.since;
    }
}

TEST_F(DawBridgeLinkTest, StripNamesKeepTenCharactersAndVoluBecomesVol) {
    Link();
    Send(Text(0, 76, "Volu"));
    EXPECT_EQ(Name(engine.state.strips[0]), u"vol");
    Send(Text(1, 83, "A very long strip name"));
    EXPECT_EQ(Name(engine.state.strips[15]), u"A very lon");
    EXPECT_EQ(engine.Take(), (Calls{"mark 6 0", "mark 6 15"}));
}

TEST_F(DawBridgeLinkTest, StripNameFieldsAreShortenedToFourCharacters) {
    struct Case {
        std::string field;
        bool nuendo;
        bool dropNandE;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"Bass   ", false, false, "Bass"},     // fewer than four consonants: built again
        {"Guitars", false, false, "Gtrs"},
        {"Kit", false, false, "Kit"},
        {"Vox 12 ", true, false, "Vx12"},     // blanks removed for Nuendo
        {"X    12", true, false, "X12"},      // short once the blanks go: its digits are not added again
        {"Track 7", true, false, "Trc7"},     // the trailing digit stays
        {"Strng12", false, false, "St12"},    // at most two digits
        {"Bnchmrk", false, false, "Bnch"},
        {"Bnchmrk", false, true, "Bchm"},     // send kind 4 drops n and e
        {"nBcdfgh", false, true, "Bcdf"},     // even as the first character
    };
    for (const Case& c : cases) {
        const auto name = CDawBridgeLink::ShortenName(std::u16string(c.field.begin(), c.field.end()), c.nuendo, c.dropNandE);
        ASSERT_TRUE(name) << c.field;
        EXPECT_EQ(Narrow(*name), c.name) << c.field;
    }
    EXPECT_FALSE(CDawBridgeLink::ShortenName(u"VOLUME ", false, false)) << "Volume keeps the old name";
}

TEST_F(DawBridgeLinkTest, ParameterTextsNameThePortsStripsByBridgeAndMode) {
    // Nuendo's strip-name mode needs V-pot mode 2 or 254.
    Link(CDawBridgeLink::Nuendo);
    Send(Text(0, 76, "Old"));
    Send(Text(0, 117, "Bass   Guitars"));
    EXPECT_EQ(Name(engine.state.strips[0]), u"Old");
    Send(Key(0, 134, 2));
    Send(Text(0, 117, "Volume Guitars"));
    EXPECT_EQ(Name(engine.state.strips[0]), u"Old");
    EXPECT_EQ(Name(engine.state.strips[1]), u"Gtrs");
    EXPECT_EQ(Name(engine.state.strips[2]), u"") << "missing fields read as empty";

    // Logic: kind 4 from code 118, then code 116 names the strips or shows a label.
    Link(CDawBridgeLink::Logic);
    Send(Text(1, 118, "SE."));
    EXPECT_EQ(link->m_nSendParamKind, 4);
    Send(Text(1, 116, "Bnchmrk"));
    EXPECT_EQ(Name(engine.state.strips[8]), u"Bchm");
    Send(Text(1, 118, "3 S"));
    EXPECT_EQ(link->m_nSendParamKind, 3);
    Send(Text(1, 116, "Pan/Surround parameter: Pan"));
    const std::vector<std::u16string> label = {u"Pan/", u"Surr", u"ound", u" Par", u"amet", u"er: ", u"Pan ", u"    "};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Name(engine.state.strips[static_cast<std::size_t>(8 + i)]), label[static_cast<std::size_t>(i)]);
    // A HUI bridge names no strips from parameter texts.
    Link();
    Send(Text(0, 116, "Snare  "));
    EXPECT_EQ(Name(engine.state.strips[0]), u"Old");
}

TEST_F(DawBridgeLinkTest, DawKeysBecomeMasterBits) {
    Link();
    EXPECT_EQ(CDawBridgeLink::KeyCodeToControl(5), 110);
    EXPECT_EQ(CDawBridgeLink::KeyCodeToControl(-1), 110);
    EXPECT_EQ(CDawBridgeLink::KeyCodeToControl(14), 103);
    engine.Take();
    Send(Key(0, 4, 1));
    Send(Key(0, 17, 0));
    Send(Key(0, 9, 1));   // no key
    Send(Key(0, 2, 1));   // no key
    EXPECT_EQ(engine.Take(), (Calls{"master 100 1", "master 111 0"}));
    // In EQ or dynamics selection the DAW does not take F1 away.
    engine.selectionMode = 1;
    Send(Key(0, 4, 1));
    EXPECT_EQ(engine.Take(), (Calls{"log HUIIncomming: Won't Mess with F1 When changing to EQ/DYN Whilst in DAW"}));
    // Code 18 needs DAW mode; in N-DAW mode alone the port is still a DAW port.
    engine.selectionMode = 3;
    engine.dawMode = false;
    engine.ndawMode = true;
    Send(Key(0, 18, 1));
    Send(Key(0, 16, 1));
    EXPECT_EQ(engine.Take(), (Calls{"master 109 1"}));
    // Neither mode: no DAW port, no key.
    engine.ndawMode = false;
    Send(Key(0, 16, 1));
    EXPECT_TRUE(engine.Take().empty());
    // The Mackie Control bridges: only port 0, and key 108 is remembered.
    engine.dawMode = true;
    Link(CDawBridgeLink::Logic);
    engine.Take();
    Send(Key(1, 8, 1));
    Send(Key(0, 8, 1));
    EXPECT_EQ(engine.Take(), (Calls{"master 108 1"}));
    EXPECT_TRUE(link->IsLogicKey108());
}

TEST_F(DawBridgeLinkTest, VpotModeSetsTheParameterModeAndMarksTheDawBanks) {
    Link();
    engine.Take();
    Send(Key(0, 134, 9));
    EXPECT_EQ(link->m_nParamMode, 9);
    EXPECT_EQ(engine.Take(), (Calls{"bank 19 0", "bank 19 0", "bank 19 1", "bank 19 0"}));
    Send(Key(0, 134, 3));
    EXPECT_EQ(link->VpotMode(), 3);
    EXPECT_EQ(link->m_nParamMode, 9) << "mode 3 is no parameter mode";
    // In mode 3 the DAW selects a channel of port 0's bucket.
    engine.Take();
    Send(Key(0, 133, 5));
    EXPECT_EQ(link->SelectedChannel(), 5);
    EXPECT_EQ(link->DawSelectFlags()[5], 1);
    EXPECT_EQ(engine.Take(), (Calls{"bank 19 0"}));
}

TEST_F(DawBridgeLinkTest, MeterPairsNeedTheSurfaceToAdmitThem) {
    Link();
    engine.Take();
    Send({0, 139, 1, 9});
    EXPECT_EQ(engine.state.strips[0].state[7], 0) << "surface 0 needs the DAW page's switch";
    engine.dawSwitch = true;
    Send({0, 139, 1, 9});
    Send({0, 140, 0, 4});
    EXPECT_EQ(engine.state.strips[0].state[7], 9);
    EXPECT_EQ(engine.state.strips[1].state[6], 4);
    EXPECT_EQ(engine.Take(), (Calls{"mark 5 0", "mark 5 1"}));
    // Surface 1 admits the banks of the DAW fader base (8) and the next one.
    engine.surfaceMode = 1;
    engine.dawSwitch = false;
    Send({1, 139, 0, 6});
    EXPECT_EQ(engine.state.strips[8].state[6], 6);
}

TEST_F(DawBridgeLinkTest, SelectingAChannelTellsTheDawAndDeskScreen) {
    // HUI: the channel becomes the selected one; DeskScreen is told the port, the DAW the half bank.
    Link();
    engine.Take();
    EXPECT_EQ(link->ApplyDawFader(13, false), 1);
    EXPECT_EQ(link->SelectedChannel(), 13);
    EXPECT_EQ(link->SelectedPort(), 1);
    EXPECT_EQ(engine.Take(), (Calls{"bank 19 0", "bank 19 1", "screen 4 4: 1 0 0 0", "all 17 1", "all 17 0"}));
    // A channel no port holds.
    EXPECT_EQ(link->ApplyDawFader(40, false), 1);
    EXPECT_EQ(link->SelectedPort(), 255);
    // Logic, from the bridge's channel select: the key goes out off and on, and DeskScreen sees the half.
    Link(CDawBridgeLink::Logic);
    engine.Take();
    Send(Key(1, 46, 1));
    EXPECT_EQ(link->SelectedChannel(), 10);
    EXPECT_EQ(link->DawSelectFlags()[10], 1);
    EXPECT_EQ(engine.Take(), (Calls{"bank 19 0", "bank 19 1", "all 16 1", "all 16 0", "screen 19 2: 1 0", "bank 19 1"}));
    EXPECT_EQ(link->ApplyDawFader(12, true), 1);
    EXPECT_EQ(engine.Take(), (Calls{"bank 19 1", "bank 19 1", "key 12 32 0", "key 12 32 1", "all 17 1", "all 17 0",
                                    "screen 19 2: 1 1"}));
    // HUI in V-pot mode 6 only selects on the DAW's side: nothing moves here.
    Link();
    Send(Key(0, 134, 6));
    engine.Take();
    link->ApplyDawFader(3, true);
    EXPECT_EQ(link->SelectedChannel(), 0);
    EXPECT_EQ(engine.Take(), (Calls{"bank 19 0"}));
}

TEST_F(DawBridgeLinkTest, OtherCodesGoToTheLampReportsOrAreTraced) {
    Link();
    engine.Take();
    Send(Key(0, 93, 1));   // taken by the automatic-talkback lamps
    Send(Key(0, 160, 1));  // taken by the special keys
    Send(Key(0, 200, 1));
    Send(Text(0, 125, "x"));  // display lines: ignored
    EXPECT_EQ(engine.Take(), (Calls{"trace Unknown HUI Control: c8\n"}));
    // A port's channel report and its end.
    Send(Key(1, 185, 12));
    EXPECT_EQ(engine.state.portBytes[1], 12);
    Send(Key(1, 187, 0));
    EXPECT_EQ(engine.state.portBytes[1], 255);
    EXPECT_EQ(engine.Take(), (Calls{"bank 6 1", "bank 6 1"}));
}

TEST_F(DawBridgeLinkTest, TheBankKeyOnTheDawConsoleTypeRereadsThePortsAndResendsTheBanks) {
    Link();
    engine.Take();
    Send(Key(0, 184, 1));
    EXPECT_EQ(engine.Take(), (Calls{"key 253 184 1"})) << "surface 0: only the key";
    engine.surfaceMode = 1;
    engine.dawMode = false;
    engine.ndawMode = false;
    link->SetViewStart(12);
    Send(Key(1, 184, 1));
    EXPECT_EQ(engine.Take(), (Calls{"key 253 184 0", "key 8 184 1", "key 16 184 1", "mark 6 8", "mark 6 9", "mark 6 10",
                                    "mark 6 11", "mark 6 12", "mark 6 13", "mark 6 14", "mark 6 15"}));
    EXPECT_EQ(link->SelectedChannel(), 0) << "back to port 0's bucket";
}

// The kills wait for a bridge that ignores them: the passes go on meanwhile, and the Keyboard
// panel is told once the bridge program is restarted; the new bridge's time to start is counted
// on the suite clock, and a request meanwhile starts no second restart.
// The link decodes for the bridge it was made for; a restart starts that one, whatever the
// setting says by then.
TEST_F(DawBridgeLinkTest, ARestartStartsTheBridgeTheLinkWasMadeFor) {
    int restarts = 0;
    for (const std::int32_t type : {CDawBridgeLink::Logic, CDawBridgeLink::Nuendo, CDawBridgeLink::Hui}) {
        Link(type).RestartBridge();
        ++restarts;
        ASSERT_TRUE(testkit::eventually([&] { return outlet.Restarts() == restarts; })) << type;
        EXPECT_EQ(outlet.RestartedType(), type);
    }
}

TEST_F(DawBridgeLinkTest, RestartingTheBridgeHoldsUpNoPassAndTellsTheKeyboardOnceTheProgramIsRestarted) {
    testkit::ManualTime time(10000);
    Link();
    link->m_bRestartPending = true;
    engine.Take();
    outlet.HoldKills(true);
    link->RestartBridge();
    EXPECT_EQ(link->GetRestartStep(), CDawBridgeLink::RestartStep::Restarting);
    ASSERT_TRUE(testkit::eventually([&] { return outlet.Restarts() == 1; })) << "the kills wait on the bridge";
    for (int pass = 0; pass < 5; ++pass) link->Service();  // each returns at once
    link->RestartBridge();
    EXPECT_TRUE(engine.console.empty()) << "nothing is told before the program is restarted";
    EXPECT_TRUE(link->m_bRestartPending);
    EXPECT_TRUE(engine.Take().empty());

    outlet.HoldKills(false);
    ASSERT_TRUE(testkit::eventually([&] {
        link->Service();
        return link->GetRestartStep() == CDawBridgeLink::RestartStep::Starting;
    }));
    EXPECT_EQ(outlet.Restarts(), 1) << "the request made meanwhile started none";
    EXPECT_EQ(engine.Take(), (Calls{"bank 6 8"}));
    EXPECT_FALSE(link->m_bRestartPending);
    time.clock().advance(std::chrono::milliseconds(CDawBridgeLink::kRestartPauseMs - 1));
    link->Service();
    link->RestartBridge();
    EXPECT_EQ(link->GetRestartStep(), CDawBridgeLink::RestartStep::Starting) << "the new bridge is still starting";
    time.clock().advance(1ms);
    link->Service();
    EXPECT_EQ(link->GetRestartStep(), CDawBridgeLink::RestartStep::None);
    EXPECT_EQ(outlet.Restarts(), 1);
    ASSERT_EQ(engine.console.size(), 1u);
    const Bytes& message = engine.console[0];
    ASSERT_EQ(message.size(), 36u);
    EXPECT_EQ(Bytes(message.begin() + 1, message.begin() + 4), (Bytes{0x0B, 10, 8})) << "the Keyboard panel";
    EXPECT_EQ(std::string(message.begin() + 4, message.end()), "Rebooting DAW Control           ");
    EXPECT_EQ(engine.titles, (std::vector<std::string>{"Rebooting DAW Control"})) << "the title mirrors the display";
    // A display the title does not mirror leaves the title.
    engine.titleMirrorId = 3;
    link->SendDisplayText("Elsewhere", 8);
    EXPECT_EQ(engine.titles.size(), 1u);
    link->SendDisplayText("Strip three", 3);
    EXPECT_EQ(engine.titles.back(), "Strip three");
    link->SendDawPageCommand(true);
    link->SendDawPageCommand(false);
    EXPECT_EQ(engine.Take(), (Calls{"key 254 113 0", "key 254 114 0"}));
}

TEST_F(DawBridgeLinkTest, MalformedPacketsAreRefusedAndLoggedOnceASecond) {
    testkit::EventLogCapture log;
    Link();
    engine.Take();
    engine.settings->SetLastBridgePacketTime(0);
    const std::vector<Bytes> refused = {
        {},                      // empty
        {0, 20, 1},              // short
        {0, 20, 1, 255, 0},      // long
        {6, 20, 1, 255},         // port beyond 5
        {253, 20, 1, 255},       // a routing byte, not a port
        {0, 76, 'A', 0, 'B', 0}, // text without its terminator
        {0, 76, 'A', 0, 0},      // odd length
    };
    for (const Bytes& bytes : refused) Send(bytes);
    EXPECT_EQ(link->GetRefusedCount(), refused.size());
    EXPECT_TRUE(engine.Take().empty());
    EXPECT_EQ(engine.settings->GetLastBridgePacketTime(), 0u) << "a refused packet is no sign of a bridge";
    for (const DawStripRecord& strip : engine.state.strips) EXPECT_EQ(Name(strip), u"          ");
    std::size_t warnings = 0;
    for (const auto& entry : log.entries())
        if (entry.text.find("DAW bridge link") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1u);
    // A good packet afterwards is taken.
    Send(Key(0, 20, 1));
    EXPECT_EQ(engine.state.strips[0].state[0], 1);
    EXPECT_EQ(engine.settings->GetLastBridgePacketTime(), now);
}

TEST_F(DawBridgeLinkTest, APassTakesAtMost25PacketsFromTheBridgeSocket) {
    CSocketComms socket;
    ASSERT_TRUE(socket.StartServer(testkit::BridgeClient::kBasePort));
    testkit::BridgeClient bridge;
    ASSERT_TRUE(bridge.connect(20s));
    Link(CDawBridgeLink::Hui, &socket);
    for (int i = 0; i < 26; ++i) ASSERT_TRUE(bridge.sendKey(0, 20, static_cast<std::uint8_t>(i & 1)));
    ASSERT_TRUE(testkit::eventually([&] { return socket.GetPacketCount() == 26; }));
    EXPECT_TRUE(link->Service());
    EXPECT_EQ(socket.GetPacketCount(), 1);
    EXPECT_TRUE(link->Service());
    EXPECT_FALSE(link->Service());
    EXPECT_EQ(engine.state.strips[0].state[0], 1) << "the last packet set the mute";
    link.reset();
}

}  // namespace
}  // namespace korvane
