// Qt's own messages are the program's event-log entries, on standard error only with the debug
// switch; the headless platforms are asked nothing they cannot do.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FrameworkTestSupport.h"
#include "framework/windows/QtMessageLog.h"
#include "framework/windows/WindowStacking.h"
#include "testkit/fixtures/EventLogCapture.h"

using namespace korvane;

namespace {

// What the process writes to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() {
        // Text still in stdio's buffer goes to the old standard error first; after the switch it
        // would land in the capture.
        std::fflush(stderr);
        // Non-blocking, so a read that finds the pipe empty returns at once, even if another
        // descriptor still holds the write end open.
        EXPECT_EQ(::pipe2(m_pipe, O_NONBLOCK), 0);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        ::close(m_pipe[0]);
    }
    // Ends the capture before reading: restore() flushes the last text into the pipe and closes
    // the write end. The loop stops at end of file or when a read fails. What was read is gone
    // from the pipe, so a second call answers an empty string.
    std::string text() {
        restore();
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
        return out;
    }

private:
    void restore() {
        // m_saved also says whether the capture still runs: text() and the destructor both come
        // here, and the first call alone puts the descriptor back. The flush has to come before
        // dup2, while standard error still leads to the pipe.
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_pipe[1]);
        m_saved = -1;
    }
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
};

class QtMessageLogTest : public ::testing::Test {
protected:
    void SetUp() override { QtMessageLog::Install(); }
    void TearDown() override {
        // A null handler gives Qt its default back, so neither the handler nor the debug switch
        // reaches the tests that follow.
        qInstallMessageHandler(nullptr);
        ::unsetenv("KORVANE_DEBUG_OUTPUT");
    }
};

}  // namespace

TEST_F(QtMessageLogTest, AWarningIsAnEntryOfTheEventLogAndReachesStandardErrorOnlyWithTheDebugSwitch) {
    // The switch changes after SetUp has installed the handler, so both passes succeed only if the
    // handler looks at the environment later than Install.
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "KORVANE_DEBUG_OUTPUT=1" : "no debug switch");
        if (debug) ::setenv("KORVANE_DEBUG_OUTPUT", "1", 1);
        else ::unsetenv("KORVANE_DEBUG_OUTPUT");
        testkit::EventLogCapture log;
        StderrCapture err;
        qWarning("QFont: no such face");
        // What Qt says each time it asks the headless platform to restack a window: how the
        // platform is, so no warning, and an entry once a program run (each pass its own note).
        const std::string note = std::string("This plugin does not support raise() ") + (debug ? "(b)" : "(a)");
        qWarning("%s", note.c_str());
        qWarning("%s", note.c_str());
        qDebug("a line for whoever debugs Qt");
        const std::string written = err.text();
        // Four messages give two entries: the warning, and the first of the two equal notes,
        // lowered to Information. The second note and the debug line leave nothing in the log,
        // though with the switch all four lines reach standard error.
        const std::vector<testkit::LoggedEntry> expected{
            {program_invocation_short_name, platform::EventLog::Type::Warning, "Qt: QFont: no such face"},
            {program_invocation_short_name, platform::EventLog::Type::Information, "Qt: " + note}};
        EXPECT_EQ(log.entries(), expected) << "a debug line is no entry, the note one";
        EXPECT_EQ(written, debug ? "QFont: no such face\n" + note + "\n" + note + "\na line for whoever debugs Qt\n" : "");
    }
}

TEST_F(QtMessageLogTest, AHeadlessPlatformIsNotAskedToRestackWindows) {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("offscreen"));
    EXPECT_FALSE(WindowStacking::CanRestackWindows());
    // Starts before the windows are made, so a message caused by showing them would be caught as
    // well. A top-level window and a child are both tried.
    testkit::EventLogCapture log;
    QWidget window;
    window.show();
    QWidget child(&window);
    child.show();
    for (QWidget* widget : {&window, &child}) {
        WindowStacking::Raise(*widget);
        WindowStacking::Lower(*widget);
    }
    test::Pump();
    EXPECT_TRUE(log.entries().empty()) << log.entries().front().text;
}

TEST(QtMessageLogLinesTest, TheLineSaysWhatWasLookedForAndHowToRunHeadless) {
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        const char* missing;      // the line without a display, or none
        const char* unreachable;  // the line when the named one cannot be opened
    };
    // An empty DISPLAY counts as unset, so the third case names WAYLAND_DISPLAY. A platform named
    // in QT_QPA_PLATFORM goes before both, and with it no display is reported missing.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "P: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); QT_QPA_PLATFORM=offscreen runs it headless",
         "P: cannot open a display; QT_QPA_PLATFORM=offscreen runs it headless"},
        {nullptr, ":3", nullptr, nullptr, "P: cannot open the display DISPLAY=:3; QT_QPA_PLATFORM=offscreen runs it headless"},
        {nullptr, "", "wayland-1", nullptr,
         "P: cannot open the display WAYLAND_DISPLAY=wayland-1; QT_QPA_PLATFORM=offscreen runs it headless"},
        {"xcb", nullptr, nullptr, nullptr, "P: cannot open the platform QT_QPA_PLATFORM=xcb; QT_QPA_PLATFORM=offscreen runs it headless"},
    };
    const char* const names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    // An optional tells a variable that was unset from one that was empty. The string is a copy
    // because later setenv and unsetenv calls may invalidate what getenv returned.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    for (const Case& c : cases) {
        const char* values[] = {c.platform, c.display, c.wayland};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr) ::setenv(names[i], values[i], 1);
            else ::unsetenv(names[i]);
        }
        const auto missing = QtMessageLog::MissingDisplay("P");
        EXPECT_EQ(missing.value_or("none"), c.missing != nullptr ? c.missing : "none");
        EXPECT_EQ(QtMessageLog::UnreachableDisplay("P"), c.unreachable);
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
        else ::unsetenv(names[i]);
    }
}
