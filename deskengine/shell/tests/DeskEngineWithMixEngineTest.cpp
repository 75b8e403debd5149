// The real DeskEngine and the real MixEngine programs on the simulated console, following MIDI
// timecode: a fader move made on the desk during one pass comes back on the next pass (the
// simulated fader follows), and so does a cut, and a touch (the level held for the touch's span,
// then the fader taken back); a gang made with the gang keys moves together;
// the run key aborts a pass; a MixEngine killed during a pass is
// noticed, the desk goes on without it, and one started again is attached and runs passes.
// DeskEngine starts MixEngine itself, over the shared-memory automation link, as in the suite;
// the fader move is also recorded and replayed over the TCP link. A dense pass replays on while one
// of ten PPC clients of MixEngine stops reading, and that client is dropped after its time.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/PanelListMessage.h"
#include "common/wire/StoreMessage.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/base/ProcessObjects.h"
#include "mixengine/base/AutoEvent.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/base/ProcessControl.h"
#include "platform/net/SocketAddress.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/PanelMessage.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/pcclient/PcClientDouble.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "testkit/timecode/MtcSender.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::MtcSender;
using testkit::PanelAddress;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

constexpr int kEndedExitCode = 253;
constexpr int kFaderLaw = 16;  // a channel's large fader
constexpr int kMtcChannel = 4;
constexpr std::int64_t kPassStart = 25 * 3600;  // 01:00:00:00 at 25 fps
constexpr int kStrip = 3;

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
panel id=Keys type=Keyboard
link 4
panel id=0 type=Channel/BP
panel id=0 type=Faders
)";

constexpr PanelAddress kChannel0{0, 1};
constexpr PanelAddress kFaders0{0, 0};
constexpr PanelAddress kKeys{10, 8};
constexpr int kRunKey = 5;
constexpr int kRecKey = 6;
constexpr int kPlayKey = 7;
constexpr int kGlideKey = 9;
constexpr int kRunLamp = 5;
constexpr int kScreenKey = 20;  // a keyboard key the engine passes to the screen
constexpr int kCutKey = 1;      // a channel strip's large-fader cut key


class DeskEngineWithMixEngineTest : public ::testing::Test {
protected:
    explicit DeskEngineWithMixEngineTest(std::string_view desk = kDesk)
        : m_Console{DeskDescription::parse(desk), testkit::LinkPorts::fromRegistry()} {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        const auto legacy = platform::SuiteRoot::mapPath(GetLegacyAutomationProgram());
        std::filesystem::create_directories(legacy.parent_path());
        std::ofstream(legacy) << "installed";
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "AutomationType", 1);
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, kMtcChannel);
        CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "TimecodeLockedMode", 1);
        // DeskEngine starts MixEngine from the legacy automation folder, as in the suite: there
        // it is the MixEngine this build made.
        const auto folder = platform::SuiteRoot::mapPath(GetLegacyAutomationFolder());
        std::filesystem::create_directories(folder);
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
        std::filesystem::create_symlink(self.parent_path() / "MixEngine", folder / "MixEngine");
        // The automation link over shared memory (the default).
        ServerSettings server;
        ReadServerSettings(server);
        server.SharedMemComms = true;
        // MixEngine's console link: a TCP/IP link it bridges.
        server.PanelMapperEnable = true;
        server.LinkLoopback[ServerSettings::AutomationLink] = false;
        server.LinkType[ServerSettings::AutomationLink] = ServerSettings::SocketLinkType;
        server.LinkNumber[ServerSettings::AutomationLink] = 1;
        WriteServerSettings(server);
        // The console type DeskEngine writes at its start, which MixEngine reads at its own: in
        // the suite DeskEngine starts MixEngine after writing it.
        ConsoleConfiguration configuration = GetConsoleConfiguration();
        configuration.BravikConsoleType = 8;
        SetConsoleConfiguration(configuration);
        CConsoleConfig().WriteSettings();
    }

    // A failed test shows the end of both programs' event logs.
    ~DeskEngineWithMixEngineTest() override {
        ShowLogsOnFailure();
        EndMixEngine();
    }
    // The MixEngine DeskEngine started in this test's suite, ended by its id.
    static void EndMixEngine() {
        for (const pid_t pid : platform::ProcessTable::findByName("MixEngine")) {
            platform::ProcessTable::kill(pid);
            platform::ProcessTable::waitForExit(pid, 10s);
        }
    }
    void ShowLogsOnFailure() const {
        if (!HasFailure()) return;
        for (const char* program : {"DeskEngine", "MixEngine"}) {
            std::ifstream in(m_Suite.root() / "log" / (std::string(program) + ".log"));
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            std::cerr << "--- the end of " << program << "'s log\n";
            for (std::size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i)
                std::cerr << lines[i] << "\n";
        }
    }

    // How many lines of DeskEngine's event log hold the text.
    std::size_t LogLines(const std::string& text) const {
        std::ifstream in(m_Suite.root() / "log" / "DeskEngine.log");
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    bool LogGrows(const std::string& text, std::size_t from, std::chrono::milliseconds within = 60s) const {
        return testkit::eventually([&] { return LogLines(text) > from; }, within);
    }
    void Key(PanelAddress panel, int strip, int button) {
        m_Console.pressButton(panel, strip, button);
        m_Console.releaseButton(panel, strip, button);
    }
    int RunLamp() const {
        const auto view = m_Console.view(kKeys);
        const auto lamp = view.lamps.find(kRunLamp);
        return lamp != view.lamps.end() ? lamp->second : -1;
    }
    // Waits until the timecode has run on by that many frames.
    bool FramesPass(MtcSender& sender, int frames) const {
        const std::uint64_t until = sender.DatagramsSent() + 4u * static_cast<std::uint64_t>(frames);
        return testkit::eventually([&] { return sender.DatagramsSent() >= until; }, 60s);
    }
    // The run key: MixEngine runs (its answer lights the run lamp).
    bool SwitchMixEngineRunOn() {
        Key(kKeys, 0, kRunKey);
        return testkit::eventually([&] { return RunLamp() == 1; }, 60s);
    }
    // A pass from kPassStart: started by the timecode, confirmed by the engine's "Just had Play".
    bool StartPass(MtcSender& sender) {
        const std::size_t before = LogLines("Just had Play");
        sender.Run(kPassStart);
        return LogGrows("Just had Play", before);
    }
    // A recorded pass under way: the record key, MixEngine running, the pass started and ten of its
    // frames passed.
    bool StartRecording(MtcSender& sender) {
        Key(kKeys, 0, kRecKey);
        return SwitchMixEngineRunOn() && StartPass(sender) && FramesPass(sender, 10);
    }
    // Timecode stops: the engine ends the pass.
    bool EndPass(MtcSender& sender) {
        const std::size_t before = LogLines("Running: 0");
        sender.Stop();
        return testkit::eventually(
            [&] {
                sender.SendFullPosition(1, 0, 0, 0);
                return LogLines("Running: 0") > before;
            },
            60s);
    }
    bool FaderDriven(int position, std::size_t from) const {
        return m_Console.link(4)
            .waitFor([&](const testkit::ReceivedMessage& m) { return testkit::FaderPosition(m.message.bytes(), kStrip) == position; },
                     60s, from)
            .has_value();
    }

    // A keyboard key pressed on the desk reaches the screen program through the engine's loop;
    // how long it took, or nullopt when it never came.
    std::optional<std::chrono::steady_clock::duration> KeyRoundTrip() {
        const std::size_t from = m_Screen.receivedCount();
        const auto pressed = std::chrono::steady_clock::now();
        Key(kKeys, 0, kScreenKey);
        const auto arrived = m_Screen.waitFor(
            [](const testkit::ReceivedDeskMessage& m) {
                const KeyMessage* key = m.as<KeyMessage>();
                return key != nullptr && key->key == kScreenKey && key->state == 1;
            },
            60s, from);
        if (!arrived) return std::nullopt;
        return std::chrono::steady_clock::now() - pressed;
    }

    // Three rounds of a key to the screen, each well within 5 s (long before one of the link's 10 s
    // time-outs would have passed), with ten timecode frames after each: the loop serves the desk.
    ::testing::AssertionResult TheLoopServesTheDesk(MtcSender& sender) {
        for (int round = 0; round < 3; ++round) {
            const auto took = KeyRoundTrip();
            if (!took) return ::testing::AssertionFailure() << "round " << round << ": the key never came";
            if (*took >= 5s) return ::testing::AssertionFailure() << "round " << round << ": the loop stalled";
            if (!FramesPass(sender, 10)) return ::testing::AssertionFailure() << "round " << round << ": no frames";
        }
        return ::testing::AssertionSuccess();
    }

    // A MixEngine started again while DeskEngine runs is attached, greeted and answers the run key.
    ::testing::AssertionResult MixEngineStartedAgainIsAttached() {
        const std::size_t greeted = LogLines("MixEngine greeted");
        if (!platform::ProcessTable::start("MixEngine", {}, platform::SuiteRoot::mapPath(GetLegacyAutomationFolder())))
            return ::testing::AssertionFailure() << "MixEngine does not start";
        if (!LogGrows("MixEngine greeted", greeted)) return ::testing::AssertionFailure() << "not greeted again";
        if (!SwitchMixEngineRunOn()) return ::testing::AssertionFailure() << "the new MixEngine does not answer the run key";
        return ::testing::AssertionSuccess();
    }

    // The cut of the strip's large fader as the engine holds it (1 uncut, 0 cut), read from the
    // mix setup it saves when asked; nullopt when no save came. The engine sends a channel's cut
    // to no panel (only a plug-in strip's lamp), so its saved setup is where the cut shows.
    std::optional<int> SavedCut(WatchWindow& window) {
        const std::uint32_t serviceControl = platform::MessageBus::registerMessage(MessageName::msgServiceControl);
        const auto saved = [&](const platform::MessageBus::Message& m) {
            return m.message == serviceControl && m.wParam == 4;
        };
        std::optional<platform::WindowEntry> entry;
        if (!testkit::eventually([&] { return (entry = platform::WindowDirectory::find(CDeskEngineDlg::kWindowClass)).has_value(); },
                                 30s))
            return std::nullopt;
        const std::size_t before = window.Matching(saved).size();
        platform::MessageBus::send(entry->handle, serviceControl, 3, 0, 30s);
        if (!window.WaitFor(saved, before + 1, 30s)) return std::nullopt;
        auto record = MixSetupRecord::CreateNew();
        if (MixSetupFile::Read(DefaultMixSetupPath, *record).outcome != MixSetupFile::Outcome::Taken) return std::nullopt;
        return record->mixValues[kStrip][0][2];
    }
    bool CutBecomes(WatchWindow& window, int cut) {
        return testkit::eventually([&] { return SavedCut(window) == cut; }, 60s);
    }

    // Records a fader move in one pass and checks that the next pass replays it to the fader.
    void RecordAndReplayAFaderMove();

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console;
    FakeDeskScreen m_Screen;
};

void DeskEngineWithMixEngineTest::RecordAndReplayAFaderMove() {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    MtcSender sender(kMtcChannel, MtcSender::Rate::Fps25);

    // Record: every path's level and cut written while touched.
    Key(kKeys, 0, kRecKey);
    ASSERT_TRUE(SwitchMixEngineRunOn()) << "MixEngine answers the run key";
    ASSERT_TRUE(StartPass(sender));
    ASSERT_TRUE(FramesPass(sender, 10));
    constexpr int kRecorded = 2600;
    m_Console.touchFader(kFaders0, kStrip, true);
    m_Console.moveFader(kFaders0, kStrip, kRecorded);
    ASSERT_TRUE(FramesPass(sender, 25)) << "the fader held for a second of timecode";
    m_Console.touchFader(kFaders0, kStrip, false);
    ASSERT_TRUE(FramesPass(sender, 25));
    ASSERT_TRUE(EndPass(sender));

    // Between the passes the fader goes elsewhere.
    m_Console.moveFader(kFaders0, kStrip, 600);
    const std::size_t from = m_Console.link(4).receivedCount();

    // Replay: the pass drives the fader back to the recorded position.
    Key(kKeys, 0, kPlayKey);
    ASSERT_TRUE(StartPass(sender));
    EXPECT_TRUE(FaderDriven(CMdacData::InterpolateFaderLaw(FaderToDb(kRecorded, kFaderLaw), kFaderLaw), from))
        << "the simulated fader follows the pass";
    ASSERT_TRUE(EndPass(sender));

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineWithMixEngineTest, AFaderMoveRecordedInOnePassIsReplayedOnTheNextAndTheFaderFollows) {
    RecordAndReplayAFaderMove();
}

// The pass recorded and kept at its end is replayed twice, the fader taken elsewhere before each
// replay: both times the pass drives the simulated fader back to the recorded position.
TEST_F(DeskEngineWithMixEngineTest, AKeptPassIsReplayedTwiceAndTheFaderFollowsBothTimes) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    MtcSender sender(kMtcChannel, MtcSender::Rate::Fps25);
    ASSERT_TRUE(StartRecording(sender));
    constexpr int kRecorded = 2600;
    m_Console.touchFader(kFaders0, kStrip, true);
    m_Console.moveFader(kFaders0, kStrip, kRecorded);
    ASSERT_TRUE(FramesPass(sender, 25));
    m_Console.touchFader(kFaders0, kStrip, false);
    ASSERT_TRUE(FramesPass(sender, 25));
    ASSERT_TRUE(EndPass(sender)) << "the pass ends and is kept";
    Key(kKeys, 0, kPlayKey);
    const int expected = CMdacData::InterpolateFaderLaw(FaderToDb(kRecorded, kFaderLaw), kFaderLaw);
    for (const int elsewhere : {600, 3400}) {
        SCOPED_TRACE(elsewhere);
        m_Console.moveFader(kFaders0, kStrip, elsewhere);
        const std::size_t from = m_Console.link(4).receivedCount();
        ASSERT_TRUE(StartPass(sender));
        EXPECT_TRUE(FaderDriven(expected, from)) << "the simulated fader follows the kept pass";
        ASSERT_TRUE(FramesPass(sender, 40));
        ASSERT_TRUE(EndPass(sender));
    }
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

// The same over the TCP automation link. MixEngine takes that link only on a console type other
// than 8 (type 8 always talks over shared memory), and DeskEngine writes type 8 at its start: so
// MixEngine is started here first, on type 3, and DeskEngine finds it listening and connects.
class DeskEngineWithMixEngineOverTcpTest : public DeskEngineWithMixEngineTest {
protected:
    DeskEngineWithMixEngineOverTcpTest() {
        ServerSettings server;
        ReadServerSettings(server);
        server.SharedMemComms = false;
        WriteServerSettings(server);
        ConsoleConfiguration configuration = GetConsoleConfiguration();
        configuration.BravikConsoleType = 3;
        SetConsoleConfiguration(configuration);
        CConsoleConfig().WriteSettings();
    }
    // MixEngine listens on the automation port, as the system's table of TCP sockets shows. Only
    // looked at: a probe connection would be MixEngine's one client, a probe listener could take
    // the port from it.
    static bool MixEngineListens() {
        const std::optional<platform::SocketAddress> address = platform::SocketAddress::forSuite("127.0.0.1", kAutomationPort);
        if (!address) return false;
        char wanted[16];
        std::snprintf(wanted, sizeof wanted, ":%04X", static_cast<unsigned>(address->port()));
        return testkit::eventually(
            [&] {
                std::ifstream table("/proc/net/tcp");
                std::string line;
                std::getline(table, line);
                while (std::getline(table, line)) {
                    std::istringstream fields(line);
                    std::string slot, local, remote, state;
                    fields >> slot >> local >> remote >> state;
                    if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted) return true;
                }
                return false;
            },
            60s);
    }
    static constexpr int kAutomationPort = 6050;
};

TEST_F(DeskEngineWithMixEngineOverTcpTest, AFaderMoveRecordedInOnePassIsReplayedOnTheNextAndTheFaderFollows) {
    testkit::RunningProgram mixEngine("MixEngine");
    ASSERT_TRUE(MixEngineListens()) << "MixEngine waits for DeskEngine on TCP";
    RecordAndReplayAFaderMove();
    EXPECT_EQ(LogLines("MixEngine greeted on the automation link"), 1u) << "one link, kept for both passes";
}

// A PC client of MixEngine (the automation front end) registers the strip's path: a fader moved
// on the simulated desk reaches it as the path's new level, under the handle it registered with.
TEST_F(DeskEngineWithMixEngineTest, AFaderMovedOnTheDeskReachesAPcClientThatRegisteredItsPath) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    testkit::PcClientDouble client(testkit::PcClientDouble::Options{});
    ASSERT_TRUE(client.connect(60s)) << "MixEngine, started by DeskEngine, serves its PC client";
    constexpr std::int32_t kHandle = 21;
    ASSERT_TRUE(client.send(FromPcTag::ACS_ctrl_register, {kHandle, kStrip, std::uint8_t{1}}));
    ASSERT_TRUE(client.waitFor(TopcTag::ACS_ctrl_values, 60s));
    constexpr int kPosition = 2600;
    const int level = FaderToDb(kPosition, kFaderLaw);
    m_Console.moveFader(kFaders0, kStrip, kPosition);
    const auto value = client.waitFor(
        [&](const TagMessage& m) {
            return m.tag() == static_cast<std::uint8_t>(TopcTag::ACS_ctrl_val) && m.number(5) == level;
        },
        60s);
    ASSERT_TRUE(value) << "the fader's level reaches the client";
    EXPECT_EQ(value->number(1), kHandle);
    EXPECT_EQ(value->number(2), kStrip) << "the strip's path";
    EXPECT_EQ(value->number(3), 0) << "its large fader";
    EXPECT_EQ(value->number(4), 0) << "the level";
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

// A store saved with automation on, two faders moved after it, and the store loaded from
// DeskScreen: MixEngine holds the loaded levels of both paths again, so a PC client watching them
// hears the stored levels after the load (the desk's own faders are not moved again).
TEST_F(DeskEngineWithMixEngineTest, AStoreLoadedFromTheScreenGivesMixEngineTheStoredLevels) {
    CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, "FastSS", 1);
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    testkit::PcClientDouble client(testkit::PcClientDouble::Options{});
    ASSERT_TRUE(client.connect(60s));
    constexpr int kOther = 5;
    for (const int strip : {kStrip, kOther}) {
        ASSERT_TRUE(client.send(FromPcTag::ACS_ctrl_register, {100 + strip, strip, std::uint8_t{1}}));
        ASSERT_TRUE(client.waitFor(TopcTag::ACS_ctrl_values, 60s));
    }
    // The level of the strip's large fader as MixEngine tells the client, until it is that one.
    const auto hears = [&](int strip, int position) {
        const int level = FaderToDb(position, kFaderLaw);
        return client
            .waitFor(
                [&](const TagMessage& m) {
                    return m.tag() == static_cast<std::uint8_t>(TopcTag::ACS_ctrl_val) && m.number(2) == strip &&
                           m.number(3) == 0 && m.number(4) == 0 && m.number(5) == level;
                },
                60s)
            .has_value();
    };
    const auto store = [&](std::int32_t action) {
        StoreMessage message;
        message.action = action;
        message.path = u"C:\\Stores\\Evening.rcl";
        const std::size_t from = m_Screen.receivedCount();
        return m_Screen.send(message) &&
               m_Screen
                   .waitFor(
                       [](const testkit::ReceivedDeskMessage& m) {
                           const auto* status = m.as<StoreMessage>();
                           return status != nullptr && status->action == 3 && status->path == u"C:\\Stores\\Evening.rcl";
                       },
                       60s, from)
                   .has_value();
    };

    m_Console.moveFader(kFaders0, kStrip, 2600);
    ASSERT_TRUE(hears(kStrip, 2600));
    m_Console.moveFader(kFaders0, kOther, 1700);
    ASSERT_TRUE(hears(kOther, 1700));
    ASSERT_TRUE(store(1)) << "the store saved";

    m_Console.moveFader(kFaders0, kStrip, 900);
    ASSERT_TRUE(hears(kStrip, 900));
    m_Console.moveFader(kFaders0, kOther, 3100);
    ASSERT_TRUE(hears(kOther, 3100));

    ASSERT_TRUE(store(0)) << "the store loaded";
    EXPECT_TRUE(hears(kStrip, 2600)) << "MixEngine holds the strip's stored level";
    EXPECT_TRUE(hears(kOther, 1700)) << "and the other strip's";
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineWithMixEngineTest, TheRunKeyAbortsAPass) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    MtcSender sender(kMtcChannel, MtcSender::Rate::Fps25);
    ASSERT_TRUE(SwitchMixEngineRunOn());
    ASSERT_TRUE(StartPass(sender));
    ASSERT_TRUE(testkit::eventually([&] { return RunLamp() == 1; })) << "the run lamp shows the pass";

    // The run key while the pass runs: the pass ends and MixEngine stops running, though the
    // timecode goes on.
    const std::size_t ended = LogLines("Running: 0");
    Key(kKeys, 0, kRunKey);
    ASSERT_TRUE(LogGrows("Running: 0", ended));
    EXPECT_TRUE(testkit::eventually([&] { return RunLamp() == 0; }, 60s)) << "MixEngine no longer runs";
    const std::size_t passes = LogLines("Just had Play");
    ASSERT_TRUE(FramesPass(sender, 50));
    EXPECT_EQ(LogLines("Just had Play"), passes) << "no new pass while MixEngine is stopped";
    sender.Stop();

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineWithMixEngineTest, ACutRecordedInOnePassIsReplayedOnTheNext) {
    WatchWindow window{false};
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    MtcSender sender(kMtcChannel, MtcSender::Rate::Fps25);

    // Record: the strip cut a little into the pass.
    ASSERT_TRUE(StartRecording(sender));
    Key(kChannel0, kStrip, kCutKey);
    ASSERT_TRUE(CutBecomes(window, 0)) << "the cut key cuts the strip";
    ASSERT_TRUE(FramesPass(sender, 25));
    ASSERT_TRUE(EndPass(sender));

    // Between the passes the strip is uncut again.
    Key(kChannel0, kStrip, kCutKey);
    ASSERT_TRUE(CutBecomes(window, 1));

    // Replay: the pass cuts the strip where it was cut.
    Key(kKeys, 0, kPlayKey);
    ASSERT_TRUE(StartPass(sender));
    EXPECT_TRUE(CutBecomes(window, 0)) << "the replayed cut";
    ASSERT_TRUE(EndPass(sender));

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineWithMixEngineTest, ATouchRecordedInOnePassIsReplayedOnTheNextForItsSpanAndTheFaderGoesBackAfterIt) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    MtcSender sender(kMtcChannel, MtcSender::Rate::Fps25);
    // A touch is no value of its own: what a pass keeps of it is the level written while the
    // fader was held, and its release, which takes the fader back to the pass's level.
    constexpr int kBefore = 1000;
    constexpr int kTouched = 2600;
    const int before = CMdacData::InterpolateFaderLaw(FaderToDb(kBefore, kFaderLaw), kFaderLaw);
    const int touched = CMdacData::InterpolateFaderLaw(FaderToDb(kTouched, kFaderLaw), kFaderLaw);
    m_Console.moveFader(kFaders0, kStrip, kBefore);

    // Rec + Glide: every level is written while its fader is touched, and a release glides it
    // back to the pass.
    m_Console.pressButton(kKeys, 0, kRecKey);
    Key(kKeys, 0, kGlideKey);
    m_Console.releaseButton(kKeys, 0, kRecKey);
    ASSERT_TRUE(SwitchMixEngineRunOn());
    ASSERT_TRUE(StartPass(sender));
    ASSERT_TRUE(FramesPass(sender, 10));
    m_Console.touchFader(kFaders0, kStrip, true);
    m_Console.moveFader(kFaders0, kStrip, kTouched);
    ASSERT_TRUE(FramesPass(sender, 25)) << "the fader held for a second of timecode";
    const std::size_t released = m_Console.link(4).receivedCount();
    m_Console.touchFader(kFaders0, kStrip, false);
    EXPECT_TRUE(FaderDriven(before, released)) << "let go, the fader is taken back to the pass's level";
    ASSERT_TRUE(FramesPass(sender, 10));
    ASSERT_TRUE(EndPass(sender));

    // Replay: the pass drives the fader to the touched level, and where the touch ended, back.
    const std::size_t from = m_Console.link(4).receivedCount();
    Key(kKeys, 0, kPlayKey);
    ASSERT_TRUE(StartPass(sender));
    const auto atTouched = m_Console.link(4).waitFor(
        [&](const testkit::ReceivedMessage& m) { return testkit::FaderPosition(m.message.bytes(), kStrip) == touched; }, 60s,
        from);
    ASSERT_TRUE(atTouched.has_value()) << "the replayed touch moves the simulated fader";
    EXPECT_TRUE(FaderDriven(before, atTouched->index + 1)) << "after the touch's span the fader goes back";
    ASSERT_TRUE(EndPass(sender));

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineWithMixEngineTest, AGangMadeWithTheGangKeysMovesTogether) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(LogGrows("MixEngine greeted", 0));

    // Both faders start at one level, so the member's position is the leader's after the move.
    // The gang keys come on the same panel link after the moves, so the engine has both levels.
    constexpr int kStart = 1000;
    constexpr int kLeader = 1;
    constexpr int kMember = 2;
    constexpr int kGangKey = 5;
    m_Console.moveFader(kFaders0, kLeader, kStart);
    m_Console.moveFader(kFaders0, kMember, kStart);
    // Shift + Glide: automation key mode 2, in which the gang keys make gangs.
    constexpr int kShift = 12;
    constexpr int kGlide = 9;
    // The keys panel has a link of its own: the gang keys wait until the mode is taken.
    const std::size_t modes = LogLines("Desk mode; 2");
    m_Console.pressButton(kKeys, 0, kShift);
    Key(kKeys, 0, kGlide);
    m_Console.releaseButton(kKeys, 0, kShift);
    ASSERT_TRUE(LogGrows("Desk mode; 2", modes)) << "automation key mode 2";
    Key(kFaders0, kLeader, kGangKey);
    Key(kFaders0, kMember, kGangKey);

    constexpr int kPosition = 2800;
    const int expected = CMdacData::InterpolateFaderLaw(FaderToDb(kPosition, kFaderLaw), kFaderLaw);
    EXPECT_TRUE(testkit::eventually(
        [&] {
            // A move made before the gang was joined is followed by none: move again until it is.
            const std::size_t from = m_Console.link(4).receivedCount();
            m_Console.moveFader(kFaders0, kLeader, kPosition - 100);
            m_Console.moveFader(kFaders0, kLeader, kPosition);
            return m_Console.link(4)
                .waitFor([&](const testkit::ReceivedMessage& m) { return testkit::FaderPosition(m.message.bytes(), kMember) == expected; },
                         5s, from)
                .has_value();
        },
        60s))
        << "the member's fader follows its leader";

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineWithMixEngineTest, AMixEngineKilledDuringAPassIsNoticedTheDeskGoesOnAndOneStartedAgainIsAttached) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(LogGrows("MixEngine greeted", 0)) << "greeted at the start";
    MtcSender sender(kMtcChannel, MtcSender::Rate::Fps25);
    ASSERT_TRUE(StartRecording(sender));

    // Killed, MixEngine closes nothing: DeskEngine must see it go by itself.
    const std::vector<pid_t> engines = platform::ProcessTable::findByName("MixEngine");
    ASSERT_EQ(engines.size(), 1u);
    platform::ProcessTable::kill(engines[0]);
    ASSERT_TRUE(platform::ProcessTable::waitForExit(engines[0], 30s));
    ASSERT_TRUE(LogGrows("The automation link to MixEngine was lost", 0, 30s));
    EXPECT_TRUE(testkit::eventually([&] { return RunLamp() == 0; }, 30s)) << "the pass ends and the run lamp goes out";

    // The timecode runs on and the loop serves the desk, pass after pass.
    ASSERT_TRUE(TheLoopServesTheDesk(sender));
    sender.Stop();

    // Started again, MixEngine is attached and greeted, answers the run key and runs a pass.
    ASSERT_TRUE(MixEngineStartedAgainIsAttached());
    ASSERT_TRUE(StartPass(sender)) << "a pass runs again";
    ASSERT_TRUE(EndPass(sender));

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

// A MixEngine that is there and takes nothing (stopped, as a hung one is) holds up no loop pass:
// the record tags wait for it in the writer's queue, its answers and frames are not waited for, it
// is dropped after the link's 10 s and the link is lost as for a MixEngine that went; no pass of
// the loop fails meanwhile; once it goes on, it is attached and greeted again.
TEST_F(DeskEngineWithMixEngineTest, AMixEngineStoppedDuringAPassHoldsUpNoLoopPassIsDroppedAndAttachedAgainWhenItGoesOn) {
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(LogGrows("MixEngine greeted", 0)) << "greeted at the start";
    MtcSender sender(kMtcChannel, MtcSender::Rate::Fps25);
    ASSERT_TRUE(StartRecording(sender));

    const std::vector<pid_t> engines = platform::ProcessTable::findByName("MixEngine");
    ASSERT_EQ(engines.size(), 1u);
    ASSERT_EQ(::kill(engines[0], SIGSTOP), 0);
    // The pass's record tags go on while MixEngine takes nothing; the loop serves the desk meanwhile.
    ASSERT_TRUE(TheLoopServesTheDesk(sender));
    ASSERT_TRUE(LogGrows("AutoTagWrite: the peer took nothing for 10000 ms: dropped", 0, 30s));
    ASSERT_TRUE(LogGrows("The automation link to MixEngine was lost", 0, 30s));
    EXPECT_TRUE(testkit::eventually([&] { return RunLamp() == 0; }, 30s)) << "the pass ends and the run lamp goes out";
    const auto took = KeyRoundTrip();
    ASSERT_TRUE(took.has_value());
    EXPECT_LT(*took, 5s) << "the loop serves the desk after the drop";
    EXPECT_EQ(LogLines("A pass of the engine's main loop failed"), 0u) << "a stopped MixEngine fails no pass";
    sender.Stop();

    // The stopped one goes on: it is attached again, as a restarted one is (it closed its ends of
    // the link when it found itself dropped, so the engine starts it again), greeted, and answers
    // the run key.
    const std::size_t greeted = LogLines("MixEngine greeted");
    ASSERT_EQ(::kill(engines[0], SIGCONT), 0);
    ASSERT_TRUE(LogGrows("MixEngine went on after it was dropped", 0, 30s));
    ASSERT_TRUE(LogGrows("MixEngine greeted", greeted, 60s)) << "attached and greeted again";
    ASSERT_TRUE(SwitchMixEngineRunOn()) << "the MixEngine attached again answers the run key";
    EXPECT_EQ(platform::ProcessTable::findByName("MixEngine").size(), 1u);

    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

// Each program restarted while the other runs, ten times (one run each, so that each stays within
// a test's time): a new DeskEngine, after a stop request or a kill, reaches its loop, boots the
// console and greets the running MixEngine (it read MixEngine's first tag and answered it); then a
// MixEngine killed and started again at once is attached and greeted by the running DeskEngine.
class DeskEngineWithMixEngineRestartTest : public DeskEngineWithMixEngineTest,
                                           public ::testing::WithParamInterface<int> {};

TEST_P(DeskEngineWithMixEngineRestartTest, EachProgramRestartedWhileTheOtherRunsIsAttachedAgain) {
    std::optional<DeskEngineProgram> program;
    program.emplace();
    ASSERT_TRUE(LogGrows("MixEngine greeted", 0)) << "greeted at the start";

    // DeskEngine ends, by a stop request or killed, and is started again while MixEngine runs.
    std::size_t greeted = LogLines("MixEngine greeted");
    const std::size_t received = m_Screen.receivedCount();
    const std::size_t loops = LogLines("Entering Main Loop");
    if (GetParam() % 2 == 0) {
        ::kill(program->Pid(), SIGTERM);
        ASSERT_EQ(program->WaitForExit(), kEndedExitCode);
    }
    program.reset();
    ASSERT_FALSE(platform::ProcessTable::findByName("MixEngine").empty()) << "MixEngine runs on";
    program.emplace();
    ASSERT_TRUE(LogGrows("MixEngine greeted", greeted)) << "the new DeskEngine greets MixEngine";
    EXPECT_EQ(LogLines("Cannot Conenct to engine"), 0u);
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s, received)) << "the new DeskEngine booted the console";
    ASSERT_TRUE(LogGrows("Entering Main Loop", loops)) << "and reached its loop";

    // MixEngine is killed and started again while DeskEngine runs.
    const std::vector<pid_t> engines = platform::ProcessTable::findByName("MixEngine");
    ASSERT_EQ(engines.size(), 1u);
    greeted = LogLines("MixEngine greeted");
    const std::size_t lost = LogLines("The automation link to MixEngine was lost");
    platform::ProcessTable::kill(engines[0]);
    ASSERT_TRUE(platform::ProcessTable::waitForExit(engines[0], 30s));
    // The new one starts at once, mostly before DeskEngine has seen the old one go: it asks to
    // attach while DeskEngine still holds the old session.
    ASSERT_TRUE(
        platform::ProcessTable::start("MixEngine", {}, platform::SuiteRoot::mapPath(GetLegacyAutomationFolder())).has_value());
    ASSERT_TRUE(LogGrows("MixEngine greeted", greeted)) << "the new MixEngine is attached and greeted";
    EXPECT_GT(LogLines("The automation link to MixEngine was lost"), lost) << "the loss is told";

    ::kill(program->Pid(), SIGTERM);
    EXPECT_EQ(program->WaitForExit(), kEndedExitCode);
}

INSTANTIATE_TEST_SUITE_P(TenRuns, DeskEngineWithMixEngineRestartTest, ::testing::Range(0, 10));

// A program of the build whose output lines are read on a thread of their own from its start, so
// that a program that writes much never waits on its pipe, and lines are waited for by what they
// say.
class WatchedProgram {
public:
    WatchedProgram(const std::string& name, const std::vector<std::string>& args)
        : m_Program(name, args), m_Reader([this] { Read(); }) {}
    ~WatchedProgram() { EndReading(); }
    WatchedProgram(const WatchedProgram&) = delete;
    WatchedProgram& operator=(const WatchedProgram&) = delete;

    // The first line from `from` on that holds the text, waited for; nullopt when none came.
    std::optional<std::string> WaitForLine(const std::string& text, std::chrono::milliseconds within,
                                           std::size_t from = 0) {
        std::unique_lock lock(m_Lock);
        std::optional<std::string> found;
        m_Added.wait_for(lock, within, [&] {
            for (std::size_t i = from; i < m_Lines.size(); ++i)
                if (m_Lines[i].find(text) != std::string::npos) {
                    found = m_Lines[i];
                    return true;
                }
            return false;
        });
        return found;
    }
    std::size_t LineCount() const {
        std::lock_guard lock(m_Lock);
        return m_Lines.size();
    }
    // The number that ends the last line holding the text, or 0.
    std::uint64_t LastNumber(const std::string& text) const {
        std::lock_guard lock(m_Lock);
        for (auto line = m_Lines.rbegin(); line != m_Lines.rend(); ++line)
            if (line->find(text) != std::string::npos) return std::stoull(line->substr(line->find_last_of(' ') + 1));
        return 0;
    }
    bool Write(const std::string& line) { return m_Program.write(line); }
    pid_t Pid() const { return m_Program.pid(); }
    // Ends the program (SIGTERM) and reads its last lines.
    std::optional<int> Stop() {
        const std::optional<int> code = m_Program.stop();
        EndReading();
        return code;
    }

private:
    void Read() {
        // After the stop, what the program wrote last is read too.
        for (;;) {
            const bool stopping = m_bStop.load();
            std::string line = m_Program.line(std::chrono::milliseconds(500));
            if (line.empty()) {
                if (stopping) return;
                continue;
            }
            std::lock_guard lock(m_Lock);
            m_Lines.push_back(std::move(line));
            m_Added.notify_all();
        }
    }
    void EndReading() {
        m_bStop = true;
        if (m_Reader.joinable()) m_Reader.join();
    }

    testkit::RunningProgram m_Program;
    mutable std::mutex m_Lock;
    std::condition_variable m_Added;
    std::vector<std::string> m_Lines;
    std::atomic<bool> m_bStop{false};
    std::thread m_Reader;
};

// Ten PPC clients on MixEngine's PPC port while the console replays a dense pass: MixEngine on the
// console link simulator (as ./run starts it), DeskEngine attached over shared memory, the pass
// sent to MixEngine by the automation front end and replayed on timecode with every value of the
// 64 channel paths moving in every engine frame, each passed on to every PPC client. Nine clients
// read all they are sent; one never reads. The replay goes on without a missed frame (every
// quarter frame of timecode is a frame of the engine, none of DeskEngine's passes fails, the
// simulated fader follows the pass), the nine keep receiving, and the silent one is dropped once
// it has taken nothing for the PPC write time-out, and finds its connection closed.
class DeskEngineWithMixEngineAndPpcClientsTest : public DeskEngineWithMixEngineTest {
protected:
    // Every bank's faders: the engine replays the paths whose strips the desk has, all 64 of them.
    static std::string EightBanks() {
        std::string desk = kDesk;
        const int links[] = {5, 6, 7, 10, 11, 12, 13};
        for (int bank = 1; bank < 8; ++bank)
            desk += "link " + std::to_string(links[bank - 1]) + "\npanel id=" + std::to_string(bank) + " type=Faders\n";
        return desk;
    }
    DeskEngineWithMixEngineAndPpcClientsTest() : DeskEngineWithMixEngineTest(EightBanks()) {}
    // The first line of MixEngine's log that holds the text, waited for: the PPC writers log whom
    // they drop there.
    std::optional<std::string> LogLine(const std::string& text, std::chrono::milliseconds within) const {
        std::optional<std::string> found;
        testkit::eventually(
            [&] {
                std::ifstream in(m_Suite.root() / "log" / "MixEngine.log");
                for (std::string line; std::getline(in, line);)
                    if (line.find(text) != std::string::npos) {
                        found = line;
                        return true;
                    }
                return false;
            },
            within);
        return found;
    }

    static constexpr int kChannelPaths = 64;
    static constexpr std::int32_t kPassFrame = 4 * kPassStart;  // engine frames: four per timecode frame
    static constexpr int kPassFrames = 7000;                     // 70 s at 25 fps
    static constexpr int kStepFrames = 100;                      // the strip's level holds for a second
    static constexpr int kReaders = 9;
    static constexpr auto kWriteTimeOut = std::chrono::seconds(20);

    // The strip's fader position in the pass's step, and the level the pass holds for it.
    static int StepPosition(int step) { return 600 + (step % 10) * 300; }
    // The pass: every channel path's level (process 0) and its second process (1) in every engine
    // frame; the strip's level in steps the fader can follow, the others moving in every frame.
    static std::vector<std::uint8_t> DensePass() {
        std::vector<AutoEvent> events;
        events.reserve(static_cast<std::size_t>(kPassFrames) * kChannelPaths * 2);
        for (int frame = 0; frame < kPassFrames; ++frame)
            for (int path = 0; path < kChannelPaths; ++path)
                for (std::uint8_t process = 0; process < 2; ++process) {
                    const auto moving = static_cast<std::int16_t>((frame * 7 + path) % 2000 - 1000);
                    const std::int16_t level =
                        path == kStrip && process == 0
                            ? static_cast<std::int16_t>(FaderToDb(StepPosition(frame / kStepFrames), kFaderLaw))
                            : moving;
                    events.push_back(AutoEvent{process, 0, level, static_cast<std::int16_t>(path), 0,
                                               kPassFrame + frame, 0, 0, 0});
                }
        std::vector<std::uint8_t> bytes(events.size() * sizeof(AutoEvent));
        std::memcpy(bytes.data(), events.data(), bytes.size());
        return bytes;
    }
    // DeskEngine's passes that failed, by its event log.
    std::size_t FailedPasses() const { return LogLines("A pass of the engine's main loop"); }
};

TEST_F(DeskEngineWithMixEngineAndPpcClientsTest, TheReplayGoesOnWhileOneOfTenPpcClientsStopsReadingAndThatOneIsDropped) {
    // The console link hardware first: it points the suite's links at itself, as ./run has it.
    WatchedProgram linkSim("korvane-console-link-sim", {"--suite"});
    ASSERT_TRUE(linkSim.WaitForLine("console link 0", 20s));
    DeskEngineProgram program;
    ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
    ASSERT_TRUE(LogGrows("MixEngine greeted", 0)) << "DeskEngine started MixEngine and attached it";

    // The automation front end sends the pass and is read all along, as MixEngine writes to it on
    // its engine thread.
    std::atomic<bool> frontEndDone{false};
    std::atomic<int> frontEnd{0};  // 1: the pass was taken; -1: it was not
    std::thread frontEndThread([&] {
        testkit::PcClientDouble client(testkit::PcClientDouble::Options{});
        const bool taken = client.connect(60s) && client.sendMix(1, {{1, DensePass()}}) &&
                           client.send(FromPcTag::ACS_check_booted, {0}) && client.waitFor(TopcTag::ACS_has_booted, 60s);
        frontEnd = taken ? 1 : -1;
        while (taken && !frontEndDone.load()) {
            client.next(500ms);
            client.forgetReceived();
        }
    });
    struct Join {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Join() {
            done = true;
            thread.join();
        }
    } joinFrontEnd{frontEndDone, frontEndThread};
    ASSERT_TRUE(testkit::eventually([&] { return frontEnd.load() != 0; }, 90s));
    ASSERT_EQ(frontEnd.load(), 1) << "MixEngine took the pass from the automation front end";

    // The silent client first, so that it has the first place (its writer is "PPCWrite:0").
    WatchedProgram silent("korvane-ppc-client", {"--silent"});
    ASSERT_TRUE(silent.WaitForLine("silent, connected", 30s));
    const auto silentSince = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<WatchedProgram>> readers;
    for (int n = 0; n < kReaders; ++n) {
        readers.push_back(std::make_unique<WatchedProgram>("korvane-ppc-client", std::vector<std::string>{"--every", "1000"}));
        ASSERT_TRUE(readers.back()->WaitForLine("reading, connected", 30s)) << "reader " << n;
    }

    MtcSender sender(kMtcChannel, MtcSender::Rate::Fps25);
    ASSERT_TRUE(SwitchMixEngineRunOn());
    Key(kKeys, 0, kPlayKey);
    const std::size_t failedBefore = FailedPasses();
    const std::size_t from = m_Console.link(4).receivedCount();
    ASSERT_TRUE(StartPass(sender));
    ASSERT_TRUE(FaderDriven(CMdacData::InterpolateFaderLaw(FaderToDb(StepPosition(2), kFaderLaw), kFaderLaw), from))
        << "the simulated fader follows the pass";
    const std::uint64_t quartersAtStart = sender.DatagramsSent();
    std::vector<std::uint64_t> readAtStart;
    for (const auto& reader : readers) readAtStart.push_back(reader->LastNumber("records "));

    // The silent client's connection fills and its writer waits; after the write time-out it is
    // dropped and its place freed, and nothing else waited meanwhile.
    const std::optional<std::string> dropped = LogLine("PPCWrite:0:", 100s);
    ASSERT_TRUE(dropped.has_value()) << "MixEngine drops the client that stopped reading";
    const auto droppedAfter = std::chrono::steady_clock::now() - silentSince;
    std::cout << "MixEngine: " << *dropped << "\n";
    EXPECT_NE(dropped->find("took nothing for 20000 ms: dropped"), std::string::npos);
    EXPECT_GE(droppedAfter, kWriteTimeOut) << "the client had the whole write time-out";
    const std::uint64_t quartersAtDrop = sender.DatagramsSent();

    // The nine readers go on receiving after the drop, and the replay carries on to the desk.
    std::vector<std::uint64_t> readAtDrop;
    for (const auto& reader : readers) readAtDrop.push_back(reader->LastNumber("records "));
    for (int n = 0; n < kReaders; ++n) {
        const std::size_t lines = readers[static_cast<std::size_t>(n)]->LineCount();
        EXPECT_TRUE(readers[static_cast<std::size_t>(n)]->WaitForLine("records ", 30s, lines)) << "reader " << n;
        EXPECT_GT(readAtDrop[static_cast<std::size_t>(n)], readAtStart[static_cast<std::size_t>(n)]) << "reader " << n;
    }
    const int stepNow = static_cast<int>((sender.DatagramsSent() - quartersAtStart) / kStepFrames) + 3;
    const std::size_t laterFrom = m_Console.link(4).receivedCount();
    EXPECT_TRUE(FaderDriven(CMdacData::InterpolateFaderLaw(FaderToDb(StepPosition(stepNow), kFaderLaw), kFaderLaw),
                            laterFrom))
        << "the simulated fader still follows the pass after the drop";

    // The silent client, reading at last, finds its connection closed behind what had waited.
    ASSERT_TRUE(silent.Write("drain"));
    const std::optional<std::string> drained = silent.WaitForLine("had waited", 30s);
    ASSERT_TRUE(drained.has_value());
    EXPECT_NE(drained->find("closed by MixEngine"), std::string::npos) << *drained;

    // Not a frame was missed: no frame of DeskEngine's loop failed (one that MixEngine leaves
    // unanswered fails at the frame's deadline), and the engine's frames kept pace with the
    // timecode while the silent client's writer waited: each passes up to 128 values (64 paths,
    // two processes) on to the readers, and a frame thread that waited on the silent client would
    // have passed none for the 20 s.
    const std::uint64_t quarters = quartersAtDrop - quartersAtStart;
    std::uint64_t leastRead = UINT64_MAX;
    for (int n = 0; n < kReaders; ++n)
        leastRead = std::min(leastRead, readAtDrop[static_cast<std::size_t>(n)] - readAtStart[static_cast<std::size_t>(n)]);
    std::cout << "quarter frames of timecode while the silent client filled and waited: " << quarters
              << "; records the slowest reader got meanwhile: " << leastRead << " (" << leastRead / (kChannelPaths * 2)
              << " frames' worth at 128 a frame)\n";
    EXPECT_EQ(FailedPasses(), failedBefore) << "a pass of DeskEngine's loop failed during the replay";
    EXPECT_GE(leastRead / (kChannelPaths * 2), quarters * 3 / 4) << "the engine's frames kept pace with the timecode";

    ASSERT_TRUE(EndPass(sender));
    for (auto& reader : readers) {
        EXPECT_EQ(reader->Stop(), 0);
        EXPECT_TRUE(reader->WaitForLine("the connection is open", 0ms)) << "a reader kept its connection";
    }
    EXPECT_EQ(silent.Stop(), 0);
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

}  // namespace
}  // namespace korvane
