/*
 * Checks the parser of wiring text on its own, then a running SerialCard through ports opened by
 * COM number. The card tests parse a wiring, build the card from it, open the ports it names and
 * compare what crosses between them. Data is checked by writing at one end and reading at the
 * other, and modem lines by waiting until a change made at one port shows at another.
 */
#include "testkit/serialcard/SerialCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/serial/SerialPort.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using namespace korvane::testkit;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

SerialCardWiring Wiring(const std::string& text) {
    std::string error;
    auto wiring = SerialCardWiring::Parse(text, error);
    EXPECT_TRUE(wiring) << error;
    // After a failed parse the caller gets an empty wiring, so the failure is reported with its
    // reason and the empty optional is not dereferenced.
    return wiring ? *wiring : SerialCardWiring{};
}

std::unique_ptr<platform::SerialPort> Open(int com) {
    platform::SerialOpenResult opened = platform::SerialPort::open(com);
    EXPECT_TRUE(opened) << opened.reason();
    return std::move(opened.port);
}

Bytes Send(platform::SerialPort& from, platform::SerialPort& to, const Bytes& bytes) {
    EXPECT_EQ(from.write(bytes, 1s).count, bytes.size());
    Bytes got(bytes.size());
    // Cut to the number of bytes that arrived, so a short read shows in the caller's comparison as
    // a shorter vector and not as trailing zeros.
    got.resize(to.read(got, platform::ReadTimeouts::fill(5s)).count);
    return got;
}

bool CtsBecomes(platform::SerialPort& port, bool on) {
    // The change reaches the other port through the card, not within the setDtr call, so the lines
    // are polled. A failed read of the lines counts as "not yet".
    return eventually([&] {
        const auto lines = port.modemLines();
        return lines && lines->cts == on;
    });
}

class SerialCardTest : public ::testing::Test {
protected:
    ScopedSuite suite;
};

}  // namespace

TEST(SerialCardWiringTest, RefusesWiringThatNamesNoPortOrWiresOneTwice) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"pair 3", "line 1: expected: pair A B"},
        {"pair 3 3", "line 1: expected: pair A B"},
        {"loop 0", "line 1: expected: loop P"},
        {"open 256", "line 1: expected: open P"},
        {"pair 3 4\nloop 4", "line 2: a port is wired twice"},
        {"ltc 9\nltc 10", "line 2: one LTC reader box per card"},
        {"corrupt 3 1", "line 1: corrupt names a port not wired above"},
        {"loop 3\ncorrupt 3 0", "line 2: expected a byte number from 1"},
        {"cts 11 from 5\nopen 11", "cts 11 from 5: both ports must be wired"},
        {"ltc-fault loud", "line 1: expected: ltc-fault bad-sum|silence"},
        {"wire 3 4", "line 1: unknown item \"wire\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SerialCardWiring::Parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string error;
    // The cts line stands before the lines that wire its two ports, so a cts may name ports wired
    // further down. A corrupt line may not, as the "corrupt 3 1" case above shows.
    const auto wiring = SerialCardWiring::Parse("# card\npair 3 4  # first pair\ncts 11 from 5\nopen 5\nopen 11\n", error);
    ASSERT_TRUE(wiring) << error;
    EXPECT_EQ(wiring->ports.at(3).partner, 4);
    EXPECT_EQ(wiring->ctsFromDtr.count(5), 1u);
}

TEST_F(SerialCardTest, ACrossedPairCarriesDataBothWaysAndEachDtrToTheOthersCtsAndDsr) {
    SerialCard card(Wiring("pair 3 4\n"));
    auto a = Open(3);
    auto b = Open(4);
    EXPECT_EQ(Send(*a, *b, {1, 2, 3}), (Bytes{1, 2, 3}));
    EXPECT_EQ(Send(*b, *a, {'x', 'y'}), (Bytes{'x', 'y'}));

    a->setDtr(true);
    EXPECT_TRUE(CtsBecomes(*b, true));
    // CTS has already been seen on, and the same DTR drives both lines of a pair, so DSR is read
    // once without waiting.
    EXPECT_TRUE(b->modemLines()->dsr);
    a->setDtr(false);
    EXPECT_TRUE(CtsBecomes(*b, false));
    b->setDtr(true);
    EXPECT_TRUE(CtsBecomes(*a, true));
}

TEST_F(SerialCardTest, LoopPlugsCtsLinksCutCablesAndCorruptBytes) {
    SerialCard card(Wiring("loop 7\nmidi 10\npair 5 6\nopen 11\ncts 11 from 5\ncut 3 4\npair 13 14\ncorrupt 13 2\n"));
    auto loop = Open(7);
    EXPECT_EQ(Send(*loop, *loop, {9, 8}), (Bytes{9, 8}));
    auto midi = Open(10);
    EXPECT_EQ(Send(*midi, *midi, {0x90, 0x40, 0x7F}), (Bytes{0x90, 0x40, 0x7F}));

    auto five = Open(5);
    auto eleven = Open(11);
    five->setDtr(true);
    EXPECT_TRUE(CtsBecomes(*eleven, true));

    auto three = Open(3);
    auto four = Open(4);
    EXPECT_EQ(three->write(Bytes{1, 2}, 1s).count, 2u);
    // Waits until the card has taken both bytes from port 3. Without this, the empty read at port
    // 4 could merely mean that it came too early.
    ASSERT_TRUE(eventually([&] { return card.BytesFrom(3) == 2; }));
    Bytes none(2);
    EXPECT_EQ(four->read(none, platform::ReadTimeouts::any(0ms)).count, 0u);

    auto thirteen = Open(13);
    auto fourteen = Open(14);
    // Only the second byte changes: 0x20 with every bit flipped is 0xDF.
    EXPECT_EQ(Send(*thirteen, *fourteen, {0x10, 0x20, 0x30}), (Bytes{0x10, 0xDF, 0x30}));
}

TEST_F(SerialCardTest, TheLtcBoxAnswersPollsAndCountsRelayToggles) {
    SerialCard card(Wiring("ltc 9\n"));
    ASSERT_NE(card.Ltc(), nullptr);
    auto port = Open(9);
    EXPECT_EQ(port->write(Bytes{0xC3, 0, 0, 0, 0xE9}, 1s).count, 5u);
    Bytes reply(7);
    // The answer to the poll comes back after the bytes written before it were handled, so the
    // relay can be checked without a further wait.
    EXPECT_EQ(port->read(reply, platform::ReadTimeouts::fill(5s)).count, 7u);
    EXPECT_EQ(card.Ltc()->RelayToggles(), 1u);
    EXPECT_TRUE(card.Ltc()->RelaySwitched());
    // A partial command followed by a poll is no toggle.
    EXPECT_EQ(port->write(Bytes{0xC3, 0, 0xE9}, 1s).count, 3u);
    EXPECT_EQ(port->read(reply, platform::ReadTimeouts::fill(5s)).count, 7u);
    EXPECT_EQ(card.Ltc()->RelayToggles(), 1u);
}
