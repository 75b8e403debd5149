// The main dialog's check of the desk's panels against "PrevDeskSetup.dat": written at every panel
// list, compared whatever the order, a change told to the operator with the diagnostics dialog.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/wire/PanelListMessage.h"
#include "deskscreen/core/DeskScreenDlg.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/LinkClient.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/pages/PageFakes.h"

namespace korvane {
namespace {

using testkit::eventually;
using testkit::LinkClient;

// The id and type go into bytes 2 and 3 of the reply and the link is kept beside it: Panel(2, 9,
// 7) gives {0, 0x66, 9, 7, 1, 0, 0, 0} on link 2.
PanelEntry Panel(int link, int id, int type) {
    PanelEntry entry;
    entry.reply = {0, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 1, 0, 0, 0};
    entry.link = link;
    return entry;
}

// The last two entries share link and id and differ only in type. The tests rely on four entries
// in this order, so a change here reaches their counts and indexes.
const std::vector<PanelEntry> kDesk = {Panel(2, 8, 4), Panel(2, 9, 7), Panel(4, 0, 0), Panel(4, 0, 1)};

class MainDialogDeskSetupTest : public ::testing::Test {
protected:
    MainDialogDeskSetupTest() {
        CMonitors::Install(MonitorLayout::Single(640, 480));
        res::RegisterDeskScreenResources();
        // Boxes are recorded by caption and answered at once with their default button, so none
        // waits for an operator.
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            boxes.push_back(r.caption);
            return r.defaultId;
        });
    }
    // The window goes while the pages it was given still exist, since members are destroyed after
    // this body. The answerer captures this, so it is removed too.
    ~MainDialogDeskSetupTest() override {
        if (dialog) dialog->DestroyWindow();
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }

    // Starts one session with a new dialog; pages and diagnostics are handed over before Create. A
    // test that needs a previous setup runs an earlier session to write it.
    void Open() {
        dialog = std::make_unique<CDeskScreenDlg>();
        CScreenPages p;
        p.pRouting = &pages.routing;
        p.pRecall = &pages.recall;
        p.pPreamp = &pages.preamp;
        dialog->SetPages(p);
        dialog->SetDiagnosticsDialog(&pages.diagnostics);
        ASSERT_TRUE(dialog->Create(CDeskScreenDlg::IDD));
        ASSERT_TRUE(engine.connect(testkit::kEventuallyWithin));
    }
    void EngineSendsPanels(const std::vector<PanelEntry>& panels) {
        PanelListMessage list;
        list.panels = panels;
        ASSERT_TRUE(engine.send(list.encode()));
        // The list arrives in real time, but the dialog takes it on a service timer driven by
        // manual time. Waiting for the data first keeps the single tick from coming too early.
        ASSERT_TRUE(eventually([&] { return dialog->Servers().ConsoleHasData(); }));
        test::AdvanceTimers(time, CDeskScreenDlg::kServiceTimerMs);
    }
    std::filesystem::path SetupFile() const { return platform::SuiteRoot::mapPath("C:\\Korvane\\PrevDeskSetup.dat"); }
    // The desk setup the file holds now.
    DeskSetupRecord Stored() const {
        DeskSetupRecord record;
        record.Init();
        // EXPECT rather than ASSERT, because gtest's fatal assertions do not compile in a function
        // that returns a value.
        EXPECT_TRUE(LoadDeskSetup(record, "C:\\Korvane\\PrevDeskSetup.dat"));
        return record;
    }

    testkit::ManualTime time{1'000'000};
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    test::CFakePages pages;
    std::vector<std::string> boxes;
    LinkClient engine{CScreenServers::kConsolePort};
    std::unique_ptr<CDeskScreenDlg> dialog;
};

TEST_F(MainDialogDeskSetupTest, WithoutAPreviousSetupNothingIsComparedAndTheFirstListIsWritten) {
    Open();
    EXPECT_FALSE(dialog->IsPreviousSetupLoaded());
    EXPECT_FALSE(std::filesystem::exists(SetupFile()));
    EngineSendsPanels(kDesk);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(dialog->IsConfigurationChanged());
    const DeskSetupRecord stored = Stored();
    EXPECT_EQ(stored.nPanelCount, 4);
    EXPECT_EQ(stored.Entries[3], kDesk[3]);
    EXPECT_EQ(pages.log.With("Routing.SetNumberOfChannels").back(), "Routing.SetNumberOfChannels(8)")
        << "the channel count of one fader panel";

    // Two panels instead of four would differ from the list just written. No box appears because
    // the comparison is with the setup loaded at the start, and this session had none.
    EngineSendsPanels({kDesk[0], kDesk[1]});
    EXPECT_TRUE(boxes.empty()) << "no comparison all session";
    EXPECT_EQ(Stored().nPanelCount, 2) << "rewritten at every list";
}

TEST_F(MainDialogDeskSetupTest, TheSameDeskInAnotherOrderIsNoChange) {
    {
        // The first session only writes the file. Its dialog is gone and the engine disconnected
        // before the second Open makes a new dialog and connects again.
        Open();
        EngineSendsPanels(kDesk);
        dialog->DestroyWindow();
        dialog.reset();
        engine.disconnect();
    }
    Open();
    // Without a loaded setup no comparison takes place, and the checks below would pass for the
    // wrong reason.
    ASSERT_TRUE(dialog->IsPreviousSetupLoaded());
    std::vector<PanelEntry> reordered = kDesk;
    std::reverse(reordered.begin(), reordered.end());
    EngineSendsPanels(reordered);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(dialog->IsConfigurationChanged());
    EXPECT_TRUE(pages.log.With("Diagnostics").empty());
}

TEST_F(MainDialogDeskSetupTest, APanelFewerIsToldAndTheDiagnosticsGetThePreviousSetup) {
    {
        Open();
        EngineSendsPanels(kDesk);
        dialog->DestroyWindow();
        dialog.reset();
        engine.disconnect();
    }
    Open();
    EngineSendsPanels({kDesk[0], kDesk[1], kDesk[2]});
    EXPECT_EQ(boxes, std::vector<std::string>{"Desk Configuration Changed"});
    EXPECT_TRUE(dialog->IsConfigurationChanged());
    // The 3 is the panel count of the new list, the 4 that of the setup loaded at the start.
    EXPECT_EQ(pages.log.With("Diagnostics"),
              (std::vector<std::string>{"Diagnostics.SetPanelTableAndDeskSetup(3, 4)", "Diagnostics.DoModal()"}));
    EXPECT_EQ(Stored().nPanelCount, 3) << "the new desk is the next start's previous setup";
}

}  // namespace
}  // namespace korvane
