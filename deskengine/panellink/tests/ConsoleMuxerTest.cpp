/*
 * Runs the console muxer against scripted panels while the test body plays the engine. Panel
 * traffic passes through PanelDouble objects, one per simulated link, whose scripts turn a request
 * into reply messages; the engine side is the pair of queues "to" and "from", or a TCP socket in
 * the last two tests. A test first simulates its lines, then calls Start, which runs the boot scan
 * before it returns, and then compares what the doubles received, what came back to the engine,
 * and what the map, registry, log and host recorded. The muxer works on threads of its own, so
 * tests wait with eventually or use an answered command as proof that earlier messages were taken.
 */
#include "deskengine/panellink/ConsoleMuxer.h"

#include <gtest/gtest.h>

#include <bit>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <map>
#include <optional>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/devices/OccLink.h"
#include "common/names/RegistryNames.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/tests/PanelDouble.h"
#include "platform/net/TcpServer.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using namespace korvane::testsupport;
using korvane::testkit::EventLogCapture;
using korvane::testkit::LoggedEntry;
using korvane::testkit::eventually;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Written to the registry by SetUp and used by DefaultCom, so that the muxer opens the converter's
// link on the same port its double serves.
constexpr int kFireWireCom = 21;

// One panel on a simulated line. The mode is returned in byte 4 of the identity reply; the other
// two fields make the panel silent at a wrong rate or make it claim a different address.
struct SimPanel {
    PanelAddress at;
    std::uint8_t mode = 0;
    std::uint32_t onlyAtBaud = 0;  // 0: at any rate
    PanelAddress answersAs = kNoPanel;  // kNoPanel: as itself
};

// A host that records instead of acting. The muxer may call it from a thread other than the
// test's, hence the mutex around the titles and the atomic counters; the titles are read without
// the lock, so read them only once the calling thread has been joined.
class KeptHost : public ConsoleMuxerHost {
public:
    void SetMainWindowTitle(std::string_view title) override {
        std::lock_guard guard(m_Mutex);
        titles.emplace_back(title);
    }
    void PostQuit() override { ++quits; }
    // Returns to its caller, so a muxer that gives up has to leave its constructor by an
    // exception, which the tests expect.
    void EndProcess(int code) override { ended = code; }
    bool StopRequested() const override { return stopping; }
    std::vector<std::string> titles;
    std::atomic<bool> stopping{false};
    std::atomic<int> quits{0};
    std::optional<int> ended;

private:
    std::mutex m_Mutex;
};

// Holds the suite, the simulated lines and at most one muxer. Tests set registry values and
// doubles before Start, because the muxer reads both while it is being constructed.
class MuxerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // NewComPort1 has to exist: when it is missing, the muxer takes this for a first start and
        // resets the ComPort offset.
        user.WriteDword(SuiteRegistryKey, "NewComPort1", 0);
        user.WriteDword(SuiteRegistryKey, "ComPort", 0);
        user.WriteDword(SuiteRegistryKey, FireWireUsbComPortValueName, kFireWireCom);
        user.WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        from.SetTimeout(10);
        map.Reset();
    }
    void TearDown() override {
        // The muxer goes first, so that its link threads have ended before the ports they talk to
        // disappear.
        muxer.reset();
        doubles.clear();
    }

    // Gives the port a link uses at offset 0, which is what SetUp writes. A test that sets another
    // ComPort offset cannot find its double through this function.
    static int DefaultCom(int link) { return link == enCOMFW ? kFireWireCom : kSerialLinks[static_cast<std::size_t>(link)].defaultCom; }

    // Panels on a link's line that tell who they are and answer polls with an end of stream.
    PanelDouble& Simulate(int link, std::vector<SimPanel> panels, std::optional<std::uint8_t> firstBoot = std::nullopt) {
        // A reference into the map, so simulating the same link again replaces its earlier double.
        auto& slot = doubles[link];
        slot = std::make_unique<PanelDouble>(DefaultCom(link), nullptr);
        // The script needs its own line to read the current baud rate. A plain pointer is enough,
        // since the script is kept by the object it points to.
        PanelDouble* line = slot.get();
        line->SetScript([panels, firstBoot, line](const ConsoleMessage& request) -> std::vector<ByteVector> {
            const PanelAddress at = request.Address();
            switch (request.Type()) {
                case ConsoleMessageType::ReadId:
                    for (const SimPanel& panel : panels) {
                        if (panel.at != at) continue;
                        // A panel at the wrong rate looks like no panel at all. With onlyAtBaud
                        // 115200, a request sent at 921600 gets no reply, and the muxer has to try
                        // the next rate.
                        if (panel.onlyAtBaud != 0 && line->Peer().state().settings.baudRate != panel.onlyAtBaud) return {};
                        const PanelAddress says = panel.answersAs == kNoPanel ? at : panel.answersAs;
                        // Byte 0 is the length and byte 1 the reply type, followed by id, type and
                        // mode: panel 9, 7 in mode 0 answers 8, 0x66, 9, 7, 0, 1, 0, 3. The map
                        // keeps these eight bytes and the muxer later hands them to the engine.
                        return {{8, 0x66, says.id, says.type, panel.mode, 0x01, 0, 0x03}};
                    }
                    return {};
                case ConsoleMessageType::GenericCommand:
                    // Only panel 9, 7 answers the first-boot question, and only if the test
                    // supplied a value. Without one the question stays unanswered and the muxer
                    // reports 0.
                    if (at == PanelAddress{9, 7} && request[4] == 16 && firstBoot) return {{7, 0x74, 9, 7, 16, 1, *firstBoot}};
                    return {};
                case ConsoleMessageType::Poll: return {{4, 0x65, at.id, at.type}};
                default: return {};
            }
        });
        return *line;
    }

    // No test ever reaches a serial port of the machine.
    void BlockOtherPorts() { testkit::blockUnservedPorts(suite.root()); }

    // Lets a later case simulate a link whose port an earlier Start blocked. The status is taken
    // of the link itself, not of its target, so a link that points nowhere is removed too. Call it
    // once the doubles are gone.
    void UnblockPorts() {
        for (const auto& entry : fs::directory_iterator(suite.root() / "dev")) {
            if (fs::is_symlink(entry.symlink_status())) fs::remove(entry.path());
        }
    }

    // Simulate the lines beforehand: a port without a double is blocked here, and the scan that
    // would find its panels is over when this returns.
    CConsoleMuxer& Start() {
        BlockOtherPorts();
        // A muxer that went before ended the links' waits for good.
        to.ResetAbort();
        from.ResetAbort();
        // The new muxer is built before the assignment destroys an old one. Tests that start
        // several therefore reset the old one first, or two would share the ports and queues.
        muxer = std::make_unique<CConsoleMuxer>(&host, &map, &to, &from);
        return *muxer;
    }

    // Sends a muxer command and takes the next message on "from" as its answer, without matching
    // the two. Panel data still waiting there would be mistaken for the answer, so drain it first.
    // As commands and panel messages share one queue in order, an answer also proves that
    // everything sent before it has been taken.
    ConsoleMessage Ask(std::uint8_t subCommand, std::int32_t argument = 0) {
        std::array<std::uint8_t, kMuxerBlockSize> block{};
        // The argument travels lowest byte first: 300 is 0x012C and becomes 0x2C, 0x01, 0, 0.
        for (int i = 0; i < 4; ++i) block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(argument >> (8 * i));
        EXPECT_TRUE(SendMuxerCommand(to, subCommand, block.data()));
        ConsoleMessage answer;
        EXPECT_TRUE(ReadMessage(from, answer));
        return answer;
    }

    // Leaves out the polls, the identity requests and the generic commands that the muxer sends by
    // itself, so what remains is what a test sent, in order of arrival. The link must have been
    // simulated, otherwise at() throws.
    std::vector<ConsoleMessage> NonPollRequests(int link) const {
        std::vector<ConsoleMessage> found;
        for (const ConsoleMessage& request : doubles.at(link)->Requests()) {
            if (request.Type() != ConsoleMessageType::Poll && request.Type() != ConsoleMessageType::ReadId &&
                request.Type() != ConsoleMessageType::GenericCommand) {
                found.push_back(request);
            }
        }
        return found;
    }

    bool Logged(std::string_view part) const {
        for (const LoggedEntry& entry : log.entries()) {
            if (entry.text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    // Members are destroyed in reverse order, so the suite stays last and the muxer goes before
    // the queues, the host and the map whose addresses it was given. Keep this order when adding
    // members.
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    EventLogCapture log;
    CCurrentUserRegistryObject user;
    CLocalMachineRegistryObject machine;
    CConsolePanelMap map;
    KeptHost host;
    // The engine's to-console link as DeskEngine makes it.
    CToConsoleQueue to{"ToConsoleLink"};
    COccLink from{65, "FromConsoleLink"};
    std::map<int, std::unique_ptr<PanelDouble>> doubles;
    std::unique_ptr<CConsoleMuxer> muxer;
};

}  // namespace

// The ComPort offset is added to the default port of ordinary links, while the converter's link
// takes its port straight from its own setting.
TEST_F(MuxerTest, ComPortsFollowTheOffsetSettingAndTheConverterPort) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> newComPort1;
        std::uint32_t comPort;
        std::uint32_t fireWire;
        std::array<int, 4> coms;  // of links 0, 8, 13, 14
        bool inverted;
    };
    // With offset 2, links 0, 8 and 13 move from 11, 3 and 8 to 13, 5 and 10, and link 14 is on 7
    // as set. A converter setting of 0 or 255 puts link 14 on port 1 with inverted RTS.
    const Case cases[] = {
        {"offset 2", 0, 2, 7, {13, 5, 10, 7}, false},
        {"first start: the offset is reset", std::nullopt, 2, 7, {11, 3, 8, 7}, false},
        {"converter on 0", 0, 0, 0, {11, 3, 8, 1}, true},
        {"converter on 255", 0, 0, 255, {11, 3, 8, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every start leaves NewComPort1 at 0, so it has to be deleted for the first-start case to
        // find it missing.
        user.DeleteValue(SuiteRegistryKey, "NewComPort1");
        if (c.newComPort1) user.WriteDword(SuiteRegistryKey, "NewComPort1", *c.newComPort1);
        user.WriteDword(SuiteRegistryKey, "ComPort", c.comPort);
        user.WriteDword(SuiteRegistryKey, FireWireUsbComPortValueName, c.fireWire);
        CConsoleMuxer& started = Start();
        EXPECT_EQ(started.GetComNumber(0), c.coms[0]);
        EXPECT_EQ(started.GetComNumber(8), c.coms[1]);
        EXPECT_EQ(started.GetComNumber(13), c.coms[2]);
        EXPECT_EQ(started.GetComNumber(14), c.coms[3]);
        EXPECT_EQ(started.GetLink(14)->m_bInvertRts, c.inverted);
        // Both the variable and the read's default are 99, so a value that was never written
        // cannot pass for 0.
        std::uint32_t stored = 99;
        user.ReadDword(SuiteRegistryKey, "NewComPort1", stored, 99);
        EXPECT_EQ(stored, 0u);
        user.ReadDword(SuiteRegistryKey, "ComPort", stored, 99);
        EXPECT_EQ(stored, c.newComPort1 ? c.comPort : 0u);
        // The start also stores a baud rate for each of these links under its number. The default
        // 0 makes a missing entry fail.
        user.ReadDword(SuiteRegistryKey, "BR:3", stored, 0);
        EXPECT_EQ(stored, 921600u);
        user.ReadDword(SuiteRegistryKey, "BR:14", stored, 0);
        EXPECT_EQ(stored, 19200u);
        muxer.reset();
    }
}

// Covers the scan from the line to the engine: addresses are asked for on each link, accepted
// replies go into the map, and the engine then reads the same entries with muxer commands.
TEST_F(MuxerTest, TheBootScanFindsEachLinksPanelsAndTheEngineReadsThemBack) {
    Simulate(2, {{{9, 7}}, {{10, 8}}, {{8, 12}}}, 1);
    PanelDouble& revAux = Simulate(3, {{{8, 0}, 0, 115200}});
    // The last panel is asked for as 0, 2 but replies as 1, 2, so neither address may end up in
    // the map.
    Simulate(4, {{{0, 1}, 1}, {{0, 3}, 2}, {{0, 0}}, {{0, 2}, 0, 0, {1, 2}}});
    Simulate(8, {{{8, 14}}});
    Start();

    EXPECT_EQ(map.GetPanelLink(9, 7), 2);
    EXPECT_EQ(map.GetPanelLink(10, 8), 2);
    EXPECT_EQ(map.GetPanelLink(8, 12), 2);
    EXPECT_EQ(map.GetPanelLink(8, 0), 3);
    EXPECT_EQ(map.GetPanelLink(0, 1), 4);
    EXPECT_EQ(map.GetPanelLink(0, 0), 4);
    EXPECT_EQ(map.GetPanelLink(8, 14), 8);
    // A panel that answers as another is not taken.
    EXPECT_EQ(map.GetPanelLink(0, 2), -1);
    EXPECT_EQ(map.GetPanelLink(1, 2), -1);
    EXPECT_TRUE(Logged("ERROR found panel Ch:1 Pan:EQ"));
    EXPECT_EQ(map.GetPollList(4).m_nMasterIndex, 0);
    EXPECT_EQ(map.GetFirstBoot(), 1);
    EXPECT_TRUE(Logged("First Boot TRUE"));
    EXPECT_TRUE(Logged("FOUND ID:Monitor P:Monitor M:0 P:|------- MBM:0 SBMB:||------"));
    std::uint32_t jog = 0;
    machine.ReadDword(SuiteRegistryKey, JogBoardPresentValueName, jog, 99);
    EXPECT_EQ(jog, 1u);
    // Link 3 tried 921600 first and stays at the rate its panel answered at.
    EXPECT_EQ(muxer->GetLink(3)->m_dwBaudRate, 115200u);
    EXPECT_EQ(revAux.Peer().state().settings.baudRate, 115200u);
    EXPECT_TRUE(IsConsoleBooted());

    const ConsoleMessage count = Ask(CConsoleMuxer::enCountPanels);
    EXPECT_EQ(count.Type(), ConsoleMessageType::MuxerCommand);
    EXPECT_EQ(count[4], 0);
    ASSERT_EQ(count[5], map.GetFoundPanelCount());
    for (int i = 0; i < count[5]; ++i) {
        const ConsoleMessage entry = Ask(CConsoleMuxer::enGetPanel, i);
        const PanelEntry expected = map.GetFoundPanel(i);
        // The answer carries the panel's eight reply bytes from byte 5 on, then the link number in
        // byte 13. Reply byte 1, the 0x66, is thus found at byte 6.
        EXPECT_EQ(ByteVector(entry.bytes().begin() + 5, entry.bytes().begin() + 13),
                  ByteVector(expected.reply.begin(), expected.reply.end()));
        EXPECT_EQ(entry[13], expected.link);
    }
    EXPECT_EQ(Ask(CConsoleMuxer::enFirstBoot)[5], 1);
    // An index beyond the list answers an empty entry and the muxer carries on.
    const ConsoleMessage beyond = Ask(CConsoleMuxer::enGetPanel, 300);
    EXPECT_EQ(ByteVector(beyond.bytes().begin() + 5, beyond.bytes().begin() + 17), ByteVector(12, 0));
    EXPECT_FALSE(muxer->IsShutDown());
    EXPECT_EQ(Ask(CConsoleMuxer::enCountPanels)[5], map.GetFoundPanelCount());
}

// The made-up panels need no double: the map is filled for link 4 although its port is blocked.
TEST_F(MuxerTest, APretendDeskFillsLinkFourWhenAskedFor) {
    struct Case {
        const char* name;
        std::uint32_t pretend;
        std::uint32_t production;
        int consoleType;
        bool converter;
        int panels;  // found in all
    };
    // The counts are totals over all links. Production testing adds the same 25 panels as a
    // pretend desk, but only if a converter answered; its own panel 0, 11 makes 26.
    const Case cases[] = {
        {"nothing attached, nothing asked", 0, 0, 0, false, 0},
        {"a pretend desk", 1, 0, 0, false, 25},
        {"the first console type's desk", 1, 0, 1, false, 20},
        {"production test beside a converter", 0, 1, 0, true, 26},
        {"production test without a converter", 0, 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map outlives each muxer, so without this the panels of one case would be counted
        // again in the next.
        map.Reset();
        user.WriteDword(SuiteRegistryKey, "PretendDesk", c.pretend);
        machine.WriteDword(SuiteRegistryKey, "FWProductionTesting", c.production);
        user.WriteDword(SuiteRegistryKey, ConsoleTypeSettingsValueName, static_cast<std::uint32_t>(c.consoleType));
        if (c.converter) Simulate(enCOMFW, {{{0, 11}}});
        Start();
        EXPECT_EQ(map.GetFoundPanelCount(), c.panels);
        if (c.panels > 0) {
            EXPECT_EQ(map.GetPanelLink(9, 7), 4);
            EXPECT_EQ(map.GetPanelLink(0, 0), 4);
            // The converter's panel sits on another link and is taken off: 26 found leave 25 for
            // link 4. The poll list holds no more than kMaxEntries, however many panels were
            // found.
            EXPECT_EQ(map.GetPollList(4).m_nCount, std::min(c.panels - (c.converter ? 1 : 0), PollList::kMaxEntries));
        }
        // The order matters: the muxer lets go of the ports, the doubles stop serving them, and
        // then the blocks are removed so that the next case can simulate the converter.
        muxer.reset();
        doubles.clear();
        UnblockPorts();
    }
}

TEST_F(MuxerTest, MessagesReachTheLinkOfTheirPanelAndNoOther) {
    Simulate(2, {{{9, 7}}, {{10, 8}}});
    Simulate(4, {{{0, 1}}, {{0, 0}}});
    // The routes are known before the start: finding the panels is the boot scan's test.
    for (const auto& [link, panel] : {std::pair{2, PanelAddress{9, 7}}, {2, PanelAddress{10, 8}},
                                      {4, PanelAddress{0, 1}}, {4, PanelAddress{0, 0}}}) {
        ASSERT_TRUE(map.AddFoundPanel(link, {8, 0x66, panel.id, panel.type, 0, 0x01, 0, 0x03}));
    }
    Start();
    struct Case {
        PanelAddress to;
        int link;  // -1: dropped
    };
    // Two panels on each of two links, visited in turn, so that a router which kept to the last
    // link would be caught. The remaining addresses were never found and have no route.
    const Case cases[] = {
        {{0, 1}, 4}, {{9, 7}, 2}, {{0, 0}, 4}, {{10, 8}, 2}, {{12, 0}, -1}, {{3, 15}, -1}, {{0, 5}, -1}, {{255, 255}, -1},
    };
    std::map<int, std::vector<ByteVector>> expected;
    for (std::uint8_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_TRUE(SendPanelLed(to, c.to.id, c.to.type, 40, i));
        // The case number is the last byte and makes each message distinct. The third case, for
        // panel 0, 0, must arrive on link 4 as 6, 3, 0, 0, 40, 2.
        if (c.link >= 0) expected[c.link].push_back({6, 0x03, c.to.id, c.to.type, 40, i});
    }
    for (const auto& [link, messages] : expected) {
        SCOPED_TRACE(link);
        std::vector<ByteVector> got;
        // The result is not checked, because the comparison below fails on a time-out and shows
        // which messages are missing. The list is rebuilt on each try, since the double returns
        // all its requests every time.
        eventually([&] {
            got.clear();
            for (const ConsoleMessage& m : NonPollRequests(link)) got.emplace_back(m.bytes().begin(), m.bytes().end());
            return got.size() >= messages.size();
        });
        EXPECT_EQ(got, messages);
    }
}

TEST_F(MuxerTest, ALinkThatCannotTakeMoreMakesTheConsoleSaturatedUntilItDoes) {
    Simulate(2, {{{10, 8}}});
    CConsoleMuxer& m = Start();
    EXPECT_FALSE(m.IsToConsoleSaturated());
    // The line's poll thread stands still: what the engine sends for its panel piles up.
    CSerialComms& link = *m.GetLink(2);
    ASSERT_TRUE(link.Stop());
    // Saturation means more than kMaxQueued messages, not exactly that many. The last pass still
    // sees an unsaturated console with kMaxQueued waiting, and its own message is the one that
    // crosses the limit.
    for (int i = 0; i <= CConsoleMuxer::kMaxQueued; ++i) {
        EXPECT_FALSE(m.IsToConsoleSaturated()) << i;
        ASSERT_TRUE(SendPanelLed(to, 10, 8, 40, static_cast<std::uint8_t>(i)));
        // Q2Con moves messages on its own thread. Waiting for each one keeps the next saturation
        // check tied to a known queue length.
        ASSERT_TRUE(testkit::eventually([&] { return link.GetSendQueue().GetCount() == i + 1; })) << i;
    }
    EXPECT_TRUE(m.IsToConsoleSaturated()) << "a queue above its limit";
    // One more is taken off the engine's link and waits for room.
    ASSERT_TRUE(SendPanelLed(to, 10, 8, 40, 0));
    EXPECT_TRUE(m.IsToConsoleSaturated());
    while (link.GetSendQueue().GetCount() > CConsoleMuxer::kMaxQueued - 10) link.GetSendQueue().RemoveHead();
    // Removing down to kMaxQueued - 10 makes room for the message Q2Con was holding, and the queue
    // stays below its limit even with that one added.
    EXPECT_TRUE(testkit::eventually([&] { return !m.IsToConsoleSaturated(); }));
}

// The engine's writes on its to-console queue while the only line that serves their panel takes
// nothing: its panel holds back its answer to a poll, so its link's thread waits on the line. The
// link's send queue fills, Q2Con waits for room there, and the engine's queue fills behind it: no
// write waits for any of it. What finds the queue full is dropped, counted and logged; the rest
// reaches the panel in the order written once the line goes on.
TEST_F(MuxerTest, TheEnginesWritesNeverWaitOnALineThatTakesNothingAndReachItInOrderOnceItDoes) {
    // The held poll waits for its answer, not for a time-out.
    user.WriteDword(SuiteRegistryKey, "ComPortTimeout", 600000);
    PanelDouble& line = Simulate(4, {{{0, 1}}});
    CToConsoleQueue& queue = to;
    CConsoleMuxer& m = Start();

    // The panel's script outlives the test's body: it shares the gate, which is opened however
    // the body ends.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = true;
        bool polled = false;
        // The flag changes under the mutex, so a waiter cannot test it and then miss the
        // notification. Calling this twice does no harm, which allows both the explicit release
        // and the one at scope end.
        void Release() {
            {
                std::lock_guard guard(mutex);
                held = false;
            }
            changed.notify_all();
        }
    };
    const auto gate = std::make_shared<Gate>();
    // Owns nothing: the deleter only opens the gate. It runs when the body is left, also by a
    // failed ASSERT, and so before TearDown, which would otherwise wait for a link thread that is
    // stuck behind the gate.
    const std::unique_ptr<Gate, void (*)(Gate*)> openAtEnd(gate.get(), [](Gate* g) { g->Release(); });
    // Set after Start, because the boot scan needs the earlier script to identify the panel.
    // Messages other than polls get no reply but are still recorded by the double.
    line.SetScript([gate](const ConsoleMessage& request) -> std::vector<ByteVector> {
        if (request.Type() != ConsoleMessageType::Poll) return {};
        std::unique_lock lock(gate->mutex);
        gate->polled = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return !gate->held; });
        return {{4, 0x65, 0, 1}};
    });
    line.Peer().setCts(true);
    {
        // Until the poll is held, the link could still send queued messages to the panel, and the
        // exact queue lengths expected below would not come about.
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, 10s, [&] { return gate->polled; }));
    }

    // A quarter of a 33.3 ms frame, at 30 frames a second.
    constexpr auto kQuarterFrame = std::chrono::microseconds(8333);
    std::chrono::nanoseconds longest{0};
    int written = 0;
    const auto write = [&](int count) {
        for (int i = 0; i < count; ++i, ++written) {
            const auto start = std::chrono::steady_clock::now();
            // The running number is split over two bytes so that order can be checked beyond 256
            // messages: number 300 is sent as 44, 1. The send reports success even for a message
            // the full queue drops, so the assertion holds for the last ten as well.
            ASSERT_TRUE(SendPanelLed(queue, 0, 1, static_cast<std::uint8_t>(written % 256), static_cast<std::uint8_t>(written / 256)));
            longest = std::max<std::chrono::nanoseconds>(longest, std::chrono::steady_clock::now() - start);
        }
    };
    // The link's send queue fills, and Q2Con takes one more to wait with it.
    write(CConsoleMuxer::kMaxQueued + 2);
    CSerialComms& link = *m.GetLink(4);
    // The kMaxQueued + 2 messages settle as kMaxQueued + 1 in the link's queue and one in Q2Con's
    // hands. The engine's queue has to be empty before the next burst, or the number dropped would
    // not be exactly ten.
    ASSERT_TRUE(eventually([&] {
        return link.GetSendQueue().GetCount() == CConsoleMuxer::kMaxQueued + 1 && queue.GetCount() == 0 &&
               m.IsToConsoleSaturated();
    }));
    // Then the engine's queue fills, and ten more find it full.
    write(CToConsoleQueue::kSlots + 10);
    EXPECT_LT(longest, kQuarterFrame) << "the longest write, in ns: " << longest.count();
    EXPECT_EQ(queue.GetCount(), CToConsoleQueue::kSlots);
    EXPECT_EQ(queue.GetDropped(), 10u);
    EXPECT_TRUE(m.IsToConsoleSaturated());

    gate->Release();
    std::vector<ByteVector> expected;
    // The queue refuses newcomers and keeps what it holds, so the ten lost messages are the last
    // ten written and the rest must arrive without a gap.
    for (int i = 0; i < written - 10; ++i)
        expected.push_back({6, 0x03, 0, 1, static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256)});
    std::vector<ByteVector> got;
    EXPECT_TRUE(eventually([&] {
        got.clear();
        for (const ConsoleMessage& request : NonPollRequests(4)) got.emplace_back(request.bytes().begin(), request.bytes().end());
        return got.size() >= expected.size();
    }, 60s));
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(eventually([&] { return Logged("10 messages for the panels were dropped"); }));
    EXPECT_TRUE(eventually([&] { return !m.IsToConsoleSaturated(); }));
}

// A polled panel can send data before its end of stream. Only the data goes on to the engine,
// while polls left unanswered count as failures of the link.
TEST_F(MuxerTest, PanelDataReachesTheEngineAndFailuresAreCountedPerLink) {
    PanelDouble& line = Simulate(4, {{{0, 1}}});
    Start();
    std::atomic<bool> silent{false};
    line.SetScript([&](const ConsoleMessage& request) -> std::vector<ByteVector> {
        if (request.Type() != ConsoleMessageType::Poll || silent) return {};
        return {{6, 0x67, 0, 1, 12, 1}, {4, 0x65, 0, 1}};
    });
    line.Peer().setCts(true);
    ConsoleMessage data;
    ASSERT_TRUE(ReadMessage(from, data));
    EXPECT_EQ(ByteVector(data.bytes().begin(), data.bytes().end()), (ByteVector{6, 0x67, 0, 1, 12, 1}));

    silent = true;
    CSerialComms* link = muxer->GetLink(4);
    // Messages already handed over come first; the statistics follow them.
    eventually([&] {
        ConsoleMessage m;
        if (from.BytesAvailable() > 0) ReadMessage(from, m);
        return link->m_nFailures[1] >= 2;
    });
    // Ends the polling so that no new data arrives. Ask takes the next message for its answer, so
    // the engine's channel has to be empty by then.
    line.Peer().setCts(false);
    // Whatever the link handed over is on the engine's channel once Con2Q waits for more.
    testkit::waitUntilThreadsBlocked("Con2Q");
    while (from.BytesAvailable() > 0) ReadMessage(from, data);

    const int failures = link->m_nFailures[1];
    ASSERT_GE(failures, 2);
    const ConsoleMessage stats = Ask(CConsoleMuxer::enLinkStatistics, 4);
    ASSERT_EQ(stats.size(), 64u);
    EXPECT_EQ(stats[1], 0x76);
    EXPECT_EQ(stats[2], 4);
    EXPECT_EQ(stats[4], 7);
    // The counters are 16 bits each, low byte first, starting at byte 5. Counter 1, which the loop
    // above watched, is in bytes 7 and 8; counter 0 in bytes 5 and 6 stays 0.
    EXPECT_GE(stats[7] | stats[8] << 8, 2);
    EXPECT_EQ(stats[5] | stats[6] << 8, 0);
}

TEST_F(MuxerTest, PausingStopsThePollingButNotTheMessagesAndTimingReachesEveryLink) {
    Simulate(2, {{{9, 7}}});
    PanelDouble& line = Simulate(4, {{{0, 1}}});
    Start();
    CSerialComms* channel = muxer->GetLink(4);
    CSerialComms* monitor = muxer->GetLink(2);
    // The flag is set by the link's own thread, which notices a pause or resume some time after
    // Q2Con has taken the command.
    const auto running = [](CSerialComms* link, bool on) {
        return eventually([&] { return link->m_bRunning == on; });
    };
    ASSERT_TRUE(running(channel, true));

    Ask(CConsoleMuxer::enCountPanels);  // the pause below is taken once Q2Con answers again
    SendMuxerCommand(to, CConsoleMuxer::enPausePolling, nullptr);
    Ask(CConsoleMuxer::enCountPanels);
    // Each link's thread follows the pause within a pass of its own.
    EXPECT_TRUE(running(channel, false));
    EXPECT_TRUE(running(monitor, false));
    // Counted before the message goes: its request may reach the panel before the wait starts.
    const std::size_t before = line.Requests().size();
    // While paused, a link still sends what is queued for its panels, so this one request has to
    // arrive without any polls.
    SendPanelLed(to, 0, 1, 1, 1);
    EXPECT_TRUE(line.WaitForRequests(before + 1));

    SendMuxerCommand(to, CConsoleMuxer::enResumePolling, nullptr);
    Ask(CConsoleMuxer::enCountPanels);
    EXPECT_TRUE(running(channel, true));

    // Addressed to 255, 255 and not to a panel, this message goes to every link. The single gap
    // value sets both the message gap and the poll gap.
    ConsoleMessage timing(ConsoleMessageType::LinkTiming, 255, 255);
    timing.AppendInt32(40);    // RTS delay
    timing.AppendInt32(300);   // time-out
    timing.AppendInt32(2);     // message gap
    timing.AppendInt32(64);    // block size
    SendMessage(to, timing);
    Ask(CConsoleMuxer::enCountPanels);
    EXPECT_EQ(channel->m_dwRtsDelay, 40);
    EXPECT_EQ(channel->m_dwMessageGap, 2u);
    EXPECT_EQ(channel->m_dwPollGap, 2u);
    EXPECT_EQ(channel->m_dwBlockSize, 64u);
    EXPECT_EQ(channel->GetTimeout(), 300u);
    EXPECT_EQ(monitor->m_dwRtsDelay, 100);  // a 115200-baud link takes its own timing
    EXPECT_EQ(monitor->m_dwMessageGap, 20u);
    EXPECT_EQ(monitor->m_dwBlockSize, 1u);
    EXPECT_EQ(monitor->GetTimeout(), 300u);
}

// The timing values come from the engineer's signed edits: a negative gap is no gap (a wait of
// 2^32 - n milliseconds would stop the link's polling and the firmware exchanges for good).
TEST_F(MuxerTest, ANegativeMessageGapInTheTimingMessageIsNoGap) {
    Simulate(4, {{{0, 1}}});
    Start();
    CSerialComms* channel = muxer->GetLink(4);
    ConsoleMessage timing(ConsoleMessageType::LinkTiming, 255, 255);
    timing.AppendInt32(-40);  // RTS delay
    timing.AppendInt32(300);  // time-out
    timing.AppendInt32(-1);   // message gap
    timing.AppendInt32(64);   // block size
    SendMessage(to, timing);
    Ask(CConsoleMuxer::enCountPanels);
    EXPECT_EQ(channel->m_dwMessageGap, 0u);
    EXPECT_EQ(channel->m_dwPollGap, 0u);
    // The bad gap does not void the message: the block size that follows it is still applied.
    EXPECT_EQ(channel->m_dwBlockSize, 64u);
}

TEST_F(MuxerTest, AFirmwareExchangeCollectsOneReplyPerAddressedDevice) {
    PanelDouble& line = Simulate(4, {{{0, 1}}});
    Start();
    // With polling paused, the double's request count holds nothing but the firmware messages of
    // each case.
    SendMuxerCommand(to, CConsoleMuxer::enPausePolling, nullptr);
    Ask(CConsoleMuxer::enCountPanels);  // the pause is taken once Q2Con answers again
    // One reply from each device the mask names (one for no mask at all).
    line.SetScript([](const ConsoleMessage& request) -> std::vector<ByteVector> {
        if (request.Type() != ConsoleMessageType::FirmwareStart) return {};
        std::vector<ByteVector> replies;
        // The mask 0x05 has two bits set and gives two replies. An empty mask has none, and the
        // lower bound of 1 still gives one.
        for (int device = 0; device < std::max(1, std::popcount(request[7])); ++device) {
            replies.push_back({9, 0x6A, 0, 1, static_cast<std::uint8_t>(device), 1, 2, 3, 4});
        }
        return replies;
    });
    struct Case {
        const char* name;
        std::uint8_t command2;
        std::uint8_t mask;
        std::size_t sent;
        int replies;
    };
    // The muxer has to wait for as many replies as the mask has bits, at least one. In the last
    // case 0x5B is the character '[', so nothing goes out and no reply is waited for.
    const Case cases[] = {
        {"two devices", 0x00, 0x05, 1, 2},
        {"no mask waits for one", 0x00, 0x00, 1, 1},
        {"a '[' byte is not sent", 0x5B, 0x01, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line.ClearRequests();
        SendFirmwareStart(to, 0, 1, 0xAA, c.command2, 2, c.mask);
        std::vector<ConsoleMessage> replies;
        for (int i = 0; i < c.replies; ++i) {
            ConsoleMessage reply;
            ASSERT_TRUE(ReadMessage(from, reply));
            replies.push_back(reply);
        }
        // A surplus reply would be queued ahead of this answer and be read in its place, so the
        // type check also proves that the number of replies was right.
        const ConsoleMessage after = Ask(CConsoleMuxer::enCountPanels);
        EXPECT_EQ(after.Type(), ConsoleMessageType::MuxerCommand);  // nothing more came
        for (const ConsoleMessage& reply : replies) {
            EXPECT_EQ(reply.size(), 9u);
            EXPECT_EQ(reply.Type(), 0x6A);
        }
        EXPECT_EQ(line.Requests().size(), c.sent);
    }
}

// A firmware data message goes out as long as its byte 0 says; one that says more than it
// holds (more than a message can hold, too) is refused alone: the muxer and its links go on.
TEST_F(MuxerTest, AFirmwareDataMessageLongerThanItsBytesIsRefusedAlone) {
    PanelDouble& line = Simulate(4, {{{0, 1}}});
    Start();
    SendMuxerCommand(to, CConsoleMuxer::enPausePolling, nullptr);
    Ask(CConsoleMuxer::enCountPanels);
    line.ClearRequests();
    // The message holds 20 bytes. 21 is just one too many, and 80 also exceeds the 64 bytes of the
    // largest message used here.
    for (const std::uint8_t says : {std::uint8_t{21}, std::uint8_t{80}}) {
        SCOPED_TRACE(int(says));
        ByteVector message = {says, ConsoleMessageType::FirmwareData, 0, 1, 0x10, 0x00, 0, 0x01};
        message.resize(20, 0x33);
        // The true size is passed separately, so the queue takes all 20 bytes and the false length
        // in byte 0 is first met by the muxer.
        ASSERT_TRUE(SendMessage(to, message.data(), static_cast<int>(message.size())));
        EXPECT_EQ(Ask(CConsoleMuxer::enCountPanels).Type(), ConsoleMessageType::MuxerCommand);
        EXPECT_FALSE(muxer->IsShutDown());
    }
    // Both commands sent after the bad messages were answered, so the muxer had already dealt with
    // them and an empty list is final.
    EXPECT_TRUE(line.Requests().empty());
    EXPECT_TRUE(Logged("A firmware data message of 20 bytes says it holds 80: not sent"));
}

TEST_F(MuxerTest, ALostEngineLinkShutsTheMuxerDownOnce) {
    Simulate(4, {{{0, 1}}});
    Start();
    CSerialComms* link = muxer->GetLink(4);
    ASSERT_NE(link, nullptr);
    to.Close();
    // The quit is posted at the end of the shutdown, so the checks that follow need no waiting of
    // their own. The links are gone by then, and the pointer fetched above must not be used.
    EXPECT_TRUE(eventually([&] { return host.quits > 0; }));
    EXPECT_EQ(host.quits, 1);
    EXPECT_TRUE(muxer->IsShutDown());
    EXPECT_EQ(muxer->GetLink(4), nullptr);
    EXPECT_TRUE(Logged("Catch ThreadQToConsole"));
    // Shutdown may be called again, and the destructor runs after it; neither may post a second
    // quit.
    muxer->Shutdown();
    muxer.reset();
    EXPECT_EQ(host.quits, 1);
}

// Null queues make the muxer look for its engine over the network. It retries until the start wait
// is used up, or gives up at once when the host wants to stop.
TEST_F(MuxerTest, ARemoteEngineThatNeverAnswersIsGivenUpAfterTheStartWaitOrWhenTheProgramStops) {
    struct Case {
        bool stopping;
        const char* logged;
        std::uint64_t minClockMs;
        std::uint64_t maxClockMs;
    };
    const Case cases[] = {
        {false, "could not be reached", CConsoleMuxer::kStartWaitMs - CConsoleMuxer::kAttachRetryMs,
         CConsoleMuxer::kStartWaitMs},
        {true, "the program is stopping", 0, 0},
    };
    BlockOtherPorts();
    for (const Case& c : cases) {
        // The clock is simulated, so the full start wait passes without real delay and can be
        // measured. Giving up may come up to one retry interval early, as a further try would end
        // past the limit.
        testkit::ManualTime time;
        host.ended.reset();
        host.stopping = c.stopping;
        // Nothing listens on the engine's port of this suite.
        EXPECT_THROW(CConsoleMuxer(&host, &map, nullptr, nullptr), std::runtime_error) << c.logged;
        EXPECT_EQ(host.ended, -1) << c.logged;
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        EXPECT_GE(time.now(), c.minClockMs) << c.logged;
        EXPECT_LE(time.now(), c.maxClockMs) << c.logged;
    }
}

TEST_F(MuxerTest, WithoutEngineLinksTheMuxerServesARemoteEngineThatReleasesItsStart) {
    PanelDouble& line = Simulate(4, {{{0, 1}}, {{0, 0}}});
    BlockOtherPorts();
    platform::TcpServer engine;
    // The engine has to listen before the muxer is built, since the muxer is the side that
    // connects.
    ASSERT_EQ(engine.listen(CConsoleMuxer::kRemoteEnginePort), platform::TcpServer::ListenStatus::Listening);
    std::atomic<bool> constructed{false};
    // The constructor does not return until the engine sends enStartQueue, so it runs on its own
    // thread while the test thread plays the engine.
    std::thread builder([&] {
        muxer = std::make_unique<CConsoleMuxer>(&host, &map, nullptr, nullptr);
        constructed = true;
    });
    platform::TcpServer::AcceptResult accepted = engine.accept(10s);
    ASSERT_EQ(accepted.status, platform::TcpServer::AcceptStatus::Accepted);
    platform::TcpSocket& socket = *accepted.socket;
    const auto send = [&](ConsoleMessage message) {
        // On the network each message follows one byte with its size, which does not count itself:
        // a 64-byte command takes 65 bytes.
        ByteVector wire{static_cast<std::uint8_t>(message.size())};
        wire.insert(wire.end(), message.bytes().begin(), message.bytes().end());
        ASSERT_EQ(socket.write(wire, 10s).status, platform::TcpSocket::Status::Ok);
    };
    const auto receive = [&] {
        std::uint8_t length = 0;
        EXPECT_EQ(socket.readExact({&length, 1}, 10s).status, platform::TcpSocket::Status::Ok);
        ByteVector bytes(length);
        EXPECT_EQ(socket.readExact(bytes, 10s).status, platform::TcpSocket::Status::Ok);
        return ConsoleMessage::FromBytes(bytes);
    };
    // The network counterpart of Ask, with a one-byte argument. The command is padded with resize
    // to the 64 bytes of a full block.
    const auto ask = [&](std::uint8_t subCommand, std::uint8_t argument) {
        ConsoleMessage request(ConsoleMessageType::MuxerCommand, 255, 255);
        request.Append(subCommand);
        request.Append(argument);
        request.resize(64);
        send(request);
        return receive();
    };
    // Questions about the panels are answered while the constructor is still waiting, so the
    // engine can read the whole list before it lets the muxer start.
    const int count = ask(CConsoleMuxer::enCountPanels, 0)[5];
    ASSERT_EQ(count, 2);
    const ConsoleMessage first = ask(CConsoleMuxer::enGetPanel, 0);
    EXPECT_EQ(first[6], 0x66);
    EXPECT_EQ(first[8], 1);   // Channel/BP
    EXPECT_EQ(first[13], 4);  // on link 4
    EXPECT_EQ(ask(CConsoleMuxer::enFirstBoot, 0)[5], 0);
    EXPECT_FALSE(constructed);  // still waiting for the engine's go
    ConsoleMessage start(ConsoleMessageType::MuxerCommand, 255, 255);
    start.Append(CConsoleMuxer::enStartQueue);
    start.resize(64);
    send(start);
    // After the join, the muxer pointer and the recorded titles can be read without a lock.
    builder.join();
    EXPECT_EQ(host.titles, (std::vector<std::string>{"Attaching to PC....", "Attached to XP...."}));

    ConsoleMessage lamp(ConsoleMessageType::Lamp, 0, 0);
    lamp.Append(3);
    lamp.Append(1);
    send(lamp);
    eventually([&] { return !NonPollRequests(4).empty(); });
    ASSERT_EQ(NonPollRequests(4).size(), 1u);
    EXPECT_EQ(NonPollRequests(4)[0].Type(), ConsoleMessageType::Lamp);

    // The panels' data goes straight onto the network link.
    line.SetScript([](const ConsoleMessage& request) -> std::vector<ByteVector> {
        if (request.Type() != ConsoleMessageType::Poll) return {};
        return {{6, 0x67, request.Id(), request.PanelTypeCode(), 9, 1}, {4, 0x65, request.Id(), request.PanelTypeCode()}};
    });
    line.Peer().setCts(true);
    const ConsoleMessage data = receive();
    EXPECT_EQ(data.Type(), 0x67);
    EXPECT_EQ(data[4], 9);
    line.Peer().setCts(false);
    // One quit is expected over the muxer's whole life, its destruction included.
    muxer.reset();
    EXPECT_EQ(host.quits, 1);
}
