// Latency of window messages between two processes of one suite. A posted message must
// arrive well within a millisecond: the keypad's key events go as two posts each and the
// engine posts its heartbeat and timecode from its main loop, so every post is held against
// a limit of 1 ms one way ("vs_limit" below 1 is within it). The goals sit a few times above
// what a message takes today: a post 250 us, a send 200 us.
// Round trips are timed with the machine's processors kept out of their sleep states
// (testkit::ProcessorsAwake), as on a machine set up for real-time work: otherwise each
// measures how long the host takes to give back a processor that slept.

#include <benchmark/benchmark.h>

#include "testkit/fixtures/ProcessorsAwake.h"
#include "testkit/main/BenchGoal.h"
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/bus/MessageBus.h"

using korvane::platform::MessageBus;
using korvane::platform::WindowDirectory;
using korvane::platform::WindowHandle;
namespace fs = std::filesystem;

namespace {

constexpr double kLimitMicroseconds = 1000.0;
constexpr std::uint64_t kQuit = ~std::uint64_t{0};

// A suite root of its own and an echoing second process: posts come back as posts to the
// window named in lParam, sends are answered with their wParam.
class EchoPeer {
public:
    EchoPeer() {
        std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        m_root = pattern;
        ::setenv("KORVANE_ROOT", m_root.c_str(), 1);
        // Forked while this process runs no thread of its own, so the child starts clean.
        m_pid = ::fork();
        if (m_pid == 0) runChild();
        MessageBus::instance().setDispatcher([this](const MessageBus::Message& message, MessageBus::Reply) {
            std::lock_guard guard(m_mutex);
            m_received = message.wParam;
            m_cv.notify_all();
        });
        m_own = WindowDirectory::add("BenchOrigin", "");
        for (int i = 0; i < 10000 && !m_echo; ++i) {
            if (const auto echo = WindowDirectory::find("BenchEcho")) m_echo = echo->handle;
            ::usleep(1000);
        }
        if (!m_echo) std::abort();
    }

    ~EchoPeer() {
        MessageBus::post(m_echo, 0xC000, kQuit, 0);
        ::waitpid(m_pid, nullptr, 0);
        MessageBus::instance().setDispatcher(nullptr);
        MessageBus::instance().stop();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    void postAndWaitForEcho(std::uint64_t value) {
        MessageBus::post(m_echo, 0xC000, value, m_own);
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_received == value; });
    }

    WindowHandle echo() const { return m_echo; }

private:
    [[noreturn]] static void runChild() {
        std::mutex mutex;
        std::condition_variable cv;
        bool quit = false;
        MessageBus::instance().setDispatcher([&](const MessageBus::Message& message, MessageBus::Reply reply) {
            if (message.wParam == kQuit) {
                std::lock_guard guard(mutex);
                quit = true;
                cv.notify_all();
            } else if (reply.expected()) {
                reply.answer(static_cast<std::int64_t>(message.wParam));
            } else {
                MessageBus::post(static_cast<WindowHandle>(message.lParam), message.message, message.wParam, 0);
            }
        });
        WindowDirectory::add("BenchEcho", "");
        {
            std::unique_lock lock(mutex);
            cv.wait_for(lock, std::chrono::minutes(10), [&] { return quit; });
        }
        MessageBus::instance().stop();
        std::_Exit(0);
    }

    fs::path m_root;
    pid_t m_pid = -1;
    WindowHandle m_own = 0;
    WindowHandle m_echo = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_received = 0;
};

void reportOneWay(benchmark::State& state, std::chrono::steady_clock::duration total) {
    const double roundTrip =
        std::chrono::duration<double, std::micro>(total).count() / static_cast<double>(state.iterations());
    state.counters["one_way_us"] = roundTrip / 2;
    state.counters["vs_limit"] = roundTrip / 2 / kLimitMicroseconds;
}

void BM_PostBetweenProcesses(benchmark::State& state) {
    const korvane::testkit::ProcessorsAwake awake;
    EchoPeer peer;
    std::uint64_t value = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) peer.postAndWaitForEcho(++value);
    reportOneWay(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_PostBetweenProcesses)->UseRealTime();

void BM_SendBetweenProcesses(benchmark::State& state) {
    const korvane::testkit::ProcessorsAwake awake;
    EchoPeer peer;
    std::uint64_t value = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto result = MessageBus::send(peer.echo(), 0xC000, ++value, 0, std::chrono::seconds(10));
        if (result.status != MessageBus::SendStatus::Answered || result.result != static_cast<std::int64_t>(value)) {
            state.SkipWithError("send not answered");
            break;
        }
    }
    reportOneWay(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_SendBetweenProcesses)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_PostBetweenProcesses", "post, one way", "one_way_us", "us", BenchGoal::Bound::AtMost, 250},
    {"BM_SendBetweenProcesses", "send, one way", "one_way_us", "us", BenchGoal::Bound::AtMost, 200},
});

}  // namespace
