/*
 * Checks, message by message, what the writer sends for console events. Events change the surface
 * model, the next pass turns the changes into a sequence of MIDI messages and pauses, and that
 * sequence is compared as text. A switch appears as a zone select (B0 0F zone) followed by a port
 * message (B0 2F), whose value is the port number, with 0x40 added for a press. Surface and writer
 * both keep state between passes, so the order of steps inside a test matters.
 */
#include "bridges/hui/HuiWriter.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "bridges/hui/HuiPort.h"
#include "bridges/hui/HuiSurface.h"

namespace korvane {
namespace {

struct Event {
    std::uint8_t code;
    std::uint8_t value;
    std::uint8_t extra = 0xFF;
};

class HuiWriterTest : public ::testing::Test {
protected:
    explicit HuiWriterTest(int consoleType = 0, int jogBoard = 1) : m_Surface(0, consoleType, jogBoard) {}

    void Apply(std::initializer_list<Event> events) {
        for (const auto& e : events) m_Surface.ApplyConsoleEvent(e.code, e.value, e.extra);
    }
    std::string Pass() {
        CHuiSequence out;
        m_Writer.Pass(out);
        return out.Describe();
    }

    CHuiSurface m_Surface;
    // Reads the surface the tests keep changing, so it has to be declared after m_Surface: members
    // are built in this order and destroyed in reverse.
    CHuiWriter m_Writer{m_Surface};
};

std::string Describe(const CHuiSequence& sequence) { return sequence.Describe(); }

TEST_F(HuiWriterTest, AMuteKeyTapsTheStripsMuteSwitch) {
    Apply({{9, 1}, {9, 0}});
    EXPECT_EQ(Pass(), "");
    Apply({{22, 1}, {22, 0}});
    EXPECT_EQ(Pass(), "B0 0F 02, B0 2F 42, 10 ms, B0 0F 02, B0 2F 02");
    EXPECT_EQ(Pass(), "") << "what was sent is not sent again";
    Apply({{38, 1}});
    EXPECT_EQ(Pass(), "B0 0F 02, B0 2F 43, 10 ms, B0 0F 02, B0 2F 03");
}

TEST_F(HuiWriterTest, AFaderMoveTouchesTheFaderFirstOnce) {
    Apply({{9, 1}, {177, 1}});
    EXPECT_EQ(Pass(), "B0 0F 02, 10 ms, B0 2F 40");
    // Key 177 has already touched the fader, yet the first move sends one more touch ahead of the
    // level pair. The second move below goes out as the level pair alone.
    Apply({{70, 0, 0}});
    EXPECT_EQ(Pass(), "B0 0F 02, B0 2F 40, B0 02 60, B0 22 20, 1 ms");
    Apply({{70, 0x50, 0}});  // +1 dB
    EXPECT_EQ(Pass(), "B0 02 63, B0 22 20, 1 ms");
    Apply({{177, 0}});
    EXPECT_EQ(Pass(), "B0 0F 02, 10 ms, B0 2F 00");
    // A move of an untouched fader is touched for the move and released on the next pass.
    Apply({{70, 0, 0}});
    EXPECT_EQ(Pass(), "B0 0F 02, B0 2F 40, B0 02 60, B0 22 20, 1 ms");
    EXPECT_EQ(Pass(), "B0 0F 02, 10 ms, B0 2F 00");
}

TEST_F(HuiWriterTest, MemoryLocationsAreTypedOnTheKeypad) {
    struct Case {
        int location;
        std::vector<int> digits;
    };
    const Case cases[] = {{7, {7}}, {10, {1, 0}}, {100, {1, 0, 0}}, {205, {2, 0, 5}}};
    for (const auto& c : cases) {
        // The surface counts locations from zero and the keypad from one: location 10 is stored as
        // 9 and typed as 1, 0 between two taps of port 5 in zone 0x13.
        m_Surface.MemoryLocation = c.location - 1;
        Apply({{158, 1}});
        CHuiSequence expected;
        expected.Tap(0x13, 5);
        expected.Pause(10);
        for (int d : c.digits) {
            expected.Tap(CHuiWriter::HuiDigitKeys[d].zone, CHuiWriter::HuiDigitKeys[d].port);
            expected.Pause(10);
        }
        expected.Tap(0x13, 5);
        EXPECT_EQ(Pass(), Describe(expected)) << c.location;
        EXPECT_EQ(Pass(), "");
    }
}

TEST_F(HuiWriterTest, SuccessiveAutomationStepsWalkTheModes) {
    Apply({{9, 1}, {12, 1}});
    Pass();
    // Each step starts from the mode the last one reached, so this order is part of the check. The
    // mode switch is pressed while port 4 of zone 1 is held, hence that port is released last.
    for (std::uint8_t port : {2, 5, 1, 4, 3}) {
        Apply({{29, 1}});
        CHuiSequence expected;
        expected.Press(1, 4);
        expected.Press(0x18, port);
        expected.Pause(100);
        expected.Release(0x18, port);
        expected.Pause(100);
        expected.Release(1, 4);
        EXPECT_EQ(Pass(), Describe(expected)) << int(port);
    }
}

TEST_F(HuiWriterTest, TwoSingleKeysInOnePassMakeOneTap) {
    // Three presses wait for the same pass and one tap comes out; the empty second pass proves
    // that the rest are not queued for later.
    Apply({{155, 1}, {92, 1}, {161, 1}});
    EXPECT_EQ(Pass(), "B0 0F 0F, B0 2F 40, 10 ms, B0 0F 0F, B0 2F 00");
    EXPECT_EQ(Pass(), "") << "the other key was dropped";
    Apply({{155, 0}, {157, 1}});
    EXPECT_EQ(Pass(), "B0 0F 14, B0 2F 40, 10 ms, B0 0F 14, B0 2F 00");
}

TEST_F(HuiWriterTest, JogTransportAndBankKeys) {
    struct Case {
        std::vector<Event> events;
        const char* sent;
    };
    // Jog values are centred on 128: 125 is three below and sends 03, 131 is three above and sends
    // 0x40 + 3 = 0x43, and 128 itself sends nothing.
    const Case cases[] = {
        {{{162, 125}}, "B0 0D 03"},
        {{{162, 131}}, "B0 0D 43"},
        {{{162, 128}}, ""},
        {{{95, 1}}, "B0 0F 0E, B0 2F 44"},
        {{{94, 1}}, "B0 0F 0E, B0 2F 43"},
        {{{96, 1}}, "B0 0F 0E, B0 2F 45"},
        {{{9, 1}, {13, 1}, {17, 1}}, "B0 0F 0A, B0 2F 42"},
        {{{9, 1}, {13, 1}, {15, 1}, {16, 1}}, "B0 0F 0A, B0 2F 41"},
        {{{9, 1}, {11, 1}}, "B0 0F 0B, B0 2F 47, B0 0F 0B, B0 2F 42"},
        {{{9, 1}, {11, 1}, {98, 3}, {97, 2}}, "B0 0F 0B, B0 2F 47, B0 0F 0B, B0 2F 42, B0 40 01, B0 41 41"},
        {{{9, 1}, {18, 1}, {18, 0}, {6, 1}}, "B0 0F 00, B0 2F 46, 10 ms, B0 0F 00, B0 2F 06, 10 ms, B0 0F 00, B0 2F 46, "
                                              "10 ms, B0 0F 00, B0 2F 06, B0 4C 0A"},
    };
    for (const auto& c : cases) {
        // A new surface and writer for each row, because keys left held in one row would change
        // the output of the next.
        CHuiSurface surface(0, 0, 1);
        CHuiWriter writer(surface);
        for (const auto& e : c.events) surface.ApplyConsoleEvent(e.code, e.value, e.extra);
        CHuiSequence out;
        writer.Pass(out);
        EXPECT_EQ(out.Describe(), c.sent) << int(c.events.back().code);
    }
}

TEST(HuiWriter, WithoutAJogBoardTheJogAndScrubKeysSendNothing) {
    CHuiSurface surface(0, 0, 0);
    CHuiWriter writer(surface);
    surface.ApplyConsoleEvent(162, 131, 0xFF);
    surface.ApplyConsoleEvent(159, 1, 0xFF);
    CHuiSequence out;
    writer.Pass(out);
    EXPECT_TRUE(out.Empty()) << out.Describe();
}

TEST_F(HuiWriterTest, ScrubIsSwitchedOffAroundKeypadTypingAndBackOnAfter) {
    // With bit 0x01 set, port 5 of zone 0x0D is tapped before and after the typing, and the pauses
    // between keypad taps grow from 10 to 50 ms.
    m_Surface.ReportedImage.ScrubShuttleLamps = 0x01;
    m_Surface.MemoryLocation = 1;
    Apply({{158, 1}});
    CHuiSequence expected;
    expected.Tap(0x0D, 5);
    expected.Pause(100);
    expected.Tap(0x13, 5);
    expected.Pause(50);
    expected.Tap(0x13, 3);  // 2
    expected.Pause(50);
    expected.Tap(0x13, 5);
    expected.Pause(50);
    expected.Tap(0x0D, 5);
    EXPECT_EQ(Pass(), Describe(expected));

    // The scrub/shuttle key steps scrub on from no lamp, then shuttle.
    m_Surface.ReportedImage.ScrubShuttleLamps = 0;
    Apply({{159, 1}});
    EXPECT_EQ(Pass(), "B0 0F 0D, B0 2F 45, 10 ms, B0 0F 0D, B0 2F 05, 10 ms");
    m_Surface.ReportedImage.ScrubShuttleLamps = 0x01;
    Apply({{159, 1}});
    EXPECT_EQ(Pass(), "B0 0F 0D, B0 2F 46, 10 ms, B0 0F 0D, B0 2F 06, 10 ms");
}

TEST(HuiPortSequence, TheStartSequenceIsTwentyDatagramsInAbout170Ms) {
    const CHuiSequence start = CHuiPort::StartSequence();
    EXPECT_EQ(start.Messages().size(), 20U);
    EXPECT_EQ(start.TotalPauseMs(), 170);
    // The opening compared here covers six messages and three pauses, 30 of the 170 ms; the totals
    // above cover the rest.
    EXPECT_TRUE(start.Describe().starts_with("B0 0F 1B, 10 ms, B0 2F 47, B0 0F 0B, B0 2F 42, B0 0F 00, 10 ms, B0 2F 00, 10 ms"))
        << start.Describe();
}

}  // namespace
}  // namespace korvane
