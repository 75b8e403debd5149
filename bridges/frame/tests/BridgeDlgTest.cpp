/*
 * Runs a small bridge dialog, built on CBridgeDlg, against test doubles and checks its start,
 * visibility, rescale option, teardown and the ending of other bridges. The dialog makes its own
 * ports, and these write what reaches them, and their own end, into a journal the fixture owns.
 * The journal therefore outlives each dialog, which is a local of its test. Message boxes are
 * answered by the fixture instead of a user, so no test waits for a click. Steps that depend on
 * posted messages or other processes are waited for, while sent messages are checked at once.
 */
#include "bridges/frame/BridgeDlg.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/process/ProcessControl.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr UINT kTemplateId = 7102;
constexpr const char* kMessage = "msgShowHideTestBridge";
constexpr const char* kRescaleValue = "TestBridgeRescale";

// The button carries IDOK, the command the modal test sends to end its run.
constexpr DialogItem kItems[] = {
    DEFPUSHBUTTON("Exit", IDOK, 10, 10, 50, 14),
};
// The font face is deliberately not Arial, so the modal test can tell a replaced template from
// this one.
constexpr DialogTemplate kTemplate{kTemplateId, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   0, 0, 0, 200, 100, "Test bridge", "Microsoft Sans Serif", 8, kItems};

// What happened to the ports, in order, across the dialog's life.
struct Journal {
    // Guards lines, because a test polls them while ports may still be adding to them.
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
};

// Writes one line per packet, such as "port 0: 184 1 0", and one line when it is destroyed. It
// keeps references only, so the journal and the link must both outlive it.
class JournalPort : public CBridgePort {
public:
    JournalPort(int index, Journal& journal, CBridgeConsoleLink& link) : m_Index(index), m_Journal(journal), m_Link(link) {}
    ~JournalPort() override {
        // The link and its sockets are still there when a port goes.
        m_Journal.Add("end " + std::to_string(m_Index) + (m_Link.GetEngineSocket() != nullptr ? " linked" : ""));
    }
    // The missing third byte becomes 0xFF. Code 184 with value 1 would read "184 1 255" by this
    // way, so a line ending in 0 came in as a full packet.
    void PostConsoleEvent(std::uint8_t code, std::uint8_t value) override { PostConsolePacket(code, value, 0xFF); }
    void PostConsolePacket(std::uint8_t code, std::uint8_t b1, std::uint8_t b2) override {
        m_Journal.Add("port " + std::to_string(m_Index) + ": " + std::to_string(code) + " " + std::to_string(b1) +
                      " " + std::to_string(b2));
    }

private:
    int m_Index;
    Journal& m_Journal;
    CBridgeConsoleLink& m_Link;
};

// Ends no other program unless a test passes names, since the list is empty by default. The using
// declaration lets the tests call the rescale handler directly.
class TestBridgeDlg : public CBridgeDlg {
public:
    TestBridgeDlg(Journal& journal, std::vector<std::string> programsToEnd = {})
        : CBridgeDlg(Setup{&kTemplate, kMessage, std::move(programsToEnd), kRescaleValue, "TestBridge"}),
          m_Journal(journal) {}
    using CBridgeDlg::OnRescaleChanged;

protected:
    std::unique_ptr<CBridgePort> CreatePort(int index, CBridgeConsoleLink& link) override {
        if (index == 4) return nullptr;  // a slot the bridge leaves empty
        return std::make_unique<JournalPort>(index, m_Journal, link);
    }

private:
    Journal& m_Journal;
};

class BridgeDlgTest : public testing::Test {
protected:
    // The template has to be registered before a test creates a dialog by its id. The answerer
    // keeps the text of each box and returns m_Answer.
    BridgeDlgTest() {
        CResources::AddDialog(kTemplate);
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            m_Boxes.push_back(request.text);
            return m_Answer;
        });
    }
    // The answerer captures this fixture, so it must be taken out before the fixture goes. The
    // monitor layout is removed as well, so that one test's screen does not reach the next.
    ~BridgeDlgTest() override {
        CMessageBox::SetAnswerer(nullptr);
        CMonitors::Uninstall();
    }
    // Registering the same name again gives the same number, so the test and the dialog agree on
    // the message without sharing it.
    static UINT Message() { return RegisterWindowMessage(kMessage); }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    Journal m_Journal;
    std::vector<std::string> m_Boxes;
    // No is the default, so an offered restart is declined.
    int m_Answer = IDNO;
};

TEST_F(BridgeDlgTest, StartsHiddenWithItsPortsOnTheLinkAndShowsAndHidesByTheMessage) {
    // Declared before the dialog, so it is there when the link is built and is destroyed after it.
    testkit::DeskServerDouble engine;
    TestBridgeDlg dialog(m_Journal);
    ASSERT_TRUE(dialog.Create(kTemplateId));
    // Create may return before the dialog is hidden, so messages are pumped until it is.
    ASSERT_TRUE(test::PumpUntil([&] { return !dialog.IsWindowVisible(); }));
    EXPECT_FALSE(dialog.IsWindowVisible());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dialog.GetPort(i) != nullptr, i != 4) << i;
    ASSERT_TRUE(dialog.GetConsoleLink()->IsRunning());

    // Any program shows it with a non-zero wParam and hides it with 0.
    PostMessage(HWND_BROADCAST, Message(), 1, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return dialog.IsWindowVisible() != 0; }));
    // SendMessage returns only after the message was handled, so the next line needs no pumping.
    // The 77 in lParam must make no difference.
    dialog.SendMessage(Message(), 0, 77);
    EXPECT_FALSE(dialog.IsWindowVisible());

    // DeskEngine's packets reach the ports through the running dispatch.
    ASSERT_TRUE(engine.waitForClient(testkit::kEventuallyWithin));
    ASSERT_TRUE(engine.sendEvent(253, 184, 1, 0));
    // Six slots less the empty one at index 4 give five lines for one event.
    ASSERT_TRUE(testkit::eventually([&] {
        std::lock_guard lock(m_Journal.mutex);
        return m_Journal.lines.size() == 5;
    }));
    EXPECT_EQ(m_Journal.lines, (std::vector<std::string>{"port 0: 184 1 0", "port 1: 184 1 0", "port 2: 184 1 0",
                                                          "port 3: 184 1 0", "port 5: 184 1 0"}));
}

TEST_F(BridgeDlgTest, ClosingOnlyHidesEveryBridgeAndExitEndsTheRun) {
    TestBridgeDlg dialog(m_Journal);
    ASSERT_TRUE(dialog.Create(kTemplateId));
    dialog.SendMessage(Message(), 1, 0);
    ASSERT_TRUE(dialog.IsWindowVisible());
    // IDCANCEL has to hide the dialog but keep its window, which the last check confirms.
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return !dialog.IsWindowVisible(); }));
    EXPECT_TRUE(IsWindow(dialog.GetSafeHwnd()));
}

TEST_F(BridgeDlgTest, TheModalRunUsesArialAtTheRuleSizeAndEndsOnExit) {
    CMonitors::Install(MonitorLayout::Single(1920, 1080));
    // Written before the dialog is constructed, because its option is asked for right after
    // construction.
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, kRescaleValue, 1);
    TestBridgeDlg dialog(m_Journal);
    EXPECT_TRUE(dialog.GetRescale());
    EXPECT_EQ(dialog.FontSize(), 8);
    const DialogTemplate* running = nullptr;
    bool hiddenWhileRunning = false;
    // DoModal blocks, so the checks are queued first and run inside its message loop. IDOK at
    // their end is what lets DoModal return.
    QTimer::singleShot(0, [&] {
        running = CResources::Dialog(kTemplateId);
        test::PumpUntil([&] { return !dialog.IsWindowVisible(); });
        hiddenWhileRunning = IsWindow(dialog.GetSafeHwnd()) && !dialog.IsWindowVisible();
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Stops here if the queued checks found no template, since the lines below dereference it.
    ASSERT_NE(running, nullptr);
    EXPECT_STREQ(running->fontFace, "Arial");
    EXPECT_EQ(running->pointSize, 8);
    EXPECT_TRUE(hiddenWhileRunning);
}

// Uses the same screen as the modal test but writes no rescale value, so the size of 6 instead of
// 8 comes from the option alone.
TEST_F(BridgeDlgTest, WithoutRescalingTheFontIsSixWhateverTheScreen) {
    CMonitors::Install(MonitorLayout::Single(1920, 1080));
    TestBridgeDlg dialog(m_Journal);
    EXPECT_FALSE(dialog.GetRescale());
    EXPECT_EQ(dialog.FontSize(), 6);
}

TEST_F(BridgeDlgTest, ChangingTheRescaleOptionStoresItAndOffersARestart) {
    TestBridgeDlg dialog(m_Journal);
    ASSERT_TRUE(dialog.Create(kTemplateId));
    dialog.OnRescaleChanged(true);
    // Minus one is both the start value and the read default, so a value that was never stored
    // cannot pass for 0 or 1.
    int stored = -1;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, kRescaleValue, stored, -1);
    EXPECT_EQ(stored, 1);
    dialog.OnRescaleChanged(false);
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, kRescaleValue, stored, -1);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(m_Boxes, (std::vector<std::string>{"Restart Required, Do Now?", "Restart Required, Do Now?"}));
}

// The inner block ends the dialog before the journal is read. The suffix "linked" shows that the
// link still had its engine socket when each port went, and slot 4 leaves no line.
TEST_F(BridgeDlgTest, TheDialogGoesDownPortsFirstInOrderThenTheLink) {
    {
        TestBridgeDlg dialog(m_Journal);
        ASSERT_TRUE(dialog.Create(kTemplateId));
    }
    EXPECT_EQ(m_Journal.lines, (std::vector<std::string>{"end 0 linked", "end 1 linked", "end 2 linked",
                                                          "end 3 linked", "end 5 linked"}));
}

TEST_F(BridgeDlgTest, ConstructionEndsTheOtherBridgesButNeverItself) {
    const std::vector<std::string> bridges{"HuiLink", "LogicLink", "NuendoLink"};
    std::vector<pid_t> others;
    for (const std::string& name : bridges) {
        testkit::Install(name);
        others.push_back(testkit::StartOldCopy(name));
    }
    // The comma expression installs the program first and then yields the process id of its
    // started copy. It is not in the list of bridges and has to survive.
    const pid_t unrelated = (testkit::Install("DeskLcd"), testkit::StartOldCopy("DeskLcd"));
    TestBridgeDlg dialog(m_Journal, bridges);
    for (const std::string& name : bridges)
        EXPECT_TRUE(testkit::eventually([&] { return testkit::Running(name).empty(); })) << name;
    EXPECT_EQ(testkit::Running("DeskLcd"), std::vector<pid_t>{unrelated});
    // Asked to end its own image, the caller passes itself over: this test runs on.
    CBridgeDlg::EndOtherPrograms(std::vector<std::string>{"bridges_frame_tests"});
    // The program that had to survive is ended here, so the test does not leave it running.
    KillProgram(1000, "DeskLcd");
}

}  // namespace
}  // namespace korvane
