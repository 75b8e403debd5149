// The main dialog with its real EQ module, 4-band EQ and recall pages, fed over its engine link
// by DeskEngine's double: the EQ records switch page 1 between the two EQ pages and show their
// channel, a knob dragged on the screen goes back to the engine, the console's link state and
// lock reach the page in use, a flood of records leaves the last one shown, and a recall walk
// runs from the engine's stored block through a strip's answers, a pot turned into tolerance and
// a strip that fails, with reports outside the blocks kept out of them.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/pages/modules/LSEQ4BandWindow.h"
#include "deskscreen/pages/modules/LSKorEqModule.h"
#include "deskscreen/pages/recall/LSRecallWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "deskscreen/widgets/WidgetMessages.h"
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

EqChannelMessage EqRecord(int channel, std::uint8_t lowGain, std::uint8_t lowSelect) {
    EqChannelMessage m;
    m.channel = channel;
    m.record[0] = lowGain;
    m.record[6] = lowSelect;
    return m;
}

std::vector<std::uint8_t> StoredBlock(std::initializer_list<int> strips, int value) {
    std::vector<std::uint8_t> block(recall::kBlockBytes, 0);
    block[0] = 1;
    for (const int s : strips) {
        const std::size_t at = recall::kHeaderBytes + s * recall::kStripBytes + recall::kSectionBytes;
        for (int i = 0; i < recall::kValues; ++i) block[at + i] = static_cast<std::uint8_t>(value);
        block[at + recall::kValues] = static_cast<std::uint8_t>(recall::ControlCount(recall::KindOf(s)));
    }
    return block;
}

class MainDialogEqRecallTest : public ::testing::Test {
protected:
    MainDialogEqRecallTest() {
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        CMessageBox::SetAnswerer([](const MessageBoxRequest& r) -> std::optional<int> { return r.defaultId; });
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "RecallNumberOfLoops", 1);
        CScreenPages p;
        p.pEqModule = &eqModule;
        p.pEq4Band = &fourBand;
        p.pRecall = &recall;
        dialog.SetPages(p);
        EXPECT_TRUE(dialog.Create(CDeskScreenDlg::IDD));
        dialog.ShowWindow(SW_SHOW);
        EXPECT_TRUE(engine.connect(testkit::kEventuallyWithin));
        EXPECT_TRUE(eventually([&] { return dialog.Servers().IsConsoleConnected(); }));
    }
    ~MainDialogEqRecallTest() override {
        dialog.DestroyWindow();
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }
    // The dialog's service ticks until what the engine sent has been taken and pred holds.
    bool ServeUntil(const std::function<bool()>& pred) {
        return eventually([&] {
            while (dialog.Servers().ConsoleHasData()) test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
            return pred();
        });
    }
    // One message the engine sent, taken by the dialog.
    void Serve() {
        ASSERT_TRUE(eventually([&] { return dialog.Servers().ConsoleHasData(); }));
        while (dialog.Servers().ConsoleHasData()) test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
    }
    template <class Record>
    std::optional<Record> NextFromScreen(std::size_t& from) {
        const auto found = engine.waitFor([](const auto& m) { return m.template as<Record>() != nullptr; }, 20s, from);
        if (!found) return std::nullopt;
        from = found->index + 1;
        return *found->template as<Record>();
    }
    std::optional<RecallCommandMessage> NextCommand(std::size_t& from) { return NextFromScreen<RecallCommandMessage>(from); }

    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    CDeskScreenDlg dialog;
    CLSKorEqModule eqModule{*dialog.ConsoleSink()};
    CLSEQ4BandWindow fourBand{*dialog.ConsoleSink()};
    CLSRecallWindow recall{*dialog.ConsoleSink()};
    testkit::FakeDeskEngine engine{CScreenServers::kConsolePort};
};

TEST_F(MainDialogEqRecallTest, EqRecordsChooseTheEqPageAndAKnobDragGoesBack) {
    dialog.ShowPage(1, false);
    ASSERT_TRUE(engine.send(EqRecord(2, 200, 2)));
    Serve();
    EXPECT_TRUE(eqModule.IsPageVisible());
    EXPECT_EQ(eqModule.GetChannelDisplay().ShownText(), u"03");
    CStaticEQKnob* knob = eqModule.GetBand(CEqBandWnd::Low).GetKnob();
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetValue(), 200);
    EXPECT_EQ(eqModule.GetBand(CEqBandWnd::Low).GetSelected(), 2);

    // The operator drags the low knob: the engine gets the channel's record with the new gain.
    std::size_t from = engine.receivedCount();
    knob->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 30));
    knob->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(13, 30));
    knob->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(13, 30));
    const auto sent = NextFromScreen<EqChannelMessage>(from);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->channel, 2);
    EXPECT_EQ(sent->record[0], 206);
    EXPECT_EQ(sent->record[6], 2);

    // A 4-band record takes page 1 over; the next 3-band record gives it back.
    Eq4BandMessage four = CEQ4BandWnd::NeutralState(7);
    CEQ4BandWnd::SetWord(four, CEQ4BandWnd::Mid2Gain, 255);
    ASSERT_TRUE(engine.send(four));
    Serve();
    EXPECT_TRUE(fourBand.IsPageVisible());
    EXPECT_FALSE(eqModule.IsPageVisible());
    EXPECT_EQ(fourBand.GetChannelShown(), 8);
    EXPECT_EQ(fourBand.GetDisplayText(CLSEQ4BandWindow::Mid2GainDisplay), "+18.0");
    from = engine.receivedCount();
    fourBand.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(fourBand.GetButton(CLSEQ4BandWindow::DefaultButton)));
    const auto reset = NextFromScreen<Eq4BandMessage>(from);
    ASSERT_TRUE(reset);
    EXPECT_EQ(CEQ4BandWnd::GetWord(*reset, CEQ4BandWnd::Mid2Gain), 127);

    ASSERT_TRUE(engine.send(EqRecord(3, 10, 0)));
    Serve();
    EXPECT_TRUE(eqModule.IsPageVisible());
    EXPECT_FALSE(fourBand.IsPageVisible());
}

TEST_F(MainDialogEqRecallTest, TheLinkStateAndLockReachThePageInUse) {
    ASSERT_TRUE(engine.send(EqRecord(0, 0, 0)));
    Serve();
    const std::uint8_t linked[] = {4, 9, 20};
    ASSERT_TRUE(engine.sendEqLinkState(6, 3, linked));
    Serve();
    ASSERT_TRUE(engine.sendLinkLock(true));
    Serve();
    EXPECT_EQ(eqModule.GetLinkedList().GetCount(), 3);
    test::AdvanceTimers(time, CLSKorEqModule::kLockPeriodMs);
    EXPECT_FALSE(eqModule.GetButton(CLSKorEqModule::ClearLinksButton)->IsWindowEnabled());
    EXPECT_TRUE(fourBand.GetButton(CLSEQ4BandWindow::ClearLinksButton)->IsWindowEnabled());

    ASSERT_TRUE(engine.send(CEQ4BandWnd::NeutralState(0)));
    Serve();
    ASSERT_TRUE(engine.sendEqLinkState(8, 1));
    Serve();
    EXPECT_TRUE(fourBand.IsHintShown(3585));
    EXPECT_FALSE(fourBand.GetButton(CLSEQ4BandWindow::BypassButton)->IsWindowEnabled());
}

TEST_F(MainDialogEqRecallTest, AFloodOfRecordsLeavesTheLastOneShownAndEveryChannelKept) {
    std::vector<DeskRecord> records;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(engine.send(EqRecord(i % 76, static_cast<std::uint8_t>(i % 256), 1)));
    ASSERT_TRUE(engine.flood(EqRecord(75, 99, 3), 100));
    EXPECT_TRUE(ServeUntil([&] {
        return eqModule.GetCurrentChannel() == 75 && eqModule.GetWord(75, CKorEqModule::LowGain) == 99;
    }));
    EXPECT_EQ(eqModule.GetCurrentChannel(), 75);
    EXPECT_EQ(eqModule.GetChannelDisplay().ShownText(), u"R4");
    EXPECT_EQ(eqModule.GetWord(75, CKorEqModule::LowGain), 99);
    EXPECT_EQ(eqModule.GetWord(0, CKorEqModule::LowGain), 228) << "channel 0's last record was number 228";
}

TEST_F(MainDialogEqRecallTest, ARecallWalkFromTheStoredBlockToTheFailureList) {
    recall.SetNumberOfChannels(8);  // as a panel list of one channel panel would
    dialog.SendMessage(CDeskScreenDlg::WM_RECALL_MODE, 1, 0);
    std::size_t from = 0;
    auto start = NextCommand(from);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->action, 2);
    EXPECT_EQ(dialog.GetCurrentPage(), 9);

    // The store holds strips 1, 64-68: the walk starts at strip 1.
    RecallBlockMessage block;
    const auto stored = StoredBlock({1, 64, 65, 66, 67, 68}, 100);
    block.block = ByteArray(std::span<const std::uint8_t>(stored));
    ASSERT_TRUE(engine.send(block));
    Serve();
    auto select = NextCommand(from);
    ASSERT_TRUE(select);
    EXPECT_EQ(select->action, 3);
    EXPECT_EQ(select->data[0], 1);
    EXPECT_TRUE(recall.IsRecallActive());

    // Strip 1's Aux 1 Master Level (control 7) stands at 30: it goes on the large display.
    std::vector<std::uint8_t> live(57, 100);
    live[7] = 30;
    ASSERT_TRUE(engine.sendRecallSection(1, live, 12));
    Serve();
    test::AdvanceTimers(time, CRecallWnd::kVerifyMs);
    EXPECT_EQ(recall.GetCurrentControl(), 7);
    test::AdvanceTimers(time, CRecallWnd::kBlankMs);
    EXPECT_EQ(recall.GetLargeDisplay().GetTitle(), "Aux 1 Master Level");
    EXPECT_TRUE(recall.IsPanelShown(1));
    // The display's first paint after the start is blank; the ones after it show the control.
    test::WidgetOf(recall.GetLargeDisplay())->grab();
    const QImage large = test::WidgetOf(recall.GetLargeDisplay())->grab().toImage();
    int magenta = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            if (large.pixelColor(x, y) == QColor(255, 0, 255)) ++magenta;
    EXPECT_GT(magenta, 20) << "the target mark on the large display";

    // Reports outside the blocks change nothing.
    ASSERT_TRUE(engine.sendRecallCommand(5, 200, 3, 9));
    Serve();
    ASSERT_TRUE(engine.sendRecallCommand(5, 1, 200, 9));
    Serve();
    ASSERT_TRUE(engine.sendRecallSection(120, live, 12));
    Serve();
    EXPECT_EQ(recall.GetCurrentStrip(), 1);

    // The pot turned into tolerance on the console: the strip verifies and the walk moves on.
    ASSERT_TRUE(engine.sendRecallCommand(5, 1, 7, 101));
    Serve();
    EXPECT_TRUE(recall.IsStripDone(1));
    test::AdvanceTimers(time, CRecallWnd::kAdvanceMs);
    select = NextCommand(from);
    ASSERT_TRUE(select);
    EXPECT_EQ(select->data[0], 64);

    // Strips 64, 65, 67, 68 answer in place; 66 fails.
    for (int strip : {64, 65, 66, 67, 68}) {
        if (strip > 64) {
            test::AdvanceTimers(time, CRecallWnd::kAdvanceMs);
            select = NextCommand(from);
            ASSERT_TRUE(select) << strip;
            ASSERT_EQ(select->data[0], strip);
        }
        if (strip == 66) {
            ASSERT_TRUE(engine.sendRecallCommand(6, 66));
        } else {
            ASSERT_TRUE(engine.sendRecallSection(static_cast<std::uint8_t>(strip), std::vector<std::uint8_t>(57, 100),
                                                 static_cast<std::uint8_t>(recall::ControlCount(recall::KindOf(strip)))));
        }
        Serve();
    }
    // The failure prompt: answered (its tick ignores further prompts).
    recall.SetIgnoreFailures(1);
    for (int i = 0; i < 10 && !recall.IsFinished(); ++i) test::AdvanceTimers(time, CRecallWnd::kAdvanceMs);
    EXPECT_TRUE(recall.IsFinished());
    EXPECT_EQ(recall.GetStripState(66), 0);
    EXPECT_EQ(recall.GetStatusText(), CRecallWnd::kRecallIncomplete);
}

}  // namespace
}  // namespace korvane
