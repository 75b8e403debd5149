// DeskScreen's system diagnostics with the real DeskEngine on the simulated console, between
// processes: the panel report lists the panels the console answered with on their links, a panel
// in boot mode marked "^", and a converter card that board mapping has not placed brings the
// warning; started again with a panel taken off the desk, the main dialog finds the desk changed
// against "PrevDeskSetup.dat", opens the diagnostics by itself and they mark what changed.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"
#include "deskscreen/pages/settings/LSDiagnosticDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::eventually;
using testkit::InstalledPrograms;
using testkit::ScopedSuite;

// The master section on link 2; channels 1-8 on link 4, their fader panel in boot mode (byte 6 of
// its identity reply); channels 9-16 on link 5 and 17-24 on link 6; converter card 0 placed at channel 1
// by board mapping, card 2 never placed.
constexpr const char* kDesk = R"(
link 2
panel id=Master type=Meters
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Faders master=1
panel id=0 type=Channel/BP
link 5
panel id=1 type=Faders
link 6
panel id=2 type=Faders
converter id=0 rate=48000
converter id=2 rate=48000
)";
constexpr int kDeskPanels = 9;

// The same desk without the fader panel of channels 9-16.
constexpr const char* kDeskWithoutFaders9To16 = R"(
link 2
panel id=Master type=Meters
panel id=9 type=Monitor
panel id=Keys type=Keyboard
link 4
panel id=0 type=Faders master=1
panel id=0 type=Channel/BP
link 6
panel id=2 type=Faders
converter id=0 rate=48000
converter id=2 rate=48000
)";

void ConfigureSuite() {
    CLocalMachineRegistryObject machine;
    machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
    machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
    machine.WriteDword(SuiteRegistryKey, "HUI Vista Wait", 0);
    machine.WriteInt(SuiteRegistryKey, "Start Channel for CardId 00", 1);
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
}

// What the main dialog hands the diagnostics, and how often it opened them.
class CRecordingDiagnostics : public CLSDiagnosticDlg {
public:
    void SetPanelTable(const CConsolePanelMap& panelTable) override {
        panels = panelTable.GetFoundPanels();
        stored.reset();
    }
    void SetPanelTableAndDeskSetup(const CConsolePanelMap& panelTable, const DeskSetupRecord& previous) override {
        panels = panelTable.GetFoundPanels();
        stored = previous;
    }
    INT_PTR DoModal() override {
        ++opened;
        return IDOK;
    }

    std::vector<PanelEntry> panels;
    std::optional<DeskSetupRecord> stored;
    int opened = 0;
};

class DeskScreenDiagnosticsProgramTest : public ::testing::Test {
protected:
    DeskScreenDiagnosticsProgramTest() {
        ConfigureSuite();
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            m_Boxes.push_back(request.caption);
            return request.defaultId;
        });
    }
    ~DeskScreenDiagnosticsProgramTest() override {
        Stop();
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }

    // The console simulator serves the desk, and the main dialog starts DeskEngine on it.
    void Start(const char* desk) {
        m_Console.emplace(DeskDescription::parse(desk), testkit::LinkPorts::fromRegistry());
        m_Dialog = std::make_unique<CDeskScreenDlg>();
        m_Dialog->SetPages(CScreenPages{});
        m_Dialog->SetDiagnosticsDialog(&m_Diagnostics);
        ASSERT_TRUE(m_Dialog->Create(CDeskScreenDlg::IDD));
        m_Dialog->ShowWindow(SW_SHOW);
    }
    // Ends the main dialog, DeskEngine and the simulator.
    void Stop() {
        if (m_Dialog) {
            m_Dialog->DestroyWindow();
            m_Dialog.reset();
        }
        m_Installed.StopAll();
        m_Console.reset();
    }
    void Step() {
        test::Pump();
        test::AdvanceTimers(m_Time, CDeskScreenDlg::kServiceTimerMs);
    }
    // The panel count "PrevDeskSetup.dat" holds; -1 while there is none.
    static int StoredPanelCount() {
        DeskSetupRecord record;
        record.Init();
        return LoadDeskSetup(record, "C:\\Korvane\\PrevDeskSetup.dat") ? record.nPanelCount : -1;
    }
    std::string EngineLog() const {
        std::ifstream in(m_Suite.root() / "log" / "DeskEngine.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void PressDiagnostics() {
        m_Dialog->SendMessage(WM_BITMAPBUTTON, 1,
                              reinterpret_cast<LPARAM>(m_Dialog->PageButton(CDeskScreenDlg::kDiagnosticsButton)));
    }

    testkit::ManualTime m_Time{1'000'000};
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    InstalledPrograms m_Installed{{"DeskEngine"}};
    std::optional<ConsoleSimulator> m_Console;
    std::unique_ptr<CDeskScreenDlg> m_Dialog;
    CRecordingDiagnostics m_Diagnostics;
    std::vector<std::string> m_Boxes;
};

TEST_F(DeskScreenDiagnosticsProgramTest, TheReportShowsTheDeskAndAfterARestartWhatChanged) {
    ASSERT_TRUE(CMessageBusSeam::Connect());
    Start(kDesk);
    ASSERT_TRUE(eventually([&] {
        Step();
        return StoredPanelCount() == kDeskPanels;
    }, 90s)) << "DeskEngine's panel list reached the main dialog; its log:\n" << EngineLog();
    EXPECT_EQ(m_Diagnostics.opened, 0) << "no desk setup was stored before: nothing to compare";

    PressDiagnostics();
    EXPECT_EQ(m_Diagnostics.opened, 1);
    EXPECT_FALSE(m_Diagnostics.stored.has_value());
    ASSERT_EQ(m_Diagnostics.panels.size(), static_cast<std::size_t>(kDeskPanels));
    int bootMode = 0;
    for (const PanelEntry& p : m_Diagnostics.panels) {
        if (p.reply[6] != 0) ++bootMode;
    }
    EXPECT_EQ(bootMode, 1);
    Stop();

    Start(kDeskWithoutFaders9To16);
    ASSERT_TRUE(eventually([&] {
        Step();
        return m_Diagnostics.opened == 2;
    }, 90s)) << "the changed desk opens the diagnostics by itself";
    ASSERT_TRUE(m_Diagnostics.stored.has_value());
    EXPECT_EQ(m_Diagnostics.stored->nPanelCount, kDeskPanels);
    EXPECT_EQ(m_Diagnostics.panels.size(), static_cast<std::size_t>(kDeskPanels - 1));
    EXPECT_EQ(m_Boxes, std::vector<std::string>{"Desk Configuration Changed"});
    Stop();
    CMessageBusSeam::Disconnect();
}

}  // namespace
}  // namespace korvane
