/*
 * Tests CScrollingStatusWindow, a list window that takes lines from any thread, trims itself, and
 * saves its place, its font and its text. AddLine, ReplaceLastLine and Clear take effect later in
 * the order of the calls, so a test makes its calls and then pumps events until the list shows the
 * result. Closing runs a callback on another thread, which is why the record of it is atomic and
 * global. The fixture supplies a monitor layout and a scoped registry, and the dialogs and menus
 * are answered by functions that the tests install.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/registry/RegCU.h"
#include "framework/dialogs/FileDialog.h"
#include "common/gui/ScrollingStatusWindow.h"
#include "framework/drawing/Font.h"
#include "framework/windows/Menu.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::test::ClientOf;
using korvane::test::AdvanceTimers;
using ManualTime = korvane::testkit::ManualTime;
using korvane::test::Pump;
using korvane::test::PumpUntil;
using korvane::testkit::ScopedSuite;

namespace {

// Asks the list control itself, so it counts the lines that have arrived and not those still on
// their way.
int LineCount(const CScrollingStatusWindow& window) {
    return static_cast<int>(SendMessage(window.GetListHwnd(), LB_GETCOUNT, 0, 0));
}

std::vector<std::string> Lines(const CScrollingStatusWindow& window) {
    std::vector<std::string> lines;
    const HWND list = window.GetListHwnd();
    const int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETTEXTLEN leaves out the terminating NUL that LB_GETTEXT writes, so the buffer is
        // one longer and is cut back afterwards: "new" needs 4 bytes and ends as 3.
        std::string text(static_cast<std::size_t>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, '\0');
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.size() - 1);
        lines.push_back(text);
    }
    return lines;
}

// The index counts from 0, and the list answers -1 when no line is selected.
int Selection(const CScrollingStatusWindow& window) {
    return static_cast<int>(SendMessage(window.GetListHwnd(), LB_GETCURSEL, 0, 0));
}

// Runs work on a thread of its own while the GUI thread keeps handling events.
template <class F>
void OnWorker(F work) {
    // The GUI thread watches a flag and pumps instead of joining at once, because the work may
    // need that thread to handle events before it can finish. The join comes once the flag is set,
    // or after the wait gives up, and keeps the captured references valid.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
}

// What the close callback saw.
struct CallbackLog {
    // The fields are atomic because the callback writes them on a thread other than the one that
    // runs the test.
    std::atomic<int> calls{0};
    std::atomic<DWORD> argument{0};
    std::atomic<bool> onGuiThread{false};
};
// The callback is a plain function that gets nothing but a number, so its record has to be global.
CallbackLog g_callbacks;
std::thread::id g_guiThread;

void RecordClose(DWORD argument) {
    g_callbacks.argument = argument;
    // SetUp stores the id of the thread that runs the test, and the callback compares its own with
    // it.
    g_callbacks.onGuiThread = std::this_thread::get_id() == g_guiThread;
    // The count goes up last, so a test that waits for it finds the argument and the thread flag
    // already written.
    ++g_callbacks.calls;
}

// The fallback of four times -1 makes a missing entry differ from any place the tests save.
Rect SavedRect(std::string_view windowName) {
    Rect rect;
    CRegCU().ReadRect(std::string(CScrollingStatusWindow::SettingsKey) + "\\" + std::string(windowName), "Rect", rect,
                      Rect{-1, -1, -1, -1});
    return rect;
}

class ScrollingStatusWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        CMonitors::Install(MonitorLayout::Single(1280, 1024, 40));
        g_guiThread = std::this_thread::get_id();
        // Only the count is reset between tests; the argument and the thread flag mean something
        // once the count has gone up.
        g_callbacks.calls = 0;
    }
    void TearDown() override {
        // The installed functions capture locals of the test by reference, so they must be removed
        // before another test could run into them.
        CFileDialog::SetAnswerer(nullptr);
        CMessageBox::SetAnswerer(nullptr);
        CMenu::SetChooser(nullptr);
        CMonitors::Uninstall();
    }

    // Adds lines and waits until the window has them all.
    void AddAndWait(CScrollingStatusWindow& window, int from, int to) {
        // The wait compares with the whole list, so from has to be the number of lines already
        // there: 5 to 8 adds three lines to a list of five.
        for (int i = from; i < to; ++i) window.AddLine("line " + std::to_string(i));
        ASSERT_TRUE(PumpUntil([&] { return LineCount(window) == to; }, 60000));
    }

    // As a member it is set up before SetUp runs and lasts until after TearDown, so the registry
    // stays scoped for the fixture's whole life.
    ScopedSuite suite;
};

}  // namespace

TEST_F(ScrollingStatusWindowTest, LinesFromWorkerThreadsArriveInTheOrderEachThreadAddedThem) {
    CScrollingStatusWindow window;
    ASSERT_TRUE(window.Create("Engine Trace"));
    window.AddLine("first");
    OnWorker([&] {
        std::thread other([&] {
            for (int i = 0; i < 300; ++i) window.AddLine("B" + std::to_string(i));
        });
        for (int i = 0; i < 300; ++i) window.AddLine("A" + std::to_string(i));
        other.join();
    });
    // One line comes from the test and 300 from each of the two threads, 601 in all.
    ASSERT_TRUE(PumpUntil([&] { return LineCount(window) == 601; }));
    int nextA = 0;
    int nextB = 0;
    // How the two threads mix is left open. Each has its own counter, so a lost, doubled or
    // swapped line within one thread shows up as a mismatch.
    for (const std::string& line : Lines(window)) {
        if (line[0] == 'A') {
            EXPECT_EQ(line, "A" + std::to_string(nextA++));
        } else if (line[0] == 'B') {
            EXPECT_EQ(line, "B" + std::to_string(nextB++));
        }
    }
    EXPECT_EQ(nextA, 300);
    EXPECT_EQ(nextB, 300);
    EXPECT_EQ(Selection(window), 600) << "the list follows the newest line";
}

TEST_F(ScrollingStatusWindowTest, LinesAddedWhileNoWindowIsOpenAreDropped) {
    CScrollingStatusWindow window;
    window.AddLine("before");
    window.ReplaceLastLine("before");
    window.Clear();
    // Anything these calls might have queued is delivered before the window opens, so a late
    // arrival could not be mistaken for a line of the new window.
    Pump();
    ASSERT_TRUE(window.Create());
    window.AddLine("after");
    ASSERT_TRUE(PumpUntil([&] { return LineCount(window) == 1; }));
    EXPECT_EQ(Lines(window), std::vector<std::string>{"after"});
}

TEST_F(ScrollingStatusWindowTest, TheListKeepsAtMost10001LinesAndTheNextTrimsItTo8001) {
    struct Case {
        int added;
        int kept;
        std::string first;
        std::string last;
    };
    const Case cases[] = {
        {10001, 10001, "line 0", "line 10000"},
        {10002, 8001, "line 2001", "line 10001"},
    };
    for (const Case& c : cases) {
        CScrollingStatusWindow window;
        ASSERT_TRUE(window.Create());
        for (int i = 0; i < c.added; ++i) window.AddLine("line " + std::to_string(i));
        // The line count alone cannot tell when the work is done, as the list also passes 8001
        // lines on its way up. The wait ends when the last line added stands at the last index.
        ASSERT_TRUE(PumpUntil(
            [&] {
                const int count = LineCount(window);
                // The check for a count above 0 is needed because an empty list would give -1 on
                // both sides, from the search that finds nothing and from count - 1.
                return count > 0 && SendMessage(window.GetListHwnd(), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(c.last.c_str())) == count - 1;
            },
            60000));
        const std::vector<std::string> lines = Lines(window);
        EXPECT_EQ(static_cast<int>(lines.size()), c.kept) << c.added << " lines";
        EXPECT_EQ(lines.front(), c.first);
        EXPECT_EQ(lines.back(), c.last);
    }
}

TEST_F(ScrollingStatusWindowTest, AnOlderLinePickedByTheReaderStaysPickedWhileNewLinesArrive) {
    CScrollingStatusWindow window;
    ASSERT_TRUE(window.Create());
    AddAndWait(window, 0, 5);
    EXPECT_EQ(Selection(window), 4);
    // Index 1 is not the last line, so the list has to stop following; the three new lines must
    // leave the selection alone.
    SendMessage(window.GetListHwnd(), LB_SETCURSEL, 1, 0);
    AddAndWait(window, 5, 8);
    EXPECT_EQ(Selection(window), 1);
    // Index 7 is the last of the eight lines, which switches the following on again.
    SendMessage(window.GetListHwnd(), LB_SETCURSEL, 7, 0);
    AddAndWait(window, 8, 9);
    EXPECT_EQ(Selection(window), 8) << "the newest line picked again: the list follows once more";
}

TEST_F(ScrollingStatusWindowTest, ReplaceLastLineReplacesALineWithTextAndLeavesAnEmptyOne) {
    struct Case {
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    // With an empty list the text is added as a new line. A last line that is itself empty is left
    // as it is, and the new text does not appear.
    const Case cases[] = {
        {{}, {"new"}},
        {{"a", "b"}, {"a", "new"}},
        {{"a", ""}, {"a", ""}},
    };
    for (const Case& c : cases) {
        CScrollingStatusWindow window;
        ASSERT_TRUE(window.Create());
        for (const std::string& line : c.before) window.AddLine(line);
        window.ReplaceLastLine("new");
        // The mark is queued behind the replacement, so once it shows, the replacement has been
        // dealt with. It is taken off again before the comparison.
        window.AddLine("mark");
        ASSERT_TRUE(PumpUntil([&] { return !Lines(window).empty() && Lines(window).back() == "mark"; }));
        std::vector<std::string> lines = Lines(window);
        lines.pop_back();
        EXPECT_EQ(lines, c.after);
    }
}

TEST_F(ScrollingStatusWindowTest, ClearEmptiesTheListInTheOrderOfTheCalls) {
    CScrollingStatusWindow window;
    ASSERT_TRUE(window.Create());
    // The calls come from a worker thread while the GUI thread pumps. A clear that overtook the
    // lines would leave "one" and "two" behind, and a late one would remove "three".
    OnWorker([&] {
        window.AddLine("one");
        window.AddLine("two");
        window.Clear();
        window.AddLine("three");
    });
    ASSERT_TRUE(PumpUntil([&] { return Lines(window) == std::vector<std::string>{"three"}; }));
}

TEST_F(ScrollingStatusWindowTest, CreateWhileOpenAnswersFalseAndOnlyChangesTheProcessWideName) {
    CScrollingStatusWindow window;
    // The name is shared by the whole process, so this default holds only as long as no window has
    // been created with another name.
    EXPECT_EQ(CScrollingStatusWindow::GetWindowName(), "Debug Window");
    ASSERT_TRUE(window.Create("MixEngine", WS_EX_APPWINDOW | WS_EX_TOOLWINDOW));
    const HWND first = window.GetSafeHwnd();
    char title[64] = {};
    GetWindowText(first, title, sizeof title);
    EXPECT_STREQ(title, "MixEngine");
    EXPECT_TRUE(GetWindowLong(first, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    // The refused call still changes the shared name, while the open window keeps its handle and
    // its title.
    EXPECT_FALSE(window.Create("Other"));
    EXPECT_EQ(window.GetSafeHwnd(), first);
    EXPECT_EQ(CScrollingStatusWindow::GetWindowName(), "Other");
    GetWindowText(first, title, sizeof title);
    EXPECT_STREQ(title, "MixEngine");
}

TEST_F(ScrollingStatusWindowTest, ASavedPlaceOnAScreenThatIsGoneOpensTheWindowAtTheDefaultPlace) {
    struct Case {
        const char* name;
        MonitorLayout layout;
        Rect saved;
        Rect expected;
    };
    // The saved place is used if it lies on a screen that exists now; otherwise the window opens
    // at {100, 100, 300, 300}. A double-wide 2 x 1280 desktop ends at 2560, so x = 1400 is
    // accepted and x = 2600 is not. A top of -20 is enough to have the place refused.
    const Case cases[] = {
        {"on the primary", MonitorLayout::Single(1280, 1024), {50, 60, 450, 360}, {50, 60, 450, 360}},
        {"its screen is gone", MonitorLayout::Single(1280, 1024), {1400, 60, 1800, 360}, {100, 100, 300, 300}},
        {"above the screen", MonitorLayout::Single(1280, 1024), {50, -20, 450, 360}, {100, 100, 300, 300}},
        {"on the second monitor", MonitorLayout::Several({{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}),
         {1400, 60, 1800, 360}, {1400, 60, 1800, 360}},
        {"on the right half of a double-wide desktop", MonitorLayout::DoubleWide(1280, 1024), {1400, 60, 1800, 360},
         {1400, 60, 1800, 360}},
        {"past a double-wide desktop", MonitorLayout::DoubleWide(1280, 1024), {2600, 60, 2800, 360},
         {100, 100, 300, 300}},
    };
    for (const Case& c : cases) {
        CMonitors::Install(c.layout);
        // Closing a window stores its place under its name, so the entry left by the previous case
        // has to be written over before the next window opens.
        CRegCU().WriteRect(std::string(CScrollingStatusWindow::SettingsKey) + "\\Placed", "Rect", c.saved);
        CScrollingStatusWindow window;
        ASSERT_TRUE(window.Create("Placed"));
        RECT r;
        GetWindowRect(window.GetSafeHwnd(), &r);
        EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), c.expected) << c.name;
        EXPECT_TRUE(IsWindowVisible(window.GetSafeHwnd()));
    }
}

TEST_F(ScrollingStatusWindowTest, ClosingSavesThePlaceAndRunsTheCallbackOnTheWindowsThreadWhichClearsTheHandles) {
    CScrollingStatusWindow window;
    window.SetCallback(&RecordClose, 0xC0FFEE);
    ASSERT_TRUE(window.Create("Closing"));
    const HWND hwnd = window.GetSafeHwnd();
    // SetWindowPos takes a width and a height, so 210, 220 with 330 x 240 is saved as the
    // rectangle {210, 220, 540, 460}.
    SetWindowPos(hwnd, nullptr, 210, 220, 330, 240, SWP_NOZORDER);
    AddAndWait(window, 0, 3);

    // The request only starts the close; the test pumps until the callback has been counted and
    // then looks at the handles and the registry.
    window.RequestClose();
    ASSERT_TRUE(PumpUntil([&] { return g_callbacks.calls == 1; }));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(g_callbacks.argument, 0xC0FFEEu);
    EXPECT_FALSE(g_callbacks.onGuiThread);
    EXPECT_EQ(window.GetSafeHwnd(), nullptr);
    EXPECT_EQ(window.GetListHwnd(), nullptr);
    EXPECT_EQ(SavedRect("Closing"), (Rect{210, 220, 540, 460}));

    // A closed window opens again, empty, where it was.
    ASSERT_TRUE(window.Create("Closing"));
    RECT r;
    GetWindowRect(window.GetSafeHwnd(), &r);
    EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), (Rect{210, 220, 540, 460}));
    EXPECT_EQ(LineCount(window), 0);
    SendMessage(window.GetSafeHwnd(), WM_CLOSE, 0, 0);  // the user's close box
    ASSERT_TRUE(PumpUntil([&] { return g_callbacks.calls == 2; }));
}

TEST_F(ScrollingStatusWindowTest, DestroyingTheObjectClosesTheWindowAndWaitsForItsThread) {
    HWND hwnd = nullptr;
    {
        CScrollingStatusWindow window;
        window.SetCallback(&RecordClose, 7);
        ASSERT_TRUE(window.Create("Ending"));
        hwnd = window.GetSafeHwnd();
        // Lines are added right up to the end of the scope, so the destructor runs while work for
        // the window may still be queued.
        OnWorker([&] {
            for (int i = 0; i < 100; ++i) window.AddLine("busy " + std::to_string(i));
        });
    }
    // Nothing is pumped between the end of the scope and this check, so the destructor itself has
    // to have waited for the callback.
    EXPECT_EQ(g_callbacks.calls, 1) << "the window's thread ended before the object was gone";
    EXPECT_EQ(g_callbacks.argument, 7u);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_NE(SavedRect("Ending"), (Rect{-1, -1, -1, -1})) << "closed as any close: its place is saved";
    Pump();  // line work still queued for the window finds it gone
}

TEST_F(ScrollingStatusWindowTest, DestroyingTheObjectOnAWorkerThreadClosesTheWindowOnTheGuiThread) {
    auto window = std::make_unique<CScrollingStatusWindow>();
    window->SetCallback(&RecordClose, 8);
    ASSERT_TRUE(window->Create("Worker"));
    const HWND hwnd = window->GetSafeHwnd();
    // The window is closed on the GUI thread, so that thread must go on pumping while the worker
    // is inside the destructor; OnWorker does that.
    OnWorker([&] { window.reset(); });
    EXPECT_EQ(g_callbacks.calls, 1);
    EXPECT_FALSE(IsWindow(hwnd));
}

// An owner whose close callback destroys the window object.
std::unique_ptr<CScrollingStatusWindow> g_selfEnding;
std::atomic<bool> g_selfEnded{false};

// Runs on the window's own thread and destroys the object from there. The destructor otherwise
// waits for that thread, and here such a wait would never end. The flag is set last, so the test
// goes on only after the destructor has returned.
void DestroyTheWindowObject(DWORD argument) {
    RecordClose(argument);
    g_selfEnding.reset();
    g_selfEnded = true;
}

TEST_F(ScrollingStatusWindowTest, TheCloseCallbackMayDestroyTheObjectThatRanIt) {
    // The flag is not part of the fixture, so the test resets it itself.
    g_selfEnded = false;
    g_selfEnding = std::make_unique<CScrollingStatusWindow>();
    g_selfEnding->SetCallback(&DestroyTheWindowObject, 9);
    ASSERT_TRUE(g_selfEnding->Create("SelfEnding"));
    const HWND hwnd = g_selfEnding->GetSafeHwnd();
    g_selfEnding->AddLine("last words");
    g_selfEnding->RequestClose();
    ASSERT_TRUE(PumpUntil([&] { return g_selfEnded.load(); }));
    EXPECT_EQ(g_callbacks.calls, 1);
    EXPECT_EQ(g_callbacks.argument, 9u);
    EXPECT_FALSE(IsWindow(hwnd));
    // A second window object works on undisturbed.
    CScrollingStatusWindow next;
    // The same name is used again, so anything left over from the destroyed object would get in
    // the way of this window.
    ASSERT_TRUE(next.Create("SelfEnding"));
    AddAndWait(next, 0, 2);
}

TEST_F(ScrollingStatusWindowTest, SaveWritesEveryLineWithTextAsALineOfTheChosenFile) {
    CScrollingStatusWindow window;
    ASSERT_TRUE(window.Create("Saving"));
    // The two empty lines count as lines in the list, which makes five, but the saved file holds
    // only the three with text.
    for (const char* line : {"first", "", "second", "", "third"}) window.AddLine(line);
    ASSERT_TRUE(PumpUntil([&] { return LineCount(window) == 5; }));

    const std::filesystem::path file = suite.root() / "trace.txt";
    std::vector<FileDialogRequest> requests;
    // The answerer stands in for the user: it keeps each request for later checks and returns the
    // chosen path.
    CFileDialog::SetAnswerer([&](const FileDialogRequest& request) -> std::optional<std::string> {
        requests.push_back(request);
        return file.string();
    });
    // SendMessage returns after the command has been handled, so the file can be read without
    // pumping.
    SendMessage(window.GetSafeHwnd(), WM_COMMAND, CScrollingStatusWindow::kCommandSave, 0);

    // Binary mode keeps the carriage returns, so the line ends can be compared exactly.
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "first\r\nsecond\r\nthird\r\n");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fileName, "Saving.txt") << "nothing saved before: the window's name";
    EXPECT_FALSE(requests[0].open);
    EXPECT_NE(requests[0].flags & OFN_OVERWRITEPROMPT, 0u);
    EXPECT_EQ(requests[0].filter, "Text Files (.txt)|*.txt|All Files (*.*)|*.*||");

    SendMessage(window.GetSafeHwnd(), WM_COMMAND, CScrollingStatusWindow::kCommandSave, 0);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].fileName, file.string()) << "the last file saved to is proposed";
}

TEST_F(ScrollingStatusWindowTest, ASaveThatFailsIsReportedAndACancelledOneWritesNothing) {
    CScrollingStatusWindow window;
    ASSERT_TRUE(window.Create("Failing"));
    window.AddLine("a line");
    ASSERT_TRUE(PumpUntil([&] { return LineCount(window) == 1; }));
    // An ordinary file stands where the path needs a folder, so opening a file below it must fail.
    std::ofstream(suite.root() / "not-a-folder") << "a file";

    std::vector<MessageBoxRequest> boxes;
    CMessageBox::SetAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        boxes.push_back(request);
        return IDOK;
    });
    const std::string unwritable = (suite.root() / "not-a-folder" / "trace.txt").string();
    std::optional<std::string> answer = unwritable;
    // The variable is captured by reference, so the second command can be given another answer
    // without installing a new function.
    CFileDialog::SetAnswerer([&](const FileDialogRequest&) { return answer; });

    SendMessage(window.GetSafeHwnd(), WM_COMMAND, CScrollingStatusWindow::kCommandSave, 0);
    ASSERT_EQ(boxes.size(), 1u);
    // The message must name the file that could not be written, and its caption is the window's
    // name.
    EXPECT_NE(boxes[0].text.find(unwritable), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "Failing");

    const std::filesystem::path kept = suite.root() / "kept.txt";
    std::ofstream(kept) << "old";
    answer = std::nullopt;  // the user cancels
    SendMessage(window.GetSafeHwnd(), WM_COMMAND, CScrollingStatusWindow::kCommandSave, 0);
    EXPECT_EQ(boxes.size(), 1u);
    std::string stored;
    // The path was stored although the save to it failed, and the later cancel does not replace
    // it.
    CRegCU().ReadString(std::string(CScrollingStatusWindow::SettingsKey) + "\\Failing", "SaveAs", stored, "");
    EXPECT_EQ(stored, unwritable) << "a cancel leaves the last choice";
}

// The list font is made by the first window of the process; ctest runs every test in a process
// of its own.
TEST_F(ScrollingStatusWindowTest, TheListFontComesFromTheSettingsAndTheFontCommandStoresItBack) {
    const std::string key(CScrollingStatusWindow::SettingsKey);
    CRegCU reg;
    // The settings have to be written before the window is created, since the font is made from
    // them at that point. The negative size is a character height, so -15 is expected unchanged in
    // lfHeight.
    reg.WriteString(key, "fontname", "Courier New");
    reg.WriteLong(key, "fontsize", -15);
    reg.WriteLong(key, "weight", 700);
    reg.WriteByte(key, "italic", 1);

    CScrollingStatusWindow window;
    ASSERT_TRUE(window.Create());
    const auto font = reinterpret_cast<HFONT>(SendMessage(window.GetListHwnd(), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONT lf;
    // The font is read back from the list control, so the test sees the font in use and not just
    // the stored values.
    ASSERT_NE(CFont::FromHandle(font)->GetLogFont(&lf), 0);
    EXPECT_STREQ(lf.lfFaceName, "Courier New");
    EXPECT_EQ(lf.lfHeight, -15);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);

    // The stored values are deleted first, so whatever is found afterwards was written by the font
    // command.
    reg.DeleteKeyTree(key);
    SendMessage(window.GetSafeHwnd(), WM_COMMAND, CScrollingStatusWindow::kCommandFont, 0);
    std::string face;
    std::int32_t height = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    EXPECT_TRUE(reg.ReadString(key, "fontname", face, ""));
    EXPECT_TRUE(reg.ReadLong(key, "fontsize", height, 0));
    EXPECT_TRUE(reg.ReadLong(key, "weight", weight, 0));
    EXPECT_TRUE(reg.ReadByte(key, "italic", italic, 0));
    EXPECT_EQ(face, "Courier New");
    EXPECT_EQ(height, -15);
    EXPECT_EQ(weight, 700);
    EXPECT_EQ(italic, 1);
    // After the command the list must still have a font set.
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessage(window.GetListHwnd(), WM_GETFONT, 0, 0)), nullptr);
}

TEST_F(ScrollingStatusWindowTest, TheContextMenuClearsAndTogglesAlwaysOnTopWithItsCheckMark) {
    CScrollingStatusWindow window;
    ASSERT_TRUE(window.Create());
    AddAndWait(window, 0, 3);
    const HWND hwnd = window.GetSafeHwnd();

    std::vector<std::string> items;
    std::vector<bool> checked;
    UINT choice = 0;
    // The chooser runs in place of the user when the menu opens. It takes a picture of the items
    // and the check mark first and then returns the choice, so the mark shows the state before the
    // command takes effect.
    CMenu::SetChooser([&](CMenu& menu, CWnd*) {
        // The items are replaced for each menu, while the check marks pile up, so their number
        // also tells how often a menu was opened.
        items.clear();
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            std::string text;
            menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            items.push_back(text);
        }
        checked.push_back((menu.GetMenuState(CScrollingStatusWindow::kCommandAlwaysOnTop, MF_BYCOMMAND) & MF_CHECKED) != 0);
        return choice;
    });
    const auto rightClick = [&](UINT chosen) {
        choice = chosen;
        SendMessage(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
        Pump();
    };

    rightClick(CScrollingStatusWindow::kCommandAlwaysOnTop);
    EXPECT_EQ(items, (std::vector<std::string>{"&Clear", "&Save", "&Font", "&Always On Top"}));
    EXPECT_TRUE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    rightClick(CScrollingStatusWindow::kCommandAlwaysOnTop);
    EXPECT_FALSE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The first menu opened before the window was on top and the second while it was, hence false
    // and then true.
    EXPECT_EQ(checked, (std::vector<bool>{false, true}));

    // The list covers the window: a right-click on it opens the window's menu.
    choice = CScrollingStatusWindow::kCommandClear;
    SendMessage(window.GetListHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(PumpUntil([&] { return LineCount(window) == 0; }));
    // The third entry shows that the click on the list did open the window's menu.
    EXPECT_EQ(checked.size(), 3u);
    rightClick(0);  // dismissed
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(ScrollingStatusWindowTest, ABurstOfLinesIsPaintedOnceByTheHalfSecondTimer) {
    // The clock is set up before the window, so the window's timer follows it and moves only with
    // AdvanceTimers.
    ManualTime time(1000);
    CScrollingStatusWindow window;
    ASSERT_TRUE(window.Create());
    QWidget* list = ClientOf(window.GetListHwnd());
    ASSERT_NE(list, nullptr);
    AddAndWait(window, 0, 20);
    EXPECT_FALSE(list->updatesEnabled()) << "a burst turns the list's drawing off";
    // The time is split into 499 and 1 to pin the limit: nothing may happen before the full 500 ms
    // have passed.
    AdvanceTimers(time, 499);
    EXPECT_FALSE(list->updatesEnabled());
    AdvanceTimers(time, 1);
    EXPECT_TRUE(list->updatesEnabled());
}

// The list's part of a picture of the whole window.
QImage ListPicture(const CScrollingStatusWindow& window) {
    QWidget* list = ClientOf(window.GetListHwnd());
    const QImage whole = list->window()->grab().toImage();
    return whole.copy(QRect(list->mapTo(list->window(), QPoint(0, 0)), list->size()));
}

// Counts the pixels with a grey value below 96 as a measure of how much text is drawn; more lines
// give a higher count.
int DarkPixels(const QImage& picture) {
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 96 ? 1 : 0;
    return dark;
}

TEST_F(ScrollingStatusWindowTest, WhileABurstWaitsForTheTimerTheListShowsWhatItLastDrew) {
    ManualTime time(1000);
    CScrollingStatusWindow window;
    ASSERT_TRUE(window.Create());
    AddAndWait(window, 0, 3);
    // The first burst is painted before the reference picture is taken, so the picture shows three
    // lines with drawing switched on.
    AdvanceTimers(time, 500);
    Pump();
    const QImage painted = ListPicture(window);
    EXPECT_GT(DarkPixels(painted), 0) << "the lines are drawn";

    // The list already holds six lines here, but the clock has not moved, so the picture must
    // still match the one with three.
    AddAndWait(window, 3, 6);
    const QImage held = ListPicture(window);
    EXPECT_EQ(held, painted) << "redraw off: the list as it last drew, not an empty one";

    AdvanceTimers(time, 500);
    Pump();
    const QImage repainted = ListPicture(window);
    EXPECT_NE(repainted, painted) << "the burst drawn";
    EXPECT_GT(DarkPixels(repainted), DarkPixels(painted));
}
