/*
 * Checks the serial line to the preamp units against a simulated peer: which settings name a COM
 * port, how an opened port looks from the far end, and how long an empty read lasts. Tests that
 * open a port build the suite first, then the peer, then the line; locals go down in reverse, so
 * the line closes while its peer still stands.
 */
#include "bridges/preamp/PreampSerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/SimulatedSerialPeer.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(PreampSerialPort, TheSettingNamesComOneTo254) {
    // Each end of the range is paired with the first value outside it: 1 against 0, 254 against
    // 255.
    const std::pair<int, std::optional<int>> cases[] = {{5, 5}, {12, 12}, {1, 1}, {254, 254}, {0, std::nullopt},
                                                        {255, std::nullopt}, {300, std::nullopt}, {-1, std::nullopt}};
    for (const auto& [setting, com] : cases) EXPECT_EQ(CPreampSerialPort::ComNumberFor(setting), com) << setting;
}

TEST(PreampSerialPort, OpensTheConfiguredPortAt19200WithDtrAndRtsOff) {
    testkit::ScopedSuite suite;
    EXPECT_EQ(CPreampSerialPort::OpenConfigured(), nullptr) << "no setting: no port";
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, MicQ290UsbComPortValueName, 12);
    EXPECT_EQ(CPreampSerialPort::OpenConfigured(), nullptr) << "COM12 is not there";

    // The setting stays at 12, so the peer alone turns the null result above into an open port.
    testkit::SimulatedSerialPeer peer(12);
    auto line = CPreampSerialPort::OpenConfigured();
    ASSERT_NE(line, nullptr);
    // The peer learns of the port's state in its own time, hence a wait; the check after it relies
    // on this condition having held.
    ASSERT_TRUE(peer.waitFor(
        [](const testkit::SerialPeerState& state) {
            return state.connected && state.settings.baudRate == 19200 && !state.rts && !state.dtr;
        },
        10s));
    EXPECT_EQ(peer.state().settings.toString(), "19200 8N1");

    // A read returns what waits at once.
    const std::uint8_t answer[] = {0x81, 0x44};
    ASSERT_EQ(peer.write(answer, 5s).count, 2u);
    std::uint8_t buffer[8] = {};
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so they add up: after 1 byte the next read
    // fills from buffer + 1 with room for 7. The 100 tries end the loop if the bytes never come.
    for (int i = 0; i < 100 && got < 2; ++i) got += line->Read(std::span(buffer + got, sizeof buffer - got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buffer[0], 0x81);
    line->Write(std::span(answer, 1));
    line->WaitTransmitEmpty();
    std::uint8_t seen[1] = {};
    EXPECT_EQ(peer.read(seen, 5s).count, 1u);
    EXPECT_EQ(seen[0], 0x81);
}

TEST(PreampSerialPort, AReadWithNothingWaitingGivesUpAfter150ms) {
    testkit::ScopedSuite suite;
    testkit::ManualTime time;
    testkit::SimulatedSerialPeer peer(3);
    auto line = CPreampSerialPort::Open(3);
    ASSERT_NE(line, nullptr);
    std::uint64_t elapsed = 0;
    std::uint8_t buffer[4] = {};
    const std::size_t got = time.runWhileTimeMoves([&] { return line->Read(buffer); }, elapsed, 10ms);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(elapsed, 150u);
    // Two full waits of 150 ms would make 300 and fail here.
    EXPECT_LT(elapsed, 300u);
}

}  // namespace
}  // namespace korvane
