// The main dialog with the real console settings page over the engine link, fed by
// FakeDeskEngine with what DeskEngine does not send by itself in a test: the automation, D-line
// and 8T groups events, a whole settings record, items good and bad, the calibration table.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "common/wire/EventMessage.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/pages/settings/LSConsoleSettingsWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/deskengine/FakeDeskEngine.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::eventually;

class MainDialogSettingsTest : public ::testing::Test {
protected:
    MainDialogSettingsTest() {
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        CMessageBox::SetAnswerer([](const MessageBoxRequest& r) -> std::optional<int> { return r.defaultId; });
        CScreenPages p;
        p.pSettings = &settings;
        dialog.SetPages(p);
        EXPECT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        dialog.ShowWindow(SW_SHOW);
        EXPECT_TRUE(engine.connect(testkit::kEventuallyWithin));
        EXPECT_TRUE(eventually([&] { return dialog.Servers().IsConsoleConnected(); }));
    }
    ~MainDialogSettingsTest() override {
        dialog.DestroyWindow();
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }
    bool ServeUntil(const std::function<bool()>& pred) {
        return eventually([&] {
            test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            return pred();
        });
    }
    bool SendEvent(std::int32_t code, std::initializer_list<std::uint8_t> data) {
        const std::vector<std::uint8_t> bytes(data);
        return engine.send(EventMessage::withBytes(code, bytes));
    }
    // No settings item among what the screen sent from index `from` on.
    bool NoItemSince(std::size_t from) const {
        for (const auto& m : engine.received())
            if (m.index >= from && m.as<SettingsItemMessage>() != nullptr) return false;
        return true;
    }

    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    CDeskScreenDlg dialog;
    CLSConsoleSettingsWindow settings{{*dialog.ConsoleSink(), dialog.MonitorSink()}};
    testkit::FakeDeskEngine engine{CScreenServers::kConsolePort};
};

TEST_F(MainDialogSettingsTest, TheEnginesEventsAndRecordApplyAndNothingOfTheRecordGoesBack) {
    ASSERT_TRUE(SendEvent(1, {1, 0}));
    ASSERT_TRUE(SendEvent(14, {1}));
    ASSERT_TRUE(SendEvent(40, {1, 1}));
    ASSERT_TRUE(ServeUntil([&] { return settings.GetSwitches().groupsSuspend == 1; }));
    EXPECT_TRUE(settings.IsAutomation());
    EXPECT_TRUE(settings.IsMixLoaded()) << "event 1's byte 0 also locks a loaded mix";
    EXPECT_TRUE(settings.IsGroupsTitleShown());
    EXPECT_EQ(settings.GetSwitches().dlineAvailable, 1);

    SettingsMessage record;
    for (int i = 0; i < 24; ++i) record.levels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    record.switches[7] = 0x21;
    const std::size_t from = engine.receivedCount();
    ASSERT_TRUE(engine.send(record));
    ASSERT_TRUE(ServeUntil([&] { return settings.GetRecord()->switches[7] == 0x21; }));
    // The switches are announced again, D-line's too now that it is available.
    for (const int code : {6, 25, 10, 14, 17, 39}) EXPECT_TRUE(engine.waitForEvent(code, 20s, from)) << code;
    ASSERT_TRUE(engine.waitForEvent(44, 20s, from));
    EXPECT_TRUE(NoItemSince(from)) << "no level goes back";
    EXPECT_EQ(settings.GetSpeakerSet(), 0);
    EXPECT_EQ(settings.GetTrimSpin(2).Position(), 3);
    EXPECT_TRUE(settings.IsLit({SettingsArea::MonitorCell, 6 * 7 + 5}));

    // An M2 level switches the page to M2, whose L and R report; a bad kind and a bad index do
    // nothing.
    const std::size_t before = engine.receivedCount();
    ASSERT_TRUE(engine.send(SettingsItemMessage{SettingsItemMessage::Kind{7}, 0, 1}));
    ASSERT_TRUE(engine.send(SettingsItemMessage{SettingsItemMessage::Level, 24, 5}));
    ASSERT_TRUE(engine.send(SettingsItemMessage{SettingsItemMessage::Level, 20, -8}));
    ASSERT_TRUE(ServeUntil([&] { return settings.GetSpeakerSet() == 3; }));
    EXPECT_EQ(settings.GetTrimSpin(2).Position(), -8);
    const auto first = engine.waitForRecord<SettingsItemMessage>(20s, before);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 18);
    EXPECT_EQ(first->value, 19);
    EXPECT_EQ(*settings.GetRecord(), [&] {
        SettingsMessage expected = record;
        expected.levels[20] = static_cast<std::uint8_t>(-8);
        return expected;
    }()) << "nothing else of the record changed";

    // The calibration table shows its selected entry.
    MonitorTableMessage table;
    for (auto& section : table.rows) section.fill(100);
    table.rows[0][0] = 140;
    ASSERT_TRUE(engine.send(table));
    ASSERT_TRUE(ServeUntil([&] { return settings.GetCalibrationSpin().Position() == 40; }));
    EXPECT_EQ(settings.FieldText(settings.GetCalibrationField()), "+2.00");
}

}  // namespace
}  // namespace korvane
