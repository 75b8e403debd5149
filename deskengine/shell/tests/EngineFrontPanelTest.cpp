// The front panel's messages for the console are written with the engine lock free: a console
// link that takes nothing holds up the front panel's own call, never the engine's threads.

#include "deskengine/shell/EngineFrontPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/devices/OccLink.h"
#include "common/devices/SocketComms.h"
#include "deskengine/engine/AutomationState.h"
#include "deskengine/engine/EngineLinks.h"
#include "deskengine/engine/EngineLock.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(EngineFrontPanelTest, AConsoleLinkThatTakesNothingLeavesTheEngineLockFree) {
    testkit::ScopedSuite suite;
    CEngineLock lock;
    const std::atomic<bool> greeted{false};
    CEngineSends sends({}, false, greeted, nullptr, std::chrono::seconds(1), [](const auto&) {});
    // A memory channel nobody reads: each write waits until the test takes its block.
    COccLink console(65, "ToConsoleLink");
    EngineLinks links;
    links.toConsole = &console;
    std::array<std::uint8_t, 20> timing{};
    AutomationState automation;
    std::int32_t locate = 0;
    CEngineFrontPanel panel(lock, sends, {links, timing, automation, locate}, [] { return nullptr; });

    struct Case {
        std::string name;
        std::function<void()> call;
        Bytes written;
    };
    const Case cases[] = {
        {"message", [&] { panel.ToConsole(Bytes{6, 0x03, 10, 8, 40, 1}); }, {6, 0x03, 10, 8, 40, 1}},
        {"generic command", [&] { panel.GenericCommand(2, 0, 7, Bytes{5}); }, {0, 0x0D, 2, 0, 7, 1, 5}},
        {"monitor command", [&] { panel.MonitorCommand(3, Bytes{1, 2}); }, {0, 0x0E, 9, 7, 3, 2, 1, 2}},
        {"link timing",
         [&] { panel.SendLinkTiming({1, 2, 3, 4}); },
         {0, 0x15, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> returned{false};
        std::thread frontPanel([&] {
            c.call();
            returned = true;
        });
        ASSERT_TRUE(testkit::eventually([&] { return console.BytesAvailable() > 0; }));
        // The front panel's call waits on the link; another thread takes the engine lock meanwhile.
        std::atomic<bool> taken{false};
        std::thread engine([&] {
            if (lock.try_lock()) {
                taken = true;
                lock.unlock();
            }
        });
        engine.join();
        EXPECT_TRUE(taken.load());
        EXPECT_FALSE(returned.load());
        ConsoleMessage message;
        ASSERT_TRUE(ReadMessage(console, message));
        frontPanel.join();
        EXPECT_EQ(Bytes(message.bytes().begin(), message.bytes().end()), c.written);
    }
}

}  // namespace
}  // namespace korvane
