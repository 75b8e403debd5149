// Setting the display mode: headless nothing changes and the reason says so; on an X server of
// the test's own (Xvfb) a size its output shows already, a size it offers and a size it does not
// offer each get the outcome that is true.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/system/DisplayMode.h"
#include "testkit/fixtures/Eventually.h"

extern char** environ;

namespace korvane::platform {
namespace {

using Status = DisplayMode::Status;

// An environment variable set for the test's span and put back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// An X server of the test's own, on the first free display number.
class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", nullptr};
        if (posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = 0;
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (m_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~OwnXServer() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

TEST(DisplayModeTest, HeadlessNothingChangesAndTheReasonSaysWhy) {
    for (const char* display : {static_cast<const char*>(nullptr), ":0"}) {
        SCOPED_TRACE(display == nullptr ? "no DISPLAY" : "Qt offscreen");
        ScopedVariable qt("QT_QPA_PLATFORM", display == nullptr ? nullptr : "offscreen");
        ScopedVariable x("DISPLAY", display);
        for (const DisplayMode::Outcome& outcome : {DisplayMode::probe(640, 480), DisplayMode::set(640, 480)}) {
            EXPECT_EQ(outcome.status, Status::NoDisplayServer);
            EXPECT_FALSE(outcome.possible());
            EXPECT_NE(outcome.reason.find("display"), std::string::npos) << outcome.reason;
        }
    }
}

TEST(DisplayModeTest, OnAnXServerTheOutcomeIsWhatTheServerDid) {
    const OwnXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    ScopedVariable qt("QT_QPA_PLATFORM", nullptr);
    ScopedVariable x("DISPLAY", server.display().c_str());

    EXPECT_EQ(DisplayMode::probe(1024, 768).status, Status::AlreadyThere);
    const DisplayMode::Outcome missing = DisplayMode::set(641, 479);
    EXPECT_EQ(missing.status, Status::NoSuchMode);
    EXPECT_NE(missing.reason.find("641 x 479"), std::string::npos) << missing.reason;
    EXPECT_EQ(DisplayMode::probe(1024, 768).status, Status::AlreadyThere) << "nothing changed";

    const DisplayMode::Outcome vga = DisplayMode::probe(640, 480);
    if (vga.status == Status::NoSuchMode) {
        // An Xvfb built without a mode list: the one size it has is all it offers.
        EXPECT_NE(vga.reason.find("640 x 480"), std::string::npos) << vga.reason;
        return;
    }
    ASSERT_TRUE(vga.possible()) << vga.reason;
    const DisplayMode::Outcome set = DisplayMode::set(640, 480);
    ASSERT_EQ(set.status, Status::Changed) << set.reason;
    EXPECT_EQ(DisplayMode::probe(640, 480).status, Status::AlreadyThere) << "the output shows the new mode";
}

}  // namespace
}  // namespace korvane::platform
