// The suite's registered messages as DeskEngine's main window takes them: the launcher's
// save-now request and its console commands, against the running engine with the embedded host
// double and the fake DeskScreen.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/RegCU.h"
#include "common/names/WindowMessageNames.h"
#include "common/wire/EventMessage.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/shell/AssignMessages.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/registry/RegistryDatabase.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::FakeDeskScreen;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

class AssignMessagesTest : public ::testing::Test {
protected:
    AssignMessagesTest() { UseLocalHost(0); }

    bool Start() {
        return eventually([&] { return root->m_pEngine->IsInMainLoop(); }, 60s) && screen.waitForConnection(60s);
    }
    bool Handle(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam = 0) {
        return handler.Handle(message, wParam, lParam);
    }
    std::uint32_t Number(const RegisteredMessages::Number& n) const { return *n; }
    const RegisteredMessages& Messages() const { return root->GetMessages(); }
    // The generic commands the host got from index from on, as (ID, type, command).
    std::vector<Bytes> Commands(std::size_t from, int command) const {
        std::vector<Bytes> out;
        const auto sent = host.consoleMessages();
        for (std::size_t i = from; i < sent.size(); ++i)
            if (sent[i].size() > 4 && sent[i][1] == 0x0D && sent[i][4] == command) out.push_back({sent[i][2], sent[i][3]});
        return out;
    }

    ScopedSuite suite{ScopedSuite::Ports::Leased};
    CompanionRecorder companions;
    WatchWindow window;
    FakeDeskScreen screen;
    EmbeddedHostDouble host{{.panels = {{.id = 0, .type = 1, .link = 4},
                                        {.id = 2, .type = 1, .link = 5},
                                        {.id = 1, .type = 0, .link = 4},
                                        {.id = 8, .type = 0, .link = 3},
                                        {.id = 9, .type = 7, .link = 2}}}};
    std::unique_ptr<CEngineRoot> root = std::make_unique<CEngineRoot>(0);
    std::mutex broadcastsLock;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> broadcasts;
    CAssignMessages handler{root->m_pEngine.get(), root->GetMessages(),
                            [this](std::uint32_t message, std::uint32_t wParam, std::int64_t) {
                                std::lock_guard lock(broadcastsLock);
                                broadcasts.emplace_back(message, wParam);
                            }};
};

TEST_F(AssignMessagesTest, SaveNowWritesTheMixSetupBeforeEachSavedAndOtherCodesDoNothing) {
    ASSERT_TRUE(Start());
    const std::uint32_t service = Number(Messages().msgServiceControl);
    const fs::path file = platform::SuiteRoot::mapPath(DefaultMixSetupPath);
    for (std::uint64_t code : {0, 1, 2, 4}) EXPECT_TRUE(Handle(service, code));
    EXPECT_TRUE(broadcasts.empty());
    EXPECT_FALSE(root->m_pEngine->IsSaveHeld()) << "only save-now holds the periodic save";

    fs::remove(file);
    EXPECT_TRUE(Handle(service, 3));
    ASSERT_TRUE(fs::is_regular_file(file)) << "on disk when the handler returns";
    EXPECT_EQ(fs::file_size(file), MixSetupRecord::kSize);
    const std::uint64_t saves = root->m_pEngine->GetMixSetupStore()->GetSaveCount();
    EXPECT_TRUE(Handle(service, 3));
    EXPECT_EQ(root->m_pEngine->GetMixSetupStore()->GetSaveCount(), saves + 1) << "saved again";
    EXPECT_EQ(broadcasts, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{service, 4}, {service, 4}}));
    EXPECT_TRUE(root->m_pEngine->IsSaveHeld());

    fs::remove(file);
    fs::create_directories(file);  // a folder in the file's place: the save cannot be done
    broadcasts.clear();
    EXPECT_TRUE(Handle(service, 3));
    EXPECT_TRUE(broadcasts.empty()) << "no saved without the file";
    fs::remove(file);
}

// Another program may hold the settings file locked for seconds while the engine's own settings
// changes wait for it: the window's thread saves and answers at once, and the bus hands "saved"
// over only once those changes are in the file.
TEST_F(AssignMessagesTest, SaveNowIsAnsweredWithoutWaitingForASettingsFileAnotherProgramHolds) {
    ASSERT_TRUE(Start());
    const std::uint32_t service = Number(Messages().msgServiceControl);
    const fs::path file = platform::SuiteRoot::mapPath(DefaultMixSetupPath);
    platform::RegistryStore& store = platform::RegistryStore::instance();
    store.flush();
    platform::RegistryDatabase otherProgram(store.file());
    otherProgram.execute("BEGIN IMMEDIATE");
    struct Release {
        platform::RegistryDatabase& db;
        ~Release() { db.execute("COMMIT"); }
    } release{otherProgram};
    CRegCU().WriteDword(SuiteRegistryKey, "SaveNowProbe", 1);
    ASSERT_TRUE(platform::RegistryStore::anyUncommitted());

    fs::remove(file);
    EXPECT_TRUE(Handle(service, 3));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(broadcasts, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{service, 4}}));
    EXPECT_TRUE(platform::RegistryStore::anyUncommitted()) << "the handler did not wait for the settings file";
}

// DeskScreen's settings backup and restore (event 34): asked with 1, the engine answers once the
// default file is settled and then leaves it alone, also when the launcher asks it to save before
// the restart a restore ends with; the screen's finished answer (0) lets the saves go on.
TEST_F(AssignMessagesTest, WhileTheScreenCopiesTheDefaultFileTheEngineLeavesItAsItIs) {
    ASSERT_TRUE(Start());
    const std::uint32_t service = Number(Messages().msgServiceControl);
    const fs::path file = platform::SuiteRoot::mapPath(DefaultMixSetupPath);
    fs::create_directories(file.parent_path());

    const std::size_t from = screen.receivedCount();
    ASSERT_TRUE(screen.send(EventMessage::withValue(34, 1)));
    const auto answer = screen.waitForEvent(34, 30s, from);
    ASSERT_TRUE(answer) << "the engine is ready for the copy";
    EXPECT_EQ(answer->argument, 0);
    EXPECT_TRUE(root->m_pEngine->IsSaveHeld());
    const std::size_t afterAnswer = screen.receivedCount();

    // The restored file, as the screen leaves it.
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << "restored"; }
    EXPECT_TRUE(Handle(service, 3));
    EXPECT_EQ(fs::file_size(file), 8u) << "the restored file is what the next start finds";
    EXPECT_EQ(broadcasts, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{service, 4}}))
        << "the launcher may go on";

    // A backup's end: the finished answer clears the hold and saves write the file again.
    ASSERT_TRUE(screen.send(EventMessage::withValue(34, 0)));
    ASSERT_TRUE(eventually([&] { return !root->m_pEngine->IsSaveHeld(); }, 30s));
    EXPECT_TRUE(Handle(service, 3));
    EXPECT_EQ(fs::file_size(file), MixSetupRecord::kSize);
    // A later copy request is answered: the finished one, handled before it, was not.
    ASSERT_TRUE(screen.send(EventMessage::withValue(34, 1)));
    ASSERT_TRUE(screen.waitForEvent(34, 30s, afterAnswer)) << "the later request is answered";
    std::size_t answers = 0;
    const std::vector<testkit::ReceivedDeskMessage> received = screen.received();
    for (std::size_t i = afterAnswer; i < received.size(); ++i) {
        const auto* event = received[i].as<EventMessage>();
        if (event != nullptr && event->code == 34) ++answers;
    }
    EXPECT_EQ(answers, 1u) << "the finished answer is not answered";
}

TEST_F(AssignMessagesTest, ConsoleCommandsReachThePanelsThatAreThereAndTheScreen) {
    ASSERT_TRUE(Start());
    const std::uint32_t toAssign = Number(Messages().msgToAssign);
    std::size_t from = host.consoleMessages().size();
    EXPECT_TRUE(Handle(toAssign, 0));
    EXPECT_TRUE(eventually([&] { return Commands(from, 54).size() == 2; }, 30s));
    EXPECT_EQ(Commands(from, 54), (std::vector<Bytes>{{1, 0}, {8, 0}})) << "the Faders panels 0-8 there";

    std::size_t screenFrom = screen.receivedCount();
    EXPECT_TRUE(Handle(toAssign, 1, 1));
    const auto phase = screen.waitForEvent(45, 30s, screenFrom);
    ASSERT_TRUE(phase);

    for (const auto& [code, command] : {std::pair{2, 62}, std::pair{3, 63}}) {
        from = host.consoleMessages().size();
        screenFrom = screen.receivedCount();
        EXPECT_TRUE(Handle(toAssign, static_cast<std::uint64_t>(code)));
        EXPECT_TRUE(eventually([&] { return Commands(from, command).size() == 4; }, 30s));
        EXPECT_EQ(Commands(from, command), (std::vector<Bytes>{{0, 1}, {2, 1}, {0, 1}, {2, 1}})) << "twice";
        EXPECT_TRUE(screen.waitForEvent(51, 30s, screenFrom)) << "then the screen is told";
    }
    from = host.consoleMessages().size();
    EXPECT_TRUE(Handle(toAssign, 4));
    EXPECT_FALSE(Handle(toAssign + 1000, 0)) << "not one of the two";
}

}  // namespace
}  // namespace korvane
