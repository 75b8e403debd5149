// The console muxer against the simulated console: a desk described in a file, served on the
// 15 links as simulated COM ports, found by the boot scan and then driven both ways.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/devices/OccLink.h"
#include "common/names/RegistryNames.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsoleMuxer.h"
#include "platform/system/Clock.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using namespace std::chrono_literals;

namespace {

constexpr const char* kDesk = R"(
# a small desk: monitor, keyboard and meter bridge on link 2, an aux panel that only
# answers at 115200 on link 3, the strips of the first two channel boards on links 4 and 5
link 2
panel id=9 type=Monitor firstboot=yes
panel id=10 type=8
panel id=8 type=12
link 3
panel id=8 type=0 baud=115200
link 4
panel id=0 type=1
panel id=0 type=3
link 5
panel id=1 type=1
)";

class QuietHost : public ConsoleMuxerHost {
public:
    void SetMainWindowTitle(std::string_view) override {}
    void PostQuit() override {}
    void EndProcess(int) override {}
    bool StopRequested() const override { return false; }
};

class MuxerSimulatorTest : public ::testing::Test {
protected:
    MuxerSimulatorTest() {
        // Empty links answer nothing; a short port time-out keeps their part of the scan short.
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        from.SetTimeout(10);
        map.Reset();
    }
    ~MuxerSimulatorTest() override { muxer.reset(); }

    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    testkit::ConsoleSimulator console{testkit::DeskDescription::parse(kDesk), testkit::LinkPorts::fromRegistry()};
    QuietHost host;
    CConsolePanelMap map;
    COccLink to{65, "ToConsoleLink"};
    COccLink from{65, "FromConsoleLink"};
    std::unique_ptr<CConsoleMuxer> muxer;
};

}  // namespace

TEST_F(MuxerSimulatorTest, TheBootScanFindsExactlyTheDescribedDesk) {
    muxer = std::make_unique<CConsoleMuxer>(&host, &map, &to, &from);

    const struct {
        std::uint8_t id, type;
        int link;
    } expected[] = {{9, 7, 2}, {10, 8, 2}, {8, 12, 2}, {8, 0, 3}, {0, 1, 4}, {0, 3, 4}, {1, 1, 5}};
    for (const auto& panel : expected) {
        EXPECT_EQ(map.GetPanelLink(panel.id, panel.type), panel.link) << int(panel.id) << "/" << int(panel.type);
    }
    EXPECT_EQ(map.GetFoundPanelCount(), static_cast<int>(std::size(expected)));
    EXPECT_EQ(map.GetFirstBoot(), 1);
    // Link 3 settled at the one rate its panel answers at.
    EXPECT_EQ(muxer->GetLink(3)->m_dwBaudRate, 115200u);
}

TEST_F(MuxerSimulatorTest, MessagesReachTheirPanelsLinkAndEventsReachTheEngine) {
    muxer = std::make_unique<CConsoleMuxer>(&host, &map, &to, &from);
    ASSERT_EQ(map.GetPanelLink(0, 1), 4);

    // Engine to console: a generic command for the strip on link 4 goes out on link 4 alone.
    const std::size_t before2 = console.link(2).receivedCount();
    const std::array<std::uint8_t, 2> data{0x12, 0x34};
    ASSERT_TRUE(SendGenericCommand(to, 0, 1, 42, data));
    const auto arrived = console.link(4).waitFor(
        [](const testkit::ReceivedMessage& m) {
            return m.message.type() == 0x0D && m.message.panel().id == 0 && m.message.panel().type == 1 &&
                   m.message.at(4) == 42;
        },
        10s);
    ASSERT_TRUE(arrived.has_value());
    for (std::size_t i = before2; i < console.link(2).receivedCount(); ++i) {
        const auto& m = console.link(2).received()[i].message;
        EXPECT_FALSE(m.type() == 0x0D && m.at(4) == 42) << "the command also went out on link 2";
    }

    // Console to engine: a key pressed on the keyboard panel is relayed on the next poll.
    console.queueEvent({10, 8}, testkit::PanelMessage::button(10, 8, 5, true));
    const std::uint64_t deadline = platform::uptimeMs() + 10000;
    bool relayed = false;
    while (!relayed && platform::uptimeMs() < deadline) {
        ConsoleMessage message;
        if (TimedReadMessage(from, message, 100) && message.Type() == 0x67) {
            relayed = message.Address() == PanelAddress{10, 8} && message[4] == 5 && message[5] == 1;
        }
    }
    EXPECT_TRUE(relayed);
}

namespace {

// A program that is asked to end as soon as the scan has sent its first probe.
class EndingHost : public QuietHost {
public:
    bool StopRequested() const override { return stop.load(); }
    std::atomic<bool> stop{false};
};

}  // namespace

TEST_F(MuxerSimulatorTest, AStopRequestEndsTheBootScanAtTheNextPanel) {
    EndingHost ending;
    std::thread asker([&] {
        // Link 0 has no panels: its part of the scan alone takes seconds of unanswered probes.
        console.link(0).waitFor([](const testkit::ReceivedMessage&) { return true; }, 60s);
        ending.stop = true;
    });
    muxer = std::make_unique<CConsoleMuxer>(&ending, &map, &to, &from);
    asker.join();

    EXPECT_TRUE(ending.stop) << "the scan ended before anyone asked it to";
    EXPECT_EQ(map.GetFoundPanelCount(), 0) << "the panels on links 2 to 5 were never probed";
    for (int n = 1; n < testkit::LinkPorts::kLinkCount; ++n) {
        EXPECT_EQ(console.link(n).receivedCount(), 0u) << "link " << n << " was scanned after the stop";
    }
    muxer.reset();  // before the host it was made with
}
