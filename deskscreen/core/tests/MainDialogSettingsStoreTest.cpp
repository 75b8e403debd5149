// The main dialog's start over a settings store it may read but not write: the operator is told
// once, in a notice that answers itself as the other start-up notices do, that settings changes
// are not kept. A store that can be written starts without it.

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/NoFileOverride.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/pages/PageFakes.h"

namespace korvane {
namespace {

// The boxes a real main dialog's start shows, one line each: caption | time-out | text.
std::vector<std::string> StartTheMainDialog() {
    std::vector<std::string> boxes;
    CMonitors::Install(MonitorLayout::Single(640, 480));
    res::RegisterDeskScreenResources();
    CMessageBox::SetAnswerer([&](const MessageBoxRequest& r) -> std::optional<int> {
        boxes.push_back(r.caption + " | " + std::to_string(r.timeoutSeconds) + " | " + r.text);
        return r.defaultId;
    });
    {
        test::CFakePages pages;
        CScreenPages p;
        p.pRouting = &pages.routing;
        p.pRecall = &pages.recall;
        p.pPreamp = &pages.preamp;
        auto dialog = std::make_unique<CDeskScreenDlg>();
        dialog->SetPages(p);
        if (!dialog->Create(CDeskScreenDlg::IDD)) boxes.push_back("the dialog was not created");
        dialog->DestroyWindow();
    }
    CMessageBox::SetAnswerer(nullptr);
    CMonitors::Uninstall();
    return boxes;
}

// The main dialog starts in a process that may not write the settings file; its boxes go to
// the report file.
KORVANE_CHILD_ROLE(mainDialogOverReadOnlySettings) {
    if (!testkit::leaveFileOverride()) return testkit::kNoFileOverrideExit;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "mainDialogOverReadOnlySettings";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    testkit::ManualTime time{1'000'000};
    const bool readOnly = platform::RegistryStore::instance().isReadOnly();
    std::ofstream report(args.at(0));
    report << (readOnly ? "read-only" : "writable") << "\n";
    // One line a box: its line breaks are written as \r and \n.
    for (const std::string& box : StartTheMainDialog()) {
        for (const char c : box) report << (c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c));
        report << "\n";
    }
    return 0;
}

std::vector<std::string> NoticesOf(const std::vector<std::string>& boxes) {
    std::vector<std::string> notices;
    for (const std::string& box : boxes)
        if (box.rfind(CDeskScreenDlg::kSettingsNotKeptCaption, 0) == 0) notices.push_back(box);
    return notices;
}

TEST(MainDialogSettingsStoreTest, AStoreThatCannotBeWrittenIsToldOnceAtTheStart) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    ASSERT_TRUE(CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "AutomationType", 0));
    // The settings are in the file before it is made read-only.
    platform::RegistryStore::instance().flush();
    const std::filesystem::path file = platform::SuiteRoot::path() / platform::RegistryStore::kFileName;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const std::filesystem::path report = platform::SuiteRoot::path() / "boxes.txt";
    testkit::ChildProcess child("mainDialogOverReadOnlySettings", {report.string()});
    const std::optional<int> code = child.wait(std::chrono::seconds(60));
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(code);
    if (*code == testkit::kNoFileOverrideExit) GTEST_SKIP() << "this system gives root no way to leave its powers";
    ASSERT_EQ(*code, 0);
    std::ifstream in(report);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "read-only");
    const std::vector<std::string> notices = NoticesOf({lines.begin() + 1, lines.end()});
    ASSERT_EQ(notices.size(), 1u) << "once";
    // It answers itself, sooner than the resolution prompt (15 s), the longest the start waits.
    EXPECT_EQ(notices[0], std::string(CDeskScreenDlg::kSettingsNotKeptCaption) + " | 10 | " +
                              "Please note: Korvane's settings can be read but not written on this computer.\\r\\n"
                              "The console runs with the settings as they stand, but changes made to them are not kept.");
}

TEST(MainDialogSettingsStoreTest, AStoreThatCanBeWrittenStartsWithoutTheNotice) {
    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    ASSERT_FALSE(platform::RegistryStore::instance().isReadOnly());
    EXPECT_TRUE(NoticesOf(StartTheMainDialog()).empty());
}

}  // namespace
}  // namespace korvane
