// The copies of a program are this test program run again in child roles, in the same suite.

#include "common/base/InstanceChecker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/base/ProgramName.h"
#include "platform/system/Clock.h"
#include "platform/bus/MessageBus.h"
#include "platform/sync/NamedLock.h"
#include "platform/registry/RegistryStore.h"
#include "platform/sync/SharedMemory.h"
#include "platform/system/SuiteRoot.h"
#include "platform/bus/WindowDirectory.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using korvane::CInstanceChecker;
using korvane::ProgramName;
using korvane::platform::Hive;
using korvane::platform::MessageBus;
using korvane::platform::NamedLock;
using korvane::platform::RegistryStore;
using korvane::platform::RegistryValue;
using korvane::platform::SharedMemory;
using korvane::platform::SuiteRoot;
using korvane::platform::WindowDirectory;
using korvane::platform::WindowHandle;
using korvane::testkit::ChildProcess;
using korvane::testkit::eventually;
using korvane::testkit::fileText;
using korvane::testkit::ScopedSuite;
using korvane::testkit::writeFileAtomically;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Limit for waits on other processes and on the bus. A wait ends once its condition holds, so a
// long limit costs time only when something fails.
constexpr auto kGenerous = 30s;

std::string HandleValueName() { return ProgramName::current() + " Handle"; }

// The handle value as it is stored, read past the guard.
std::optional<RegistryValue> StoredHandle() {
    // A missing key and a missing value both give nullopt, so a check against nullopt does not
    // tell which of them is gone.
    const auto key = RegistryStore::instance().openKey(Hive::CurrentUser, CInstanceChecker::CheckerKey);
    return key ? key->value(HandleValueName()) : std::nullopt;
}

struct Wake {
    WindowHandle window;
    std::uint64_t wParam;
    std::int64_t lParam;
};

// The first copy's side of the bus: its dispatcher hands messages to the guard, whose handler
// records the wake-ups.
class WakeRecorder {
public:
    // The handler keeps a pointer to this recorder and the dispatcher a reference to the guard, so
    // both objects must live for as long as messages are dispatched. The mutex lets the test
    // thread wait while the bus delivers on another thread.
    explicit WakeRecorder(CInstanceChecker& checker) {
        checker.SetWakeUpHandler([this](WindowHandle window, std::uint64_t wParam, std::int64_t lParam) {
            std::lock_guard guard(m_mutex);
            m_wakes.push_back({window, wParam, lParam});
            m_cv.notify_all();
        });
        MessageBus::instance().setDispatcher(
            [&checker](const MessageBus::Message& message, MessageBus::Reply) { checker.DispatchWakeUp(message); });
    }
    // The dispatcher is taken off and the bus stopped while the mutex and the list still exist,
    // because a message handled later would reach them through the handler.
    ~WakeRecorder() {
        MessageBus::instance().setDispatcher(nullptr);
        MessageBus::instance().stop();
    }
    // Gives back a copy of what has arrived once there are count wake-ups or the time limit has
    // passed. It reports no timeout, so the caller has to check the size.
    std::vector<Wake> WaitForWakes(std::size_t count) {
        std::unique_lock lock(m_mutex);
        korvane::platform::Clock::instance().waitFor(m_cv, lock, kGenerous, [&] { return m_wakes.size() >= count; });
        return m_wakes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Wake> m_wakes;
};

struct OwnWindow {
    explicit OwnWindow(std::string_view className) : handle(WindowDirectory::add(className, "")) {}
    ~OwnWindow() { WindowDirectory::remove(handle); }
    WindowHandle handle;
};

}  // namespace

// A later copy: args[0] is the window the first copy published.
KORVANE_CHILD_ROLE(laterInstance) {
    // Every failed step returns its own code, 2 to 5, so the exit status the parent sees names the
    // step that went wrong.
    CInstanceChecker checker;
    if (checker.IsFirstInstance()) return 2;
    const auto expected = static_cast<WindowHandle>(std::stoul(args.at(0)));
    if (checker.GetFirstInstanceWindow() != expected) return 3;
    OwnWindow own("LaterMain");
    // A guard that is not first must not replace the published handle, so the lookup after this
    // still has to give the parent's window.
    checker.PublishWindow(own.handle);
    if (checker.GetFirstInstanceWindow() != expected) return 4;
    // The negative second number shows that the sign survives the trip between processes.
    if (!checker.WakeFirstInstance(7, -9)) return 5;
    return 0;
}

// One of several copies started at once. Once the file "go" appears it builds and drops its guard
// kRacingRounds times; whenever its guard is first it counts itself among the holders in the
// shared block "holders" and notes an overlap if another copy counted as first at the same time.
// Then it builds its guard once more, writes "<overlaps> <first>" to <pid>.first and holds the
// guard until the file "release" appears.
constexpr int kRacingRounds = 1000;

KORVANE_CHILD_ROLE(racingInstance) {
    const fs::path root = SuiteRoot::path();
    SharedMemory block = SharedMemory::create("holders", sizeof(int));
    // Each copy maps the same int, so atomic operations on it count across processes. The count
    // must start at zero for the overlap check to mean anything.
    std::atomic_ref<int> holders(*reinterpret_cast<int*>(block.data()));
    // Waiting for one common signal makes the copies contend with each other instead of running
    // one after another as they start.
    if (!eventually([&] { return fs::exists(root / "go"); }, kGenerous)) return 2;
    int overlaps = 0;
    for (int round = 0; round < kRacingRounds; ++round) {
        CInstanceChecker checker;
        if (!checker.IsFirstInstance()) continue;
        // fetch_add returns the count before the addition: 0 means this copy is alone, 1 or more
        // that another one counts itself first right now. The yield that follows gives such an
        // overlap more time to show.
        if (holders.fetch_add(1) != 0) ++overlaps;
        std::this_thread::yield();
        // The count drops while the guard still holds the name, since the guard ends only with the
        // loop body. In the opposite order the next holder could see a stale 1 and report an
        // overlap that never was.
        holders.fetch_sub(1);
    }
    // Unlike those in the loop, this guard lives until the role returns, so its answer stays true
    // while the parent reads the results.
    CInstanceChecker checker;
    writeFileAtomically(root / (std::to_string(::getpid()) + ".first"),
                        std::to_string(overlaps) + (checker.IsFirstInstance() ? " 1" : " 0"));
    return eventually([&] { return fs::exists(root / "release"); }, kGenerous) ? 0 : 3;
}

// A first copy that publishes its window, says so in the file "published" and waits to be killed.
KORVANE_CHILD_ROLE(crashingFirstInstance) {
    CInstanceChecker checker;
    if (!checker.IsFirstInstance()) return 2;
    OwnWindow own("FirstMain");
    checker.PublishWindow(own.handle);
    // Written only after publishing, so a parent that sees the file can count on the handle being
    // stored. The content tells it which handle to expect.
    writeFileAtomically(SuiteRoot::path() / "published", std::to_string(own.handle));
    ::alarm(120);
    // pause returns after a handled signal, hence the loop. The alarm ends the process after 120 s
    // if the parent dies or fails to kill it.
    for (;;) ::pause();
}

TEST(InstanceCheckerTest, ALaterCopyFindsAndWakesTheFirst) {
    ScopedSuite suite;
    // Held in an optional so that the test can end the guard at a chosen point and then look at
    // what is left behind.
    std::optional<CInstanceChecker> first(std::in_place);
    ASSERT_TRUE(first->IsFirstInstance());
    std::optional<WakeRecorder> recorder(std::in_place, *first);
    OwnWindow window("FirstMain");
    first->PublishWindow(window.handle);
    EXPECT_EQ(first->GetFirstInstanceWindow(), window.handle);

    ChildProcess later("laterInstance", {std::to_string(window.handle)});
    EXPECT_EQ(later.wait(kGenerous), 0);

    // By now the later copy has exited, but its message may still be on the way, so the test waits
    // for it rather than looking once.
    const std::vector<Wake> wakes = recorder->WaitForWakes(1);
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].window, window.handle);
    EXPECT_EQ(wakes[0].wParam, 7u);
    EXPECT_EQ(wakes[0].lParam, -9);
    EXPECT_EQ(StoredHandle(), RegistryValue::dword(window.handle)) << "a later copy's end took the handle away";

    // The recorder goes first because its dispatcher refers to the guard.
    recorder.reset();
    first.reset();
    EXPECT_EQ(StoredHandle(), std::nullopt);
    CInstanceChecker next;
    EXPECT_TRUE(next.IsFirstInstance()) << "the first copy's end did not free the name";
    EXPECT_EQ(next.GetFirstInstanceWindow(), 0u) << "the window lives on, but it is published no more";
    EXPECT_FALSE(next.WakeFirstInstance(1, 1));
}

TEST(InstanceCheckerTest, CopiesStartedAtOnceHaveExactlyOneFirst) {
    constexpr int kCopies = 6;
    // The second round starts over in a new suite with new processes, so it relies on nothing left
    // from the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScopedSuite suite;
        // Kept open here, so the copies share one block however they come and go.
        const SharedMemory block = SharedMemory::create("holders", sizeof(int));
        std::vector<std::unique_ptr<ChildProcess>> copies;
        for (int i = 0; i < kCopies; ++i) copies.push_back(std::make_unique<ChildProcess>("racingInstance"));
        writeFileAtomically(suite.root() / "go", "");

        int firsts = 0;
        for (const auto& copy : copies) {
            const fs::path result = suite.root() / (std::to_string(copy->pid()) + ".first");
            ASSERT_TRUE(eventually([&] { return fs::exists(result); }, kGenerous)) << "a copy did not build its guard";
            // An empty result file leaves these at -1, so it cannot pass for zero overlaps or for
            // a copy that was first.
            int overlaps = -1;
            int first = -1;
            std::istringstream(fileText(result)) >> overlaps >> first;
            EXPECT_EQ(overlaps, 0) << "two copies were first at the same time";
            firsts += first == 1;
        }
        // Some copies may build their last guard while another is still in its rounds and be told
        // they are not first. The last copy to get there meets only lasting guards, and becomes
        // first if none of those is, so the sum must be 1.
        EXPECT_EQ(firsts, 1);
        // The temporary guard is gone at the end of the statement, so the test itself does not
        // keep the name from anyone.
        EXPECT_FALSE(CInstanceChecker().IsFirstInstance());

        writeFileAtomically(suite.root() / "release", "");
        // All copies must have ended before the name is tried again, as any one of them might be
        // the holder.
        for (const auto& copy : copies) EXPECT_EQ(copy->wait(kGenerous), 0);
        EXPECT_TRUE(CInstanceChecker().IsFirstInstance()) << "the copies that ended still hold the name";
    }
}

TEST(InstanceCheckerTest, ACrashedFirstCopyFreesTheNameAndItsHandleIsIgnored) {
    ScopedSuite suite;
    ChildProcess crashing("crashingFirstInstance");
    ASSERT_TRUE(eventually([&] { return fs::exists(suite.root() / "published"); }, kGenerous));
    const auto window = static_cast<WindowHandle>(std::stoul(fileText(suite.root() / "published")));
    {
        // The inner block ends this guard before the kill, so the guard built after the crash is
        // the only one left to claim the name.
        CInstanceChecker later;
        EXPECT_FALSE(later.IsFirstInstance());
        EXPECT_EQ(later.GetFirstInstanceWindow(), window);
    }

    crashing.kill();
    // A child ended by a signal reports 128 plus the signal number, here 128 + 9 = 137. Waiting
    // also makes sure that the process is really gone before its name is tried.
    EXPECT_EQ(crashing.wait(kGenerous), 128 + SIGKILL);

    EXPECT_EQ(StoredHandle(), RegistryValue::dword(window)) << "the crashed copy could not take it away";
    // A killed process runs no destructor, so the stored value outlives it while the lock does
    // not. The new guard has to be first and yet report no window, rather than hand out the dead
    // copy's handle.
    CInstanceChecker next;
    EXPECT_TRUE(next.IsFirstInstance());
    EXPECT_EQ(next.GetFirstInstanceWindow(), 0u);
    EXPECT_FALSE(next.WakeFirstInstance(0, 0));
}

TEST(InstanceCheckerTest, OnlyTheFirstCopyPublishesALiveWindow) {
    ScopedSuite suite;
    ProgramName::set("MixEngine");
    // Declared before the guard, so it is destroyed after it even when an assertion leaves the
    // test early. The guard thus cleans up under the program name it was built with, from which
    // the lock and value names are formed.
    struct RestoreName {
        ~RestoreName() { ProgramName::set({}); }
    } restore;
    OwnWindow window("MixEngineUniqueClass");
    OwnWindow other("Other");
    const WindowHandle gone = WindowDirectory::add("Gone", "");
    WindowDirectory::remove(gone);

    std::optional<CInstanceChecker> first(std::in_place);
    ASSERT_TRUE(first->IsFirstInstance());
    EXPECT_TRUE(NamedLock::isHeld("MixEngineMutex"));
    // Three handles that name no single live window: zero, one whose window was removed, and the
    // broadcast address. None may be stored, not even by the first copy.
    for (const WindowHandle refused : {WindowHandle{0}, gone, korvane::platform::kBroadcastWindow}) {
        first->PublishWindow(refused);
        EXPECT_EQ(StoredHandle(), std::nullopt) << refused;
        EXPECT_EQ(first->GetFirstInstanceWindow(), 0u) << refused;
    }

    first->PublishWindow(window.handle);
    const auto checkerKey = RegistryStore::instance().openKey(Hive::CurrentUser, CInstanceChecker::CheckerKey);
    ASSERT_TRUE(checkerKey);
    EXPECT_EQ(checkerKey->value("MixEngine Handle"), RegistryValue::dword(window.handle));
    {
        // Being first belongs to one guard, not to the process: this one shares the process with
        // the first and is still refused. Its attempt to publish must change nothing, and neither
        // must its end.
        CInstanceChecker second;
        EXPECT_FALSE(second.IsFirstInstance()) << "a second guard of the same process";
        second.PublishWindow(other.handle);
        EXPECT_EQ(second.GetFirstInstanceWindow(), window.handle);
    }
    EXPECT_EQ(first->GetFirstInstanceWindow(), window.handle) << "the second guard's end took the handle away";

    first.reset();
    EXPECT_FALSE(NamedLock::isHeld("MixEngineMutex"));
    EXPECT_EQ(StoredHandle(), std::nullopt);
}

TEST(InstanceCheckerTest, ThePublishedHandleLastsOnlyUntilTheSuiteStartsAfresh) {
    ScopedSuite suite;
    CInstanceChecker first;
    OwnWindow window("FirstMain");
    first.PublishWindow(window.handle);
    ASSERT_EQ(first.GetFirstInstanceWindow(), window.handle);

    // The next start of the suite: a new run directory, whose first store clears volatile keys.
    fs::remove(SuiteRoot::runDirectory() / RegistryStore::kRunMarkerName);
    // The second store below opens the same file, so what this one holds has to be written out
    // first.
    RegistryStore::instance().flush();
    RegistryStore nextRun(suite.root() / RegistryStore::kFileName, SuiteRoot::runDirectory());
    // The key holding the handle is gone in the new run, while its parent key stays. The guard
    // from before is still alive, but it too must now report no window.
    EXPECT_FALSE(nextRun.keyExists(Hive::CurrentUser, CInstanceChecker::CheckerKey));
    EXPECT_TRUE(nextRun.keyExists(Hive::CurrentUser, CInstanceChecker::BaseKey));
    EXPECT_EQ(first.GetFirstInstanceWindow(), 0u);
}

TEST(InstanceCheckerTest, OnlyAWakeUpOfThePublishedWindowReachesTheHandler) {
    ScopedSuite suite;
    CInstanceChecker first;
    ASSERT_TRUE(first.WakeUpMessage().has_value());
    const std::uint32_t wakeUp = *first.WakeUpMessage();
    EXPECT_EQ(wakeUp, MessageBus::registerMessage("InstanceCheckerWakeUpMessage"));
    OwnWindow window("FirstMain");

    std::vector<Wake> wakes;
    first.SetWakeUpHandler([&](WindowHandle w, std::uint64_t wParam, std::int64_t lParam) {
        wakes.push_back({w, wParam, lParam});
    });
    // Builds a message that differs between cases only in its number and its target window.
    const auto message = [&](std::uint32_t number, WindowHandle to) {
        MessageBus::Message m;
        m.window = to;
        m.message = number;
        m.wParam = 3;
        m.lParam = 4;
        return m;
    };
    EXPECT_FALSE(first.DispatchWakeUp(message(wakeUp, window.handle))) << "nothing published yet";
    first.PublishWindow(window.handle);
    // Every refused row departs from the accepted one in a single point: the message number, the
    // window, or a broadcast in place of the window itself.
    const struct {
        std::uint32_t number;
        WindowHandle to;
        bool taken;
    } cases[] = {
        {wakeUp, window.handle, true},
        {wakeUp + 1, window.handle, false},
        {wakeUp, window.handle + 1, false},
        {wakeUp, korvane::platform::kBroadcastWindow, false},
    };
    for (const auto& c : cases) {
        wakes.clear();
        EXPECT_EQ(first.DispatchWakeUp(message(c.number, c.to)), c.taken) << c.number << " to " << c.to;
        EXPECT_EQ(wakes.size(), c.taken ? 1u : 0u);
    }
    first.SetWakeUpHandler(nullptr);
    // The result says whether the message was the guard's to take, not whether anyone acted on it,
    // so it stays true without a handler.
    EXPECT_TRUE(first.DispatchWakeUp(message(wakeUp, window.handle))) << "taken even with no handler";
}
