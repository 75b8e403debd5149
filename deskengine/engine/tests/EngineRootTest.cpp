// The engine root and the engine's start: the embedded console host's configuration, the
// settings read on the way, and the limits on every wait for the host.

#include "deskengine/engine/EngineRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "common/base/StringConversions.h"
#include "common/devices/SocketComms.h"
#include "common/wire/StoreMessage.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/base/ProcessControl.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/PeerFrom.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::EventLogCapture;
using testkit::ManualTime;
using testkit::ScopedSuite;

// The code is little-endian in the first two bytes: bytes 9 and 1 give 9 + 256 = 265. A record
// shorter than two bytes makes at() throw, which fails the test instead of reading past the end.
std::uint16_t Code(const std::vector<std::uint8_t>& record) {
    return static_cast<std::uint16_t>(record.at(0) | record.at(1) << 8);
}

// The host link's requests as (sub-command, argument).
std::vector<std::pair<int, int>> Requests(const EmbeddedHostDouble& host) {
    // Keeps the order in which the host received the messages, so a test can compare the whole
    // sequence and not only which requests were made.
    std::vector<std::pair<int, int>> requests;
    for (const auto& message : host.consoleMessages()) {
        // Byte 8 is the last one read below, so a shorter message is skipped before it is indexed,
        // as is a message of another type.
        if (message.size() < 9 || message[1] != EmbeddedHostDouble::kRequestType) continue;
        // The argument is little-endian in bytes 5 to 8: 2, 0, 0, 0 gives 2.
        requests.emplace_back(message[4], message[5] | message[6] << 8 | message[7] << 16 | message[8] << 24);
    }
    return requests;
}

// Runs one start to the main loop, then checks what it left in four places: the panel map, the
// host's records and requests, the companion calls and the watched window. The inner scope
// destroys the root and then the host, so the thread count can be compared afterwards.
TEST(EngineRootTest, EmbeddedHostModeReachesTheMainLoopWithTheHostsPanels) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    // The settings store's writer and the event log's thread are the process's, not the engine's:
    // they run before the count.
    platform::RegistryStore::instance();
    platform::EventLog("ThreadCount").information("threads are counted from here");
    // The companion recorder and the window already exist here, so threads of theirs are in this
    // number and don't count as leaked at the end.
    const std::size_t threadsBefore = ThreadCount();
    EXPECT_EQ(GetCurrentMixSetupPath(), "");
    {
        // Two panels share id 0 and differ only in type, so the lookups below pass only if the map
        // keys on id and type together. The host is declared before the root and so outlives it.
        EmbeddedHostDouble host({.panels = {{.id = 0, .type = 0, .link = 0},
                                            {.id = 0, .type = 1, .link = 0},
                                            {.id = 9, .type = 7, .link = 12}},
                                 .firstBoot = true});
        CEngineRoot root(0);
        EXPECT_EQ(root.m_pToConsoleLink, nullptr);
        EXPECT_EQ(root.m_pFromConsoleLink, nullptr);
        // The path was empty before the root was built and is checked straight after its
        // constructor, without waiting: the constructor itself must set it.
        EXPECT_EQ(GetCurrentMixSetupPath(), DefaultMixSetupPath);
        // The constructor returns before the engine thread need have reached its loop, so both
        // conditions are polled. The assertion leaves the test on a timeout, before the map and
        // the records are read.
        ASSERT_TRUE(eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }, 30s));

        const CConsolePanelMap& map = *root.m_pPanelMap;
        EXPECT_EQ(map.GetFoundPanelCount(), 3);
        EXPECT_EQ(map.GetPanelLink(0, 0), 0);
        EXPECT_EQ(map.GetPanelLink(0, 1), 0);
        EXPECT_EQ(map.GetPanelLink(9, 7), 12);
        EXPECT_EQ(map.GetFirstBoot(), 1);

        const auto records = host.records();
        // Asserted, since both records are indexed below.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].size(), 108u);
        EXPECT_EQ(Code(records[0]), 9);
        EXPECT_NE(records[0][8], 0) << "the computer's name follows the code";
        EXPECT_EQ(Code(records[1]), 265);
        EXPECT_EQ(std::vector<std::uint8_t>(records[1].begin() + 4, records[1].begin() + 8),
                  std::vector<std::uint8_t>(4, 0xFF));
        // Discovery, then the desk reset's switch of bootloading off.
        const std::vector<std::pair<int, int>> expected{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {5, 0}, {2, 0}, {3, 0}};
        // The comparison is exact in order and number. Sub-command 1 goes out with the arguments
        // 0, 1 and 2, against the three panels given to the host above.
        EXPECT_EQ(Requests(host), expected);

        // The order matters as much as the calls: each companion is killed before it is started or
        // restarted, and the kills of the first five come once more, spread among the starts. A
        // reordered shutdown or start fails here.
        EXPECT_EQ(companions.Calls(),
                  (std::vector<std::string>{"kill HuiLink", "kill LogicLink", "kill NuendoLink", "kill PreampHuiLink",
                                            "kill PreampLink", "kill HuiLink", "kill LogicLink", "kill NuendoLink",
                                            "restart C:\\Korvane\\HuiLink", "kill PreampHuiLink", "kill PreampLink",
                                            "start C:\\Korvane\\PreampLink", "start C:\\Korvane\\PreampHuiLink"}));
        // The message number is held in the engine settings and not in a constant, so it is read
        // at run time, after the start.
        const std::uint32_t update = GetEngineSettings().nAssignDlgUpdate.load();
        EXPECT_TRUE(window.WaitFor([&](const auto& m) { return m.message == update && m.wParam == 1045; }, 1, 10s))
            << "the front panel is told the engine has started";
    }
    // Root and host are both gone here. A thread that is left running keeps the count above the
    // earlier number until the ten seconds run out.
    EXPECT_TRUE(eventually([&] { return ThreadCount() == threadsBefore; }, 10s))
        << "every thread of the root and the engine is joined: " << ThreadCount() << " of " << threadsBefore;
}

// A "Last Store" that names a file outside the suite root (a Linux path elsewhere) is the
// start-up's store: the engine refuses it with a word to the screen, takes the default store and
// runs on; the setting stays for the operator to mend.
TEST(EngineRootTest, AStartUpStoreOutsideTheRootIsRefusedAndTheEngineRunsOnTheDefault) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EventLogCapture log;
    auto stored = MixSetupRecord::CreateNew();
    stored->commandsBlock.bytes[CStripState::kAsWasByte] = 2;  // the last store at a first boot
    // A marker value: finding 222 in the live mix later proves that this file was loaded, and not
    // merely that some default mix is in place.
    stored->mixValues[2][0][0] = 222;
    std::filesystem::create_directories(platform::SuiteRoot::mapPath(DefaultMixSetupPath).parent_path());
    ASSERT_TRUE(MixSetupFile::Write(DefaultMixSetupPath, *stored));
    const std::string outside = "/outside-the-suite-root/Last.rcl";
    // The setting and the default store's file must both be in place before the root is built,
    // because the start reads them.
    CCurrentUserRegistryObject().WriteString(SuiteRegistryKey, LastStoreValueName, outside);
    CSocketComms screen;
    // The screen listens before the engine starts, so that the start's first status finds a
    // listener.
    ASSERT_TRUE(screen.StartServer(CMainAss::kScreenPort));
    EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 0}}, .firstBoot = true});
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }, 30s));
    EXPECT_FALSE(root.GetEngineFailure());

    std::vector<StoreMessage> statuses;
    // Each poll empties the queue until a packet of length zero says that nothing is waiting. The
    // statuses gather outside the lambda, so they add up over several polls; packets that don't
    // decode as store messages are dropped.
    ASSERT_TRUE(eventually([&] {
        for (;;) {
            const auto packet = screen.TakePacket(true);
            if (packet->GetLength() == 0) break;
            if (const auto store = StoreMessage::decode(packet->Bytes()); store.ok()) statuses.push_back(store.value());
        }
        return statuses.size() >= 3;
    }, 10s));
    // The wait ends at three or more; this turns down a surplus status that came in the same
    // sweep, and guards the indexing below.
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0].action, 4) << "the engine loads on its own";
    EXPECT_EQ(WideToAnsi(statuses[0].path), outside);
    EXPECT_EQ(statuses[1].action, StoreMessage::kRefused);
    EXPECT_EQ(WideToAnsi(statuses[1].path), "the name lies outside the suite's folders");
    EXPECT_EQ(statuses[2].action, 3) << "the start-up ends on the default store";
    EXPECT_TRUE(log.contains("The store " + outside + " was not loaded: the name lies outside the suite's folders"));
    {
        // The engine thread is running, so its parts are read under the engine lock, and the
        // braces let go of the lock again before the test goes on.
        auto lock = root.m_pEngine->LockEngine();
        EXPECT_EQ(root.m_pEngine->GetParts()->MixSetup().mixValues[2][0][0], 222) << "the default store's mix is the live one";
    }
    std::string last;
    CCurrentUserRegistryObject().ReadString(SuiteRegistryKey, LastStoreValueName, last, "");
    EXPECT_EQ(last, outside) << "nothing of the operator's setting is lost";
}

// The engine's start sequence meets an error on its own thread (here the event log, which fails
// as the start announces the main loop): the thread ends there, and the root has the program end
// with the error instead of living on without an engine or a heartbeat.
TEST(EngineRootTest, AnEngineThatStopsOnAnErrorInItsStartAsksTheProgramToEndAndSaysWhy) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    // The sink can be called from more than one thread, so the list of errors is guarded.
    std::mutex mutex;
    std::vector<std::string> errors;
    platform::EventLog::installSink([&](std::string_view, platform::EventLog::Type type, std::string_view text) {
        // The throw happens on the thread that logs the text, which is how the error gets into the
        // engine's own start. It depends on this exact text: if the engine words it differently,
        // nothing is thrown and the wait for the failure times out.
        if (text == "Entering Main Loop") throw std::runtime_error("the event log cannot be written");
        std::lock_guard lock(mutex);
        if (type == platform::EventLog::Type::Error) errors.emplace_back(text);
    });
    {
        EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 0}}});
        CEngineRoot root(0);
        // The failure is set on the engine's thread, so it is polled for; the assertion also
        // guards the dereference of the optional on the next line.
        ASSERT_TRUE(eventually([&] { return root.GetEngineFailure().has_value(); }, 30s));
        EXPECT_EQ(*root.GetEngineFailure(), "the event log cannot be written");
        EXPECT_FALSE(root.IsBooted());
        EXPECT_FALSE(root.m_pEngine->IsInMainLoop());
        EXPECT_EQ(root.m_pEngine->GetLoopPassCount(), 0u) << "no loop was made: no passes";
        EXPECT_EQ(root.m_pEngine->GetWorkPassCount(), 0u);
        EXPECT_FALSE(root.m_pEngine->IsWaitingForInput());
        EXPECT_TRUE(window.WaitFor([](const auto& m) { return m.message == 0x0012; }, 1, 10s))
            << "WM_QUIT to the main window: the program's run ends";
    }
    // The sink refers to the local mutex and list, so it is replaced before they go out of scope,
    // and after the root that logs through it has gone.
    platform::EventLog::installSink({});
    std::lock_guard lock(mutex);
    // Exactly one error is expected, with the exception's own text set between the engine's words.
    EXPECT_EQ(errors, (std::vector<std::string>{"The engine stopped: the event log cannot be written; DeskEngine ends"}));
}

// One row of the table: what the registry and the disk hold before the start, then what must be
// found after it. An empty optional means that the value is not written at all, which is a
// different case from a stored 0.
struct SettingsCase {
    const char* name;
    std::optional<std::uint32_t> newComputer;
    std::optional<std::uint32_t> tcDebug;
    std::optional<std::uint32_t> forceDlg;
    std::optional<std::uint32_t> automationType;
    bool automationInstalled;
    // What the start leaves.
    std::uint32_t expectNewComputer;
    // Checked twice: as the number in the registry, and as the live flag, which must be set when
    // this isn't 0.
    std::uint32_t expectStoredTcDebug;
    std::int32_t expectForceDlg;
    bool expectAutomationLink;
    bool expectAutomationDisabled;
    // Can differ from the type put in: a 1 without the program comes back as 0, while a 2 with the
    // program stays 2.
    std::uint32_t expectStoredAutomationType;
};

class EngineSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// Prepares the registry and the disk from the row, builds the root, then compares the live
// settings, the registry and the engine's parts with the row. All the preparation has to come
// before the root, whose start reads it.
TEST_P(EngineSettingsTest, StartReadsAndCorrectsTheSettings) {
    const SettingsCase& c = GetParam();
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(c.newComputer);
    CCurrentUserRegistryObject user;
    if (c.tcDebug) user.WriteDword(SuiteRegistryKey, TcDebugValueName, *c.tcDebug);
    if (c.forceDlg) user.WriteDword(SuiteRegistryKey, ForceDlgValueName, *c.forceDlg);
    if (c.automationType) user.WriteDword(SuiteRegistryKey, "AutomationType", *c.automationType);
    if (c.automationInstalled) {
        const auto program = platform::SuiteRoot::mapPath(GetLegacyAutomationProgram());
        std::filesystem::create_directories(program.parent_path());
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before the engine starts.
        std::ofstream(program) << "installed";
    }
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({});
    CEngineRoot root(0);

    const EngineSettings& settings = GetEngineSettings();
    EXPECT_EQ(settings.nNewComputer.load(), c.expectNewComputer);
    EXPECT_EQ(settings.nForceDlg.load(), c.expectForceDlg);
    EXPECT_EQ(settings.bTcDebug.load(), c.expectStoredTcDebug != 0);
    // No row expects 99, so a value that was never written back can't pass as a match.
    std::uint32_t stored = 99;
    EXPECT_TRUE(user.ReadDword(SuiteRegistryKey, TcDebugValueName, stored, 99)) << "written back at the first start";
    EXPECT_EQ(stored, c.expectStoredTcDebug);
    EXPECT_EQ(root.m_pEngine->IsAutomationLink(), c.expectAutomationLink);
    // The parts are given the settings the start decided.
    ASSERT_TRUE(eventually([&] {
        // The lock is taken anew for each poll and released between them, which leaves the
        // engine's thread room to make its parts.
        auto lock = root.m_pEngine->LockEngine();
        return root.m_pEngine->GetParts() != nullptr;
    }, 30s));
    {
        auto lock = root.m_pEngine->LockEngine();
        EXPECT_EQ(root.m_pEngine->GetParts()->State().settings.automationDisabled, c.expectAutomationDisabled);
    }
    EXPECT_TRUE(user.ReadDword(SuiteRegistryKey, "AutomationType", stored, 99));
    EXPECT_EQ(stored, c.expectStoredAutomationType);
}

// Values follow the field order of SettingsCase: five inputs, then six results. In
// TypeOneWithoutProgram the stored type 1 falls to 0 and automation isn't marked disabled; with
// the program installed, types 2 and 0 stay as they are and it is marked disabled. The lambda
// turns the row's name into part of the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSettingsTest,
    ::testing::Values(
        SettingsCase{"Absent", {}, {}, {}, {}, false, 1, 0, 1, false, false, 0},
        SettingsCase{"NewComputerFive", 5, 1, 0, 1, false, 5, 1, 0, false, false, 0},
        SettingsCase{"InstalledButTypeTwo", 0, {}, {}, 2, true, 0, 0, 1, false, true, 2},
        SettingsCase{"InstalledButTypeZero", 0, {}, {}, 0, true, 0, 0, 1, false, true, 0},
        SettingsCase{"TypeOneWithoutProgram", 0, {}, {}, 1, false, 0, 0, 1, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineRootTest, APeerAtAnotherAddressThanTheHostsIsNeverTakenForTheConsole) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EventLogCapture log;
    EmbeddedHostDouble host({.panels = {{.id = 2, .type = 1, .link = 3}}, .holdAttach = true});
    // The root's constructor doesn't return until the host attaches, and the host is holding back,
    // so it runs on a thread of its own while the test plays the stranger.
    testkit::CallOnThread<std::unique_ptr<CEngineRoot>> starting([] { return std::make_unique<CEngineRoot>(0); });

    // The stranger reaches the host's port first; the engine closes it and keeps waiting.
    const auto engine = platform::SocketAddress::loopback(platform::SuiteRoot::port(CMainAss::kHostServerPort));
    std::optional<testkit::PeerFrom> stranger;
    // The connection fails with an exception until the engine listens. The optional then stays
    // empty and the next poll tries again.
    ASSERT_TRUE(eventually([&] {
        try {
            stranger.emplace(testkit::PeerFrom::kStranger, engine);
            return true;
        } catch (const std::runtime_error&) {
            return false;  // not listening yet
        }
    }, 30s));
    EXPECT_TRUE(stranger->closedByServer(20s));
    EXPECT_TRUE(eventually([&] { return log.contains("Refused a connection from 127.0.0.2"); }));

    // The real host is let in only after the checks on the stranger, so the stranger really was
    // first at the port.
    host.releaseAttach();
    const std::unique_ptr<CEngineRoot> root = starting.result(60s);
    ASSERT_TRUE(eventually([&] { return root->IsBooted(); }, 30s));
    EXPECT_EQ(root->m_pPanelMap->GetFoundPanelCount(), 1) << "the host at its own address is the console";
    EXPECT_EQ(root->m_pPanelMap->GetPanelLink(2, 1), 3);
}

// Moves a manual clock in the background, so the full wait for the host passes without taking that
// long in real time. No host double exists here, so nothing answers.
TEST(EngineRootTest, HostThatNeverAnswersEndsTheStartWithExitCodeMinusThree) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    ManualTime time(1'000'000);
    {
        // Declared after the clock, so it is stopped and joined before the clock it moves is
        // destroyed.
        const std::jthread moving = time.moveInBackground(2000ms);
        try {
            CEngineRoot root(0);
            ADD_FAILURE() << "the start went on without a host";
        } catch (const EngineStartError& error) {
            EXPECT_EQ(error.GetExitCode(), -3);
        }
        // Elapsed time is the clock less its starting value: a wait of five minutes, 300000 ms,
        // means a reading of at least 1300000. This catches a start that gives up early with the
        // right exit code.
        EXPECT_GE(time.now() - 1'000'000, CMainAss::kHostWaitMs) << "the host had its five minutes";
    }
}

TEST(EngineRootTest, HostThatNeverAttachesEndsTheStartWithExitCodeMinusThree) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    // This host can be reached and takes records, but never connects back to the engine, so the
    // start gets past its first step and runs out of time in a later one.
    EmbeddedHostDouble host({.panels = {}, .attachToEngine = false});
    {
        ManualTime time(1'000'000);
        const std::jthread moving = time.moveInBackground(2000ms);
        EXPECT_THROW(CEngineRoot root(0), EngineStartError);
    }
    // The host double reads what reached it on a thread of its own.
    EXPECT_TRUE(host.waitForRecords(2, 20s)) << "the host was reached on its own port";
    // The wait above is met by two records; this checks that there are no more.
    EXPECT_EQ(host.records().size(), 2u);
}

TEST(EngineRootTest, HostThatTakesRequestsWithoutAnsweringDoesNotHoldTheStart) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EventLogCapture log;
    EmbeddedHostDouble host({.panels = {{.id = 1, .type = 0, .link = 1}}, .answerRequests = false});
    CEngineRoot root(0);
    // No manual clock here: the boot has to finish within thirty real seconds although the
    // requests go unanswered.
    ASSERT_TRUE(eventually([&] { return root.IsBooted(); }, 30s));
    // The host does have a panel, but without answers the engine can't learn of it, so the map
    // stays empty and the start still goes on.
    EXPECT_EQ(root.m_pPanelMap->GetFoundPanelCount(), 0);
    EXPECT_TRUE(log.contains("did not answer its panel requests"));
}

TEST(EngineRootTest, StopWhileWaitingForTheHostEndsTheStartAtOnce) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    std::stop_source stop;
    // Nothing listens on the host's port: the start waits between its attempts to reach it,
    // the first wait of the start.
    testkit::CallOnThread starting([&]() -> std::string {
        // Turns each outcome into text, so that the thread's result shows whether the start was
        // ended, and at which step.
        try {
            CEngineRoot root(0, stop.get_token());
        } catch (const EngineStartError& error) {
            return error.what();
        }
        return "the start went on without a host";
    });
    // The stop is requested only once the start is blocked, so it must wake a wait in progress and
    // can't simply be noticed by a check made beforehand.
    starting.waitUntilBlockedInAnyWait();
    stop.request_stop();
    EXPECT_TRUE(starting.endsWithin());
    EXPECT_EQ(starting.result(), "Asked to end while reaching the console host");
}

}  // namespace
}  // namespace korvane
