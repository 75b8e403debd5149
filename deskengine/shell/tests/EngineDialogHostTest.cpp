// The engineering dialogs' view of the running engine, without a window: while the main loop
// applies a stream of fader moves to the live record, another thread edits and reads the record
// through the host (ThreadSanitizer's run sees any access outside the engine lock), loads and saves
// it, and the host's messages reach the console; the recall buffer steps by the dialog's rule.

#include "deskengine/shell/EngineDialogHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/panels/PanelAddress.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr const char* kSnapshot = "C:\\Users\\Korvane\\Snapshots\\Host.rcl";

TEST(EngineDialogHostTest, TheHostReachesTheRecordBetweenPassesAndTheConsoleThroughItsLink) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({.panels = {{.id = 0, .type = 0, .link = 4}, {.id = 3, .type = 4, .link = 5}}});
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 60s));
    CEngineDialogHost dialogs(&root);

    EXPECT_TRUE(dialogs.IsPanelPresent(3, enMeters));
    EXPECT_FALSE(dialogs.IsPanelPresent(4, enMeters));
    const std::uint64_t before = root.m_pEngine->GetParts()->Decoder().GetMessageCount();
    // The loop decodes fader moves while this thread writes and reads the record.
    std::jthread faders([&] {
        for (int i = 0; i < 200; ++i) {
            const int position = 1000 + i * 10;
            const std::uint8_t fader[] = {8, 0x68, 0, 0, 0x01, 0, static_cast<std::uint8_t>(position),
                                          static_cast<std::uint8_t>(position >> 8)};
            host.sendToEngine(fader);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(dialogs.WithMixSetup([&](MixSetupRecord& record) {
            record.snapshotParts[7][0][5] = static_cast<std::uint8_t>(i);
            EXPECT_EQ(record.snapshotParts[7][0][5], i);
        }));
    }
    faders.join();
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->GetParts()->Decoder().GetMessageCount() >= before + 200; }, 30s));

    // A save writes the live record whole; a load takes the file back into it.
    fs::create_directories(platform::SuiteRoot::mapPath(kSnapshot).parent_path());
    ASSERT_TRUE(dialogs.SaveMixSetup(kSnapshot));
    auto saved = MixSetupRecord::CreateNew();
    ASSERT_EQ(MixSetupFile::Read(kSnapshot, *saved).outcome, MixSetupFile::Outcome::Taken);
    EXPECT_EQ(saved->snapshotParts[7][0][5], 199);
    dialogs.WithMixSetup([](MixSetupRecord& record) { record.snapshotParts[7][0][5] = 0; });
    EXPECT_TRUE(dialogs.LoadMixSetup(kSnapshot));
    dialogs.WithMixSetup([](MixSetupRecord& record) { EXPECT_EQ(record.snapshotParts[7][0][5], 199); });
    EXPECT_FALSE(dialogs.LoadMixSetup("/nowhere/outside/the/root.rcl")) << "refused, not thrown";

    dialogs.SetMixSaveHold(true);
    EXPECT_TRUE(root.m_pEngine->IsSaveHeld());
    EXPECT_TRUE(dialogs.IsMixSaveHold());

    const std::uint8_t values[] = {0xFF, 22, 22};
    ASSERT_TRUE(dialogs.SendGenericCommand(3, enMeters, 32, values));
    ASSERT_TRUE(dialogs.SendDawMode(3, enMeters, 3, 0));
    const Bytes generic{0x00, 0x0D, 3, 4, 32, 3, 0xFF, 22, 22};
    const Bytes daw{0x00, 0x0C, 3, 4, 3, 0};
    EXPECT_TRUE(eventually(
        [&] {
            const auto sent = host.consoleMessages();
            return std::find(sent.begin(), sent.end(), generic) != sent.end() &&
                   std::find(sent.begin(), sent.end(), daw) != sent.end();
        },
        20s));

    // Recall: the store's mode and path, and the recall buffer's steps.
    dialogs.SelectRecallPath(68, true);
    EXPECT_EQ(dialogs.GetSnapshotMode(), CSnapshotStore::enSSRecallMode);
    EXPECT_EQ(dialogs.GetRecallPath(), 68);
    dialogs.SelectRecallPath(-1, false);
    EXPECT_NE(dialogs.GetSnapshotMode(), CSnapshotStore::enSSRecallMode);
    {
        auto lock = root.m_pEngine->LockEngine();
        root.m_pEngine->GetParts()->SnapshotStore().GetRecallBuffer()[4] = 255;
        root.m_pEngine->GetParts()->SnapshotStore().GetRecallBuffer()[5] = 0;
    }
    EXPECT_EQ(dialogs.StepRecallValue(4, true), std::optional<std::uint8_t>(0));
    EXPECT_EQ(dialogs.StepRecallValue(5, false), std::nullopt);
    EXPECT_EQ(dialogs.StepRecallValue(58, true), std::nullopt);
    EXPECT_EQ(dialogs.StepRecallValue(-1, true), std::nullopt);
}

TEST(EngineDialogHostTest, WithoutAnEngineEveryCallIsNeutral) {
    CEngineDialogHost dialogs(nullptr);
    EXPECT_FALSE(dialogs.WithMixSetup([](MixSetupRecord&) { ADD_FAILURE() << "no record to run on"; }));
    EXPECT_FALSE(dialogs.LoadMixSetup("C:\\x.rcl"));
    EXPECT_FALSE(dialogs.SaveMixSetup("C:\\x.rcl"));
    EXPECT_FALSE(dialogs.IsPanelPresent(0, 4));
    EXPECT_EQ(dialogs.GetChannelCount(), 0);
    EXPECT_FALSE(dialogs.SendToScreen(Bytes{3, 13, 1}));
    EXPECT_FALSE(dialogs.SendGenericCommand(0, 4, 32, Bytes{}));
    EXPECT_EQ(dialogs.GetRecallPath(), -1);
    EXPECT_EQ(dialogs.StepRecallValue(0, true), std::nullopt);
}

}  // namespace
}  // namespace korvane
