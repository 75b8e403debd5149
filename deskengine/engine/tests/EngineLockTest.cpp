// The engine lock wakes the main loop when a call from another thread lets go of it, once per
// call however deep its holds nest, and never for the loop's own releases.

#include "deskengine/engine/EngineLock.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {
namespace {

struct Released {
    const char* who;
    bool loopsOwn;
    int depth;
    bool watched;
    bool wakes;
};

TEST(EngineLockTest, TheLastReleaseOfACallFromAnotherThreadWakesTheLoop) {
    const Released cases[] = {
        {"a call from another thread", false, 1, true, true},
        {"a call whose holds nest", false, 3, true, true},
        {"the loop's own pass", true, 2, true, false},
        {"a call while the loop does not watch", false, 1, false, false},
    };
    for (const Released& c : cases) {
        SCOPED_TRACE(c.who);
        CEngineLock lock;
        const auto wake = std::make_shared<platform::WakeSignal>();
        const auto hold = [&] {
            std::unique_lock outer(lock);
            std::vector<std::unique_lock<CEngineLock>> inner;
            for (int level = 1; level < c.depth; ++level) inner.emplace_back(lock);
            inner.clear();
            EXPECT_FALSE(wake->take()) << "an inner release wakes nothing";
        };
        // The test's own thread stands for the loop.
        lock.WakeOnRelease(c.watched ? wake : nullptr, std::this_thread::get_id());
        if (c.loopsOwn) {
            hold();
        } else {
            std::thread(hold).join();
        }
        EXPECT_EQ(wake->take(), c.wakes);
        EXPECT_FALSE(wake->take()) << "one wake a call";
    }
}

}  // namespace
}  // namespace korvane
