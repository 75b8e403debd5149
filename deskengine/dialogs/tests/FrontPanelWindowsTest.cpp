// The front panel with the program's windows beside it installed: its buttons open the
// diagnostics, key-map and recall test windows over the panel, the key map's lamps follow the
// engine's updates, and the windows go before the panel. Once over a still engine, once over the
// running engine (the embedded console host's double), whose save hold the expanded
// diagnostics form sets.

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "deskengine/dialogs/Diagnostics.h"
#include "deskengine/dialogs/FrontPanelWindows.h"
#include "deskengine/dialogs/FirmwareUpdateDlg.h"
#include "deskengine/dialogs/KeyPad.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/shell/FrontPanelDialogs.h"
#include "deskengine/shell/gallery/StillFrontPanelEngine.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"

namespace korvane {
namespace {

void Click(CWnd& panel, int id) {
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                      reinterpret_cast<LPARAM>(panel.GetDlgItem(id)->m_hWnd));
    test::Pump();
}

// Whether the window has the size MoveWindow gave it: the window rectangle of a window shown, of
// one hidden the size before the platform adds its frame.
::testing::AssertionResult HasSize(const CWnd& wnd, int width, int height) {
    constexpr int kFrame = 8;
    CRect rect;
    wnd.GetWindowRect(&rect);
    if (std::abs(rect.Width() - width) <= kFrame && std::abs(rect.Height() - height) <= kFrame)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << rect.Width() << " x " << rect.Height() << ", not " << width << " x " << height;
}

// Ctrl and Shift as the last input event left them, F1 held.
void HoldEngineerKeys(bool down) {
    detail::InputState::Update(down ? Qt::ControlModifier | Qt::ShiftModifier : Qt::NoModifier, Qt::NoButton);
    if (down)
        detail::InputState::KeyDown(VK_F1);
    else
        detail::InputState::KeyUp(VK_F1);
}

// Clicks the panel's button and, once the modal window it opens runs, notes its title and
// whether the panel is its parent, then closes it the way its own title bar would.
std::optional<std::string> RunModal(CWnd& panel, int id, const char* title) {
    std::optional<std::string> seen;
    QTimer::singleShot(0, [&] {
        CWnd* dialog = CWnd::FindWindow(nullptr, title);
        if (dialog == nullptr) return;
        const CWnd* parent = dialog->GetParent();
        seen = parent != nullptr && parent->m_hWnd == panel.m_hWnd ? "over the panel" : "elsewhere";
        dialog->SendMessage(WM_CLOSE);
    });
    Click(panel, id);
    return seen;
}

class FrontPanelWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDebugSwitch(true);  // the diagnostics button opens no trace window of its own
        CMessageBox::SetAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return IDOK; });
        CDeskEngineDlg::RegisterTemplate(8);
    }
    void TearDown() override {
        HoldEngineerKeys(false);
        CMessageBox::SetAnswerer(nullptr);
        SetDebugSwitch(false);
    }
};

TEST_F(FrontPanelWindowsTest, ThePanelsButtonsOpenTheWindowsBesideIt) {
    testkit::ScopedSuite suite;
    // A monitor that holds the engineer's form of Console Diagnostics whole (on a smaller one it
    // is cut to the monitor and scrolls).
    struct LargeMonitor {
        LargeMonitor() { CMonitors::Install(MonitorLayout::Single(1920, 1080)); }
        ~LargeMonitor() { CMonitors::Uninstall(); }
    } monitor;
    CFrontPanelWindows windows;
    CStillFrontPanelEngine engine;
    auto panel = std::make_unique<CDeskEngineDlg>(engine);
    ASSERT_TRUE(panel->Create(CDeskEngineDlg::IDD, nullptr));
    test::Pump();
    CKeyPad* keyMap = windows.GetKeyMap();
    CDiagnostics* diagnostics = windows.GetDiagnostics();
    ASSERT_NE(keyMap, nullptr) << "made with the panel";
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_FALSE(keyMap->IsWindowVisible()) << "made hidden";
    EXPECT_FALSE(diagnostics->IsWindowVisible());
    EXPECT_EQ(keyMap->GetParent()->m_hWnd, panel->m_hWnd);
    EXPECT_EQ(diagnostics->GetParent()->m_hWnd, panel->m_hWnd);

    // "Key Map" shows and hides the key map; the engine's keypad lamps reach its indicators.
    Click(*panel, 1003);
    EXPECT_TRUE(keyMap->IsWindowVisible());
    panel->OnDlgUpdate(1007, (1 << 16) | (28 << 8));  // key 28: the fourth row's lamp on
    EXPECT_EQ(keyMap->GetIndicator(3), 1);
    EXPECT_EQ(keyMap->IsDlgButtonChecked(CKeyPad::kFirstIndicator + 3), static_cast<UINT>(BST_CHECKED));
    panel->OnDlgUpdate(1007, (1 << 16) | (33 << 8));  // the fifth: the keys read letters
    EXPECT_EQ(keyMap->GetIndicator(CKeyPad::kTextIndicator), 1);
    Click(*panel, 1003);
    EXPECT_FALSE(keyMap->IsWindowVisible());

    // "Diagnostics": the small form; with Ctrl, Shift and F1 held the engineer's form.
    Click(*panel, 1508);
    EXPECT_TRUE(diagnostics->IsWindowVisible());
    EXPECT_FALSE(diagnostics->IsEngineerMode());
    EXPECT_TRUE(HasSize(*diagnostics, CDiagnostics::kCollapsedWidth, CDiagnostics::kCollapsedHeight));
    EXPECT_FALSE(diagnostics->GetDlgItem(CDiagnostics::IDC_EDIT)->IsWindowVisible());
    HoldEngineerKeys(true);
    Click(*panel, 1508);
    HoldEngineerKeys(false);
    EXPECT_TRUE(diagnostics->IsEngineerMode());
    EXPECT_TRUE(HasSize(*diagnostics, CDiagnostics::kExpandedWidth, CDiagnostics::kExpandedHeight));
    EXPECT_TRUE(diagnostics->GetDlgItem(CDiagnostics::IDC_EDIT)->IsWindowVisible());
    EXPECT_TRUE(diagnostics->GetDlgItem(CDiagnostics::IDC_SAVE)->IsWindowVisible());

    // "Recall" and "Console" run their recall tests modally over the panel.
    EXPECT_EQ(RunModal(*panel, 1085, "Recall"), "over the panel");
    EXPECT_EQ(RunModal(*panel, 1183, "Console Recall Test"), "over the panel");
    EXPECT_EQ(CWnd::FindWindow(nullptr, "Recall"), nullptr) << "ended with the click";

    // The panel's windows go first when it goes.
    panel.reset();
    EXPECT_EQ(windows.GetKeyMap(), nullptr);
    EXPECT_EQ(windows.GetDiagnostics(), nullptr);
}

TEST_F(FrontPanelWindowsTest, BootLoaderRunsTheFirmwareWindowOverThePanel) {
    testkit::ScopedSuite suite;
    CFrontPanelWindows windows;
    CStillFrontPanelEngine engine;
    CDeskEngineDlg panel(engine);
    ASSERT_TRUE(panel.Create(CDeskEngineDlg::IDD, nullptr));
    test::Pump();
    std::optional<std::string> seen;
    QTimer::singleShot(0, [&] {
        CWnd* dialog = CWnd::FindWindow(nullptr, "Korvane Firmware Update");
        if (dialog == nullptr) return;
        const CWnd* parent = dialog->GetParent();
        seen = parent != nullptr && parent->m_hWnd == panel.m_hWnd ? "over the panel" : "elsewhere";
        // Only its Exit button closes it.
        dialog->SendMessage(WM_CLOSE);
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CFirmwareUpdateDlg::IDC_EXIT, BN_CLICKED), 0);
    });
    Click(panel, 3);
    EXPECT_EQ(seen, "over the panel");
    EXPECT_EQ(CWnd::FindWindow(nullptr, "Korvane Firmware Update"), nullptr) << "ended with its Exit";
}

TEST_F(FrontPanelWindowsTest, TheInstallationEndsWithTheWindowsObject) {
    testkit::ScopedSuite suite;
    {
        CFrontPanelWindows windows;
        EXPECT_TRUE(FrontPanelDialogs::Instance().showDiagnostics);
    }
    EXPECT_FALSE(FrontPanelDialogs::Instance().showDiagnostics);
    EXPECT_FALSE(FrontPanelDialogs::Instance().createWindows);
    // A panel without them still works.
    CStillFrontPanelEngine engine;
    CDeskEngineDlg panel(engine);
    ASSERT_TRUE(panel.Create(CDeskEngineDlg::IDD, nullptr));
    Click(panel, 1003);
    Click(panel, 1508);
    Click(panel, 1085);
}

TEST_F(FrontPanelWindowsTest, TheEngineersDiagnosticsHoldTheRunningEnginesSaves) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    enginetest::UseLocalHost(0);
    enginetest::CompanionRecorder companions;
    testkit::EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 4}}});
    CFrontPanelWindows windows;
    std::stop_source stop;
    {
        CDeskEngineDlg panel(stop.get_token());
        ASSERT_TRUE(panel.Create(CDeskEngineDlg::IDD, nullptr));
        test::Pump();
        ASSERT_NE(windows.GetDiagnostics(), nullptr);
        EXPECT_FALSE(panel.GetRoot().m_pEngine->IsSaveHeld());
        HoldEngineerKeys(true);
        Click(panel, 1508);
        HoldEngineerKeys(false);
        EXPECT_TRUE(windows.GetDiagnostics()->IsWindowVisible());
        EXPECT_TRUE(panel.GetRoot().m_pEngine->IsSaveHeld()) << "the engineer's form holds the saves";
        // The key map's keys reach the engine's DeskScreen link (none here): a click does no harm.
        Click(panel, 1003);
        windows.GetKeyMap()->OnKey(CKeyPad::kFirstKey);
        stop.request_stop();
    }
    EXPECT_EQ(windows.GetDiagnostics(), nullptr);
}

TEST_F(FrontPanelWindowsTest, ACorruptCalibrationReachesTheOperatorAsAMessageBox) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    enginetest::UseLocalHost(0);
    enginetest::CompanionRecorder companions;
    testkit::EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 4}}});
    std::vector<std::string> boxes;
    CMessageBox::SetAnswerer([&boxes](const MessageBoxRequest& request) -> std::optional<int> {
        boxes.push_back(request.text);
        return IDOK;
    });
    // The engine posts to the panel through the suite's message bus, as in the program.
    ASSERT_TRUE(CMessageBusSeam::Connect());
    std::stop_source stop;
    {
        CDeskEngineDlg panel(stop.get_token());
        ASSERT_TRUE(panel.Create(CDeskEngineDlg::IDD, nullptr));
        test::Pump();
        CMainAss& engine = *panel.GetRoot().m_pEngine;
        {
            auto lock = engine.LockEngine();
            engine.Automation().calDebug = 1;  // the front panel's "Cal Debug"
            engine.GetParts()->MixSetup().audioCalTable[0] = 0;
        }
        const auto shown = [&] {
            test::Pump();
            return std::count(boxes.begin(), boxes.end(), "Audio Calibration is Corrupt!!") == 1;
        };
        EXPECT_TRUE(enginetest::eventually(shown)) << "the engine's box, shown on the window's thread";
        stop.request_stop();
    }
    CMessageBusSeam::Disconnect();
}

// The trace window's lines, or nullopt while there is no window.
std::optional<std::vector<std::string>> TraceLines() {
    CWnd* window = CWnd::FindWindow(nullptr, "ConsoleDebug");
    if (window == nullptr) return std::nullopt;
    std::vector<std::string> lines;
    for (CWnd* child = window->GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT)) {
        const int count = static_cast<int>(child->SendMessage(LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::string text(static_cast<std::size_t>(child->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, '\0');
            child->SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
            text.resize(text.size() - 1);
            lines.push_back(text);
        }
    }
    return lines;
}

bool StoredDebugOn() {
    bool on = false;
    CCurrentUserRegistryObject().ReadBool(SuiteRegistryKey, CDebugTrace::DebugOnValueName, on, false);
    return on;
}

TEST_F(FrontPanelWindowsTest, TheTraceWindowOpensWithTheEngineShowsTheTraceAndEveryToggleClosesAndOpensIt) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    enginetest::UseLocalHost(0);
    enginetest::CompanionRecorder companions;
    testkit::EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 4}}});
    SetDebugSwitch(false);
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, CDebugTrace::DebugOnValueName, 1);
    const auto open = [] {
        return enginetest::eventually([] {
            test::Pump();
            return TraceLines().has_value();
        });
    };
    const auto closed = [] {
        return enginetest::eventually([] {
            test::Pump();
            return !TraceLines().has_value();
        });
    };
    std::stop_source stop;
    {
        CDeskEngineDlg panel(stop.get_token());
        ASSERT_TRUE(panel.Create(CDeskEngineDlg::IDD, nullptr));
        ASSERT_TRUE(open()) << "\"DebugON\" opens the window \"ConsoleDebug\" with the engine";
        EXPECT_TRUE(IsDebugSwitchOn());

        // A traced line shows with its time stamp.
        TraceLine("the trace line");
        EXPECT_TRUE(enginetest::eventually([] {
            test::Pump();
            const auto lines = TraceLines();
            return lines && std::any_of(lines->begin(), lines->end(), [](const std::string& line) {
                       return line.size() > 16 && line[0] == '[' && line.substr(15) == "the trace line";
                   });
        }));

        // "Debug Win" closes it, and opens it again.
        Click(panel, 1001);
        ASSERT_TRUE(closed());
        EXPECT_FALSE(IsDebugSwitchOn());
        EXPECT_FALSE(StoredDebugOn());
        Click(panel, 1001);
        ASSERT_TRUE(open());
        EXPECT_TRUE(StoredDebugOn());

        // Closed and opened again at once: open, the switch on.
        Click(panel, 1001);
        Click(panel, 1001);
        ASSERT_TRUE(open());
        EXPECT_TRUE(enginetest::eventually([] { return IsDebugSwitchOn() && StoredDebugOn(); }));

        // "msgShowHideAssign" 2 toggles it as the launcher asks.
        const UINT showHide = RegisterWindowMessage(MessageName::msgShowHideAssign);
        panel.SendMessage(showHide, 2, 0);
        ASSERT_TRUE(closed());
        panel.SendMessage(showHide, 2, 0);
        ASSERT_TRUE(open());

        // Closed by hand: the switch goes off and stays off for the next start.
        CWnd::FindWindow(nullptr, "ConsoleDebug")->SendMessage(WM_CLOSE);
        ASSERT_TRUE(closed());
        EXPECT_TRUE(enginetest::eventually([] { return !IsDebugSwitchOn() && !StoredDebugOn(); }));

        // On again, the program's end leaves it stored on.
        Click(panel, 1001);
        ASSERT_TRUE(open());
        stop.request_stop();
    }
    EXPECT_TRUE(StoredDebugOn()) << "the switch outlives the program";
}

}  // namespace
}  // namespace korvane
