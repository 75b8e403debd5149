/*
 * Tells from Linux's /proc whether a thread of this process is waiting in poll or ppoll.
 */
#include "testkit/CallOnThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace korvane::testkit {

pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool isBlockedInPoll(pid_t threadId) {
    std::ifstream file("/proc/self/task/" + std::to_string(threadId) + "/syscall");
    long number = -1;
    // A thread that is running shows the word "running" here, which fails to parse.
    if (!(file >> number)) return false;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

}  // namespace korvane::testkit
