/*
 * Checks which packets CMcuReporter emits, and to which destination, once a CMcuSurface has taken
 * in DAW messages and console events. A test builds a Surface, feeds it, and calls Report, which
 * runs Pass, then SendReports, and collects what comes out. Byte 1 of a packet is its code, and
 * most checks select on it. Report also uses up what is pending, so a call whose result is dropped
 * keeps set-up output away from the output under test.
 */
#include "bridges/mcu/McuReporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridges/mcu/McuSurface.h"
#include "common/base/FastSingleLock.h"
#include "common/wire/BridgePacket.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sent {
    CMcuReporter::Destination to;
    Bytes packet;
};

// A surface with its reporter: DAW messages in, BridgePackets out.
struct Surface {
    explicit Surface(const CMcuVariant& variant = CMcuVariant::Logic(), int consoleType = 0)
        : surface(variant, 0, consoleType), reporter(surface) {}

    void Daw(Bytes message) { surface.DecodeDawMessage(message); }
    std::vector<Sent> Report() {
        reporter.Pass();
        std::vector<Sent> sent;
        reporter.SendReports([&](CMcuReporter::Destination to, std::span<const std::uint8_t> packet) {
            // The callback gets a span, which owns nothing, so the bytes are copied here; the
            // tests read them after SendReports has returned.
            sent.push_back({to, Bytes(packet.begin(), packet.end())});
        });
        return sent;
    }
    // The packets of one code, to DeskEngine.
    std::vector<Bytes> ToEngine(const std::vector<Sent>& sent, std::uint8_t code) {
        std::vector<Bytes> packets;
        // Sending order is kept. The size is tested before packet[1] is read, so a packet of fewer
        // than two bytes is passed over instead of being read past its end.
        for (const Sent& s : sent)
            if (s.to == CMcuReporter::Destination::Engine && s.packet.size() >= 2 && s.packet[1] == code)
                packets.push_back(s.packet);
        return packets;
    }
    // Switches the section on with event 184 and throws away the packets this causes. The test of
    // the switched-off section leaves this call out.
    void Activate() {
        surface.ApplyConsoleEvent(184, 1, 0xFF);
        Report();
    }

    // Must stay declared before the reporter: members are constructed in declaration order, and
    // the reporter is built from this surface.
    CMcuSurface surface;
    CMcuReporter reporter;
};

Bytes Lcd(std::uint8_t offset, const std::string& text) {
    Bytes bytes{0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, offset};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0xF7);
    return bytes;
}

TEST(McuReporter, FadersMetersAndLampsReachTheConsole) {
    Surface s;
    s.Activate();
    // Fader of strip 0, low seven bits first: 97 * 128 + 25 = 12441. The packet expected for this
    // position carries 0, 0.
    s.Daw({0xE0, 25, 97});
    s.Daw({0xD0, 0x3E});
    // The high nibble is the strip and the low nibble the level. 0x3E before this sets strip 3 to
    // 14; 0x3F would be level 15, which is ignored, so code 142 (139 + 3) still reports 14.
    s.Daw({0xD0, 0x3F});
    s.Daw({0x90, 0x12, 0x7F});
    const auto sent = s.Report();
    EXPECT_EQ(s.ToEngine(sent, 68), (std::vector<Bytes>{{0, 68, 0, 0}}));
    EXPECT_EQ(s.ToEngine(sent, 142), (std::vector<Bytes>{{0, 142, 0, 14}}));
    EXPECT_EQ(s.ToEngine(sent, 22), (std::vector<Bytes>{{0, 22, 1, 0xFF}}));
    // Unchanged: nothing again.
    EXPECT_TRUE(s.Report().empty());
}

TEST(McuReporter, MetersAreReportedOnlyWhileEnabled) {
    Surface s;
    s.Activate();
    s.surface.ApplyConsoleEvent(147, 0, 0xFF);
    s.Report();
    // Strip 3 goes to level 5, a real change, yet code 142 stays away because event 147 with value
    // 0 has turned the meter reports off.
    s.Daw({0xD0, 0x35});
    EXPECT_TRUE(s.ToEngine(s.Report(), 142).empty());
}

TEST(McuReporter, TheMeterKeyReportsEveryStripAtOnceThenOnlyChanges) {
    for (const int consoleType : {0, 1, 2}) {
        SCOPED_TRACE(consoleType);
        Surface s(CMcuVariant::Nuendo(), consoleType);
        s.Activate();
        s.surface.ApplyConsoleEvent(147, 0, 0xFF);
        s.Report();
        // Levels that then hold steady, while the meter reports are off.
        s.Daw({0xD0, 0x1A});
        // The two messages set strip 1 to 10 (0x1A) and strip 5 to 12 (0x5C), the levels that the
        // loop below expects.
        s.Daw({0xD0, 0x5C});
        EXPECT_TRUE(s.ToEngine(s.Report(), 140).empty());
        s.surface.ApplyConsoleEvent(147, 1, 0xFF);
        const auto sent = s.Report();
        // All eight codes, 139 to 146, are expected once each, including those of strips that have
        // had no meter message and report 0.
        for (std::uint8_t strip = 0; strip < 8; ++strip) {
            const std::uint8_t level = strip == 1 ? 10 : strip == 5 ? 12 : 0;
            EXPECT_EQ(s.ToEngine(sent, static_cast<std::uint8_t>(139 + strip)),
                      (std::vector<Bytes>{{0, static_cast<std::uint8_t>(139 + strip), 0, level}}))
                << "strip " << int(strip);
        }
        // Then only what changes.
        s.Daw({0xD0, 0x5C});
        // Strip 5 has just been sent its old level 12 again, so code 144 must stay silent; strip 3
        // moves from 0 to 3 and is reported.
        s.Daw({0xD0, 0x33});
        const auto later = s.Report();
        EXPECT_TRUE(s.ToEngine(later, 144).empty());
        EXPECT_EQ(s.ToEngine(later, 142), (std::vector<Bytes>{{0, 142, 0, 3}}));
    }
}

TEST(McuReporter, LcdNamesAndLinesGoToTheirDeskPrograms) {
    for (const bool nuendo : {false, true}) {
        Surface s(nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic());
        s.Activate();
        // Names sit in cells of seven characters, so "Kick" fills strip 0's cell (code 76) and
        // "Snare" begins strip 1's (code 77). The padding after "Kick" is not part of the packet's
        // text.
        s.Daw(Lcd(0, "Kick   Snare "));
        const auto sent = s.Report();
        const auto names = s.ToEngine(sent, 76);
        if (nuendo) {
            EXPECT_TRUE(names.empty());
        } else {
            ASSERT_EQ(names.size(), 1u);
            const ByteArray kick = BridgePacket::text(0, 76, "Kick");
            EXPECT_EQ(names[0], Bytes(kick.begin(), kick.end()));
            EXPECT_EQ(s.ToEngine(sent, 77).size(), 1u);
        }
        // The top line goes to DeskScreen first, then DeskEngine.
        std::vector<CMcuReporter::Destination> line;
        for (const Sent& one : sent)
            if (one.packet[1] == 116) line.push_back(one.to);
        EXPECT_EQ(line, (std::vector{CMcuReporter::Destination::Screen, CMcuReporter::Destination::Engine}));
    }
}

TEST(McuReporter, OnlyTransportKeyLampsAndTimecodeWhileTheSectionIsOff) {
    Surface s;
    s.Report();
    s.Daw({0xE0, 25, 97});
    s.Daw({0x90, 0x12, 0x7F});
    s.Daw({0x90, 0x5E, 0x7F});
    s.Daw({0xB0, 0x44, 0x35});
    const auto sent = s.Report();
    std::vector<int> codes;
    for (const Sent& one : sent) codes.push_back(one.packet[1]);
    // The fader move and the lamp of note 0x12 leave no packet. The lamp of note 0x5E gives code
    // 92 with value 8, and the timecode digit gives 129, in that order.
    EXPECT_EQ(codes, (std::vector<int>{92, 129}));
    EXPECT_EQ(sent[0].packet, (Bytes{0, 92, 8, 0xFF}));
    EXPECT_EQ(sent[1].to, CMcuReporter::Destination::Screen);
}

TEST(McuReporter, RoutesOfTheReportCodes) {
    using D = CMcuReporter::Destination;
    struct Case {
        bool nuendo;
        int consoleType;
        std::uint8_t code;
        std::vector<D> to;
    };
    // The console type can change a route: code 53 goes to the screen alone on type 0 but to both
    // on type 1, and code 150 goes nowhere on type 0 but to the engine on type 1. An empty list
    // means the code is not sent.
    const Case cases[] = {
        {false, 0, 8, {D::Engine, D::Screen}},   {false, 0, 22, {D::Engine}},           {false, 0, 45, {D::Engine, D::Screen}},
        {false, 0, 53, {D::Screen}},             {false, 1, 53, {D::Engine, D::Screen}}, {false, 0, 61, {D::Screen}},
        {false, 0, 85, {}},                      {false, 0, 134, {D::Screen, D::Engine}}, {false, 0, 150, {}},
        {false, 1, 150, {D::Engine}},            {false, 0, 185, {D::Engine}},          {false, 0, 200, {}},
    };
    for (const Case& c : cases) {
        Surface s(c.nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic(), c.consoleType);
        const auto route = s.reporter.RouteOf(c.code);
        std::vector<D> to;
        // Turns the route's flags into an ordered list, so order is compared as well as
        // membership. Code 8 expects the engine first, code 134 the screen first. With form None
        // the flags are not looked at.
        if (route.form != CMcuReporter::Form::None) {
            if (route.screenFirst && route.toScreen) to.push_back(D::Screen);
            if (route.toEngine) to.push_back(D::Engine);
            if (!route.screenFirst && route.toScreen) to.push_back(D::Screen);
        }
        EXPECT_EQ(to, c.to) << int(c.code) << " type " << c.consoleType;
    }
}

TEST(McuReporter, NoTextPacketCarriesMoreThan99Characters) {
    Surface s;
    s.surface.ReportDisplayLine(2, std::string(150, 'x'));
    const auto sent = s.Report();
    ASSERT_FALSE(sent.empty());
    for (const Sent& one : sent) {
        // 202 bytes: four besides the text, and up to two for each of 99 characters. The 150
        // characters given exceed the limit, and every resulting packet must still decode.
        EXPECT_LE(one.packet.size(), 2u + 2u * 99u + 2u);
        EXPECT_TRUE(BridgePacket::decodeFromBridge(one.packet).ok());
    }
}

}  // namespace
}  // namespace korvane
