/*
 * Drives the HuiLink dialog with window messages and direct calls and checks what it queues on its
 * ports. The port factory passed in builds recording ports that all write to one shared log. Each
 * log entry starts with the port index, so a test sees which port was addressed as well as the
 * order of events. Other tests cover the hidden start, the fit on a small monitor and the controls
 * that queue nothing.
 */
#include "bridges/huilink/HuiLinkDlg.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <array>
#include <mutex>
#include <vector>

#include "bridges/huilink/HuiLinkResources.h"
#include "framework/controls/ComboBox.h"
#include "framework/controls/ListBox.h"
#include "framework/windows/MonitorFit.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/windows/tests/WindowPicture.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RecordingPort : public CBridgePort {
public:
    explicit RecordingPort(std::uint8_t index, std::vector<Bytes>& log) : m_Index(index), m_Log(log) {}
    // Pads the event with 0xFF so that events and packets have the same four-byte shape in the
    // log.
    void PostConsoleEvent(std::uint8_t code, std::uint8_t value) override { m_Log.push_back({m_Index, code, value, 0xFF}); }
    void PostConsolePacket(std::uint8_t code, std::uint8_t b1, std::uint8_t b2) override {
        m_Log.push_back({m_Index, code, b1, b2});
    }

private:
    std::uint8_t m_Index;
    std::vector<Bytes>& m_Log;
};

class HuiLinkDlgTest : public testing::Test {
protected:
    HuiLinkDlgTest() {
        AddHuiLinkResources();
        m_Dialog = std::make_unique<CHuiLinkDlg>([this](int index, CSocketComms*, CSocketComms*) {
            return std::make_unique<RecordingPort>(static_cast<std::uint8_t>(index), m_Log);
        });
        EXPECT_TRUE(m_Dialog->Create(CHuiLinkDlg::IDD));
    }
    // Packs the id and notification code as Windows does for WM_COMMAND, the pair that OnCommand
    // splits again with LOWORD and HIWORD.
    void Click(int id) { m_Dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    // Declaration order matters: the suite exists before the dialog is created, and the dialog is
    // destroyed first, while the log its ports refer to is still alive.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    std::vector<Bytes> m_Log;
    std::unique_ptr<CHuiLinkDlg> m_Dialog;
};

TEST_F(HuiLinkDlgTest, EachTestButtonQueuesItsEventsOnTheSelectedPort) {
    struct Case {
        int id;
        std::vector<Bytes> queued;
    };
    // A press action leaves two entries, value 1 and then 0; a single key event or a raw packet
    // leaves one; an id absent from the dialog's action table leaves none.
    const Case cases[] = {
        {1020, {{0, 192, 1, 0xFF}, {0, 192, 0, 0xFF}}},  // "click" of strip 1
        {1019, {{0, 192, 2, 0xFF}}},                     // "<-" of strip 1: no release
        {1035, {{0, 195, 3, 0xFF}}},                     // "->" of strip 4
        {1001, {{0, 1, 1, 0xFF}, {0, 1, 0, 0xFF}}},      // "mute 2" is a DAW-section state key
        {1062, {{0, 68, 1, 0xFF}, {0, 68, 0, 0xFF}}},    // "rec" queues 68, whatever the caption
        {1067, {{0, 4, 1, 0xFF}}},
        {1079, {{0, 120, 0, 0xFF}}},
        {1083, {{0, 68, 112, 3}}},
        {1086, {{0, 68, 224, 252}}},
        {1077, {{0, 68, 224, 252}}},
        {1075, {{0, 68, 240, 0}}},
        {1011, {}},                                      // "2t": nothing
        {1014, {}},                                      // "auto": nothing
    };
    for (const Case& c : cases) {
        m_Log.clear();
        Click(c.id);
        EXPECT_EQ(m_Log, c.queued) << c.id;
    }
}

TEST_F(HuiLinkDlgTest, ThePortSelectorChoosesWhichPortTheButtonsAddress) {
    auto* combo = dynamic_cast<CComboBox*>(m_Dialog->GetDlgItem(CHuiLinkDlg::kPortComboId));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 6);
    std::string text;
    combo->GetLBText(3, text);
    EXPECT_EQ(text, "Display Port 4");
    combo->SetCurSel(3);
    // SetCurSel does not notify the parent window, so the test sends the selection change itself;
    // without it the dialog would stay on port 0.
    m_Dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CHuiLinkDlg::kPortComboId, CBN_SELCHANGE), 0);
    EXPECT_EQ(m_Dialog->GetSelectedTestPort(), 3);
    Click(1069);
    EXPECT_EQ(m_Log, (std::vector<Bytes>{{3, 183, 1, 0xFF}}));
}

TEST_F(HuiLinkDlgTest, TrackbarsQueueFaderLevelsOfStripsOneAndTwo) {
    m_Dialog->OnTrackbar(CHuiLinkDlg::kTrackbar1Id, 3);
    m_Dialog->OnTrackbar(CHuiLinkDlg::kTrackbar2Id, 1);
    // pos * 800 / 8 and pos * 800, low bytes: 300 -> 0x2C, 2400 -> 0x60; 100 -> 0x64, 800 -> 0x20.
    EXPECT_EQ(m_Log, (std::vector<Bytes>{{0, 68, 0x2C, 0x60}, {0, 69, 0x64, 0x20}}));
}

// Shown on the console's 640 x 480 monitor, the window, wider than it, keeps its title bar and
// close box and is cut to the monitor: every control is drawn and can be scrolled into view,
// Exit with it.
TEST(HuiLinkWindowTest, OnASmallMonitorItKeepsItsCloseBoxAndEveryControlIsWithinReach) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    // The layout has to be in place before the dialog is created, which rules out the fixture: its
    // constructor already creates one.
    CMonitors::Install(MonitorLayout::Single(640, 480));
    AddHuiLinkResources();
    std::vector<Bytes> log;
    auto dialog = std::make_unique<CHuiLinkDlg>([&log](int index, CSocketComms*, CSocketComms*) {
        return std::make_unique<RecordingPort>(static_cast<std::uint8_t>(index), log);
    });
    ASSERT_TRUE(dialog->Create(CHuiLinkDlg::IDD));
    test::Pump();  // its own posted hide
    dialog->SendMessage(dialog->GetShowHideMessage(), 1, 0);  // as DeskEngine's tray menu shows it
    test::Pump();
    ASSERT_TRUE(dialog->IsWindowVisible());
    QWidget* window = test::WidgetOf(*dialog);
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog->GetStyle() & WS_SYSMENU);
    const QRect framed = detail::MonitorFit::Framed(*window);
    EXPECT_TRUE(QRect(0, 0, 640, 480).contains(framed))
        << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    EXPECT_EQ(test::WindowPicture(*dialog).Faults(), std::vector<std::string>{});
    EXPECT_EQ(test::WindowPicture::OutOfReach(*dialog), std::vector<std::string>{});
    // Destroys the window while the test's monitor layout is still installed.
    dialog.reset();
    CMonitors::Uninstall();
}

TEST_F(HuiLinkDlgTest, ItIsTheHuiHandlerAndStartsHidden) {
    std::string caption;
    m_Dialog->GetWindowText(caption);
    EXPECT_EQ(caption, "KorvaneHUI Handler");
    // The hide is posted rather than done during creation, so messages have to be pumped before it
    // shows.
    ASSERT_TRUE(test::PumpUntil([&] { return !m_Dialog->IsWindowVisible(); }));
    // RegisterWindowMessage returns the same number for the same text in every process of a
    // session, so another program can reach the dialog by this name alone.
    EXPECT_EQ(m_Dialog->GetShowHideMessage(), RegisterWindowMessage("msgShowHideHUI"));
}

TEST_F(HuiLinkDlgTest, TheDebugListStaysEmptyAndClearAndUseQueueNothing) {
    constexpr int kDebugList = 1002;
    constexpr int kClear = 1074;
    constexpr int kUse = 1091;
    auto* list = dynamic_cast<CListBox*>(m_Dialog->GetDlgItem(kDebugList));
    ASSERT_NE(list, nullptr);
    // Neither this id nor kUse has an entry in the action table, so both clicks go on to the base
    // class and no port is reached.
    Click(kClear);
    Click(kUse);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(m_Log.empty());
}

}  // namespace
}  // namespace korvane
