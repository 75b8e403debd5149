// DeskScreen's converter configurator with the real DeskEngine on the simulated console, between
// processes: two converter cards' first status starts the configurator's sequence, Apply sends a
// card's record (type 27) that the card receives as its configuration (0x23), the card's answer
// comes back as its status (type 28), and the main dialog's status strip shows its lock state.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <chrono>
#include <string>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/tests/ProgramSuite.h"
#include "deskscreen/pages/settings/FW_Configurator.h"
#include "deskscreen/res/DeskScreenResources.h"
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

constexpr const char* kDesk = R"(
link 2
panel id=Master type=Faders
converter id=0 rate=48000
converter id=1 rate=48000
)";

void ConfigureSuite() {
    test::ConfigureProgramSuite();
    CLocalMachineRegistryObject machine;
    machine.WriteInt(SuiteRegistryKey, "Start Channel for CardId 00", 1);
    machine.WriteInt(SuiteRegistryKey, "Start Channel for CardId 01", 9);
    CCurrentUserRegistryObject user;
    user.WriteInt(SuiteRegistryKey, "FireWireInfoShow", 1);  // the status strip on the main dialog
}

bool Shown(CDeskScreenDlg& dialog, UINT picture) {
    CDoubleBufferedStatic* p = dialog.StatusPicture(picture);
    return p != nullptr && p->GetSafeHwnd() != nullptr && (p->GetStyle() & WS_VISIBLE) != 0;
}

// Pixels of the strip's lock place (241, 44)-(321, 59) near a colour.
int LockPixels(CDeskScreenDlg& dialog, const QColor& colour) {
    QWidget* widget = test::WidgetOf(dialog);
    if (widget == nullptr) return 0;
    const QImage image = widget->grab().toImage();
    int n = 0;
    for (int y = 44; y < 59; ++y)
        for (int x = 241; x < 321; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 60)
                ++n;
        }
    return n;
}

class DeskScreenConverterProgramTest : public ::testing::Test {
protected:
    DeskScreenConverterProgramTest() { ConfigureSuite(); }

    testkit::ManualTime time{1'000'000};
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
    ConsoleSimulator m_Console{DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
};

TEST_F(DeskScreenConverterProgramTest, ApplySendsACardsConfigurationAndItsAnswerShowsTheLock) {
    CMonitors::Install(MonitorLayout::Single(640, 480));
    res::RegisterDeskScreenResources();
    CMessageBox::SetAnswerer([](const MessageBoxRequest& request) -> std::optional<int> { return request.defaultId; });
    ASSERT_TRUE(CMessageBusSeam::Connect());
    InstalledPrograms installed({"DeskEngine"});
    {
        CDeskScreenDlg dialog;
        CFW_Configurator configurator(*dialog.ConsoleSink(), {});
        CScreenPages pages;
        pages.pConfigurator = &configurator;
        dialog.SetPages(pages);
        ASSERT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        dialog.ShowWindow(SW_SHOW);
        const auto step = [&] {
            test::Pump();
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
        };
        ASSERT_TRUE(eventually([&] {
            step();
            return configurator.IsWaiting();
        }, 90s)) << "a card's first status starts the 15 s initialisation";
        EXPECT_EQ(configurator.PendingMask(), 0x5u) << "DeskEngine found both cards";
        // Past the initialisation and each card's first send.
        ASSERT_TRUE(eventually([&] {
            step();
            if (configurator.IsWaiting()) test::AdvanceTimers(time, 500);
            return configurator.PendingMask() == 0 && !configurator.IsWaiting() && configurator.IsDetected(0) &&
                   configurator.IsDetected(1) && configurator.GetRateIndex() == 1;
        }, 120s)) << "both cards detected, the rate taken from them";

        // The operator routes card 0's direct outputs to the DAW and applies.
        auto& sim = m_Console.converter(0);
        const std::size_t before = sim.configurations().size();
        configurator.OnBlockRadio(1146);
        configurator.CheckDlgButton(CFW_Configurator::ToDawDirect, BST_CHECKED);
        configurator.SendMessage(WM_COMMAND, MAKEWPARAM(CFW_Configurator::ToDawDirect, BN_CLICKED), 0);
        configurator.OnApply();
        // Detected sync master at 48 kHz on Wordclock, Channels Direct Output to the DAW (code 4).
        std::optional<testkit::ConverterModel::Configuration> applied;
        ASSERT_TRUE(eventually([&] {
            step();
            if (configurator.IsWaiting()) test::AdvanceTimers(time, 500);
            applied = sim.waitForConfiguration([](const auto& c) { return (c.w0 >> 9 & 7) == 4; }, 0ms, before);
            return applied.has_value();
        }, 60s)) << "the card received the configuration";
        EXPECT_EQ(applied->w0, 0x0003c826u);
        EXPECT_EQ(applied->w1, 0x01803cu);
        EXPECT_EQ(applied->startChannel, 1);

        // Its answer, a status, keeps the strip on "Locked".
        EXPECT_TRUE(eventually([&] {
            step();
            return Shown(dialog, 3456) && LockPixels(dialog, QColor(60, 220, 70)) > 10;
        }, 60s)) << "the strip shows the Locked picture";
        EXPECT_FALSE(Shown(dialog, 3457));

        sim.setLocked(false);
        EXPECT_TRUE(eventually([&] {
            step();
            return Shown(dialog, 3457) && LockPixels(dialog, QColor(235, 45, 40)) > 10;
        }, 60s)) << "lock lost shows NOT Locked";
        EXPECT_FALSE(configurator.IsLocked());
        dialog.DestroyWindow();
    }
    installed.StopAll();
    CMessageBusSeam::Disconnect();
    CMessageBox::SetAnswerer(nullptr);
    CMonitors::Uninstall();
}

}  // namespace
}  // namespace korvane
