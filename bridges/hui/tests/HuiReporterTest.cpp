/*
 * Drives a real CHuiSurface and checks the packets that a CHuiReporter makes from its state. DAW
 * bytes enter through DecodeDawMessage and console keys through ApplyConsoleEvent; a report then
 * takes two steps, Pass followed by SendReports, whose callback receives a destination and a
 * packet. A packet begins with the port number given to the surface and the report code, and its
 * payload starts at index 2. State lasts from one report to the next within a test, so a test
 * isolates one step by reporting before and after it.
 */
#include "bridges/hui/HuiReporter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "bridges/hui/HuiSurface.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Destination = CHuiReporter::Destination;

struct Sent {
    Destination to;
    Bytes packet;
    // EXPECT_EQ on vectors of Sent needs this; it makes a comparison cover destination, bytes and
    // order together.
    bool operator==(const Sent&) const = default;
};

class HuiReporterTest : public ::testing::Test {
protected:
    void Start(int port, int consoleType = 0) {
        m_Surface = std::make_unique<CHuiSurface>(port, consoleType, 0);
        m_Reporter = std::make_unique<CHuiReporter>(*m_Surface);
    }
    void Activate() {
        m_Surface->ApplyConsoleEvent(9, 1, 0xFF);
        // What switching on reports is dropped here, so the next report in a test starts from a
        // settled state.
        Report();
    }
    void FromDaw(std::initializer_list<Bytes> messages) {
        for (const auto& m : messages) m_Surface->DecodeDawMessage(m);
    }
    // A report pass and a send pass; what went out.
    std::vector<Sent> Report() {
        m_Reporter->Pass();
        std::vector<Sent> sent;
        m_Reporter->SendReports([&](Destination to, std::span<const std::uint8_t> packet) {
            // A span does not own its bytes, so the packet is copied while the callback runs.
            sent.push_back({to, Bytes(packet.begin(), packet.end())});
        });
        return sent;
    }
    // Index 1 holds the report code; a packet too short to have one is skipped.
    static std::vector<Sent> WithCode(const std::vector<Sent>& sent, std::uint8_t code) {
        std::vector<Sent> found;
        for (const auto& s : sent)
            if (s.packet.size() > 1 && s.packet[1] == code) found.push_back(s);
        return found;
    }

    // The reporter works on a reference to the surface, so the surface must outlive it. Members
    // are destroyed in reverse order, which is why the surface is declared first.
    std::unique_ptr<CHuiSurface> m_Surface;
    std::unique_ptr<CHuiReporter> m_Reporter;
};

// After the form come the flags for the engine and the screen, then a third that is set for code
// 134 alone. An empty route means the code is dropped. Rows sit at the edges of ranges: 18 has a
// route and 19 has none, and 148 has one on console type 1 but not on type 0.
TEST(HuiReporterRoutes, EachCodeGoesToItsDestinationsInItsForm) {
    using F = CHuiReporter::Form;
    using R = CHuiReporter::Route;
    struct Case {
        int code;
        int consoleType;
        R route;
    };
    const Case cases[] = {
        {1, 0, {F::Key, true, true, false}},    {18, 0, {F::Key, true, true, false}},   {19, 0, {}},
        {22, 0, {F::Key, true, true, false}},   {43, 0, {F::Key, true, true, false}},   {52, 0, {F::Key, true, false, false}},
        {67, 0, {F::Key, true, false, false}},  {68, 0, {F::Pair, true, false, false}}, {75, 0, {F::Pair, true, false, false}},
        {76, 0, {F::Text, true, true, false}},  {83, 0, {F::Text, true, true, false}},  {84, 0, {F::Key, false, true, false}},
        {91, 0, {F::Key, false, true, false}},  {92, 0, {F::Key, true, false, false}},  {97, 0, {F::Key, false, true, false}},
        {100, 0, {F::Key, false, true, false}}, {101, 0, {}},                           {121, 0, {F::Text, false, true, false}},
        {130, 0, {F::Text, false, true, false}}, {131, 0, {F::Key, false, true, false}}, {133, 0, {F::Key, true, false, false}},
        {134, 0, {F::Key, true, true, true}},   {139, 0, {F::Pair, true, false, false}}, {146, 0, {F::Pair, true, false, false}},
        {148, 0, {}},                           {148, 1, {F::Key, true, false, false}}, {153, 1, {F::Key, true, false, false}},
        {159, 0, {F::Key, true, false, false}}, {185, 0, {F::Key, true, true, false}},  {187, 0, {F::Key, true, false, false}},
        {200, 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CHuiReporter::RouteOf(static_cast<std::uint8_t>(c.code), c.consoleType), c.route) << c.code;
    }
}

TEST_F(HuiReporterTest, TheDawsMuteLampReachesBothDeskPrograms) {
    Start(2);
    Activate();
    // Zone 2, then port 2 with the 0x40 bit for lit: the mute lamp of strip index 2, reported as
    // code 20 + 2 = 22.
    FromDaw({{0xB0, 0x0C, 0x02}, {0xB0, 0x2C, 0x42}});
    const auto sent = Report();
    const std::vector<Sent> expected{{Destination::Engine, {2, 22, 1, 0xFF}}, {Destination::Screen, {2, 22, 1, 0xFF}}};
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(Report().empty()) << "a lamp is reported once";
}

TEST_F(HuiReporterTest, FaderNamesMetersAndLinesHaveTheirPackets) {
    Start(1);
    Activate();
    // Position 65/0 reads -800.
    FromDaw({{0xB0, 0x00, 65}, {0xB0, 0x20, 0},
             {0xF0, 0, 0, 0x66, 5, 0, 0x10, 0x01, 'K', 'i', 'c', 'k', 0xF7},
             {0xA0, 0x07, 0x17}});
    const auto sent = Report();
    // 0xE0, 0xFC is -800 as a signed 16-bit number, low byte first.
    EXPECT_EQ(WithCode(sent, 68), (std::vector<Sent>{{Destination::Engine, {1, 68, 0xE0, 0xFC}}}));
    // Code 77 is 76 plus strip index 1. A character takes two bytes, low byte first, and a zero
    // character ends the text.
    const Bytes name{1, 77, 0x4B, 0, 0x69, 0, 0x63, 0, 0x6B, 0, 0, 0};
    EXPECT_EQ(WithCode(sent, 77), (std::vector<Sent>{{Destination::Engine, name}, {Destination::Screen, name}}));
    // The meter byte 0x17 splits into side 1 and level 7, and strip index 7 gives code 139 + 7 =
    // 146.
    EXPECT_EQ(WithCode(sent, 146), (std::vector<Sent>{{Destination::Engine, {1, 146, 1, 7}}}));

    // Sends mode: the assignment texts are 20-character lines for DeskScreen, 44 bytes each.
    m_Surface->ApplyConsoleEvent(10, 1, 0xFF);
    FromDaw({{0xB0, 0x0C, 0x0B}, {0xB0, 0x2C, 0x46}});
    const auto lines = WithCode(Report(), 121);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].to, Destination::Screen);
    // Port and code take 2 bytes; 20 characters and the closing zero take 21 * 2 = 42.
    EXPECT_EQ(lines[0].packet.size(), 44U);
    EXPECT_EQ(lines[0].packet[2], 'A');
    // Index 10 is character (10 - 2) / 2 = 4, the one after "AUX ".
    EXPECT_EQ(lines[0].packet[10], 'B') << "AUX B: send B is the DAW's";
}

TEST_F(HuiReporterTest, WithTheSectionOffOnlyTransportStatusAndTimecodeGoOut) {
    Start(0);
    // Two lamps arrive while the section is off: the mute of strip index 0, which must be held
    // back, and port 4 of zone 0x0E, which goes out as 0x08 under code 92.
    FromDaw({{0xB0, 0x0C, 0x00}, {0xB0, 0x2C, 0x42}, {0xB0, 0x0C, 0x0E}, {0xB0, 0x2C, 0x44}});
    auto sent = Report();
    EXPECT_TRUE(WithCode(sent, 20).empty());
    EXPECT_EQ(WithCode(sent, 92), (std::vector<Sent>{{Destination::Engine, {0, 92, 0x08, 0xFF}}}));
    FromDaw({{0xF0, 0, 0, 0x66, 5, 0, 0x11, 0x01, 0x00, 0x13, 0xF7}});
    sent = Report();
    ASSERT_EQ(WithCode(sent, 129).size(), 1U);
    EXPECT_EQ(WithCode(sent, 129)[0].to, Destination::Screen);
    // Once on, the lamp the DAW lit meanwhile is reported.
    m_Surface->ApplyConsoleEvent(9, 1, 0xFF);
    // One packet for the engine and one for the screen.
    EXPECT_EQ(WithCode(Report(), 20).size(), 2U);
}

TEST_F(HuiReporterTest, TheDawLinkStatusGoesToBothAndOtherConsoleTypesDropTypeOneCodes) {
    Start(4);
    m_Surface->ReportDawStatus(255);
    m_Surface->ReportStripLamp(255, 148, 3);
    auto sent = Report();
    // The whole list is compared, so this also shows that code 148, which has no route on console
    // type 0, leaves no packet.
    EXPECT_EQ(sent, (std::vector<Sent>{{Destination::Engine, {4, 185, 255, 0xFF}}, {Destination::Screen, {4, 185, 255, 0xFF}}}));
}

TEST_F(HuiReporterTest, AZeroInADawNameShowsAsABlank) {
    Start(0);
    Activate();
    FromDaw({{0xF0, 0, 0, 0x66, 5, 0, 0x10, 0x00, 'A', 0, 'B', 'C', 0xF7}});
    const auto names = WithCode(Report(), 76);
    ASSERT_EQ(names.size(), 2U);
    // A zero character would end the text after "A", so the blank keeps the rest of the name
    // readable.
    EXPECT_EQ(names[0].packet, (Bytes{0, 76, 'A', 0, ' ', 0, 'B', 0, 'C', 0, 0, 0}));
}

}  // namespace
}  // namespace korvane
