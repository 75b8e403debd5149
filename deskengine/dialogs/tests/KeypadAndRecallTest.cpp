// The keypad and recall test dialogs on an engine of the test's own: the DeskMessages each sends
// to DeskScreen, the recall mode it starts and stops, the indicators and captions, and the value
// rules of the number boxes and sliders.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/wire/DeskRecords.h"
#include "deskengine/dialogs/KeyPad.h"
#include "deskengine/dialogs/RecallTestDlg.h"
#include "deskengine/dialogs/RecallTestDlgConsole.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/base/DebugTrace.h"
#include "FakeDialogEngine.h"
#include "framework/controls/ComboBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using dialogtest::FakeDialogEngine;
using Bytes = std::vector<std::uint8_t>;

// Sends the notification a control would send to its dialog: the id in the low word, the
// notification code in the high word, the control's window in lParam. An id without a control goes
// out with a null window instead of failing here.
void Command(CWnd& dialog, int id, UINT code = BN_CLICKED) {
    CWnd* control = dialog.GetDlgItem(id);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<DWORD>(id), code),
                       reinterpret_cast<LPARAM>(control != nullptr ? control->GetSafeHwnd() : nullptr));
}

// The bytes of one live recall value as the dialogs should send it: action 5 with path, pot, value
// and a closing 0. It uses the message's own encode, so these tests compare fields and leave the
// wire layout to that method. LiveValue(64, 2, 0) carries the data 64, 2, 0, 0.
Bytes LiveValue(int path, int pot, int value) {
    RecallCommandMessage message;
    message.action = 5;
    message.data = {static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(pot), static_cast<std::uint8_t>(value), 0};
    const ByteArray bytes = message.encode();
    return {bytes.span().begin(), bytes.span().end()};
}

class DialogTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the engine goes before the
    // clock and the suite. A dialog is a local of its test and is therefore gone before them.
    testkit::ScopedSuite suite;
    testkit::ManualTime time;
    FakeDialogEngine engine;
    // The debug switch is set outside the fixture and would outlive a test. Both ends turn it off,
    // so a test that traces cannot change what the next one logs.
    DialogTest() { SetDebugSwitch(false); }
    ~DialogTest() override { SetDebugSwitch(false); }
};

// --- the keypad ----------------------------------------------------------------------------------

TEST_F(DialogTest, EachKeySendsItsNumberPressedThenReleased) {
    CKeyPad keypad;
    keypad.SetEngineHost(&engine);
    ASSERT_TRUE(keypad.Create(CKeyPad::IDD));
    // The key number is the key's index plus 13: index 0 gives 13, 13 gives 26 and 24 gives 37.
    struct Case {
        int k;
        std::uint8_t key;
    } cases[] = {{0, 13}, {13, 26}, {24, 37}};
    for (const Case& c : cases) {
        engine.screen.clear();
        Command(keypad, CKeyPad::kFirstKey + c.k);
        const ByteArray pressed = KeyMessage{c.key, 1}.encode();
        const ByteArray released = KeyMessage{c.key, 0}.encode();
        ASSERT_EQ(engine.screen.size(), 2u) << c.k;
        EXPECT_EQ(engine.screen[0], Bytes(pressed.span().begin(), pressed.span().end()));
        EXPECT_EQ(engine.screen[1], Bytes(released.span().begin(), released.span().end()));
        // The same message is compared again as plain bytes, which pins the layout that a
        // comparison through encode would let change unnoticed: 3, the key, then 1 for pressed.
        EXPECT_EQ(engine.screen[0], (Bytes{3, c.key, 1}));
    }
    engine.screen.clear();
    Command(keypad, CKeyPad::kFirstIndicator);
    EXPECT_TRUE(engine.screen.empty()) << "the first indicator's id sends nothing";
}

TEST_F(DialogTest, TheTextIndicatorRecaptionsTheKeysAndTheTraceNamesTheDigit) {
    CKeyPad keypad;
    keypad.SetEngineHost(&engine);
    ASSERT_TRUE(keypad.Create(CKeyPad::IDD));
    std::string caption;
    keypad.GetDlgItem(CKeyPad::kFirstKey + 7)->GetWindowText(caption);
    EXPECT_EQ(caption, "8");
    // Indicators count from 0, so 4 is the fifth. It switches the key at index 7 from its digit
    // "8" to its letters "abc" until it is cleared again below.
    keypad.SetIndicator(4, 1);
    EXPECT_EQ(keypad.IsDlgButtonChecked(CKeyPad::kFirstIndicator + 4), BST_CHECKED);
    keypad.GetDlgItem(CKeyPad::kFirstKey + 7)->GetWindowText(caption);
    EXPECT_EQ(caption, "abc");
    keypad.SetIndicator(1, 1);
    EXPECT_EQ(keypad.GetIndicator(1), 1);
    keypad.GetDlgItem(CKeyPad::kFirstKey + 7)->GetWindowText(caption);
    EXPECT_EQ(caption, "abc") << "only the fifth indicator recaptions";

    testkit::EventLogCapture log;
    SetDebugSwitch(true);
    Command(keypad, CKeyPad::kFirstKey + 7);
    EXPECT_EQ(engine.screen.front(), (Bytes{3, 20, 1}));
    EXPECT_TRUE(log.contains("Screen Key: KeyNum:7, Key:8"));

    keypad.SetIndicator(4, 0);
    keypad.GetDlgItem(CKeyPad::kFirstKey + 7)->GetWindowText(caption);
    EXPECT_EQ(caption, "8");
    keypad.DestroyWindow();
}

// --- the recall test --------------------------------------------------------------------------------

TEST_F(DialogTest, TheRecallTestListsThePathsAndStartsAndStopsRecall) {
    engine.channelCount = 16;
    CRecallTestDlg dialog(&engine);
    ASSERT_TRUE(dialog.Create(CRecallTestDlg::IDD));
    auto& paths = *static_cast<CComboBox*>(dialog.GetDlgItem(CRecallTestDlg::IDC_PATH));
    ASSERT_EQ(paths.GetCount(), 21);
    std::string text;
    paths.GetLBText(0, text);
    EXPECT_EQ(text, "Chan 1");
    paths.GetLBText(16, text);
    EXPECT_EQ(text, "Rev 1");
    paths.GetLBText(20, text);
    EXPECT_EQ(text, "Monitor");
    EXPECT_EQ(static_cast<CComboBox*>(dialog.GetDlgItem(CRecallTestDlg::IDC_POT))->GetCount(), 12);
    // Entries up to 15 are the paths of the same number. With 16 channels the path of a later
    // entry is entry - 16 + 64, so 19 gives 67 and 20 gives 68. Entry 21 lies past the end and
    // gives -1.
    for (const auto& [entry, path] : {std::pair{0, 0}, std::pair{15, 15}, std::pair{16, 64}, std::pair{19, 67},
                                      std::pair{20, 68}, std::pair{21, -1}})
        EXPECT_EQ(dialog.PathOfEntry(entry), path) << entry;

    paths.SetCurSel(20);
    Command(dialog, CRecallTestDlg::IDC_PATH, CBN_SELCHANGE);
    EXPECT_EQ(engine.recallRequests.back(), (std::pair{68, true}));
    std::string run;
    test::AdvanceTimers(time, CRecallTestDlg::kTimerMs);
    dialog.GetDlgItemText(CRecallTestDlg::IDC_RUN, run);
    EXPECT_EQ(run, "Running");
    Command(dialog, CRecallTestDlg::IDC_RUN);
    EXPECT_EQ(engine.recallRequests.back(), (std::pair{-1, false})) << "the same path again switches recall off";
    test::AdvanceTimers(time, CRecallTestDlg::kTimerMs);
    dialog.GetDlgItemText(CRecallTestDlg::IDC_RUN, run);
    EXPECT_EQ(run, "Start");

    // Closing leaves a recall that runs, and only then.
    paths.SetCurSel(3);
    Command(dialog, CRecallTestDlg::IDC_PATH, CBN_SELCHANGE);
    EXPECT_EQ(engine.recallRequests.back(), (std::pair{3, true}));
    // The count is taken before the window goes, so that closing must add exactly one request, the
    // one that switches recall off.
    const std::size_t requests = engine.recallRequests.size();
    dialog.DestroyWindow();
    ASSERT_EQ(engine.recallRequests.size(), requests + 1);
    EXPECT_EQ(engine.recallRequests.back(), (std::pair{-1, false}));
}

TEST_F(DialogTest, ThePotButtonsStepTheRecallValueAndShowIt) {
    CRecallTestDlg dialog(&engine);
    ASSERT_TRUE(dialog.Create(CRecallTestDlg::IDD));
    // The Rev paths follow the channels in the list, so entry 64 is path 64 only when 64 channels
    // come first; the test leaves the fake engine's channel count as it is. No CBN_SELCHANGE is
    // sent, so the selection starts no recall, and the last check of this test depends on that.
    static_cast<CComboBox*>(dialog.GetDlgItem(CRecallTestDlg::IDC_PATH))->SetCurSel(64);  // "Rev 1"
    static_cast<CComboBox*>(dialog.GetDlgItem(CRecallTestDlg::IDC_POT))->SetCurSel(2);
    engine.recallBuffer[2] = 255;
    Command(dialog, CRecallTestDlg::IDC_POT_UP);
    EXPECT_EQ(engine.recallBuffer[2], 0) << "255 wraps to 0";
    ASSERT_EQ(engine.screen.size(), 1u);
    EXPECT_EQ(engine.screen[0], LiveValue(64, 2, 0));
    std::string title;
    dialog.GetWindowText(title);
    EXPECT_EQ(title, "Path:64 Pot:2 Val:0");

    // From 0 the down button neither wraps nor sends, unlike the up button at 255, so the message
    // count stays at 1.
    Command(dialog, CRecallTestDlg::IDC_POT_DOWN);
    EXPECT_EQ(engine.screen.size(), 1u) << "nothing below 0";
    engine.recallBuffer[2] = 10;
    Command(dialog, CRecallTestDlg::IDC_POT_DOWN);
    EXPECT_EQ(engine.screen.back(), LiveValue(64, 2, 9));
    dialog.DestroyWindow();
    EXPECT_TRUE(engine.recallRequests.empty()) << "no recall ran, none is left";
}

// --- the console recall test -------------------------------------------------------------------------

TEST(RecallTestDlgConsoleTest, EachNumberBoxStandsForOnePathAndPot) {
    using C = CRecallTestDlgConsole;
    // Box ids run on without gaps. Paths 0 to 15 have 11 pots each, so the id is 1230 + 11 * path
    // + pot, and path 15, pot 10 is 1230 + 165 + 10 = 1405. Paths 64 to 68 have 13 each from 1406
    // on, so path 67, pot 12 is 1406 + 39 + 12 = 1457. The ids on either side, 1229 and 1471,
    // stand for nothing.
    struct Case {
        int id;
        std::optional<std::pair<int, int>> target;
    } cases[] = {{1230, std::pair{0, 0}},   {1235, std::pair{0, 5}},   {1240, std::pair{0, 10}}, {1241, std::pair{1, 0}},
                 {1405, std::pair{15, 10}}, {1406, std::pair{64, 0}},  {1457, std::pair{67, 12}},
                 {1458, std::pair{68, 0}},  {1470, std::pair{68, 12}}, {1471, std::nullopt},     {1229, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(C::BoxTarget(c.id), c.target) << c.id;
}

TEST_F(DialogTest, ABoxThatLosesTheFocusSendsItsValueHeldToThePotRange) {
    CRecallTestDlgConsole dialog(&engine);
    ASSERT_TRUE(dialog.Create(CRecallTestDlgConsole::IDD));
    // Values are held between 21 and 232: 300 comes down to 232 and 5 goes up to 21. Text without
    // a number counts as the minimum, and a number too large for an int as the maximum. Box 1300
    // is 70 past 1230, thus path 6, pot 4.
    struct Case {
        int id;
        const char* typed;
        const char* shown;
        Bytes sent;
    } cases[] = {
        {1235, "300", "232", LiveValue(0, 5, 232)},  {1235, "abc", "21", LiveValue(0, 5, 21)},
        {1406, "100", "100", LiveValue(64, 0, 100)}, {1470, "5", "21", LiveValue(68, 12, 21)},
        {1300, "99999999999", "232", LiveValue(6, 4, 232)},
    };
    for (const Case& c : cases) {
        engine.screen.clear();
        dialog.SetDlgItemText(c.id, c.typed);
        Command(dialog, c.id, EN_KILLFOCUS);
        std::string shown;
        dialog.GetDlgItemText(c.id, shown);
        EXPECT_EQ(shown, c.shown) << c.typed;
        ASSERT_EQ(engine.screen.size(), 1u) << c.typed;
        EXPECT_EQ(engine.screen[0], c.sent) << c.typed;
    }
    engine.screen.clear();
    Command(dialog, 1480, EN_KILLFOCUS);
    EXPECT_TRUE(engine.screen.empty());
    dialog.DestroyWindow();
}

TEST_F(DialogTest, ADraggedSliderSendsItsStripsLevelPotAtMostOnceIn40Ms) {
    CRecallTestDlgConsole dialog(&engine);
    ASSERT_TRUE(dialog.Create(CRecallTestDlgConsole::IDD));
    // Builds the scroll message of a thumb drag, with the position in the high word and the
    // slider's window in lParam, which tells the dialog which slider moved.
    auto drag = [&](int index, int position) {
        const HWND slider = dialog.Slider(index).GetSafeHwnd();
        dialog.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<DWORD>(position)),
                           reinterpret_cast<LPARAM>(slider));
    };
    drag(2, 21);  // the first scroll message of the process starts the 40 ms
    time.clock().advance(std::chrono::milliseconds(41));
    // The top of a slider is its smallest position, so the value sent is 253 - position: 21 sends
    // 232 and 232 sends 21. Pot 11 comes right after the pots 0 to 10 that have number boxes on a
    // channel path.
    drag(2, 21);
    ASSERT_EQ(engine.screen.size(), 1u);
    EXPECT_EQ(engine.screen[0], LiveValue(2, 11, 232)) << "the slider's top";
    time.clock().advance(std::chrono::milliseconds(20));
    drag(2, 232);
    EXPECT_EQ(engine.screen.size(), 1u) << "within 40 ms of the last";
    // Now 50 ms have passed since the last value sent but only 30 ms since the one held back, so a
    // message held back must not start the 40 ms anew.
    time.clock().advance(std::chrono::milliseconds(30));
    drag(2, 232);
    EXPECT_EQ(engine.screen.back(), LiveValue(2, 11, 21));
    // The clock moves past the 40 ms first, so that the silence that follows is due to the slider
    // and not to the time limit.
    time.clock().advance(std::chrono::milliseconds(41));
    drag(17, 100);
    EXPECT_EQ(engine.screen.size(), 2u) << "the 8T sliders name no recall path";
    time.clock().advance(std::chrono::milliseconds(41));
    dialog.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(dialog.Slider(0).GetSafeHwnd()));
    EXPECT_EQ(engine.screen.size(), 2u) << "only the thumb drag sends";

    // All Minimum / All Maximum set the boxes and move the sliders without sending.
    Command(dialog, CRecallTestDlgConsole::kAllMaximum);
    std::string text;
    dialog.GetDlgItemText(1300, text);
    EXPECT_EQ(text, "232");
    EXPECT_EQ(dialog.Slider(5).GetPos(), 137);
    Command(dialog, CRecallTestDlgConsole::kAllMinimum);
    dialog.GetDlgItemText(1470, text);
    EXPECT_EQ(text, "21");
    EXPECT_EQ(dialog.Slider(23).GetPos(), 211);
    EXPECT_EQ(dialog.Slider(0).GetRangeMin(), 21);
    EXPECT_EQ(dialog.Slider(0).GetRangeMax(), 232);
    EXPECT_EQ(engine.screen.size(), 2u);

    // Enter and Escape do not close it; the title bar's close box does.
    dialog.SendMessage(WM_COMMAND, IDCANCEL);
    dialog.SendMessage(WM_COMMAND, IDOK);
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace korvane
