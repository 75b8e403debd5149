// A program that does nothing until it is killed: the stand-in for a suite program in tests
// that start, find and kill processes. With a number as its argument it exits at once with
// that code instead.
//
// It never outlives the test that started it: it dies with its parent, and after ten minutes
// whatever happens.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc > 1) return std::atoi(argv[1]);
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) return 1;  // the parent ended before the line above took effect
    ::alarm(600);
    for (;;) ::pause();
}
