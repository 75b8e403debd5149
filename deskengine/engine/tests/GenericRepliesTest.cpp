// The panels' generic-command replies as the engine applies them: routing hardware, the Rev/Aux
// panel flags, processing-order edits, preamplifier keys and encoders, dynamics meters and knob
// values; replies out of range or shorter than their command are dropped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/wire/EventMessage.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/GenericReplies.h"
#include "deskengine/engine/tests/InputWithReplies.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/links/PreampTables.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::ScriptedLink;

// [length][0x74][ID][type][command][data length][data]; the length byte given or the data's.
ConsoleMessage Reply(int id, int command, Bytes data, int declared = -1, int type = 1) {
    // Index 0 is a placeholder until the data is in. A declared length differing from the data
    // builds a malformed reply: Reply(5, 28, {3, 1}, 1) gives {8, 0x74, 5, 1, 28, 1, 3, 1}, where
    // the data length byte says 1 but two bytes follow.
    Bytes m{0, 0x74, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(command),
            static_cast<std::uint8_t>(declared < 0 ? static_cast<int>(data.size()) : declared)};
    m.insert(m.end(), data.begin(), data.end());
    // The first byte counts the whole message, itself included, so it can only be set once the
    // data is appended.
    m[0] = static_cast<std::uint8_t>(m.size());
    return ConsoleMessage::FromBytes(m);
}

// Drives the replies through the console input, as the engine does, and records what comes out on
// each side: console bytes, screen events, preamplifier link records and selections. The links
// point at members of the fixture, so tests can preset state before a reply and read it
// afterwards.
class GenericRepliesTest : public ::testing::Test {
protected:
    // Both objects get the same console link and mix record. The links from one to the other are
    // left unset here because InputWithReplies fills them in.
    GenericRepliesTest() {
        CConsoleInput::Links inputLinks;
        inputLinks.toConsole = &console;
        inputLinks.panelMap = &map;
        inputLinks.mixSetup = mix.get();
        CGenericReplies::Links links;
        links.toConsole = &console;
        links.mixSetup = mix.get();
        links.mdacState = &state;
        links.bankOptions = &bankOptions;
        links.eightTrackEnable = &eightTrackEnable;
        links.preamps = &preamps;
        // A frame that does not decode is left out of events, so a malformed one shows up as a
        // wrong event count.
        links.toScreen = [this](std::span<const std::uint8_t> b) {
            if (auto event = EventMessage::decode(b)) events.push_back(*event);
        };
        links.sendPreampLinkRecord = [this](int unit, int control, int slot, int value) {
            records.push_back({unit, control, slot, value});
        };
        links.sendPreampSelect = [this](int unit, int slot) { selects.push_back({unit, slot}); };
        desk = std::make_unique<enginetest::InputWithReplies>(std::move(inputLinks), std::move(links));
        input = &desk->Input();
        replies = &desk->replies;
    }
    void Send(const ConsoleMessage& m) { input->OnGenericCommandReply(m); }
    // The messages written to the console: [type][ID][panel type][command][length][data...].
    std::vector<Bytes> Console() {
        // Splits the raw output by its length bytes. Here the length does not count itself: a
        // message returned as six bytes was written as 7, one byte that is skipped, then the six.
        // It relies on the output holding whole messages with a length of at least 1.
        std::vector<Bytes> out;
        for (std::size_t at = 0; at < console.output.size();) {
            const std::size_t n = console.output[at];
            out.emplace_back(console.output.begin() + static_cast<std::ptrdiff_t>(at + 2),
                             console.output.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
            at += 1 + n;
        }
        return out;
    }

    testkit::ScopedSuite suite;
    testkit::ManualTime time;
    ScriptedLink console;
    CConsolePanelMap map;
    std::unique_ptr<MixSetupRecord> mix = MixSetupRecord::CreateNew();
    MdacEngineState state;
    std::array<std::uint8_t, 8> bankOptions{};
    std::array<std::uint8_t, 8> eightTrackEnable{};
    CPreampTables preamps;
    // Declared after the state its links point to, so it is destroyed before that state. The two
    // raw pointers below refer into it and own nothing.
    std::unique_ptr<enginetest::InputWithReplies> desk;
    CConsoleInput* input = nullptr;
    CGenericReplies* replies = nullptr;
    std::vector<EventMessage> events;
    std::vector<std::array<int, 4>> records;
    std::vector<std::pair<int, int>> selects;
};

// The cases cover IDs past the range, data too short for the command, and a data length byte that
// disagrees with the data in either direction: saying 1 when two bytes are there, or 1 when there
// are none.
TEST_F(GenericRepliesTest, RepliesOutOfRangeOrShortAreDropped) {
    struct Case {
        const char* what;
        ConsoleMessage reply;
    } cases[] = {
        {"routing of channel 64", Reply(64, 28, {3, 1})},
        {"routing without HWT", Reply(5, 28, {3})},
        {"routing whose length says 1", Reply(5, 28, {3, 1}, 1)},
        {"order of channel 70", Reply(70, 36, Bytes(10, 1))},
        {"order of nine bytes", Reply(3, 36, Bytes(9, 1))},
        {"knob of path 76", Reply(76, 33, {9})},
        {"cut of path 200", Reply(200, 53, {1})},
        {"meters of bank 8", Reply(8, 44, {1, 50})},
        {"options of channel 64", Reply(64, 57, {1})},
        {"Rev/Aux flags without data", Reply(65, 6, {}, 1)},
        {"calibration of 8 faders short", Reply(2, 3, Bytes(32, 0))},
        {"preamp key without its bits", Reply(0, 40, {2})},
    };
    int dropped = 0;
    for (const Case& c : cases) {
        Send(c.reply);
        // Each case must raise the count by exactly one. A reply that slips through also fails the
        // cases after it, so the first failure names the culprit.
        EXPECT_EQ(replies->GetDroppedCount(), ++dropped) << c.what;
    }
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(console.output.empty());
    EXPECT_EQ(replies->m_RevAuxFlags, (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(eightTrackEnable, (std::array<std::uint8_t, 8>{}));
    // Index 75 lies just below the refused path 76, so a knob value clamped into range instead of
    // dropped would show here.
    EXPECT_EQ(mix->mixValues[75][3][0], 0);
}

TEST_F(GenericRepliesTest, RoutingHardwareSetsTheBanksBitsAndTellsTheScreen) {
    // Channel 13 is bank 1, bit 5, as 13 = 8 * 1 + 5. The screen's event carries the channel and
    // then both data bytes unchanged.
    Send(Reply(13, 28, {3, 7}));
    EXPECT_EQ(eightTrackEnable[1], 1 << 5);
    EXPECT_EQ(input->SmallFaderLawBits(1), 1 << 5);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 8);
    EXPECT_EQ(Bytes(events[0].used().begin(), events[0].used().end()), (Bytes{13, 3, 7}));
    Send(Reply(13, 28, {0, 0}));
    EXPECT_EQ(eightTrackEnable[1], 0) << "a bit cleared by a later report";
    EXPECT_EQ(input->SmallFaderLawBits(1), 0);

    Send(Reply(20, 33, {99}));
    EXPECT_EQ(mix->mixValues[20][3][0], 99) << "a knob value";
}

// The flags are kept per path, but the monitor gets one merged byte. A change in bit 2 alone sends
// nothing, yet the bit is included when another change causes a message.
TEST_F(GenericRepliesTest, RevAuxFlagsTellTheMonitorOnlyWhatItShows) {
    Send(Reply(65, 6, {0x01}));
    ASSERT_EQ(Console().size(), 1u);
    EXPECT_EQ(Console()[0], (Bytes{0x0E, 9, 7, 12, 1, 0x01}));
    EXPECT_EQ(state.revAuxOverride, 1);
    Send(Reply(65, 6, {0x01}));
    EXPECT_EQ(Console().size(), 1u) << "unchanged flags do nothing";
    Send(Reply(66, 6, {0x04}));
    EXPECT_EQ(Console().size(), 1u) << "bit 2 alone is not the monitor's";
    Send(Reply(65, 6, {0x00}));
    // Path 65 has just cleared bit 0, so the 0x04 sent comes from path 66, whose own report sent
    // nothing.
    EXPECT_EQ(Console().back(), (Bytes{0x0E, 9, 7, 12, 1, 0x04}));
    EXPECT_EQ(state.revAuxOverride, 1) << "path 66 still has bit 2";
    Send(Reply(66, 6, {0x00}));
    EXPECT_EQ(state.revAuxOverride, 0);
    Send(Reply(70, 6, {0x03}));
    EXPECT_EQ(replies->m_RevAuxFlags, (std::array<std::uint8_t, 4>{})) << "no Rev/Aux path";
}

// Flags 0x11 report an edit in progress, 0x01 its release and 0x00 a plain report. Only the plain
// report changes the stored order; a release just answers the console.
TEST_F(GenericRepliesTest, AnOrderEditGivesBackTheOrderItBeganWithUnlessItChanged) {
    const Bytes kept{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes a{8, 7, 6, 5, 4, 3, 2, 1};
    const Bytes b{2, 1, 3, 4, 5, 6, 7, 8};
    std::ranges::copy(kept, mix->insertOrder[11].begin());
    const auto report = [](std::uint8_t flags, const Bytes& order) {
        Bytes data{0, flags};
        data.insert(data.end(), order.begin(), order.end());
        return Reply(11, 36, data);
    };
    struct Case {
        const char* what;
        Bytes released;
        Bytes sentBack;
    } cases[] = {{"released with the order it began with", a, kept}, {"released with another order", b, b}};
    for (const Case& c : cases) {
        console.output.clear();
        Send(report(0x11, a));  // held: the edit begins
        EXPECT_EQ(Bytes(mix->insertOrder[11].begin(), mix->insertOrder[11].end()), kept) << c.what;
        Send(report(0x01, c.released));
        ASSERT_EQ(Console().size(), 1u) << c.what;
        // Channel 11 is panel 1, bit 3 (11 = 8 * 1 + 3). The length 10 is the channel mask, a zero
        // and the eight order bytes.
        Bytes expected{0x0D, 1, 1, 36, 10, 1 << 3, 0};
        expected.insert(expected.end(), c.sentBack.begin(), c.sentBack.end());
        EXPECT_EQ(Console()[0], expected) << c.what;
        // Even a release with a new order leaves the record alone, which also lets the second case
        // start from the same stored order.
        EXPECT_EQ(Bytes(mix->insertOrder[11].begin(), mix->insertOrder[11].end()), kept) << c.what;
    }
    Send(report(0x00, b));
    EXPECT_EQ(Bytes(mix->insertOrder[11].begin(), mix->insertOrder[11].end()), b) << "a plain report is taken";
    EXPECT_TRUE(input->TakeMixChanged());
}

TEST_F(GenericRepliesTest, PreampKeysAndEncodersChangeTheirSlot) {
    // Each card has four keys, so key 9 is card 3, slot 1 (9 / 4 + 1 = 3, 9 % 4 = 1). The
    // assignment places card 3 at unit 2, and the replies below therefore act on Slot(2, 1).
    preamps.assignment[2] = 3;  // card 3: card keys 8-11
    preamps.online[2] = 1;
    // A reference, so the checks below read the live slot after each reply.
    auto& slot = preamps.Slot(2, 1);
    slot[0] = 1;   // model A
    slot[1] = 10;  // top gain step
    Send(Reply(9, 40, {1, 3}));  // encoder up
    // The gain is held at step 10, but the link record, screen event and selection still go out.
    EXPECT_EQ(slot[1], 10) << "the gain stays at its top";
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (std::array<int, 4>{2, 0x11, 1, CPreampTables::ModeByte(slot)}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 22);
    EXPECT_EQ(events[0].used().size(), 14u);
    EXPECT_EQ(selects, (std::vector<std::pair<int, int>>{{2, 1}}));
    // The previous copy has caught up with the slot once the reply is handled.
    EXPECT_EQ(preamps.Previous(2, 1), slot);

    Send(Reply(9, 40, {2, 0x02}));  // key bit 1: switch 5 and the status byte
    EXPECT_EQ(slot[6], 1);
    EXPECT_EQ(records.back()[1], 0x13);
    slot[0] = 0;  // model B: only key bit 3 changes something, the screen hears of it anyway
    Send(Reply(9, 40, {2, 0x01}));
    // Still the two records from the encoder and the switch, while the third event shows that the
    // screen was told about the key without effect.
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(events.size(), 3u);

    preamps.online[2] = 0;
    Send(Reply(9, 40, {1, 3}));
    // Key 40 would be card 11 (40 / 4 + 1), which is assigned to no unit.
    Send(Reply(40, 40, {1, 3}));  // card 11: no unit
    EXPECT_EQ(events.size(), 3u) << "an offline unit or an unknown card does nothing";
}

// The event has a fixed size of ten bytes: the bank, the first data byte and eight values. Missing
// values are filled with zeros, and the ninth and tenth of a longer reply are cut off.
TEST_F(GenericRepliesTest, DynamicsMetersGoToTheScreenWithAtMostEightValues) {
    Send(Reply(2, 44, {0xFF}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Bytes(events[0].used().begin(), events[0].used().end()), (Bytes{2, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
    Bytes many{0x03};
    for (std::uint8_t v = 1; v <= 10; ++v) many.push_back(v);
    Send(Reply(2, 44, many));
    EXPECT_EQ(Bytes(events[1].used().begin(), events[1].used().end()), (Bytes{2, 0x03, 1, 2, 3, 4, 5, 6, 7, 8}));
    Send(Reply(2, 44, {}));
    EXPECT_EQ(events.size(), 2u) << "no data, no event";
}

// An answer confirms a channel only if it equals its bank's whole option byte. Channel 17 is bank
// 2, bit 1, and answers 0x03 as set; channel 18 answers 0x01, which shares a bit with 0x03 but
// does not equal it, so bit 2 stays clear.
TEST_F(GenericRepliesTest, OnlyOptionsThatMatchTheBanksAreConfirmed) {
    bankOptions[2] = 0x03;
    Send(Reply(17, 57, {0x03}));  // bank 2, channel 1
    Send(Reply(18, 57, {0x01}));  // another answer than asked
    EXPECT_EQ(state.optionsPresent[2], 1 << 1);
}

}  // namespace
}  // namespace korvane
