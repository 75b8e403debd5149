// The program's front panel over an engine that stops on an error in its start: the panel's
// boot wait gives up as soon as the engine has stopped, and the program is told to end with the
// engine's exit code.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "deskengine/engine/MainAss.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "platform/system/EventLog.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;

TEST(DeskEngineDlgStartTest, AnEngineThatCannotStartEndsThePanelsStartWithTheFailedExitCode) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    // The engine's thread meets an error the first time it writes to the event log, early in its
    // start sequence.
    std::atomic<bool> failed{false};
    platform::EventLog::installSink([&](std::string_view, platform::EventLog::Type, std::string_view) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (std::string_view(name) == "MainAss" && !failed.exchange(true))
            throw std::runtime_error("the event log cannot be written");
    });
    testkit::EmbeddedHostDouble host({.panels = {{.id = 0, .type = 1, .link = 0}}});
    try {
        CDeskEngineDlg panel{std::stop_token{}};
        ADD_FAILURE() << "the panel was built over an engine that stopped";
    } catch (const EngineStartError& error) {
        EXPECT_EQ(error.GetExitCode(), CDeskEngineDlg::kEngineFailedExitCode);
        EXPECT_STREQ(error.what(), "The engine could not start: the event log cannot be written");
    }
    platform::EventLog::installSink({});
    EXPECT_TRUE(failed.load());
}

}  // namespace
}  // namespace korvane
