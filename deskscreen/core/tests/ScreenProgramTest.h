#pragma once
// The start the tests of DeskScreen's main dialog between programs share: their own suite with
// every peer on this computer (ProgramSuite.h), one 640 x 480 screen, DeskScreen's pictures,
// message boxes answered with their default button, then the simulated console, the programs
// and the main dialog with the test's pages, attached to the engine. The dialog and the programs
// end before the test's own pages go.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/tests/ProgramSuite.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::test {

class ScreenProgramTest : public ::testing::Test {
protected:
    ScreenProgramTest() {
        ConfigureProgramSuite();
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        CMessageBox::SetAnswerer([](const MessageBoxRequest& request) -> std::optional<int> { return request.defaultId; });
    }
    // Before the test's members (its pages) are destroyed.
    void TearDown() override {
        if (dialog.GetSafeHwnd() != nullptr) dialog.DestroyWindow();
        if (installed) installed->StopAll();
    }
    ~ScreenProgramTest() override {
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }

    // The console as the desk describes it, the programs, and the main dialog with the pages,
    // shown; returns once the engine's first message has arrived.
    void StartScreen(const char* desk, const CScreenPages& pages,
                     const std::vector<std::string>& programs = {"DeskEngine"}) {
        console.emplace(testkit::DeskDescription::parse(desk), testkit::LinkPorts::fromRegistry());
        installed.emplace(programs);
        dialog.SetPages(pages);
        ASSERT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        dialog.ShowWindow(SW_SHOW);
        ASSERT_TRUE(ServeUntil([&] { return dialog.GetAttachState() == CDeskScreenDlg::AttachState::Attached; }))
            << "the engine's first message arrives";
    }
    // The dialog's timers run on the suite clock until pred holds.
    bool ServeUntil(const std::function<bool()>& pred, std::chrono::milliseconds within = std::chrono::seconds(60)) {
        return testkit::eventually([&] {
            AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            return pred();
        }, within);
    }
    // Whether a message from the index on that the console received on the link matches.
    bool Logged(int link, std::size_t from, const std::function<bool(const testkit::ReceivedMessage&)>& pred) const {
        for (const testkit::ReceivedMessage& m : console->link(link).received())
            if (m.index >= from && pred(m)) return true;
        return false;
    }

    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    std::optional<testkit::ConsoleSimulator> console;
    std::optional<testkit::InstalledPrograms> installed;
    CDeskScreenDlg dialog;
};

}  // namespace korvane::test
