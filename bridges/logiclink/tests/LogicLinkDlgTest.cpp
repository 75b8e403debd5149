/*
 * Drives the real dialog, once as each program, with ports that write down what they are asked to
 * queue. The fixture registers the resources, creates the dialog and lets its factory build
 * RecordingPort objects that share one log. Tests then click controls or call the slider handler
 * and compare the log with the exact bytes expected. Each test gets a new fixture, so the toggle
 * and the sign start from their initial values.
 */
#include "bridges/logiclink/LogicLinkDlg.h"

#include <gtest/gtest.h>

#include <vector>

#include "bridges/logiclink/LogicLinkResources.h"
#include "framework/controls/ListBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stands in for a real port. The log and the build list belong to the fixture, and the constructor
// adds its index to the list so that the order of building can be checked.
class RecordingPort : public CBridgePort {
public:
    RecordingPort(std::uint8_t index, std::vector<Bytes>& log, std::vector<int>& built) : m_Index(index), m_Log(log) {
        built.push_back(index);
    }
    // An event has one value where a packet has two bytes, so 0xFF fills the fourth place and both
    // kinds can be compared in one list.
    void PostConsoleEvent(std::uint8_t code, std::uint8_t value) override { m_Log.push_back({m_Index, code, value, 0xFF}); }
    void PostConsolePacket(std::uint8_t code, std::uint8_t b1, std::uint8_t b2) override {
        m_Log.push_back({m_Index, code, b1, b2});
    }

private:
    std::uint8_t m_Index;
    std::vector<Bytes>& m_Log;
};

class LogicLinkDlgTest : public testing::TestWithParam<bool> {
protected:
    LogicLinkDlgTest() {
        const bool nuendo = GetParam();
        // Create looks up template 102, so the resources must be registered first.
        AddLogicLinkResources(nuendo);
        auto factory = [this](int index, CSocketComms*, CSocketComms*) {
            return std::make_unique<RecordingPort>(static_cast<std::uint8_t>(index), m_Log, m_Built);
        };
        if (nuendo) {
            m_Dialog = std::make_unique<CNuendoLinkDlg>(factory);
        } else {
            m_Dialog = std::make_unique<CLogicLinkDlg>(factory);
        }
        EXPECT_TRUE(m_Dialog->Create(CLogicLinkDlg::IDD));
        test::Pump();
    }
    // SendMessage returns only after the dialog has handled the click, so the log can be read
    // straight away.
    void Click(int id) { m_Dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    // Members are destroyed in reverse order, so the dialog goes first, while the log its ports
    // refer to and the suite still exist. Keep m_Dialog last.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    std::vector<Bytes> m_Log;
    std::vector<int> m_Built;
    std::unique_ptr<CLogicLinkDlg> m_Dialog;
};

TEST_P(LogicLinkDlgTest, StartsHiddenAndMinimisedWithThePortsBuiltFromFiveDown) {
    EXPECT_EQ(m_Built, (std::vector<int>{5, 4, 3, 2, 1, 0}));
    EXPECT_FALSE(m_Dialog->IsWindowVisible());
    EXPECT_TRUE(m_Dialog->IsWindowEnabled());
    std::string caption;
    m_Dialog->GetWindowText(caption);
    EXPECT_EQ(caption, GetParam() ? "Korvane Nuendo Handler" : "Korvane Logic Handler");
    // The first message parameter carries the wanted state: 1 shows the dialog and 0 hides it.
    m_Dialog->SendMessage(m_Dialog->GetShowHideMessage(), 1, 0);
    EXPECT_TRUE(m_Dialog->IsWindowVisible());
    m_Dialog->SendMessage(m_Dialog->GetShowHideMessage(), 0, 0);
    EXPECT_FALSE(m_Dialog->IsWindowVisible());
}

TEST_P(LogicLinkDlgTest, PanelControlsQueueTheirEventsOnPortZero) {
    const bool nuendo = GetParam();
    struct Case {
        int id;
        std::vector<Bytes> queued;
    };
    // Two of the four keys whose code depends on the program; the other rows of the table expect
    // the same bytes in both.
    const std::uint8_t aux = nuendo ? 137 : 10;
    const std::uint8_t pli = nuendo ? 145 : 18;
    const Case cases[] = {
        {1000, {{0, 0, 1, 0xFF}, {0, 0, 0, 0xFF}}},
        {1012, {{0, aux, 1, 0xFF}, {0, aux, 0, 0xFF}}},
        {1028, {{0, pli, 1, 0xFF}, {0, pli, 0, 0xFF}}},
        {1081, {{0, 10, 1, 0xFF}}},
        {1078, {{0, 18, 1, 0xFF}}},
        {1019, {{0, 192, 2, 0xFF}}},
        {1084, {{0, 9, 1, 0xFF}}},
        {1085, {{0, 9, 0, 0xFF}}},
        {1090, {{0, 31, 1, 0xFF}}},
        {1075, {{0, 68, 240, 0}}},
        {1004, {}},
        {1014, {}},
    };
    for (const Case& c : cases) {
        // Clearing before each click means a case fails on extra events as well as missing ones;
        // the empty lists check that 1004 and 1014 queue nothing.
        m_Log.clear();
        Click(c.id);
        EXPECT_EQ(m_Log, c.queued) << c.id;
    }
    m_Log.clear();
    Click(CLogicLinkDlg::kDawToggleId);
    Click(CLogicLinkDlg::kDawToggleId);
    Click(CLogicLinkDlg::kDawToggleId);
    EXPECT_EQ(m_Log, (std::vector<Bytes>{{0, 184, 1, 0xFF}, {0, 184, 0, 0xFF}, {0, 184, 1, 0xFF}}));
}

TEST_P(LogicLinkDlgTest, SetFaderAndTheSlidersQueueConsoleLevels) {
    m_Dialog->SetDlgItemText(CLogicLinkDlg::kFaderValueId, "12");
    Click(CLogicLinkDlg::kSetFaderId);
    EXPECT_EQ(m_Dialog->GetFaderSign(), false);
    Click(CLogicLinkDlg::kFaderSignId);
    std::string sign;
    m_Dialog->GetDlgItemText(CLogicLinkDlg::kFaderSignTextId, sign);
    EXPECT_EQ(sign, "+");
    EXPECT_EQ(m_Dialog->IsDlgButtonChecked(CLogicLinkDlg::kFaderSignId), static_cast<UINT>(BST_CHECKED));
    Click(CLogicLinkDlg::kSetFaderId);
    // An empty field reads as 0, and the sign, still set from the click above, makes no difference
    // to it.
    m_Dialog->SetDlgItemText(CLogicLinkDlg::kFaderValueId, "");
    Click(CLogicLinkDlg::kSetFaderId);
    EXPECT_EQ(m_Log, (std::vector<Bytes>{{0, 68, 0x40, 0xFC}, {0, 68, 0xC0, 0x03}, {0, 68, 0, 0}}));

    m_Log.clear();
    m_Dialog->OnSlider(CLogicLinkDlg::kSlider1Id, 0);
    m_Dialog->OnSlider(CLogicLinkDlg::kSlider1Id, 100);
    // (100 - 50) >> 3 is 6, less 10 is -4, which is 252 as a byte with upper bits 15. The second
    // slider uses code 69 where the first uses 68.
    m_Dialog->OnSlider(CLogicLinkDlg::kSlider2Id, 50);
    EXPECT_EQ(m_Log, (std::vector<Bytes>{{0, 68, 0, 2}, {0, 68, 15, 246}, {0, 69, 15, 252}}));
}

TEST_P(LogicLinkDlgTest, TheDebugListStaysEmptyAndClearQueuesNothing) {
    constexpr int kDebugList = 1002;
    constexpr int kClear = 1074;
    auto* list = dynamic_cast<CListBox*>(m_Dialog->GetDlgItem(kDebugList));
    // Stops here if 1002 is missing or is not a list box, since the pointer is used below.
    ASSERT_NE(list, nullptr);
    Click(kClear);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(m_Log.empty());
}

// False runs the tests as LogicLink and true as NuendoLink; the lambda puts those names in the
// test names.
INSTANTIATE_TEST_SUITE_P(Programs, LogicLinkDlgTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "NuendoLink" : "LogicLink"; });

}  // namespace
}  // namespace korvane
