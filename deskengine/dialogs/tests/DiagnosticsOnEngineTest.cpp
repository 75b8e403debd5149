// The diagnostics dialog on the running engine (the embedded console host's double serving a
// meter panel and a channel board): the meter test reaches the console, the expanded form holds
// the engine's periodic saves, and a snapshot opened, edited and saved goes through the live
// record under the engine lock while the main loop runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "deskengine/dialogs/Diagnostics.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "framework/controls/ComboBox.h"
#include "framework/dialogs/FileDialog.h"
#include "framework/dialogs/MessageBox.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;
using D = CDiagnostics;
namespace fs = std::filesystem;

constexpr const char* kSnapshot = "C:\\Users\\Korvane\\Snapshots\\Live.rcl";

// The engine's main loop runs alongside the test, so console traffic is awaited with eventually
// and the live record is read under LockEngine. The host double is built before the root so that
// it is there when the engine starts, and is destroyed after it.
TEST(DiagnosticsOnEngineTest, TheDiagnosticsDialogWorksOnTheRunningEngine) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 4}, {.id = 1, .type = 4, .link = 5}}});
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 60s));
    CMessageBox::SetAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return IDNO; });

    CDiagnostics dialog;
    dialog.SetEngineRoot(&root);
    ASSERT_TRUE(dialog.Create(D::IDD));
    dialog.Show(true);
    EXPECT_TRUE(root.m_pEngine->IsSaveHeld()) << "the expanded form holds the engine's saves";

    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_METERS_MODE_TEST, BN_CLICKED), 0);
    // The message carries panel id 1, panel type 4, command 32 and a data length of 17, followed
    // by the data: 0xFF and sixteen bytes of 22. The resize appends those sixteen, giving 23 bytes
    // in all.
    Bytes expected{0x00, 0x0D, 1, 4, 32, 17, 0xFF};
    expected.resize(expected.size() + 16, 22);
    EXPECT_TRUE(eventually(
        [&] {
            const auto sent = host.consoleMessages();
            // Searched for rather than compared with the last message, since the running engine
            // may send others around it.
            return std::find(sent.begin(), sent.end(), expected) != sent.end();
        },
        20s))
        << "generic command 32 with sixteen 22s to the meter panel 1";

    auto file = MixSetupRecord::CreateNew();
    // Channel 2 is made complete by its counts, 17 bytes in part 0 and 12 in part 1. Channel 3
    // keeps the state of a new record and must be reported as not valid.
    auto& p0 = file->snapshotParts[2][0];
    p0[5] = 55;
    p0[MixSetupRecord::kSnapshotDataBytes] = 17;
    file->snapshotParts[2][1][MixSetupRecord::kSnapshotDataBytes] = 12;
    fs::create_directories(platform::SuiteRoot::mapPath(kSnapshot).parent_path());
    ASSERT_TRUE(MixSetupFile::Write(kSnapshot, *file));
    // The dialog is given the mapped path while the test reads and writes through kSnapshot; both
    // name the same file.
    const std::string chosen = platform::SuiteRoot::mapPath(kSnapshot).string();
    CFileDialog::SetAnswerer([&](const FileDialogRequest&) -> std::optional<std::string> { return chosen; });
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_SELECT_SNAPSHOT, BN_CLICKED), 0);
    EXPECT_TRUE(dialog.IsChannelValid(2));
    EXPECT_FALSE(dialog.IsChannelValid(3));
    EXPECT_TRUE(dialog.IsLiveWarningShown());
    {
        // The braces release the lock before the dialog is used again, because its own access to
        // the live record takes the same lock.
        auto lock = root.m_pEngine->LockEngine();
        EXPECT_EQ(root.m_pEngine->GetParts()->MixSetup().snapshotParts[2][0][5], 55) << "the live record runs on the snapshot";
    }

    auto* channels = static_cast<CComboBox*>(dialog.GetDlgItem(D::IDC_CHANNEL_LIST));
    channels->SetCurSel(2);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_CHANNEL_LIST, CBN_SELCHANGE), 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_EDIT, BN_CLICKED), 0);
    ASSERT_TRUE(dialog.IsEditMode());
    // Mic level items go from 20 in steps of 5, so item 2 is 20 + 2 * 5 = 30, the value expected
    // below in both the file and the live record.
    static_cast<CComboBox*>(dialog.GetDlgItem(D::IDC_MIC_LEVEL))->SetCurSel(2);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_SAVE, BN_CLICKED), 0);
    // A new record is filled from disk, so the check cannot pass on values left over in memory.
    auto saved = MixSetupRecord::CreateNew();
    ASSERT_EQ(MixSetupFile::Read(kSnapshot, *saved).outcome, MixSetupFile::Outcome::Taken);
    EXPECT_EQ(saved->snapshotParts[2][0][5], 30);
    {
        auto lock = root.m_pEngine->LockEngine();
        EXPECT_EQ(root.m_pEngine->GetParts()->MixSetup().snapshotParts[2][0][5], 30);
    }
    dialog.DestroyWindow();
    // The answerer refers to the local string chosen, so it must be cleared before this function
    // returns.
    CFileDialog::SetAnswerer(nullptr);
    CMessageBox::SetAnswerer(nullptr);
}

}  // namespace
}  // namespace korvane
