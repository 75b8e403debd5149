/*
 * Exercises message boxes in two ways. With a canned answer, the hook in Answering records each
 * request, and the tests check the buttons, default and cancel answer worked out from the style.
 * With std::nullopt a real modal box opens, and since the call does not return until the box is
 * answered, the test first queues a zero-delay QTimer whose callback runs inside the box's own
 * event loop and presses a button there. Window placement, wrapping and time-outs are checked the
 * same way, with the layout of the screens and the clock set by the test.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include <optional>
#include <vector>

#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/Wnd.h"
#include "framework/windows/MonitorFit.h"
#include "framework/windows/Monitors.h"

using namespace korvane;

namespace {

// Installs an answerer for its own lifetime and removes it in the destructor, so one test's answer
// does not reach the next. The lambda holds this, so the object must stay where it was built and
// outlive the boxes it serves.
struct Answering {
    std::vector<MessageBoxRequest> requests;
    // A number is returned as the box's answer; std::nullopt lets the box really open, though the
    // request is still recorded.
    std::optional<int> answer;
    explicit Answering(std::optional<int> a) : answer(a) {
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    ~Answering() { CMessageBox::SetAnswerer(nullptr); }
};

// Finds a button by its "answer" property instead of its label. A button without that property,
// such as a tick box, reads as 0, so 0 is no use as a search value. Null comes back when no button
// matches.
QAbstractButton* ButtonOf(QWidget* box, int answer) {
    for (auto* b : box->findChildren<QAbstractButton*>())
        if (b->property("answer").toInt() == answer) return b;
    return nullptr;
}

}  // namespace

// Walks a table of styles and compares the recorded request with it; no box opens. A cancelId of 0
// means there is no cancel answer.
TEST(MessageBoxTest, EachKindOfBoxOffersItsButtonsAndDefault) {
    struct Case {
        UINT style;
        const char* custom;
        std::vector<int> buttons;
        int defaultId;
        int cancelId;
    };
    // Custom texts, split at line breaks, replace the buttons of the style. The custom row whose
    // third label is "Cancel" still expects cancelId 0, so the label gives no cancel answer. In
    // the last row MB_DEFBUTTON4 points past the two buttons and the default falls back to the
    // first, IDYES.
    const Case cases[] = {
        {MB_OK, "", {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL, "", {IDOK, IDCANCEL}, IDOK, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, "", {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, "", {IDABORT, IDRETRY, IDIGNORE}, IDABORT, 0},
        {MB_YESNO, "", {IDYES, IDNO}, IDYES, 0},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, "", {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_YESNOCANCEL | MB_YESTOALL, "", {IDYES, IDYESTOALL, IDNO, IDCANCEL}, IDYES, IDCANCEL},
        {MB_RETRYCANCEL, "", {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
        {MB_OK, "Backup Settings\nRestore Settings\nCancel", {IDCUSTOM1, IDCUSTOM2, IDCUSTOM3}, IDCUSTOM1, 0},
        {MB_OK | MB_DEFBUTTON2, "Normal Mode\nContinue in Test Mode", {IDCUSTOM1, IDCUSTOM2}, IDCUSTOM2, 0},
        {MB_YESNO | MB_DEFBUTTON4, "", {IDYES, IDNO}, IDYES, 0},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so requests holds just the one made below.
        Answering answering(IDOK);
        MessageBoxParams params;
        params.customButtons = c.custom;
        XMessageBox(nullptr, "text", "caption", c.style, &params);
        // Must be an ASSERT, because front() on an empty vector is undefined.
        ASSERT_EQ(answering.requests.size(), 1u);
        const auto& r = answering.requests.front();
        EXPECT_EQ(r.buttonIds, c.buttons) << c.style << " " << c.custom;
        EXPECT_EQ(r.defaultId, c.defaultId) << c.style << " " << c.custom;
        EXPECT_EQ(r.cancelId, c.cancelId) << c.style << " " << c.custom;
        EXPECT_EQ(r.buttonTexts.size(), r.buttonIds.size());
    }
}

TEST(MessageBoxTest, TheAnswererAnswersInsteadOfTheUser) {
    Answering answering(IDNO);
    EXPECT_EQ(AfxMessageBox("Exit?", MB_YESNO), IDNO);
    ASSERT_EQ(answering.requests.size(), 1u);
    EXPECT_EQ(answering.requests.front().text, "Exit?");
    // No caption was passed, so the application's name is expected in its place.
    EXPECT_EQ(answering.requests.front().caption, std::string(AfxGetAppName()));
}

TEST(MessageBoxTest, AShownBoxAnswersWithTheButtonPressedAndTheTickBox) {
    Answering answering(std::nullopt);
    MessageBoxParams params;
    params.checkBoxText = "Do not show again";
    // Queued before XMessageBox is called, as that call blocks until a button is pressed. The zero
    // delay lets it fire once the box's event loop turns.
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        box->findChild<QCheckBox*>()->setChecked(true);
        ButtonOf(box, IDNO)->click();
    });
    const int answer = XMessageBox(nullptr, "Change?", "Resolution", MB_YESNO, &params);
    // The tick box adds its flag to the button's number in the same int, so the flag is masked off
    // before the number is compared.
    EXPECT_EQ(answer & ~MB_TICKBOX_CHECKED, IDNO);
    EXPECT_TRUE(answer & MB_TICKBOX_CHECKED);
}

// Runs the time-out on a manual clock. Fifteen seconds are 15000 ms: after 14999 the box must
// still be open, and the one millisecond more must close it with the default, the first custom
// button.
TEST(MessageBoxTest, ABoxWithATimeOutAnswersItsDefaultWhenTheTimeRunsOut) {
    testkit::ManualTime time(1000);
    Answering answering(std::nullopt);
    MessageBoxParams params;
    params.timeoutSeconds = 15;
    params.customButtons = "Change Resolution\nDo Not Change";
    bool openBeforeTimeOut = false;
    QTimer::singleShot(0, [&] {
        test::AdvanceTimers(time, 14999);
        openBeforeTimeOut = QApplication::activeModalWidget() != nullptr;
        // The last millisecond waits for another turn of the event loop, so the check for an open
        // box is finished before the box can close.
        QTimer::singleShot(0, [&] { test::AdvanceTimers(time, 1); });
    });
    EXPECT_EQ(XMessageBox(nullptr, "Recommended resolution", "Monitor", MB_DEFBUTTON1, &params), IDCUSTOM1);
    EXPECT_TRUE(openBeforeTimeOut);
}

// Calls the dialog's reject slot, the one Qt uses for Escape. MB_OKCANCEL must close with
// IDCANCEL, while MB_YESNO, which has no cancel answer, must stay visible until Yes is clicked.
TEST(MessageBoxTest, EscapeClosesOnlyABoxWithACancelAnswer) {
    Answering answering(std::nullopt);
    for (const UINT style : {MB_OKCANCEL, MB_YESNO}) {
        QTimer::singleShot(0, [style] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QMetaObject::invokeMethod(box, "reject");
            // A box without Cancel stays; answer it with its first button.
            if (style == MB_YESNO) {
                EXPECT_TRUE(box->isVisible());
                ButtonOf(box, IDYES)->click();
            }
        });
        EXPECT_EQ(MessageBox(nullptr, "?", "", style), style == MB_OKCANCEL ? IDCANCEL : IDYES);
    }
}

// The expected centres follow from the windows: main is at 40,30 and 320x240 in size, so 40+160
// and 30+120 give 200,150; other gives 500+100 and 300+80, that is 600,380.
TEST(MessageBoxTest, ABoxStandsOverItsOwnerOrWithoutOneOverTheMainWindow) {
    Answering answering(std::nullopt);
    CWinApp program("BoxProgram");
    CWnd main;
    CWnd other;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 40, 30, 320, 240, nullptr, nullptr));
    ASSERT_TRUE(
        other.CreateEx(0, AfxRegisterWndClass(0), "other", WS_POPUP | WS_VISIBLE, 500, 300, 200, 160, nullptr, nullptr));
    program.m_pMainWnd = &main;
    struct Case {
        CWnd* owner;
        QPoint centre;
    };
    for (const Case c : {Case{nullptr, QPoint(200, 150)}, Case{&other, QPoint(600, 380)}}) {
        QPoint shownAt;
        QTimer::singleShot(0, [&shownAt] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            shownAt = box->frameGeometry().center();
            ButtonOf(box, IDOK)->click();
        });
        EXPECT_EQ(XMessageBox(c.owner != nullptr ? c.owner->m_hWnd : nullptr, "Loaded.", "Load Store", MB_OK, nullptr),
                  IDOK);
        // Two pixels of slack allow for rounding when odd sizes are halved.
        EXPECT_LE((shownAt - c.centre).manhattanLength(), 2) << shownAt.x() << "," << shownAt.y();
    }
    // Cleared while main still exists: program was declared first and so is destroyed after the
    // windows.
    program.m_pMainWnd = nullptr;
}

// A long text wraps so that the box is no wider than five eighths of its screen, and the box
// stands on its owner's screen, title bar and all; a short text keeps its one line.
TEST(MessageBoxTest, ALongTextWrapsToTheScreenAndTheBoxStaysOnItsOwnersScreen) {
    Answering answering(std::nullopt);
    // Two screens of 640x480 side by side, so a box placed on the wrong one has x on the other
    // side of 640.
    CMonitors::Install(MonitorLayout::Several({RECT{0, 0, 640, 480}, RECT{640, 0, 1280, 480}}));
    CWinApp program("BoxProgram");
    CWnd first, second;
    ASSERT_TRUE(first.CreateEx(0, AfxRegisterWndClass(0), "first", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
    ASSERT_TRUE(
        second.CreateEx(0, AfxRegisterWndClass(0), "second", WS_POPUP | WS_VISIBLE, 640, 0, 640, 480, nullptr, nullptr));
    program.m_pMainWnd = &first;
    const std::string install =
        "Install the USB Serial Driver. Please Disconnect ALL USB Serial Cables from the Computer. You may reconnect "
        "all cables after the installation procedure. Click OK to continue.";
    struct Case {
        CWnd* owner;
        std::string text;
        UINT icon;
        QRect screen;
        bool wraps;
    };
    // The long text must wrap on either screen, with an icon or without; the short one must stay
    // on one line.
    const Case cases[] = {
        {&first, install, 0, QRect(0, 0, 640, 480), true},
        {&second, install, 0, QRect(640, 0, 640, 480), true},
        {&first, install, MB_ICONEXCLAMATION, QRect(0, 0, 640, 480), true},
        {&second, "Loaded.", 0, QRect(640, 0, 640, 480), false},
    };
    for (const Case& c : cases) {
        QRect framed;
        bool wrapped = false;
        int lines = 0;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            // Measured while the box is open and before the click, since its geometry is of no use
            // once it has closed.
            framed = detail::MonitorFit::Framed(*box);
            auto* label = box->findChild<QLabel*>(QStringLiteral("text"));
            ASSERT_NE(label, nullptr);
            wrapped = label->wordWrap();
            // Whole lines that fit the label's height, so a single line with little padding still
            // counts as 1.
            lines = label->height() / label->fontMetrics().lineSpacing();
            ButtonOf(box, IDOK)->click();
        });
        EXPECT_EQ(XMessageBox(c.owner->m_hWnd, c.text, "Install USB Serial Driver", MB_OKCANCEL | c.icon, nullptr), IDOK);
        EXPECT_TRUE(c.screen.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                               << framed.height();
        // Five eighths of 640 is 400 pixels, and the frame counts towards it.
        EXPECT_LE(framed.width(), 640 * 5 / 8) << c.text;
        EXPECT_EQ(wrapped, c.wraps) << c.text;
        EXPECT_EQ(lines > 1, c.wraps) << lines << " lines: " << c.text;
    }
    program.m_pMainWnd = nullptr;
    CMonitors::Uninstall();
}
