// The diagnostics report over panel tables built as the engine reports panels: the master
// section and the blocks of eight, boot-mode marks, sub-boards, converter cards by their stored
// start channels, the "Changed" column against a stored desk setup, and the unmapped warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/panels/PanelAddress.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"
#include "deskscreen/pages/settings/DiagnosticPanelReport.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
using Lines = std::vector<std::string>;

// A panel in the order the test tables write it. The last three members default to zero, so {2, 0,
// enMeters} is link 2, id 0, with no sub-boards and nothing in boot mode.
struct Panel {
    int link;
    int id;
    int type;
    // Bit mask of the sub-boards, lowest bit first: 0x0B (bits 0, 1 and 3) is expected to print as
    // boards 1, 2 and 4.
    std::uint8_t subBoards = 0;
    std::uint8_t boot = 0;
    // Boot-mode mask with the same bit positions as subBoards: 0x02 beside 0x0B turns "1 2 4" into
    // "1 2^ 4".
    std::uint8_t subBoot = 0;
};

// The reply is filled by position, so the order of the bytes matters: id and type sit at indexes 2
// and 3, sub-boards, boot and sub-boot at 5 to 7. The link is no part of the reply and is set on
// its own.
PanelEntry Entry(const Panel& p) {
    PanelEntry e;
    e.reply = {0, 0, static_cast<std::uint8_t>(p.id), static_cast<std::uint8_t>(p.type), 0, p.subBoards, p.boot, p.subBoot};
    e.link = p.link;
    return e;
}

// Goes through AddFoundPanel rather than filling the map directly. A panel the map refuses fails
// the test here, instead of showing up later as an unexplained gap in the report.
CConsolePanelMap Table(const std::vector<Panel>& panels) {
    CConsolePanelMap map;
    for (const Panel& p : panels) EXPECT_TRUE(map.AddFoundPanel(p.link, Entry(p).reply));
    return map;
}

// The panel count is taken from the list, while the channel count is free, so a test can store a
// desk wider than its panels. Init comes first because the fields set afterwards would otherwise
// be at its mercy.
DeskSetupRecord Stored(const std::vector<Panel>& panels, int channels) {
    DeskSetupRecord record;
    record.Init();
    record.nPanelCount = static_cast<std::int32_t>(panels.size());
    record.nChannelCount = channels;
    for (std::size_t i = 0; i < panels.size(); ++i) record.Entries[i] = Entry(panels[i]);
    return record;
}

// The 18 lines of the block of channels first->first+7 (empty when the report has none).
Lines Block(const Lines& lines, int first) {
    // The text runs on to the bar after the channel range, so the match is on the whole range. It
    // is compared as a prefix because a comparing report adds a further column to this line.
    const std::string head = "Channels\t|\t" + std::to_string(first) + "->" + std::to_string(first + 7) + "\t|";
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(head); });
    // The block starts one line before its heading, at the separator, and ends 16 lines after it.
    // Without both lines at the edges the slice would leave the vector, so such a report counts as
    // having no block.
    if (at == lines.end() || at == lines.begin() || lines.end() - at < 17) return {};
    return Lines(at - 1, at + 17);
}

// The master section's 16 printed lines without its separators: link line, then group line.
Lines Master(const Lines& lines) {
    const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Master Section"); });
    Lines out;
    // Skips the heading and its separator, then steps through eight groups of three lines (24 in
    // all), taking the first two of each and leaving the separator.
    for (auto l = at + 2; l < at + 2 + 24 && l < lines.end(); l += 3) {
        out.push_back(*l);
        out.push_back(*(l + 1));
    }
    return out;
}

// The expected master section with no panel found, without the "Changed" column. Group g has its
// link at index 2g and its label line at 2g + 1, the same layout Master() returns, so a test
// overwrites just those two lines.
Lines EmptyMaster() {
    Lines out;
    for (const char* label : {"Meters", "AuxRev", "MonPanel", "FaderPanel", "MasterKeys", "ExtMon Board", "AES/Firewire",
                              "Jog Board"}) {
        out.push_back("Link\t|\t\t\t|");
        out.push_back(std::string(label) + "\t|\t\t\t|");
    }
    return out;
}

class DiagnosticPanelReportTest : public ::testing::Test {
protected:
    // The card number follows a fixed 0, so card 2 is written as "CardId 02"; this suits one-digit
    // cards. A negative channel wraps in the cast: -5 is stored as 0xFFFFFFFB. Call it before
    // Report(), whose result depends on these values.
    void Start(int card, int channel, bool slave = false) const {
        machine.WriteDword(SuiteRegistryKey,
                           (slave ? "Start Channel for Slave CardId 0" : "Start Channel for CardId 0") + std::to_string(card),
                           static_cast<std::uint32_t>(channel));
    }
    // Builds on the fixture's one report object, so UnmappedCards() and IsComparing() can be asked
    // afterwards about the latest build. Without a stored setup the report has no "Changed"
    // column.
    Lines Report(const std::vector<Panel>& live, const DeskSetupRecord* stored = nullptr) {
        report.Build(Table(live), stored);
        return report.Lines();
    }

    // Declared first, so it is set up before the registry object and the report and goes away
    // after them.
    testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
    CDiagnosticPanelReport report;
};

TEST_F(DiagnosticPanelReportTest, MasterPanelsFillTheirGroupWithLinkPresenceAndBoardTexts) {
    struct Case {
        Panel panel;
        int group;  // index in the printed order; -1: nothing shows
        std::string line;
    };
    // The same type counts or not depending on its id: meters at 8 print, at 9 they do not. Of the
    // reverb mask just the low four bits show, so 0xF0 prints none. The mezzanine differs from the
    // other sub-boards: with 0x80 in both masks it prints without ^, and with 0x80 in the boot
    // mask alone it prints with it, whereas monitor board 8 set in both gets its ^.
    const Case cases[] = {
        {{3, 8, enMeters}, 0, "Meters\t|\t\tY\t|"},
        {{3, 8, enMeters, 0, 1}, 0, "Meters\t|\t\tY^\t|"},
        {{4, 8, enRevAux, 0x0B, 0, 0x02}, 1, "AuxRev\t|\t\tY\t|  Reverbs Present: 1 2^ 4 "},
        {{4, 8, enRevAux, 0xF0, 0, 0}, 1, "AuxRev\t|\t\tY\t|  Reverbs Present: "},
        {{5, 9, enMonitor, 0x81, 1, 0x80}, 2, "MonPanel\t|\t\tY^\t|  MonBoards Present: 1 8^ "},
        {{6, 8, enFaders}, 3, "FaderPanel\t|\t\tY\t|"},
        {{7, 10, enKeyboard}, 4, "MasterKeys\t|\t\tY\t|"},
        {{8, 8, enExtMon16}, 5, "ExtMon Board\t|\t\tY\t|"},
        {{9, 4, enAesFirewire, 0x80, 0, 0x80}, 6, "AES/Firewire\t|\t\tY\t|  MADI Mezzanine Present"},
        {{9, 4, enAesFirewire, 0x00, 0, 0x80}, 6, "AES/Firewire\t|\t\tY\t|  MADI Mezzanine Present^"},
        {{10, 8, enJogBoard}, 7, "Jog Board\t|\t\tY\t|"},
        // Kept but not printed, or a combination the report does not know.
        {{11, 3, enMonitorBoard}, -1, ""},
        {{11, 9, enMeters}, -1, ""},
        {{11, 8, enMonitor}, -1, ""},
        {{11, 8, enKeyboard}, -1, ""},
        {{11, 5, enAesFirewire}, -1, ""},
        {{11, 8, enTestJig}, -1, ""},
    };
    for (const Case& c : cases) {
        // Ignored cases have no expected line, so their type number names them in a failure.
        SCOPED_TRACE(c.line.empty() ? "ignored type " + std::to_string(c.panel.type) : c.line);
        Lines expected = EmptyMaster();
        if (c.group >= 0) {
            expected[static_cast<std::size_t>(2 * c.group)] = "Link\t|\t\t" + std::to_string(c.panel.link) + "\t|";
            expected[static_cast<std::size_t>(2 * c.group + 1)] = c.line;
        }
        const Lines lines = Report({c.panel});
        EXPECT_EQ(Master(lines), expected);
        // Converter panels at ids 4 and 5 have no start channel here either, yet they must not be
        // reported as unmapped boards.
        EXPECT_EQ(report.UnmappedCards(), 0U);
    }
}

TEST_F(DiagnosticPanelReportTest, ReportOpensWithTheBootModeKeyAndTheMasterHeading) {
    const Lines lines = Report({});
    const std::string separator(32, '-');
    // Fatal, because the comparison below takes the first five lines by iterator.
    ASSERT_GE(lines.size(), 6U);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5),
              (Lines{"^ indicates Bootmode - Panel Requires Firmware Update.", "  ", separator, "Master Section\t|\t\t\t|",
                     separator}));
    // Eight groups of link, group and separator, then a blank line, and no block without channels.
    EXPECT_EQ(lines.size(), 5U + 8 * 3 + 1);
    EXPECT_EQ(lines.back(), "  ");
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("**"), std::string::npos) << l;
        EXPECT_EQ(l.find("Changed"), std::string::npos) << l;
    }
}

TEST_F(DiagnosticPanelReportTest, ChannelPanelsFillTheBlockOfTheirId) {
    struct Case {
        Panel panel;
        int line;  // index within the block
        std::string text;
        int linkLine;
    };
    // Line numbers count from the separator that opens the block. EQ, dynamics and channel panels
    // share the link line at 6, while meters use 3 and faders 11. Channel sub-boards print lowest
    // bit first: 0x0F with boot mask 0x01 gives Y^, three Y and four dashes.
    const Case cases[] = {
        {{2, 0, enMeters}, 4, "Meters\t|\t\tY\t|", 3},
        {{5, 2, enChannelBP, 0x0F, 0, 0x01}, 9, "Channel\t|\t\tY\t|  Present: |Y^|Y|Y|Y|-|-|-|-|", 6},
        {{5, 2, enChannelBP, 0x80, 1, 0x81}, 9, "Channel\t|\t\tY^\t|  Present: |-|-|-|-|-|-|-|Y^|", 6},
        {{6, 1, enEQ}, 7, "EQ\t|\t\tY\t|", 6},
        {{6, 7, enEq4Band, 0, 1}, 7, "EQ\t|\t\tY^\t|  Type: 4 Band ", 6},
        {{7, 3, enDynamics}, 8, "Dyn\t|\t\tY\t|", 6},
        {{12, 5, enFaders}, 12, "Fader\t|\t\tY\t|", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Lines lines = Report({c.panel});
        // Panel ids count blocks from 0: id 2 belongs to 2 * 8 + 1 = 17, the block 17->24.
        const Lines block = Block(lines, 8 * c.panel.id + 1);
        ASSERT_EQ(block.size(), 18U);
        EXPECT_EQ(block[static_cast<std::size_t>(c.line)], c.text);
        EXPECT_EQ(block[static_cast<std::size_t>(c.linkLine)], "Link\t|\t\t" + std::to_string(c.panel.link) + "\t|");
        // The other cells of the block stay empty.
        for (std::size_t i = 3; i < 16; ++i) {
            // The loop leaves out the three heading lines and the closing separator and blank;
            // inside the block it passes over the panel's own two lines and the blank spacers.
            if (i == static_cast<std::size_t>(c.line) || i == static_cast<std::size_t>(c.linkLine) || block[i] == "  ") continue;
            EXPECT_NE(block[i].find("\t|\t\t\t|"), std::string::npos) << block[i];
        }
        // Blocks up to the panel's own, none after it.
        EXPECT_EQ(Block(lines, 8 * c.panel.id + 9).size(), 0U);
        // Lower blocks are printed even when nothing was found in them: a lone panel with id 7
        // still brings the block of channel 1.
        EXPECT_EQ(Block(lines, 1).size(), 18U);
    }
}

TEST_F(DiagnosticPanelReportTest, BlockLayoutIsFixed) {
    // One panel for each of the first three link lines, with different links, so a link printed in
    // the wrong group would show. The fourth, for the converter, stays empty.
    const Lines block = Block(Report({{1, 0, enMeters}, {2, 0, enDynamics}, {3, 0, enFaders}}), 1);
    const std::string separator(32, '-');
    EXPECT_EQ(block, (Lines{separator, "Channels\t|\t1->8\t|", separator, "Link\t|\t\t1\t|", "Meters\t|\t\tY\t|", "  ",
                            "Link\t|\t\t2\t|", "EQ\t|\t\t\t|", "Dyn\t|\t\tY\t|", "Channel\t|\t\t\t|", "  ",
                            "Link\t|\t\t3\t|", "Fader\t|\t\tY\t|", "  ", "Link\t|\t\t\t|", "AES/Firewire\t|\t\t\t|",
                            separator, "  "}));
}

TEST_F(DiagnosticPanelReportTest, ConverterCardsSitInTheBlockOfTheirStartChannel) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> starts;  // card, channel, slave
        Panel card;
        unsigned unmapped;
        std::vector<std::pair<int, std::string>> aes;  // block's first channel, AES line
    };
    // Bit n of the unmapped mask stands for card n, printed as board n + 1. An unmapped card falls
    // back to the block of its own id: card 2 goes to 2 * 8 + 1 = 17. Channel 81 would be the
    // eleventh block, beyond the ten there are, so the card is not drawn, but having a channel it
    // is not unmapped either. The slave shows only when sub-board bit 0 is set, whatever channel
    // is stored for it.
    const Case cases[] = {
        {"card 2 without a start channel", {}, {4, 2, enAesFirewire}, 0b100,
         {{17, "AES/Firewire\t|\t\t*Y*\t| * Board:3 - Mapping Not Assigned *"}}},
        {"card 1 with start channel 0", {{1, 0, 0}}, {4, 1, enAesFirewire, 0, 1}, 0b10,
         {{9, "AES/Firewire\t|\t\t*Y*\t| * Board:2 - Mapping Not Assigned *"}}},
        {"card 0 on channel 33", {{0, 33, 0}}, {4, 0, enAesFirewire, 0x80}, 0,
         {{33, "AES/Firewire\t|\t\tY\t|  MADI Mezzanine Present"}, {1, "AES/Firewire\t|\t\t\t|"}}},
        {"card 3 in boot mode on channel 1", {{3, 1, 0}}, {4, 3, enAesFirewire, 0, 1, 0x80}, 0,
         {{1, "AES/Firewire\t|\t\tY^\t|  MADI Mezzanine Present^"}, {25, "AES/Firewire\t|\t\t\t|"}}},
        {"a fitted slave card", {{0, 1, 0}, {0, 17, 1}}, {4, 0, enAesFirewire, 0x01}, 0,
         {{1, "AES/Firewire\t|\t\tY\t|"}, {17, "AES/Firewire\t|\t\tY\t|"}}},
        {"a slave channel without the slave fitted", {{0, 1, 0}, {0, 17, 1}}, {4, 0, enAesFirewire}, 0,
         {{1, "AES/Firewire\t|\t\tY\t|"}, {17, "AES/Firewire\t|\t\t\t|"}}},
        {"a start channel past the last block", {{0, 81, 0}}, {4, 0, enAesFirewire}, 0,
         {{1, "AES/Firewire\t|\t\t\t|"}}},
        {"a start channel far out of range", {{1, -5, 0}}, {4, 1, enAesFirewire}, 0,
         {{1, "AES/Firewire\t|\t\t\t|"}, {9, "AES/Firewire\t|\t\t\t|"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A suite for each case, made before Start() writes to it, so that start channels of one
        // case do not carry over into the next.
        testkit::ScopedSuite own;
        for (const auto& [card, channel, slave] : c.starts) Start(card, channel, slave != 0);
        // Fader panels give the report its five blocks.
        const Lines lines = Report({c.card, {1, 4, enFaders}});
        EXPECT_EQ(report.UnmappedCards(), c.unmapped);
        for (const auto& [first, text] : c.aes) {
            const Lines block = Block(lines, first);
            ASSERT_EQ(block.size(), 18U) << first;
            EXPECT_EQ(block[15], text) << first;
            // An expected empty cell has no link to compare. The filled ones, the slave's
            // included, carry the link of the one card, 4.
            if (text.find("\t|\t\t\t|") == std::string::npos) {
                EXPECT_EQ(block[14], "Link\t|\t\t4\t|");
            }
        }
    }
}

TEST_F(DiagnosticPanelReportTest, ChangedColumnMarksEveryCellThatDiffersFromTheStoredSetup) {
    // Eight stored channels and live channel panels with id 0 keep the report to one block. Both
    // tables hold five panels, which matters for the comparison of the first five lines: a count
    // line would push them down.
    const DeskSetupRecord stored = Stored({{1, 0, enMeters}, {2, 0, enDynamics}, {3, 0, enFaders}, {6, 8, enFaders},
                                           {7, 10, enKeyboard}}, 8);
    // The meters moved to link 4, the dynamics panel is in boot mode, the faders are gone.
    const Lines lines = Report({{4, 0, enMeters}, {2, 0, enDynamics, 0, 1}, {6, 8, enFaders}, {7, 10, enKeyboard},
                                {5, 4, enAesFirewire}}, &stored);
    ASSERT_TRUE(report.IsComparing());
    // The separators grow from 32 to 45 dashes to span the added column.
    const std::string separator(45, '-');
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5),
              (Lines{"^ indicates Bootmode - Panel Requires Firmware Update.", "  ", separator,
                     "Master Section\t|\t\t\t| Changed\t|", separator}));
    const Lines master = Master(lines);
    // Lines that did not change still carry the extra column, left blank. Indexes follow Master():
    // 6 and 7 are the fader panel, 9 the master keys, 12 and 13 the converter.
    EXPECT_EQ(master[0], "Link\t|\t\t\t|\t\t|");
    EXPECT_EQ(master[6], "Link\t|\t\t6\t|\t\t|");
    EXPECT_EQ(master[7], "FaderPanel\t|\t\tY\t|\t\t|");
    EXPECT_EQ(master[9], "MasterKeys\t|\t\tY\t|\t\t|");
    // The stored setup holds no converters: the master AES/Firewire panel always reads as changed.
    EXPECT_EQ(master[12], "Link\t|\t\t5\t|\t**\t|");
    EXPECT_EQ(master[13], "AES/Firewire\t|\t\tY\t|\t**\t|");
    // Link and panel lines are marked separately. The moved meters get ** on the link line alone,
    // the dynamics panel in boot mode on its own line alone, and the missing faders on both.
    EXPECT_EQ(Block(lines, 1),
              (Lines{separator, "Channels\t|\t1->8\t|\t\t|", separator, "Link\t|\t\t4\t|\t**\t|",
                     "Meters\t|\t\tY\t|\t\t|", "  ", "Link\t|\t\t2\t|\t\t|", "EQ\t|\t\t\t|\t\t|",
                     "Dyn\t|\t\tY^\t|\t**\t|", "Channel\t|\t\t\t|\t\t|", "  ", "Link\t|\t\t\t|\t**\t|",
                     "Fader\t|\t\t\t|\t**\t|", "  ", "Link\t|\t\t\t|\t\t|", "AES/Firewire\t|\t\t\t|\t\t|", separator,
                     "  "}));
    // Five panels then and now: no count line.
    EXPECT_TRUE(lines[0].starts_with("^ indicates"));
}

TEST_F(DiagnosticPanelReportTest, ConverterCardsAlwaysReadAsChangedWhileComparing) {
    // Mapped to channel 1, so the cell reads as a plain Y and not as an unassigned board.
    Start(0, 1);
    // The very same card on the same link is stored, so the marks expected below cannot come from
    // a difference between the tables.
    const DeskSetupRecord stored = Stored({{4, 0, enAesFirewire}}, 8);
    const Lines lines = Report({{4, 0, enAesFirewire}}, &stored);
    const Lines block = Block(lines, 1);
    ASSERT_EQ(block.size(), 18U);
    EXPECT_EQ(block[14], "Link\t|\t\t4\t|\t**\t|");
    EXPECT_EQ(block[15], "AES/Firewire\t|\t\tY\t|\t**\t|");
}

TEST_F(DiagnosticPanelReportTest, PanelCountAndBlockCountFollowBothTables) {
    struct Case {
        const char* name;
        int storedPanels;
        int storedChannels;
        int livePanels;  // fader panels 0.. on link 1
        std::string first;
        int blocks;
    };
    // The larger of the two tables sets the number of blocks. Six live panels (ids 0 to 5) need 6,
    // but 64 stored channels give 64 / 8 = 8; 16 stored channels give 2, but three live panels
    // need 3. 4000 channels stop at the last block, 10, and a negative count adds none.
    const Case cases[] = {
        {"one panel less", 16, 64, 15, "Number of Panels has changed: Was 16, is now 15.", 8},
        {"a 48-channel desk against a 64-channel setup", 6, 64, 6, "^ indicates Bootmode - Panel Requires Firmware Update.", 8},
        {"more panels now", 2, 16, 3, "Number of Panels has changed: Was 2, is now 3.", 3},
        {"a stored channel count past the last block", 1, 4000, 1, "^ indicates Bootmode - Panel Requires Firmware Update.", 10},
        {"a negative stored channel count", 1, -64, 2, "Number of Panels has changed: Was 1, is now 2.", 2},
        // A record cannot hold more than 96 panels: such a count reads as none.
        {"a stored panel count past the record", 500, 8, 1, "Number of Panels has changed: Was 0, is now 1.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Panel> live;
        // Ids stop at 7, so 15 panels are ids 0 to 6 once and id 7 eight times. The repeats count
        // as panels without adding a block.
        for (int p = 0; p < c.livePanels; ++p) live.push_back({1, std::min(p, 7), enFaders});
        DeskSetupRecord stored = Stored({}, c.storedChannels);
        // Set apart from the entries, so that the count can claim more panels than the record
        // holds.
        stored.nPanelCount = c.storedPanels;
        // The bound keeps the count of 500 from writing past the end of Entries.
        for (int p = 0; p < std::min(c.storedPanels, DeskSetupRecord::kMaxPanels); ++p)
            stored.Entries[static_cast<std::size_t>(p)] = Entry({1, std::min(p, 7), enFaders});
        const Lines lines = Report(live, &stored);
        // The count line comes ahead of the boot-mode key when the counts differ; otherwise the
        // key is the first line.
        EXPECT_EQ(lines[0], c.first);
        const auto blocks = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Channels\t|"); });
        EXPECT_EQ(blocks, c.blocks);
    }
}

TEST_F(DiagnosticPanelReportTest, ARebuildForgetsTheEarlierTable) {
    // Leaves something behind in each respect: card 2 unmapped, and meters with id 5 that need six
    // blocks.
    Report({{4, 2, enAesFirewire}, {1, 5, enMeters}});
    ASSERT_EQ(report.UnmappedCards(), 0b100U);
    const DeskSetupRecord stored = Stored({}, 0);
    Report({{1, 0, enMeters}}, &stored);
    EXPECT_EQ(report.UnmappedCards(), 0U);
    // Built without a stored setup after one that had it: comparing must be off again, and a
    // single block shows that id 5 is forgotten.
    const Lines lines = Report({{1, 0, enMeters}});
    EXPECT_FALSE(report.IsComparing());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Channels"); }), 1);
}

// Needs no fixture, since WarningText is static and works from the mask alone.
TEST(DiagnosticPanelReportWarning, NamesEachUnmappedBoardInOrder) {
    const std::string tail = "to Channels.\r\nClick Settings > FireWire Setup > Board Mapping.";
    // Bit n names board n + 1, so 0b1011 gives 1, 2, 4. Each number brings its own comma and
    // space, the last one too, and the tail follows directly. Bits above the fourth name no board:
    // 0xF0 gives the same empty text as 0.
    const std::pair<unsigned, std::string> cases[] = {
        {0, ""},
        {0b0100, "Please Assign AES/FireWire Board(s) 3, " + tail},
        {0b1011, "Please Assign AES/FireWire Board(s) 1, 2, 4, " + tail},
        {0b1111, "Please Assign AES/FireWire Board(s) 1, 2, 3, 4, " + tail},
        {0xF0, ""},
    };
    for (const auto& [bits, text] : cases) EXPECT_EQ(CDiagnosticPanelReport::WarningText(bits), text) << bits;
}

}  // namespace
