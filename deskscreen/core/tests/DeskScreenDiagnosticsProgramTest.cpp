// DeskScreen's system diagnostics with the real DeskEngine on the simulated console, between
// processes: the panel report lists the panels the console answered with on their links, a panel
// in boot mode marked "^", and a converter card that board mapping has not placed brings the
// warning; started again with a panel taken off the desk, the main dialog finds the desk changed
// against "PrevDeskSetup.dat", opens the diagnostics by itself and they mark what changed.

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/tests/ProgramSuite.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"
#include "deskscreen/pages/settings/LSDiagnosticDlg.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/controls/ListBox.h"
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
// its identity reply); channels 9-16 on link 5 and 17-24 on link 6; converter card 0 placed at
// channel 1 by board mapping, card 2 never placed.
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
    test::ConfigureProgramSuite();
    CLocalMachineRegistryObject machine;
    machine.WriteInt(SuiteRegistryKey, "Start Channel for CardId 00", 1);
}

// A group of the report (its name, as in "Fader\t|") in the master section (block -1) or in a
// block of eight channels, with the link line above it; both empty when the report has none.
struct GroupLines {
    std::string link;
    std::string group;
    bool operator==(const GroupLines&) const = default;
};
void PrintTo(const GroupLines& g, std::ostream* os) { *os << '"' << g.link << "\" / \"" << g.group << '"'; }

GroupLines Group(const std::vector<std::string>& lines, int block, const std::string& name) {
    const std::string section = block < 0 ? std::string("Master Section\t|")
                                          : "Channels\t|\t" + std::to_string(8 * block + 1) + "->" +
                                                std::to_string(8 * block + 8) + "\t|";
    auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(section); });
    if (at == lines.end()) return {};
    for (++at; at != lines.end() && !at->starts_with("Channels\t|"); ++at) {
        if (!at->starts_with(name + "\t|")) continue;
        auto link = at;
        while (link != lines.begin() && !link->starts_with("Link\t|")) --link;
        return {*link, *at};
    }
    return {};
}

// The lines of the dialog's list box.
std::vector<std::string> ListLines(CListBox& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i) {
        std::string text;
        list.GetText(i, text);
        lines.push_back(text);
    }
    return lines;
}

// Watches for the diagnostics dialog in its modal loop: once it shows, takes its list box's lines
// and closes it with its Close button.
class CWhileShown {
public:
    explicit CWhileShown(CLSDiagnosticDlg& dialog) : m_Dialog(dialog) {
        m_Timer.setInterval(20);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Look(); });
        m_Timer.start();
    }

    int shown = 0;
    bool closedByButton = false;
    std::vector<std::string> lines;

private:
    void Look() {
        if (m_Dialog.GetSafeHwnd() == nullptr || !m_Dialog.IsWindowVisible()) return;
        ++shown;
        lines = ListLines(m_Dialog.GetList());
        m_Dialog.Click(CLSDiagnosticDlg::Close);
        // A Close button that does not close fails the test instead of holding it in the loop.
        closedByButton = m_Dialog.GetSafeHwnd() == nullptr || !m_Dialog.IsWindowVisible();
        if (!closedByButton) m_Dialog.EndDialog(IDCANCEL);
    }

    CLSDiagnosticDlg& m_Dialog;
    QTimer m_Timer;
};

class DeskScreenDiagnosticsProgramTest : public ::testing::Test {
protected:
    DeskScreenDiagnosticsProgramTest() {
        ConfigureSuite();
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            m_Boxes.push_back(request.caption);
            m_BoxTexts.push_back(request.text);
            return request.defaultId;
        });
    }
    ~DeskScreenDiagnosticsProgramTest() override {
        Stop();
        CMessageBusSeam::Disconnect();
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }

    // The console simulator serves the desk, and the main dialog starts DeskEngine on it.
    void Start(const char* desk) {
        m_Console.emplace(DeskDescription::parse(desk), testkit::LinkPorts::fromRegistry());
        m_Dialog = std::make_unique<CDeskScreenDlg>();
        m_Dialog->SetPages(CScreenPages{});
        ASSERT_TRUE(m_Dialog->Create(CDeskScreenDlg::IDD));
        // Before the first panel list can arrive: the pumping starts after this.
        m_Diagnostics = std::make_unique<CLSDiagnosticDlg>(m_Dialog->ConsoleSink(), m_Dialog.get());
        m_Dialog->SetDiagnosticsDialog(m_Diagnostics.get());
        m_Dialog->ShowWindow(SW_SHOW);
    }
    // Ends the main dialog, DeskEngine and the simulator.
    void Stop() {
        if (m_Dialog) {
            m_Dialog->DestroyWindow();
            m_Dialog.reset();
        }
        m_Diagnostics.reset();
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
    std::unique_ptr<CLSDiagnosticDlg> m_Diagnostics;
    std::vector<std::string> m_Boxes;
    std::vector<std::string> m_BoxTexts;
};

constexpr const char* kUnmappedCaption = "Warning: AES/FireWire Board Mapping Not Assigned";

TEST_F(DeskScreenDiagnosticsProgramTest, TheReportShowsTheDeskAndAfterARestartWhatChanged) {
    ASSERT_TRUE(CMessageBusSeam::Connect());
    ASSERT_NO_FATAL_FAILURE(Start(kDesk));
    ASSERT_TRUE(eventually([&] {
        Step();
        return StoredPanelCount() == kDeskPanels;
    }, 90s)) << "DeskEngine's panel list reached the main dialog; its log:\n" << EngineLog();
    EXPECT_TRUE(m_Boxes.empty()) << "no desk setup was stored before: nothing to compare, nothing shown";

    {
        CWhileShown shown(*m_Diagnostics);
        PressDiagnostics();
        ASSERT_EQ(shown.shown, 1) << "the diagnostics button runs the dialog";
        EXPECT_TRUE(shown.closedByButton);
        const std::vector<std::string>& lines = shown.lines;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "^ indicates Bootmode - Panel Requires Firmware Update.") << "no panel-count line";
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Master Section\t|\t\t\t|"), lines.end())
            << "no Changed column";
        const struct {
            int block;
            const char* group;
            GroupLines lines;
        } cases[] = {
            {-1, "Meters", {"Link\t|\t\t2\t|", "Meters\t|\t\tY\t|"}},
            {-1, "MasterKeys", {"Link\t|\t\t2\t|", "MasterKeys\t|\t\tY\t|"}},
            {-1, "FaderPanel", {"Link\t|\t\t\t|", "FaderPanel\t|\t\t\t|"}},
            {0, "Fader", {"Link\t|\t\t4\t|", "Fader\t|\t\tY^\t|"}},
            {0, "Channel", {"Link\t|\t\t4\t|", "Channel\t|\t\tY\t|  Present: |-|-|-|-|-|-|-|-|"}},
            {0, "AES/Firewire", {"Link\t|\t\t14\t|", "AES/Firewire\t|\t\tY\t|"}},
            {1, "Fader", {"Link\t|\t\t5\t|", "Fader\t|\t\tY\t|"}},
            {1, "AES/Firewire", {"Link\t|\t\t\t|", "AES/Firewire\t|\t\t\t|"}},
            {2, "Fader", {"Link\t|\t\t6\t|", "Fader\t|\t\tY\t|"}},
            {2, "AES/Firewire",
             {"Link\t|\t\t14\t|", "AES/Firewire\t|\t\t*Y*\t| * Board:3 - Mapping Not Assigned *"}},
        };
        for (const auto& c : cases) EXPECT_EQ(Group(lines, c.block, c.group), c.lines) << c.block << " " << c.group;
        EXPECT_EQ(Group(lines, 3, "Fader"), GroupLines{}) << "three blocks for 24 channels";
    }
    EXPECT_EQ(m_Boxes, std::vector<std::string>{kUnmappedCaption}) << "card 2 has no start channel";
    ASSERT_EQ(m_BoxTexts.size(), 1u);
    EXPECT_EQ(m_BoxTexts[0],
              "Please Assign AES/FireWire Board(s) 3, to Channels.\r\n"
              "Click Settings > FireWire Setup > Board Mapping.");
    Stop();

    // The next start finds a panel fewer than "PrevDeskSetup.dat" holds.
    m_Boxes.clear();
    ASSERT_NO_FATAL_FAILURE(Start(kDeskWithoutFaders9To16));
    CWhileShown shown(*m_Diagnostics);
    ASSERT_TRUE(eventually([&] {
        Step();
        return shown.shown > 0;
    }, 90s)) << "the changed desk opens the diagnostics by itself; DeskEngine's log:\n" << EngineLog();
    EXPECT_TRUE(shown.closedByButton);
    const std::vector<std::string>& lines = shown.lines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Number of Panels has changed: Was 9, is now 8.");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Master Section\t|\t\t\t| Changed\t|"), lines.end());
    const struct {
        int block;
        const char* group;
        GroupLines lines;
    } cases[] = {
        {1, "Fader", {"Link\t|\t\t\t|\t**\t|", "Fader\t|\t\t\t|\t**\t|"}},
        {2, "Fader", {"Link\t|\t\t6\t|\t\t|", "Fader\t|\t\tY\t|\t\t|"}},
        {0, "Channel", {"Link\t|\t\t4\t|\t\t|", "Channel\t|\t\tY\t|\t\t|  Present: |-|-|-|-|-|-|-|-|"}},
        {-1, "Meters", {"Link\t|\t\t2\t|\t\t|", "Meters\t|\t\tY\t|\t\t|"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Group(lines, c.block, c.group), c.lines) << c.block << " " << c.group;
    EXPECT_EQ(m_Boxes, (std::vector<std::string>{"Desk Configuration Changed", kUnmappedCaption}));
}

}  // namespace
}  // namespace korvane
