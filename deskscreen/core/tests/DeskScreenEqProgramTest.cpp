// The main dialog with its real EQ and recall pages, in the test, on the real DeskEngine program
// and the simulated console. A channel chosen and an EQ knob turned on the console show on the
// EQ page, with the knob at its picture; a knob dragged on the screen reaches the console's EQ
// panel through the engine; on a desk with a 4-band panel the same road runs through the 4-band
// page. A recall walks the store the engine saved from the panels: the control the operator
// moved goes on the large display, turning it back on the console lets the walk go on, and the
// strip that never answers is listed at the end of the pass.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/StoreMessage.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/core/tests/ProgramSuite.h"
#include "deskscreen/pages/modules/LSEQ4BandWindow.h"
#include "deskscreen/pages/modules/LSKorEqModule.h"
#include "deskscreen/pages/recall/LSRecallWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/KorvaneMessageTickBox.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::ConsoleSimulator;
using testkit::DeskDescription;
using testkit::PanelAddress;
using testkit::ReceivedMessage;
using Bytes = std::vector<std::uint8_t>;

// The monitor on link 2; channels 1-8 with their 3-band EQ panel on link 4.
constexpr const char* kDesk = R"(
link 2
panel id=9 type=Monitor
link 4
panel id=0 type=Channel/BP
panel id=0 type=2
)";
constexpr PanelAddress kBoard{0, 1};
constexpr PanelAddress kEqPanel{0, 2};
constexpr PanelAddress kFourBandPanel{0, 13};
constexpr PanelAddress kMonitor{9, 7};
constexpr int kStrip = 2;       // channel 3
constexpr int kSelectKey = 3;   // a Channel/BP strip's select key
constexpr int kTurnUp = 3;      // a knob message's action
constexpr int kSpeed = 4;       // a knob turned at speed 4 moves its value nine steps
constexpr int kSteps = 9;

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// The strip's entry in an EQ update (0x12: [bits][one entry per set bit]) the engine sent the
// panel; nullopt when the message is none or carries no entry for it.
std::optional<Bytes> EqEntry(const ReceivedMessage& m, PanelAddress panel, int strip, std::size_t size) {
    const Bytes& b = m.message.bytes();
    if (m.message.type() != 0x12 || !(m.message.panel() == panel) || b.size() < 5) return std::nullopt;
    const std::uint8_t bits = b[4];
    if ((bits >> strip & 1) == 0) return std::nullopt;
    std::size_t at = 5;
    for (int k = 0; k < strip; ++k)
        if ((bits >> k & 1) != 0) at += size;
    if (at + size > b.size()) return std::nullopt;
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + size));
}

class DeskScreenEqProgramTest : public ::testing::Test {
protected:
    DeskScreenEqProgramTest() {
        test::ConfigureProgramSuite();
        CLocalMachineRegistryObject machine;
        // Snapshot answers are waited for 200 ms.
        machine.WriteDword(SuiteRegistryKey, "FastSS", 1);
        CCurrentUserRegistryObject user;
        user.WriteDword(SuiteRegistryKey, "RecallNumberOfLoops", 1);
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        CMessageBox::SetAnswerer([](const MessageBoxRequest& request) -> std::optional<int> { return request.defaultId; });
    }
    ~DeskScreenEqProgramTest() override {
        if (dialog.GetSafeHwnd() != nullptr) dialog.DestroyWindow();
        if (installed) installed->StopAll();
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }

    // The console, the engine and the main dialog, attached to the engine.
    void Start(const DeskDescription& desk) {
        console.emplace(desk, testkit::LinkPorts::fromRegistry());
        installed.emplace(std::vector<std::string>{"DeskEngine"});
        CScreenPages pages;
        pages.pEqModule = &eqModule;
        pages.pEq4Band = &fourBand;
        pages.pRecall = &recall;
        dialog.SetPages(pages);
        ASSERT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        dialog.ShowWindow(SW_SHOW);
        ASSERT_TRUE(ServeUntil([&] { return dialog.GetAttachState() == CDeskScreenDlg::AttachState::Attached; }))
            << "the engine's first message arrives";
        // The engine lists the panels its boot scan found; one it missed is never polled, so what
        // the operator does on it never reaches the engine.
        const CConsolePanelMap& found = dialog.GetPanelMap();
        ASSERT_TRUE(ServeUntil([&] { return found.GetFoundPanelCount() > 0; })) << "the engine's panel list";
        for (const PanelAddress panel : {kBoard, kMonitor})
            ASSERT_TRUE(found.IsPanelPresent(panel.id, panel.type)) << "the boot scan missed " << panel.toString();
    }
    // The dialog's timers run on until pred holds.
    bool ServeUntil(const std::function<bool()>& pred, std::chrono::milliseconds within = 60s, UINT stepMs = 0) {
        return testkit::eventually([&] {
            test::AdvanceTimers(time, stepMs != 0 ? stepMs : CDeskScreenDlg::kServiceTimerMs);
            return pred();
        }, within);
    }
    // A frame the link logged from index `from` on that satisfies pred.
    bool Logged(int link, std::size_t from, const std::function<bool(const ReceivedMessage&)>& pred) const {
        for (const ReceivedMessage& m : console->link(link).received())
            if (m.index >= from && pred(m)) return true;
        return false;
    }
    // The operator presses and lets go of the strip's select key: the engine's EQ section takes the strip.
    void SelectOnConsole(int strip) {
        console->pressButton(kBoard, strip, kSelectKey);
        console->releaseButton(kBoard, strip, kSelectKey);
    }

    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    std::optional<ConsoleSimulator> console;
    std::optional<testkit::InstalledPrograms> installed;
    CDeskScreenDlg dialog;
    CLSKorEqModule eqModule{*dialog.ConsoleSink()};
    CLSEQ4BandWindow fourBand{*dialog.ConsoleSink()};
    CLSRecallWindow recall{*dialog.ConsoleSink()};
};

TEST_F(DeskScreenEqProgramTest, AnEqKnobTurnedOnTheConsoleShowsAndADragOnTheScreenReachesTheEqPanel) {
    ASSERT_NO_FATAL_FAILURE(Start(DeskDescription::parse(kDesk)));

    // Channel 3 chosen on the console: the engine's EQ mode brings page 1 up (the screen asks
    // for no page itself, which the engine would take as a second EQ request and leave EQ mode)
    // and its EQ record shows the channel.
    SelectOnConsole(kStrip);
    ASSERT_TRUE(ServeUntil([&] { return dialog.GetCurrentPage() == 1 && eqModule.GetCurrentChannel() == kStrip; }))
        << "EQ mode and channel 3's EQ record";
    EXPECT_TRUE(eqModule.IsPageVisible());
    EXPECT_FALSE(fourBand.IsPageVisible());
    EXPECT_EQ(eqModule.GetChannelDisplay().ShownText(), u"03");
    CStaticEQKnob* knob = eqModule.GetBand(CEqBandWnd::Low).GetKnob();
    ASSERT_NE(knob, nullptr);
    ASSERT_EQ(knob->FrameCount(), 61);
    const int before = eqModule.GetWord(kStrip, CKorEqModule::LowGain);
    ASSERT_LE(before, 255 - kSteps - 20) << "room for the turn and the drag";

    // The centre section's low knob turned up on the console: the page shows the new gain, the
    // knob at the picture of its value (61 pictures over 0-255).
    console->turnKnob(kMonitor, 0, kTurnUp, kSpeed);
    const int turned = before + kSteps;
    ASSERT_TRUE(ServeUntil([&] { return eqModule.GetWord(kStrip, CKorEqModule::LowGain) == turned; }))
        << "from " << before << " to " << eqModule.GetWord(kStrip, CKorEqModule::LowGain) << ", the turn "
        << (console->link(2).pendingEvents(kMonitor) == 0 ? "taken by the engine" : "still on the panel")
        << "; the monitor's link took " << console->link(2).receivedCount() << " frames, the first "
        << (console->link(2).received().empty() ? "none" : console->link(2).received().front().describe());
    EXPECT_EQ(eqModule.GetCurrentChannel(), kStrip);
    EXPECT_EQ(knob->GetValue(), turned);
    EXPECT_EQ(knob->CurrentFrame(), turned * 61 / 255);
    EXPECT_NE(knob->CurrentFrame(), before * 61 / 255) << "the turn moved the picture";

    // The operator drags the low knob 10 pixels to the right: two steps a pixel. The engine takes
    // the page's type-10 record and the EQ panel shows channel 3's new gain.
    const std::size_t from = console->link(4).receivedCount();
    knob->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 30));
    knob->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(20, 30));
    knob->SendMessage(WM_LBUTTONUP, 0, At(20, 30));
    const int dragged = turned + 20;
    EXPECT_EQ(knob->CurrentFrame(), dragged * 61 / 255);
    EXPECT_TRUE(ServeUntil([&] {
        return Logged(4, from, [&](const ReceivedMessage& m) {
            const auto entry = EqEntry(m, kEqPanel, kStrip, 7);
            return entry && (*entry)[0] == dragged;
        });
    })) << "the EQ panel's update for channel 3 in the link's log";
    EXPECT_EQ(console->view(kEqPanel).eq.at(kStrip)[0], dragged);
}

TEST_F(DeskScreenEqProgramTest, OnADeskWithAFourBandPanelTheRoadRunsThroughTheFourBandPage) {
    ASSERT_NO_FATAL_FAILURE(Start(DeskDescription::load(KORVANE_DEFAULT_DESK)));

    SelectOnConsole(kStrip);
    ASSERT_TRUE(ServeUntil([&] { return dialog.GetCurrentPage() == 1 && fourBand.GetChannelShown() == kStrip + 1; }))
        << "EQ mode and channel 3's 4-band record";
    EXPECT_TRUE(fourBand.IsPageVisible());
    EXPECT_FALSE(eqModule.IsPageVisible());
    const auto lowGain = [&] { return CEQ4BandWnd::GetWord(fourBand.GetCurrentState(), CEQ4BandWnd::LoGain); };
    const int before = lowGain();
    ASSERT_LE(before, 255 - kSteps - 10);

    // The centre section's low knob turned up: a type-30 record, the low knob at its picture
    // (102 over 0-255, numbered from 1).
    console->turnKnob(kMonitor, 0, kTurnUp, kSpeed);
    const int turned = before + kSteps;
    ASSERT_TRUE(ServeUntil([&] { return lowGain() == turned; })) << "from " << before;
    EXPECT_EQ(fourBand.GetChannelShown(), kStrip + 1);
    EXPECT_EQ(fourBand.GetKnob(1).GetPicture(), turned * 102 / 255 + 1);
    EXPECT_EQ(fourBand.GetDisplayText(CLSEQ4BandWindow::LoGainDisplay), CLSEQ4BandWindow::GainText(turned));

    // A left drag of the low knob upwards: the page's type-30 record reaches the 4-band panel.
    const std::size_t from = console->link(4).receivedCount();
    fourBand.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 200));
    fourBand.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(100, 190));
    fourBand.SendMessage(WM_LBUTTONUP, 0, At(100, 190));
    const int dragged = lowGain();
    EXPECT_GT(dragged, turned);
    EXPECT_TRUE(ServeUntil([&] {
        return Logged(4, from, [&](const ReceivedMessage& m) {
            const auto entry = EqEntry(m, kFourBandPanel, kStrip, 12);
            return entry && (*entry)[0] == dragged;
        });
    })) << "the 4-band panel's update for channel 3 in the link's log";
    EXPECT_FALSE(Logged(4, from, [&](const ReceivedMessage& m) { return EqEntry(m, kEqPanel, kStrip, 7).has_value(); }))
        << "this desk has no 3-band panel";
}

TEST_F(DeskScreenEqProgramTest, ARecallWalksTheSavedStoreOnTheConsolesOwnAnswers) {
    ASSERT_NO_FATAL_FAILURE(Start(DeskDescription::parse(kDesk)));
    ASSERT_TRUE(ServeUntil([&] { return recall.GetNumberOfChannels() == 8; })) << "the engine's panel list";

    // The desk's pots, all at 100, saved into a store through the engine.
    for (int channel = 0; channel < 8; ++channel) console->setSnapshotPart(kBoard, channel, 1, Bytes(12, 100));
    console->setSnapshotPart(kMonitor, 255, 1, Bytes(13, 100));
    const std::size_t saveFrom = console->link(2).receivedCount();
    StoreMessage save;
    save.action = 1;
    save.path = u"C:\\Stores\\Evening.rcl";
    ASSERT_TRUE(dialog.Servers().Console()->Send(save.encode().span()));
    const auto isRequest = [](const ReceivedMessage& m, PanelAddress panel, int channel, int part) {
        const Bytes& b = m.message.bytes();
        return b.size() == 7 && b[1] == 0x17 && m.message.panel() == panel && b[4] == channel && b[5] == part && b[6] == 0;
    };
    ASSERT_TRUE(ServeUntil([&] {
        return Logged(2, saveFrom, [&](const ReceivedMessage& m) { return isRequest(m, kMonitor, 255, 4); });
    })) << "the save reaches the monitor's last part, after every channel's pots";

    // The operator moves channel 1's Aux 1 Master Level (pot 7) away, then starts recall.
    console->setSnapshotPart(kBoard, 0, 1, {100, 100, 100, 100, 100, 100, 100, 30, 100, 100, 100, 100});
    const std::size_t boardFrom = console->link(4).receivedCount();
    const std::size_t monitorFrom = console->link(2).receivedCount();
    dialog.SendMessage(CDeskScreenDlg::WM_RECALL_MODE, 1, 0);
    EXPECT_EQ(dialog.GetCurrentPage(), 9);

    // The engine's block (type 20) holds what was saved; the walk asks for the first strip with
    // data, and the engine asks the console for its pots and lights its recall select.
    ASSERT_TRUE(ServeUntil([&] { return recall.IsRecallActive(); })) << "the stored block";
    for (int strip = 0; strip < 8; ++strip) {
        EXPECT_TRUE(recall.HasStoredSection(strip, 1)) << strip;
        EXPECT_EQ(recall.GetStoredValue(strip, 1, 7), 100) << strip;
    }
    EXPECT_TRUE(recall.HasStoredSection(68, 1));
    EXPECT_FALSE(recall.HasStoredSection(64, 1)) << "no Rev/Aux panel on this desk";
    EXPECT_EQ(recall.GetCurrentStrip(), 0);
    EXPECT_TRUE(ServeUntil([&] {
        return Logged(4, boardFrom, [&](const ReceivedMessage& m) { return isRequest(m, kBoard, 0, 1); }) &&
               Logged(4, boardFrom, [&](const ReceivedMessage& m) {
                   const Bytes& b = m.message.bytes();
                   return m.message.panel() == kBoard && b.size() >= 8 && b[1] == 0x0D && b[4] == 12 && b[6] == 0x01 &&
                          b[7] == 1;
               });
    })) << "channel 1's pots asked for and its recall select lit";

    // The console's answer: pot 7 is out of place and goes on the large display.
    ASSERT_TRUE(ServeUntil([&] { return recall.GetCurrentControl() == 7; }, 60s, CRecallWnd::kVerifyMs));
    test::AdvanceTimers(time, CRecallWnd::kBlankMs);
    EXPECT_EQ(recall.GetLiveValue(0, 1, 7), 30);
    EXPECT_FALSE(recall.IsStripDone(0));
    EXPECT_TRUE(recall.IsPanelShown(1)) << "the channel's middle panel holds the Aux masters";
    CLSRecallPanelBig& large = recall.GetLargeDisplay();
    EXPECT_EQ(large.GetTitle(), "Aux 1 Master Level");
    EXPECT_FALSE(large.GetFailed());
    test::WidgetOf(large)->grab();  // the first paint after the start is blank
    const QImage picture = test::WidgetOf(large)->grab().toImage();
    int magenta = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) == QColor(255, 0, 255)) ++magenta;
    EXPECT_GT(magenta, 20) << "the stored position's mark";

    // The operator's strip that never answers: the monitor's pots request goes unanswered.
    console->link(2).injectFault(testkit::PanelFault::noSnapshotAnswer(testkit::PanelFault::kUntilCleared));

    // Pot 7 turned back into tolerance on the console: action 5 from the engine, the strip
    // verifies and the walk goes on to channel 2.
    console->turnPot(kBoard, 0, 7, 101);
    ASSERT_TRUE(ServeUntil([&] { return recall.GetLiveValue(0, 1, 7) == 101; })) << "the single value";
    EXPECT_TRUE(recall.IsStripDone(0));
    ASSERT_TRUE(ServeUntil([&] { return recall.GetCurrentStrip() == 1; }, 60s, CRecallWnd::kAdvanceMs));

    // Channels 2-8 answer in place; the monitor never does, and the engine reports it (action 6):
    // the pass ends with the failure list.
    std::vector<std::string> rows;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        CWnd* found = CWnd::FindWindow(nullptr, "Path problems found");
        auto* box = dynamic_cast<CKorvaneMessageTickBox*>(
            found != nullptr ? CWnd::FromHandlePermanent(found->GetSafeHwnd()) : nullptr);
        if (box == nullptr || !rows.empty()) return;
        rows = box->DetailRows();
        box->EndDialog(IDOK);
    });
    closer.start();
    EXPECT_TRUE(ServeUntil([&] { return recall.IsFinished(); }, 90s, 50)) << "the end of the pass";
    closer.stop();
    console->link(2).clearFaults();
    for (int strip = 0; strip < 8; ++strip) {
        EXPECT_TRUE(recall.IsStripDone(strip)) << strip;
        EXPECT_EQ(recall.GetStripState(strip), 1) << strip;
    }
    EXPECT_EQ(recall.GetStripState(68), 0);
    EXPECT_TRUE(Logged(2, monitorFrom, [&](const ReceivedMessage& m) { return isRequest(m, kMonitor, 255, 1); }))
        << "the monitor's pots were asked for";
    EXPECT_EQ(recall.GetStatusText(), CRecallWnd::kRecallIncomplete);
    EXPECT_EQ(recall.GetPromptCount(), 1);
    ASSERT_EQ(rows.size(), 13u) << "channels 1-8, then strips 64-68";
    for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(rows[i].empty()) << rows[i];
    for (std::size_t i = 8; i < 12; ++i) EXPECT_NE(rows[i].find("has no recall data"), std::string::npos) << rows[i];
    EXPECT_NE(rows[12].find("failed to respond"), std::string::npos) << rows[12];
}

}  // namespace
}  // namespace korvane
