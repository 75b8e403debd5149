#include "platform/process/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace korvane::platform {

namespace {

// Nice steps: a process of the high class runs every thread five steps up, and the thread
// levels spread around that base the way the relative thread priorities do.
constexpr int kHighClassBase = -5;
// The real-time level of the highest threads: above every fair thread, below every real-time
// thread of the system's own (interrupt threads and the like).
constexpr int kHighestRealTimeLevel = 1;
std::atomic<int> g_processBase{0};

// The niceness the process was started with (a user may start the suite under nice): the
// levels are steps from there. Taken from the main thread on first use.
int startNice() {
    static const int nice = [] {
        errno = 0;
        const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
        return value == -1 && errno != 0 ? 0 : value;
    }();
    return nice;
}

int niceOffset(Thread::Priority priority) {
    switch (priority) {
        case Thread::Priority::BelowNormal: return 5;
        case Thread::Priority::AboveNormal: return -5;
        case Thread::Priority::Highest: return -10;
        case Thread::Priority::Idle:
        case Thread::Priority::Normal: break;
    }
    return 0;
}

bool setNice(pid_t tid, int nice) {
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::clamp(nice, -20, 19)) == 0;
}

// The kernel's scheduling attributes (sched_setattr(2)); glibc declares no wrapper for them.
struct SchedAttr {
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0;  // a fair thread's slice, in ns
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
    std::uint32_t utilMin = 0;
    std::uint32_t utilMax = 0;
};

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string Thread::truncatedName(std::string_view name) {
    if (name.size() <= kMaxNameLength) return std::string(name);
    std::size_t length = kMaxNameLength;
    // Never keep half a character: back off to the start of the one that does not fit.
    while (length > 0 && isUtf8Continuation(name[length])) --length;
    return std::string(name.substr(0, length));
}

void Thread::setCurrentName(std::string_view name) {
    const std::string kept = truncatedName(name);
    const int rc = ::pthread_setname_np(::pthread_self(), kept.c_str());
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_setname_np");
}

std::string Thread::currentName() {
    char buffer[kMaxNameLength + 1] = {};
    const int rc = ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_getname_np");
    return buffer;
}

bool Thread::setCurrentPriority(Priority priority) {
    sched_param param{};
    param.sched_priority = 0;
    if (priority == Priority::Idle) {
        return ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param) == 0;
    }
    if (priority == Priority::Highest) {
        // Strictly above every fair thread: a woken thread of this level takes a processor at
        // once, on the one it last ran on where it can, instead of a share weighted by its
        // niceness. The lowest real-time level, round robin among its peers; threads it starts
        // begin in the fair class. Where the user may not have it, niceness steps as below.
        param.sched_priority = kHighestRealTimeLevel;
        if (::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) return true;
        param.sched_priority = 0;
    }
    int policy = SCHED_OTHER;
    sched_param current{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &current) == 0 && policy != SCHED_OTHER) {
        if (::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &param) != 0) return false;
    }
    return setNice(::gettid(), startNice() + g_processBase.load() + niceOffset(priority));
}

bool Thread::setCurrentSlice(std::chrono::microseconds slice) {
    SchedAttr attr;
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return false;
    // Only a fair thread has a slice to ask for; its niceness goes along unchanged.
    if (attr.policy != SCHED_OTHER) return false;
    const auto wanted = static_cast<std::uint64_t>(std::chrono::nanoseconds(slice).count());
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = wanted;
    if (::syscall(SYS_sched_setattr, 0, &attr, 0) != 0) return false;
    // A kernel without slices of its own takes the call and ignores the slice.
    SchedAttr now;
    return ::syscall(SYS_sched_getattr, 0, &now, sizeof now, 0) == 0 && now.runtime == wanted;
}

bool Thread::setProcessPriority(ProcessPriority priority) {
    startNice();
    const int base = priority == ProcessPriority::High ? kHighClassBase : 0;
    const int previous = g_processBase.exchange(base);
    const int step = base - previous;
    if (step == 0) return true;
    bool applied = true;
    bool movedAny = false;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        const pid_t tid = static_cast<pid_t>(std::stol(it->path().filename().string()));
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (nice == -1 && errno != 0) continue;  // the thread has ended meanwhile
        const bool moved = setNice(tid, nice + step);
        movedAny = movedAny || moved;
        applied = applied && moved;
    }
    // Refused outright (the usual case for an unprivileged user raising it): thread levels
    // stay relative to the class the process really has.
    if (!movedAny) g_processBase.store(previous);
    return applied && !ec;
}

}  // namespace korvane::platform
