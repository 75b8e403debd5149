// PreampLink and PreampHuiLink as programs: PreampLink between the desk servers' doubles (5509,
// 5510) and the preamp unit simulator on a simulated COM port; PreampHuiLink between
// DeskEngine's 5511 double and the DAW simulator.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/process/ProcessTable.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/PreampControlMessages.h"
#include "testkit/deskengine/DeskServerDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/preamp/PreampUnitLine.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testkit::DawSimulator;
using testkit::DeskServerDouble;
using testkit::PreampControlMessages;
using testkit::PreampUnitSimulator;
using testkit::RunningProgram;

// The longest one wait may take; a wait that is met earlier ends earlier.
constexpr auto kWithin = 20s;
// Goes both into the registry, where the program looks it up, and into the simulated line, so the
// two meet on one port.
constexpr int kCom = 4;
constexpr int kChannel = 2;

// Builds the 21-byte record a desk is expected to receive: unit, kind, then the data, with zeros
// up to the end. Record(3, 2, {1}) is 3, 2, 1 and eighteen zeros. The data may hold at most 19
// bytes, since the copy does not check the room left.
Bytes Record(std::uint8_t unit, std::uint8_t kind, std::span<const std::uint8_t> data) {
    Bytes record(21, 0);
    record[0] = unit;
    record[1] = kind;
    std::copy(data.begin(), data.end(), record.begin() + 2);
    return record;
}

// Sets the scene before a test body starts its program. The members are built before the
// constructor's body runs, so the port number is written into the registry of the suite that
// m_Suite has set up, and it is there when the program starts.
class PreampLinkProgramTest : public testing::Test {
protected:
    PreampLinkProgramTest() {
        CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, MicQ290UsbComPortValueName, kCom);
    }

    // Declared first, so it is built before the doubles and the line and outlives them.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble m_Engine{5509};
    DeskServerDouble m_Screen{5510};
    testkit::PreampUnitLine m_Line{kCom};
};

TEST_F(PreampLinkProgramTest, AUnitOnTheLineIsReportedAndDeskEnginesCommandsReachIt) {
    const auto block = PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B);
    // The same block is given to the simulated unit and expected back in the settings record
    // below.
    m_Line.units().AddUnit(3, block, {10, 20, 30, 40});
    RunningProgram preampLink("PreampLink");
    ASSERT_TRUE(m_Engine.waitForClient(kWithin));
    ASSERT_TRUE(m_Screen.waitForClient(kWithin));
    // Kind 2 tells of a unit's presence: data 1 for found here, data 0 for lost at the end of the
    // test.
    const Bytes found = Record(3, 2, Bytes{1});
    const Bytes settings = Record(3, 4, block);
    for (DeskServerDouble* desk : {&m_Screen, &m_Engine}) {
        // The port in the failure text tells which of the two desks missed the record.
        EXPECT_TRUE(desk->waitForBytes(found, kWithin)) << desk->basePort();
        EXPECT_TRUE(desk->waitForBytes(settings, kWithin)) << desk->basePort();
    }
    // Meters: DeskScreen only.
    EXPECT_TRUE(m_Screen.waitForBytes(Record(3, 3, Bytes{10, 20, 30, 40, 100}), kWithin));
    // Looks only at what has already arrived, without waiting. It comes after DeskScreen's meters
    // were seen, so meters were being sent by then. The size test keeps bytes[1] from being read
    // in a shorter packet.
    EXPECT_FALSE(m_Engine.waitFor([](const DeskServerDouble::Packet& p) { return p.bytes.size() > 1 && p.bytes[1] == 3; },
                                  0ms));

    ASSERT_TRUE(m_Engine.send(Bytes{3, 0x11, 1, 0x25}));
    // The frame reaches the line some time after the send. This has to be an ASSERT, because the
    // next line reads element 0.
    ASSERT_TRUE(testkit::eventually([&] { return !m_Line.units().FramesOf(3, 0x11).empty(); }, kWithin));
    // The command's 0x11, 1, 0x25 stand as the second to fourth bytes of the frame.
    EXPECT_EQ(m_Line.units().FramesOf(3, 0x11)[0].bytes, (Bytes{0x84, 0x11, 0x01, 0x25, 0x7F, 0x25, 0xFF}));

    // The unit goes quiet: lost after its missed polls, at both desks.
    m_Line.units().SetSilent(3, true);
    EXPECT_TRUE(m_Screen.waitForBytes(Record(3, 2, Bytes{0}), kWithin));
    EXPECT_TRUE(m_Engine.waitForBytes(Record(3, 2, Bytes{0}), kWithin));
}

TEST_F(PreampLinkProgramTest, ANewCopyEndsTheRunningOne) {
    RunningProgram first("PreampLink");
    // The first copy must be up and connected before the second starts, or there might be no
    // running copy to end.
    ASSERT_TRUE(m_Engine.waitForClient(kWithin));
    RunningProgram second("PreampLink");
    EXPECT_TRUE(first.waitForExit(kWithin).has_value());
    // The new copy runs on: a unit put on the line once the old copy is gone is its to report.
    m_Line.units().AddUnit(3);
    EXPECT_TRUE(m_Engine.waitForBytes(Record(3, 2, Bytes{1}), kWithin));
    // A wait of 0 ms asks only whether the program has exited by now; no value means it still
    // runs.
    EXPECT_FALSE(second.waitForExit(0ms).has_value());
    EXPECT_EQ(platform::ProcessTable::findByName("PreampLink"), std::vector<pid_t>{second.pid()});
}

// Uses no fixture, because PreampLinkProgramTest would write a COM port number into the registry.
TEST(PreampLinkProgramIdle, WithoutAPortItRunsIdle) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble engine{5509};
    RunningProgram preampLink("PreampLink");
    ASSERT_TRUE(engine.waitForClient(kWithin));
    // A command that has no line to go to must not end the program either.
    EXPECT_TRUE(engine.send(Bytes{0, 0x11, 0, 5}));
    // Here the full 300 ms should pass, which gives a failing program time to exit before the
    // count below is checked.
    EXPECT_FALSE(preampLink.waitForExit(300ms).has_value());
    EXPECT_EQ(engine.receivedCount(), 0u);
}

// The same arrangement for PreampHuiLink: the channel is in the registry before a test body starts
// the program, and the DAW simulator is built with the same one.
class PreampHuiLinkProgramTest : public testing::Test {
protected:
    PreampHuiLinkProgramTest() {
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanQ290ValueName, kChannel);
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    DeskServerDouble m_Engine{5511};
    DawSimulator m_Daw{kChannel, DawSimulator::Dialect::PreampControl};
};

TEST_F(PreampHuiLinkProgramTest, ConsoleStatesReachTheDawAndTheDawsChangesReachDeskEngine) {
    RunningProgram preampHuiLink("PreampHuiLink");
    ASSERT_TRUE(m_Engine.waitForClient(kWithin));
    ASSERT_TRUE(m_Engine.send(Bytes{3, 0, 0x20, 4}));
    ASSERT_TRUE(testkit::eventually([&] { return !m_Daw.preampBursts().empty(); }, kWithin));
    // Compares the first burst only; the ASSERT above makes sure there is one.
    EXPECT_EQ(m_Daw.preampBursts()[0], (PreampControlMessages::Burst{3, 0, {0, 0, 0, 0, 0, 0, 7}}));

    // The opposite direction: the DAW's 9 and 0x0A are expected at DeskEngine as 11 and 6, so the
    // numbers are translated on the way and not passed through.
    ASSERT_TRUE(m_Daw.send(PreampControlMessages::parameter(3, 0, 9, 0x0A)));
    EXPECT_TRUE(m_Engine.waitForBytes(Bytes{3, 0, 11, 6}, kWithin));
    ASSERT_TRUE(m_Daw.send(PreampControlMessages::presenceQuery(1)));
    EXPECT_TRUE(m_Daw.waitForBytes(Bytes{0xA1, 0x00, 0x00, 0xB1, 0x0A, 0x7F}, kWithin));
}

TEST_F(PreampHuiLinkProgramTest, ANewCopyEndsTheRunningOne) {
    RunningProgram first("PreampHuiLink");
    ASSERT_TRUE(m_Engine.waitForClient(kWithin));
    RunningProgram second("PreampHuiLink");
    EXPECT_TRUE(first.waitForExit(kWithin).has_value());
    // The new copy runs on: it answers the DAW's presence query. A query sent before its socket
    // is up is lost like any datagram without a listener, so the DAW asks until it is answered.
    const std::size_t from = m_Daw.receivedCount();
    // Each round sends one query and waits 100 ms for the answer, and kWithin limits the rounds
    // together. Counting from the position taken after the first copy's exit leaves out anything
    // the DAW received earlier.
    EXPECT_TRUE(testkit::eventually(
        [&] {
            return m_Daw.send(PreampControlMessages::presenceQuery(1)) &&
                   m_Daw.waitForBytes(Bytes{0xA1, 0x00, 0x00, 0xB1, 0x0A, 0x7F}, 100ms, from).has_value();
        },
        kWithin));
    EXPECT_FALSE(second.waitForExit(0ms).has_value());
    EXPECT_EQ(platform::ProcessTable::findByName("PreampHuiLink"), std::vector<pid_t>{second.pid()});
}

}  // namespace
}  // namespace korvane
