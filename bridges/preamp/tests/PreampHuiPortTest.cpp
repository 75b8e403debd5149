/*
 * Checks the exchange of preamp settings between DeskEngine and a DAW, first in the pure
 * conversion functions and then over live connections. A DeskEngine packet holds unit, channel,
 * state bits and gain step, and goes out to the DAW as seven controller messages. In the other
 * direction a controller message is routed, stored in a parameter table and compared with what was
 * last reported, so that DeskEngine hears about new values alone. The gain is a step on
 * DeskEngine's side and a code on the DAW's. The port reads its channel from the registry when it
 * is built, so each test must write that value first.
 */
#include "bridges/preamp/PreampHuiPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

#include "bridges/core/BridgeConsoleLink.h"
#include "bridges/preamp/PreampControlDialect.h"
#include "bridges/preamp/PreampGainCodes.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/PreampControlMessages.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testkit::DawSimulator;
using testkit::DeskServerDouble;
using testkit::PreampControlMessages;

constexpr auto kWithin = 10s;
constexpr int kHuiPort = 5511;

TEST(PreampParameterTable, StoreTakesOnlyTheTablesParameters) {
    struct Case {
        // The entry is unit * 4 + channel. Two units share a MIDI channel, the odd one starting at
        // controller 0x40, and each preamp channel takes 0x10 controllers. So unit 3 channel 0 is
        // entry 12 on status 0xB1, and its gain, p 9, is controller 0x49 and is kept as byte 6.
        Bytes message;
        bool stored;
        int entry, byteIndex;
    };
    const Case cases[] = {
        {{0xB1, 0x49, 0x0A}, true, 12, 6},   // unit 3 channel 0, gain
        {{0xB0, 0x30, 0x02}, true, 3, 0},    // unit 0 channel 3, input 2
        {{0xB0, 0x30, 0x03}, false, 0, 0},   // an input above 2
        {{0xB7, 0x75, 0x7F}, true, 63, 5},   // unit 15 channel 3, switch p 5
        {{0xB8, 0x00, 0x01}, false, 0, 0},   // MIDI channel 9
        {{0xB0, 0x06, 0x01}, false, 0, 0},   // p 6-8
        {{0xB0, 0x08, 0x01}, false, 0, 0},
        {{0xB0, 0x0A, 0x01}, false, 0, 0},   // p 10-15
        {{0xB0, 0x0F, 0x01}, false, 0, 0},
        {{0x90, 0x01, 0x01}, false, 0, 0},   // not a controller
        {{0xB2, 0x81, 0x01}, false, 0, 0},   // no controller number
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so a refused message can be shown to leave it equal to an
        // untouched one.
        CPreampParameterTable table;
        EXPECT_EQ(table.Store(c.message[0], c.message[1], c.message[2]), c.stored) << ::testing::PrintToString(c.message);
        if (c.stored) {
            EXPECT_EQ(table.Get(c.entry, c.byteIndex), c.message[2]);
        } else {
            EXPECT_EQ(table.Bytes(), CPreampParameterTable().Bytes());
        }
    }
}

TEST(PreampParameterTable, EveryEntryRoundTripsThroughItsControllers) {
    for (int unit = 0; unit < 16; ++unit) {
        for (int channel = 0; channel < 4; ++channel) {
            for (int k = 0; k < 7; ++k) {
                // Locate must undo StatusFor and ControllerFor for all 16 * 4 * 7 addresses; two
                // parameters that shared a controller would fail here for one of them.
                const auto address = CPreampParameterTable::Locate(CPreampParameterTable::StatusFor(unit),
                                                                   CPreampParameterTable::ControllerFor(unit, channel, k));
                ASSERT_TRUE(address.has_value());
                EXPECT_EQ(address->unit(), unit);
                EXPECT_EQ(address->channel(), channel);
                EXPECT_EQ(address->byteIndex, k);
            }
        }
    }
}

TEST(PreampGainCodes, BothDirections) {
    // The codes follow step * 5 / 3, rounded: step 4 gives 6.67 and so 7, step 14 gives 23.33 and
    // so 23.
    const std::uint8_t codes[] = {0, 2, 3, 5, 7, 8, 10, 12, 13, 15, 17, 18, 20, 22, 23};
    for (std::uint8_t step = 0; step <= 14; ++step) {
        EXPECT_EQ(PreampGainCodes::CodeForStep(step), codes[step]) << int(step);
        EXPECT_EQ(PreampGainCodes::StepForCode(codes[step]), step) << int(step);
    }
    // The DAW can send codes that no step produces. Such a code takes the step above it, as 4
    // gives step 3, whose own code is 5; code 1 is the exception and gives step 0.
    const std::uint8_t steps[] = {0, 0, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 9, 9, 10, 10, 11, 12, 12, 13, 13, 14};
    for (std::uint8_t code = 0; code <= 23; ++code) EXPECT_EQ(PreampGainCodes::StepForCode(code), steps[code]) << int(code);
    // Steps above 14 and codes above 23 become 0, the lowest gain, and are not clamped to the top.
    EXPECT_EQ(PreampGainCodes::CodeForStep(15), 0);
    EXPECT_EQ(PreampGainCodes::CodeForStep(255), 0);
    EXPECT_EQ(PreampGainCodes::StepForCode(24), 0);
    EXPECT_EQ(PreampGainCodes::StepForCode(127), 0);
}

TEST(PreampHuiPort, ConsoleStatesBecomeTheSevenParameters) {
    using Parameters = std::array<std::uint8_t, 7>;
    // Bit 0x20 makes the first parameter 0, and without it the parameter is 1. Switches are sent
    // as 0 or 127, and the last value is the gain code, here 7 for step 4.
    EXPECT_EQ(CPreampHuiPort::ParametersOf(0x20, 4), (Parameters{0, 0, 0, 0, 0, 0, 7}));
    EXPECT_EQ(CPreampHuiPort::ParametersOf(0x1F, 14), (Parameters{1, 2, 127, 127, 127, 127, 23}));
    EXPECT_EQ(CPreampHuiPort::ParametersOf(0x21, 0), (Parameters{0, 0, 0, 0, 127, 0, 0}));
    // Bit 0x08 alone sets the sixth parameter. Step 20 is out of range, so its gain code is 0.
    EXPECT_EQ(CPreampHuiPort::ParametersOf(0x08, 20), (Parameters{1, 0, 0, 0, 0, 127, 0}));
}

TEST(PreampHuiPort, ChangesAreReportedOncePerNewValueWithTheGainAsAStep) {
    CPreampParameterTable daw;
    CPreampParameterTable reported;
    ASSERT_TRUE(daw.Store(0xB1, 0x49, 0x0A));
    ASSERT_TRUE(daw.Store(0xB0, 0x30, 0x02));
    // The call also brings the reported table up to date, which is why the second call below finds
    // nothing. Changes come in table order, not in order of arrival: entry 3 precedes entry 12
    // although it was stored later. The third byte is 5 plus the byte index, so the gain is 11.
    const auto changes = CPreampHuiPort::ChangesBetween(daw, reported);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], (std::array<std::uint8_t, 4>{0, 3, 5, 2}));
    EXPECT_EQ(changes[1], (std::array<std::uint8_t, 4>{3, 0, 11, 10}));
    // A change still carries the DAW's gain code, and only the packet has the step: code 10
    // becomes step 6. Other parameters pass through as they are.
    EXPECT_EQ(CPreampHuiPort::ChangePacketOf(changes[1]), (std::array<std::uint8_t, 4>{3, 0, 11, 6}));
    EXPECT_EQ(CPreampHuiPort::ChangePacketOf(changes[0]), changes[0]);
    // The same value again: nothing new.
    ASSERT_TRUE(daw.Store(0xB1, 0x49, 0x0A));
    EXPECT_TRUE(CPreampHuiPort::ChangesBetween(daw, reported).empty());
}

TEST(PreampControlDialect, AnswersPresenceQueriesAndRequestsWithoutQueuingThem) {
    struct Case {
        Bytes message;
        bool queued;
        Bytes reply;
    };
    // A presence query is p 10 with value 0 and a request is p 6 with value 0x7F; with another
    // value, 0x16 is queued like a parameter. Routing does not check the address, so the message
    // on 0xB8 is queued too, though the table would refuse it.
    const Case cases[] = {
        {{0xB2, 0x0A, 0x00}, false, {0xA2, 0x00, 0x00, 0xB2, 0x0A, 0x7F}},
        {{0xB2, 0x0A, 0x01}, false, {}},
        {{0xB0, 0x16, 0x7F}, false, {0xB0, 0x16, 0x00}},
        {{0xB7, 0x76, 0x7F}, false, {0xB7, 0x76, 0x00}},
        {{0xB0, 0x16, 0x05}, true, {}},
        {{0xB0, 0x17, 0x7F}, true, {}},
        {{0xA3, 0x10, 0x20}, false, {}},
        {{0xB8, 0x0A, 0x00}, true, {}},
        {{0xB1, 0x49, 0x0A}, true, {}},
        {{0xF0, 0x01, 0xF7}, true, {}},
    };
    const CPreampControlDialect dialect;
    for (const Case& c : cases) {
        ByteArray reply;
        EXPECT_EQ(dialect.Route(c.message, reply), c.queued) << ::testing::PrintToString(c.message);
        EXPECT_EQ(Bytes(reply.begin(), reply.end()), c.reply) << ::testing::PrintToString(c.message);
    }
}

// DeskEngine's 5511 server, PreampHuiLink's console link and port, and the DAW on the port's
// channel.
class PreampHuiPortTest : public ::testing::Test {
protected:
    static constexpr int kChannel = 3;

    PreampHuiPortTest() {
        // Must come before the port is built, because the port decides in its constructor whether
        // it is on.
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, kChannel);
        EXPECT_TRUE(m_Engine.waitForClient(kWithin));
        m_Port = std::make_unique<CPreampHuiPort>(m_Link.GetEngineSocket());
        // The sink is set before dispatch starts, so no packet can be dispatched while the link
        // has no port to give it to.
        m_Link.SetPreampSink(m_Port.get());
        m_Link.StartDispatch();
    }
    ~PreampHuiPortTest() override {
        // The link holds a bare pointer to the port, so dispatch has to stop before the port is
        // destroyed.
        m_Link.StopDispatch();
        m_Port.reset();
    }
    std::vector<Bytes> DawMessages() const {
        std::vector<Bytes> messages;
        for (const auto& datagram : m_Daw.received()) messages.push_back(datagram.bytes);
        return messages;
    }

    // Declared first, so the suite is set up before the members that use its registry and ports,
    // and is torn down after them.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble m_Engine{kHuiPort};
    CBridgeConsoleLink m_Link{kHuiPort, CBridgeConsoleLink::kNoScreen, CBridgeConsoleLink::Form::PreampUnits};
    DawSimulator m_Daw{kChannel, DawSimulator::Dialect::PreampControl};
    std::unique_ptr<CPreampHuiPort> m_Port;
};

TEST_F(PreampHuiPortTest, AConsoleStateReachesTheDawAsSevenControllers) {
    ASSERT_TRUE(m_Port->IsOn());
    EXPECT_EQ(m_Link.GetScreenSocket(), nullptr);
    ASSERT_TRUE(m_Engine.send(Bytes{3, 0, 0x20, 4}));
    ASSERT_TRUE(testkit::eventually([&] { return m_Daw.receivedCount() >= 7; }));
    EXPECT_EQ(DawMessages(), (std::vector<Bytes>{{0xB1, 0x40, 0x00},
                                                 {0xB1, 0x41, 0x00},
                                                 {0xB1, 0x42, 0x00},
                                                 {0xB1, 0x43, 0x00},
                                                 {0xB1, 0x44, 0x00},
                                                 {0xB1, 0x45, 0x00},
                                                 {0xB1, 0x49, 0x07}}));
    // The same state again is sent again; a line input with every switch next.
    ASSERT_TRUE(m_Engine.send(Bytes{3, 0, 0x20, 4}));
    // Waits for whole bursts, since a count of single messages could be met while the last burst
    // is still incomplete.
    ASSERT_TRUE(testkit::eventually([&] { return m_Daw.preampBursts().size() >= 2; }));
    ASSERT_TRUE(m_Engine.send(Bytes{0, 2, 0x1F, 14}));
    ASSERT_TRUE(testkit::eventually([&] { return m_Daw.preampBursts().size() >= 3; }));
    const auto bursts = m_Daw.preampBursts();
    EXPECT_EQ(bursts[1], bursts[0]);
    EXPECT_EQ(bursts[2], (PreampControlMessages::Burst{0, 2, {1, 2, 127, 127, 127, 127, 23}}));
}

TEST_F(PreampHuiPortTest, PacketsForNoUnitOrChannelChangeNothing) {
    // In turn: a unit above 15, a channel above 3, a packet too short, and then a good one. All
    // use one connection, so once the last has come through, the earlier ones have had their
    // chance to show up.
    ASSERT_TRUE(m_Engine.send(Bytes{16, 0, 0, 0}));
    ASSERT_TRUE(m_Engine.send(Bytes{15, 4, 0x20, 1}));
    ASSERT_TRUE(m_Engine.send(Bytes{15, 3}));
    ASSERT_TRUE(m_Engine.send(Bytes{15, 3, 0, 5}));
    ASSERT_TRUE(testkit::eventually([&] { return m_Daw.receivedCount() >= 7; }));
    // Only the last: unit 15 channel 3.
    const auto bursts = m_Daw.preampBursts();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0], (PreampControlMessages::Burst{15, 3, {1, 0, 0, 0, 0, 0, 8}}));
    EXPECT_EQ(m_Daw.receivedCount(), 7u);
}

TEST_F(PreampHuiPortTest, DawChangesReachDeskEngineOnceWithTheGainAsAStep) {
    ASSERT_TRUE(m_Daw.send(Bytes{0xB1, 0x49, 0x0A}));
    ASSERT_TRUE(m_Engine.waitForBytes(Bytes{3, 0, 11, 6}, kWithin).has_value());
    ASSERT_TRUE(m_Daw.send(Bytes{0xB0, 0x30, 0x03}));
    ASSERT_TRUE(m_Daw.send(Bytes{0xB8, 0x00, 0x01}));
    // A repeat of the gain already reported. With the two refused messages before it, it must add
    // nothing; the input change that follows marks the point at which the count can be checked.
    ASSERT_TRUE(m_Daw.send(Bytes{0xB1, 0x49, 0x0A}));
    ASSERT_TRUE(m_Daw.send(Bytes{0xB0, 0x30, 0x02}));
    ASSERT_TRUE(m_Engine.waitForBytes(Bytes{0, 3, 5, 2}, kWithin).has_value());
    const auto received = m_Engine.received();
    ASSERT_EQ(received.size(), 2u);
}

TEST_F(PreampHuiPortTest, PresenceQueriesAreAnsweredAndNotStored) {
    ASSERT_TRUE(m_Daw.send(PreampControlMessages::presenceQuery(2)));
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0xA2, 0x00, 0x00, 0xB2, 0x0A, 0x7F}, kWithin).has_value());
    ASSERT_TRUE(m_Daw.send(PreampControlMessages::request(0, 1)));
    ASSERT_TRUE(m_Daw.waitForBytes(Bytes{0xB0, 0x16, 0x00}, kWithin).has_value());
    // Stored neither: the next real change is the only report.
    ASSERT_TRUE(m_Daw.send(PreampControlMessages::parameter(0, 0, 1, 2)));
    ASSERT_TRUE(m_Engine.waitForBytes(Bytes{0, 0, 6, 2}, kWithin).has_value());
    EXPECT_EQ(m_Engine.receivedCount(), 1u);
}

TEST(PreampHuiPortOff, WithoutAChannelThePortIsOffAndDropsStates) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    for (const int channel : {255, -1}) {
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, channel);
        CPreampHuiPort port(nullptr);
        EXPECT_FALSE(port.IsOn());
        EXPECT_EQ(port.GetSocket(), nullptr);
        // Nothing is expected of these two calls except that they return: the port has neither a
        // socket nor a DeskEngine connection to send on.
        port.TakePreampPacket({0, 0, 0x20, 4});
        port.ApplyPreampState(0, 0, 0x20, 4);
    }
}

TEST(PreampHuiPortOff, AChannelBeyondTheLastUdpPortLeavesThePortOff) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    // The largest int is included because adding anything to it overflows, so the range has to be
    // checked before a port number is computed.
    for (const int channel : {43608, std::numeric_limits<int>::max()}) {
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, channel);
        CPreampHuiPort port(nullptr);
        EXPECT_FALSE(port.IsOn()) << channel;
        EXPECT_EQ(port.GetSocket(), nullptr) << channel;
    }
}

}  // namespace
}  // namespace korvane
