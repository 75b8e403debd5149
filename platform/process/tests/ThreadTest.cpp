#include "platform/process/Thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

using korvane::platform::Thread;

namespace {

// What the kernel holds, not what the library remembers.
std::string kernelName() {
    std::ifstream comm("/proc/self/task/" + std::to_string(::gettid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

int niceOf(pid_t tid) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); }

// Kernels from 6.12 on keep a slice a normal thread asks for.
bool kernelKeepsSlices() {
    utsname name{};
    int major = 0, minor = 0;
    return ::uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
           (major > 6 || (major == 6 && minor >= 12));
}

template <typename Body>
void onNewThread(Body body) {
    std::thread worker(body);
    worker.join();
}

}  // namespace

TEST(ThreadTest, NamesAreSetAndCutToFifteenBytes) {
    const struct {
        std::string given;
        std::string kept;
    } cases[] = {
        {"MainAss", "MainAss"},
        {"", ""},
        {"ExactlyFifteen!", "ExactlyFifteen!"},
        {"R:ConsoleLinkNumber1", "R:ConsoleLinkNu"},
        // a two-byte character across the limit is dropped whole, never halved
        {"Fourteen-bytes\xC3\xA9x", "Fourteen-bytes"},
        {"Thirteen-byte\xC3\xA9x", "Thirteen-byte\xC3\xA9"},
    };
    for (const auto& c : cases) {
        onNewThread([&] {
            Thread::setCurrentName(c.given);
            EXPECT_EQ(Thread::currentName(), c.kept) << c.given;
            EXPECT_EQ(kernelName(), c.kept) << c.given;
        });
        EXPECT_EQ(Thread::truncatedName(c.given), c.kept) << c.given;
    }
}

TEST(ThreadTest, PrioritiesAreStepsFromTheNicenessTheProcessStartedWith) {
    const int start = niceOf(::getpid());
    onNewThread([&] {
        EXPECT_TRUE(Thread::setCurrentPriority(Thread::Priority::BelowNormal));
        EXPECT_EQ(niceOf(::gettid()), std::min(start + 5, 19));
    });
    onNewThread([&] {
        // Raising needs a privilege the user may not have: a refusal is an answer, not an error.
        // Highest is the lowest real-time level where the user may have it, else ten steps up.
        const bool raised = Thread::setCurrentPriority(Thread::Priority::Highest);
        const int policy = ::sched_getscheduler(0);
        if (policy == (SCHED_RR | SCHED_RESET_ON_FORK)) {
            EXPECT_TRUE(raised);
            sched_param param{};
            ASSERT_EQ(::sched_getparam(0, &param), 0);
            EXPECT_EQ(param.sched_priority, 1);
            // What the thread starts begins in the fair class.
            onNewThread([] { EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER); });
        } else {
            EXPECT_EQ(policy, SCHED_OTHER);
            EXPECT_EQ(niceOf(::gettid()), raised ? std::max(start - 10, -20) : start);
        }
        // Any other level takes the thread back to the fair class.
        EXPECT_TRUE(Thread::setCurrentPriority(Thread::Priority::BelowNormal));
        EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
        EXPECT_EQ(niceOf(::gettid()), std::min(start + 5, 19));
    });
    onNewThread([] {
        EXPECT_TRUE(Thread::setCurrentPriority(Thread::Priority::Idle));
        EXPECT_EQ(::sched_getscheduler(0), SCHED_IDLE);
        EXPECT_NO_THROW(Thread::setCurrentPriority(Thread::Priority::Normal));
    });
}

TEST(ThreadTest, AShortSliceIsTakenWhereTheKernelKeepsOneAndLeavesClassAndNicenessAsTheyWere) {
    using std::chrono::microseconds;
    onNewThread([] {
        ASSERT_TRUE(Thread::setCurrentPriority(Thread::Priority::BelowNormal));
        const int nice = niceOf(::gettid());
        EXPECT_EQ(Thread::setCurrentSlice(microseconds(300)), kernelKeepsSlices());
        EXPECT_EQ(niceOf(::gettid()), nice);
        EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
    });
    onNewThread([] {
        // An idle-class thread runs only when nothing else would: it has no turn to shorten.
        ASSERT_TRUE(Thread::setCurrentPriority(Thread::Priority::Idle));
        EXPECT_FALSE(Thread::setCurrentSlice(microseconds(300)));
        EXPECT_EQ(::sched_getscheduler(0), SCHED_IDLE);
    });
}

TEST(ThreadTest, ProcessClassMovesEveryThreadOrNone) {
    const int start = niceOf(::getpid());
    const bool raised = Thread::setProcessPriority(Thread::ProcessPriority::High);
    EXPECT_EQ(niceOf(::getpid()), raised ? start - 5 : start);
    onNewThread([&] {
        // Thread levels stay relative to the class the process really got.
        EXPECT_TRUE(Thread::setCurrentPriority(Thread::Priority::BelowNormal));
        EXPECT_EQ(niceOf(::gettid()), (raised ? start - 5 : start) + 5);
    });
}
