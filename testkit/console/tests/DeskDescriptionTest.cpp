/*
 * Parses desk text into links, panels and boards and compares the results, or the exact errors,
 * with tables of cases. Statements depend on their order: a panel belongs to the link above it and
 * a board to the panel above it, and line numbers are kept for later errors. Names and numbers
 * lead to the same stored values, so the expected panels are written with numbers alone. Panels
 * added from code and text loaded from a file are checked for the same kinds of refusal.
 */
#include "testkit/console/DeskDescription.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testkit/fixtures/ScopedSuite.h"

using korvane::testkit::DeskDescription;
using korvane::testkit::DeskFileError;
using korvane::testkit::DeskPanel;
using korvane::testkit::PanelAddress;
using korvane::testkit::ScopedSuite;

namespace {

struct GoodCase {
    const char* name;
    const char* text;
    // The link to look at after parsing, which need not be the first one in the text.
    int link;
    std::size_t index;  // of the panel checked on that link
    DeskPanel expected;
};

// Sets only the address and line and leaves the rest at its defaults, so a case also checks that
// settings missing from the text stay untouched.
DeskPanel panel(std::uint8_t id, std::uint8_t type, int line) {
    DeskPanel p;
    p.address = {id, type};
    p.line = line;
    return p;
}

// Works on its own copy of the panel, which lets a table row state just the settings that differ
// from the defaults.
DeskPanel with(DeskPanel p, auto change) {
    change(p);
    return p;
}

}  // namespace

TEST(DeskDescriptionTest, ReadsPanelsWithTheirSettings) {
    const GoodCase cases[] = {
        {"numbers", "link 2\npanel id=9 type=7\n", 2, 0, panel(9, 7, 2)},
        {"names of IDs and types", "link 4\npanel id=Master type=Faders\n", 4, 0, panel(8, 0, 2)},
        {"a quoted type name with blanks", "link 4\npanel id=1-8 type=\"EQ 4 Band\"\n", 4, 0, panel(0, 13, 2)},
        {"a type name with a slash", "link 14\npanel id=4 type=AES/Firewire\" Panel\"\n", 14, 0, panel(4, 11, 2)},
        {"READ_ID bytes in three bases", "link 0\npanel id=0 type=1 mode=1 present=0x0F master=0b101 slave=7\n", 0,
         0, with(panel(0, 1, 2), [](DeskPanel& p) {
             p.mode = 1;
             p.presentBits = 0x0F;
             // Written as 0b101 in the text, which is 4 + 1.
             p.masterBitmap = 5;
             p.slaveBits = 7;
         })},
        {"a rate, first boot and Dynamics polls of its own",
         "link 3\npanel id=8 type=6 baud=115200 firstboot=no dynpoll=no\n", 3, 0,
         with(panel(8, 6, 2),
              [](DeskPanel& p) {
                  p.baud = 115200;
                  p.firstBoot = false;
                  p.dynamicsPoll = false;
              })},
        {"comments, blank lines and tabs", "# a desk\n\nlink 9   # the master faders\n\tpanel id=8 type=0 # one\n", 9,
         0, panel(8, 0, 4)},
        {"the second panel keeps its order", "link 2\npanel id=9 type=7\npanel id=10 type=Keyboard\n", 2, 1,
         panel(10, 8, 3)},
        {"the same panel on two links", "link 5\npanel id=1 type=0\nlink 6\npanel id=1 type=0\n", 6, 0,
         panel(1, 0, 4)},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DeskDescription desk = DeskDescription::parse(c.text);
        // Stops the test if the panel is missing, since the next line would otherwise index past
        // the end of the vector.
        ASSERT_GT(desk.link(c.link).panels.size(), c.index);
        EXPECT_EQ(desk.link(c.link).panels[c.index], c.expected);
    }
}

TEST(DeskDescriptionTest, ReadsTheBoardsOfAPanel) {
    using korvane::testkit::BoardState;
    using korvane::testkit::DeskBoard;
    const DeskDescription desk = DeskDescription::parse(
        "link 4\n"
        "panel id=1-8 type=Channel/BP\n"
        "board device=\"Channel Backplane\" version=22 reset=no\n"
        "board device=Channel version=54 mask=0xFF\n"
        "board device=\"Channel (32MZ1EFE144)\" mask=0x80 state=bootloader part=PIC32MZ2048EFG064\n"
        "board device=2 mask=0x06 silent=yes late=1500 stuck=yes restart=60\n"
        "panel id=Master type=Meters\n"
        "board device=Meters state=erased family=29\n");
    const std::vector<DeskBoard>& card = desk.link(4).panels.at(0).boards;
    ASSERT_EQ(card.size(), 9u) << "a backplane and eight channels, three of them replaced";
    DeskBoard backplane = DeskBoard::ofDevice(9);
    backplane.version = 22;
    backplane.backplaneReset = false;
    backplane.line = 3;
    EXPECT_EQ(card[0], backplane);
    // Finds a channel by family and bit, not by position or device number, because the replaced
    // board on bit 0x80 is device 34 yet still of family 2. Throwing when there is no match ends
    // the test, as there would be no board to refer to.
    const auto channel = [&](std::uint8_t bit) -> const DeskBoard& {
        for (const DeskBoard& board : card)
            if (board.family == 2 && board.bit == bit) return board;
        throw std::runtime_error("no channel board of that bit");
    };
    EXPECT_EQ(channel(0x01).device, 2);
    EXPECT_EQ(channel(0x01).version, 54);
    EXPECT_EQ(channel(0x01).line, 4);
    EXPECT_EQ(channel(0x80).device, 34);
    // Set by the part name in the text, which is stored as its number.
    EXPECT_EQ(channel(0x80).part, 9);
    EXPECT_EQ(channel(0x80).version, 1) << "this software's image version of the device";
    EXPECT_EQ(channel(0x80).state, BoardState::BootLoader);
    const DeskBoard& faulty = channel(0x04);
    EXPECT_TRUE(faulty.silent && faulty.stuck);
    EXPECT_EQ(faulty.lateMs, 1500u);
    EXPECT_EQ(faulty.restartVersion, 60);
    EXPECT_EQ(faulty.version, 55);
    EXPECT_EQ(channel(0x02).line, 6);
    const DeskBoard& meter = desk.link(4).panels.at(1).boards.at(0);
    EXPECT_EQ(meter.state, BoardState::Erased);
    EXPECT_EQ(meter.version, 0) << "an erased board holds no version";
    EXPECT_EQ(meter.family, 29);
    // A board made from a device number alone already has its part and family filled in.
    EXPECT_EQ(DeskBoard::ofDevice(35).part, 4);
    EXPECT_EQ(DeskBoard::ofDevice(18).family, 10);
}

TEST(DeskDescriptionTest, LinksKeepTheirUsualRatesUnlessTheFileSetsOne) {
    // Links that the text never mentions can still be asked for and have their usual rates. Naming
    // a link without settings, as with link 14, leaves its rate as it was and its COM number
    // empty.
    const DeskDescription desk = DeskDescription::parse("link 0 baud=9600 com=40\nlink 14\n");
    EXPECT_EQ(desk.link(0).baud, 9600u);
    EXPECT_EQ(desk.link(0).com, 40);
    EXPECT_EQ(desk.link(1).baud, 115200u);
    EXPECT_EQ(desk.link(2).baud, 115200u);
    EXPECT_EQ(desk.link(3).baud, 921600u);
    EXPECT_EQ(desk.link(13).baud, 921600u);
    EXPECT_EQ(desk.link(14).baud, 19200u);
    EXPECT_EQ(desk.link(14).com, std::nullopt);
    EXPECT_EQ(desk.panelCount(), 0u);
    // A panel runs at its link's rate unless it has one of its own.
    const DeskDescription own =
        DeskDescription::parse("link 3 baud=115200\npanel id=8 type=0\npanel id=8 type=6 baud=921600\n");
    EXPECT_EQ(own.link(3).baudOf(own.link(3).panels.at(0)), 115200u);
    EXPECT_EQ(own.link(3).baudOf(own.link(3).panels.at(1)), 921600u);
}

TEST(DeskDescriptionTest, RefusesBadInputNamingTheLine) {
    struct BadCase {
        const char* text;
        int line;
        const char* message;
    };
    // A duplicate is reported on the later line and names the earlier one. IDs 0 and 1-8 are the
    // same panel, so mixing numbers and names does not get round that check. Two devices can also
    // clash when they share a family, as 2 and 34 do, unless the later board line gives a mask.
    const BadCase cases[] = {
        {"panel id=0 type=0\n", 1, "a panel comes before any link"},
        {"link\n", 1, "link needs its number (0 to 14)"},
        {"link 15\n", 1, "link number \"15\" is not 0 to 14"},
        {"link two\n", 1, "link number \"two\" is not 0 to 14"},
        {"link 1\nlink 2\nlink 1\n", 3, "link 1 is described already on line 1"},
        {"link 1 speed=9600\n", 1, "unknown setting \"speed\" for a link"},
        {"link 1 baud=0\n", 1, "baud=0 is out of range 1..4000000"},
        {"link 1 baud=fast\n", 1, "baud=\"fast\" is not a number"},
        {"link 1 com=256\n", 1, "com=256 is out of range 1..255"},
        {"link 1 baud=9600 baud=19200\n", 1, "baud= is given twice"},
        {"link 1 9600\n", 1, "expected key=value after a link, found \"9600\""},
        {"link 1\npanel type=0\n", 2, "a panel needs id="},
        {"link 1\npanel id=0\n", 2, "a panel needs type="},
        {"link 1\npanel id=12 type=0\n", 2, "unknown panel ID \"12\" (0 to 11 or a group name)"},
        {"link 1\npanel id=0 type=15\n", 2, "unknown panel type \"15\" (0 to 14 or a type name)"},
        {"link 1\npanel id=0 type=Fadres\n", 2, "unknown panel type \"Fadres\" (0 to 14 or a type name)"},
        {"link 1\npanel id=0 type=\"EQ 4 Band\n", 2, "a quote is not closed"},
        {"link 1\npanel id=0 type=0 mode=256\n", 2, "mode=256 is out of range 0..255"},
        {"link 1\npanel id=0 type=0 slave=0x1G\n", 2, "slave=\"0x1G\" is not a number"},
        {"link 1\npanel id=0 type=0 firstboot=maybe\n", 2, "firstboot= takes yes or no, not \"maybe\""},
        {"link 1\npanel id=0 type=0 colour=red\n", 2, "unknown setting \"colour\" for a panel"},
        {"link 1\n\npanel id=0 type=0\npanel id=1-8 type=Faders\n", 4, "panel 1-8/Faders is on link 1 already (line 3)"},
        {"link 1\nfader id=0\n", 2, "unknown statement \"fader\" (expected link, panel or board)"},
        {"link 1\nboard device=2\n", 2, "a board comes before any panel"},
        {"link 1\npanel id=0 type=1\nboard version=3\n", 3, "a board needs device="},
        {"link 1\npanel id=0 type=1\nboard device=39\n", 3, "unknown device \"39\" (0 to 38 or a name)"},
        {"link 1\npanel id=0 type=1\nboard device=Channel mask=0\n", 3, "mask=0 is out of range 1..255"},
        {"link 1\npanel id=0 type=1\nboard device=2 part=PIC32MZ\n", 3,
         "unknown PIC32 part \"PIC32MZ\" (0 to 12 or a name)"},
        {"link 1\npanel id=0 type=1\nboard device=2 state=running\n", 3,
         "unknown board state \"running\" (0 to 2 or a name)"},
        {"link 1\npanel id=0 type=1\nboard device=2 speed=1\n", 3, "unknown setting \"speed\" for a board"},
        {"link 1\npanel id=0 type=1\nboard device=9\nboard device=\"Backplane 32\"\n", 4,
         "the panel has a board of the family of \"Backplane 32\" already (line 3); boards of one family need mask="},
        {"link 1\npanel id=0 type=1\nboard device=2 mask=0xFF\nboard device=34\n", 4,
         "the panel has a board of the family of \"Channel (32MZ1EFE144)\" already (line 3); boards of one family "
         "need mask="},
    };
    // The message holds neither source name nor line; what() puts both in front of it, as in
    // "my.desk:1: link needs its number (0 to 14)". Changing the wording of an error means
    // changing its row here.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            DeskDescription::parse(c.text, "my.desk");
            ADD_FAILURE() << "accepted";
        } catch (const DeskFileError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(std::string(e.what()), "my.desk:" + std::to_string(c.line) + ": " + c.message);
        }
    }
}

TEST(DeskDescriptionTest, PanelsAddedInCodeGetTheFilesChecks) {
    DeskDescription desk;
    desk.addPanel(4, panel(0, 0, 0));
    EXPECT_THROW(desk.addPanel(4, panel(0, 0, 0)), std::invalid_argument);
    EXPECT_THROW(desk.addPanel(4, panel(12, 0, 0)), std::invalid_argument);
    EXPECT_THROW(desk.addPanel(4, panel(0, 15, 0)), std::invalid_argument);
    // A bad link number has its own exception type, unlike a bad or repeated panel.
    EXPECT_THROW(desk.addPanel(15, panel(0, 0, 0)), std::out_of_range);
    // Only the first panel counts, which shows that a refused one leaves nothing behind.
    EXPECT_EQ(desk.panelCount(), 1u);
}

TEST(DeskDescriptionTest, LoadsAFileAndNamesItInErrors) {
    ScopedSuite suite;
    const auto file = suite.root() / "bad.desk";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the load below reads it.
    std::ofstream(file) << "link 2\npanel id=9 type=Monitor\n\nlink 2\n";
    try {
        DeskDescription::load(file);
        ADD_FAILURE() << "accepted";
    } catch (const DeskFileError& e) {
        EXPECT_EQ(std::string(e.what()), file.string() + ":4: link 2 is described already on line 1");
    }
    // Opening the file again empties it first, so the repeated link is gone and the same path now
    // loads.
    std::ofstream(file) << "link 2\npanel id=9 type=Monitor\n";
    EXPECT_EQ(DeskDescription::load(file).link(2).panels.at(0).address, (PanelAddress{9, 7}));
    // A file that cannot be found gives the same exception type as bad text, so callers need only
    // one handler.
    EXPECT_THROW(DeskDescription::load(suite.root() / "missing.desk"), DeskFileError);
}
