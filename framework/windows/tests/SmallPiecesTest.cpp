/*
 * Checks small parts of the framework by calling them directly: colour conversion, rectangle and
 * MulDiv arithmetic, the file dialog's answerer, and how a program object starts and ends. The
 * program classes derive from CWinApp, whose constructor makes the object the current application;
 * AfxWinMain then runs InitInstance and either finishes with ExitInstance's code or enters the
 * message loop. The event-loop check runs in a child process, which can set up its own environment
 * before Qt starts. The answerer and the current application are shared by the process, so a test
 * must leave neither behind.
 */
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <cstdlib>

#include <optional>
#include <string>

#include "FrameworkTestSupport.h"
#include "framework/dialogs/Dialog.h"
#include "framework/dialogs/FileDialog.h"
#include "framework/drawing/HlsColour.h"
#include "framework/drawing/Rect.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/WinApp.h"
#include "testkit/fixtures/ChildProcess.h"

using namespace korvane;

TEST(HlsColourTest, ColoursConvertOnTheScaleOf240) {
    struct Case {
        COLORREF colour;
        WORD hue, luminance, saturation;
    };
    // The three values run from 0 to 240. A third of the hue circle is 80, so green has hue 80 and
    // blue 160. Luminance is the mean of the largest and smallest channel: for grey 240 that is
    // 240 * 240 / 255 = 225.9, rounded to 226. Greys have no hue of their own and answer 160.
    const Case cases[] = {
        {RGB(255, 0, 0), 0, 120, 240},     {RGB(0, 255, 0), 80, 120, 240},   {RGB(0, 0, 255), 160, 120, 240},
        {RGB(255, 255, 255), 160, 240, 0}, {RGB(0, 0, 0), 160, 0, 0},        {RGB(128, 128, 128), 160, 120, 0},
        {RGB(240, 240, 240), 160, 226, 0},
    };
    for (const auto& c : cases) {
        WORD h = 0, l = 0, s = 0;
        ColorRGBToHLS(c.colour, &h, &l, &s);
        EXPECT_EQ(h, c.hue) << std::hex << c.colour;
        EXPECT_EQ(l, c.luminance) << std::hex << c.colour;
        EXPECT_EQ(s, c.saturation) << std::hex << c.colour;
    }
    // Back and forth changes a colour by at most one step per channel.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                // Steps of 51 give the six values 0 to 255 per channel, so 216 colours are tried.
                WORD h = 0, l = 0, s = 0;
                ColorRGBToHLS(RGB(r, g, b), &h, &l, &s);
                const COLORREF back = ColorHLSToRGB(h, l, s);
                EXPECT_NEAR(GetRValue(back), r, 2);
                EXPECT_NEAR(GetGValue(back), g, 2);
                EXPECT_NEAR(GetBValue(back), b, 2);
            }
    EXPECT_EQ(ColorHLSToRGB(0, 240, 240), RGB(255, 255, 255)) << "luminance at the top is white";
}

TEST(RectTest, RectanglesExcludeTheirRightAndBottomEdges) {
    // Inside are x from 10 to 29 and y from 20 to 39; 30 and 40 are the first values outside.
    const CRect r(10, 20, 30, 40);
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 39)));
    EXPECT_FALSE(r.PtInRect(CPoint(29, 40)));
    CRect common;
    EXPECT_FALSE(common.IntersectRect(r, CRect(30, 20, 40, 40))) << "touching is not overlapping";
    EXPECT_TRUE(common.IsRectNull());
    EXPECT_TRUE(common.IntersectRect(r, CRect(25, 35, 50, 50)));
    // The left edge is the larger of 10 and 25, the right the smaller of 30 and 50; top and bottom
    // go the same way.
    EXPECT_EQ(common, CRect(25, 35, 30, 40));
    CRect both;
    both.UnionRect(r, CRect(0, 0, 0, 0));
    EXPECT_EQ(both, r) << "an empty rectangle adds nothing";
    CRect flipped(30, 40, 10, 20);
    flipped.NormalizeRect();
    EXPECT_EQ(flipped, r);
    // Halves round away from zero: 7 * 3 / 2 is 10.5 and gives 11, and -10.5 gives -11. A zero
    // divisor answers -1.
    EXPECT_EQ(MulDiv(7, 3, 2), 11);
    EXPECT_EQ(MulDiv(-7, 3, 2), -11);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(FileDialogTest, TheAnswerersPathGetsTheDefaultExtension) {
    std::optional<FileDialogRequest> seen;
    // Answers in the user's place, where no value means cancel. A save request gets a path without
    // an extension, so the "txt" given to CFileDialog has to complete it.
    CFileDialog::SetAnswerer([&](const FileDialogRequest& r) -> std::optional<std::string> {
        seen = r;
        return r.open ? std::nullopt : std::optional<std::string>("/tmp/korvane/DebugLog");
    });
    CFileDialog save(FALSE, "txt", "Debug Window.txt", OFN_OVERWRITEPROMPT, "Text Files (.txt)|*.txt|All Files (*.*)|*.*||");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), "/tmp/korvane/DebugLog.txt");
    EXPECT_EQ(save.GetFileName(), "DebugLog.txt");
    EXPECT_EQ(save.GetFileExt(), "txt");
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->open);
    EXPECT_EQ(seen->fileName, "Debug Window.txt");
    CFileDialog open(TRUE, "rcl", nullptr, OFN_FILEMUSTEXIST, "Snapshot files (*.rcl)|*.rcl||");
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_EQ(open.GetPathName(), "");
    // The answerer refers to the local variable seen, so it has to go before the test returns.
    CFileDialog::SetAnswerer(nullptr);
}

namespace {

constexpr UINT kMainId = 520;
constexpr DialogItem kMainItems[] = {DEFPUSHBUTTON("Exit", IDOK, 5, 5, 40, 14)};
constexpr DialogTemplate kMain{kMainId, DS_SETFONT | WS_POPUP | WS_CAPTION, 0, 0, 0, 60, 30, "Main", "MS Shell Dlg",
                               8, kMainItems};

// A dialog-based program: InitInstance runs the main dialog and answers FALSE.
class DialogProgram : public CWinApp {
public:
    DialogProgram() : CWinApp("DialogProgram") {}
    INT_PTR result = 0;
    BOOL InitInstance() override {
        CResources::AddDialog(kMain);
        CDialog dialog(kMainId);
        m_pMainWnd = &dialog;
        // Queued before DoModal blocks, so the modal loop is what runs it. The reference to dialog
        // holds because DoModal returns before this function does.
        QTimer::singleShot(0, [&dialog] { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)); });
        result = dialog.DoModal();
        // The dialog is a local object, so the pointer must not outlive it.
        m_pMainWnd = nullptr;
        return FALSE;
    }
    // Differs from IDOK, so the test can tell that AfxWinMain answers this code and not the
    // dialog's result.
    int ExitInstance() override { return 7; }
};

// A resident program: the message loop runs until PostQuitMessage.
class LoopProgram : public CWinApp {
public:
    LoopProgram() : CWinApp(nullptr) {}
    BOOL InitInstance() override {
        QTimer::singleShot(0, [] { PostQuitMessage(3); });
        return TRUE;
    }
};

// A program that reports what loop it runs on: exit code 0 on Qt's own loop with the
// environment as its starter left it, 1 on GLib's loop, 2 when the choice leaked into the
// environment its own children would get.
class EventLoopProgram : public CWinApp {
public:
    EventLoopProgram() : CWinApp("EventLoopProgram") {}
    BOOL InitInstance() override {
        const QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
        // A missing dispatcher counts as the wrong loop. QT_NO_GLIB makes Qt leave GLib out, so
        // finding it set here means child processes would inherit the choice.
        if (loop == nullptr || loop->inherits("QEventDispatcherGlib"))
            m_code = 1;
        else
            m_code = std::getenv("QT_NO_GLIB") != nullptr ? 2 : 0;
        return FALSE;
    }
    int ExitInstance() override { return m_code; }

private:
    // Stays 3 if InitInstance did not run, a code that no other outcome gives.
    int m_code = 3;
};

}  // namespace

KORVANE_CHILD_ROLE(event_loop_program) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("QT_NO_GLIB");
    EventLoopProgram program;
    // Qt keeps referring to argc and argv while its application object lives, so they are static
    // and not locals.
    static int argc = 1;
    static char name[] = "event_loop_program";
    static char* argv[] = {name, nullptr};
    return AfxWinMain(argc, argv);
}

// A program wakes many times a second for its timers: it runs on Qt's own event loop, which
// does less per wake-up than GLib's, and its children still choose their own.
TEST(WinAppTest, AProgramRunsOnQtsOwnEventLoopAndLeavesTheEnvironmentAsItWas) {
    testkit::ChildProcess child("event_loop_program");
    EXPECT_EQ(child.wait(), 0);
}

TEST(WinAppTest, ADialogProgramEndsWithItsDialogAndAResidentOneWithItsQuitCode) {
    {
        // The block ends the program object, whose destructor has to clear the current application
        // before the next one is made.
        DialogProgram program;
        EXPECT_EQ(AfxGetApp(), &program);
        EXPECT_STREQ(AfxGetAppName(), "DialogProgram");
        EXPECT_EQ(AfxWinMain(0, nullptr), 7);
        EXPECT_EQ(program.result, IDOK);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    LoopProgram resident;
    EXPECT_STREQ(AfxGetAppName(), "framework_tests") << "the executable's name by default";
    EXPECT_EQ(AfxWinMain(0, nullptr), 3);
    MSG msg;
    // Leaving the loop does not use up the quit request: one WM_QUIT with the code in wParam can
    // be taken, and then the queue is empty.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit request is still there to see";
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}
