// DeskEngine as a program, started the way the suite starts it, against an embedded console host:
// its heartbeat, its answer to the launcher's save-now request, and how it ends.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "common/names/WindowMessageNames.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/base/MainWindowMessages.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/bus/MessageBus.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "DeskEngineProgram.h"
#include "deskengine/engine/tests/EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using platform::MessageBus;
using platform::ProcessTable;
using testkit::EmbeddedHostDouble;
using testkit::ScopedSuite;
namespace fs = std::filesystem;

// An exit status keeps only the low eight bits, so -3 is seen by the parent as 256 - 3 = 253.
constexpr int kEndedExitCode = 253;  // the program's -3

// The suite member is built before the constructor body runs, so UseLocalHost(0) is called with
// the suite already in place.
struct ProgramFixture {
    ProgramFixture() : suite(ScopedSuite::Ports::Leased) { UseLocalHost(0); }
    ScopedSuite suite;
};

// m_Fixture is declared first, so the suite is there before the watch window is made and the
// message registered, and it outlives both.
class DeskEngineProgramTest : public ::testing::Test {
protected:
    ProgramFixture m_Fixture;
    WatchWindow m_Window{false};
    const std::uint32_t m_ServiceControl = MessageBus::registerMessage(MessageName::msgServiceControl);

    // The returned matcher holds this, so it must not outlive the fixture. The tests use code 2
    // for the heartbeat, 3 for the save request and 4 for the saved answer.
    WatchWindow::Match ServiceControl(std::uint64_t code) const {
        return [this, code](const MessageBus::Message& m) { return m.message == m_ServiceControl && m.wParam == code; };
    }
    // Polls up to 30 s for the engine's window and returns 0 if none appears, so callers check the
    // handle before sending to it.
    platform::WindowHandle WaitForEngineWindow() {
        std::optional<platform::WindowEntry> entry;
        eventually([&] { return (entry = platform::WindowDirectory::find(CDeskEngineDlg::kWindowClass)).has_value(); },
                  30s);
        return entry ? entry->handle : 0;
    }
};

TEST_F(DeskEngineProgramTest, SavedIsAnsweredOnlyAfterTheMixSetupWasWrittenWhole) {
    const fs::path file = platform::SuiteRoot::mapPath(DefaultMixSetupPath);
    fs::create_directories(file);  // a folder in the file's place: the save cannot be done
    EmbeddedHostDouble host({});
    DeskEngineProgram program;
    ASSERT_TRUE(m_Window.WaitFor(ServiceControl(2), 2, 60s)) << "the engine's heartbeat";
    const platform::WindowHandle engine = WaitForEngineWindow();
    ASSERT_NE(engine, 0u);

    // Answered shows only that the request was handled; it is expected for the failed save too.
    // Success is told by code 4 alone.
    EXPECT_EQ(MessageBus::send(engine, m_ServiceControl, 3, 0, 30s).status, MessageBus::SendStatus::Answered);
    ASSERT_TRUE(m_Window.Flush());
    EXPECT_TRUE(m_Window.Matching(ServiceControl(4)).empty()) << "no saved after a failed save";

    // Removes just the empty folder standing at the file's path; its parents stay, so the next
    // save has a place to write.
    fs::remove(file);
    EXPECT_EQ(MessageBus::send(engine, m_ServiceControl, 3, 0, 30s).status, MessageBus::SendStatus::Answered);
    ASSERT_TRUE(m_Window.Flush());
    // The count covers both requests, so exactly one also rules out a late answer to the failed
    // save.
    EXPECT_EQ(m_Window.Matching(ServiceControl(4)).size(), 1u);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), MixSetupRecord::kSize);

    EXPECT_EQ(MessageBus::post(engine, WM_QUIT, 0, 0), MessageBus::PostResult::Posted);
    // WaitForExit gives nullopt when the program is still running after 30 s, which also fails
    // this comparison.
    EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
}

TEST_F(DeskEngineProgramTest, CloseHidesAndTheProgramGoesOnUntilItIsEnded) {
    struct Case {
        const char* name;
        std::function<void(pid_t, platform::WindowHandle)> end;
    };
    const Case cases[] = {
        {"SIGTERM", [](pid_t pid, platform::WindowHandle) { ::kill(pid, SIGTERM); }},
        {"WM_QUIT", [](pid_t, platform::WindowHandle window) { MessageBus::post(window, WM_QUIT, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmbeddedHostDouble host({});
        DeskEngineProgram program;
        const platform::WindowHandle engine = WaitForEngineWindow();
        ASSERT_NE(engine, 0u);
        ASSERT_TRUE(m_Window.WaitFor(ServiceControl(2), 1, 60s));
        EXPECT_EQ(MessageBus::post(engine, WM_CLOSE, 0, 0), MessageBus::PostResult::Posted);
        // Counted after WM_CLOSE is posted, and two more are awaited because one beat may already
        // be on its way: with 3 counted, the wait is for 5.
        const std::size_t beats = m_Window.Matching(ServiceControl(2)).size();
        EXPECT_TRUE(m_Window.WaitFor(ServiceControl(2), beats + 2, 10s)) << "still beating after WM_CLOSE";
        c.end(program.Pid(), engine);
        EXPECT_EQ(program.WaitForExit(), kEndedExitCode);
        // The next round finds its engine by the same window class, so an entry left here could be
        // mistaken for the new program's.
        EXPECT_FALSE(platform::WindowDirectory::find(CDeskEngineDlg::kWindowClass)) << "the window is gone";
    }
}

}  // namespace
}  // namespace korvane
