#pragma once
// Helpers of the socket link tests: polling with a deadline, a plain TCP peer that writes and
// reads raw bytes, a call on a thread of its own that the test can see blocked, and a manual
// clock that keeps moving while a timed call runs.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/SocketComms.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"

namespace korvane::testsupport {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Generous: the machine is shared with other test programs.
inline constexpr std::chrono::milliseconds kWithin = 20s;

// Ends the test program: a call that never returns would otherwise hang it.
[[noreturn]] inline void giveUp(const char* what) {
    std::fprintf(stderr, "socket link test gave up: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Polls until the condition holds; false when it still does not at the deadline.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds within = kWithin) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline Bytes bytesOf(const CDataPacket& packet) { return Bytes(packet.Bytes().begin(), packet.Bytes().end()); }

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The next packet of the link, waiting for it; empty when none came in time.
inline Bytes nextPacket(CSocketComms& link, std::chrono::milliseconds within = kWithin) {
    if (!eventually([&] { return link.GetPacketCount() > 0; }, within)) return {};
    return bytesOf(*link.TakePacket(false));
}

// A frame as it goes on the wire.
inline Bytes frameOf(const Bytes& payload) {
    Bytes frame{static_cast<std::uint8_t>(payload.size() & 0xFF), static_cast<std::uint8_t>(payload.size() >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// A peer that speaks plain TCP, so a test sees and makes the exact bytes.
class RawPeer {
public:
    // Connects to the suite's base port, trying again while nothing listens there yet.
    explicit RawPeer(int basePort) {
        const bool connected = eventually([&] {
            return socket.connect("LocalHost", basePort, 5s) == platform::TcpSocket::ConnectStatus::Connected;
        });
        if (!connected) giveUp("the raw peer could not connect");
    }

    void send(const Bytes& bytes) {
        if (!socket.write(bytes, platform::TcpSocket::kForever).ok()) giveUp("the raw peer could not write");
    }

    // Exactly count bytes; what arrived, and how the read ended.
    platform::TcpSocket::Result receive(Bytes& into, std::size_t count) {
        into.assign(count, 0);
        const platform::TcpSocket::Result result = socket.readExact(into, kWithin);
        into.resize(result.bytes);
        return result;
    }

    platform::TcpSocket socket;
};

inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Whether the thread of this process sleeps in poll (waiting on a socket) right now.
inline bool isBlockedInPoll(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(file >> number)) return false;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// Runs one call on a thread of its own.
template <typename T>
class CallOnThread {
public:
    explicit CallOnThread(std::function<T()> call) {
        std::packaged_task<T()> task(std::move(call));
        m_future = task.get_future();
        m_thread = std::thread([this, task = std::move(task)]() mutable {
            m_tid.store(currentThreadId());
            task();
        });
    }
    ~CallOnThread() {
        if (m_thread.joinable()) m_thread.join();
    }
    CallOnThread(const CallOnThread&) = delete;
    CallOnThread& operator=(const CallOnThread&) = delete;

    // Waits until the thread sleeps in poll: what the test does next meets a blocked call.
    void waitUntilBlocked() {
        const bool blocked = eventually([&] {
            if (m_future.wait_for(0s) == std::future_status::ready) giveUp("the call ended before it blocked");
            const pid_t tid = m_tid.load();
            return tid != 0 && isBlockedInPoll(tid);
        });
        if (!blocked) giveUp("the call never blocked");
    }

    T result() {
        if (m_future.wait_for(kWithin) != std::future_status::ready) giveUp("the call did not end");
        m_thread.join();
        return m_future.get();
    }

private:
    std::future<T> m_future;
    std::atomic<pid_t> m_tid{0};
    std::thread m_thread;
};

// Installs a manual clock for the life of the object.
class ManualTime {
public:
    ManualTime() { platform::Clock::install(&m_clock); }
    ~ManualTime() { platform::Clock::install(nullptr); }
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    platform::ManualClock& clock() { return m_clock; }
    std::uint64_t now() const { return m_clock.uptimeMs(); }

private:
    platform::ManualClock m_clock;
};

// Moves a manual clock on in steps while it lives, so that timed waits end.
class MovingTime {
public:
    MovingTime(platform::ManualClock& clock, std::chrono::milliseconds step) {
        m_thread = std::thread([this, &clock, step] {
            while (!m_done) {
                clock.advance(step);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ~MovingTime() {
        m_done = true;
        m_thread.join();
    }
    MovingTime(const MovingTime&) = delete;
    MovingTime& operator=(const MovingTime&) = delete;

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

}  // namespace korvane::testsupport
