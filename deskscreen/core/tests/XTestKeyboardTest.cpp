// The keypad's keys through the X server: on a display of the test's own (Xvfb), a window of
// another client that has the keyboard focus receives the keys the keypad types.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "deskscreen/core/XTestKeyboard.h"
#include "framework/windows/WinConstants.h"

// Last: the X headers define names as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// An X server of the test's own, on the display number it picks itself.
class OwnDisplay {
public:
    OwnDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it takes clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name = ":" + number;
    }
    ~OwnDisplay() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    std::string name;

private:
    pid_t m_pid = -1;
};

// The key codes of the key events the window receives, presses positive and releases negative,
// until count have come or the deadline passes.
std::vector<int> KeysReceived(::Display* display, std::size_t count) {
    std::vector<int> keys;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (XPending(display) == 0) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 200);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress) keys.push_back(static_cast<int>(event.xkey.keycode));
        if (event.type == KeyRelease) keys.push_back(-static_cast<int>(event.xkey.keycode));
    }
    return keys;
}

TEST(XTestKeyboardTest, TheKeypadTypesIntoTheWindowThatHasTheFocusOnTheDisplay) {
    OwnDisplay server;
    if (server.name.empty()) GTEST_SKIP() << "no Xvfb to run a display on";
    ::Display* other = XOpenDisplay(server.name.c_str());
    ASSERT_NE(other, nullptr);
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(other, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(other, window);
    for (XEvent e; XWindowEvent(other, window, StructureNotifyMask, &e), e.type != MapNotify;) {
    }
    XSetInputFocus(other, window, RevertToParent, CurrentTime);
    XSync(other, False);

    auto keyboard = CXTestKeyboard::Open(server.name.c_str());
    ASSERT_NE(keyboard, nullptr) << "Xvfb has XTest";
    keyboard->Tap(CKeypadOutput::KeyKind::Virtual, static_cast<std::uint8_t>(VK_NUMPAD0 + 5));
    keyboard->Tap(CKeypadOutput::KeyKind::Scan, 0x1E);  // 'a'
    keyboard->Key(CKeypadOutput::KeyKind::Virtual, 0x5A, true);  // no key of the keypad: dropped
    keyboard->Tap(CKeypadOutput::KeyKind::Virtual, static_cast<std::uint8_t>(VK_RETURN));
    const int five = XKeysymToKeycode(other, XK_KP_5);
    const int a = XKeysymToKeycode(other, XK_a);
    const int enter = XKeysymToKeycode(other, XK_Return);
    EXPECT_EQ(KeysReceived(other, 6), (std::vector<int>{five, -five, a, -a, enter, -enter}));
    keyboard.reset();
    XCloseDisplay(other);
}

TEST(XTestKeyboardTest, ADisplayThatCannotBeOpenedGivesNoKeyboard) {
    EXPECT_EQ(CXTestKeyboard::Open(":2147483"), nullptr);
}

}  // namespace
}  // namespace korvane
