// The crash report's question as the operator meets it on a machine with a display: a real
// message box, shown offscreen here, answered by pressing its buttons; the answer decides
// whether the crashed program is started again.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "deskengine/base/CrashReport.h"
#include "deskengine/shell/MessageBoxCrashQuestion.h"
#include "framework/windows/WinConstants.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Answer = CCrashQuestion::Answer;

// Finds a button by the answer stored in its property, so the test does not depend on the button's
// wording. A button without the property reads as 0, which is neither IDYES nor IDNO. Returns null
// when no button carries the answer.
QAbstractButton* ButtonOf(QWidget* box, int answer) {
    for (auto* button : box->findChildren<QAbstractButton*>())
        if (button->property("answer").toInt() == answer) return button;
    return nullptr;
}

// What the box showed the operator.
struct Shown {
    QString caption;
    QString text;
    bool onTop = false;
    int buttons = 0;
    bool yes = false;
    bool no = false;
    bool drawn = false;  // the picture holds more than its background
};

// Presses the button of the box the next question shows and notes what it showed.
void PressWhenShown(int press, Shown& shown) {
    // Must be called before the question is asked, because asking blocks until a button is
    // pressed. The timer is due at once but can fire only when an event loop runs, which is the
    // box's own. The caller's Shown is held by reference and has to live until then.
    QTimer::singleShot(0, [&shown, press] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr) << "no box is shown";
        shown.caption = box->windowTitle();
        // Labels without text are passed over, as one that holds only a picture would be. If
        // several have text, the last one found is kept.
        for (auto* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty()) shown.text = label->text();
        shown.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        shown.buttons = static_cast<int>(box->findChildren<QAbstractButton*>().size());
        shown.yes = ButtonOf(box, IDYES) != nullptr;
        shown.no = ButtonOf(box, IDNO) != nullptr;
        const QImage picture = box->grab().toImage();
        // Set this variable to a folder to look at the box afterwards. Each question writes the
        // same file name, so the last one shown remains.
        if (const char* keep = std::getenv("KORVANE_KEEP_PICTURES"))
            picture.save(QString(keep) + "/crash-question.png");
        // One pixel just inside the corner stands for the background, and the search stops at the
        // first pixel of another colour. A box that painted nothing would have none.
        const QRgb background = picture.pixel(1, 1);
        for (int y = 0; y < picture.height() && !shown.drawn; ++y)
            for (int x = 0; x < picture.width() && !shown.drawn; ++x) shown.drawn = picture.pixel(x, y) != background;
        // Comes last because the click answers the box and ends the question; everything about it
        // has to be read first.
        ButtonOf(box, press)->click();
    });
}

Answer AskAndPress(int press, Shown& shown) {
    // Queues the press first; in the other order Ask would wait for an answer that nobody gives.
    PressWhenShown(press, shown);
    CMessageBoxCrashQuestion question;
    return question.Ask(CCrashReport::Caption, CCrashReport::SuiteRestartQuestion);
}

TEST(CrashQuestionBoxTest, TheOperatorAnswersTheQuestionInABoxAboveEveryWindow) {
    // Both answers are tried, so a box that returned the same answer for either button would fail
    // one of the rounds.
    for (const auto& [press, expected] : {std::pair{IDYES, Answer::Yes}, std::pair{IDNO, Answer::No}}) {
        Shown shown;
        EXPECT_EQ(AskAndPress(press, shown), expected);
        EXPECT_EQ(shown.caption.toStdString(), CCrashReport::Caption);
        EXPECT_EQ(shown.text.toStdString(), CCrashReport::SuiteRestartQuestion);
        EXPECT_TRUE(shown.onTop);
        EXPECT_EQ(shown.buttons, 2);
        EXPECT_TRUE(shown.yes && shown.no);
        EXPECT_TRUE(shown.drawn);
    }
}

TEST(CrashQuestionBoxTest, TheAnswerInTheBoxDecidesWhetherTheCrashedProgramIsStartedAgain) {
    testkit::ScopedSuite suite;
    ASSERT_TRUE(CLocalMachineRegistryObject().WriteInt(ConsoleConfigKey, "BravikConsoleType", 3));
    // A program that ends at once stands in for the crashed one.
    const std::filesystem::path program = suite.root() / "programs" / "HuiLink";
    // copy_file does not create missing folders, so the parent has to exist first.
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file("/bin/true", program);
    const std::filesystem::path log = suite.root() / "HuiLink- 0x1 2026-03-03.log";
    for (const auto& [press, expected] : {std::pair{IDNO, CrashOutcome::ProgramLeftEnded},
                                          std::pair{IDYES, CrashOutcome::ProgramRestarted}}) {
        Shown shown;
        // The press is queued before the crash is handled, since HandleProgramCrash itself asks
        // the question and returns only after the answer.
        PressWhenShown(press, shown);
        CMessageBoxCrashQuestion question;
        EXPECT_EQ(CCrashReport(program, log).HandleProgramCrash(question), expected);
        EXPECT_EQ(shown.caption.toStdString(), CCrashReport::Caption);
        // The component name in the text is the program's file name, without its folder.
        EXPECT_EQ(shown.text.toStdString(),
                  "Unfortunately the Software Component HuiLink has stopped responding\n\n Restart?");
        EXPECT_TRUE(shown.yes && shown.no);
    }
}

// Sets the variables for the scope; a null value unsets one.
class Environment {
public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            // Null means the variable was not set, which is different from set but empty; the
            // optional keeps the two apart so that the destructor can restore either.
            const char* old = std::getenv(name);
            // The old value is copied into a string, because the pointer from getenv may no longer
            // be valid once the variable is changed. The name is kept as a pointer and must
            // outlive the object, as the literals used here do.
            m_Saved.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
            if (value != nullptr) ::setenv(name, value, 1); else ::unsetenv(name);
        }
    }
    // Restores in the order of saving, so a name should be given only once: a second entry would
    // have saved the first one's value and would put that back last.
    ~Environment() {
        for (const auto& [name, value] : m_Saved)
            if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_Saved;
};

TEST(CrashQuestionBoxTest, AsksInABoxOnlyWhereADisplayCanShowIt) {
    struct Case {
        const char* platform;
        const char* x11;
        const char* wayland;
        bool canAsk;
    };
    // Either display variable is enough, and an empty one counts as not set. The platforms
    // offscreen and minimal rule the box out even when a display is named, since nobody would see
    // it.
    for (const Case& c : {Case{nullptr, ":0", nullptr, true}, Case{"xcb", ":1", nullptr, true},
                          Case{nullptr, nullptr, "wayland-0", true}, Case{nullptr, nullptr, nullptr, false},
                          Case{nullptr, "", "", false}, Case{"offscreen", ":0", nullptr, false},
                          Case{"minimal", nullptr, "wayland-0", false}}) {
        // Lives for one round of the loop, so each case starts from the original environment. All
        // three variables are set or unset each time, which keeps the display of the machine
        // running the test out of the result.
        Environment environment{{"QT_QPA_PLATFORM", c.platform}, {"DISPLAY", c.x11}, {"WAYLAND_DISPLAY", c.wayland}};
        EXPECT_EQ(CMessageBoxCrashQuestion::CanAsk(), c.canAsk)
            << (c.platform ? c.platform : "-") << " " << (c.x11 ? c.x11 : "-") << " " << (c.wayland ? c.wayland : "-");
    }
}

}  // namespace
}  // namespace korvane
