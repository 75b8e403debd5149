// The console keypad as the PC keyboard: numeric keys, multi-tap text on the test's clock, the
// mode and remote lamps sent to DeskEngine, the remote keys broadcast for SuiteLauncher, and
// the keys typed into DeskScreen's focused window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskscreen/core/ConsoleKeypad.h"
#include "deskscreen/pages/tests/MemoryPageSink.h"
#include "framework/controls/Edit.h"
#include "framework/windows/Wnd.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
using KeyKind = CKeypadOutput::KeyKind;

// Set-1 scan codes of what the keypad types, for reading the recorded keys as text.
const std::map<int, char> kScanChars = {
    {0x39, ' '}, {0x0B, '0'}, {0x02, '1'}, {0x03, '2'}, {0x04, '3'}, {0x05, '4'}, {0x06, '5'}, {0x07, '6'},
    {0x09, '8'}, {0x0A, '9'}, {0x1E, 'a'}, {0x30, 'b'}, {0x2E, 'c'}, {0x20, 'd'}, {0x12, 'e'}, {0x21, 'f'},
    {0x22, 'g'}, {0x23, 'h'}, {0x17, 'i'}, {0x24, 'j'}, {0x25, 'k'}, {0x26, 'l'}, {0x32, 'm'}, {0x31, 'n'},
    {0x18, 'o'}, {0x19, 'p'}, {0x10, 'q'}, {0x13, 'r'}, {0x1F, 's'}, {0x14, 't'}, {0x16, 'u'}, {0x2F, 'v'},
    {0x11, 'w'}, {0x2D, 'x'}, {0x15, 'y'}, {0x2C, 'z'}, {0x34, '.'}, {0x4E, '+'}, {0x0C, '-'}, {0x28, '\''},
    {0x37, '*'},
};

// Records the keys as a line of words: a typed character, "<" for a Backspace, "v41+"/"v41-"
// for a virtual key's press or release (hexadecimal); and keeps the caret blink times.
class RecordedKeys : public CKeypadOutput {
public:
    // The keypad owns this object, so the record goes into the fixture's string and list by
    // reference; the test can read them while the keypad lives and after it is gone.
    explicit RecordedKeys(std::string& line, std::vector<int>& blinks) : m_line(line), m_blinks(blinks) {}
    void Key(KeyKind kind, std::uint8_t code, bool pressed) override {
        char word[8];
        // A code is one byte, so a word is at most a letter, two hexadecimal digits, a sign and
        // the terminator: five of the eight characters.
        std::snprintf(word, sizeof word, "%c%02X%c", kind == KeyKind::Virtual ? 'v' : 's', code, pressed ? '+' : '-');
        Add(word);
    }
    // A tap that is neither Backspace nor in the table becomes "tap?", so an unexpected key shows
    // up as a mismatch instead of vanishing from the record.
    void Tap(KeyKind kind, std::uint8_t code) override {
        if (kind == KeyKind::Virtual && code == 0x08) return Add("<");
        const auto c = kScanChars.find(code);
        if (kind == KeyKind::Scan && c != kScanChars.end()) return Add(std::string(1, c->second));
        Add("tap?");
    }
    void SetCaretBlinkTime(int milliseconds) override { m_blinks.push_back(milliseconds); }

private:
    // The separator is a space too, so a typed space reads as a gap: the digit 0 tapped twice
    // gives " ", then " <", then " 0", which together are "  < 0".
    void Add(const std::string& word) { m_line += (m_line.empty() ? "" : " ") + word; }
    std::string& m_line;
    std::vector<int>& m_blinks;
};

// Console keys of the digits 0 to 9.
constexpr std::uint8_t kDigitKey[10] = {35, 29, 30, 31, 24, 25, 26, 19, 20, 21};

class ConsoleKeypadTest : public ::testing::Test {
protected:
    std::unique_ptr<CConsoleKeypad> Make(CPageSink* link = nullptr) {
        return std::make_unique<CConsoleKeypad>(link, std::make_unique<RecordedKeys>(keys, blinks));
    }
    // The mode key toggles, and the mode is saved: a keypad made next starts in the last mode.
    void TextMode(CConsoleKeypad& keypad) {
        // Pressing the key when text mode is already on would switch back to numeric. A failed
        // assertion below leaves only this helper; the calling test carries on.
        if (keypad.GetMode() == CConsoleKeypad::kText) return;
        keypad.OnConsoleKey(CConsoleKeypad::kKeyMode, true);
        keypad.OnConsoleKey(CConsoleKeypad::kKeyMode, false);
        ASSERT_EQ(keypad.GetMode(), CConsoleKeypad::kText);
    }
    // Taps the digits of a script; '_' is a pause of 800 ms, with the main dialog's 10 ms polls.
    void Play(CConsoleKeypad& keypad, std::string_view script) {
        // A script may hold only digits and '_', since each other character is used as an index
        // into the ten keys. '8' presses key 20, holds it for 100 ms with one poll, and releases
        // it, so repeated digits come 100 ms apart and stay within the 700 ms in which a letter is
        // open. A pause is 80 polls of 10 ms, enough to close it.
        for (const char c : script) {
            if (c == '_') {
                for (int i = 0; i < 80; ++i) {
                    time.clock().advance(std::chrono::milliseconds(10));
                    keypad.Poll();
                }
                continue;
            }
            keypad.OnConsoleKey(kDigitKey[c - '0'], true);
            time.clock().advance(std::chrono::milliseconds(100));
            keypad.Poll();
            keypad.OnConsoleKey(kDigitKey[c - '0'], false);
        }
    }

    testkit::ScopedSuite suite;
    testkit::ManualTime time{5000};
    std::string keys;
    std::vector<int> blinks;
};

// Each further tap of the same key takes back the open letter with a Backspace and types the next
// one, wrapping at the end: the digit 8 goes a, b, c, 8 and then a again. In "89" the record shows
// the a twice and one Backspace before the d; the two cancel out, so the text that remains is
// "ad".
TEST_F(ConsoleKeypadTest, TextModeTapsCycleThroughEachKeysLetters) {
    const struct {
        const char* script;
        const char* keys;
    } cases[] = {
        // The first tap after the start has nothing to take back.
        {"8", "a"},
        {"888", "a < b < c"},
        {"88888", "a < b < c < 8 < a"},
        {"89", "a a < d"},            // another key: the open letter stays and the new one starts
        {"8_8", "a a"},               // after the pause the letter is kept
        {"8_88_9", "a a < b d"},
        {"00", "  < 0"},
        {"77777", ". < + < - < ' < *"},
        {"1111", "p < q < r < s"},
        {"3_2_4_5_6_9", "w t g j m d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        keys.clear();
        auto keypad = Make();
        TextMode(*keypad);
        // Drops whatever was recorded while the keypad was made and switched, so that the
        // comparison covers the script alone.
        keys.clear();
        Play(*keypad, c.script);
        EXPECT_EQ(keys, c.keys);
    }
}

// The user's blink rate is read when the keypad is made, so it is written first. An open letter
// switches the caret to the hint rate, and closing the letter puts the user's 530 back.
TEST_F(ConsoleKeypadTest, TheCaretBlinksFastWhileALetterIsOpen) {
    CCurrentUserRegistryObject().WriteString("Control Panel\\Desktop", "CursorBlinkRate", "530");
    auto keypad = Make();
    EXPECT_EQ(blinks, std::vector<int>{530});
    TextMode(*keypad);
    keypad->OnConsoleKey(20, true);
    EXPECT_TRUE(keypad->IsCaretHint());
    EXPECT_EQ(blinks.back(), CConsoleKeypad::kHintBlinkMs);
    // Pins the limit from both sides: the letter is still open 699 ms after the press and closed
    // at 700. The clock alone changes nothing here; the timeout is checked after a Poll each time.
    time.clock().advance(std::chrono::milliseconds(699));
    keypad->Poll();
    EXPECT_TRUE(keypad->IsCaretHint()) << "committed before 700 ms";
    time.clock().advance(std::chrono::milliseconds(1));
    keypad->Poll();
    EXPECT_FALSE(keypad->IsCaretHint());
    EXPECT_EQ(blinks.back(), 530);

    // The whole text has to be a number that is not negative. Empty text, words, "-1" and a number
    // with a trailing letter all fall back to 500.
    for (const auto& [text, ms] : std::vector<std::pair<std::string, int>>{{"1200", 1200}, {"", 500}, {"fast", 500},
                                                                          {"-1", 500}, {"12x", 500}}) {
        EXPECT_EQ(CConsoleKeypad::ParseBlinkRate(text), ms) << text;
    }
}

// Each key is pressed and released once in both modes. Most give the same virtual key either way,
// while digits change from keypad keys to letters: key 29 is v61 in numeric mode and "p" in text
// mode, typed once for the press and release together. Keys 12, 38 and 0 type nothing in either
// mode.
TEST_F(ConsoleKeypadTest, NumericModeTypesKeypadDigitsAndPassesKeysThrough) {
    const struct {
        std::uint8_t key;
        const char* numeric;
        const char* text;
    } cases[] = {
        {13, "v25+ v25-", "v25+ v25-"}, {14, "v28+ v28-", "v28+ v28-"}, {15, "v26+ v26-", "v26+ v26-"},
        {16, "v27+ v27-", "v27+ v27-"}, {17, "v09+ v09-", "v09+ v09-"}, {18, "v11+ v11-", ""},
        {22, "v6A+ v6A-", "v6F+ v6F-"}, {23, "v12+ v12-", "v12+ v12-"}, {27, "vBB+ vBB-", "v2E+ v2E-"},
        {28, "v5B+ v5B-", "v5B+ v5B-"}, {32, "v0D+ v0D-", "v0D+ v0D-"}, {34, "v10+ v10-", "v10+ v10-"},
        {36, "v6E+ v6E-", "v6E+ v6E-"}, {37, "v2B+ v2B-", "v2B+ v2B-"}, {35, "v60+ v60-", " "},
        {29, "v61+ v61-", "p"}, {21, "v69+ v69-", "d"}, {12, "", ""}, {38, "", ""}, {0, "", ""},
    };
    for (const bool text : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.key) + (text ? " text" : " numeric"));
            // The mode is read in the constructor, so it must be stored before Make. A new keypad
            // for every case also keeps the remote mode that key 18 turns on in text mode away
            // from the cases after it.
            CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "KeyPadMode", text ? 1 : 0);
            auto keypad = Make();
            keys.clear();
            keypad->OnConsoleKey(c.key, true);
            keypad->OnConsoleKey(c.key, false);
            EXPECT_EQ(keys, text ? c.text : c.numeric);
            if (c.key == 18 && text) {
                EXPECT_TRUE(keypad->IsRemote());
            }
        }
    }
}

// Only a stored 1 starts in text mode; 0, 2, 5 and -1 all start numeric.
TEST_F(ConsoleKeypadTest, TheSavedModeIsReadAndEveryToggleSavedAndLit) {
    test::CMemoryPageSink engine;
    const CCurrentUserRegistryObject user;
    for (const auto& [stored, mode] : std::vector<std::pair<int, CConsoleKeypad::Mode>>{
             {0, CConsoleKeypad::kNumeric}, {1, CConsoleKeypad::kText}, {2, CConsoleKeypad::kNumeric},
             {5, CConsoleKeypad::kNumeric}, {-1, CConsoleKeypad::kNumeric}}) {
        SCOPED_TRACE(stored);
        user.WriteInt(SuiteRegistryKey, "KeyPadMode", stored);
        EXPECT_EQ(Make()->GetMode(), mode);
    }

    // Starting from an invalid 5 means numeric, so the first mode press goes to text. That has to
    // come before the remote steps, because in numeric mode key 18 is passed through as an
    // ordinary key.
    user.WriteInt(SuiteRegistryKey, "KeyPadMode", 5);
    auto keypad = Make(&engine);
    const std::pair<std::uint8_t, std::vector<std::uint8_t>> steps[] = {
        {CConsoleKeypad::kKeyMode, {3, 33, 1}},        // to text
        {CConsoleKeypad::kKeyCtrlRemote, {3, 18, 1}},  // remote on
        {CConsoleKeypad::kKeyCtrlRemote, {3, 18, 0}},
        {CConsoleKeypad::kKeyMode, {3, 33, 0}},        // back to numeric
    };
    // Messages are taken in order, so a lamp sent on a release would turn up as the next step's
    // message and fail there. The saved value is read back after each step, with -1 standing for a
    // missing one, and must still match the mode when only remote was toggled.
    for (const auto& [key, lamp] : steps) {
        keypad->OnConsoleKey(key, true);
        keypad->OnConsoleKey(key, false);  // releases light nothing
        EXPECT_EQ(engine.Next(), lamp);
        int saved = -1;
        user.ReadInt(SuiteRegistryKey, "KeyPadMode", saved, -1);
        EXPECT_EQ(saved, keypad->GetMode());
    }
    keypad->SendKeyLamp(33, true);
    EXPECT_EQ(engine.Next(), (std::vector<std::uint8_t>{3, 33, 1}));
    EXPECT_TRUE(keys.empty()) << keys;
}

// A top-level window of this program that records the remote-key broadcasts it gets.
class Listener : public CWnd {
public:
    // Registering the same name gives the same message number throughout the session, which is how
    // sender and listener agree. The number is set before the window is created, so WindowProc
    // never compares with an unset one.
    Listener() : m_message(RegisterWindowMessage(MessageName::msgKorvaneRKControl)) {
        CreateEx(0, AfxRegisterWndClass(0), "listener", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    }
    std::vector<std::pair<WPARAM, LPARAM>> got;

protected:
    // Records the message and still passes it on, so the window otherwise behaves as usual.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == m_message) got.emplace_back(wp, lp);
        return CWnd::WindowProc(msg, wp, lp);
    }

private:
    UINT m_message;
};

// The listener exists before remote mode is turned on, so the expected list also shows that the
// mode and remote keys themselves broadcast nothing.
TEST_F(ConsoleKeypadTest, InRemoteModeKeysGoToTheLauncherAndNoneAreTypedHere) {
    Listener launcher;
    auto keypad = Make();
    TextMode(*keypad);
    keypad->OnConsoleKey(CConsoleKeypad::kKeyCtrlRemote, true);
    keypad->OnConsoleKey(CConsoleKeypad::kKeyCtrlRemote, false);
    ASSERT_TRUE(keypad->IsRemote());
    keys.clear();
    Play(*keypad, "88");
    keypad->OnConsoleKey(CConsoleKeypad::kKeyMode, true);  // numeric: remote stays on
    keypad->OnConsoleKey(21, true);
    keypad->OnConsoleKey(21, false);
    // Lets broadcasts that are still queued arrive before either record is checked.
    test::Pump();
    EXPECT_EQ(keys, "") << "a key was typed locally";
    // Each key takes a pair of messages: first its code, with 1 for a scan code or 0 for a virtual
    // key, then the action, with 3 for a tap or 2 for a press (1) or release (0). Backspace
    // therefore takes four messages, two down and two up, and the second 8 of "88" becomes
    // Backspace and then b.
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {1, 0x1E}, {3, 1},                       // a
        {0, 0x08}, {2, 1}, {0, 0x08}, {2, 0},    // Backspace
        {1, 0x30}, {3, 1},                       // b
        {0, 0x69}, {2, 1}, {0, 0x69}, {2, 0},    // keypad 9
    };
    EXPECT_EQ(launcher.got, expected);
}

// A window of DeskScreen with an edit that has the focus.
class EditWindow : public CWnd {
public:
    EditWindow() {
        CreateEx(0, AfxRegisterWndClass(0), "edit host", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, nullptr, nullptr);
        edit.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 195, 30), this, 100);
    }
    CEdit edit;
};

TEST_F(ConsoleKeypadTest, LocalKeysAreTypedIntoTheFocusedWindow) {
    EditWindow window;
    test::WidgetOf(window)->activateWindow();
    window.edit.SetFocus();
    // Activation and focus may take effect only after events have run, and keys typed before that
    // would miss the edit, so the test waits for the focus to arrive.
    ASSERT_TRUE(test::PumpUntil([&] { return QApplication::focusWidget() == test::WidgetOf(window.edit); }));
    // No recorder is passed here, so the keypad uses its own output and the characters really land
    // in the edit.
    CConsoleKeypad keypad(nullptr);
    keypad.OnConsoleKey(29, true);  // numeric 1
    keypad.OnConsoleKey(29, false);
    TextMode(keypad);
    // After the numeric 1, "88" leaves b, "99" leaves e beside it, the pause and 0 add a space,
    // and "777" steps through . and + to -, giving "1be -".
    Play(keypad, "8899_0_777");
    test::Pump();
    std::string typed;
    window.edit.GetWindowText(typed);
    EXPECT_EQ(typed, "1be -");
}

}  // namespace
