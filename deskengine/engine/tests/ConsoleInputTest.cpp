// The console's input as the engine takes it: the fader law, the decoder's checks and dispatch,
// the button tables, fader moves becoming levels, init states and the master switches.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/wire/StoreMessage.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/engine/EngineInputActions.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/FromConsoleQueue.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "platform/system/Clock.h"
#include "platform/system/EventLog.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testsupport::ByteVector;
using testsupport::ScriptedLink;

// Callers write 0 as the first byte and the length is put in here, so the list must hold at least
// that byte. A six-byte button message starts with 6.
ConsoleMessage Msg(ByteVector bytes) {
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    return ConsoleMessage::FromBytes(bytes);
}
// A press and its release differ only in the last byte.
ConsoleMessage Button(int path, int type, int button, bool pressed) {
    return Msg({0, 0x67, static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(type),
                static_cast<std::uint8_t>(button), static_cast<std::uint8_t>(pressed ? 1 : 0)});
}

// Splits what an unframed link carried into its messages.
std::vector<ByteVector> Messages(const ByteVector& wire) {
    std::vector<ByteVector> out;
    // Each step moves past the length byte and what it counts, so a length of 0 gives an empty
    // message and the loop still advances. A last message that is cut short is returned as far as
    // it goes instead of reading past the end.
    for (std::size_t at = 0; at < wire.size();) {
        const std::size_t length = wire[at];
        out.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         wire.begin() + static_cast<std::ptrdiff_t>(std::min(wire.size(), at + 1 + length)));
        at += 1 + length;
    }
    return out;
}

// --- fader law ---------------------------------------------------------------------------------

TEST(FaderLawTest, BreakpointsAndTheEndsOfTheTravel) {
    struct Case {
        int position, law, level;
    } cases[] = {
        {3135, 17, 0},    {0, 17, -8192},   {4095, 17, 800},   {550, 17, -3200}, {1045, 17, -2400},
        {3604, 17, 400},  {2564, 17, -400}, {340, 5, -8192},   {3246, 16, 0},    {5000, 17, 800},
        {275, 17, -8192 + 275 * 4992 / 550},
    };
    // Between breakpoints the level runs in a straight line: position 275 is halfway from 0 to
    // 550, so it lies 2496 above -8192, at -5696. Position 5000 is past the end of travel and
    // gives the same 800 as 4095. On law 5 the bottom reaches up to 340 at least.
    for (const Case& c : cases) EXPECT_EQ(FaderToDb(c.position, c.law), c.level) << c.position << " law " << c.law;
    EXPECT_EQ(DbToFader(0, 17), 3135);
    EXPECT_EQ(DbToFader(-8192, 17), 0);
    // A level above the top of the law, 900 against 800, stops at the last position.
    EXPECT_EQ(DbToFader(900, 17), 4095);
    EXPECT_EQ(DbToFader(400, 6), 3348);
}

TEST(FaderLawTest, LevelsSurviveTheWayThereAndBackWithinAStep) {
    for (int law : {6, 8, 16, 17, 18}) {
        // The step of 37 lands mostly between breakpoints, where rounding to a whole position
        // shows. The sweep starts at -3200 because below it, on law 17, one position spans about 9
        // units (4992 / 550), more than the tolerance of 8.
        for (int level = -3200; level <= 800; level += 37) {
            const int back = FaderToDb(DbToFader(level, law), law);
            EXPECT_NEAR(back, level, 8) << "law " << law;
        }
    }
}

// --- the decoder -------------------------------------------------------------------------------

class RecordingHandlers : public ConsoleMessageHandlers {
public:
    std::vector<std::string> calls;
    std::vector<ByteVector> screen;
    // Records the ID and panel type as the handler sees them, so a panel ID that the decoder
    // turned into a path shows up in the text.
    void Note(const char* name, const ConsoleMessage& m) {
        calls.push_back(std::string(name) + ":" + std::to_string(m.Id()) + ":" + std::to_string(m.PanelTypeCode()));
    }
    void OnConsoleButton(const ConsoleMessage& m) override { Note("button", m); }
    void OnFaderMessage(const ConsoleMessage& m) override { Note("fader", m); }
    void OnDawKnob(const ConsoleMessage& m) override { Note("knob", m); }
    void OnCommandsMessage(const ConsoleMessage& m) override { Note("commands", m); }
    void OnGenericCommandReply(const ConsoleMessage& m) override { Note("generic", m); }
    void OnInitStates(const ConsoleMessage& m) override { Note("init", m); }
    void OnSnapshotData(const ConsoleMessage& m) override { Note("snapshot", m); }
    void OnSingleRecall(const ConsoleMessage& m) override { Note("recall", m); }
    // The bytes are copied, so the record can be checked after the call has ended.
    void SendFireWireStatus(std::span<const std::uint8_t> record) override { screen.emplace_back(record.begin(), record.end()); }
    bool IsFireWireDebug() const override { return false; }
};

// Each message carries its length twice, as the prefix of the link and as its own byte 0. A
// six-byte button therefore takes seven bytes, starting 6, 6, 0x67.
ByteVector Wire(std::initializer_list<ByteVector> messages) {
    ByteVector wire;
    for (ByteVector m : messages) {
        m[0] = static_cast<std::uint8_t>(m.size());
        wire.push_back(static_cast<std::uint8_t>(m.size()));
        wire.insert(wire.end(), m.begin(), m.end());
    }
    return wire;
}

TEST(ConsoleMessageDecoderTest, EachTypeReachesItsHandlerAndOverLongOrUnknownOnesAreDropped) {
    testkit::ScopedSuite suite;
    ScriptedLink link;
    RecordingHandlers handlers;
    CConsoleMessageDecoder decoder(&link, &handlers);
    link.Feed(Wire({
        {0, 0x67, 3, 1, 12, 1},                 // button
        {0, 0x67, 3, 1, 12, 1, 0},              // 7 bytes: refused
        {0, 0x68, 1, 0, 1, 0, 0x10, 0x02},      // fader
        {0, 0x69, 0, 1, 2, 3},                  // DAW knob
        {0, 0x73, 9, 7, 1, 2},                  // commands
        {0, 0x74, 5, 1, 57, 1, 3},              // generic reply
        {0, 0x77, 2, 1, 0, 0, 0},               // snapshot data
        {0, 0x79, 2, 1, 0},                     // single recall
        {0, 0x7A, 9, 7, 0, 0, 0, 0, 1, 0, 0, 0},  // monitor init states: path 72, Rev/Aux
        {0, 0x7A, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0},  // 13 bytes: refused
        {0, 0x64, 3, 1},                        // poll answer: not the engine's
        {0, 0x7B, 4, 11, 1, 2, 3, 4, 5, 6, 7},  // FireWire audio status
    }));
    // All twelve messages go in one call, so a refused or unknown one must not stop those behind
    // it.
    EXPECT_TRUE(decoder.DecodeMessages());
    // Eight of the twelve reach a recorded handler. The two of wrong length and the poll answer
    // leave nothing, and the FireWire status goes by its own route. The monitor's init states
    // arrive as path 72 with the Rev/Aux type, not as panel 9 type 7.
    EXPECT_EQ(handlers.calls, (std::vector<std::string>{"button:3:1", "fader:1:0", "knob:0:1", "commands:9:7",
                                                        "generic:5:1", "snapshot:2:1", "recall:2:1", "init:72:6"}));
    ASSERT_EQ(handlers.screen.size(), 1u);
    // The screen's record is a leading 28 followed by the whole message, whose own first byte is
    // its length, 11.
    EXPECT_EQ(handlers.screen[0], (ByteVector{28, 11, 0x7B, 4, 11, 1, 2, 3, 4, 5, 6, 7}));
}

// A device is read message by message; the from-console queue (DeskEngine's own) a pass at a
// time: the calls are the same.
std::unique_ptr<CGenericCommunicationsDevice> LinkWith(bool queue, const ByteVector& wire) {
    // Both kinds are filled with the same bytes before the decoder sees them, so a test can run
    // its checks unchanged over either.
    if (queue) {
        auto link = std::make_unique<CFromConsoleQueue>();
        link->Write(wire.data(), static_cast<int>(wire.size()));
        return link;
    }
    auto link = std::make_unique<ScriptedLink>();
    link->Feed(wire);
    return link;
}

TEST(ConsoleMessageDecoderTest, RevAuxPanelsSpeakAsTheirPathsAndAnIdBeyondThePanelsEndsTheCall) {
    testkit::ScopedSuite suite;
    for (const bool queue : {false, true}) {
        SCOPED_TRACE(queue ? "from-console queue" : "device");
        const auto link = LinkWith(queue, Wire({{0, 0x67, 3, 6, 1, 1}, {0, 0x67, 8, 6, 1, 1}, {0, 0x67, 9, 6, 1, 1},
                                                {0, 0x67, 0, 1, 1, 1}}));
        RecordingHandlers handlers;
        CConsoleMessageDecoder decoder(link.get(), &handlers);
        EXPECT_TRUE(decoder.DecodeMessages());
        // A Rev/Aux ID of 3 becomes path 64 + 3 = 67, while 8 is passed on as it is. ID 9 is
        // dropped and ends the call, so the last message is not in the list yet.
        EXPECT_EQ(handlers.calls, (std::vector<std::string>{"button:67:6", "button:8:6"}));
        EXPECT_TRUE(decoder.DecodeMessages());
        EXPECT_EQ(handlers.calls.back(), "button:0:1") << "the message after the dropped one waits for the next call";
        // The dropped message counts as well: two handled, one dropped, one handled in the second
        // call.
        EXPECT_EQ(decoder.GetMessageCount(), 4u);
    }
}

TEST(ConsoleMessageDecoderTest, FiftyMessagesACallTheRestInTheNext) {
    testkit::ScopedSuite suite;
    ByteVector wire;
    for (int i = 0; i < 60; ++i) {
        const ByteVector one = Wire({{0, 0x67, 0, 1, static_cast<std::uint8_t>(i), 1}});
        wire.insert(wire.end(), one.begin(), one.end());
    }
    for (const bool queue : {false, true}) {
        SCOPED_TRACE(queue ? "from-console queue" : "device");
        const auto link = LinkWith(queue, wire);
        RecordingHandlers handlers;
        CConsoleMessageDecoder decoder(link.get(), &handlers);
        // Without an argument a call takes at most 50 messages, which keeps a flood from holding
        // its caller. The ten left over stay in the link.
        EXPECT_TRUE(decoder.DecodeMessages());
        EXPECT_EQ(handlers.calls.size(), 50u);
        EXPECT_TRUE(decoder.DecodeMessages(200));
        EXPECT_EQ(handlers.calls.size(), 60u);
        // False means that there was nothing to decode.
        EXPECT_FALSE(decoder.DecodeMessages());
        EXPECT_EQ(link->BytesAvailable(), 0);
    }
}

TEST(ConsoleMessageDecoderTest, LinkStatisticsAndDebugTextGoToTheLog) {
    testkit::ScopedSuite suite;
    std::vector<std::string> logged;
    // The sink writes into a local vector through a reference.
    platform::EventLog::installSink(
        [&](std::string_view, platform::EventLog::Type, std::string_view text) { logged.emplace_back(text); });
    ScriptedLink link;
    RecordingHandlers handlers;
    CConsoleMessageDecoder decoder(&link, &handlers);
    ByteVector quiet(35, 0);
    quiet[1] = 0x76;
    quiet[2] = 4;
    quiet[4] = 7;
    ByteVector busy = quiet;
    // Each entry takes two bytes from byte 5 on, so the fourth one starts at 5 + 2 * 3 = 11.
    busy[5 + 2 * 3] = 2;  // Dynamics: 2 errors
    ByteVector beyond = quiet;
    beyond[2] = 40;  // no such link
    link.Feed(Wire({quiet, busy, beyond}));
    decoder.DecodeMessages();
    // Taken out before the first assertion: a failing ASSERT leaves the function at once, and the
    // sink would then point at a vector that is gone.
    platform::EventLog::installSink({});
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_NE(logged[0].find("No failures!"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("Link Errors:\nP:Dynamics - E:2\n"), std::string::npos) << logged[1];
    // A link number outside the known ones is still reported, and is not used to look anything up
    // that would stop the log line.
    EXPECT_NE(logged[2].find("No failures!"), std::string::npos) << logged[2];
}

// --- the button tables and fader input ---------------------------------------------------------

// The actions of the parts joined to the input in the engine, recorded.
class RecordingActions : public CEngineInputActions {
public:
    // input: the input made over these actions, after them.
    RecordingActions(CConsoleInput& input, const CConsoleInput::Links& links)
        : CEngineInputActions(input, links), input(&input) {}
    // Points at an input that is not built yet when this object is made, so it may be followed
    // only once both exist.
    const CConsoleInput* input;
    std::vector<std::string> actions;
    std::vector<int> plugin;  // plug-in channels
    bool cardFitted = false;
    int span = 0;
    // A name that is not in here reads as 0, so a test lists just the settings it needs.
    std::map<std::string, int> settings;

    void Note(std::string what) { actions.push_back(std::move(what)); }
    // Asks the input itself whether the button counts as held while the action runs. The expected
    // lists show it held in the release's action too: the held mark is set before a press is acted
    // on and cleared after a release is.
    std::string Held(const char* what, const ConsoleMessage& m) {
        return std::string(what) + " " + std::to_string(m.Id()) + (input->IsPathButtonHeld(m.Id(), m.ByteAt(4)) ? " held" : "");
    }

public:
    void SendDawButton(int channel, int code, int state) override {
        Note("daw " + std::to_string(channel) + " " + std::to_string(code) + " " + std::to_string(state));
    }
    void OnFaderTouch(const ConsoleMessage& m) override { Note(Held("touch", m)); }
    void OnSoloButton(const ConsoleMessage& m) override { Note(Held("solo", m)); }
    void OnMuteButton(const ConsoleMessage& m) override {
        Note("mute " + std::to_string(m.Id()) + " " + std::to_string(m.PanelTypeCode()));
    }
    void OnSelButton(const ConsoleMessage& m) override { Note(Held("sel", m)); }
    void OnGangButton(const ConsoleMessage& m) override { Note(Held("gang", m)); }
    void OnKnobSwitch(int path, int section, int parameter, bool pressed, int, int) override {
        Note("knob " + std::to_string(path) + " " + std::to_string(section) + "," + std::to_string(parameter) +
             (pressed ? " on" : " off"));
    }
    void SetKnobTouch(int path, int section, int parameter, bool touched) override {
        Note("knobtouch " + std::to_string(path) + " " + std::to_string(section) + "," + std::to_string(parameter) +
             (touched ? " on" : " off"));
    }
    void SetSelMode(int mode) override { Note("selmode " + std::to_string(mode)); }
    void OnAutomationMaster(int button, bool) override { Note("master " + std::to_string(button)); }
    void MovePathValue(int path, int section, int level, int) override {
        Note("move " + std::to_string(path) + " " + std::to_string(section) + " " + std::to_string(level));
    }
    // Plug-in channels are whatever paths the test has listed; with the list empty no path is one.
    bool IsPluginChannel(int path) const override { return std::find(plugin.begin(), plugin.end(), path) != plugin.end(); }
    int PluginStripSpan(int) const override { return span; }
    bool IsCardGroupFitted(int) const override { return cardFitted; }
    int ReadAutoTalkbackSetting(std::string_view name) const override {
        const auto found = settings.find(std::string(name));
        return found == settings.end() ? 0 : found->second;
    }
};

// The recorded actions and the input over them, made in the engine's order: the actions first.
struct RecordedInput {
    // Members are built in the order they are declared, not in the order written here. The actions
    // must come first: they read the links, which the input then moves from, and they keep the
    // address of an input still to be built.
    explicit RecordedInput(CConsoleInput::Links links) : rec(input, links), input(std::move(links), rec) {}
    RecordingActions rec;
    CConsoleInput input;
};

// Runs the real input over recorded actions, a scripted console link and a clock that moves only
// when told to. What the input does can be seen in five places: the actions, the link's output,
// the screen's records, the tags and the mix setup.
class ConsoleInputTest : public ::testing::Test {
protected:
    ConsoleInputTest() {
        // Installed before the input is made, so that it never reads another clock.
        platform::Clock::install(&clock);
        CConsoleInput::Links links;
        links.toConsole = &console;
        links.panelMap = &map;
        links.mixSetup = mix.get();
        links.toScreen = [this](std::span<const std::uint8_t> bytes) { screen.emplace_back(bytes.begin(), bytes.end()); };
        links.toMixEngine = [this](const ByteArray& tag) { tags.emplace_back(tag.span().begin(), tag.span().end()); };
        recorded = std::make_unique<RecordedInput>(std::move(links));
        // Both pointers lead into the recorded pair and are good for as long as the fixture keeps
        // it.
        rec = &recorded->rec;
        input = &recorded->input;
    }
    // The clock is a member, so it is taken out here, before the members are destroyed.
    ~ConsoleInputTest() override { platform::Clock::install(nullptr); }

    // Sends both halves of a keystroke, so an action that follows presses and releases is recorded
    // twice.
    void Press(int path, int type, int button) {
        input->OnConsoleButton(Button(path, type, button, true));
        input->OnConsoleButton(Button(path, type, button, false));
    }
    // Returns everything since the output was last cleared, not only what the latest call sent.
    std::vector<ByteVector> Sent() { return Messages(console.output); }
    // The lamp flash period moved beyond any time a test reaches: a pass at the far end of the
    // clock steps it there (and fires whatever else is armed).
    void ParkFlashPeriod() { input->ServiceTimers(CConsoleInput::kNone - CConsoleInput::kLampFlashMs - 1); }
    // The flash period started at now by the desk reset; the pass after it puts out lamp 10,
    // which the reset leaves due at once, and what it sent is forgotten.
    void StartFlashPeriod(std::uint64_t now) {
        input->ResetForDesk(now);
        input->ServiceTimers(now);
        console.output.clear();
    }

    testkit::ScopedSuite suite;
    platform::ManualClock clock;
    ScriptedLink console;
    CConsolePanelMap map;
    std::unique_ptr<MixSetupRecord> mix = MixSetupRecord::CreateNew();
    std::vector<ByteVector> screen;
    std::vector<ByteVector> tags;
    std::unique_ptr<RecordedInput> recorded;
    RecordingActions* rec = nullptr;
    CConsoleInput* input = nullptr;
};

TEST_F(ConsoleInputTest, EachPanelsButtonsReachTheirActions) {
    input->SetAutomationLink(true);
    struct Case {
        int path, type, button;
        std::vector<std::string> actions;
    } cases[] = {
        {3, enChannelBP, 0, {"solo 3 held", "solo 3 held"}},
        {3, enChannelBP, 8, {"solo 3 held", "solo 3 held"}},
        {3, enChannelBP, 1, {"mute 3 1", "mute 3 1"}},
        {3, enChannelBP, 3, {"sel 3 held", "sel 3 held"}},
        {3, enChannelBP, 2, {"touch 3 held", "touch 3 held"}},
        {3, enChannelBP, 10, {"knob 3 2,0 on", "knob 3 2,0 off"}},
        {3, enChannelBP, 18, {"knob 3 3,5 on", "knob 3 3,5 off"}},
        {3, enChannelBP, 5, {}},
        {12, enFaders, 2, {"touch 12 held", "touch 12 held"}},
        {12, enFaders, 5, {"gang 12 held", "gang 12 held"}},
        {66, enRevAux, 0, {"solo 66 held", "solo 66 held"}},
        {66, enRevAux, 23, {"knob 66 3,1 on", "knob 66 3,1 off"}},
        {66, enRevAux, 25, {}},
        {70, enRevAux, 25, {"knob 70 2,6 on", "knob 70 2,6 off"}},
        {10, enRevAux, 0, {}},
        {9, enMonitor, 94, {"selmode 1"}},
        {9, enMonitor, 110, {"selmode 3"}},
        {9, enMonitor, 1, {"mute 72 6", "mute 72 6"}},
        {10, enKeyboard, 7, {"master 7", "master 7"}},
        {10, enKeyboard, 0, {"daw 254 92 1", "daw 254 92 0"}},
        {8, enJogBoard, 2, {"daw 254 158 1", "daw 254 158 0"}},
        {8, enJogBoard, 9, {"daw 254 161 1", "daw 254 161 0"}},
        {5, 4, 1, {}},
    };
    // Two entries mean that the action runs for the press and the release, as for solo, mute and
    // knob switches. One entry, as for the monitor's mode buttons, means that it runs once for the
    // pair, and an empty list that the button has no action on that panel.
    for (const Case& c : cases) {
        rec->actions.clear();
        Press(c.path, c.type, c.button);
        EXPECT_EQ(rec->actions, c.actions) << "path " << c.path << " type " << c.type << " button " << c.button;
        EXPECT_FALSE(input->IsPathButtonHeld(c.path, c.button)) << "released";
    }
}

TEST_F(ConsoleInputTest, TheDawConsoleTurnsKeysIntoDawKeysAndNeverReachesTheAutomation) {
    input->SetAutomationLink(true);
    input->SetDeskKind(1, 8, input->DawType());  // banks 1 and 2 are DAW strips
    // With the automation link on, key 7 would otherwise be an automation master and key 10 would
    // send a tag. On this desk keys 5 to 10 become DAW codes 148 to 153, which is 143 plus the
    // button, and no tag is sent.
    for (int button = 5; button <= 10; ++button) Press(10, enKeyboard, button);
    EXPECT_EQ(rec->actions, (std::vector<std::string>{"daw 254 148 1", "daw 254 148 0", "daw 254 149 1",
                                                        "daw 254 149 0", "daw 254 150 1", "daw 254 150 0",
                                                        "daw 254 151 1", "daw 254 151 0", "daw 254 152 1",
                                                        "daw 254 152 0", "daw 254 153 1", "daw 254 153 0"}));
    EXPECT_TRUE(tags.empty());
    rec->actions.clear();
    Press(10, enFaders, 0);  // strip 10 lies in bank 1: DAW key 36 + 2
    Press(30, enFaders, 0);  // bank 3: not a DAW strip
    // Strip 30 gives no entry at all here, neither a DAW key nor a solo action.
    EXPECT_EQ(rec->actions, (std::vector<std::string>{"daw 10 38 1", "daw 10 38 0"}));
}

TEST_F(ConsoleInputTest, OutOfRangeAndUnknownInputChangesNothing) {
    input->SetAutomationLink(true);
    for (int path : {76, 80, 255}) Press(path, enChannelBP, 0);
    input->OnConsoleButton(Button(3, enChannelBP, 40, true));   // beyond the 33-bit held set
    input->OnConsoleButton(Button(9, enMonitor, 200, true));    // beyond the 124-bit set
    input->OnConsoleButton(Button(10, enKeyboard, 45, true));   // beyond the 38-bit set: a key to the screen
    input->OnConsoleButton(ConsoleMessage::FromBytes(ByteVector{4, 0x67, 3, 1}));  // too short
    EXPECT_TRUE(rec->actions.empty());
    // Only key 45 leaves a trace: it has no place in the held set, but its press is still passed
    // to the screen.
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0], (ByteVector{3, 45, 1}));
}

TEST_F(ConsoleInputTest, KeyboardKeysAboveThirteenGoToTheScreenAndMonitorStoreKeysAskForAStore) {
    Press(10, enKeyboard, 20);
    Press(9, enMonitor, 41);
    Press(9, enMonitor, 42);
    // Key 20 sends its press and its release, while the store keys send one request each for the
    // pair.
    ASSERT_EQ(screen.size(), 4u);
    EXPECT_EQ(KeyMessage::decode(screen[0]).value().key, 20);
    EXPECT_EQ(KeyMessage::decode(screen[0]).value().state, 1);
    EXPECT_EQ(KeyMessage::decode(screen[1]).value().state, 0);
    // The action is the button less 41, so 41 asks for 0 and 42 for 1.
    EXPECT_EQ(StoreMessage::decode(screen[2]).value().action, 0);
    EXPECT_EQ(StoreMessage::decode(screen[3]).value().action, 1);
}

TEST_F(ConsoleInputTest, ASwapPressTogglesAndShowsTheLampAReleaseDoesNothing) {
    input->SetAutomationLink(true);
    // A channel strip and the eight-track and reverb/aux paths: the lamp goes to panel ID path / 8.
    const struct {
        int path;
        std::uint8_t panelId;
    } cases[] = {{13, 1}, {66, 8}, {74, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        console.output.clear();
        input->OnConsoleButton(Button(c.path, enChannelBP, 19, true));
        input->OnConsoleButton(Button(c.path, enChannelBP, 19, false));
        EXPECT_TRUE(input->IsFaderSwap(c.path));
        input->OnConsoleButton(Button(c.path, enChannelBP, 19, true));
        EXPECT_FALSE(input->IsFaderSwap(c.path));
        const auto sent = Sent();
        // The strip's place within its panel picks the bit: path 13 is panel 1, bit 5, mask 0x20;
        // path 66 is panel 8, bit 2, mask 0x04.
        const auto mask = static_cast<std::uint8_t>(1 << (c.path % 8));
        // Three presses and releases were not sent alike: two presses give two messages and the
        // release between them gives none. The last byte is 14 for swapped and 13 for not swapped.
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], (ByteVector{0, 0x1E, c.panelId, 1, 19, mask, 14}));
        EXPECT_EQ(sent[1], (ByteVector{0, 0x1E, c.panelId, 1, 19, mask, 13}));
    }
}

TEST_F(ConsoleInputTest, RecordToEndSendsItsTagAndLightsTheLampUntilTheTimerPutsItOut) {
    input->SetAutomationLink(true);
    input->OnConsoleButton(Button(10, enKeyboard, 10, true));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0], (ByteVector{16, 0, 0, 0, 0, 0, 0, 0}));
    // The press leaves the lamp in state 2; the release with shift held, further down, leaves it
    // in state 3. The timer has to end either.
    EXPECT_EQ(input->KeyboardLampState(10), 2);
    input->OnConsoleButton(Button(10, enKeyboard, 12, true));  // the shift key held
    ASSERT_TRUE(input->IsAutoShift());
    input->OnConsoleButton(Button(10, enKeyboard, 10, false));
    EXPECT_EQ(tags[1], (ByteVector{16, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(input->KeyboardLampState(10), 3);
    // The pass is given its time as an argument while the clock stands still, so both times count
    // from the key. At 1000 ms the lamp stays, and at 2001 ms the two seconds are over.
    input->ServiceTimers(clock.tickCount() + 1000);
    EXPECT_EQ(input->KeyboardLampState(10), 3);
    input->ServiceTimers(clock.tickCount() + 2001);
    EXPECT_EQ(input->KeyboardLampState(10), 0);
    const auto sent = Sent();
    // Lamp 10 going out is the last of the four, after the shift lamp and the changes made by the
    // key itself.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1], (ByteVector{0, 0x03, 10, 8, 12, 1})) << "the shift lamp";
    EXPECT_EQ(sent[3], (ByteVector{0, 0x03, 10, 8, 10, 0}));
}

TEST_F(ConsoleInputTest, AutomaticTalkbackSwitchesOnAndDelaysItsKeyOnce) {
    rec->settings = {{"AutoTB_Settings", 1}, {"AutoTBDelay", 5}};
    input->OnConsoleButton(Button(10, enKeyboard, 3, true));
    EXPECT_TRUE(input->IsTalkbackOn());
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (ByteVector{0, 0x0D, 9, 7, 24, 3, 1, 1, 1}));
    const std::uint32_t due = input->TalkbackKeyDue();
    // The delay setting counts in tenths of a second: 5 gives 500 ms.
    EXPECT_EQ(due, clock.tickCount() + 500);
    input->OnConsoleButton(Button(10, enKeyboard, 3, false));
    clock.advance(std::chrono::milliseconds(100));
    input->OnConsoleButton(Button(10, enKeyboard, 3, true));
    // Re-arming would let repeated presses put the key off again and again; here the press 100 ms
    // later leaves the first due time alone.
    EXPECT_EQ(input->TalkbackKeyDue(), due) << "a second press does not re-arm";
    // Talkback is already on, but its DAW key has not gone out, since it waits for the delay.
    EXPECT_TRUE(rec->actions.empty());
    input->ServiceTimers(due + 1);
    // The timer sends the key down and up together.
    EXPECT_EQ(rec->actions, (std::vector<std::string>{"daw 254 95 1", "daw 254 95 0"}));

    rec->actions.clear();
    rec->settings["AutoTBDelay"] = 21;  // out of range: no delay
    input->OnConsoleButton(Button(10, enKeyboard, 3, true));
    // Without a delay the key goes out within the press itself. There is no release yet, so only
    // the down state is recorded.
    EXPECT_EQ(rec->actions, (std::vector<std::string>{"daw 254 95 1"}));
}

TEST_F(ConsoleInputTest, FlashingLampsChangeTogetherEveryThreeQuartersOfASecond) {
    StartFlashPeriod(clock.uptimeMs());
    input->SetLampFlash(5, 1);
    input->SetLampFlash(8, 1);
    // Clears the output before each pass, so the result is what that one pass sent and not a
    // running total.
    const auto passAfter = [&](int ms) {
        console.output.clear();
        clock.advance(std::chrono::milliseconds(ms));
        input->ServiceTimers(clock.uptimeMs());
        return Sent();
    };
    // A period is over only when more than 750 ms have passed, so 750 sends nothing and 751 does.
    EXPECT_TRUE(passAfter(750).empty());
    EXPECT_EQ(passAfter(1), (std::vector<ByteVector>{{0, 0x03, 10, 8, 5, 1}, {0, 0x03, 10, 8, 8, 1}}));
    // The next period counts from the pass that made the change, at 751 ms: 1501 is exactly 750
    // later and too early, 1502 is not. Counted from 750 it would have changed here already.
    EXPECT_TRUE(passAfter(750).empty());
    EXPECT_EQ(passAfter(1), (std::vector<ByteVector>{{0, 0x03, 10, 8, 5, 0}, {0, 0x03, 10, 8, 8, 0}}));
    input->SetLampFlash(8, 0);  // keeps its last state until its owner sends it again
    // The phase is on again, but lamp 8 no longer takes part and gets no message.
    EXPECT_EQ(passAfter(751), (std::vector<ByteVector>{{0, 0x03, 10, 8, 5, 1}}));
}

TEST_F(ConsoleInputTest, DeadlinesFireInThePassAfterTheirTimeAndNoneNever) {
    clock.set(60'000);
    ParkFlashPeriod();
    input->Send8TGroups(false);
    // Drops what the call itself sent, so the messages counted below come from the delayed part.
    console.output.clear();
    const std::uint64_t now = clock.uptimeMs() + CConsoleInput::k8TGroupsDelayMs;
    // The deadline is set from the clock as it stands, which makes the exact comparison possible.
    ASSERT_EQ(input->EightTrackGroupsDue(), now);
    input->ServiceTimers(now);
    EXPECT_EQ(input->EightTrackGroupsDue(), now) << "equal to now: not yet";
    input->ServiceTimers(now + 1);
    EXPECT_EQ(input->EightTrackGroupsDue(), CConsoleInput::kNone) << "applied, which clears it";
    // Applying the groups sends messages. Their number is kept to show that the late pass adds
    // none.
    const std::size_t sent = Sent().size();
    EXPECT_GT(sent, 0u);
    // Parking left the flash deadline at kNone - 1: the pass at kNone - kLampFlashMs - 1 plus one
    // period. This pass is equal to that and so does not fire it, while a deadline at kNone lies
    // later still. A later pass here would step the flash.
    input->ServiceTimers(CConsoleInput::kNone - 1);
    EXPECT_EQ(Sent().size(), sent) << "no deadline that is not set fires, however late";
    EXPECT_TRUE(rec->actions.empty());
}

TEST_F(ConsoleInputTest, TheDeskResetsRecordToEndTimePutsLampTenOutInTheFirstPass) {
    input->ResetForDesk(clock.uptimeMs());
    // Gives lamp 10 a lit state, so that putting it out can be seen in the state as well as in the
    // message.
    input->SetKeyboardLampState(10, 2);
    ASSERT_EQ(input->RecordToEndDue(), CConsoleInput::kAtOnce);
    input->ServiceTimers(clock.uptimeMs());
    EXPECT_EQ(Sent(), (std::vector<ByteVector>{{0, 0x03, 10, 8, 10, 0}}));
    EXPECT_EQ(input->KeyboardLampState(10), 0);
    // Firing clears the deadline; if it stayed at once, each later pass would send the lamp again.
    EXPECT_EQ(input->RecordToEndDue(), CConsoleInput::kNone);
    input->ServiceTimers(clock.uptimeMs() + 10'000);
    EXPECT_EQ(Sent().size(), 1u) << "once";
}

TEST_F(ConsoleInputTest, TalkbackSwitchesOffFiveSecondsLaterAlsoAcrossTheTickCountWrap) {
    // A 32-bit tick count wraps two seconds from here, while the five seconds end three seconds
    // after the wrap. A deadline held in 32 bits would look long past at the start or never be
    // reached.
    clock.set((std::uint64_t{1} << 32) - 2000);
    ParkFlashPeriod();
    rec->settings = {{"AutoTB_Settings", 1}};
    input->OnConsoleButton(Button(10, enKeyboard, 3, true));
    ASSERT_TRUE(input->IsTalkbackOn());
    int offs = 0;
    // A hundred passes of 100 ms cover ten seconds, long enough to catch a second switching off.
    for (int step = 0; step < 100; ++step) {
        clock.advance(std::chrono::milliseconds(100));
        // Read before the pass, so that the change from armed to not armed is pinned to the pass
        // that made it.
        const bool before = input->AutoTalkbackOffDue() != CConsoleInput::kNone;
        input->ServiceTimers(clock.uptimeMs());
        if (before && input->AutoTalkbackOffDue() == CConsoleInput::kNone) {
            ++offs;
            // At 5000 ms the pass is equal to the deadline and does nothing, so the next one, at
            // 5100 ms, switches off.
            EXPECT_EQ(clock.uptimeMs(), (std::uint64_t{1} << 32) - 2000 + 5100) << "in the first pass after 5 s";
        }
    }
    EXPECT_EQ(offs, 1);
}

TEST_F(ConsoleInputTest, AHeld8TSelectKeyIsForgottenASecondAfterItsPress) {
    ParkFlashPeriod();
    input->Hold8TSelect(66, clock.uptimeMs());
    // Exactly a second is still within the hold, and one millisecond more ends it. The path then
    // reads -1, which stands for no key held.
    input->ServiceTimers(clock.uptimeMs() + 1000);
    EXPECT_EQ(input->Held8TSelectPath(), 66);
    input->ServiceTimers(clock.uptimeMs() + 1001);
    EXPECT_EQ(input->Held8TSelectPath(), -1);
}

// The idle main loop sleeps until NextTimerDue: each timer, armed alone, does nothing in a pass a
// millisecond earlier and fires in a pass at that time.
TEST_F(ConsoleInputTest, NextTimerDueIsThePassInWhichEachTimerFires) {
    // Each case arms its timer through the normal input calls and tells by a visible effect
    // whether it has fired, so the deadline is checked against behaviour and not just against its
    // own value.
    struct Case {
        const char* what;
        std::function<void(CConsoleInput&, std::uint64_t now)> arm;
        std::function<bool(CConsoleInput&)> fired;
    };
    const std::vector<Case> cases{
        {"8T groups", [](CConsoleInput& in, std::uint64_t) { in.Send8TGroups(false); },
         [](CConsoleInput& in) { return in.EightTrackGroupsDue() == CConsoleInput::kNone; }},
        {"talkback off",
         [this](CConsoleInput& in, std::uint64_t) {
             // The whole map is replaced, so the delay reads as 0 and the key goes out within the
             // press. That leaves the switching off as the timer to wait for.
             rec->settings = {{"AutoTB_Settings", 1}};
             in.OnConsoleButton(Button(10, enKeyboard, 3, true));
         },
         [](CConsoleInput& in) { return in.AutoTalkbackOffDue() == CConsoleInput::kNone; }},
        {"talkback key",
         [this](CConsoleInput& in, std::uint64_t) {
             // This arms two timers, the key at 500 ms and the switching off at five seconds.
             // NextTimerDue has to give the nearer one.
             rec->settings = {{"AutoTB_Settings", 1}, {"AutoTBDelay", 5}};
             in.OnConsoleButton(Button(10, enKeyboard, 3, true));
             // The sign of firing is a recorded action, so the list must be empty before the
             // passes begin.
             rec->actions.clear();
         },
         [this](CConsoleInput&) { return !rec->actions.empty(); }},
        {"record to end",
         [](CConsoleInput& in, std::uint64_t) {
             in.SetAutomationLink(true);
             in.OnConsoleButton(Button(10, enKeyboard, 10, true));
         },
         [](CConsoleInput& in) { return in.KeyboardLampState(10) == 0; }},
        {"lamp flash",
         [this](CConsoleInput& in, std::uint64_t now) {
             StartFlashPeriod(now);
             in.SetLampFlash(6, 1);
         },
         [](CConsoleInput& in) { return in.IsFlashPhaseOn(); }},
        {"8T select hold",
         [](CConsoleInput& in, std::uint64_t now) {
             in.Hold8TSelect(66, now);
         },
         [](CConsoleInput& in) { return in.Held8TSelectPath() == -1; }},
    };
    for (const Case& c : cases) {
        ParkFlashPeriod();  // no flashing, and what the case before left armed has fired
        rec->actions.clear();
        // Parked, the flash deadline is kNone - 1, and the pass that would fire it is one later,
        // which is kNone itself. The result is therefore the same as with no timer at all.
        EXPECT_EQ(input->NextTimerDue(), CConsoleInput::kNone) << c.what << ": nothing armed";
        c.arm(*input, clock.uptimeMs());
        const std::uint64_t due = input->NextTimerDue();
        ASSERT_GT(due, clock.uptimeMs()) << c.what;
        // The upper bound shows that the time belongs to the timer just armed and not to the
        // parked flash period.
        ASSERT_LT(due, clock.uptimeMs() + 10'000) << c.what;
        // A sleep that ended here would be wasted, while a due time reported too late would make
        // the timer late. The two passes pin it from both sides.
        input->ServiceTimers(due - 1);
        EXPECT_FALSE(c.fired(*input)) << c.what << " a millisecond early";
        input->ServiceTimers(due);
        EXPECT_TRUE(c.fired(*input)) << c.what << " at its due time";
        // Ends the flashing that a case may have begun, so it cannot set the due time of the next
        // one.
        for (int lamp = 0; lamp < CConsoleInput::kKeyboardLamps; ++lamp) input->SetLampFlash(lamp, 0);
        rec->actions.clear();
        // Moves past the due time just tested, which lay within these ten seconds, so the next
        // case arms at a later time.
        clock.advance(std::chrono::milliseconds(10'000));
    }
}

TEST_F(ConsoleInputTest, FaderMovesBecomeLevelsByTheirPanelsLaw) {
    // Faders panel 1 (law 16), mask 0x05: fader 0 then fader 2.
    input->OnFaderMessage(Msg({0, 0x68, 1, enFaders, 0x05, 0, 0xAE, 0x0C, 0x00, 0x00}));
    // Positions come low byte first, so 0xAE, 0x0C is 0x0CAE = 3246. Panel 1 starts at path 8.
    EXPECT_EQ(mix->mixValues[8][0][0], 0) << "3246 on law 16 is 0 dB";
    // The positions follow one another for the set bits only: the second one belongs to bit 2,
    // path 8 + 2 = 10, and not to path 9.
    EXPECT_EQ(mix->mixValues[10][0][0], -8192);
    // The master faders (ID 8) use law 17; without automation a small fader moves nothing.
    mix->mixValues[64][0][0] = 55;
    // 0x0C3F is 3135, the 0 dB position of law 17. The level starts at 55 so that arriving at 0
    // shows as a change.
    input->OnFaderMessage(Msg({0, 0x68, 8, enFaders, 0x01, 0, 0x3F, 0x0C}));
    EXPECT_EQ(mix->mixValues[64][0][0], 0);
    mix->mixValues[20][1][0] = 123;
    // Panel 2 with bit 4 is path 16 + 4 = 20, and a Channel/BP panel's fader works on section 1.
    // The position is the top of travel, so a move would be plain to see.
    input->OnFaderMessage(Msg({0, 0x68, 2, enChannelBP, 0x10, 0, 0xFF, 0x0F}));
    EXPECT_EQ(mix->mixValues[20][1][0], 123);

    input->SetAutomationLink(true);
    input->OnFaderMessage(Msg({0, 0x68, 2, enChannelBP, 0x10, 0, 0x5C, 0x0B}));  // 2908 on law 6
    // With the link on, the move goes out as an action carrying the level, 0, instead of being
    // left out.
    EXPECT_EQ(rec->actions, (std::vector<std::string>{"move 20 1 0"}));
}

TEST_F(ConsoleInputTest, FaderMessagesThatNameMoreThanTheyCarryOrPanelsBeyondTheStripsMoveNothingBeyond) {
    // A full copy of the record, so that a write outside the paths named in the messages is found
    // too.
    const auto before = *mix;
    // Panels 10 and 11 would be paths 80-95.
    input->OnFaderMessage(Msg({0, 0x68, 10, enFaders, 0xFF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    input->OnFaderMessage(Msg({0, 0x68, 11, enChannelBP, 0x01, 0, 0xFF, 0x0F}));
    EXPECT_TRUE(*mix == before);
    // Mask 0x03 but one position: fader 0 moves, fader 1 is not read past the message.
    input->OnFaderMessage(Msg({0, 0x68, 0, enFaders, 0x03, 0, 0xAE, 0x0C}));
    EXPECT_EQ(mix->mixValues[0][0][0], 0);
    // The second fader has its bit set but no bytes of its own, so its level must be the old one.
    EXPECT_EQ(mix->mixValues[1][0][0], before.mixValues[1][0][0]);
}

TEST_F(ConsoleInputTest, RevAuxRotariesStepOnlyOnPluginChannels) {
    rec->plugin = {66};
    struct Case {
        int position, step;
    } cases[] = {{1, 1}, {4095, 48}, {5, 4}, {4096, 4}, {3500, 46}};
    // The order of the cases matters: 4096 is one past the end of travel, and the 4 expected for
    // it is the step that position 5 left behind.
    for (const Case& c : cases) {
        // The cast keeps the low eight bits and the shift gives the rest: 3500 is 0x0DAC and goes
        // in as 0xAC, 0x0D.
        input->OnFaderIn(2, enRevAux, 0x04, ByteVector{static_cast<std::uint8_t>(c.position), static_cast<std::uint8_t>(c.position >> 8)});
        EXPECT_EQ(mix->mixValues[66][1][0], c.step) << c.position;
    }
    // Path 64 is not in the plug-in list, so even a full-travel position must leave its value
    // alone.
    const std::int16_t before = mix->mixValues[64][1][0];
    input->OnFaderIn(0, enRevAux, 0x01, ByteVector{0xFF, 0x0F});
    EXPECT_EQ(mix->mixValues[64][1][0], before) << "not a plug-in channel";
}

TEST_F(ConsoleInputTest, InitStatesAreKeptAndWithAutomationApplied) {
    // Switch bits: selector bit 2, bit 5 (2,0), bit 13 (0,2), bit 15 (swap).
    const std::uint8_t b8 = 0b0010'0100, b9 = 0b1010'0000;
    // Starting values that differ from what the message says, so that each rule shows: the
    // selector has to go from 3 to 2, and the switch at 2,7, whose bit is clear, from 1 to 0.
    mix->mixValues[5][3][0] = 3;
    mix->mixValues[5][2][7] = 1;
    input->OnInitStates(Msg({0, 0x7A, 5, enChannelBP, 0, 0, 0, 0, b8, b9, 0, 0}));
    EXPECT_TRUE(input->IsInitReceived(5));
    // The kept states use the message's own byte numbers, so the first switch byte is found at 8.
    EXPECT_EQ(input->GetInitStates(5)[8], b8);
    EXPECT_EQ(mix->mixValues[5][3][0], 3) << "without automation nothing is applied";

    input->SetAutomationLink(true);
    // The same message again, now with the link on: only this time do the switches reach the mix
    // values.
    input->OnInitStates(Msg({0, 0x7A, 5, enChannelBP, 0, 0, 0, 0, b8, b9, 0, 0}));
    EXPECT_EQ(mix->mixValues[5][3][0], 2);
    EXPECT_EQ(mix->mixValues[5][2][0], 1);
    EXPECT_EQ(mix->mixValues[5][0][2], 1);
    // A clear bit is applied as well as a set one, so a switch that is off on the panel is turned
    // off in the mix.
    EXPECT_EQ(mix->mixValues[5][2][7], 0);
    EXPECT_TRUE(input->IsFaderSwap(5));

    // Paths above 64 are ignored; the monitor's path 72 keeps its one rule.
    const auto before = *mix;
    input->OnInitStates(Msg({0, 0x7A, 70, enRevAux, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
    EXPECT_TRUE(*mix == before);
    EXPECT_FALSE(input->IsInitReceived(70));
    mix->mixValues[72][0][2] = 1;
    input->OnInitStates(Msg({0, 0x7A, 72, enRevAux, 0, 0, 0, 0, 1, 0, 0, 0}));
    // For path 72 the set bit clears the value, and the change goes to the mix engine as a tag
    // with the path in byte 1.
    EXPECT_EQ(mix->mixValues[72][0][2], 0);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.back(), (ByteVector{13, 72, 0, 0, 2, 0, 0, 1}));
}

TEST_F(ConsoleInputTest, TheSameMasterSwapTwiceSwapsNothingTheSecondTime) {
    input->SetAutomationLink(false);
    // The eight strips of the one panel are all plug-in channels.
    rec->plugin = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::array<std::uint8_t, 8> found{8, 0x66, 0, 1, 1, 0, 0, 0};  // a Channel/BP panel ID 0
    map.AddFoundPanel(0, found);
    // The master switch works on the strips found, so the test stops here if the panel was not
    // taken up as eight of them.
    ASSERT_EQ(map.GetChannelCount(), 8);
    // The switch bits start at byte 6: 0x08 there is bit 3, and 0x20 in the next byte is bit 8 + 5
    // = 13.
    const ConsoleMessage swapAll = Msg({0, 0x73, 9, 7, 0, 0, 0x08, 0x20});  // bit 3 and bit 13
    input->SendButtonStates(swapAll);
    for (int strip = 0; strip < 8; ++strip) EXPECT_TRUE(input->IsFaderSwap(strip));
    const std::size_t sent = Sent().size();
    // The master sets a state where a strip's own button toggles one. If it toggled, this second
    // message would swap all eight strips back.
    input->SendButtonStates(swapAll);
    for (int strip = 0; strip < 8; ++strip) EXPECT_TRUE(input->IsFaderSwap(strip));
    const auto all = Sent();
    // The lamps are sent again although no swap changed.
    ASSERT_GT(all.size(), sent);
    // One message covers the panel: all eight bits in the mask, then a state for each strip.
    EXPECT_EQ(all.back(), (ByteVector{0, 0x1E, 0, 1, 19, 0xFF, 14, 14, 14, 14, 14, 14, 14, 14}));
}

TEST_F(ConsoleInputTest, EightTrackGroupsSaveAndRestoreTheLevels) {
    input->SetAutomationLink(true);
    // Gives each path a level of its own, 0 down to -700, so that a value restored to the wrong
    // path would be noticed.
    for (int i = 0; i < 8; ++i) mix->mixValues[static_cast<std::size_t>(64 + i)][0][0] = static_cast<std::int16_t>(-100 * i);
    input->Set8TGroups(0x0F, 0, 0, 0);
    // Applies the groups directly instead of waiting for their timer; this is the step that saves
    // the levels.
    input->Apply8TGroups(false);
    EXPECT_EQ(mix->eightTrackMix[3].level, -300);
    // Overwrites all eight levels, so that getting -300 back can only come from what was saved.
    for (int i = 0; i < 8; ++i) mix->mixValues[static_cast<std::size_t>(64 + i)][0][0] = 500;
    // Leaves only the tags of the restore to be counted: 16 for the eight paths.
    tags.clear();
    input->Set8TGroups(0, 0, 1, 1);  // off, restore
    // The restore happens within Set8TGroups itself, with no call to apply it.
    EXPECT_EQ(mix->mixValues[67][0][0], -300);
    EXPECT_EQ(tags.size(), 16u);
    input->Set8TGroups(0x0F, 0, 0, 0);
    input->Apply8TGroups(false);
    for (int i = 0; i < 8; ++i) mix->mixValues[static_cast<std::size_t>(64 + i)][0][0] = 700;
    // Only the last argument differs from the restoring call. The saved levels are left unused and
    // the 700 stays.
    input->Set8TGroups(0, 0, 0, 0);  // off without restore
    EXPECT_EQ(mix->mixValues[67][0][0], 700);
}

}  // namespace
}  // namespace korvane
