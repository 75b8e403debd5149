// An empty Qt program: the application object made as every program of the suite makes it (the
// platform plugin the environment names, Qt's own event loop rather than GLib's), one repeating
// 10 ms timer event that does nothing, and nothing else. What one of its wake-ups costs is what
// the event loop alone charges a program whose main thread wakes for a timer, before the program
// does any work: benchmarks of whole programs read a main thread's wake-ups against it.
//
// SIGTERM, SIGINT or SIGHUP end it in order; it is sent SIGTERM when its parent ends.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QBasicTimer>
#include <QMetaObject>
#include <QObject>
#include <QTimerEvent>

#include <memory>
#include <thread>

#include "framework/windows/WinApp.h"
#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-qt-ticker\n"
    "An empty Qt program with one 10 ms timer that does nothing, until SIGTERM, SIGINT or SIGHUP\n"
    "(or its parent ends).\n";

constexpr int kPeriodMs = 10;

// The timer as the framework's timer queue keeps its wake-up: a precise timer event delivered
// to one object, no signal and no slot.
class Ticker final : public QObject {
public:
    Ticker() { m_timer.start(kPeriodMs, Qt::PreciseTimer, this); }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != m_timer.timerId()) QObject::timerEvent(event);
    }

private:
    QBasicTimer m_timer;
};

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    if (!line.arguments().empty()) return line.refuseArgument(line.arguments().front());
    // Blocked before any thread starts (Qt's too), so that only the watcher below takes them.
    korvane::testkit::StopSignals stopSignals;
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) return 1;  // the parent ended before the line above took effect
    const std::unique_ptr<QApplication> application = korvane::MakeApplication(argc, argv);
    Ticker ticker;
    std::thread watcher([&stopSignals, &application] {
        stopSignals.wait();
        QMetaObject::invokeMethod(application.get(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int code = QApplication::exec();
    watcher.join();
    return code;
}
