// The PC client link and its request handlers with a real engine: the console side is DeskEngine's
// automation double, the PC client the automation front end's double on port 6020 + n. Answers
// carry the handles asked with; empty slots are a tag byte alone; requests that do not fit the
// tables are read whole and refused, leaving the stream in step and the tables as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/wire/ByteArray.h"
#include "mixengine/base/AutomationPrefs.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/engine/Rx_PC.h"
#include "mixengine/engine/Tx_PC.h"
#include "mixengine/files/AutomationFile.h"
#include "mixengine/files/PassLoad.h"
#include "platform/net/TcpSocket.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ConsoleTypeFor.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/pcclient/PcClientDouble.h"

namespace korvane {
namespace {

using testkit::AutomationDouble;
using testkit::PcClientDouble;

constexpr std::uint8_t Tag(TopcTag tag) { return static_cast<std::uint8_t>(tag); }

std::int32_t I32At(const ByteArray& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int16_t I16At(const ByteArray& b, std::size_t at) { return static_cast<std::int16_t>(b[at] | b[at + 1] << 8); }

ByteArray Filled(std::size_t size, std::uint8_t value) {
    ByteArray bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes.putU8(i, value);
    return bytes;
}

class FromPcHandlersTest : public ::testing::Test {
protected:
    FromPcHandlersTest() {
        EngineFlags& flags = Flags();
        flags.EngineOffline = false;
        flags.AutomationLinkEnabled = true;
        flags.AutomationLinkSharedMemory = true;
    }
    ~FromPcHandlersTest() override {
        m_Pc.reset();
        m_Engine.Stop();
    }

    void Begin() {
        m_Engine.Start();
        m_Desk = std::make_unique<AutomationDouble>(AutomationDouble::Options{});
        ASSERT_TRUE(m_Desk->attach());
        ASSERT_TRUE(m_Desk->answerConnect());
        m_Desk->send(RecordTag::autom_paths_allocated,
                     {6, Filled(6, 1), PathMap{}.ToBytes(), Filled(22000, 0xFF), std::uint8_t{1}});
        ASSERT_TRUE(m_Desk->runFrame(0));
        m_Pc = std::make_unique<PcClientDouble>(PcClientDouble::Options{});
        ASSERT_TRUE(m_Pc->connect()) << "MixEngine listens on 6020 + AutoLinkNo (1)";
        ASSERT_TRUE(Served(*m_Pc));
    }

    // A request answered at once: the client is the one being served.
    static bool Served(PcClientDouble& client) {
        client.send(FromPcTag::ACS_ask_msu_changed, {0});
        return client.waitFor(TopcTag::ACS_result).has_value();
    }

    // Every request sent so far handled (an answer to ask comes after them), then the engine stopped:
    // its state may be read.
    void Finish() {
        ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_check_booted, {0}));
        ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_has_booted));
        ASSERT_TRUE(m_Desk->runFrame(1));
        ASSERT_TRUE(m_Engine.Stop());
    }

    std::vector<std::string> Notices() {
        std::lock_guard lock(m_NoticeMutex);
        return m_Notices;
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    std::mutex m_NoticeMutex;
    std::vector<std::string> m_Notices;
    CAutomationEngine m_Engine{{.showStatus = [this](std::string_view text, int) {
                                    std::lock_guard lock(m_NoticeMutex);
                                    m_Notices.emplace_back(text);
                                }}};
    std::unique_ptr<AutomationDouble> m_Desk;
    std::unique_ptr<PcClientDouble> m_Pc;
};

TEST_F(FromPcHandlersTest, AnswersCarryTheHandleTheyWereAskedWith) {
    Begin();
    EXPECT_EQ(m_Engine.PcRx().HandlerCount(), CRx_PC::kHandled);
    // ACS_check_booted counts its answers: 0, 0, 0, then 0, 0, 1.
    for (int count = 0; count < 2; ++count) {
        m_Pc->send(FromPcTag::ACS_check_booted, {0});
        const auto booted = m_Pc->waitFor(TopcTag::ACS_has_booted);
        ASSERT_TRUE(booted);
        EXPECT_EQ(booted->number(3), count);
    }
    m_Pc->send(FromPcTag::ACS_connect, {5, std::uint8_t{0}});
    auto answer = m_Pc->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->tag(), Tag(TopcTag::ACS_shutdown_ok));
    EXPECT_EQ(answer->number(1), 5);
    // A subscription to the time is answered at once with its handle and the clock.
    m_Pc->send(FromPcTag::ACS_read_time, {77});
    answer = m_Pc->waitFor(TopcTag::ACS_time);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->number(1), 77);
    EXPECT_EQ(answer->number(3), 0) << "not running";
    // A detach with no subscriber answers the empty handle.
    m_Pc->send(FromPcTag::acs_attach_mic_line, {0});
    answer = m_Pc->waitFor(TopcTag::ACS_shutdown_ok);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->number(1), 0);
    m_Pc->send(FromPcTag::acs_trim_window_state, {4, std::uint8_t{1}, std::uint8_t{0}});
    answer = m_Pc->waitFor(TopcTag::ACS_output_debug);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::string(answer->block(4).begin(), answer->block(4).end()), "TW Open:1TW OK:0");
    m_Pc->send(FromPcTag::ACS_read_value, {9, std::int16_t{2}, std::uint8_t{0}, std::uint8_t{0}});
    answer = m_Pc->waitFor(TopcTag::ACS_value);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->number(1), 9);
    Finish();
    EXPECT_EQ(m_Engine.Events().PcHandles().trim, 4);
    EXPECT_TRUE(m_Engine.Events().PcHandles().trimWindowOpen);
    EXPECT_EQ(m_Engine.Events().PcHandles().time, 77);
    EXPECT_EQ(m_Pc->unreadable(), 0u);
}

TEST_F(FromPcHandlersTest, AnEmptySlotOrANumberBeyondTheTableIsItsTagByteAlone) {
    Begin();
    // Each would take the bytes after it for fields if it were read further.
    const std::uint8_t empty[] = {0, 9, 13, 25, 38, 52, 54, 55, 81, 83, 84, 86, 139, 200, 255};
    m_Pc->sendBytes(empty);
    m_Pc->send(FromPcTag::ACS_check_booted, {0});
    const auto answer = m_Pc->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->tag(), Tag(TopcTag::ACS_has_booted)) << "nothing answered the empty slots";
    Finish();
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
}

// Requests outside the tables, each read whole and refused: the request after them is answered and
// nothing of them reached the tables.
TEST_F(FromPcHandlersTest, RequestsThatDoNotFitAreReadWholeAndRefused) {
    Begin();
    const ByteArray longText = Filled(261, 'x');
    const ByteArray chunk = Filled(1000, 0x55);
    struct Case {
        const char* what;
        std::function<void()> send;
    };
    const std::vector<Case> cases = {
        {"a mix-path text of 261 characters",
         [&] { m_Pc->send(FromPcTag::ACS_set_mix_path, {1, 2, 261, longText, 0, ByteArray{}, 0, ByteArray{}, 0, 0}); }},
        {"a path list of -3", [&] { m_Pc->send(FromPcTag::ACS_erase_mix, {1, 0, 0, -3, ByteArray{}, 0, 0, 0}); }},
        {"a chunk longer than 30,000 bytes", [&] { m_Pc->sendAutoData(1, 9, 30001, 0, 1, Filled(30001, 1)); }},
        {"a chunk beyond its 10,000-byte table", [&] { m_Pc->sendAutoData(1, 9, 31000, 1, 2, chunk); }},
        {"events not whole", [&] { m_Pc->sendAutoData(1, 1, 10, 0, 1, Filled(17, 0)); }},
        {"events beyond the count", [&] { m_Pc->sendAutoData(1, 1, 1, 0, 1, Filled(32, 0)); }},
        {"a path map of 100 bytes", [&] { m_Pc->sendAutoData(1, 19, 100, 0, 1, Filled(100, 0)); }},
        {"a control outside the tables", [&] { m_Pc->send(FromPcTag::ACS_set_value, {1, std::int16_t{500}, std::uint8_t{0}, std::uint8_t{0}, std::int16_t{9}}); }},
        {"a snapshot of 13,201 bytes", [&] { m_Pc->send(FromPcTag::ACS_receive_this_snapshot, {1, 2, 13201, Filled(13201, 0)}); }},
        {"a map entry of 3 paths holding 2", [&] {
             ByteArray entry;
             entry.i16(2).i16(3).i16(2).i16(3);
             m_Pc->sendAutoData(1, 24, 8, 0, 1, entry.span());
         }},
        {"a map entry of -1 paths", [&] {
             ByteArray entry;
             entry.i16(2).i16(-1);
             m_Pc->sendAutoData(1, 24, 4, 0, 1, entry.span());
         }},
        {"gang offsets beyond their 1,000 slots", [&] { m_Pc->sendAutoData(1, 26, 2002, 0, 1, Filled(2002, 0)); }},
        {"a pass-load path of 300 characters", [&] {
             ByteArray request;
             request.i32(0).bytes(Filled(300, 'p').span());
             m_Pc->sendAutoData(1, 100, 0, 0, 1, request.span());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        m_Pc->send(FromPcTag::ACS_check_booted, {0});
        const auto answer = m_Pc->next();
        ASSERT_TRUE(answer) << "the stream stays in step";
        EXPECT_EQ(answer->tag(), Tag(TopcTag::ACS_has_booted));
    }
    Finish();
    EXPECT_EQ(m_Engine.RefusedTags(), cases.size());
    const CEventEngine& events = m_Engine.Events();
    EXPECT_TRUE(std::all_of(events.Tables().Mode.standard.begin(), events.Tables().Mode.standard.end(),
                            [&](std::uint32_t word) { return word != 0x55555555u; }));
    EXPECT_TRUE(m_Engine.FramePass().Pending().setValues.empty());
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
}

// A chunk of no bytes fits every table: it is taken, changes nothing, and copies nothing.
TEST_F(FromPcHandlersTest, AnEmptyChunkIsTakenAsNothing) {
    Begin();
    const auto modes = m_Engine.Events().Tables().Mode.standard;
    for (const std::int32_t type : {1, 9, 23}) {
        SCOPED_TRACE(type);
        m_Pc->sendAutoData(1, type, 0, 0, 1, ByteArray{}.span());
        ASSERT_TRUE(Served(*m_Pc)) << "the PC link goes on";
    }
    Finish();
    EXPECT_EQ(m_Engine.RefusedTags(), 0u);
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
    EXPECT_EQ(m_Engine.Events().Tables().Mode.standard, modes);
}

TEST_F(FromPcHandlersTest, AMegabyteDeskSetupReachesTheConsoleAndTheLinkStays) {
    Begin();
    ByteArray setup(std::size_t{1} << 20);
    for (std::size_t i = 0; i < setup.size(); ++i) setup.putU8(i, static_cast<std::uint8_t>(i * 13));
    m_Pc->send(FromPcTag::ACS_send_desk_setup,
               {std::uint8_t{1}, std::uint8_t{0}, 3, 4, static_cast<std::int32_t>(setup.size()), setup});
    ASSERT_TRUE(Served(*m_Pc)) << "the PC link goes on";
    Finish();
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
    EXPECT_EQ(m_Engine.RefusedTags(), 0u);
    const auto& received = m_Desk->received();
    const auto sent = std::find_if(received.begin(), received.end(), [](const TagMessage& m) {
        return m.tag() == static_cast<std::uint8_t>(ReplayTag::autom_from_pc_send_desk_setup);
    });
    ASSERT_NE(sent, received.end());
    EXPECT_EQ(sent->number(1), 1) << "forced";
    EXPECT_EQ(sent->number(2), 3);
    EXPECT_EQ(sent->number(3), 4);
    EXPECT_EQ(sent->block(5), setup);
}

// A pass load whose file is not there yet waits on the suite clock without holding the engine:
// the console's frames are answered all the while, the PC client's next request waits for the
// load, and the file that comes is loaded at the next look.
TEST_F(FromPcHandlersTest, APassLoadWaitingForItsFileLeavesTheFramesAnswered) {
    Begin();
    testkit::ManualTime time;  // from here the load's waits pass only as the test steps the clock
    ByteArray request;
    request.i32(0);
    for (char c : std::string_view("C:\\passes\\late.auto")) request.u8(static_cast<std::uint8_t>(c));
    request.u8(0);
    ASSERT_TRUE(m_Pc->sendAutoData(1, 100, 0, 0, 1, request.span()));
    ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_check_booted, {0}));
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(m_Desk->runFrame(frame)) << "frame " << frame << " answered";
    EXPECT_TRUE(testkit::eventually([&] { return m_Engine.PcTagsHeld() >= 1u; })) << "the request after the load waits for it";
    {
        const std::filesystem::path path = platform::SuiteRoot::mapPath("C:\\passes\\late.auto");
        std::filesystem::create_directories(path.parent_path());
        CAutomationFile file;
        ASSERT_TRUE(file.Open(path));
        const AutoEvent event{0, 0, 100, 2, 0, 10, 1, 0, 0};
        file.value5 = 1;
        file.WriteSection(1, &event, sizeof event);
        const std::int32_t version = 40;
        file.WriteSection(20, &version, 4);
        ASSERT_TRUE(file.Close());
    }
    time.clock().advance(std::chrono::milliseconds(CPassLoad::kExistWaitMs));
    ASSERT_TRUE(m_Desk->runFrame(3)) << "the next look loads the pass";
    time.clock().advance(std::chrono::milliseconds(CAutomationEngine::kPcRetryMs));
    ASSERT_TRUE(m_Desk->runFrame(0));
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_has_booted)) << "the held request is answered after the load";
    Finish();
    EXPECT_FALSE(m_Engine.PassLoad().Waiting());
    EXPECT_EQ(m_Engine.PassLoad().refusals, 0u);
    EXPECT_EQ(m_Engine.PassLoad().dataVersion, 40);
}

// The safety nets the PC client sets are the ones the frame pass works with: a pass started
// before the punch-in is outside the window, so every partition plays safe there.
TEST_F(FromPcHandlersTest, TheSafetyNetsOfThePcClientShapeTheFramePassWindow) {
    Begin();
    ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_set_safety_nets, {0, 100, 200, std::uint8_t{1}}));
    ASSERT_TRUE(Served(*m_Pc));
    const auto started = m_Desk->ask(RecordTag::autom_start, {0}, 1);
    ASSERT_TRUE(started.has_value());
    ASSERT_TRUE(m_Desk->runFrame(0));
    Finish();
    const CFramePass& pass = m_Engine.FramePass();
    EXPECT_TRUE(pass.windowState) << "outside the window";
    EXPECT_EQ(pass.windowPosition, 3) << "before the punch-in";
    EXPECT_EQ(m_Engine.Events().Partitions().recordSafe, (std::array<bool, 3>{true, true, true}));
}

TEST_F(FromPcHandlersTest, AMixArrivesTableByTable) {
    Begin();
    ByteArray events;
    for (std::int16_t i = 0; i < 3; ++i)
        events.u8(0).u8(0).i16(static_cast<std::int16_t>(-1000 * i)).i16(2).u16(0).i32(40 * i).u8(1).u8(0).i16(0);
    ByteArray modes(10000);
    modes.putI32(4 * 12, 0x2A);
    ByteArray version;
    version.i32(29);
    // The path map table of 500 int32 entries, as a pass file holds it: each path linked to the next.
    ByteArray pathMapTable;
    for (std::int32_t path = 0; path < 500; ++path) pathMapTable.i32((path + 1) % 500);
    ASSERT_TRUE(m_Pc->sendMix(3, {{1, std::vector<std::uint8_t>(events.begin(), events.end())},
                                  {9, std::vector<std::uint8_t>(modes.begin(), modes.end())},
                                  {20, std::vector<std::uint8_t>(version.begin(), version.end())},
                                  {23, std::vector<std::uint8_t>(pathMapTable.begin(), pathMapTable.end())}}));
    // The mix statistics count the events that came (asked, and handled before the next frame).
    m_Pc->send(FromPcTag::ACS_ask_mix_stats, {5});
    m_Pc->send(FromPcTag::ACS_check_booted, {0});
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_has_booted));
    ASSERT_TRUE(m_Desk->runFrame(1));
    const auto stats = m_Pc->waitFor(TopcTag::ACS_mix_stats);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->number(1), 5);
    EXPECT_EQ(stats->number(2), 3);
    Finish();
    const CEventEngine& e = m_Engine.Events();
    EXPECT_EQ(e.Tables().Mode.standard[12], 0x2Au);
    EXPECT_EQ(e.PcRequests().dataVersion, 29);
    for (std::size_t path = 0; path < 500; ++path)
        ASSERT_EQ(e.Pass().linkPointerMap[path], static_cast<std::int16_t>((path + 1) % 500)) << path;
    EXPECT_EQ(m_Engine.RefusedTags(), 0u) << "the 2,000-byte table fits";
    const std::vector<std::string> notices = Notices();
    EXPECT_NE(std::find(notices.begin(), notices.end(), "Cannot load this Mix properly"), notices.end());
}

// On a type 8 console a whole clear brings every allocated path's process-2 control 8 to the
// operator's default, unless it stands there already; a default outside 0 and 1, or another
// console type, leaves the controls alone.
TEST_F(FromPcHandlersTest, AWholeClearOnATypeEightConsoleSetsEachPathsControlEightToTheDefault) {
    struct Case {
        const char* what;
        int consoleType;
        int preset;
        std::vector<int> paths;  // the paths set, in order
    };
    const Case cases[] = {
        {"type 8, default 1", 8, 1, {0, 1, 2, 3, 4, 5}},
        {"type 8, default 2", 8, 2, {}},
        {"type 3, default 1", 3, 1, {}},
    };
    for (const Case& c : cases) {
        const testkit::ConsoleTypeFor type(c.consoleType);
        const int saved = Prefs().KorvaneAutDef;
        Prefs().KorvaneAutDef = c.preset;
        CAutomationEngine engine{{}};
        engine.Start();
        AutomationDouble::Options options;
        options.consoleType = c.consoleType;
        AutomationDouble desk(options);
        ASSERT_TRUE(desk.attach()) << c.what;
        ASSERT_TRUE(desk.answerConnect()) << c.what;
        desk.send(RecordTag::autom_paths_allocated, {6, Filled(6, 1), PathMap{}.ToBytes(), Filled(22000, 0xFF), std::uint8_t{1}});
        ASSERT_TRUE(desk.runFrame(0)) << c.what;
        PcClientDouble pc(PcClientDouble::Options{});
        ASSERT_TRUE(pc.connect()) << c.what;
        ASSERT_TRUE(Served(pc)) << c.what;
        pc.send(FromPcTag::ACS_clear_mix, {4, std::uint8_t{1}});
        pc.send(FromPcTag::ACS_check_booted, {0});
        ASSERT_TRUE(pc.waitFor(TopcTag::ACS_has_booted)) << c.what;
        const auto frame = desk.runFrame(1);
        ASSERT_TRUE(frame) << c.what;
        std::vector<int> set;
        for (const TagMessage& m : *frame) {
            if (m.tag() != static_cast<std::uint8_t>(ReplayTag::replay_event)) continue;
            const ByteArray& b = m.block(1);
            if (b[2] == 2 && b[3] == 8 && I16At(b, 4) == c.preset) set.push_back(I16At(b, 0));
        }
        EXPECT_EQ(set, c.paths) << c.what;
        ASSERT_TRUE(engine.Stop()) << c.what;
        Prefs().KorvaneAutDef = saved;
    }
}

// Start values that come with a mix are the console's at its end: the next frame sends each one
// that differs from the console's value.
TEST_F(FromPcHandlersTest, StartValuesThatCameWithAMixAreSentToTheConsoleAtItsEnd) {
    Begin();
    PathMap map;
    map.sections[0] = {0, 6};
    for (int s = 1; s < PathMap::kSections; ++s) map.sections[static_cast<std::size_t>(s)] = {6, 0};
    m_Desk->send(RecordTag::autom_paths_allocated, {6, Filled(6, 1), map.ToBytes(), Filled(22000, 0xFF), std::uint8_t{1}});
    ASSERT_TRUE(m_Desk->runFrame(1));
    ByteArray starts(2 * 500 * 5 * 9);
    starts.putU16(2 * ((1 * 5 + 2) * 9 + 4), 9);  // path 1, process 2, control 4
    ASSERT_TRUE(m_Pc->sendMix(3, {{17, std::vector<std::uint8_t>(starts.begin(), starts.end())}}));
    ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_check_booted, {0}));
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_has_booted));
    const auto frame = m_Desk->runFrame(2);
    ASSERT_TRUE(frame);
    const bool sent = std::any_of(frame->begin(), frame->end(), [](const TagMessage& m) {
        if (m.tag() != static_cast<std::uint8_t>(ReplayTag::replay_event)) return false;
        const ByteArray& b = m.block(1);
        return I16At(b, 0) == 1 && b[2] == 2 && b[3] == 4 && I16At(b, 4) == 9;
    });
    EXPECT_TRUE(sent);
    Finish();
    EXPECT_EQ(*m_Engine.Events().Value(m_Engine.Events().Tables().ConsoleValues, 1, 2, 4), 9);
}

// Automation sent to the PC client leaves a gang-map request that keeps the console work noted
// until the console side's link pointer map comes; that map ends it, so the work can rest again.
TEST_F(FromPcHandlersTest, TheLinkPointerMapEndsTheGangMapRequestOfTheAutomationSent) {
    Begin();
    ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_enable_local_filing, {3, std::uint8_t{1}, std::uint8_t{1}}));
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_time)) << "the automation went to the client";
    bool asked = false;
    for (int frame = 0; frame < 6 && !asked; ++frame) {
        const auto sent = m_Desk->runFrame(frame & 3);
        ASSERT_TRUE(sent);
        asked = std::any_of(sent->begin(), sent->end(), [](const TagMessage& m) {
            return m.tag() == static_cast<std::uint8_t>(ReplayTag::autom_ask_link_ctrl_bmap);
        });
    }
    ASSERT_TRUE(asked) << "the automation sent asks the console side for its link maps";
    ByteArray map;
    for (int entry = 0; entry < 500; ++entry) map.i16(static_cast<std::int16_t>(entry));
    m_Desk->send(RecordTag::autom_link_ptr_map, {map});
    ASSERT_TRUE(m_Desk->runFrame(1));
    Finish();
    EXPECT_EQ(m_Engine.FramePass().Pending().gangRequestState, 0);
    EXPECT_FALSE(m_Engine.FramePass().Pending().pendingWork) << "nothing else was left to send";
}

// Each of the console side's link tables, once whole (its row -1), has the next pending work ask
// for the next one: the control links, then the route links, then the link pointer map when the
// PC's gang maps came (the console side's gang maps otherwise).
class LinkTablesTest : public FromPcHandlersTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkTablesTest, TheConsoleSidesLinkTablesAreAskedForOneAfterTheOther) {
    const bool pcGangMaps = GetParam();
    Begin();
    if (pcGangMaps) m_Desk->send(RecordTag::autom_to_pc_single_gang_data, {-1, 0, ByteArray{}});
    ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_enable_local_filing, {3, std::uint8_t{1}, std::uint8_t{1}}));
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_time)) << "the automation went to the client";
    int frame = 0;
    const auto askedFor = [&](ReplayTag wanted) {
        for (int n = 0; n < 6; ++n) {
            const auto sent = m_Desk->runFrame(frame++ & 3);
            if (!sent) return false;
            if (std::any_of(sent->begin(), sent->end(),
                            [&](const TagMessage& m) { return m.tag() == static_cast<std::uint8_t>(wanted); }))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(askedFor(ReplayTag::autom_ask_link_ctrl_bmap));
    ByteArray noLinks;
    for (int word = 0; word < 5; ++word) noLinks.i32(0);
    m_Desk->send(RecordTag::autom_link_ctrl_bmap, {-1, noLinks});
    EXPECT_TRUE(askedFor(ReplayTag::autom_ask_link_rte_bmap)) << "the control links were whole";
    m_Desk->send(RecordTag::autom_link_rte_bmap, {-1, 0});
    EXPECT_TRUE(askedFor(pcGangMaps ? ReplayTag::autom_ask_link_ptr_map : ReplayTag::autom_from_pc_request_gang_maps))
        << "the route links were whole";
    Finish();
}
INSTANTIATE_TEST_SUITE_P(GangMapsFromThePc, LinkTablesTest, ::testing::Bool());

// A mix recorded under another path map: the link tables, the fader link map and the map
// block's link lists move to the engine's map and go to the console side; the gang offsets of
// type 26 become the faders' start values.
TEST_F(FromPcHandlersTest, AMixFromAnotherPathMapIsMovedToTheEnginesMapBeforeTheConsoleHearsIt) {
    Begin();
    // The engine's map: paths 0..3, then 4..7; the mix's: 0..1, then 2..5.
    PathMap current, old;
    current.sections[0] = {0, 4};
    current.sections[1] = {4, 4};
    old.sections[0] = {0, 2};
    old.sections[1] = {2, 4};
    for (int s = 2; s < PathMap::kSections; ++s) current.sections[static_cast<std::size_t>(s)] = {8, 0};
    for (int s = 2; s < PathMap::kSections; ++s) old.sections[static_cast<std::size_t>(s)] = {6, 0};
    m_Desk->send(RecordTag::autom_paths_allocated, {8, Filled(8, 1), current.ToBytes(), Filled(22000, 0xFF), std::uint8_t{1}});
    ASSERT_TRUE(m_Desk->runFrame(1));

    auto bytes = [](const ByteArray& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); };
    ByteArray controls(10000), routes(2000), pointers, entry, offsets(2000);
    for (int word = 0; word < 5; ++word) controls.putI32(4 * (2 * 5 + word), 0x100 + word);  // old path 2
    routes.putI32(4 * 3, 0x1234);                                                             // old path 3
    for (int i = 0; i < 500; ++i) pointers.i16(static_cast<std::int16_t>(i == 2 ? 3 : i == 3 ? 2 : i));
    entry.i16(2).i16(2).i16(2).i16(3);  // old path 2's list: 2, 3
    offsets.putU16(2 * 1, 77);           // path 1's gang offset
    ASSERT_TRUE(m_Pc->sendMix(3, {{19, bytes(old.ToBytes())},
                                  {21, bytes(controls)},
                                  {22, bytes(routes)},
                                  {23, bytes(pointers)},
                                  {24, bytes(entry)},
                                  {26, bytes(offsets)}}));
    ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_check_booted, {0}));
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_has_booted));
    const auto frame = m_Desk->runFrame(2);
    ASSERT_TRUE(frame);
    auto find = [&](ReplayTag tag, std::int64_t first) -> const TagMessage* {
        for (const TagMessage& m : *frame)
            if (m.tag() == static_cast<std::uint8_t>(tag) && m.number(1) == first) return &m;
        return nullptr;
    };
    const TagMessage* control = find(ReplayTag::autom_from_pc_link_ctrl_bmap, 4);
    ASSERT_NE(control, nullptr) << "old path 2 is path 4 here";
    EXPECT_EQ(I32At(control->block(2), 0), 0x100);
    EXPECT_EQ(I32At(control->block(2), 16), 0x104);
    const TagMessage* notMoved = find(ReplayTag::autom_from_pc_link_ctrl_bmap, 2);
    ASSERT_NE(notMoved, nullptr);
    EXPECT_EQ(I32At(notMoved->block(2), 0), 0) << "path 2 here has no counterpart in the mix";
    const TagMessage* route = find(ReplayTag::autom_from_pc_link_rte_bmap, 5);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(I32At(route->block(2), 0), 0x1234);
    const auto pointerMap = std::find_if(frame->begin(), frame->end(), [](const TagMessage& m) {
        return m.tag() == static_cast<std::uint8_t>(ReplayTag::autom_from_pc_link_ptr_map);
    });
    ASSERT_NE(pointerMap, frame->end());
    EXPECT_EQ(I16At(pointerMap->block(1), 2 * 4), 5);
    EXPECT_EQ(I16At(pointerMap->block(1), 2 * 5), 4);
    EXPECT_EQ(I16At(pointerMap->block(1), 2 * 2), 2) << "the old pair no longer links here";
    const TagMessage* gang = find(ReplayTag::autom_from_pc_set_gang_map, 4);
    ASSERT_NE(gang, nullptr) << "the map block's list goes to the console under its new start";
    EXPECT_EQ(gang->number(2), 2);
    EXPECT_EQ(I16At(gang->block(3), 0), 4);
    EXPECT_EQ(I16At(gang->block(3), 2), 5);
    EXPECT_EQ(find(ReplayTag::autom_from_pc_set_gang_map, 2), nullptr);
    Finish();
    const CEventEngine& e = m_Engine.Events();
    EXPECT_EQ(e.Tables().IssValues.standard[(1 * CEventEngine::kProcesses + 0) * CEventEngine::kSlots + 6], 77);
    EXPECT_EQ(e.Pass().controlLinks[4 * PassState::kLinkWords], 0x100);
    EXPECT_EQ(e.PcRequests().refusedChunks, 0u);
}

TEST_F(FromPcHandlersTest, ATrimOverTimesIsKeptOnTheTimelineAndItsValueInRange) {
    Begin();
    ByteArray paths;
    paths.i32(2);
    m_Pc->send(FromPcTag::acs_do_trim,
               {1, paths, std::int16_t{0}, 100, 100, std::int16_t{-32768}, 0, 0, std::uint8_t{0}});
    Finish();
    const CEventEngine& e = m_Engine.Events();
    EXPECT_EQ(e.Trim().punchIn, 0);
    EXPECT_EQ(e.Trim().punchOut, 8640000);
    EXPECT_EQ(m_Engine.FramePass().Pending().trimValues[1], -32767);
}

TEST_F(FromPcHandlersTest, SetTimeAndTransportRunWithoutAnyBox) {
    Begin();
    m_Pc->send(FromPcTag::ACS_set_offset, {1, 100});
    m_Pc->send(FromPcTag::ACS_transport, {1});
    m_Pc->send(FromPcTag::ACS_read_time, {6});
    auto time = m_Pc->waitFor(TopcTag::ACS_time);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->number(3), 1) << "the transport runs";
    m_Pc->send(FromPcTag::ACS_transport, {0});
    ASSERT_TRUE(Served(*m_Pc));
    ASSERT_TRUE(m_Desk->runFrame(1));
    m_Pc->send(FromPcTag::ACS_read_time, {6});
    time = m_Pc->waitFor(TopcTag::ACS_time);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->number(3), 0) << "the stop ended the pass at the next frame";
    Finish();
}

// While a snapshot setting or a snapshot clear waits for the frame pass, the PC client's next tag
// is held back and tried again 100 ms later, as often as it takes; once the frame has sent the
// setting to the console side, the held tag is handled.
TEST_F(FromPcHandlersTest, TagsWaitWhileASnapshotSettingWaitsForTheFrame) {
    struct Case {
        const char* what;
        FromPcTag tag;
        std::function<void(PcClientDouble&)> send;
        ReplayTag forwarded;
    };
    const Case cases[] = {
        {"snapshot info", FromPcTag::ACS_set_snapshot_info,
         [](PcClientDouble& pc) { pc.send(FromPcTag::ACS_set_snapshot_info, {0, 5, 9}); },
         ReplayTag::autom_from_pc_set_snapshot_info},
        {"path setting", FromPcTag::ACS_set_path,
         [](PcClientDouble& pc) {
             pc.send(FromPcTag::ACS_set_path, {0, 6, 1, Filled(90, 0), Filled(20, 0), Filled(1352, 0), Filled(676, 0)});
         },
         ReplayTag::autom_from_pc_set_snapshot_info},
        {"snapshot clear", FromPcTag::ACS_snapshot_clear,
         [](PcClientDouble& pc) { pc.send(FromPcTag::ACS_snapshot_clear, {0}); },
         ReplayTag::autom_from_pc_delete_all_snapshots},
    };
    Begin();
    std::int32_t phase = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t before = m_Engine.PcRx().tagCounts[static_cast<std::size_t>(FromPcTag::ACS_check_booted)];
        const std::uint64_t held = m_Engine.PcTagsHeld();
        c.send(*m_Pc);
        m_Pc->send(FromPcTag::ACS_check_booted, {0});
        // Held, and held again at its retry: no frame has sent the setting yet.
        ASSERT_TRUE(testkit::eventually([&] { return m_Engine.PcTagsHeld() >= held + 2; }));
        EXPECT_EQ(m_Engine.PcRx().tagCounts[static_cast<std::size_t>(FromPcTag::ACS_check_booted)], before);
        EXPECT_EQ(m_Engine.PcRx().tagCounts[static_cast<std::size_t>(c.tag)].load(), 1);
        const auto frame = m_Desk->runFrame(phase++ & 3);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(std::any_of(frame->begin(), frame->end(),
                                [&](const TagMessage& tag) { return tag.tag() == static_cast<std::uint8_t>(c.forwarded); }));
        ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_has_booted)) << "handled once the setting went out";
        m_Pc->send(FromPcTag::ACS_ask_msu_changed, {0});
        ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_result)) << "and the next tag is not held";
        m_Engine.PcRx().tagCounts[static_cast<std::size_t>(c.tag)] = 0;
    }
    Finish();
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
}

TEST_F(FromPcHandlersTest, AClientThatLeavesIsReplacedByTheNext) {
    Begin();
    m_Pc->disconnect();
    PcClientDouble second(PcClientDouble::Options{});
    ASSERT_TRUE(second.connect());
    EXPECT_TRUE(Served(second));
    second.disconnect();
    m_Pc = std::make_unique<PcClientDouble>(PcClientDouble::Options{});
    ASSERT_TRUE(m_Pc->connect());
    Finish();
}

// The PC link of link 4 serving a plain client: the receiver accepted it and the sender shares
// its connection.
struct ServedPcLink {
    ServedPcLink() {
        std::thread opener([&] { rx.Open(4); });
        served = testkit::eventually([&] {
            return client.connect("127.0.0.1", 6024, std::chrono::milliseconds(200)) ==
                   platform::TcpSocket::ConnectStatus::Connected;
        });
        if (!served) rx.Abort();
        opener.join();
        if (served) tx.ShareSocket(rx);
    }
    CRx_PC rx;
    CTx_PC tx;
    platform::TcpSocket client;
    bool served = false;
};

// A client that goes away while MixEngine writes to it: the write that fails closes the link and
// nothing more is written on it.
TEST(TxPc, AFailedWriteClosesTheLink) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    ServedPcLink link;
    ASSERT_TRUE(link.served);
    CRx_PC& rx = link.rx;
    CTx_PC& tx = link.tx;
    ASSERT_TRUE(rx.IsOpen());
    ASSERT_TRUE(tx.IsOpen());
    link.client.close();
    const std::vector<std::uint8_t> block(64 * 1024, 1);
    // The writes are queued for the client's writer, which finds the client gone; the first write
    // after that fails and closes the link.
    EXPECT_TRUE(testkit::eventually([&] {
        tx.Write(block.data(), static_cast<int>(block.size()));
        return !tx.IsOpen();
    }));
    EXPECT_EQ(tx.FailedWrites(), 1u);
    std::uint8_t byte = 0;
    std::uint32_t got = 1;
    rx.Read(&byte, 1, got);
    EXPECT_EQ(got, 0u) << "the receiver's read ends too";
}

// A client that connects and stops reading: the engine's writes return at once while the client's
// writer waits on it, and once the client has taken nothing for the write time-out it is dropped,
// as a client whose write fails is: the link closes and the receiver's read ends.
TEST(TxPc, AClientThatStopsReadingHoldsUpNoWriteAndIsDroppedAfterTheWriteTimeout) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    testkit::DebugCapture capture;
    ServedPcLink link;
    ASSERT_TRUE(link.served);
    CRx_PC& rx = link.rx;
    CTx_PC& tx = link.tx;
    ASSERT_TRUE(rx.IsOpen());
    ASSERT_TRUE(tx.IsOpen());
    const auto writerWaits = [] {
        const std::vector<pid_t> writers = testkit::threadsNamed("PcLinkWrite");
        return writers.size() == 1 && testkit::isBlockedInPoll(writers.front());
    };
    // On the stopped clock a write that waited on the client would never end: every one returns.
    const std::vector<std::uint8_t> block(64 * 1024, 1);
    ASSERT_TRUE(testkit::eventually([&] {
        tx.Write(block.data(), static_cast<int>(block.size()));
        return writerWaits();
    })) << "the connection's buffers fill and the client's writer waits";
    for (int i = 0; i < 64; ++i) tx.Write(block.data(), static_cast<int>(block.size()));
    EXPECT_TRUE(tx.IsOpen());

    time.clock().advance(CTx_PC::kWriteTimeout - std::chrono::milliseconds(1));
    ASSERT_TRUE(testkit::eventually(writerWaits));
    tx.Write(block.data(), static_cast<int>(block.size()));
    EXPECT_TRUE(tx.IsOpen()) << "the client still has a millisecond";

    time.clock().advance(std::chrono::milliseconds(2));
    EXPECT_TRUE(testkit::eventually([&] {
        tx.Write(block.data(), static_cast<int>(block.size()));
        return !tx.IsOpen();
    }));
    EXPECT_EQ(tx.FailedWrites(), 1u);
    const auto texts = capture.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("PcLinkWrite: the peer took nothing for 10000 ms: dropped") != std::string::npos;
    }));
    std::uint8_t byte = 0;
    std::uint32_t got = 1;
    rx.Read(&byte, 1, got);
    EXPECT_EQ(got, 0u) << "the receiver's read ends too, so the link listens for the next client";
}

// The advanced-automation client sets a partition's collect state; a pass end that then stores
// the partition's collect layer reports the collect result: the master-touch summary again, with
// the collect state the client set and the takeover frames as the pass left them.
TEST_F(FromPcHandlersTest, APassEndThatStoresACollectLayerReportsTheCollectResult) {
    Begin();
    ByteArray partitions(24), used(24);
    used.putI32(4, 6);  // partition 0 holds paths: the console uses one partition
    m_Desk->send(RecordTag::autom_to_pc_current_partitions, {partitions, used, 0});
    // The console's tags and the client's come on links of their own: the frame's end says the
    // partitions were taken before the client's command, which applies only to partitions in use.
    ASSERT_TRUE(m_Desk->runFrame(0));
    ASSERT_TRUE(m_Pc->send(FromPcTag::acs_AttachToAdvancedAuto, {9}));
    const std::uint8_t states[] = {2, 2, 2};
    ASSERT_TRUE(m_Pc->send(FromPcTag::acs_AdvancedAutoCommand,
                           {Filled(3, 0), std::span<const std::uint8_t>(states), 120, 130, 140}));
    ASSERT_TRUE(Served(*m_Pc));
    const auto summaryOf = [](const TagMessage& m) {
        return m.tag() == Tag(TopcTag::acs_topc_AdvancedAutoCommand);
    };
    m_Desk->send(RecordTag::autom_activate_collect_touch, {0, std::uint8_t{1}, std::uint8_t{0}});
    ASSERT_TRUE(m_Desk->runFrame(1));
    const auto switched = m_Pc->waitFor(summaryOf);
    ASSERT_TRUE(switched) << "the collect switch reports the summary";
    EXPECT_EQ(switched->block(3)[0], 1) << "collect touch on in partition 0";
    EXPECT_EQ(switched->block(4)[0], 2) << "the collect state the client set";
    EXPECT_EQ(switched->block(4)[1], 1) << "partition 1 is not in use: it keeps collect state 1";
    EXPECT_EQ(I32At(switched->block(6), 0), 120) << "the client's takeover frame";

    ASSERT_TRUE(m_Desk->ask(RecordTag::autom_start, {0}, 1));
    ASSERT_TRUE(m_Desk->runFrame(2));
    m_Pc->forgetReceived();
    m_Desk->send(RecordTag::autom_stop, {});
    ASSERT_TRUE(m_Desk->runFrame(3));
    const auto result = m_Pc->waitFor(summaryOf);
    ASSERT_TRUE(result) << "the pass end stored partition 0's layer and reports it";
    EXPECT_EQ(result->number(1), 9);
    EXPECT_EQ(result->block(4)[0], 2);
    Finish();
    EXPECT_EQ(m_Engine.Modes().collectState[0], 2);
}

// The advanced-automation client's state 3 is the partition's master-touch-record mode: master
// touch record switched on from the console then tells the console option 1, whatever option
// the console asked; switched off it sends the option asked. A partition the console does not
// use keeps its state, so its master touch record keeps the console's option.
TEST_F(FromPcHandlersTest, ThePcsStateThreeMakesMasterTouchRecordSendOptionOne) {
    Begin();
    ByteArray partitions(24), used(24);
    used.putI32(4, 6);  // partition 0 holds paths: the console uses one partition
    m_Desk->send(RecordTag::autom_to_pc_current_partitions, {partitions, used, 0});
    ASSERT_TRUE(m_Desk->runFrame(0));
    const std::uint8_t states[] = {3, 3, 3};
    ASSERT_TRUE(m_Pc->send(FromPcTag::acs_AdvancedAutoCommand,
                           {Filled(3, 0), std::span<const std::uint8_t>(states), 0, 0, 0}));
    ASSERT_TRUE(Served(*m_Pc));
    struct Case {
        int partition, on, option, sentOption;
    };
    const Case cases[] = {{0, 1, 0, 1}, {0, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        const auto answers = m_Desk->ask(RecordTag::autom_activate_Master_Touch_Record, {c.partition, c.on, c.option}, 1);
        ASSERT_TRUE(answers) << c.partition << " " << c.on;
        const TagMessage& sent = answers->front();
        ASSERT_EQ(sent.tag(), static_cast<std::uint8_t>(ReplayTag::autom_inform_MTR_MTI_state));
        EXPECT_EQ(sent.number(1), 0) << "master touch record";
        EXPECT_EQ(sent.number(2), c.partition);
        EXPECT_EQ(sent.number(3), c.on ? 2 : 0);
        EXPECT_EQ(sent.number(4), c.sentOption) << "partition " << c.partition << " on " << c.on;
    }
    Finish();
    EXPECT_EQ(m_Engine.Modes().mtrOption[0], 0) << "the last switch of partition 0 was off, option 0";
    EXPECT_EQ(m_Engine.Modes().collectState[1], 1) << "partition 1 is not in use";
}

}  // namespace
}  // namespace korvane
