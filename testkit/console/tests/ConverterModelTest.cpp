/*
 * Exchanges framed messages with simulated converter cards through a serial port, and checks how
 * desk text describes such cards. A bench builds the simulator from the text, opens the engine's
 * end of the converter link and handles one request at a time: write it, wait until the link has
 * logged it, drain the port, decode. Statuses come back on polls and not in reply to a
 * configuration, so a test that changes a card has to poll to see the effect. Faults are set
 * directly on the card's model, while their results are read from the port.
 */
#include "testkit/console/ConverterModel.h"

#include <gtest/gtest.h>

#include "platform/serial/SerialPort.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/PanelFrame.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::testkit;
using korvane::platform::ReadTimeouts;
using korvane::platform::SerialPort;
using korvane::platform::SerialSettings;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 10s;
constexpr std::uint32_t kConverterBaud = 19200;

// Two cards on the converter link, in a suite of their own, with the engine's end of the link.
class Bench {
public:
    // The COM number comes from the simulator's converter link, so the simulator has to be built
    // before the port can be opened.
    explicit Bench(std::string_view deskText) : m_sim(DeskDescription::parse(deskText)) {
        SerialSettings settings;
        settings.baudRate = kConverterBaud;
        auto result = SerialPort::open(m_sim.link(ConverterCard::kLink).comNumber(), settings);
        EXPECT_TRUE(result) << result.reason();
        m_port = std::move(result.port);
    }

    ConsoleSimulator& sim() { return m_sim; }
    SimulatedPanelLink& link() { return m_sim.link(ConverterCard::kLink); }

    // Sends the message and returns the messages the card said before the end of stream (and
    // whether the frame was answered at all).
    std::vector<PanelMessage> send(const PanelMessage& message, bool* answered = nullptr) {
        // Taken before the write so that the wait below starts at this request's own entry. Taken
        // afterwards, the count could already include that entry, and the wait would pass over it
        // and run out.
        const std::size_t before = link().receivedCount();
        const Bytes request = PanelFrame::encode(message.bytes());
        EXPECT_EQ(m_port->write(request, 1s).count, request.size());
        const auto logged = link().waitFor([](const ReceivedMessage&) { return true; }, kPatience, before);
        EXPECT_TRUE(logged) << "the link did not log the request";
        // False both when the card heard the request without replying, as a silent card does, and
        // when the wait ran out and there is no entry to look at.
        if (answered != nullptr) *answered = logged && logged->answered;
        Bytes all;
        // The zero timeout leaves no time for late bytes, so the reply has to be in the port once
        // the request is logged. A reply of more than 512 bytes is gathered over several reads.
        for (;;) {
            std::uint8_t buffer[512];
            const auto got = m_port->read(buffer, ReadTimeouts::any(0ms));
            if (got.count == 0) break;
            all.insert(all.end(), buffer, buffer + got.count);
        }
        std::vector<PanelMessage> said;
        // The decoder carries a partial frame from one push to the next and hands out a message on
        // the byte that completes it, so one pass can yield several messages, as the burst case
        // needs.
        PanelFrameDecoder decoder;
        for (std::uint8_t byte : all) {
            if (auto frame = decoder.push(byte)) said.emplace_back(std::move(frame->message));
        }
        // Only a closing end of stream is dropped. A card with nothing to say therefore gives an
        // empty vector, and an end of stream in any other place stays in the result.
        if (!said.empty() && said.back().type() == PanelMessageType::EndOfStream) said.pop_back();
        return said;
    }
    std::vector<PanelMessage> poll(int card, bool* answered = nullptr) {
        return send(PanelMessage::poll({static_cast<std::uint8_t>(card), ConverterCard::kPanelType}), answered);
    }

private:
    // Members are destroyed in reverse order, so the port closes before the simulator goes, and
    // the simulator goes before its suite.
    ScopedSuite m_suite;
    ConsoleSimulator m_sim;
    std::unique_ptr<SerialPort> m_port;
};

// Both words go out lowest byte first, w0 in bytes 0 to 3 and w1 in bytes 4 to 7, with the start
// channel in byte 8 and zeros after it. A w0 of 0x1bffc026 becomes 26 c0 ff 1b.
PanelMessage configuration(int card, std::uint32_t w0, std::uint32_t w1, std::uint8_t start) {
    Bytes data(16, 0);
    for (int i = 0; i < 4; ++i) {
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w0 >> (8 * i));
        data[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(w1 >> (8 * i));
    }
    data[8] = start;
    return PanelMessage::make(ConverterModel::kConfigurationType,
                              {static_cast<std::uint8_t>(card), ConverterCard::kPanelType}, data);
}

PanelMessage statusOf(int card, Bytes bytes) {
    return PanelMessage::make(ConverterModel::kStatusType, {static_cast<std::uint8_t>(card), ConverterCard::kPanelType},
                              bytes);
}

// The cards differ in every setting, so a value stored in the wrong field or on the wrong card
// shows up. The rate is kept as an index: 48000 gives 1 and 96000 gives 3.
constexpr const char* kTwoCards =
    "converter id=0 rate=48000 slaveboard=yes\n"
    "converter id=4 rate=96000 lock=no system=madi madirx=2\n";

}  // namespace

TEST(ConverterModelTest, TheDeskFileDescribesCardsOnTheConverterLink) {
    const DeskDescription desk = DeskDescription::parse(kTwoCards);
    const DeskLink& link = desk.link(ConverterCard::kLink);
    ASSERT_EQ(link.panels.size(), 2u);
    EXPECT_EQ(link.panels[0].address, (PanelAddress{0, 11}));
    EXPECT_EQ(link.panels[0].converter, (ConverterCard{1, true, false, true, 0}));
    EXPECT_EQ(link.panels[1].converter, (ConverterCard{3, false, true, false, 2}));
    EXPECT_EQ(ConverterCard{}.statusBytes(), (std::array<std::uint8_t, 7>{0, 0, 1, 1, 0, 0, 0}));

    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad cases[] = {
        {"converter id=5\n", "id=5 is out of range 0..4"},
        {"converter rate=48000\n", "a converter needs id= (0 to 4)"},
        {"converter id=1 rate=44000\n", "rate=44000 is not a converter rate (44100 ... 192000)"},
        {"converter id=1 system=usb\n", "system= takes firewire or madi, not \"usb\""},
        {"converter id=1 madirx=4\n", "madirx=4 is out of range 0..3"},
        {"converter id=1 slave=1\n", "unknown setting \"slave\" for a converter"},
        {"converter id=1\nlink 14\npanel id=1 type=11\n", "is on link 14 already (line 1)"},
    };
    // Matches only part of the message. The last case shows that a converter takes a place on link
    // 14 as a panel of type 11, so an explicit panel with the same ID clashes with it.
    for (const Bad& c : cases) {
        try {
            DeskDescription::parse(c.text);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const DeskFileError& e) {
            EXPECT_NE(e.message().find(c.error), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(ConverterModelTest, ACardReportsItselfUntilConfiguredThenAnswersEachConfigurationOnce) {
    Bench bench(kTwoCards);
    const PanelMessage card0 = statusOf(0, {1, 0, 1, 1, 1, 0, 0});
    EXPECT_EQ(bench.poll(0), std::vector{card0});
    EXPECT_EQ(bench.poll(0), std::vector{card0}) << "an unconfigured card reports on every poll";
    EXPECT_EQ(bench.poll(4), std::vector{statusOf(4, {3, 0, 0, 0, 0, 1, 2})});

    // A configuration is recorded with its words and answered with one status.
    EXPECT_TRUE(bench.send(configuration(0, 0x1bffc026, 0x0001c03f, 1)).empty()) << "answered on the poll";
    ConverterModel& model = bench.sim().converter(0);
    ASSERT_EQ(model.configurations().size(), 1u);
    // A copy, so these checks do not depend on the list staying as it is when more configurations
    // arrive.
    const auto got = model.configurations()[0];
    EXPECT_EQ(got.w0, 0x1bffc026u);
    EXPECT_EQ(got.w1, 0x0001c03fu);
    EXPECT_EQ(got.startChannel, 1);
    EXPECT_EQ(got.rateIndex(), 1);
    EXPECT_TRUE(got.syncMaster());
    EXPECT_EQ(bench.poll(0), std::vector{card0});
    EXPECT_TRUE(bench.poll(0).empty()) << "a configured card owes nothing more";

    // Two configurations before a poll owe two statuses; a short one is not a configuration.
    bench.send(configuration(0, 0x20, 0, 9));
    bench.send(configuration(0, 0x24, 0, 9));
    bench.send(PanelMessage::make(ConverterModel::kConfigurationType, {0, 11}, Bytes{1, 2, 3}));
    EXPECT_EQ(bench.poll(0).size(), 2u);
    EXPECT_EQ(model.configurations().size(), 3u);
    EXPECT_TRUE(model.waitForConfiguration([](const auto& c) { return c.w0 == 0x24; }, 0ms));
    // Two polls before the configuration, one status for the first configuration and two for the
    // next pair make 5. Card 4's status is not counted here, as each model counts its own.
    EXPECT_EQ(model.statusesSaid(), 5u);

    // Card 1 is a valid ID that this desk does not have, and 5 is beyond the highest ID; both are
    // refused the same way.
    EXPECT_THROW(bench.sim().converter(1), std::invalid_argument);
    EXPECT_THROW(bench.sim().converter(5), std::invalid_argument);
    EXPECT_THROW(model.setRateIndex(6), std::invalid_argument);
}

TEST(ConverterModelTest, FaultsShowInTheStatuses) {
    struct Case {
        const char* name;
        std::function<void(ConverterModel&)> fault;
        std::vector<PanelMessage> said;
    };
    const PanelMessage locked = statusOf(0, {1, 0, 1, 1, 1, 0, 0});
    // A changed state owes one status by itself, and setting the same state again owes none. The
    // reported ID and the burst length only shape the next status, so those cases call
    // reportStatus to cause one.
    const std::vector<Case> cases = {
        {"lock lost", [](ConverterModel& m) { m.setLocked(false); }, {statusOf(0, {1, 0, 0, 1, 1, 0, 0})}},
        {"the same state again", [](ConverterModel& m) { m.setLocked(true); }, {}},
        {"wrong card",
         [](ConverterModel& m) {
             m.setReportedId(2);
             m.reportStatus();
         },
         {statusOf(2, {1, 0, 1, 1, 1, 0, 0})}},
        {"burst",
         [](ConverterModel& m) {
             m.burst(3);
             m.reportStatus();
         },
         {locked, locked, locked}},
        {"MADI receive error", [](ConverterModel& m) { m.setMadiReceive(3); }, {statusOf(0, {1, 0, 1, 1, 1, 0, 3})}},
        {"rate change", [](ConverterModel& m) { m.setRateIndex(4); }, {statusOf(0, {4, 0, 1, 1, 1, 0, 0})}},
    };
    for (const Case& c : cases) {
        Bench bench(kTwoCards);
        // Configuring the card and collecting its answer makes it quiet. An unconfigured card
        // reports on every poll, which would hide whether the fault itself caused a status.
        bench.send(configuration(0, 0x24, 0, 1));
        bench.poll(0);
        ConverterModel& model = bench.sim().converter(0);
        c.fault(model);
        EXPECT_EQ(bench.poll(0), c.said) << c.name;
        EXPECT_TRUE(bench.poll(0).empty()) << c.name << ": said once";
    }

    // A silent card answers no poll; what it owes waits until it speaks again.
    Bench bench(kTwoCards);
    ConverterModel& model = bench.sim().converter(0);
    model.setSilent(true);
    // Starts as true so that the check for false proves the bench really reported a missing
    // answer.
    bool answered = true;
    EXPECT_TRUE(bench.poll(0, &answered).empty());
    EXPECT_FALSE(answered);
    bench.send(configuration(0, 0x24, 0, 1));
    EXPECT_EQ(model.configurations().size(), 1u) << "it still hears";
    model.setSilent(false);
    // One status only: the configuration heard during the silence is still owed, while the
    // unanswered poll adds nothing.
    EXPECT_EQ(bench.poll(0, &answered), std::vector{locked});
    EXPECT_TRUE(answered);
}
