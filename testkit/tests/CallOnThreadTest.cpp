/*
 * Runs calls on another thread through CallOnThread and checks that a blocked call is noticed,
 * that it goes on once released, and that its result comes back. A pipe supplies the blocking: the
 * call polls the read end until the test writes to the other.
 */
#include "testkit/CallOnThread.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

using korvane::testkit::CallOnThread;
using namespace std::chrono_literals;

namespace {

// A pipe whose read end a call waits on in poll until the test writes to it.
class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(m_fds), 0); }
    ~Pipe() {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    std::string readWhenReady() const {
        pollfd pfd{m_fds[0], POLLIN, 0};
        // The time-out of -1 means no limit, so only the pipe can end this wait.
        if (::poll(&pfd, 1, -1) != 1) return "poll failed";
        char text[16] = {};
        const ssize_t n = ::read(m_fds[0], text, sizeof text);
        return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "nothing";
    }
    void write(const std::string& text) const {
        EXPECT_EQ(::write(m_fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

private:
    int m_fds[2] = {-1, -1};
};

}  // namespace

TEST(CallOnThreadTest, ACallBlockedInPollIsSeenAsBlockedAndEndsWhenReleased) {
    Pipe pipe;
    CallOnThread reading([&] { return pipe.readWhenReady(); });
    reading.waitUntilBlocked();
    // Checked before the write, while nothing can have released the call yet.
    EXPECT_FALSE(reading.endsWithin(10ms));
    pipe.write("go");
    EXPECT_EQ(reading.result(), "go");
}

TEST(CallOnThreadTest, ACallWithoutResultIsWaitedFor) {
    int calls = 0;
    CallOnThread counting([&] { ++calls; });
    // The plain int may be read only after this wait, as the other thread writes it.
    counting.result();
    EXPECT_EQ(calls, 1);
}
