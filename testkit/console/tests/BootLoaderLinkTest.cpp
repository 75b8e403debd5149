// The boot loaders on a simulated line: firmware frames as the muxer sends them, the replies as
// frames, late replies on the suite clock.

#include <gtest/gtest.h>

#include "platform/serial/SerialPort.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/PanelFrame.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::testkit;
using korvane::platform::ReadTimeouts;
using korvane::platform::SerialPort;
using korvane::platform::SerialSettings;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 10s;

constexpr const char* kDesk =
    "link 4\n"
    "panel id=1-8 type=Channel/BP\n"
    "board device=9\n"
    "board device=Channel version=54 mask=0xFF\n"
    "board device=Channel version=54 mask=0x02 late=1500\n"
    "board device=Channel mask=0xE0 silent=yes\n";

std::unique_ptr<SerialPort> openLink(ConsoleSimulator& sim, int link) {
    SerialSettings settings;
    settings.baudRate = 921600;
    auto opened = SerialPort::open(sim.link(link).comNumber(), settings);
    EXPECT_TRUE(opened) << opened.reason();
    return std::move(opened.port);
}

Bytes readWaiting(SerialPort& port) {
    Bytes all;
    for (;;) {
        std::uint8_t buffer[512];
        const auto got = port.read(buffer, ReadTimeouts::any(0ms));
        if (got.count == 0) return all;
        all.insert(all.end(), buffer, buffer + got.count);
    }
}

Bytes framed(std::initializer_list<Bytes> messages) {
    Bytes all;
    for (const Bytes& message : messages) {
        const Bytes frame = PanelFrame::encode(message);
        all.insert(all.end(), frame.begin(), frame.end());
    }
    return all;
}

// Writes the message framed as the muxer does and waits until the link has logged it.
ReceivedMessage send(ConsoleSimulator& sim, SerialPort& port, const Bytes& message) {
    const std::size_t before = sim.link(4).receivedCount();
    const Bytes frame = PanelFrame::encode(message);
    EXPECT_EQ(port.write(frame, 1s).count, frame.size());
    auto logged = sim.link(4).waitFor([](const ReceivedMessage&) { return true; }, kPatience, before);
    EXPECT_TRUE(logged) << "the link did not log the message";
    return logged.value_or(ReceivedMessage{});
}

}  // namespace

TEST(BootLoaderLinkTest, ACardAnswersTheMuxersReadIdChannelByChannelAndLateOnesOnTheClock) {
    ScopedSuite suite;
    ManualTime time(1000);
    ConsoleSimulator sim(DeskDescription::parse(kDesk));
    auto port = openLink(sim, 4);
    ASSERT_TRUE(port);

    // enBL_ReadID to the whole card: 9 bytes, byte 0 the length the muxer's frame writer sets.
    const ReceivedMessage logged = send(sim, *port, {9, 0x04, 0, 1, 0x55, 0x00, 2, 0xFF, 0});
    EXPECT_TRUE(logged.answered);
    const auto reply = [](std::uint8_t bit) { return Bytes{9, 0x6A, 0, 1, 0x55, 0x57, 2, bit, 54}; };
    EXPECT_EQ(readWaiting(*port), framed({reply(0x01), reply(0x04), reply(0x08), reply(0x10)}))
        << "channel 2 is late and channels 6 to 8 are silent";

    time.clock().advance(1499ms);
    // Nothing is due yet: a frame the link logs after the advance shows its thread has looked.
    send(sim, *port, {9, 0x04, 0, 1, 0x55, 0x00, 2, 0x00, 0});
    EXPECT_TRUE(readWaiting(*port).empty());
    time.clock().advance(1ms);
    Bytes late;
    EXPECT_TRUE(eventually(
        [&] {
            const Bytes more = readWaiting(*port);
            late.insert(late.end(), more.begin(), more.end());
            return !late.empty();
        },
        kPatience));
    EXPECT_EQ(late, framed({reply(0x02)}));

    // A firmware end is logged and not answered.
    EXPECT_FALSE(send(sim, *port, {9, 0x06, 0, 1, 0, 0, 2, 0xFF, 0}).answered);
    EXPECT_EQ(sim.board({0, 1}, 2, 0x01)->board.state, BoardState::Application);
    EXPECT_EQ(sim.boards({0, 1}).size(), 9u);
    EXPECT_FALSE(sim.board({0, 2}, 2).has_value());
}

TEST(BootLoaderLinkTest, LinkFaultsReachTheBootLoadersReplies) {
    ScopedSuite suite;
    ConsoleSimulator sim(DeskDescription::parse(kDesk));
    auto port = openLink(sim, 4);
    ASSERT_TRUE(port);
    sim.link(4).injectFault(PanelFault::wrongPanel({3, 1}));
    send(sim, *port, {9, 0x04, 0, 1, 0x55, 0x00, 9, 0x01, 0});
    EXPECT_EQ(readWaiting(*port), framed({{9, 0x6A, 3, 1, 0x55, 0x57, 9, 0x01, 23}}));
    // A test changes a board while the desk runs: the backplane goes quiet.
    ASSERT_TRUE(sim.changeBoard({0, 1}, 9, 0, [](DeskBoard& board) { board.silent = true; }));
    EXPECT_FALSE(send(sim, *port, {9, 0x04, 0, 1, 0x55, 0x00, 9, 0x01, 0}).answered);
    EXPECT_FALSE(sim.changeBoard({0, 1}, 13, 0, [](DeskBoard&) {}));
}
