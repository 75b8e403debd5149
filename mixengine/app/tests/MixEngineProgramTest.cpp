// The real MixEngine program, headless in a suite of its own, against DeskEngine's automation
// double: the connect exchange and frames over each transport, its exit codes, a second copy,
// and the console-link bridge between a link client and the PC-client port.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/names/FolderNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "common/registry/ServerSettings.h"
#include "common/devices/PPCSocket.h"
#include "common/devices/PpcRecord.h"
#include "common/devices/SocketLinkAdaptor.h"
#include "framework/windows/WinConstants.h"
#include "mixengine/events/PathMap.h"
#include "platform/bus/MessageBus.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/LinuxSettings.h"
#include "platform/registry/RegistryStore.h"
#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"
#include "platform/bus/WindowDirectory.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/pcclient/PcClientDouble.h"
#include "mixengine/files/AutomationFile.h"
#include "mixengine/files/UndoStore.h"
#include "mixengine/fileserver/FilerBackEnd.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::AutomationDouble;
using testkit::RunningProgram;
using testkit::ScopedSuite;

constexpr int kEnded = 253;       // -3
constexpr int kUnknownTag = 255;  // -1
constexpr int kRefused = 0;

// MixEngine serves one PC client, and with a TCP/IP automation link its own console-link bridge
// takes that place within a second of the port opening: a PC client comes in through the bridge.
const testkit::PcClientDouble::Options kPcClientThroughTheBridge{.route = testkit::PcClientDouble::Route::Bridge};

struct Link {
    bool sharedMemory = true;
    bool offline = false;
    int linkNumber = 1;
};

void Configure(const Link& link) {
    ServerSettings settings;
    ReadServerSettings(settings);
    settings.PanelMapperEnable = !link.offline;
    settings.SharedMemComms = link.sharedMemory;
    settings.LinkLoopback[ServerSettings::AutomationLink] = link.offline;
    // The automation link is a TCP/IP link, so the link supervisor has a link to bridge.
    settings.LinkType[ServerSettings::AutomationLink] = ServerSettings::SocketLinkType;
    settings.LinkNumber[ServerSettings::AutomationLink] = link.linkNumber;
    WriteServerSettings(settings);
}

std::optional<platform::WindowHandle> HiddenWindow() {
    std::optional<platform::WindowHandle> found;
    testkit::eventually([&] {
        if (const auto entry = platform::WindowDirectory::find("MixEngineUniqueClass")) found = entry->handle;
        return found.has_value();
    });
    return found;
}

bool PostExit() {
    const auto window = HiddenWindow();
    return window && platform::MessageBus::post(*window, WM_COMMAND, 1, 0) == platform::MessageBus::PostResult::Posted;
}

ByteArray Filled(std::size_t size, std::uint8_t value) {
    ByteArray bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes.putU8(i, value);
    return bytes;
}

// Six channel paths, every path following the pass.
void AllocatePaths(AutomationDouble& desk) {
    PathMap map;
    map.sections[0] = {0, 6};
    for (int n = 1; n < PathMap::kSections; ++n) map.sections[static_cast<std::size_t>(n)] = {6, 0};
    desk.send(RecordTag::autom_paths_allocated, {6, Filled(6, 1), map.ToBytes(), Filled(22000, 0xFF), 1});
    desk.send(RecordTag::autom_enable_flags, {0, ByteArray{1, 1, 1}});
}

enum class Paths { None, Allocated };

// MixEngine with the desk double attached and connected to it; the desk leaves before the
// program is stopped.
struct ConnectedEngine {
    explicit ConnectedEngine(AutomationDouble::Options options) : desk(options) {}
    RunningProgram program{"MixEngine"};
    AutomationDouble desk;
};

// MixEngine started on the suite's settings, the desk double attached and connected, and with
// Paths::Allocated the six channel paths allocated. Null, with the failure reported, when the
// desk is not let in.
std::unique_ptr<ConnectedEngine> ConnectDesk(AutomationDouble::Options options, Paths paths) {
    auto engine = std::make_unique<ConnectedEngine>(options);
    if (!engine->desk.attach()) {
        ADD_FAILURE() << "MixEngine offers the automation link";
        return nullptr;
    }
    if (!engine->desk.answerConnect()) {
        ADD_FAILURE() << "MixEngine asks to connect";
        return nullptr;
    }
    if (paths == Paths::Allocated) AllocatePaths(engine->desk);
    return engine;
}

class MixEngineProgramTest : public ::testing::TestWithParam<AutomationDouble::Transport> {
protected:
    bool SharedMemory() const { return GetParam() == AutomationDouble::Transport::SharedMemory; }
    AutomationDouble::Options DoubleOptions() const {
        AutomationDouble::Options options;
        options.transport = GetParam();
        return options;
    }
    // How nearly every test here begins: the automation link over the test's transport, MixEngine
    // started and the desk double connected to it.
    std::unique_ptr<ConnectedEngine> StartConnected(Paths paths = Paths::None) const {
        Configure({SharedMemory()});
        return ConnectDesk(DoubleOptions(), paths);
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
};

TEST_P(MixEngineProgramTest, ConnectsRunsFramesAndEndsOnExitCommand) {
    const auto engine = StartConnected();
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    for (int frame = 0; frame < 4; ++frame) {
        const auto replies = desk.runFrame(frame);
        ASSERT_TRUE(replies) << "frame " << frame << " ends";
        EXPECT_TRUE(replies->empty());
    }
    EXPECT_EQ(desk.unreadable(), 0u);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

TEST_P(MixEngineProgramTest, AnEmptySlotTagEndsTheProgramWithMinusOne) {
    const auto engine = StartConnected();
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    ASSERT_TRUE(desk.runFrame(0));
    desk.sendEmptySlotTag(109);
    EXPECT_EQ(engine->program.waitForExit(30s), kUnknownTag);
}

TEST_P(MixEngineProgramTest, EndsWithMinusThreeWhileTheDeskIsAttached) {
    const auto engine = StartConnected();
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    ASSERT_TRUE(desk.runFrame(0));
    EXPECT_EQ(engine->program.stop(), kEnded);
}

TEST_P(MixEngineProgramTest, EndsWithMinusThreeWhenNoDeskEverCame) {
    Configure({SharedMemory()});
    RunningProgram program("MixEngine");
    ASSERT_TRUE(PostExit()) << "the hidden window takes commands while the link waits";
    EXPECT_EQ(program.waitForExit(), kEnded);
}

TEST_P(MixEngineProgramTest, ARecordStreamCutShortLeavesTheProgramAbleToEnd) {
    const auto engine = StartConnected();
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    ASSERT_TRUE(desk.runFrame(0));
    desk.sendCutShort(RecordTag::record_event, {3, 0, 0, -100, 1}, 3);
    EXPECT_EQ(engine->program.stop(), kEnded);
}

TEST_P(MixEngineProgramTest, ADeskGoneInMidFrameLeavesTheProgramAbleToEnd) {
    const auto engine = StartConnected();
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    desk.disconnectMidFrame(0);
    EXPECT_EQ(engine->program.stop(), kEnded);
}

// The desk asks for frames and reads none of their answers (a DeskEngine whose loop stalls while
// its requests are on their way): MixEngine handles every request behind them and serves its PC
// client meanwhile, and the desk, once it reads, gets every frame's answer in order.
TEST_P(MixEngineProgramTest, ADeskThatReadsNothingHoldsUpNoRequestAndGetsEveryAnswerInOrderOnceItReads) {
    const auto engine = StartConnected();
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    ASSERT_TRUE(desk.runFrame(0));
    constexpr int kFrames = 200;
    std::vector<std::uint8_t> requests;
    for (int frame = 1; frame <= kFrames; ++frame) {
        const ByteArray tag = AutomationTags::encode(RecordTag::record_startframe, {frame & 3});
        requests.insert(requests.end(), tag.begin(), tag.end());
    }
    desk.sendBytes(requests);

    // Over shared memory each answer is a block the desk must take before the next goes: an engine
    // that wrote them itself would wait on the second one and answer nothing else.
    testkit::PcClientDouble pc(kPcClientThroughTheBridge);
    ASSERT_TRUE(pc.connect());
    ASSERT_TRUE(pc.send(FromPcTag::ACS_ask_msu_changed, {0}));
    EXPECT_TRUE(pc.waitFor(TopcTag::ACS_result)) << "the PC client is answered while the desk reads nothing";

    int ended = 0;
    while (ended < kFrames) {
        const std::optional<TagMessage> answer = desk.readAnswer();
        ASSERT_TRUE(answer) << "the answer to frame " << ended + 1 << " comes";
        if (answer->tag() == static_cast<std::uint8_t>(ReplayTag::replay_endframe)) ++ended;
    }
    EXPECT_TRUE(desk.runFrame(1)) << "the stream stays in step";
    EXPECT_EQ(desk.unreadable(), 0u);
    EXPECT_EQ(engine->program.stop(), kEnded);
}

// ---- Automation passes ------------------------------------------------------------------------

struct Replayed {
    int frame;  // the frame (of the pass) in which the value came back
    int value;
};

// The replay_event values of one control among a frame's answers.
std::vector<int> ReplayedValues(const std::vector<TagMessage>& replies, int path, int process, int control) {
    std::vector<int> values;
    for (const TagMessage& reply : replies) {
        if (reply.tag() != static_cast<std::uint8_t>(ReplayTag::replay_event)) continue;
        const ByteArray& b = reply.block(1);
        const auto at = [&](std::size_t i) { return static_cast<int>(b.span()[i]); };
        if ((at(0) | at(1) << 8) != path || at(2) != process || at(3) != control) continue;
        values.push_back(static_cast<std::int16_t>(at(4) | at(5) << 8));
    }
    return values;
}

bool Started(AutomationDouble& desk) {
    const auto answer = desk.ask(RecordTag::autom_start, {0}, 1);
    return answer && answer->front().tag() == static_cast<std::uint8_t>(ReplayTag::autom_done) &&
           answer->front().number(1) == 1;
}

// A pass of path 1's level written from its touch: the moves one a frame, then the stop and three
// frames more. False when the engine stops answering.
const std::vector<int> kFaderMoves{-4000, -3500, -3000, -2500, -2000, -1500, -1000, -500};

bool RecordFaderPass(AutomationDouble& desk, int& frame) {
    desk.send(RecordTag::autom_single_mode, {1, 0, 0, 8});
    if (!desk.runFrame(frame++ & 3) || !Started(desk)) return false;
    desk.send(RecordTag::record_touch, {1, 0, 0, 1});
    for (const int value : kFaderMoves) {
        desk.send(RecordTag::record_event, {1, 0, 0, value, 1});
        if (!desk.runFrame(frame++ & 3)) return false;
    }
    desk.send(RecordTag::record_touch, {1, 0, 0, 0});
    desk.send(RecordTag::autom_stop, {});
    for (int i = 0; i < 3; ++i)
        if (!desk.runFrame(frame++ & 3)) return false;
    return true;
}

// "msgHUIMIDIMessage" from outside the suite: flag 1 sends a PPC client every console value that
// differs from its default at the next frame, flag 0 the refresh record (type 13).
TEST_P(MixEngineProgramTest, ThePpcFlagsMessageRefreshesThePpcClients) {
    const auto engine = StartConnected(Paths::Allocated);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    int frame = 0;
    desk.send(RecordTag::autom_single_mode, {1, 0, 0, 8});
    desk.send(RecordTag::record_event, {1, 0, 0, -2500, 1});  // stopped: the console value only
    ASSERT_TRUE(desk.runFrame(frame++ & 3));

    platform::TcpSocket client;
    ASSERT_EQ(client.connect("127.0.0.1", CPPCSocket::kDefaultPort, 20s), platform::TcpSocket::ConnectStatus::Connected);
    auto next = [&]() -> std::optional<PpcRecord> {
        std::optional<PpcRecord> record;
        EXPECT_TRUE(testkit::eventually([&] {
            if (client.bytesAvailable().value_or(0) < PpcRecord::kSize) return !desk.runFrame(frame++ & 3);
            std::array<std::uint8_t, PpcRecord::kSize> bytes{};
            if (client.readExact(bytes, 1s).ok()) record = PpcRecord::Decode(bytes);
            return true;
        }));
        return record;
    };
    // The connect returns once the kernel has the connection, maybe before MixEngine serves the
    // client, and what is sent before goes to nobody: the client's own refresh request (type 11),
    // answered by the refresh record, says it is served.
    ASSERT_TRUE(client.write(PpcRecord::OfType(11).Encode(), 10s).ok());
    const std::optional<PpcRecord> served = next();
    ASSERT_TRUE(served);
    ASSERT_EQ(served->type, 13) << "the client's own request is answered";
    const auto window = HiddenWindow();
    ASSERT_TRUE(window);
    const UINT message = platform::MessageBus::registerMessage("msgHUIMIDIMessage");
    ASSERT_EQ(platform::MessageBus::post(*window, message, 1 | 1 << 16, 0), platform::MessageBus::PostResult::Posted);
    const std::optional<PpcRecord> value = next();
    ASSERT_TRUE(value);
    EXPECT_EQ(std::make_tuple(value->type, int{value->index}, int{value->byteA}, int{value->byteB}, int{value->value}),
              std::make_tuple(0, 1, 0, 0, -2500));

    ASSERT_EQ(platform::MessageBus::post(*window, message, 0 | 1 << 16, 0), platform::MessageBus::PostResult::Posted);
    const std::optional<PpcRecord> refresh = next();
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->type, 13) << "the one value differing from its default came once";
    EXPECT_EQ(refresh->index, 0);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// "PeerBindAddress" set to another address of this computer (127.0.0.2 plays its network
// address): the program's own console-link bridge still reaches the PC-client port, so a front
// end of this computer is served through it, and the PPC command server serves this computer's
// clients on loopback and on the widened address alike.
TEST(MixEngineProgram, WidenedToAnotherAddressItsOwnBridgeAndThisComputersClientsAreServed) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    platform::RegistryStore::instance()
        .createKey(platform::Hive::LocalMachine, platform::LinuxSettings::kKey)
        .key->setValue(std::string(platform::TcpServer::kPeerBindAddressValue), platform::RegistryValue::string("127.0.0.2"));
    const auto engine = ConnectDesk({}, Paths::None);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    int frame = 0;
    ASSERT_TRUE(desk.runFrame(frame++ & 3));

    testkit::PcClientDouble pc(kPcClientThroughTheBridge);
    ASSERT_TRUE(pc.connect()) << "the bridge reached the PC-client port and offers the console-link ports";
    ASSERT_TRUE(pc.send(FromPcTag::ACS_check_booted, {0}));
    EXPECT_TRUE(pc.waitFor(TopcTag::ACS_has_booted)) << "the front end is served through the bridge";

    for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(address);
        platform::TcpSocket client;
        ASSERT_EQ(client.connect(address, CPPCSocket::kDefaultPort, 20s), platform::TcpSocket::ConnectStatus::Connected);
        // The client's own refresh request (type 11) is answered by the refresh record once the
        // engine serves it; the frames go on meanwhile.
        ASSERT_TRUE(client.write(PpcRecord::OfType(11).Encode(), 10s).ok());
        std::optional<PpcRecord> answer;
        EXPECT_TRUE(testkit::eventually([&] {
            if (client.bytesAvailable().value_or(0) < PpcRecord::kSize) return !desk.runFrame(frame++ & 3);
            std::array<std::uint8_t, PpcRecord::kSize> bytes{};
            if (client.readExact(bytes, 1s).ok()) answer = PpcRecord::Decode(bytes);
            return true;
        }));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->type, 13);
    }
    pc.disconnect();
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// A pass recorded from the desk's fader moves comes back on the next pass as the same values at
// the same frames.
TEST_P(MixEngineProgramTest, AFaderPassIsRecordedAndReplayedOnTheNextPass) {
    const auto engine = StartConnected(Paths::Allocated);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    int frame = 0;
    ASSERT_TRUE(RecordFaderPass(desk, frame)) << "autom_start is answered by autom_done 1, every frame too";
    const std::vector<int>& moves = kFaderMoves;

    // The next pass: the level follows the pass again.
    desk.send(RecordTag::autom_single_mode, {1, 0, 0, 7});
    ASSERT_TRUE(desk.runFrame(frame++ & 3));
    ASSERT_TRUE(Started(desk));
    std::vector<Replayed> replayed;
    for (int passFrame = 0; passFrame < 16; ++passFrame) {
        const auto replies = desk.runFrame(frame++ & 3);
        ASSERT_TRUE(replies) << passFrame;
        for (const int value : ReplayedValues(*replies, 1, 0, 0)) replayed.push_back({passFrame, value});
    }
    desk.send(RecordTag::autom_stop, {});
    ASSERT_TRUE(desk.runFrame(frame++ & 3));
    EXPECT_EQ(desk.unreadable(), 0u);

    // Each move comes back once, in order, one frame after the other as it was recorded.
    std::vector<int> values;
    for (const Replayed& r : replayed) values.push_back(r.value);
    const auto first = std::find(values.begin(), values.end(), moves.front());
    ASSERT_NE(first, values.end()) << ::testing::PrintToString(values);
    const auto offset = static_cast<std::size_t>(first - values.begin());
    ASSERT_GE(values.size(), offset + moves.size()) << ::testing::PrintToString(values);
    for (std::size_t k = 0; k < moves.size(); ++k) {
        EXPECT_EQ(replayed[offset + k].value, moves[k]) << k;
        EXPECT_EQ(replayed[offset + k].frame - replayed[offset].frame, static_cast<int>(k)) << k;
    }
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// A touch-write control released off its replay value is handed back to the pass through a
// takeover: the values the desk is sent glide from the release to the pass's value.
TEST_P(MixEngineProgramTest, ATouchReleasedGlidesBackToThePass) {
    const auto engine = StartConnected(Paths::Allocated);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    desk.send(RecordTag::autom_mixeng_pref, {58, 0});  // the pass's value stays the default, -8192
    desk.send(RecordTag::auto_takeover_time, {0, 6});
    desk.send(RecordTag::autom_single_mode, {2, 0, 0, 10});  // touch-write: the release ends it
    int frame = 0;
    ASSERT_TRUE(desk.runFrame(frame++ & 3));
    ASSERT_TRUE(Started(desk));
    desk.send(RecordTag::record_touch, {2, 0, 0, 1});
    desk.send(RecordTag::record_event, {2, 0, 0, -500, 1});
    ASSERT_TRUE(desk.runFrame(frame++ & 3));
    desk.send(RecordTag::record_touch, {2, 0, 0, 0});
    // A glide steps once every four frames (in its path's phase): six steps take 24 frames.
    std::vector<int> glide;
    for (int i = 0; i < 32; ++i) {
        const auto replies = desk.runFrame(frame++ & 3);
        ASSERT_TRUE(replies) << i;
        for (const int value : ReplayedValues(*replies, 2, 0, 0)) glide.push_back(value);
    }
    desk.send(RecordTag::autom_stop, {});
    ASSERT_TRUE(desk.runFrame(frame++ & 3));
    ASSERT_GE(glide.size(), 2u) << ::testing::PrintToString(glide);
    EXPECT_TRUE(std::is_sorted(glide.rbegin(), glide.rend())) << ::testing::PrintToString(glide);
    EXPECT_LT(glide.front(), -500) << ::testing::PrintToString(glide);
    EXPECT_EQ(glide.back(), -8192) << ::testing::PrintToString(glide);
    EXPECT_EQ(glide.size(), 6u) << "five steps and the pass's value: " << ::testing::PrintToString(glide);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// Stopped, the desk's non-play timecode locates the engine. With the stable-locate preference a
// start shortly after a position that held still begins there: the pass replays the moves from
// the located frame on, the four frames before its own start included.
TEST_P(MixEngineProgramTest, AStartAfterAStableLocateByNonPlayTimecodeReplaysFromThere) {
    const auto engine = StartConnected(Paths::Allocated);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    int frame = 0;
    ASSERT_TRUE(RecordFaderPass(desk, frame));
    const std::vector<int>& moves = kFaderMoves;
    // Path 1 follows the pass; path 2 stays in touch-write, so the passes record.
    desk.send(RecordTag::autom_single_mode, {1, 0, 0, 7});
    desk.send(RecordTag::autom_single_mode, {2, 0, 0, 8});
    desk.send(RecordTag::autom_mixeng_pref, {168, 1});

    // The moves of path 1 a pass started at frame 6 replays, after the timecode held still at
    // `held` for longer than the engine needs to call it stable.
    const auto pass = [&](int held) -> std::vector<int> {
        desk.send(RecordTag::autom_to_pc_non_play_tc, {held, std::uint8_t{1}});
        for (int i = 0; i < 60; ++i)
            if (!desk.runFrame(frame++ & 3)) return {};
        const auto answer = desk.ask(RecordTag::autom_start, {6}, 1);
        if (!answer || answer->front().number(1) != 1) return {};
        std::vector<int> values;
        for (int i = 0; i < 16; ++i) {
            const auto replies = desk.runFrame(frame++ & 3);
            if (!replies) return {};
            for (const int value : ReplayedValues(*replies, 1, 0, 0)) values.push_back(value);
        }
        desk.send(RecordTag::autom_stop, {});
        for (int i = 0; i < 3; ++i)
            if (!desk.runFrame(frame++ & 3)) return {};
        return values;
    };
    const std::vector<int> fromItsStart = pass(6);  // held at the start itself: nothing earlier
    const std::vector<int> fromTheLocate = pass(2);
    EXPECT_EQ(desk.unreadable(), 0u);
    ASSERT_FALSE(fromItsStart.empty());
    ASSERT_FALSE(fromTheLocate.empty());
    EXPECT_EQ(fromItsStart.back(), moves.back()) << ::testing::PrintToString(fromItsStart);
    EXPECT_EQ(fromTheLocate.back(), moves.back()) << ::testing::PrintToString(fromTheLocate);
    EXPECT_EQ(fromTheLocate.size(), fromItsStart.size() + 4)
        << ::testing::PrintToString(fromTheLocate) << " against " << ::testing::PrintToString(fromItsStart);
    EXPECT_TRUE(std::is_sorted(fromTheLocate.begin(), fromTheLocate.end())) << ::testing::PrintToString(fromTheLocate);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

INSTANTIATE_TEST_SUITE_P(Transports, MixEngineProgramTest,
                         ::testing::Values(AutomationDouble::Transport::SharedMemory, AutomationDouble::Transport::Tcp),
                         [](const auto& info) {
                             return info.param == AutomationDouble::Transport::Tcp ? "Tcp" : "SharedMemory";
                         });

TEST(MixEngineProgram, OverTcpASecondDeskIsRefused) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({false});
    RunningProgram program("MixEngine");
    AutomationDouble first({AutomationDouble::Transport::Tcp});
    ASSERT_TRUE(first.attach());
    ASSERT_TRUE(first.answerConnect());
    AutomationDouble second({AutomationDouble::Transport::Tcp});
    EXPECT_FALSE(second.attach(500ms));
    EXPECT_TRUE(first.runFrame(0));
    EXPECT_EQ(program.stop(), kEnded);
}

TEST(MixEngineProgram, ASecondCopyIsRefusedSilently) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    RunningProgram first("MixEngine");
    ASSERT_TRUE(HiddenWindow()) << "the first copy is up";
    RunningProgram second("MixEngine");
    EXPECT_EQ(second.waitForExit(), kRefused);
    EXPECT_EQ(first.stop(), kEnded);
}

TEST(MixEngineProgram, RegWritesTheProgramPathAndEnds) {
    ScopedSuite suite;
    RunningProgram program("MixEngine", {"/REG", "/debug"});
    EXPECT_EQ(program.waitForExit(), kRefused);
    std::string run;
    ASSERT_TRUE(CLocalMachineRegistryObject().ReadString("SOFTWARE\\ZETVELK\\MIXENGINE", "Run", run, ""));
    EXPECT_TRUE(run.ends_with("/MixEngine")) << run;
    EXPECT_FALSE(platform::WindowDirectory::find("MixEngineUniqueClass"));
}

// The program's file under another name: it starts "MixEngine" from its own folder (by path) and
// ends; the same name in other letter case is the program's own.
TEST(MixEngineProgram, RunsOnlyUnderItsOwnNameAndStartsItFromItsFolderOtherwise) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    const std::filesystem::path build = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::filesystem::path folder = suite.root() / "programs";
    std::filesystem::create_directories(folder);
    for (const char* name : {"AutoEngine", "mixengine"}) {
        std::error_code error;
        std::filesystem::create_hard_link(build / "MixEngine", folder / name, error);
        if (error) std::filesystem::copy_file(build / "MixEngine", folder / name);
    }
    std::filesystem::create_symlink(build / "MixEngine", folder / "MixEngine");

    const auto other = platform::ProcessTable::start("AutoEngine", {}, folder);
    ASSERT_TRUE(other);
    ASSERT_TRUE(platform::ProcessTable::waitForExit(*other, 20s));
    EXPECT_EQ(platform::ProcessTable::exitCode(*other), kRefused);
    ASSERT_TRUE(HiddenWindow()) << "MixEngine was started in its place";
    const std::vector<pid_t> started = platform::ProcessTable::findByName("MixEngine");
    ASSERT_EQ(started.size(), 1u);
    ASSERT_TRUE(PostExit());
    // Not this test's child: only its end can be seen, not its code.
    ASSERT_TRUE(platform::ProcessTable::waitForExit(started.front(), 20s));
    ASSERT_TRUE(testkit::eventually([] { return !platform::WindowDirectory::find("MixEngineUniqueClass"); }));

    const auto lowerCase = platform::ProcessTable::start("mixengine", {}, folder);
    ASSERT_TRUE(lowerCase);
    ASSERT_TRUE(HiddenWindow()) << "the same name in other letters runs";
    // An exit posted the moment its window appears ends it too, even one served before its
    // message loop runs.
    ASSERT_TRUE(PostExit());
    const bool ended = platform::ProcessTable::waitForExit(*lowerCase, 20s);
    if (!ended) ::kill(*lowerCase, SIGKILL);
    ASSERT_TRUE(ended);
    EXPECT_EQ(platform::ProcessTable::exitCode(*lowerCase), kEnded);
}

// Both ends as programs: the automation double's program attaches, connects and runs frames, then
// asks for frames whose answers it reads only when told.
TEST(MixEngineProgram, TheAutomationDoubleProgramRunsFramesAgainstIt) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    RunningProgram engine("MixEngine");
    RunningProgram desk("korvane-automation-double", {"--frames", "3", "--unread", "20"});
    EXPECT_EQ(desk.line(), "attached");
    EXPECT_EQ(desk.line(), "connected");
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(desk.line(), "frame " + std::to_string(frame) + ": 0 tags");
    EXPECT_EQ(desk.line(), "asked for 20 frames, reading none of their answers");
    ASSERT_TRUE(desk.write("read"));
    EXPECT_EQ(desk.line(), "read the answers of 20 frames (20 tags)");
    EXPECT_EQ(engine.stop(), kEnded);
    EXPECT_EQ(desk.stop(), 0);
}

// Commands other programs post reach the engine: 107 writes both buffers to disk (while no
// pass runs: the console side is there and has started none).
TEST(MixEngineProgram, ACommandFromAnotherProgramReachesTheEngine) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true, false});
    RunningProgram program("MixEngine");
    RunningProgram desk("korvane-automation-double", {"--frames", "1"});
    EXPECT_EQ(desk.line(), "attached");
    EXPECT_EQ(desk.line(), "connected");
    EXPECT_EQ(desk.line(), "frame 0: 0 tags");
    const auto window = HiddenWindow();
    ASSERT_TRUE(window);
    const std::filesystem::path record = platform::SuiteRoot::mapPath("C:\\Bravik\\Record Log.txt");
    ASSERT_TRUE(testkit::eventually([&] {
        platform::MessageBus::post(*window, WM_COMMAND, 107, 0);
        return std::filesystem::exists(record);
    }));
    EXPECT_EQ(program.stop(), kEnded);
    EXPECT_EQ(desk.stop(), 0);
}

TEST(MixEngineProgram, WithoutATcpIpLinkItEndsWithMinusTwo) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    RunningProgram program("MixEngine");
    EXPECT_EQ(program.waitForExit(), 254);
}

// Offline, the program bridges the automation link's console-link ports to the PC-client port:
// a link client on 1000 + 2n / 1001 + 2n reaches a listener on 6020 + n, both ways.
TEST(MixEngineProgram, BridgesAConsoleLinkClientToThePcClientPort) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    constexpr int kLink = 3;
    Configure({true, true, kLink});
    platform::TcpServer pcPort;
    ASSERT_EQ(pcPort.listen(6020 + kLink), platform::TcpServer::ListenStatus::Listening);
    RunningProgram program("MixEngine");
    auto accepted = pcPort.accept(20s);
    if (accepted.status != platform::TcpServer::AcceptStatus::Accepted) {
        for (std::string line = program.errorLine(1s); !line.empty(); line = program.errorLine(1s)) ADD_FAILURE() << line;
    }
    ASSERT_EQ(accepted.status, platform::TcpServer::AcceptStatus::Accepted) << "the bridge connects to 6020 + n";

    CSocketLinkAdaptor client(0);
    ASSERT_TRUE(testkit::eventually([&] {
        client.Open(kLink);
        return client.IsOpen();
    }));
    const std::array<std::uint8_t, 5> toPc{1, 2, 3, 4, 5};
    client.Write(toPc.data(), static_cast<int>(toPc.size()));
    std::array<std::uint8_t, 5> atPc{};
    ASSERT_TRUE(accepted.socket->readExact(atPc, 10s).ok());
    EXPECT_EQ(atPc, toPc);

    const std::array<std::uint8_t, 3> fromPc{9, 8, 7};
    ASSERT_TRUE(accepted.socket->write(fromPc, 10s).ok());
    std::array<std::uint8_t, 3> atClient{};
    std::uint32_t got = 0;
    client.SetTimeout(10);
    client.Read(atClient.data(), static_cast<std::uint32_t>(atClient.size()), got);
    ASSERT_EQ(got, atClient.size());
    EXPECT_EQ(atClient, fromPc);

    client.Close();
    EXPECT_EQ(program.stop(), kEnded);
}

// A front end on the console-link bridge sets watches on eight paths and leaves; the console then
// moves those paths for longer than MixEngine's PC-link writer waits for a peer that takes
// nothing (10 s), with nobody on the bridge. The next front end gets the greeting first, nothing
// of the session before, and is served at once. The program runs on the real clock, so the moves
// take their 12 s.
TEST(MixEngineProgram, AFrontEndAfterOneThatLeftItsWatchesIsGreetedFirstAndServed) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    const auto engine = ConnectDesk({}, Paths::None);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    constexpr int kWatched = 8;
    PathMap map;
    map.sections[0] = {0, kWatched};
    for (int n = 1; n < PathMap::kSections; ++n) map.sections[static_cast<std::size_t>(n)] = {kWatched, 0};
    desk.send(RecordTag::autom_paths_allocated, {kWatched, Filled(kWatched, 1), map.ToBytes(), Filled(22000, 0xFF), 1});
    desk.send(RecordTag::autom_enable_flags, {0, ByteArray{1, 1, 1}});
    int frame = 0;
    ASSERT_TRUE(desk.runFrame(frame++ & 3));
    {
        testkit::PcClientDouble first(kPcClientThroughTheBridge);
        ASSERT_TRUE(first.connect());
        for (int path = 0; path < kWatched; ++path) {
            ASSERT_TRUE(first.send(FromPcTag::ACS_ctrl_register, {100 + path, path, std::uint8_t{1}}));
            ASSERT_TRUE(first.waitFor(TopcTag::ACS_ctrl_values));
        }
        first.disconnect();
    }
    const auto until = std::chrono::steady_clock::now() + 12s;
    while (std::chrono::steady_clock::now() < until) {
        const std::int32_t value = (frame & 1) != 0 ? 100 : -100;  // every control moves each frame
        for (int path = 0; path < kWatched; ++path)
            for (int control = 0; control < 4; ++control) desk.send(RecordTag::record_event, {path, 0, control, value, 0});
        ASSERT_TRUE(desk.runFrame(frame++ & 3));
    }

    testkit::PcClientDouble next(kPcClientThroughTheBridge);
    ASSERT_TRUE(next.connect());
    EXPECT_EQ(next.wrongGreetings(), 0u) << "the greeting is the first byte the front end gets";
    ASSERT_TRUE(next.send(FromPcTag::ACS_check_booted, {0}));
    EXPECT_TRUE(next.waitFor(TopcTag::ACS_has_booted, 5s)) << "served at once";
    for (const TagMessage& message : next.received())
        EXPECT_NE(message.tag(), static_cast<std::uint8_t>(TopcTag::ACS_ctrl_val)) << "nothing of the session before";
    EXPECT_EQ(next.unreadable(), 0u);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// Offline ("AutoLoopbackMode" 1) the engine runs its passes alone: the automation monitor hears
// the pass start and then the pass's clock, its frame moving on.
TEST(MixEngineProgram, OfflineItRunsPassesAlone) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true, true});
    std::mutex mutex;
    std::vector<std::uint64_t> polls;
    int starts = 0;
    const std::uint32_t startTime = platform::MessageBus::registerMessage("Automation Start Time");
    const std::uint32_t pollTime = platform::MessageBus::registerMessage("Automation Poll Time");
    platform::MessageBus::instance().setDispatcher([&](const platform::MessageBus::Message& m, platform::MessageBus::Reply) {
        std::lock_guard lock(mutex);
        if (m.message == startTime) ++starts;
        if (m.message == pollTime) polls.push_back(m.wParam);
    });
    const platform::WindowHandle monitor = platform::WindowDirectory::add("#32770", "Zet-Velk Automation Monitor");
    RunningProgram program("MixEngine");
    ASSERT_TRUE(testkit::eventually([&] {
        std::lock_guard lock(mutex);
        return polls.size() >= 3;
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_GE(starts, 1);
        EXPECT_TRUE(std::is_sorted(polls.begin(), polls.end()));
        EXPECT_GT(polls.back(), polls.front()) << "the pass's frame moves on";
    }
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(program.waitForExit(), kEnded);
    platform::WindowDirectory::remove(monitor);
    platform::MessageBus::instance().stop();
}


// ---- Pass files and undo, with the PC client double ------------------------------------------

// The values one control was sent over a run of frames, in order.
std::vector<int> ReplayPass(AutomationDouble& desk, int& frame, int path, int frames = 16) {
    std::vector<int> values;
    for (int n = 0; n < frames; ++n) {
        const auto replies = desk.runFrame(frame++ & 3);
        if (!replies) return values;
        for (const int value : ReplayedValues(*replies, path, 0, 0)) values.push_back(value);
    }
    return values;
}

bool Contains(const std::vector<int>& values, const std::vector<int>& run) {
    return std::search(values.begin(), values.end(), run.begin(), run.end()) != values.end();
}

std::optional<TagMessage> ResultFor(testkit::PcClientDouble& pc, std::int32_t handle) {
    return pc.waitFor([handle](const TagMessage& m) {
        return m.tag() == static_cast<std::uint8_t>(TopcTag::ACS_result) && m.number(1) == handle;
    });
}

// A pass file of path 1's level: one move a frame, under the engine's map of six channel paths.
// False, with the failure reported, when it cannot be written.
bool WriteFaderPass(const std::filesystem::path& file, const std::vector<int>& moves) {
    PathMap map;
    map.sections[0] = {0, 6};
    for (int n = 1; n < PathMap::kSections; ++n) map.sections[static_cast<std::size_t>(n)] = {6, 0};
    std::vector<AutoEvent> events;
    for (std::size_t k = 0; k < moves.size(); ++k)
        events.push_back({0, 0, static_cast<std::int16_t>(moves[k]), 1, 0, static_cast<std::int32_t>(k), 0, 0, 0});
    std::filesystem::create_directories(file.parent_path());
    CAutomationFile pass;
    const std::int32_t version = 40, base = 6;
    const ByteArray mapBytes = map.ToBytes();
    bool written = pass.Open(file);
    pass.value5 = static_cast<std::int32_t>(events.size());
    written = written && pass.WriteSection(1, events.data(), events.size() * sizeof(AutoEvent)) &&
              pass.WriteSection(19, mapBytes.data(), mapBytes.size()) && pass.WriteSection(20, &version, 4) &&
              pass.WriteSection(8, &base, 4) && pass.Close();
    if (!written) ADD_FAILURE() << "the pass file " << file << " is written";
    return written;
}

// A pass kept in a container file, loaded by the PC client's pass-load request, replays its
// moves frame by frame.
TEST(MixEngineAutomationFiles, APassFileLoadedByThePcClientReplaysIdentically) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    const std::vector<int> moves{-4000, -3300, -2600, -1900, -1200, -500, 200, 900};
    ASSERT_TRUE(WriteFaderPass(platform::SuiteRoot::mapPath("C:\\passes\\cross.auto"), moves));
    const auto engine = ConnectDesk({}, Paths::Allocated);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    desk.send(RecordTag::autom_single_mode, {1, 0, 0, 7});  // path 1's level follows the pass
    ASSERT_TRUE(desk.runFrame(0));

    testkit::PcClientDouble pc(kPcClientThroughTheBridge);
    ASSERT_TRUE(pc.connect());
    ASSERT_TRUE(pc.send(FromPcTag::ACS_enable_local_filing, {7, std::uint8_t{1}, std::uint8_t{0}}));
    ASSERT_TRUE(pc.requestPassLoad(7, 0, "C:\\passes\\cross.auto"));
    ASSERT_TRUE(ResultFor(pc, 7)) << "the load is answered to the local-filing handle";

    int frame = 1;
    ASSERT_TRUE(Started(desk));
    const std::vector<int> values = ReplayPass(desk, frame, 1);
    desk.send(RecordTag::autom_stop, {});
    ASSERT_TRUE(desk.runFrame(frame++ & 3));
    EXPECT_TRUE(Contains(values, moves)) << ::testing::PrintToString(values);
    EXPECT_EQ(desk.unreadable(), 0u);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// A hostile USB stick: drive E, a link to its mount point, whose links lead off it: "evil" to the
// system's files, "good.auto" to the pass at C:\passes\good.auto.
void MakeHostileStick(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const fs::path stick = root / "media" / "STICK";
    fs::create_directories(stick);
    fs::create_directory_symlink(stick, root / "E");
    fs::create_directory_symlink("/etc", stick / "evil");
    fs::create_symlink(platform::SuiteRoot::mapPath("C:\\passes\\good.auto"), stick / "good.auto");
}

// The PC client names a file through the hostile stick's links by drive letter, in any case, and
// by the absolute path through the suite root: each load is refused, MixEngine's log says why, and
// nothing answers it. The same pass named where it lies in the suite loads, is answered and
// replays.
TEST(MixEngineAutomationFiles, APassThroughALinkOffAUsbStickIsRefusedAndTheSamePassInTheSuiteLoads) {
    namespace fs = std::filesystem;
    static const std::string kRefusal = "MixEngine refused a pass load: ";
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    const std::vector<int> moves{-3000, -2000, -1000, 0, 1000, 2000};
    ASSERT_TRUE(WriteFaderPass(platform::SuiteRoot::mapPath("C:\\passes\\good.auto"), moves));
    MakeHostileStick(suite.root());
    const std::vector<std::string> hostile{"E:\\evil\\passwd", "e:\\EVIL\\hostname", "E:\\good.auto",
                                           (suite.root() / "E" / "evil" / "passwd").string(),
                                           (suite.root() / "E" / "good.auto").string()};

    const auto engine = ConnectDesk({}, Paths::Allocated);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    desk.send(RecordTag::autom_single_mode, {1, 0, 0, 7});  // path 1's level follows the pass
    ASSERT_TRUE(desk.runFrame(0));
    testkit::PcClientDouble pc(kPcClientThroughTheBridge);
    ASSERT_TRUE(pc.connect());

    // Each load asks for its answer on a handle of its own; a refusal is whole once it is logged.
    // A file opened through the link would be refused too, but for what it holds.
    const fs::path log = platform::EventLog::file("MixEngine");
    const auto logged = [&log](const std::string& line) { return testkit::fileText(log).find(line) != std::string::npos; };
    const auto refusals = [&log] {
        const std::string text = testkit::fileText(log);
        std::size_t count = 0;
        for (std::size_t at = text.find(kRefusal); at != std::string::npos; at = text.find(kRefusal, at + 1)) ++count;
        return count;
    };
    constexpr std::int32_t kFirstHostileHandle = 100;
    std::int32_t handle = kFirstHostileHandle;
    for (const std::string& path : hostile) {
        SCOPED_TRACE(path);
        const std::size_t before = refusals();
        ASSERT_TRUE(pc.send(FromPcTag::ACS_enable_local_filing, {handle, std::uint8_t{1}, std::uint8_t{0}}));
        ASSERT_TRUE(pc.requestPassLoad(handle, 0, path));
        ASSERT_TRUE(testkit::eventually([&] { return refusals() > before; })) << "the load is refused";
        EXPECT_TRUE(logged(kRefusal + ("the path " + path + " lies outside the suite")));
        ++handle;
    }

    ASSERT_TRUE(pc.send(FromPcTag::ACS_enable_local_filing, {7, std::uint8_t{1}, std::uint8_t{0}}));
    ASSERT_TRUE(pc.requestPassLoad(7, 0, "C:\\passes\\good.auto"));
    ASSERT_TRUE(ResultFor(pc, 7)) << "the pass named where it lies loads";
    for (const TagMessage& m : pc.received())
        EXPECT_FALSE(m.tag() == static_cast<std::uint8_t>(TopcTag::ACS_result) && m.number(1) >= kFirstHostileHandle)
            << "a refused load is answered with nothing: " << m.number(1);
    EXPECT_EQ(refusals(), hostile.size()) << "the pass named where it lies is not refused";

    int frame = 1;
    ASSERT_TRUE(Started(desk));
    const std::vector<int> values = ReplayPass(desk, frame, 1);
    desk.send(RecordTag::autom_stop, {});
    ASSERT_TRUE(desk.runFrame(frame++ & 3));
    EXPECT_TRUE(Contains(values, moves)) << ::testing::PrintToString(values);
    EXPECT_EQ(desk.unreadable(), 0u);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// The PC client double's program, as the demonstration runs it: a pass through the hostile
// stick's link is answered with nothing, the same pass named where it lies is loaded.
TEST(MixEngineAutomationFiles, ThePcClientDoubleProgramTellsALoadedPassFromARefusedOne) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    ASSERT_TRUE(WriteFaderPass(platform::SuiteRoot::mapPath("C:\\passes\\good.auto"), {-1000, 0, 1000}));
    MakeHostileStick(suite.root());
    const auto engine = ConnectDesk({}, Paths::Allocated);
    ASSERT_TRUE(engine);
    // The refused load's wait is short, as nothing will come; the loaded one's as long as any.
    const struct {
        const char* path;
        const char* wait;
        const char* outcome;
        int exitCode;
    } cases[] = {{"E:\\good.auto", "1000", "no answer to the pass load within 1000 ms: not loaded", 1},
                 {"C:\\passes\\good.auto", "20000", "pass loaded: C:\\passes\\good.auto", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RunningProgram pc("korvane-pc-client-double", {"--bridge", "--load-pass", c.path, "--wait-ms", c.wait});
        EXPECT_EQ(pc.line(), "connected");
        EXPECT_EQ(pc.line().rfind("TOPC ACS_has_booted", 0), 0u);
        EXPECT_EQ(pc.line().rfind("TOPC ACS_time", 0), 0u);
        EXPECT_EQ(pc.line(), std::string("asked to load the pass ") + c.path + " (flags 0)");
        if (c.exitCode == 0) {
            EXPECT_EQ(pc.line(), "TOPC ACS_result (0) [d 9, b 0]") << "the answer to the local-filing handle";
        }
        EXPECT_EQ(pc.line(), c.outcome);
        EXPECT_EQ(pc.waitForExit(), c.exitCode);
    }
    EXPECT_NE(testkit::fileText(platform::EventLog::file("MixEngine"))
                  .find("MixEngine refused a pass load: the path E:\\good.auto lies outside the suite"),
              std::string::npos);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// A pass recorded under another path map, loaded with its link tables and map block: the
// console side hears the links and the gangs moved to the engine's map.
TEST(MixEngineAutomationFiles, APassFromAnotherPathMapBringsItsLinksAndGangsToTheConsole) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    PathMap old;
    old.sections[0] = {1, 5};  // the pass's path p is the engine's p - 1
    for (int n = 1; n < PathMap::kSections; ++n) old.sections[static_cast<std::size_t>(n)] = {6, 0};
    const std::filesystem::path file = platform::SuiteRoot::mapPath("C:\\passes\\links.auto");
    std::filesystem::create_directories(file.parent_path());
    {
        std::vector<std::int32_t> controls(2500, 0);
        controls[3 * 5] = 0x55;  // the pass's path 3: the engine's path 2
        std::vector<std::int16_t> block(250000, -1);
        block[4 * 500 + 4] = 5;  // the pass's gang at path 4: 4, 5
        const AutoEvent event{0, 0, -2000, 3, 0, 0, 0, 0, 0};
        CAutomationFile pass;
        ASSERT_TRUE(pass.Open(file));
        pass.value5 = 1;
        const std::int32_t version = 40, base = 6;
        const ByteArray mapBytes = old.ToBytes();
        ASSERT_TRUE(pass.WriteSection(1, &event, sizeof event));
        ASSERT_TRUE(pass.WriteSection(19, mapBytes.data(), mapBytes.size()));
        ASSERT_TRUE(pass.WriteSection(20, &version, 4));
        ASSERT_TRUE(pass.WriteSection(8, &base, 4));
        ASSERT_TRUE(pass.WriteSection(21, controls.data(), controls.size() * 4));
        ASSERT_TRUE(pass.WriteSection(24, block.data(), block.size() * 2));
        ASSERT_TRUE(pass.Close());
    }
    const auto engine = ConnectDesk({}, Paths::Allocated);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    ASSERT_TRUE(desk.runFrame(0));

    testkit::PcClientDouble pc(kPcClientThroughTheBridge);
    ASSERT_TRUE(pc.connect());
    ASSERT_TRUE(pc.send(FromPcTag::ACS_enable_local_filing, {7, std::uint8_t{1}, std::uint8_t{0}}));
    ASSERT_TRUE(pc.requestPassLoad(7, 4 | 8, "C:\\passes\\links.auto"));
    ASSERT_TRUE(ResultFor(pc, 7));
    const auto frame = desk.runFrame(1);
    ASSERT_TRUE(frame);
    auto tagOf = [&](ReplayTag tag, std::int64_t first) -> const TagMessage* {
        for (const TagMessage& m : *frame)
            if (m.tag() == static_cast<std::uint8_t>(tag) && m.number(1) == first) return &m;
        return nullptr;
    };
    const auto i16At = [](const ByteArray& b, std::size_t at) { return static_cast<std::int16_t>(b[at] | b[at + 1] << 8); };
    const TagMessage* links = tagOf(ReplayTag::autom_from_pc_link_ctrl_bmap, 2);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->block(2)[0], 0x55);
    const TagMessage* unlinked = tagOf(ReplayTag::autom_from_pc_link_ctrl_bmap, 3);
    ASSERT_NE(unlinked, nullptr);
    EXPECT_EQ(unlinked->block(2)[0], 0);
    const TagMessage* gang = tagOf(ReplayTag::autom_from_pc_set_gang_map, 3);
    ASSERT_NE(gang, nullptr) << "the pass's gang at path 4 is the engine's gang at path 3";
    ASSERT_EQ(gang->number(2), 2);
    EXPECT_EQ(i16At(gang->block(3), 0), 3);
    EXPECT_EQ(i16At(gang->block(3), 2), 4);
    EXPECT_EQ(tagOf(ReplayTag::autom_from_pc_set_gang_map, 4), nullptr);
    EXPECT_EQ(desk.unreadable(), 0u);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// Two passes of two paths in two partitions: the PC client undoes partition 1 to the first
// pass (partition 0 keeps the second), then redoes.
TEST(MixEngineAutomationFiles, UndoAndRedoByPartitionFromThePcClient) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    const auto engine = ConnectDesk({}, Paths::Allocated);
    ASSERT_TRUE(engine);
    AutomationDouble& desk = engine->desk;
    desk.send(RecordTag::autom_single_path_in_partition, {2, 1});
    desk.send(RecordTag::autom_enable_flags, {1, ByteArray{1, 1, 1}});
    int frame = 0;
    ASSERT_TRUE(desk.runFrame(frame++ & 3));
    auto record = [&](int base) {
        for (const int path : {1, 2}) desk.send(RecordTag::autom_single_mode, {path, 0, 0, 8});
        ASSERT_TRUE(desk.runFrame(frame++ & 3));
        ASSERT_TRUE(Started(desk));
        for (const int path : {1, 2}) desk.send(RecordTag::record_touch, {path, 0, 0, 1});
        for (int k = 0; k < 4; ++k) {
            for (const int path : {1, 2}) desk.send(RecordTag::record_event, {path, 0, 0, base + path * 100 + k * 10, 1});
            ASSERT_TRUE(desk.runFrame(frame++ & 3));
        }
        for (const int path : {1, 2}) desk.send(RecordTag::record_touch, {path, 0, 0, 0});
        desk.send(RecordTag::autom_stop, {});
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(desk.runFrame(frame++ & 3));
    };
    auto replay = [&] {
        for (const int path : {1, 2}) desk.send(RecordTag::autom_single_mode, {path, 0, 0, 7});
        std::array<std::vector<int>, 3> values;
        if (!desk.runFrame(frame++ & 3) || !Started(desk)) return values;
        for (int n = 0; n < 12; ++n) {
            const auto replies = desk.runFrame(frame++ & 3);
            if (!replies) break;
            for (const int path : {1, 2})
                for (const int value : ReplayedValues(*replies, path, 0, 0)) values[static_cast<std::size_t>(path)].push_back(value);
        }
        desk.send(RecordTag::autom_stop, {});
        desk.runFrame(frame++ & 3);
        return values;
    };
    const std::vector<int> first1{1100, 1110, 1120, 1130}, first2{1200, 1210, 1220, 1230};
    const std::vector<int> second1{2100, 2110, 2120, 2130}, second2{2200, 2210, 2220, 2230};
    record(1000);
    record(2000);
    // The first pass is the newest version below the current one.
    const std::filesystem::path undo = platform::SuiteRoot::mapPath("C:\\bravik\\automation undo\\undo");
    std::string name;
    ASSERT_TRUE(testkit::eventually([&] {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(undo, error)) names.push_back(entry.path().filename());
        if (names.size() < 2) return false;
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return std::stoul(a.substr(4)) > std::stoul(b.substr(4));
        });
        name = names.front();
        return true;
    }));

    testkit::PcClientDouble pc(kPcClientThroughTheBridge);
    ASSERT_TRUE(pc.connect());
    ByteArray nameBytes;
    nameBytes.bytes(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    auto undoTo = [&](std::uint8_t partitions) {
        return pc.send(FromPcTag::acs_undo, {static_cast<std::int32_t>(name.size()), nameBytes, partitions}) &&
               pc.waitFor(TopcTag::ACS_result);
    };
    // Undone and redone at once: the second pass again.
    ASSERT_TRUE(undoTo(2));
    ASSERT_TRUE(pc.send(FromPcTag::acs_undo, {0, ByteArray{}, std::uint8_t{7}}));
    ASSERT_TRUE(pc.waitFor(TopcTag::ACS_result));
    std::array<std::vector<int>, 3> values = replay();
    EXPECT_TRUE(Contains(values[1], second1)) << ::testing::PrintToString(values[1]);
    EXPECT_TRUE(Contains(values[2], second2)) << ::testing::PrintToString(values[2]);
    // Undone for partition 1 only: path 2 plays the first pass, path 1 keeps the second.
    ASSERT_TRUE(undoTo(2));
    values = replay();
    EXPECT_TRUE(Contains(values[1], second1)) << ::testing::PrintToString(values[1]);
    EXPECT_TRUE(Contains(values[2], first2)) << ::testing::PrintToString(values[2]);
    EXPECT_EQ(desk.unreadable(), 0u);
    ASSERT_TRUE(PostExit());
    EXPECT_EQ(engine->program.waitForExit(), kEnded);
}

// ---- Punch to the end, with the PC client double --------------------------------------------

// A control punched to the end keeps the value it had at the punch for the rest of the pass:
// the old pass's later moves of that control are gone on the next pass. A punch needs local
// filing, which only the PC client turns on; without it the tag changes nothing and the old
// moves come back after the touch.
TEST_P(MixEngineProgramTest, APunchToTheEndReplacesTheRestOfThePassOnlyWithLocalFiling) {
    constexpr int kHeld = -2222;
    for (const bool localFiling : {true, false}) {
        SCOPED_TRACE(localFiling ? "local filing on" : "local filing off");
        ScopedSuite suite{ScopedSuite::Ports::Leased};
        const auto engine = StartConnected(Paths::Allocated);
        ASSERT_TRUE(engine);
        AutomationDouble& desk = engine->desk;
        int frame = 0;
        ASSERT_TRUE(RecordFaderPass(desk, frame));
        // The PC client comes in through MixEngine's own bridge, which takes the one client place.
        testkit::PcClientDouble pc(kPcClientThroughTheBridge);
        if (localFiling) {
            ASSERT_TRUE(pc.connect());
            ASSERT_TRUE(pc.send(FromPcTag::ACS_enable_local_filing, {7, std::uint8_t{1}, std::uint8_t{0}}));
            // Its requests are taken in order: the answer to the next one says the first was taken.
            ASSERT_TRUE(pc.send(FromPcTag::ACS_ask_operating_styles, {8}));
            ASSERT_TRUE(pc.waitFor([](const TagMessage& m) {
                return m.tag() == static_cast<std::uint8_t>(TopcTag::ACS_operating_styles) && m.number(1) == 8;
            }));
        }

        // The second pass: path 1 touch-written to kHeld, punched to the end two frames later and
        // released.
        desk.send(RecordTag::autom_single_mode, {1, 0, 0, 10});
        ASSERT_TRUE(desk.runFrame(frame++ & 3));
        ASSERT_TRUE(Started(desk));
        desk.send(RecordTag::record_touch, {1, 0, 0, 1});
        desk.send(RecordTag::record_event, {1, 0, 0, kHeld, 1});
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(desk.runFrame(frame++ & 3));
        desk.send(RecordTag::record_to_end, {0, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}});
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(desk.runFrame(frame++ & 3));
        desk.send(RecordTag::record_touch, {1, 0, 0, 0});
        for (int i = 0; i < 12; ++i) ASSERT_TRUE(desk.runFrame(frame++ & 3));
        desk.send(RecordTag::autom_stop, {});
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(desk.runFrame(frame++ & 3));

        // The third pass replays it.
        desk.send(RecordTag::autom_single_mode, {1, 0, 0, 7});
        ASSERT_TRUE(desk.runFrame(frame++ & 3));
        ASSERT_TRUE(Started(desk));
        const std::vector<int> values = ReplayPass(desk, frame, 1, 20);
        desk.send(RecordTag::autom_stop, {});
        ASSERT_TRUE(desk.runFrame(frame++ & 3));
        EXPECT_EQ(desk.unreadable(), 0u);
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.front(), kHeld) << ::testing::PrintToString(values);
        if (localFiling) {
            EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](int v) { return v == kHeld; }))
                << "held to the end: " << ::testing::PrintToString(values);
        } else {
            EXPECT_NE(values.back(), kHeld) << "taken back to the old pass after the release: "
                                            << ::testing::PrintToString(values);
        }
        ASSERT_TRUE(PostExit());
        EXPECT_EQ(engine->program.waitForExit(), kEnded);
    }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Writes that a kill cut short leave their temporary files in MixEngine's folders: its next start
// removes them (and says so in its log) before anything writes there, and nothing else.
TEST(MixEngineProgram, TemporaryFilesOfInterruptedWritesAreRemovedAtStart) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    Configure({true});
    namespace fs = std::filesystem;
    const fs::path undo = platform::SuiteRoot::mapPath(CUndoStore::kRootPath);
    const fs::path console = CFilerBackEnd::RootPath();
    const fs::path leftovers[] = {undo / "current" / ".undo1234.bin.AbC123", undo / "redo" / ".undo99.bin.x1y2z3",
                                  console / "Mix 1" / ".data.bin.Q1w2E3", console / "Mix 1" / "Take" / ".note.txt.a0a0a0"};
    const fs::path kept[] = {console / "Mix 1" / "data.bin", console / "Mix 1" / ".data.bin", undo / "undo" / "notes.txt"};
    for (const fs::path& file : leftovers) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "cut short";
    }
    for (const fs::path& file : kept) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "kept";
    }
    RunningProgram program("MixEngine");
    ASSERT_TRUE(HiddenWindow()) << "MixEngine is up";
    for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
    std::string logs;
    for (const auto& entry : fs::directory_iterator(suite.root() / "log")) {
        std::ifstream in(entry.path());
        logs.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(logs.find("Removed 2 temporary files of interrupted writes below " + undo.string()), std::string::npos) << logs;
    EXPECT_NE(logs.find("Removed 2 temporary files of interrupted writes below " + console.string()), std::string::npos);
    EXPECT_EQ(program.stop(), kEnded);
}

TEST(MixEngineProgram, ACrashLeavesACrashLog) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    Configure({true});
    testkit::RunningProgram program("MixEngine");
    ASSERT_TRUE(HiddenWindow()) << "MixEngine is up";
    ASSERT_EQ(::kill(program.pid(), SIGSEGV), 0);
    EXPECT_EQ(program.waitForExit(), 128 + SIGSEGV) << "the signal still ends it";
    const std::filesystem::path folder = platform::SuiteRoot::mapPath(CrashLogFolder);
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        logs.push_back(entry.path().filename().string());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].starts_with("MixEngine- 0x")) << logs[0];
    std::ifstream in(folder / logs[0]);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos) << text;
}

}  // namespace
}  // namespace korvane
