// The simulator as a program of its own, as ./run and tests between programs start it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/TcpSocket.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::TcpSocket;
using korvane::testkit::eventually;
using korvane::testkit::RunningProgram;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;

namespace {

// The upper limit of a wait, not a delay: a step that succeeds sooner goes on at once.
constexpr auto kGenerous = 20s;

}  // namespace

TEST(ConsoleLinkSimProgramTest, ServesTheLinksItIsGivenUntilTerminated) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    RunningProgram simulator("korvane-console-link-sim", {"4"});

    TcpSocket data;
    // The simulator is a separate process and may not listen yet, so the connect is repeated until
    // it does. Link 4 has its data port at 1000 + 2 * 4 = 1008.
    ASSERT_TRUE(eventually(
        [&] { return data.connect("127.0.0.1", 1008, kGenerous) == TcpSocket::ConnectStatus::Connected; }, kGenerous))
        << "the simulator never listened";
    std::vector<std::uint8_t> greeting(1);
    EXPECT_TRUE(data.readExact(greeting, kGenerous).ok());
    // One message: the count 1 as four little-endian bytes, then the tag 91. The answer is a bare
    // byte with no count.
    const std::vector<std::uint8_t> check{1, 0, 0, 0, 91};
    EXPECT_TRUE(data.write(check, kGenerous).ok());
    std::vector<std::uint8_t> answer(1);
    EXPECT_TRUE(data.readExact(answer, kGenerous).ok());
    EXPECT_EQ(answer[0], 47);

    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // port numbers open.
    EXPECT_EQ(simulator.line(kGenerous).rfind("console link 4: data port ", 0), 0u);
    // Ended with a link still connected: the log says how, to its last line.
    EXPECT_EQ(simulator.stop(kGenerous), 0);
    // Signal 15 is SIGTERM; the exit code 0 above shows that the program handled it and was not
    // killed by it.
    EXPECT_EQ(simulator.line(kGenerous), "console link simulator: signal 15, stopping");
    EXPECT_EQ(simulator.line(kGenerous), "console link simulator: stopped");
}

TEST(ConsoleLinkSimProgramTest, RefusesALinkThatIsNotANumber) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    for (const char* bad : {"x", "-1", "256", ""}) {
        RunningProgram simulator("korvane-console-link-sim", {bad});
        // Nothing stops the program here: it has to end by itself with code 2.
        EXPECT_EQ(simulator.waitForExit(kGenerous), 2) << '"' << bad << '"';
    }
}
