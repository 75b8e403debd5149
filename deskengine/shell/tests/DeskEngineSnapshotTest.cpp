// The real DeskEngine program on the simulated console, the fake DeskScreen asking for snapshots:
// a snapshot saved from the panels into a store, the desk changed, the store loaded and the
// panels back as they were; a panel that does not answer is asked once more, then given up and
// reported, and the save goes on. The panels' generic replies reach the screen and the monitor;
// one out of range is dropped.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/PanelListMessage.h"
#include "common/wire/StoreMessage.h"
#include "common/names/WindowMessageNames.h"
#include "platform/bus/MessageBus.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using platform::MessageBus;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::FakeDeskScreen;
using testkit::PanelAddress;
using testkit::PanelFault;
using testkit::ReceivedMessage;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

// The monitor on link 2, the Rev/Aux panel on link 3, the first channel board on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=9 type=Monitor
link 3
panel id=8 type=Rev/Aux
link 4
panel id=0 type=Channel/BP
)";
constexpr PanelAddress kBoard{0, 1};
constexpr PanelAddress kMonitor{9, 7};
constexpr PanelAddress kRevAux{8, 6};
constexpr const char* kStore = "C:\\Stores\\Evening.rcl";

class DeskEngineSnapshotTest : public ::testing::Test {
protected:
    DeskEngineSnapshotTest() {
        UseLocalHost(1);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        // Answers are waited for 200 ms.
        CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, "FastSS", 1);
    }

    void StartEngine() {
        m_Program.emplace();
        ASSERT_TRUE(m_Screen.waitForRecord<PanelListMessage>(60s));
        ASSERT_TRUE(m_Window.WaitFor(
            [this](const MessageBus::Message& m) { return m.message == m_ServiceControl && m.wParam == 2; }, 1, 60s))
            << "the main loop runs";
    }
    bool SendStore(std::int32_t action) {
        StoreMessage store;
        store.action = action;
        store.path = u"C:\\Stores\\Evening.rcl";
        return m_Screen.send(store);
    }
    // The store status with the store's name that came after `from`.
    bool WaitForStatus(std::int32_t action, std::size_t from) {
        return m_Screen
            .waitFor(
                [action](const testkit::ReceivedDeskMessage& m) {
                    const auto* store = m.as<StoreMessage>();
                    return store != nullptr && store->action == action && store->path == u"C:\\Stores\\Evening.rcl";
                },
                60s, from)
            .has_value();
    }
    static bool IsRequest(const ReceivedMessage& m, int channel, int part) {
        const Bytes& b = m.message.bytes();
        return b.size() == 7 && b[1] == 0x17 && b[4] == channel && b[5] == part;
    }

    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    FakeDeskScreen m_Screen;
    WatchWindow m_Window{false};
    const std::uint32_t m_ServiceControl = MessageBus::registerMessage(MessageName::msgServiceControl);
    std::optional<DeskEngineProgram> m_Program;
};

TEST_F(DeskEngineSnapshotTest, ASavedSnapshotLoadedBackPutsThePanelsBackAsTheyWere) {
    StartEngine();
    const auto before = m_Console.view(kBoard).snapshot;
    const auto monitorBefore = m_Console.view(kMonitor).snapshot;
    const auto revAuxBefore = m_Console.view(kRevAux).snapshot;

    std::size_t from = m_Screen.receivedCount();
    ASSERT_TRUE(SendStore(1));
    ASSERT_TRUE(WaitForStatus(3, from)) << "the save ends with the store's status";
    EXPECT_TRUE(testkit::eventually(
        [] { return std::filesystem::exists(platform::SuiteRoot::mapPath(kStore)); }, 30s))
        << "the store is written";

    // The operator changes the desk.
    m_Console.setSnapshotPart(kBoard, 2, 0, {99, 98, 97});
    m_Console.setSnapshotPart(kBoard, 5, 0, {1});
    m_Console.setSnapshotPart(kMonitor, 255, 3, {42});
    m_Console.setSnapshotPart(kRevAux, 1, 0, {7, 7});
    m_Console.link(4).injectFault(PanelFault::wrongChecksum());

    from = m_Screen.receivedCount();
    ASSERT_TRUE(SendStore(0));
    EXPECT_TRUE(testkit::eventually(
        [&] {
            const auto now = m_Console.view(kBoard).snapshot;
            return now.at({2, 0}) == before.at({2, 0}) && now.at({5, 0}) == before.at({5, 0}) &&
                   m_Console.view(kMonitor).snapshot.at({255, 3}) == monitorBefore.at({255, 3}) &&
                   m_Console.view(kRevAux).snapshot.at({1, 0}) == revAuxBefore.at({1, 0});
        },
        60s))
        << "the panels hold the saved states again";
    EXPECT_EQ(m_Console.view(kBoard).snapshot, before) << "pots are never written";
    // The end marker goes to the monitor once every part has been written and agreed.
    EXPECT_TRUE(m_Console.link(2).waitFor([](const ReceivedMessage& m) { return IsRequest(m, 255, 7); }, 60s));
}

// A save the engine cannot take reaches the screen at once with its cause, in place of the
// success: a name outside the suite's folders before anything is asked of the panels, a file that
// cannot be written once the panels have answered. The next good save is saved as ever.
TEST_F(DeskEngineSnapshotTest, ASaveTheEngineCannotTakeIsRefusedToTheScreenWithItsCause) {
    StartEngine();
    // A folder where the store's file would go: the file cannot be made.
    const std::filesystem::path blocked = platform::SuiteRoot::mapPath("C:\\Stores\\Blocked.rcl");
    std::filesystem::create_directories(blocked);
    struct Case {
        const char* what;
        std::u16string path;
        std::u16string cause;
    } cases[] = {
        {"a name outside the suite's folders", u"/outside-the-suite-root/Evening.rcl",
         u"the name lies outside the suite's folders"},
        {"a file that cannot be written", u"C:\\Stores\\Blocked.rcl", u"is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t from = m_Screen.receivedCount();
        StoreMessage save;
        save.action = 1;
        save.path = c.path;
        ASSERT_TRUE(m_Screen.send(save));
        // The refusal, or the success it stands in place of.
        const auto told = m_Screen.waitFor(
            [&c](const testkit::ReceivedDeskMessage& m) {
                const auto* store = m.as<StoreMessage>();
                return store != nullptr &&
                       (store->action == StoreMessage::kRefused || ((store->action == 3 || store->action == 5) && store->path == c.path));
            },
            60s, from);
        ASSERT_TRUE(told);
        const auto* store = told->as<StoreMessage>();
        EXPECT_EQ(store->action, StoreMessage::kRefused) << "no success for the screen";
        EXPECT_EQ(store->path, c.cause);
    }
    EXPECT_TRUE(std::filesystem::is_directory(blocked)) << "nothing was put in its place";
    const std::size_t from = m_Screen.receivedCount();
    ASSERT_TRUE(SendStore(1));
    ASSERT_TRUE(WaitForStatus(3, from)) << "saves go on";
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::SuiteRoot::mapPath(kStore)));
}

TEST_F(DeskEngineSnapshotTest, ASilentPanelIsAskedOnceMoreThenGivenUpAndReported) {
    StartEngine();
    // The background poll of the first strip, which comes at once, is not the save's.
    ASSERT_TRUE(m_Console.link(4).waitFor([](const ReceivedMessage& m) { return IsRequest(m, 0, 6); }, 30s));
    const std::size_t first = m_Console.link(4).receivedCount();
    m_Console.link(4).injectFault(PanelFault::noSnapshotAnswer(2));
    const std::size_t from = m_Screen.receivedCount();
    ASSERT_TRUE(SendStore(1));
    ASSERT_TRUE(WaitForStatus(3, from)) << "the save goes on to its end";

    // (The time-out itself is held in virtual time by the store's own tests: here the queues
    // between the engine and the line make the gap between the two requests vary.)
    int asked = 0;
    bool nextPart = false;
    for (const ReceivedMessage& m : m_Console.link(4).received()) {
        if (m.index < first) continue;
        if (IsRequest(m, 0, 0)) ++asked;
        if (IsRequest(m, 0, 1)) nextPart = asked > 0;
    }
    EXPECT_EQ(asked, 2) << "asked once more after the time-out, then given up";
    EXPECT_TRUE(nextPart) << "the next part follows";
    EXPECT_TRUE(testkit::eventually(
        [] {
            std::ifstream log(platform::EventLog::file("DeskEngine"));
            std::stringstream text;
            text << log.rdbuf();
            return text.str().find("Snapshot save: path 0 part 1 enSS_State given up (no answer)") != std::string::npos;
        },
        30s))
        << "the part given up is reported";
}

TEST_F(DeskEngineSnapshotTest, ThePanelsGenericRepliesReachTheScreenAndTheMonitor) {
    const std::size_t from = m_Screen.receivedCount();
    StartEngine();
    // The start asks each channel board for its routing hardware; each channel's report reaches
    // the screen as event 8.
    const auto routing = m_Screen.waitForEvent(8, 60s, from);
    ASSERT_TRUE(routing);
    EXPECT_LT(routing->used()[0], 8) << "a channel of the first board";

    // Rev/Aux flags from strip 65 (the panel's channel 1): monitor command 12 with the flags.
    const std::uint8_t flags[] = {0x01};
    m_Console.queueEvent(kRevAux, testkit::PanelMessage::genericReply({1, 6}, 6, flags));
    EXPECT_TRUE(testkit::eventually(
        [&] {
            const auto shown = m_Console.view(kMonitor).monitorCommands;
            return shown.contains(12) && shown.at(12) == Bytes{0x01};
        },
        30s));

    // A routing report of a channel the desk cannot have is dropped; a good one after it arrives.
    const std::size_t before = m_Screen.receivedCount();
    const std::uint8_t hw[] = {0x01, 0x00};
    m_Console.queueEvent(kBoard, testkit::PanelMessage::genericReply({70, 1}, 28, hw));
    m_Console.queueEvent(kBoard, testkit::PanelMessage::genericReply({3, 1}, 28, hw));
    const auto next = m_Screen.waitForEvent(8, 30s, before);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->used()[0], 3) << "channel 70 was dropped";
}

}  // namespace
}  // namespace korvane
