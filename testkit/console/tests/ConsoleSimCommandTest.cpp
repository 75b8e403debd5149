// console-sim's command lines: what each gives, and the values that used to reach the panels
// wrapped into others.

#include <gtest/gtest.h>

#include "testkit/console/ConsoleSimCommand.h"

namespace korvane::testkit {
namespace {

using Kind = ConsoleSimCommand::Kind;

// Each row is parsed once and compared in every column, so the zeros matter: they prove that a
// command leaves the fields it does not use at zero. One struct serves all kinds, so a field's
// meaning depends on the kind. Position, for example, is 4095 for a fader but -32768 for init.
TEST(ConsoleSimCommandTest, EachCommandGivesItsValues) {
    struct Case {
        const char* line;
        Kind kind;
        // The columns are plain ints, wider than the bytes they are compared with, so a wrapped
        // value cannot match by accident. The touch row has type 0 because that command takes an
        // ID and a strip but no type.
        int id, type, strip, button, position;
    } cases[] = {
        {"press 8 0 2 5", Kind::Press, 8, 0, 2, 5, 0},
        {"\trelease  3 1 7 0xFF ", Kind::Release, 3, 1, 7, 255, 0},
        {"fader 11 14 7 4095", Kind::Fader, 11, 14, 7, 0, 4095},
        {"touch 2 5 on", Kind::Touch, 2, 0, 5, 0, 0},
        {"init 9 7 0 -32768 0", Kind::Init, 9, 7, 0, 0, -32768},
        {"init 1 1 3 65535 0xFFFFFFFF", Kind::Init, 1, 1, 3, 0, 65535},
        {"show 9 7", Kind::Show, 9, 7, 0, 0, 0},
        {"   ", Kind::None, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ConsoleSimCommand got = ConsoleSimCommand::parse(c.line);
        EXPECT_EQ(got.kind, c.kind) << c.line;
        // The casts lose nothing here, since the IDs and types in the table all fit a byte.
        EXPECT_EQ(got.panel, (PanelAddress{static_cast<std::uint8_t>(c.id), static_cast<std::uint8_t>(c.type)})) << c.line;
        EXPECT_EQ(got.strip, c.strip) << c.line;
        EXPECT_EQ(got.button, c.button) << c.line;
        EXPECT_EQ(got.position, c.position) << c.line;
    }
    // Switch bits are not a column of the table, so the full 32-bit value is checked here. It must
    // come through unsigned and uncut.
    EXPECT_EQ(ConsoleSimCommand::parse("init 1 1 3 0 0xFFFFFFFF").switchBits, 0xFFFFFFFFu);
    EXPECT_FALSE(ConsoleSimCommand::parse("touch 2 5 off").touched);
    // The third number is the result, here 0, and the numbers after it are the values. That is why
    // the list holds 1 and 65535 but not the 0.
    EXPECT_EQ(ConsoleSimCommand::parse("calibrate 1 0 0 1 65535").values, (std::vector<std::uint16_t>{1, 65535}));
    const ConsoleSimCommand commands = ConsoleSimCommand::parse("commands 9 7 1 single 23 0xFF");
    EXPECT_EQ(commands.kind, Kind::Commands);
    EXPECT_EQ(commands.subType, 1);
    EXPECT_TRUE(commands.single);
    EXPECT_EQ(commands.bytes, (std::vector<std::uint8_t>{23, 255}));
    // The command names the card by ID alone and the parser fills in type 11. The other seven
    // numbers become the status bytes in the order typed.
    const ConsoleSimCommand status = ConsoleSimCommand::parse("firewire 4 2 1 1 1 0 1 1");
    EXPECT_EQ(status.kind, Kind::FireWire);
    EXPECT_EQ(status.panel, (PanelAddress{4, 11}));
    EXPECT_EQ(status.bytes, (std::vector<std::uint8_t>{2, 1, 1, 1, 0, 1, 1}));

    // Every generic reply a panel sends, the DAW meter key among them; knobs and pots.
    const ConsoleSimCommand meterKey = ConsoleSimCommand::parse("reply 9 7 32");
    EXPECT_EQ(meterKey.kind, Kind::Reply);
    EXPECT_EQ(meterKey.panel, (PanelAddress{9, 7}));
    EXPECT_EQ(meterKey.subType, 32);
    EXPECT_TRUE(meterKey.bytes.empty());
    // Minus one means that no channel was given, which keeps it apart from channel 0.
    EXPECT_EQ(meterKey.channel, -1);
    // The ch= word stands between the command and the bytes and is not counted as one of the
    // bytes.
    const ConsoleSimCommand cut = ConsoleSimCommand::parse("reply 0 1 53 ch=5 1");
    EXPECT_EQ(cut.channel, 5);
    EXPECT_EQ(cut.bytes, (std::vector<std::uint8_t>{1}));
    const ConsoleSimCommand knob = ConsoleSimCommand::parse("knob 9 7 2 3");
    EXPECT_EQ(knob.kind, Kind::Knob);
    // A knob has no fields of its own: its number goes into button, its action into result and its
    // speed into position.
    EXPECT_EQ(knob.button, 2);
    EXPECT_EQ(knob.result, 3);
    EXPECT_EQ(knob.position, 1) << "speed 1 unless given";
    EXPECT_EQ(ConsoleSimCommand::parse("knob 9 7 2 1 15").position, 15);
    const ConsoleSimCommand pot = ConsoleSimCommand::parse("pot 0 1 3 2 200");
    EXPECT_EQ(pot.kind, Kind::Pot);
    EXPECT_EQ(pot.channel, 3);
    // Channel 255 is accepted although panel ID 255 is refused, because the two have different
    // ranges.
    EXPECT_EQ(ConsoleSimCommand::parse("pot 9 7 255 0 1").channel, 255) << "the monitor's own channel";
    EXPECT_EQ(pot.button, 2);
    EXPECT_EQ(pot.position, 200);
}

// Values beyond their bytes were cut to fit: panel 264 spoke as panel 8, 255 matched any panel,
// button 300 arrived as 44, "touch ... of" released; a number too long said only "stol".
TEST(ConsoleSimCommandTest, ValuesBeyondTheirRangeAreRefusedWithTheirName) {
    struct Case {
        const char* line;
        // The whole text is compared, so the wording is part of the contract. Where two values are
        // wrong, as in "press 255 255 0 1", the first one on the line is named.
        const char* error;
    } cases[] = {
        {"press 264 0 2 5", "panel ID 264 is not 0-11"},
        {"press 255 255 0 1", "panel ID 255 is not 0-11"},
        {"press 8 15 0 1", "panel type 15 is not 0-14"},
        {"press 8 0 2 300", "button 300 is not 0-255"},
        {"press 8 0 8 1", "strip 8 is not 0-7"},
        {"fader 8 0 2 -1", "position -1 is not 0-4095"},
        {"fader 8 0 2 5000", "position 5000 is not 0-4095"},
        {"init 1 1 0 0 0x100000000", "switch bits 0x100000000 is not 0-4294967295"},
        {"init 1 1 0 70000 0", "fader position 70000 is not -32768-65535"},
        {"calibrate 1 0 256", "result 256 is not 0-255"},
        {"calibrate 1 0 0 65536", "value 65536 is not 0-65535"},
        {"touch 2 5 of", "touch is on or off, not of"},
        {"press 99999999999999999999999 0 0 0", "panel ID 99999999999999999999999 is not 0-11"},
        {"press 1x 0 0 0", "not a number: 1x"},
        {"press - 0 0 0", "not a number: -"},
        {"press 8 0", "press takes 4 arguments"},
        {"juggle", "unknown command juggle"},
        {"commands 9 7 0 full 256", "byte 256 is not 0-255"},
        {"commands 9 7 0 both 1", "commands are full or single, not both"},
        {"firewire 4 1 2 3", "firewire takes 8 arguments"},
        {"reply 9 7", "reply takes a panel, a command and bytes"},
        {"reply 9 7 256", "command 256 is not 0-255"},
        {"reply 9 7 32 ch=256", "channel 256 is not 0-255"},
        {"reply 9 7 32 ch=x", "not a number: x"},
        {"reply 9 7 32 300", "byte 300 is not 0-255"},
        {"knob 9 7 1 4", "action 4 is not 0-3"},
        {"knob 9 7 1 3 16", "speed 16 is not 0-15"},
        {"knob 9 7 1", "knob takes a panel, a knob, an action and a speed"},
        {"pot 0 1 3 2 256", "value 256 is not 0-255"},
    };
    for (const Case& c : cases) {
        try {
            ConsoleSimCommand::parse(c.line);
            // This is reached when parse accepts the line. It records a failure without stopping,
            // so the later rows still run.
            ADD_FAILURE() << c.line << " was taken";
        } catch (const ConsoleSimCommandError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.line;
        }
    }
}

TEST(ConsoleSimCommandTest, TheShowLineEndsWithEachDawMetersLevel) {
    PanelView view;
    view.meters = {0, 14, 22, -1, -1, -1, -1, 3};
    const std::string line = ShowLine(view);
    const std::string tail = " meters=0,14,22,-1,-1,-1,-1,3,";
    // This has to stop the test: with a line shorter than the tail the unsigned subtraction below
    // would wrap, and substr would throw instead of showing the mismatch.
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

}  // namespace
}  // namespace korvane::testkit
