/*
 * Feeds hand-written bytes to the simulator and compares its answers byte for byte. There is no
 * transport or clock, so a delay is read from the answer and never waited for. State carries over
 * from one write to the next, which makes the order of writes matter: the first poll uses up the
 * start code, and each faulty answer runs a counter down.
 */
#include "testkit/preamp/PreampUnitSimulator.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins all answers to one write, which loses their borders and delays; a test that needs those
// calls OnBytes itself.
Bytes Answer(PreampUnitSimulator& units, const Bytes& written) {
    Bytes bytes;
    for (const auto& answer : units.OnBytes(written)) bytes.insert(bytes.end(), answer.bytes.begin(), answer.bytes.end());
    return bytes;
}

TEST(PreampUnitSimulator, AnswersPollsAndRequestsByAddress) {
    PreampUnitSimulator units;
    const auto block = PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B);
    units.AddUnit(2, block, {10, 20, 30, 40});
    EXPECT_EQ(Answer(units, {0x83, 0x09, 0xFF}), (Bytes{0x83, 0x05})) << "just started: fetch my settings";
    // The first poll used up the 0x05 that AddUnit left, so this one carries levels, with checksum
    // 10 + 20 + 30 + 40 = 100.
    EXPECT_EQ(Answer(units, {0x83, 0x09, 0xFF}), (Bytes{0x83, 0x44, 10, 20, 30, 40, 100}));
    Bytes settings{0x83};
    settings.insert(settings.end(), block.begin(), block.end());
    EXPECT_EQ(Answer(units, {0x83, 0x14, 0xFF}), settings);
    EXPECT_TRUE(Answer(units, {0x84, 0x09, 0xFF}).empty()) << "no unit 3";
    // A frame begins at its address byte, whatever came before.
    EXPECT_EQ(Answer(units, {0x7F, 0x00, 0x83, 0x09, 0xFF}).size(), 7u);
    // The poll to absent unit 3 is listed although nothing answered, while the settings request is
    // not a poll and is left out.
    EXPECT_EQ(units.PollOrder(), (std::vector<int>{2, 2, 3, 2}));
}

TEST(PreampUnitSimulator, SetFramesApplyOnlyWithTheirChecksum) {
    struct Case {
        Bytes frame;
        bool applied;
    };
    // In the first row 0x01 + 0x25 + 0x7F = 0xA5, which modulo 128 is 0x25. The second changes the
    // value but keeps that checksum. The fifth has a right checksum, 0x04 + 0x23 = 0x27, but
    // channels end at 3.
    const Case cases[] = {
        {{0x81, 0x11, 0x01, 0x25, 0x7F, 0x25, 0xFF}, true},
        {{0x81, 0x11, 0x01, 0x26, 0x7F, 0x25, 0xFF}, false},
        {{0x81, 0x41, 0x03, 0x07, 0x7F, 0x09, 0xFF}, true},
        {{0x81, 0x13, 0x03, 0x23, 0x26, 0xFF}, true},
        {{0x81, 0x13, 0x04, 0x23, 0x27, 0xFF}, false},
        {{0x81, 0x17, 0x04, 0x04, 0xFF}, true},
    };
    PreampUnitSimulator units;
    units.AddUnit(0);
    for (const Case& c : cases) {
        // Set frames get no answer, so the recorded frame is what shows whether one was applied.
        EXPECT_TRUE(Answer(units, c.frame).empty());
        EXPECT_EQ(units.Frames().back().bytes, c.frame);
        EXPECT_EQ(units.Frames().back().checksumOk, c.applied) << ::testing::PrintToString(c.frame);
    }
    const auto settings = units.Settings(0);
    EXPECT_EQ(settings[3], 0x25);
    // Channel 3's line byte is at 3 * 3 + 2 = 11, and its status byte at 12 + 3 = 15.
    EXPECT_EQ(settings[11], 0x07);
    EXPECT_EQ(settings[15], 0x23);
    EXPECT_EQ(units.Assignment(0), 4);
    unsigned sum = 0;
    for (int i = 0; i < 18; ++i) sum += settings[static_cast<std::size_t>(i)];
    EXPECT_EQ(settings[18], sum % 128) << "the block's checksum follows the new bytes";
}

TEST(PreampUnitSimulator, FaultsShowOnTheAnswers) {
    PreampUnitSimulator units;
    units.AddUnit(1, PreampUnitSimulator::MakeBlock(0x03, 0x03, 0x23), {1, 2, 3, 4});
    PreampUnitSimulator::Faults faults;
    faults.strayBeforeBlock = {0x01, 0x02};
    faults.badLevelChecksums = 1;
    faults.badBlockChecksums = 1;
    faults.answerDelayMs = 200;
    units.SetFaults(1, faults);
    // Replaces the 0x05 from AddUnit; otherwise the first poll would bring no levels and leave the
    // level fault unused.
    units.SetNextPollCode(1, 0x44);
    const auto levels = units.OnBytes(Bytes{0x82, 0x09, 0xFF});
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].delayMs, 200u);
    EXPECT_EQ(levels[0].bytes, (Bytes{0x82, 0x44, 1, 2, 3, 4, 11})) << "checksum 10 + 1";
    const auto block = Answer(units, {0x82, 0x14, 0xFF});
    ASSERT_EQ(block.size(), 1u + 2u + 19u);
    EXPECT_EQ(block[1], 0x01);
    // The stored checksum is 32 and the first block carries 33.
    EXPECT_NE(block.back(), PreampUnitSimulator::MakeBlock(0x03, 0x03, 0x23)[18]);
    EXPECT_EQ(Answer(units, {0x82, 0x14, 0xFF}).back(), PreampUnitSimulator::MakeBlock(0x03, 0x03, 0x23)[18])
        << "only the first block was wrong";
    // Changes only this flag; the unit is still present and keeps its levels.
    units.SetSilent(1, true);
    EXPECT_TRUE(Answer(units, {0x82, 0x09, 0xFF}).empty());
}

}  // namespace
}  // namespace korvane::testkit
