// The engine's main loop: what it costs the processor while the console is idle (held to 1 % of
// one core), also with every engine timer live (channel banks whose options checks run, two
// converter cards polled in turn, the desk mode, flashing keyboard lamps), and the processor
// time of one loop pass, with its work pass, while the console sends messages without pause,
// held to a twentieth of the quarter frame (8.33 ms at 30 frames a second), the period at which the
// work pass runs. And the loop's period, pass and work pass included, while the console presses
// DeskScreen's keys without pause (a key message to the screen for each) and DeskScreen has
// stopped reading its link, so that what the engine sends it piles up behind the link's writer,
// over the whole stall, until the writer drops the screen after the link's write time: the 99th
// percentile within half the quarter frame, the longest period within the quarter frame, so that
// no work pass is held past its due time by a peer that takes nothing. Beside it the same over as
// long with a screen that reads, the figure the silent one is to match (the longest period of a
// span grows with the span on a loaded machine, so the two spans are alike). And the same while
// another program of the suite, one that owns a window on the message bus (the launcher's), is
// stopped as a hung one is: the heartbeats the loop broadcasts fill its queue and then wait in the
// bus's outbox, and none holds a pass.

#include <benchmark/benchmark.h>

#include "testkit/main/BenchCpu.h"
#include "testkit/main/BenchGoal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/base/CompanionPrograms.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/engine/MainAss.h"
#include "common/panels/PanelAddress.h"
#include "common/wire/DeskRecords.h"
#include "common/devices/SocketComms.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ProcessorsAwake.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/launcher/LauncherDouble.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"

namespace {

using namespace std::chrono_literals;
using korvane::testkit::EmbeddedHostDouble;
using korvane::testkit::ProcessCpuSeconds;
using korvane::testkit::ThreadsCpuSeconds;
using korvane::testkit::ScopedSuite;

constexpr double kIdleLimitPercent = 1.0;
constexpr double kQuarterFrameUs = 1e6 / 30 / 4;
constexpr double kPassShareOfFrame = 0.05;

class NoCompanions : public korvane::CompanionPrograms {
public:
    void KillProgram(std::string_view) override {}
    void RestartProgram(std::string_view, std::string_view, std::string_view, bool) override {}
};

// An engine booted against the host double, in a suite of its own; beforeStart runs in the suite
// just before the engine starts (a screen listens then: the engine connects to it once, at its start).
struct BootedEngine {
    explicit BootedEngine(EmbeddedHostDouble::Options desk = {}, const std::function<void()>& beforeStart = {})
        : suite(ScopedSuite::Ports::Leased) {
        korvane::CompanionPrograms::Install(&companions);
        korvane::CLocalMachineRegistryObject machine;
        machine.WriteString(korvane::SuiteRegistryKey, korvane::EmbeddedHostAddressValueName, "LocalHost");
        machine.WriteDword(korvane::SuiteRegistryKey, korvane::NewComputerValueName, 0);
        host = std::make_unique<EmbeddedHostDouble>(std::move(desk));
        if (beforeStart) beforeStart();
        root = std::make_unique<korvane::CEngineRoot>(0);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!root->m_pEngine->IsInMainLoop() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
    ~BootedEngine() {
        root.reset();
        host.reset();
        korvane::CompanionPrograms::Install(nullptr);
    }
    ScopedSuite suite;
    NoCompanions companions;
    std::unique_ptr<EmbeddedHostDouble> host;
    std::unique_ptr<korvane::CEngineRoot> root;
};

void MeasureIdle(benchmark::State& state) {
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(3s);
        const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double percent = 100.0 * (ProcessCpuSeconds() - cpuBefore) / real;
        state.counters["cpu_percent"] = percent;
        state.counters["ratio_to_limit"] = percent / kIdleLimitPercent;
    }
}

void BM_IdleMainLoopCpu(benchmark::State& state) {
    BootedEngine engine;
    MeasureIdle(state);
}
BENCHMARK(BM_IdleMainLoopCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_IdleMainLoopCpuTimersLive(benchmark::State& state) {
    BootedEngine engine({.panels = {{.id = 0, .type = 1, .link = 4},
                                    {.id = 1, .type = 1, .link = 4},
                                    {.id = 1, .type = 11, .link = 14},
                                    {.id = 4, .type = 11, .link = 14},
                                    {.id = 9, .type = 7, .link = 2},
                                    {.id = 10, .type = 8, .link = 2}}});
    korvane::CMainAss& main = *engine.root->m_pEngine;
    {
        auto lock = main.LockEngine();
        korvane::CConsoleInput& input = *main.GetConsoleInput();
        input.SetLampFlash(5, 1);
        input.SetLampFlash(8, 1);
    }
    // Within the measured 3 s: a card poll, lamp flashes, the options checks after the start, and
    // most likely a desk mode (every 5 s).
    MeasureIdle(state);
}
BENCHMARK(BM_IdleMainLoopCpuTimersLive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LoopPassUnderLoad(benchmark::State& state) {
    BootedEngine engine;
    std::atomic<bool> stop{false};
    std::thread console([&] {
        const std::uint8_t fader[] = {22, 0x68, 0, 0, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
        while (!stop) engine.host->sendToEngine(fader);
    });
    korvane::CMainAss& main = *engine.root->m_pEngine;
    for (auto _ : state) {
        const std::uint64_t passes = main.GetLoopPassCount();
        const double cpuBefore = ProcessCpuSeconds();
        const double engineBefore = ThreadsCpuSeconds("MainAss");
        std::this_thread::sleep_for(3s);
        const double engine = ThreadsCpuSeconds("MainAss") - engineBefore;
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const double count = static_cast<double>(main.GetLoopPassCount() - passes);
        if (engineBefore == 0) state.SkipWithError("no engine thread");
        // The engine thread's own time per pass; the whole process's (the sender's spinning and
        // the console input's threads included) beside it.
        const double passUs = count > 0 ? 1e6 * engine / count : 0;
        state.counters["passes_per_second"] = count / 3.0;
        state.counters["cpu_us_per_pass"] = passUs;
        state.counters["process_cpu_us_per_pass"] = count > 0 ? 1e6 * cpu / count : 0;
        state.counters["share_of_quarter_frame"] = passUs / kQuarterFrameUs;
    }
    stop = true;
    console.join();
}
BENCHMARK(BM_LoopPassUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// --- the loop's period while DeskScreen stops reading ----------------------------------------------

// The writer thread of the engine's link to DeskScreen (its base port in the name).
constexpr const char* kScreenWriter = "SockWrite:5501";
constexpr std::chrono::milliseconds kPeriodSpan = korvane::CSocketComms::kWriteTime;
// The longest stall measured: the writer drops the screen the write time after it came to wait on
// the full link.
constexpr auto kStallLimit = 3 * korvane::CSocketComms::kWriteTime;
// The loop passes about once a millisecond under the key presses (0.25 of the quarter frame at
// the 99th percentile).
constexpr double kPeriodP99ShareOfFrame = 0.5;

// DeskScreen with its link stopped: it listens on the screen's port with a receive window of a few
// kilobytes, takes the engine's connection and never reads from it, so that what the engine sends
// backs up at once, as behind a screen whose window has frozen.
class SilentScreen {
public:
    SilentScreen() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listener < 0) return;
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Set before listening, so the connection it accepts has the small window from its start.
        const int window = 4096;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(korvane::platform::SuiteRoot::port(korvane::CMainAss::kScreenPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0) {
            ::close(m_listener);
            m_listener = -1;
        }
    }
    ~SilentScreen() {
        if (m_connection >= 0) ::close(m_connection);
        if (m_listener >= 0) ::close(m_listener);
    }
    SilentScreen(const SilentScreen&) = delete;
    SilentScreen& operator=(const SilentScreen&) = delete;

    bool listening() const { return m_listener >= 0; }
    // Takes the engine's connection; false when none came within the time.
    bool accept(std::chrono::milliseconds within) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (m_listener < 0 || ::poll(&waiting, 1, static_cast<int>(within.count())) != 1) return false;
        m_connection = ::accept(m_listener, nullptr, nullptr);
        return m_connection >= 0;
    }
    // The bytes the engine sent that lie unread here.
    int unread() const {
        int bytes = 0;
        return m_connection >= 0 && ::ioctl(m_connection, FIONREAD, &bytes) == 0 ? bytes : 0;
    }

private:
    int m_listener = -1;
    int m_connection = -1;
};

// The console's hands on DeskScreen's keys, without pause while it lives: keyboard buttons above
// 13 pressed and released in turn, each a key message from the engine to the screen.
class KeyPresses {
public:
    explicit KeyPresses(EmbeddedHostDouble& host)
        : m_Thread([this, &host] {
              for (std::uint8_t n = 0; !m_bStop; ++n) {
                  const std::uint8_t press[] = {6, 0x67, 0, static_cast<std::uint8_t>(korvane::enKeyboard),
                                                static_cast<std::uint8_t>(14 + (n >> 1) % 16),
                                                static_cast<std::uint8_t>(n & 1)};
                  host.sendToEngine(press);
              }
          }) {}
    ~KeyPresses() {
        m_bStop = true;
        m_Thread.join();
    }
    KeyPresses(const KeyPresses&) = delete;
    KeyPresses& operator=(const KeyPresses&) = delete;

private:
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

// One period of the loop as the looks saw it: its length, the engine thread's processor time in
// it and how many passes ended in it (more than one when the looking thread was late).
struct LoopPeriod {
    double ms = 0;
    double cpuMs = 0;
    std::uint64_t passes = 0;
};

double CpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The loop's periods over the span, or until `until` holds, as the calling thread, looking at
// the pass count every 0.1 ms, sees them: the time between two looks that each found passes
// ended. A look that finds several ended counts their time as one period, so no figure is
// smaller than the loop's own. The thread looks at real-time priority where it may (and says
// so), so that the machine's other work does not make it late and its lateness is not charged
// to the loop.
std::vector<LoopPeriod> LoopPeriods(const korvane::CMainAss& main, clockid_t engineClock,
                                    std::chrono::steady_clock::duration span, const std::function<bool()>& until) {
    sched_param realTime{};
    realTime.sched_priority = 1;
    const bool punctual = pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0;
    std::printf("    %s\n", punctual ? "the passes are looked at from a thread of real-time priority"
                                     : "the passes are looked at from a thread of normal priority (no right to more)");
    std::vector<LoopPeriod> periods;
    std::uint64_t seen = main.GetLoopPassCount();
    std::optional<std::chrono::steady_clock::time_point> last;
    double lastCpu = 0;
    const auto end = std::chrono::steady_clock::now() + span;
    for (auto now = std::chrono::steady_clock::now(); now < end && !(until && until());
         now = std::chrono::steady_clock::now()) {
        const std::uint64_t passes = main.GetLoopPassCount();
        if (passes != seen) {
            const double cpu = CpuMs(engineClock);
            if (last)
                periods.push_back(
                    {std::chrono::duration<double, std::milli>(now - *last).count(), cpu - lastCpu, passes - seen});
            last = now;
            lastCpu = cpu;
            seen = passes;
        }
        std::this_thread::sleep_for(100us);
    }
    if (punctual) {
        const sched_param normal{};
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    }
    return periods;
}

// The loop's period against the quarter frame at which the work pass is due, over the span or
// until `until` holds.
bool ReportLoopPeriods(benchmark::State& state, const korvane::CMainAss& main, std::chrono::milliseconds span,
                       const std::function<bool()>& until = {}) {
    const std::vector<pid_t> engineThread = korvane::testkit::threadsNamed("MainAss");
    if (engineThread.size() != 1) {
        state.SkipWithError("the engine thread was not found");
        return false;
    }
    // The thread's processor-time clock, as the kernel numbers it from the thread id.
    const clockid_t engineClock = (~static_cast<clockid_t>(engineThread.front()) << 3) | 6;
    const korvane::testkit::ProcessorsAwake awake;
    std::printf("    %s\n", awake.held() ? "the machine's processors are kept out of their sleep states meanwhile"
                                        : "the machine's processors may sleep meanwhile (no right to ask otherwise)");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<LoopPeriod> periods = LoopPeriods(main, engineClock, span, until);
        state.counters["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (periods.empty()) {
            state.SkipWithError("the loop made no pass");
            return false;
        }
        std::sort(periods.begin(), periods.end(), [](const LoopPeriod& a, const LoopPeriod& b) { return a.ms < b.ms; });
        const double p99 = periods[std::min(periods.size() - 1, periods.size() * 99 / 100)].ms;
        const LoopPeriod& worst = periods.back();
        const double quarterFrameMs = kQuarterFrameUs / 1000;
        state.counters["periods"] = static_cast<double>(periods.size());
        state.counters["late_looks"] = static_cast<double>(
            std::count_if(periods.begin(), periods.end(), [](const LoopPeriod& p) { return p.passes > 1; }));
        state.counters["p99_ms"] = p99;
        state.counters["worst_ms"] = worst.ms;
        // Whether the longest period was the engine's work or a wait (on a lock, a peer, or a
        // processor the machine gave to other work).
        state.counters["worst_engine_cpu_ms"] = worst.cpuMs;
        state.counters["p99_to_quarter_frame"] = p99 / quarterFrameMs;
        state.counters["worst_to_quarter_frame"] = worst.ms / quarterFrameMs;
    }
    return true;
}

void BM_LoopPeriodWhileTheScreenReads(benchmark::State& state) {
    std::optional<korvane::testkit::FakeDeskScreen> screen;
    BootedEngine engine({}, [&] { screen.emplace(); });
    if (!screen->waitForConnection(20s)) {
        state.SkipWithError("the engine did not connect to the screen");
        return;
    }
    KeyPresses keys(*engine.host);
    if (!screen->waitForType(korvane::KeyMessage::kType, 20s)) {
        state.SkipWithError("no key reached the screen");
        return;
    }
    const std::size_t before = screen->receivedCount();
    if (!ReportLoopPeriods(state, *engine.root->m_pEngine, kPeriodSpan)) return;
    state.counters["screen_messages_per_second"] =
        static_cast<double>(screen->receivedCount() - before) / std::chrono::duration<double>(kPeriodSpan).count();
}
BENCHMARK(BM_LoopPeriodWhileTheScreenReads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LoopPeriodWhileTheScreenStopsReading(benchmark::State& state) {
    std::optional<SilentScreen> screen;
    BootedEngine engine({}, [&] { screen.emplace(); });
    if (!screen->listening() || !screen->accept(20s)) {
        state.SkipWithError("the engine did not connect to the screen");
        return;
    }
    korvane::CMainAss& main = *engine.root->m_pEngine;
    KeyPresses keys(*engine.host);
    // The link is stalled once its writer waits on the full connection with bytes to hand over.
    const auto writerWaits = [] {
        const std::vector<pid_t> writers = korvane::testkit::threadsNamed(kScreenWriter);
        return writers.size() == 1 && korvane::testkit::isBlockedInPoll(writers.front());
    };
    if (!korvane::testkit::eventually(writerWaits)) {
        state.SkipWithError("the screen's writer never came to wait on the full link");
        return;
    }
    // The whole stall: until the writer drops the screen, which ends the link (it connects again a
    // moment later, which the looks do not wait for).
    const korvane::CSocketComms& link = *main.GetSends().ScreenSocket();
    if (!ReportLoopPeriods(state, main, kStallLimit, [&link] { return !link.IsOpen(); })) return;
    // That the case is the one meant: the writer still waits on the full link with bytes to hand
    // over, or has dropped the screen once it took nothing for the write time.
    const bool waiting = writerWaits();
    const bool dropped = !link.IsOpen();
    state.counters["screen_writer_waiting"] = waiting ? 1 : 0;
    state.counters["screen_dropped"] = dropped ? 1 : 0;
    state.counters["screen_unread_bytes"] = screen->unread();
    if (!waiting && !dropped) state.SkipWithError("the screen's writer had nothing waiting at the end");
}
BENCHMARK(BM_LoopPeriodWhileTheScreenStopsReading)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// --- the loop's period while a program on the message bus is stopped --------------------------------

// A program with the launcher's window that stops itself once the window is listed, as a hung
// program stands: it takes none of the heartbeats the engine broadcasts to it.
KORVANE_CHILD_ROLE(stoppedBusPeer) {
    const korvane::testkit::LauncherDouble launcher;
    std::printf("listed\n");
    std::fflush(stdout);
    ::raise(SIGSTOP);
    return 0;
}

bool Stopped(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    char text[512] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    const char* close = std::strrchr(text, ')');
    return got > 0 && close != nullptr && close[1] == ' ' && close[2] == 'T';
}

void BM_LoopPeriodWhileAProgramOnTheBusIsStopped(benchmark::State& state) {
    std::optional<korvane::testkit::FakeDeskScreen> screen;
    BootedEngine engine({}, [&] { screen.emplace(); });
    if (!screen->waitForConnection(20s)) {
        state.SkipWithError("the engine did not connect to the screen");
        return;
    }
    korvane::testkit::ChildProcess peer("stoppedBusPeer");
    if (!korvane::testkit::eventually([&] { return Stopped(peer.pid()); }, 20s)) {
        state.SkipWithError("the program on the bus did not stop");
        return;
    }
    KeyPresses keys(*engine.host);
    if (!ReportLoopPeriods(state, *engine.root->m_pEngine, kPeriodSpan)) return;
    ::kill(peer.pid(), SIGCONT);
}
BENCHMARK(BM_LoopPeriodWhileAProgramOnTheBusIsStopped)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

using korvane::testkit::BenchGoal;
const bool kGoals = korvane::testkit::AddBenchGoals({
    {"BM_IdleMainLoopCpu", "idle engine in this process", "cpu_percent", "% of one core", BenchGoal::Bound::AtMost,
     kIdleLimitPercent},
    {"BM_IdleMainLoopCpuTimersLive", "idle engine with the timers live", "cpu_percent", "% of one core",
     BenchGoal::Bound::AtMost, kIdleLimitPercent},
    {"BM_LoopPassUnderLoad", "processor time of a loop pass under load", "cpu_us_per_pass", "us",
     BenchGoal::Bound::AtMost, kQuarterFrameUs * kPassShareOfFrame},
    {"BM_LoopPeriodWhileTheScreenReads", "loop period while keys go to a screen that reads, 99th percentile",
     "p99_to_quarter_frame", "x quarter frame", BenchGoal::Bound::AtMost, kPeriodP99ShareOfFrame},
    {"BM_LoopPeriodWhileTheScreenReads", "the longest loop period while keys go to a screen that reads",
     "worst_to_quarter_frame", "x quarter frame", BenchGoal::Bound::AtMost, 1.0},
    {"BM_LoopPeriodWhileTheScreenStopsReading", "loop period while the screen reads nothing, 99th percentile",
     "p99_to_quarter_frame", "x quarter frame", BenchGoal::Bound::AtMost, kPeriodP99ShareOfFrame},
    {"BM_LoopPeriodWhileTheScreenStopsReading", "the longest loop period while the screen reads nothing",
     "worst_to_quarter_frame", "x quarter frame", BenchGoal::Bound::AtMost, 1.0},
    {"BM_LoopPeriodWhileAProgramOnTheBusIsStopped", "loop period while a program on the bus is stopped, 99th percentile",
     "p99_to_quarter_frame", "x quarter frame", BenchGoal::Bound::AtMost, kPeriodP99ShareOfFrame},
    {"BM_LoopPeriodWhileAProgramOnTheBusIsStopped", "the longest loop period while a program on the bus is stopped",
     "worst_to_quarter_frame", "x quarter frame", BenchGoal::Bound::AtMost, 1.0},
});

}  // namespace
