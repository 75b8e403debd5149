/*
 * Plays the engine's end of a simulated desk's serial links and checks the answers, the log of
 * received frames and the views the panels build up. Apart from two tests that build the simulator
 * directly, each makes a Bench from desk text, opens a link's port at some rate and sends frames
 * through exchange, which returns what the panels said. What a panel has to say unasked is queued
 * first and goes out when that panel is polled. Panels, queues, faults and logs keep their state
 * within a test, so the order of its steps matters.
 */
#include "testkit/console/ConsoleSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <future>
#include <thread>

#include "platform/serial/SerialPort.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/console/PanelFrame.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::testkit;
using korvane::platform::ReadTimeouts;
using korvane::platform::SerialPort;
using korvane::platform::SerialSettings;
using korvane::platform::SerialStatus;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 10s;  // for what must come; nothing here waits this long when all is well

// A simulated desk in a suite of its own, with the engine's end of its links.
class Bench {
public:
    explicit Bench(std::string_view deskText) : m_sim(DeskDescription::parse(deskText)) {}

    ConsoleSimulator& sim() { return m_sim; }
    SimulatedPanelLink& link(int n) { return m_sim.link(n); }

    // Asks the link for its COM number, so the tests do not depend on the port layout. A failed
    // open records the reason and returns null, so callers assert on the pointer before they use
    // it.
    std::unique_ptr<SerialPort> open(int link, std::uint32_t baud) {
        SerialSettings settings;
        settings.baudRate = baud;
        auto result = SerialPort::open(m_sim.link(link).comNumber(), settings);
        EXPECT_TRUE(result) << result.reason();
        return std::move(result.port);
    }

    // Writes the bytes, waits until the link has logged `frames` more frames, and returns
    // everything the panels said meanwhile: a panel's answer is on the line before the frame
    // it answers is logged.
    Bytes exchange(SerialPort& port, int link, const Bytes& request, std::size_t frames = 1) {
        // The count is taken before the write. Taken afterwards it could already include the new
        // frame, and the wait below would then look for one that does not come.
        const std::size_t before = m_sim.link(link).receivedCount();
        EXPECT_EQ(port.write(request, 1s).count, request.size());
        // The predicate accepts any logged frame, so only the index counts: with 3 frames logged
        // before and frames at 1, it waits for index 3. The argument frames must be at least 1,
        // because 0 on an empty log would wrap the index.
        EXPECT_TRUE(m_sim.link(link).waitFor([](const ReceivedMessage&) { return true; }, kPatience,
                                             before + frames - 1))
            << "the link did not log the request";
        return readWaiting(port);
    }

    // Collects what is on the line now and stops at the first empty read. It does not wait for
    // bytes still to come, so it is complete only once the answers are known to be on the line, as
    // exchange makes sure.
    static Bytes readWaiting(SerialPort& port) {
        Bytes all;
        for (;;) {
            // A longer answer takes more rounds of the loop, so this size is no limit on what can
            // be read.
            std::uint8_t buffer[512];
            const auto got = port.read(buffer, ReadTimeouts::any(0ms));
            if (got.count == 0) return all;
            all.insert(all.end(), buffer, buffer + got.count);
        }
    }

private:
    // The suite must be declared before the simulator: members are built in this order and
    // destroyed in reverse, so the ports are made inside the suite and are gone before it is.
    ScopedSuite m_suite;
    ConsoleSimulator m_sim;
};

// Tries again until the line has the wanted state, because the simulator changes it from its own
// side of the port. A failed reading of the lines counts as not yet.
bool ctsSeen(SerialPort& port, bool on) {
    return eventually(
        [&] {
            const auto lines = port.modemLines();
            return lines && lines->cts == on;
        },
        kPatience);
}

// Gives the wire form of a message: encode adds the start and end bytes and the escapes, which
// message.bytes() does not contain.
Bytes frame(const PanelMessage& message) { return PanelFrame::encode(message.bytes()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes kReadIdMonitor = {0xC8, 0x04, 0x01, 0x09, 0x07, 0xC9};
// After the address come mode 1, present 5, master 0 and slave 2, as the desk text below gives
// them. The length 8 counts from the length byte itself up to the slave byte.
const Bytes kMonitorReply = {0xC8, 0x08, 0x66, 0x09, 0x07, 0x01, 0x05, 0x00, 0x02, 0xC9};

// The second panel's present and slave values are the start byte 0xC8 and the escape byte 0xCA, so
// that its reply cannot be sent without escapes. "Master" is ID 8 on the wire.
constexpr const char* kMonitorDesk =
    "link 2\n"
    "panel id=9 type=Monitor mode=1 present=0x05 slave=0x02\n"
    "panel id=Master type=Faders present=0xC8 master=0 slave=0xCA\n";

}  // namespace

// All steps run on one panel state and one open port. The escaped reply still has length 8,
// although two escape bytes make it longer on the wire: the length is that of the message before
// escaping.
TEST(ConsoleSimulatorTest, PanelsAnswerReadIdPollsAndTheFirstBootQuestion) {
    // Panel (0, 0) is there to see that a frame too short to hold an address reaches nobody.
    Bench bench(std::string(kMonitorDesk) + "panel id=0 type=0\n");
    auto port = bench.open(2, 115200);
    ASSERT_TRUE(port);
    struct Step {
        const char* name;
        Bytes request;
        Bytes answer;
    };
    // In order: the first-boot answer changes after the first question.
    const Step steps[] = {
        {"READ_ID of the monitor panel", kReadIdMonitor, kMonitorReply},
        {"a reply whose bytes need escapes", {0xC8, 0x04, 0x01, 0x08, 0x00, 0xC9},
         {0xC8, 0x08, 0x66, 0x08, 0x00, 0x00, 0xCA, 0xC8, 0x00, 0xCA, 0xCA, 0xC9}},
        {"READ_ID of a panel the link does not have", {0xC8, 0x04, 0x01, 0x09, 0x08, 0xC9}, {}},
        {"READ_ID to all panels", {0xC8, 0x04, 0x01, 0xFF, 0xFF, 0xC9}, {}},
        {"a poll with nothing to say", {0xC8, 0x04, 0x00, 0x09, 0x07, 0xC9}, {0xC8, 0x04, 0x65, 0x09, 0x07, 0xC9}},
        {"the first-boot question after power-up", {0xC8, 0x06, 0x0D, 0x09, 0x07, 0x10, 0x00, 0xC9},
         {0xC8, 0x07, 0x74, 0x09, 0x07, 0x10, 0x01, 0x01, 0xC9}},
        {"the same question again", {0xC8, 0x06, 0x0D, 0x09, 0x07, 0x10, 0x00, 0xC9},
         {0xC8, 0x07, 0x74, 0x09, 0x07, 0x10, 0x01, 0x00, 0xC9}},
        {"another generic command", {0xC8, 0x07, 0x0D, 0x09, 0x07, 0x0D, 0x01, 0x02, 0xC9}, {}},
        {"a lamp", {0xC8, 0x06, 0x03, 0x09, 0x07, 0x05, 0x01, 0xC9}, {}},
        {"a frame whose length is wrong", {0xC8, 0x05, 0x01, 0x09, 0x07, 0xC9}, {}},
        {"a frame too short to name a panel", {0xC8, 0x02, 0x01, 0xC9}, {}},
        {"a READ_ID that names a panel", {0xC8, 0x04, 0x01, 0x00, 0x00, 0xC9},
         {0xC8, 0x08, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC9}},
        {"READ_ID after noise", concat({{0x00, 0x13}, kReadIdMonitor}), kMonitorReply},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // An empty expected answer is checked after the link has logged the frame, so it means the
        // panel kept silent and not that the test looked too early. Frames with a wrong length are
        // logged too, so those steps do not time out.
        EXPECT_EQ(bench.exchange(*port, 2, step.request), step.answer);
    }
}

TEST(ConsoleSimulatorTest, EventsGoOutOnTheNextPollWhileCtsSaysTheyWait) {
    Bench bench("link 4\npanel id=0 type=Faders\npanel id=0 type=EQ\n");
    auto port = bench.open(4, 921600);
    ASSERT_TRUE(port);
    const PanelAddress faders{0, 0};
    // The line must start off, or seeing it on later would not show that the queued events raised
    // it.
    ASSERT_TRUE(ctsSeen(*port, false));

    // Positions travel low byte first. 4095 becomes FF 0F, and 0x1C8 becomes C8 01, whose low byte
    // equals the start byte and so needs an escape.
    const std::uint16_t positions[] = {4095, 0x1C8};
    bench.sim().queueEvent(faders, PanelMessage::button(3, 0, 2, true));
    bench.sim().queueEvent(faders, PanelMessage::fader(faders, 0x81, positions));
    EXPECT_EQ(bench.link(4).pendingEvents(faders), 2u);
    EXPECT_TRUE(ctsSeen(*port, true));

    // Another panel's poll leaves them waiting.
    EXPECT_EQ(bench.exchange(*port, 4, {0xC8, 0x04, 0x00, 0x00, 0x02, 0xC9}), (Bytes{0xC8, 0x04, 0x65, 0x00, 0x02, 0xC9}));
    EXPECT_TRUE(bench.link(4).lineState().lines.cts);

    const Bytes button = {0xC8, 0x06, 0x67, 0x03, 0x00, 0x02, 0x01, 0xC9};
    // Length 0x16 is 22: the length, the type, two address bytes, two for the mask 0x81 and eight
    // positions of two bytes. The two given positions fill the first slots, whichever bits the
    // mask has set.
    Bytes fader = {0xC8, 0x16, 0x68, 0x00, 0x00, 0x81, 0x00, 0xFF, 0x0F, 0xCA, 0xC8, 0x01};
    // Six unused positions are sent as zeros, because the message keeps its fixed size.
    fader.insert(fader.end(), 12, 0x00);
    fader.push_back(0xC9);
    const Bytes endOfStream = {0xC8, 0x04, 0x65, 0x00, 0x00, 0xC9};
    // One poll empties the queue: both events go out in the order they were queued, closed by the
    // end of stream that tells the engine there is no more.
    EXPECT_EQ(bench.exchange(*port, 4, {0xC8, 0x04, 0x00, 0x00, 0x00, 0xC9}), concat({button, fader, endOfStream}));
    EXPECT_EQ(bench.link(4).pendingEvents(faders), 0u);
    EXPECT_TRUE(ctsSeen(*port, false));
    // With the queue empty the end of stream is the whole answer, so nothing is said twice.
    EXPECT_EQ(bench.exchange(*port, 4, {0xC8, 0x04, 0x00, 0x00, 0x00, 0xC9}), endOfStream);

    // The link has no panel 5, so the event is refused at once instead of waiting for a poll that
    // no panel would answer.
    EXPECT_THROW(bench.sim().queueEvent({5, 0}, PanelMessage::button(40, 0, 1, true)), std::invalid_argument);
}

TEST(ConsoleSimulatorTest, TheConverterLinkHasNoCts) {
    Bench bench("link 14\npanel id=2 type=11\n");
    auto port = bench.open(14, 19200);
    ASSERT_TRUE(port);
    const PanelAddress converter{2, 11};
    const PanelMessage status = PanelMessage::make(0x7B, converter, Bytes{1, 2});
    bench.sim().queueEvent(converter, status);
    // An event is waiting, yet the line stays off. On this link the engine learns of it by polling
    // alone.
    EXPECT_FALSE(bench.link(14).lineState().lines.cts);
    EXPECT_EQ(bench.exchange(*port, 14, frame(PanelMessage::poll(converter))),
              concat({frame(status), frame(PanelMessage::endOfStream(converter))}));
    EXPECT_FALSE(bench.link(14).lineState().lines.cts);
}

TEST(ConsoleSimulatorTest, ACardOnceGivenAStatusSaysItFirstOnEveryPollAndTheMonitorReportsItsCommands) {
    Bench bench("link 14\npanel id=4 type=11\nlink 2\npanel id=9 type=Monitor\n");
    auto converter = bench.open(14, 19200);
    ASSERT_TRUE(converter);
    const PanelAddress card{4, 11};
    // Unlike a queued event, the status is not used up by a poll. It stays set and opens each
    // later answer, which is why the same poll is sent twice below.
    bench.sim().setFireWireStatus(card, {2, 1, 1, 1, 0, 1, 1});
    const PanelMessage status = PanelMessage::make(0x7B, card, Bytes{2, 1, 1, 1, 0, 1, 1});
    for (int poll = 0; poll < 2; ++poll)
        EXPECT_EQ(bench.exchange(*converter, 14, frame(PanelMessage::poll(card))),
                  concat({frame(status), frame(PanelMessage::endOfStream(card))}));
    EXPECT_THROW(bench.sim().setFireWireStatus({9, 7}, {}), std::invalid_argument) << "the monitor is no card";

    auto line = bench.open(2, 115200);
    ASSERT_TRUE(line);
    const PanelAddress monitor{9, 7};
    // The first report carries a full set of 24 bytes and the second a single command of two
    // bytes. On the wire the sub-type comes first, then 0 for the full set or 2 for the single
    // one, then the bytes.
    bench.sim().reportCommands(monitor, 1, false, Bytes(24, 7));
    bench.sim().reportCommands(monitor, 0, true, Bytes{9, 1});
    Bytes trims{1, 0};
    trims.insert(trims.end(), 24, 7);
    EXPECT_EQ(bench.exchange(*line, 2, frame(PanelMessage::poll(monitor))),
              concat({frame(PanelMessage::make(0x73, monitor, trims)), frame(PanelMessage::make(0x73, monitor, Bytes{0, 2, 9, 1})),
                      frame(PanelMessage::endOfStream(monitor))}));
    // With length, type, two address bytes and two leading data bytes, 59 more would make a
    // message of 65 bytes, which is refused.
    EXPECT_THROW(bench.sim().reportCommands(monitor, 1, false, Bytes(59, 0)), std::invalid_argument) << "beyond a message";
}

// Covers the three answers a master can give to its own poll: nothing waiting, a slave of its type
// waiting, and something of its own to say.
TEST(ConsoleSimulatorTest, AMasterNamesItsSlaveThatHasSomethingToSay) {
    Bench bench(
        "link 4\n"
        "panel id=0 type=Channel/BP mode=1\n"
        "panel id=1 type=Channel/BP mode=3\n"
        "panel id=1 type=Faders mode=2\n");
    auto port = bench.open(4, 921600);
    ASSERT_TRUE(port);
    const Bytes pollMaster = {0xC8, 0x04, 0x00, 0x00, 0x01, 0xC9};
    // A slave of another type does not count.
    bench.sim().queueEvent({1, 0}, PanelMessage::button(9, 0, 1, true));
    EXPECT_EQ(bench.exchange(*port, 4, pollMaster), (Bytes{0xC8, 0x04, 0x65, 0x00, 0x01, 0xC9}));

    const PanelMessage press = PanelMessage::button(9, 1, 4, true);
    bench.sim().queueEvent({1, 1}, press);
    // Naming the slave takes the place of the end of stream. The byte 3 matches the slave's mode
    // in the desk text, not its ID, which is 1.
    EXPECT_EQ(bench.exchange(*port, 4, pollMaster), (Bytes{0xC8, 0x05, 0x64, 0x00, 0x01, 0x03, 0xC9}));
    // Being named did not take the event from the slave: it is said when the slave itself is
    // polled.
    EXPECT_EQ(bench.exchange(*port, 4, {0xC8, 0x04, 0x00, 0x01, 0x01, 0xC9}),
              concat({frame(press), {0xC8, 0x04, 0x65, 0x01, 0x01, 0xC9}}));
    // A master with something of its own says it itself.
    bench.sim().queueEvent({1, 1}, press);
    // Now master and slave both have a press waiting. The master's answer carries its own press
    // and does not mention the slave.
    bench.sim().queueEvent({0, 1}, press);
    EXPECT_EQ(bench.exchange(*port, 4, pollMaster), concat({frame(press), {0xC8, 0x04, 0x65, 0x00, 0x01, 0xC9}}));
}

TEST(ConsoleSimulatorTest, ADynamicsPanelCanAskForNoMoreDynamicsPolls) {
    Bench bench("link 5\npanel id=1 type=Dynamics dynpoll=no\npanel id=1 type=EQ dynpoll=no\n");
    auto port = bench.open(5, 921600);
    ASSERT_TRUE(port);
    // The request goes ahead of the end of stream as a generic reply, type 0x74, with command
    // 0x2C. The poll draws it although nothing was queued.
    EXPECT_EQ(bench.exchange(*port, 5, {0xC8, 0x04, 0x00, 0x01, 0x03, 0xC9}),
              (Bytes{0xC8, 0x08, 0x74, 0x01, 0x03, 0x2C, 0x00, 0xAA, 0x55, 0xC9, 0xC8, 0x04, 0x65, 0x01, 0x03, 0xC9}));
    // Only Dynamics panels have such polls.
    EXPECT_EQ(bench.exchange(*port, 5, {0xC8, 0x04, 0x00, 0x01, 0x02, 0xC9}), (Bytes{0xC8, 0x04, 0x65, 0x01, 0x02, 0xC9}));
}

// Each case starts from the same monitor reply and shows how one fault changes it. The length
// faults alter the length byte alone: 8 becomes 9 with +1 and 5 with -3, while the bytes after it
// stay as they were.
TEST(ConsoleSimulatorTest, EachFaultShowsOnTheWire) {
    const Bytes body = {0x08, 0x66, 0x09, 0x07, 0x01, 0x05, 0x00, 0x02};
    struct Case {
        const char* name;
        PanelFault fault;
        Bytes wire;
    };
    const Case cases[] = {
        {"garbage before the start byte", PanelFault::garbageBeforeStart({0x00, 0x55, 0xC9}),
         concat({{0x00, 0x55, 0xC9}, kMonitorReply})},
        {"a start byte inside the frame", PanelFault::startInsideFrame(),
         concat({{0xC8, 0x08, 0x66, 0x09, 0x07}, kMonitorReply})},
        {"a length too long", PanelFault::wrongLength(1),
         {0xC8, 0x09, 0x66, 0x09, 0x07, 0x01, 0x05, 0x00, 0x02, 0xC9}},
        {"a length too short", PanelFault::wrongLength(-3),
         {0xC8, 0x05, 0x66, 0x09, 0x07, 0x01, 0x05, 0x00, 0x02, 0xC9}},
        {"a wrong panel answering", PanelFault::wrongPanel({8, 0}),
         {0xC8, 0x08, 0x66, 0x08, 0x00, 0x01, 0x05, 0x00, 0x02, 0xC9}},
        {"silence", PanelFault::silence(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case keeps a fault that failed to go away from spoiling the next
        // one.
        Bench bench(kMonitorDesk);
        auto port = bench.open(2, 115200);
        ASSERT_TRUE(port);
        // The fault has to be in place before the request is written, since the link answers as
        // soon as it has read the frame.
        bench.link(2).injectFault(c.fault);
        EXPECT_EQ(bench.exchange(*port, 2, kReadIdMonitor), c.wire);
        // A fault of one answer is gone with it.
        EXPECT_EQ(bench.exchange(*port, 2, kReadIdMonitor), kMonitorReply);
    }
}

// Tells the two ways of counting apart. An answer to a poll may hold several frames, and a frame
// fault uses itself up on the first, while silence swallows the answer whole.
TEST(ConsoleSimulatorTest, FrameFaultsCountFramesAndSilenceCountsAnswers) {
    Bench bench("link 4\npanel id=0 type=Faders\n");
    auto port = bench.open(4, 921600);
    ASSERT_TRUE(port);
    const PanelAddress faders{0, 0};
    const Bytes poll = frame(PanelMessage::poll(faders));
    const PanelMessage press = PanelMessage::button(0, 0, 1, true);
    const Bytes endOfStream = frame(PanelMessage::endOfStream(faders));

    bench.sim().queueEvent(faders, press);
    bench.link(4).injectFault(PanelFault::wrongLength(2));
    Bytes wrongPress = frame(press);
    // The press has length 6, and the fault adds 2. The end of stream in the same answer keeps its
    // right length, since the fault was for one frame.
    wrongPress[1] = 0x08;
    EXPECT_EQ(bench.exchange(*port, 4, poll), concat({wrongPress, endOfStream}));

    // Silence keeps what the panel had to say for the next poll it answers.
    bench.sim().queueEvent(faders, press);
    // The two silences are spent on a poll and on a READ_ID, so any request that would be answered
    // counts, not just polls.
    bench.link(4).injectFault(PanelFault::silence(2));
    EXPECT_EQ(bench.exchange(*port, 4, poll), Bytes{});
    EXPECT_EQ(bench.exchange(*port, 4, frame(PanelMessage::readId(faders))), Bytes{});
    EXPECT_EQ(bench.exchange(*port, 4, poll), concat({frame(press), endOfStream}));

    // This fault has no count: it hits poll after poll until clearFaults is called.
    bench.link(4).injectFault(PanelFault::garbageBeforeStart({0x01}, PanelFault::kUntilCleared));
    EXPECT_EQ(bench.exchange(*port, 4, poll), concat({{0x01}, endOfStream}));
    EXPECT_EQ(bench.exchange(*port, 4, poll), concat({{0x01}, endOfStream}));
    bench.link(4).clearFaults();
    EXPECT_EQ(bench.exchange(*port, 4, poll), endOfStream);

    // Garbage may not hold 0xC8, which a reader would take for the start of a frame. In the same
    // way a length change of 0 is refused, as it would alter nothing.
    EXPECT_THROW(PanelFault::garbageBeforeStart({0x00, 0xC8}), std::invalid_argument);
    EXPECT_THROW(PanelFault::wrongLength(0), std::invalid_argument);
}

TEST(ConsoleSimulatorTest, APanelAnswersOnlyAtItsOwnRate) {
    // The link whose panel is looked for at two rates: its panel runs at the slower one.
    Bench bench("link 3\npanel id=8 type=Faders baud=115200\npanel id=8 type=Rev/Aux\n");
    const Bytes readIdFaders = {0xC8, 0x04, 0x01, 0x08, 0x00, 0xC9};
    const Bytes readIdRevAux = {0xC8, 0x04, 0x01, 0x08, 0x06, 0xC9};
    const Bytes fadersReply = {0xC8, 0x08, 0x66, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC9};
    const Bytes revAuxReply = {0xC8, 0x08, 0x66, 0x08, 0x06, 0x00, 0x00, 0x00, 0x00, 0xC9};
    struct Case {
        std::uint32_t baud;
        Bytes request;
        Bytes answer;
    };
    const Case cases[] = {
        {921600, readIdFaders, {}},
        {921600, readIdRevAux, revAuxReply},
        {115200, readIdFaders, fadersReply},
        {115200, readIdRevAux, {}},
        {19200, readIdFaders, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        // Each rate on a port opened afresh, as the engine's reopen does.
        auto port = bench.open(3, c.baud);
        ASSERT_TRUE(port);
        EXPECT_EQ(bench.exchange(*port, 3, c.request), c.answer);
        // A frame sent at a rate no panel listens to is still logged with that rate, marked as
        // unanswered. That is also what lets exchange return in the silent cases.
        const ReceivedMessage logged = bench.link(3).received().back();
        EXPECT_EQ(logged.baud, c.baud);
        EXPECT_EQ(logged.answered, !c.answer.empty());
    }
    // A rate changed on the open port counts from the next byte on.
    auto port = bench.open(3, 921600);
    ASSERT_TRUE(port);
    EXPECT_EQ(bench.exchange(*port, 3, readIdFaders), Bytes{});
    SerialSettings slower;
    slower.baudRate = 115200;
    // The port stays open here, so the new rate must reach the link without a reopen.
    port->configure(slower);
    EXPECT_EQ(bench.exchange(*port, 3, readIdFaders), fadersReply);
    // Now the panel changes its rate and the port stays at 115200, so the request that was just
    // answered meets silence.
    bench.link(3).setPanelBaud({8, 0}, 921600);
    EXPECT_EQ(bench.exchange(*port, 3, readIdFaders), Bytes{});
}

// Sends the same request twice with a rate change in between. A link that applied the newest rate
// to all waiting bytes would answer both, so the first must be judged at 921600 and the second at
// 115200.
TEST(ConsoleSimulatorTest, AFrameIsJudgedAtTheRateItWasSentAt) {
    Bench bench("link 3\npanel id=8 type=Faders baud=115200\n");
    auto port = bench.open(3, 921600);
    ASSERT_TRUE(port);
    const Bytes readId = {0xC8, 0x04, 0x01, 0x08, 0x00, 0xC9};
    // Both frames and the change between them are on the line before the link looks.
    ASSERT_EQ(port->write(readId, 1s).count, readId.size());
    SerialSettings slower;
    slower.baudRate = 115200;
    port->configure(slower);
    ASSERT_EQ(port->write(readId, 1s).count, readId.size());
    // Waits for index 1, the second frame. Once it is logged the first is too, so the log can be
    // read as a whole.
    ASSERT_TRUE(bench.link(3).waitFor([](const ReceivedMessage&) { return true; }, kPatience, 1));
    const std::vector<ReceivedMessage> log = bench.link(3).received();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].baud, 921600u);
    EXPECT_FALSE(log[0].answered);
    EXPECT_EQ(log[1].baud, 115200u);
    EXPECT_TRUE(log[1].answered);
    // One reply, not two: the frame sent at the wrong rate put nothing on the line.
    EXPECT_EQ(Bench::readWaiting(*port), (Bytes{0xC8, 0x08, 0x66, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC9}));
}

TEST(ConsoleSimulatorTest, EveryFrameIsLoggedDecodedAndCanBeWaitedFor) {
    Bench bench(kMonitorDesk);
    auto port = bench.open(2, 115200);
    ASSERT_TRUE(port);
    SimulatedPanelLink& link = bench.link(2);
    // All frames go out in a single write, so the link has to find their borders itself, past
    // noise, an escape and a frame broken off by a new start byte.
    const Bytes wire = concat({
        {0x11, 0x22},
        kReadIdMonitor,                                           // 0: after noise, answered
        {0xC8, 0x06, 0x03, 0x09, 0x07, 0xCA, 0xC9, 0x01, 0xC9},   // 1: a lamp holding an escaped byte
        {0xC8, 0x04, 0x01, 0xC8, 0x04, 0x00, 0x08, 0x00, 0xC9},   // 2: restarted, a poll answered
        {0xC8, 0x07, 0x00, 0x09, 0x07, 0xC9},                     // 3: a wrong length, unanswered
    });
    // The launch policy makes the wait run on a thread of its own, so it can begin before the
    // bytes are written. A deferred task would not start until get() is called.
    auto waiting = std::async(std::launch::async, [&] {
        return link.waitFor([](const ReceivedMessage& m) { return m.message.type() == 0x03; }, kPatience);
    });
    ASSERT_EQ(port->write(wire, 1s).count, wire.size());
    const auto lamp = waiting.get();
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->index, 1u);
    // The log holds the message without its framing: the escape CA C9 has become the data byte C9,
    // and the length 6 agrees with that shorter form.
    EXPECT_EQ(lamp->message.bytes(), (Bytes{0x06, 0x03, 0x09, 0x07, 0xC9, 0x01}));

    // The frame with the wrong length is the last one written, so once it is logged the other
    // three are as well.
    const auto wrong = link.waitFor([](const ReceivedMessage& m) { return m.status != DecodedFrame::Status::Ok; },
                                    kPatience);
    ASSERT_TRUE(wrong);
    const std::vector<ReceivedMessage> log = link.received();
    // This must stop the test on a mismatch, because the loop below uses the log's size to index
    // the four expected entries.
    ASSERT_EQ(log.size(), 4u);
    struct Expected {
        Bytes message;
        DecodedFrame::Status status;
        std::size_t noise;
        unsigned restarts;
        bool answered;
    };
    // The two stray bytes are counted on the frame that follows them. The broken-off start of the
    // third frame counts as one restart, not as noise or as a logged frame of its own.
    const Expected expected[] = {
        {{0x04, 0x01, 0x09, 0x07}, DecodedFrame::Status::Ok, 2, 0, true},
        {{0x06, 0x03, 0x09, 0x07, 0xC9, 0x01}, DecodedFrame::Status::Ok, 0, 0, false},
        {{0x04, 0x00, 0x08, 0x00}, DecodedFrame::Status::Ok, 0, 1, true},
        {{0x07, 0x00, 0x09, 0x07}, DecodedFrame::Status::WrongLength, 0, 0, false},
    };
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(log[i].describe());
        EXPECT_EQ(log[i].index, i);
        EXPECT_EQ(log[i].link, 2);
        EXPECT_EQ(log[i].baud, 115200u);
        EXPECT_EQ(log[i].message.bytes(), expected[i].message);
        EXPECT_EQ(log[i].status, expected[i].status);
        EXPECT_EQ(log[i].noiseBefore, expected[i].noise);
        EXPECT_EQ(log[i].restarts, expected[i].restarts);
        EXPECT_EQ(log[i].answered, expected[i].answered);
    }
    EXPECT_EQ(log[0].describe(), "link 2 @115200: READ_ID Monitor/Monitor [04 01 09 07] after 2 stray bytes answered");
    EXPECT_EQ(link.pollsReceived(), 1u) << "the poll, not the frame of a wrong length";

    // From an index on: an earlier match does not count.
    const auto anyReadId = [](const ReceivedMessage& m) { return m.message.type() == 0x01; };
    EXPECT_EQ(link.waitFor(anyReadId, kPatience, 0)->index, 0u);
    EXPECT_EQ(link.receivedCount(), 4u);
    // From index 1 on the log holds a lamp, a poll and a frame of a wrong length, so the READ_ID
    // at index 0 must not be found. A wait of 0 ms looks once at what is there.
    EXPECT_FALSE(link.waitFor(anyReadId, 0ms, 1));
    // Without this the leftover answers would come back from the exchange below, in front of the
    // reply it is compared with.
    Bench::readWaiting(*port);  // the answers to the frames above
    EXPECT_EQ(bench.exchange(*port, 2, kReadIdMonitor), kMonitorReply);
    // The new READ_ID is the fifth frame, index 4. The search from 1 passes over the ones that do
    // not match.
    EXPECT_EQ(link.waitFor(anyReadId, kPatience, 1)->index, 4u);
}

// The first opener sends half a READ_ID and the second opens with exactly the bytes that would
// complete it. If the link kept its half-read frame over a close, it would log and answer one
// frame too many.
TEST(ConsoleSimulatorTest, AFrameCutOffByACloseIsNotFinishedByTheNextOpener) {
    Bench bench(kMonitorDesk);
    {
        auto port = bench.open(2, 115200);
        ASSERT_TRUE(port);
        ASSERT_EQ(port->write(Bytes{0xC8, 0x04, 0x01}, 1s).count, 3u);
        // Waits until the three bytes have been sent, so the port is not closed while some are
        // still held back.
        ASSERT_TRUE(port->drain(1s));
    }
    auto port = bench.open(2, 115200);
    ASSERT_TRUE(port);
    EXPECT_EQ(bench.exchange(*port, 2, concat({{0x09, 0x07, 0xC9}, kReadIdMonitor})), kMonitorReply);
    const std::vector<ReceivedMessage> log = bench.link(2).received();
    ASSERT_EQ(log.size(), 1u);
    // Just the second opener's 09 07 C9 count as noise. The three bytes from before the close are
    // not carried over.
    EXPECT_EQ(log[0].noiseBefore, 3u);
}

TEST(ConsoleSimulatorTest, LinksGoOnTheEnginesPortsAndNeverShareOne) {
    ScopedSuite suite;
    DeskDescription desk;
    {
        ConsoleSimulator sim(desk);
        // The default layout: links 0 to 7 on COM11 to COM18, links 8 to 13 on COM3 to COM8 and
        // link 14 on COM1.
        const int expected[] = {11, 12, 13, 14, 15, 16, 17, 18, 3, 4, 5, 6, 7, 8, 1};
        for (int n = 0; n < LinkPorts::kLinkCount; ++n) {
            EXPECT_EQ(sim.link(n).comNumber(), expected[n]) << n;
            EXPECT_TRUE(std::filesystem::is_socket(suite.root() / "dev" / SerialPort::comName(expected[n]))) << n;
        }
        EXPECT_THROW(sim.link(15), std::out_of_range);
    }
    // The simulator has just gone out of scope and must have taken all its sockets with it.
    EXPECT_TRUE(std::filesystem::is_empty(suite.root() / "dev"));

    // A port named in the desk wins over the computed one: link 4 sits on COM40 below, although
    // the offset of 2 moves links 0 and 13 from 11 to 13 and from 8 to 10.
    desk.link(4).com = 40;
    ConsoleSimulator moved(desk, LinkPorts(2, 2));
    EXPECT_EQ(moved.link(0).comNumber(), 13);
    EXPECT_EQ(moved.link(4).comNumber(), 40);
    EXPECT_EQ(moved.link(13).comNumber(), 10);
    EXPECT_EQ(moved.link(14).comNumber(), 2);

    // The simulator named moved is still running in the first suite. A second one gives the
    // failing start a directory of its own, where any port left behind would show.
    ScopedSuite other;
    desk.link(4).com.reset();
    // Offset 0 puts link 8 on COM3, and the second argument puts link 14 there too. The
    // constructor throws instead of letting them share it.
    EXPECT_THROW(ConsoleSimulator(desk, LinkPorts(0, 3)), std::runtime_error);  // links 8 and 14
    // The first half is needed because is_empty throws for a path that does not exist, and the
    // failed start may not have made the directory.
    EXPECT_TRUE(!std::filesystem::exists(other.root() / "dev") || std::filesystem::is_empty(other.root() / "dev"));
}

TEST(ConsoleSimulatorTest, IdleLinksNeverWakeUp) {
    ScopedSuite suite;
    DeskDescription desk = DeskDescription::parse(kMonitorDesk);
    ConsoleSimulator sim(desk);
    // Once the links' and their lines' threads wait, an idle link wakes none of them: a thread
    // that polls shows in every span however slow the machine, one that never waits at once. The
    // least of three spans: the simulator's start may still be ending in the first.
    std::uint64_t least = UINT64_MAX;
    for (int span = 0; span < 3; ++span) {
        // The threads are picked by the beginning of their names, so renaming the simulator's
        // threads means changing these two strings as well. An empty result is the case of a
        // thread that does not come to rest.
        const std::optional<std::uint64_t> wakeUps = wakeUpsOfThreadsOver({"Panels L", "Peer COM"}, 300ms);
        ASSERT_TRUE(wakeUps.has_value()) << "a thread of the simulator never waits";
        least = std::min(least, *wakeUps);
    }
    EXPECT_EQ(least, 0u);
}

// What the engine shows on a panel goes into its view; a Channel/BP panel reports back what the
// engine's start-up asks of it, on its next poll.
TEST(ConsoleSimulatorTest, PanelsShowWhatTheEngineSendsAndChannelPanelsReportTheirStartUp) {
    Bench bench("link 4\npanel id=1 type=Channel/BP\npanel id=1 type=Faders\n");
    auto port = bench.open(4, 921600);
    ASSERT_TRUE(port);
    const PanelAddress channel{1, 1};
    const PanelAddress faders{1, 0};
    const std::uint8_t lamp[] = {7, 1};
    const std::uint8_t text[] = {'M', 'i', 'x', 0};
    // The first byte is a bit for each fader, so 0x05 names 0 and 2. The next byte, 2, sends the
    // values to the large faders, where 1 would mean the small ones. The positions follow low byte
    // first.
    const std::uint8_t positions[] = {0x05, 2, 0, 0x10, 0xFF, 0x0F};  // faders 0 and 2
    const std::uint8_t options[] = {3};
    // The answer is not needed here, but exchange also waits until the frame is logged, so the
    // views are read after the panels have received it.
    bench.exchange(*port, 4, frame(PanelMessage::make(0x03, faders, lamp)));
    bench.exchange(*port, 4, frame(PanelMessage::make(0x0B, faders, text)));
    bench.exchange(*port, 4, frame(PanelMessage::make(0x02, faders, positions)));
    bench.exchange(*port, 4, frame(PanelMessage::genericCommand(channel, 10, options)));
    const PanelView shown = bench.sim().view(faders);
    EXPECT_EQ(shown.lamps.at(7), 1);
    // The closing zero of the text is not part of what the display shows.
    EXPECT_EQ(shown.display, "Mix");
    EXPECT_EQ(shown.faders[0], 0x1000);
    // Fader 1 was not in the bits, and -1 tells a fader that was never set from one set to 0.
    EXPECT_EQ(shown.faders[1], -1);
    EXPECT_EQ(shown.faders[2], 0x0FFF);
    EXPECT_EQ(bench.sim().view(channel).generic.at(10), (Bytes{3}));
    EXPECT_TRUE(ctsSeen(*port, true)) << "the reports wait to be said";

    const Bytes said = bench.exchange(*port, 4, frame(PanelMessage::poll(channel)));
    Bytes expected;
    // Board 1 carries channels 8 to 15, eight to a board. Each reply is addressed with its channel
    // number in place of the panel's ID, so one poll of panel 1 brings eight addresses.
    for (std::uint8_t ch = 8; ch < 16; ++ch) {
        const std::uint8_t confirmed[] = {3};
        const Bytes one = frame(PanelMessage::genericReply({ch, 1}, 57, confirmed));
        expected.insert(expected.end(), one.begin(), one.end());
    }
    const Bytes end = frame(PanelMessage::endOfStream(channel));
    expected.insert(expected.end(), end.begin(), end.end());
    EXPECT_EQ(said, expected) << "each channel of the board confirms its options";
    EXPECT_THROW(bench.sim().view({5, 1}), std::invalid_argument);
}

TEST(ConsoleSimulatorTest, PanelsShowTheRefreshsMultiStripUpdates) {
    Bench bench("link 4\npanel id=1 type=Channel/BP\npanel id=1 type=Meters\npanel id=1 type=\"EQ 4 Band\"\n"
                "link 2\npanel id=9 type=Monitor\n");
    auto port = bench.open(4, 921600);
    ASSERT_TRUE(port);
    const PanelAddress channel{1, 1};
    const PanelAddress meters{1, 4};
    const PanelAddress eq4{1, 13};
    // The message does not state the size of an entry. It follows from the count: eight bytes for
    // the two bits set in 0x06 make four bytes a strip.
    const std::uint8_t routing[] = {0x06, 1, 2, 3, 4, 5, 6, 7, 8};  // strips 1 and 2, 4 bytes each
    // Bit 7 alone is set, so the two bytes belong to strip 7. The same message type thus works
    // with two bytes here and four on the channel panel.
    const std::uint8_t levels[] = {0x80, 9, 8};                      // strip 7, 2 bytes on a Meters panel
    const std::uint8_t master[] = {0x01, 0x34, 0x12};
    const std::uint8_t small[] = {0x02, 1, 0x00, 0x08};              // small fader 1, kind 1
    Bytes eq = {0x01};
    for (std::uint8_t i = 0; i < 12; ++i) eq.push_back(i);
    const std::uint8_t cut[] = {0x03, 9};  // bits name two entries, the message holds one: no entry
    bench.exchange(*port, 4, frame(PanelMessage::make(0x0F, channel, routing)));
    bench.exchange(*port, 4, frame(PanelMessage::make(0x0F, meters, levels)));
    bench.exchange(*port, 4, frame(PanelMessage::make(0x10, channel, master)));
    bench.exchange(*port, 4, frame(PanelMessage::make(0x02, channel, small)));
    bench.exchange(*port, 4, frame(PanelMessage::make(0x12, eq4, eq)));
    bench.exchange(*port, 4, frame(PanelMessage::make(0x1B, channel, cut)));
    const PanelView shown = bench.sim().view(channel);
    EXPECT_EQ(shown.routing, (std::map<int, Bytes>{{1, {1, 2, 3, 4}}, {2, {5, 6, 7, 8}}}));
    EXPECT_EQ(bench.sim().view(meters).routing, (std::map<int, Bytes>{{7, {9, 8}}}));
    EXPECT_EQ(shown.masterFunctions.at(0), (Bytes{0x34, 0x12}));
    EXPECT_EQ(shown.smallFaders[1], 0x0800);
    // The small fader's position must not appear among the large ones, although both come in
    // message type 0x02 with the same bit.
    EXPECT_EQ(shown.faders[1], -1);
    EXPECT_TRUE(shown.dynamics.empty());
    // The stored entry is everything after the byte of bits, hence the step past the first
    // element.
    EXPECT_EQ(bench.sim().view(eq4).eq.at(0), Bytes(eq.begin() + 1, eq.end()));

    auto monitorPort = bench.open(2, 115200);
    ASSERT_TRUE(monitorPort);
    // Sub-type 1, a count of 3, then three bytes. The view keeps the bytes under the sub-type and
    // drops the count.
    const std::uint8_t command[] = {1, 3, 7, 8, 9};
    bench.exchange(*monitorPort, 2, frame(PanelMessage::make(0x0E, {9, 7}, command)));
    EXPECT_EQ(bench.sim().view({9, 7}).monitorCommands.at(1), (Bytes{7, 8, 9}));
}

TEST(ConsoleSimulatorTest, AMetersPanelKeepsEachStripsLastDawMeterLevel) {
    Bench bench("link 4\npanel id=1 type=Meters\npanel id=1 type=Channel/BP\n");
    auto port = bench.open(4, 921600);
    ASSERT_TRUE(port);
    const PanelAddress meters{1, 4};
    // [strip bits][8 levels][8 levels of the second meters]: strips 0-7, then strip 2 alone.
    Bytes all = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    // One byte of bits and two sets of eight levels make 17. The second set stays zero and must
    // not end up in the view.
    all.resize(17, 0);
    // Only strip 2 is named by the bits 0x04. The zeros for the other strips are filler, and the
    // levels from the first message have to survive them.
    Bytes one = {0x04, 0, 0, 22, 0, 0, 0, 0, 0};
    one.resize(17, 0);
    bench.exchange(*port, 4, frame(PanelMessage::genericCommand(meters, 32, all)));
    bench.exchange(*port, 4, frame(PanelMessage::genericCommand(meters, 32, one)));
    EXPECT_EQ(bench.sim().view(meters).meters, (std::array<int, 8>{1, 2, 22, 4, 5, 6, 7, 8}));
    // Command 32 means the meters only on a Meters panel.
    bench.exchange(*port, 4, frame(PanelMessage::genericCommand({1, 1}, 32, all)));
    EXPECT_EQ(bench.sim().view({1, 1}).meters[0], -1);
}

TEST(ConsoleSimulatorTest, PanelsKeepTheirSnapshotAndAnswerForIt) {
    Bench bench("link 4\npanel id=1 type=Channel/BP\nlink 2\npanel id=9 type=Monitor\n");
    auto port = bench.open(4, 921600);
    ASSERT_TRUE(port);
    const PanelAddress channel{1, 1};
    // Polls the channel panel. Its snapshot answers come out here and not in reply to the snapshot
    // message itself, so each request or write below is followed by one call.
    const auto said = [&] { return bench.exchange(*port, 4, frame(PanelMessage::poll(channel))); };
    // An answer is addressed by path, which is the board times 8 plus the strip. Board 1 and strip
    // 2 give path 10.
    const auto answer = [](std::uint8_t path, Bytes data) {
        return frame(PanelMessage::make(0x77, {path, 1}, data));
    };
    const Bytes end = frame(PanelMessage::endOfStream(channel));
    // The third byte is the count of data bytes, and 0 makes the message a request. The write
    // below uses the same message type with a count above 0.
    const auto request = [](std::uint8_t strip, std::uint8_t part) {
        const std::uint8_t data[] = {strip, part, 0};
        return frame(PanelMessage::make(0x17, {1, 1}, data));
    };
    const auto write = [](std::uint8_t strip, std::uint8_t part, Bytes data) {
        Bytes body{strip, part, static_cast<std::uint8_t>(data.size())};
        body.insert(body.end(), data.begin(), data.end());
        return frame(PanelMessage::make(0x17, {1, 1}, body));
    };

    // A request is answered on the next poll with the part as the panel holds it; strip 3 of
    // board 1 is path 11.
    const Bytes pots = bench.sim().view(channel).snapshot.at({3, 1});
    ASSERT_EQ(pots.size(), 12u);
    bench.exchange(*port, 4, request(3, 1));
    Bytes expected{3, 1, 12};
    expected.insert(expected.end(), pots.begin(), pots.end());
    EXPECT_EQ(said(), concat({answer(11, expected), end}));

    // A write is kept and answered with the sum of its bytes; sent-changed data is part 0.
    bench.exchange(*port, 4, write(3, 6, {1, 2, 3}));
    // The 1 is the count of the single checksum byte, and 6 is 1+2+3. The answer names part 6 as
    // the write did, although the data is stored as part 0.
    EXPECT_EQ(said(), concat({answer(11, {3, 6, 1, 6}), end}));
    EXPECT_EQ(bench.sim().view(channel).snapshot.at({3, 0}), (Bytes{1, 2, 3}));

    // Faults: a checksum one off, no answer, an answer held until the next snapshot message.
    bench.link(4).injectFault(PanelFault::wrongChecksum());
    bench.exchange(*port, 4, write(2, 0, {200, 100}));
    // 200+100 is 300, which leaves 44 in a byte, and the fault makes it 45. The data itself is
    // kept, as the later answers with 200 and 100 show.
    EXPECT_EQ(said(), concat({answer(10, {2, 0, 1, 45}), end}));
    bench.link(4).injectFault(PanelFault::noSnapshotAnswer());
    bench.exchange(*port, 4, request(2, 0));
    EXPECT_EQ(said(), end);
    bench.link(4).injectFault(PanelFault::lateSnapshotAnswer());
    // This request produces the held answer. The one after it releases that answer and adds its
    // own, and since both ask for strip 2, part 0, the two frames are alike.
    bench.exchange(*port, 4, request(2, 0));
    EXPECT_EQ(said(), end) << "held back";
    bench.exchange(*port, 4, request(2, 0));
    const Bytes late = answer(10, {2, 0, 2, 200, 100});
    EXPECT_EQ(said(), concat({late, late, end})) << "the late answer first, then the new one";

    // A pot turned in recall: the pots part changes and a single recall is said.
    bench.sim().turnPot(channel, 3, 4, 99);
    EXPECT_EQ(bench.sim().view(channel).snapshot.at({3, 1})[4], 99);
    const std::uint8_t recall[] = {1, 4, 99};
    EXPECT_EQ(said(), concat({frame(PanelMessage::make(0x79, {11, 1}, recall)), end}));

    // The monitor panel keeps five parts of channel 255.
    for (int part = 0; part < 5; ++part) EXPECT_FALSE(bench.sim().view({9, 7}).snapshot.at({255, part}).empty());
}

TEST(ConsoleSimulatorTest, AKnobTurnedIsSaidOnTheNextPoll) {
    Bench bench("link 2\npanel id=9 type=Monitor\n");
    auto port = bench.open(2, 115200);
    ASSERT_TRUE(port);
    const PanelAddress monitor{9, 7};
    // Knob 1 turned up at speed 4, then knob 0's switch pressed: said in order.
    bench.sim().turnKnob(monitor, 1, 3, 4);
    bench.sim().turnKnob(monitor, 0, 1, 0);
    // The second byte packs both values, the speed in the upper four bits and the action in the
    // lower: speed 4 and action 3 give 0x43. The switch press has speed 0 and action 1.
    const std::uint8_t up[] = {1, 0x43};
    const std::uint8_t press[] = {0, 0x01};
    EXPECT_EQ(bench.exchange(*port, 2, frame(PanelMessage::poll(monitor))),
              concat({frame(PanelMessage::make(0x69, monitor, up)), frame(PanelMessage::make(0x69, monitor, press)),
                      frame(PanelMessage::endOfStream(monitor))}));

    // Each refused value is the first beyond its range: action 4 after 3, speed 16 beyond four
    // bits and knob 256 beyond a byte.
    EXPECT_THROW(bench.sim().turnKnob(monitor, 0, 4), std::invalid_argument);
    EXPECT_THROW(bench.sim().turnKnob(monitor, 0, 3, 16), std::invalid_argument);
    EXPECT_THROW(bench.sim().turnKnob(monitor, 256, 3), std::invalid_argument);
    EXPECT_THROW(bench.sim().turnKnob({0, 2}, 0, 3), std::invalid_argument) << "no such panel";
    // The refused turns left nothing half queued behind them.
    EXPECT_EQ(bench.link(2).pendingEvents(monitor), 0u);
}

TEST(ConsoleSimulatorTest, AnyGenericReplyIsSaidAsThePanelSendsIt) {
    Bench bench("link 2\npanel id=9 type=Monitor\nlink 4\npanel id=1-8 type=Channel/BP\n");
    auto monitorPort = bench.open(2, 115200);
    auto channelPort = bench.open(4, 921600);
    ASSERT_TRUE(monitorPort && channelPort);
    const PanelAddress monitor{9, 7};
    // The desk text names this panel by its channels, 1-8, while on the wire it has ID 0.
    const PanelAddress channels{0, 1};
    // The DAW meter key (command 32, no data), and a cut switch of path 5 (command 53) said by
    // the channel panel that carries it.
    bench.sim().sendGenericReply(monitor, 32, {});
    const std::uint8_t cut[] = {1};
    // The channel replaces the ID in the reply's address, giving 5 and 1. It is still queued with
    // panel 0 and goes out when that panel is polled.
    bench.sim().sendGenericReply(channels, 53, cut, 5);
    EXPECT_EQ(bench.exchange(*monitorPort, 2, frame(PanelMessage::poll(monitor))),
              concat({frame(PanelMessage(std::vector<std::uint8_t>{6, 0x74, 9, 7, 32, 0})),
                      frame(PanelMessage::endOfStream(monitor))}));
    EXPECT_EQ(bench.exchange(*channelPort, 4, frame(PanelMessage::poll(channels))),
              concat({frame(PanelMessage(std::vector<std::uint8_t>{7, 0x74, 5, 1, 53, 1, 1})),
                      frame(PanelMessage::endOfStream(channels))}));

    // A generic reply has six bytes before its data, so 59 data bytes would make 65, more than a
    // message may hold.
    const std::vector<std::uint8_t> tooLong(59, 0);
    EXPECT_THROW(bench.sim().sendGenericReply(monitor, 32, tooLong), std::invalid_argument);
    EXPECT_THROW(bench.sim().sendGenericReply(monitor, 256, {}), std::invalid_argument);
    EXPECT_THROW(bench.sim().sendGenericReply({0, 2}, 32, {}), std::invalid_argument) << "no such panel";
    EXPECT_EQ(bench.link(2).pendingEvents(monitor), 0u);
}
