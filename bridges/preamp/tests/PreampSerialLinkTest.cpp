/*
 * Drives the serial link to the preamp units over a simulated line and checks what it writes to
 * the units and which records it passes on. Each pass polls one number, either a unit already
 * found or the next one of a walk through all 16 that looks for new units. The answers lead to
 * found, settings, meter and lost records, which a recording sink collects. Most tests run the
 * passes by hand on a manual clock, so poll order and timing are exact; a second group lets the
 * link run its own threads and waits for the results.
 */
#include "bridges/preamp/PreampSerialLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

#include "bridges/preamp/PreampCommandFrame.h"
#include "bridges/preamp/tests/SimulatedPreampLine.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/preamp/PreampUnitSimulator.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::PreampUnitSimulator;
using To = CPreampRecordSink::To;

// Collects the records under a lock, because a link with threads sends from its own thread while
// the test reads. Readers get copies, so a list that has been fetched does not change afterwards.
class RecordLog final : public CPreampRecordSink {
public:
    struct Sent {
        To to;
        Bytes bytes;
    };
    void SendRecord(To to, std::span<const std::uint8_t> record) override {
        std::lock_guard lock(m_Mutex);
        m_Sent.push_back({to, Bytes(record.begin(), record.end())});
    }
    std::vector<Sent> Sent() const {
        std::lock_guard lock(m_Mutex);
        return m_Sent;
    }
    // The records of one kind sent to DeskScreen, in order.
    std::vector<Bytes> ScreenRecords(std::uint8_t kind) const {
        std::vector<Bytes> records;
        // Works on the copy from Sent() and takes no lock itself; the mutex is not recursive, so
        // holding it across that call would deadlock.
        for (const auto& sent : Sent())
            if (sent.to == To::Screen && sent.bytes.size() == 21 && sent.bytes[1] == kind) records.push_back(sent.bytes);
        return records;
    }
    void Clear() {
        std::lock_guard lock(m_Mutex);
        m_Sent.clear();
    }

private:
    mutable std::mutex m_Mutex;
    // The method Sent hides the type of the same name here, so the type has to be written with
    // struct.
    std::vector<struct Sent> m_Sent;
};

// Builds an expected record: unit, kind, then data, filled with zeros to 21 bytes. There is no
// bounds check, so data may hold at most 19 bytes.
Bytes Record(std::uint8_t unit, std::uint8_t kind, std::initializer_list<std::uint8_t> data) {
    Bytes record(21, 0);
    record[0] = unit;
    record[1] = kind;
    std::size_t i = 2;
    for (const std::uint8_t byte : data) record[i++] = byte;
    return record;
}

class PreampSerialLinkTest : public ::testing::Test {
protected:
    PreampSerialLinkTest() {
        auto line = std::make_unique<testing::SimulatedPreampLine>(m_Units);
        m_pLine = line.get();
        // With false the link starts no threads: polls happen only in PollPass, and queued
        // commands stay put until DrainCommands. The link owns the line, so m_pLine is valid only
        // as long as m_pLink is.
        m_pLink = std::make_unique<CPreampSerialLink>(m_Records, std::move(line), false);
    }
    void Passes(int n) {
        for (int i = 0; i < n; ++i) m_pLink->PollPass();
    }
    // Passes until the unit's presence count reaches the value; false after 100 passes.
    bool PassUntilPresent(int unit) {
        for (int i = 0; i < 100; ++i) {
            // Looked at before each pass, so no further pass runs once the unit is found, and
            // tests can check exactly what the finding pass sent.
            if (m_pLink->GetPresenceCount(unit) == CPreampSerialLink::kPresent) return true;
            m_pLink->PollPass();
        }
        return false;
    }
    int PollsOf(int unit) const { return static_cast<int>(m_Units.FramesOf(unit, 0x09).size()); }

    testkit::ScopedSuite m_Suite;
    testkit::ManualTime m_Time;
    PreampUnitSimulator m_Units;
    RecordLog m_Records;
    testing::SimulatedPreampLine* m_pLine = nullptr;
    // Declared last and so destroyed first, while the records and units it refers to still exist.
    std::unique_ptr<CPreampSerialLink> m_pLink;
};

TEST(PreampCommandFrame, SettingFramesCarryTheirChecksums) {
    struct Case {
        int unit;
        std::uint8_t code, channel, value;
        std::optional<Bytes> frame;
    };
    // The first byte is 0x81 plus the unit, and 0xFF ends the frame. The byte before it is the sum
    // of those after the code, kept to 7 bits: 0x01 + 0x25 + 0x7F = 0xA5 gives 0x25. Code 0x17
    // carries no channel, so its checksum equals its value. An unknown code, the pause command
    // 0xAA and unit 16 have no frame.
    const Case cases[] = {
        {2, 0x11, 1, 0x25, Bytes{0x83, 0x11, 0x01, 0x25, 0x7F, 0x25, 0xFF}},
        {1, 0x41, 3, 0x67, Bytes{0x82, 0x41, 0x03, 0x67, 0x7F, 0x69, 0xFF}},
        {0, 0x13, 3, 0x23, Bytes{0x81, 0x13, 0x03, 0x23, 0x26, 0xFF}},
        {15, 0x17, 0, 4, Bytes{0x90, 0x17, 0x04, 0x04, 0xFF}},
        {2, 0x20, 0, 0, std::nullopt},
        {2, 0xAA, 0, 1, std::nullopt},
        {16, 0x11, 0, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto frame = PreampCommandFrame::Command(c.unit, c.code, c.channel, c.value);
        ASSERT_EQ(frame.has_value(), c.frame.has_value()) << "code " << int(c.code);
        if (frame) {
            EXPECT_EQ(Bytes(frame->begin(), frame->end()), *c.frame) << "code " << int(c.code);
        }
    }
    const ByteArray poll = PreampCommandFrame::Poll(3);
    EXPECT_EQ(Bytes(poll.begin(), poll.end()), (Bytes{0x84, 0x09, 0xFF}));
}

TEST_F(PreampSerialLinkTest, CommandsReachOnlyPresentUnits) {
    m_Units.AddUnit(0);
    ASSERT_TRUE(PassUntilPresent(0));
    // The polls that found the unit were written to the same line, so they are cleared to leave
    // the command's bytes alone.
    m_pLine->ClearWritten();
    m_pLink->SendCommand(0, 0x13, 3, 0x23);
    EXPECT_EQ(m_pLine->Written(), (Bytes{0x81, 0x13, 0x03, 0x23, 0x26, 0xFF}));
    m_pLine->ClearWritten();
    // Unit 2 never answered; an unknown code writes nothing either.
    m_pLink->SendCommand(2, 0x11, 1, 0x25);
    m_pLink->SendCommand(0, 0x20, 0, 0);
    m_pLink->SendCommand(16, 0x11, 0, 5);
    EXPECT_TRUE(m_pLine->Written().empty());
    const auto status = m_Units.FramesOf(0, 0x13);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(status[0].checksumOk);
    EXPECT_EQ(m_Units.Settings(0)[15], 0x23);
}

TEST_F(PreampSerialLinkTest, CommandFramesArePacedOnTheClock) {
    m_Units.AddUnit(15);
    ASSERT_TRUE(PassUntilPresent(15));
    const std::uint64_t before = m_Time.now();
    m_pLink->SendCommand(15, 0x17, 0, 4);
    // SendCommand itself waits out the pause, and on the manual clock that wait can be measured to
    // the millisecond.
    EXPECT_EQ(m_Time.now() - before, CPreampSerialLink::kCommandPauseMs);
    EXPECT_EQ(m_Units.Assignment(15), 4);
}

TEST_F(PreampSerialLinkTest, WithOneUnitPresentPollsAlternateWithTheDiscoveryWalk) {
    m_Units.AddUnit(3);
    Passes(11);
    // The walk finds unit 3 on the fourth pass. From then on every second pass polls unit 3 and
    // the walk goes on between, at 4, 5 and 6. This is why four passes are enough elsewhere to
    // poll a lone unit twice.
    EXPECT_EQ(m_Units.PollOrder(), (std::vector<int>{0, 1, 2, 3, 3, 4, 3, 5, 3, 6, 3}));
}

TEST_F(PreampSerialLinkTest, TheDiscoveryWalkVisitsEveryNumberAndAPassCostsItsPauses) {
    std::uint64_t before = m_Time.now();
    Passes(17);
    std::vector<int> expected;
    // The seventeenth pass wraps round to number 0.
    for (int i = 0; i < 17; ++i) expected.push_back(i % 16);
    EXPECT_EQ(m_Units.PollOrder(), expected);
    // A silent number: 30 ms after the poll, 150 ms for the answer, 5 ms before the next.
    EXPECT_EQ(m_Time.now() - before, 17u * 185u);
    before = m_Time.now();
}

TEST_F(PreampSerialLinkTest, TwoUnitsArePolledInTurnBeforeEachDiscoveryNumber) {
    m_Units.AddUnit(1);
    m_Units.AddUnit(4);
    Passes(20);
    const auto order = m_Units.PollOrder();
    // From the moment both are found: 1 and 4 in turn, then one discovery number.
    const std::vector<int> tail(order.end() - 6, order.end());
    int discoveries = 0;
    for (const int unit : tail)
        if (unit != 1 && unit != 4) ++discoveries;
    EXPECT_EQ(discoveries, 2) << ::testing::PrintToString(order);
    EXPECT_EQ(m_pLink->GetAnnouncedCount(), 2);
}

TEST_F(PreampSerialLinkTest, AUnitIsFoundOnceAndLostAfterTenMissedPolls) {
    m_Units.AddUnit(3);
    ASSERT_TRUE(PassUntilPresent(3));
    EXPECT_EQ(m_Records.ScreenRecords(2), (std::vector<Bytes>{Record(3, 2, {1})}));
    Passes(10);
    EXPECT_EQ(m_Records.ScreenRecords(2).size(), 1u);

    m_Units.SetSilent(3, true);
    // The loop below also ends after 20 more polls, so a unit that is never reported lost fails
    // the test and does not hang it.
    const int pollsBefore = PollsOf(3);
    while (m_Records.ScreenRecords(2).size() < 2 && PollsOf(3) < pollsBefore + 20) m_pLink->PollPass();
    EXPECT_EQ(PollsOf(3) - pollsBefore, 10);
    EXPECT_EQ(m_Records.ScreenRecords(2).back(), Record(3, 2, {0}));
    EXPECT_EQ(m_pLink->GetAnnouncedCount(), 0);

    // Back on the line: found again when the discovery walk comes by.
    m_Units.SetSilent(3, false);
    // The lost unit is no longer polled in turn and has to wait for the walk, which may need a
    // full round of 16 numbers; 40 passes leave room for that.
    for (int i = 0; i < 40 && m_Records.ScreenRecords(2).size() < 3; ++i) m_pLink->PollPass();
    EXPECT_EQ(m_Records.ScreenRecords(2).back(), Record(3, 2, {1}));
}

TEST_F(PreampSerialLinkTest, AUnitThatAppearsLaterIsFoundByTheWalk) {
    Passes(20);
    EXPECT_TRUE(m_Records.Sent().empty());
    m_Units.AddUnit(9);
    ASSERT_TRUE(PassUntilPresent(9));
    EXPECT_EQ(m_Records.ScreenRecords(2), (std::vector<Bytes>{Record(9, 2, {1})}));
}

TEST_F(PreampSerialLinkTest, AnAnswerLaterThanTheWaitIsNoAnswer) {
    PreampUnitSimulator::Faults faults;
    faults.answerDelayMs = 200;
    m_Units.AddUnit(0);
    m_Units.SetFaults(0, faults);
    // With no unit present only the walk runs, so 40 passes poll number 0 three times, on passes
    // 1, 17 and 33. An answer after 200 ms misses the 150 ms wait each time and must not be
    // credited to a later poll either.
    Passes(40);
    EXPECT_EQ(m_pLink->GetPresenceCount(0), 0);
    EXPECT_TRUE(m_Records.Sent().empty());
    // Just inside the wait, the unit counts.
    faults.answerDelayMs = 140;
    m_Units.SetFaults(0, faults);
    EXPECT_TRUE(PassUntilPresent(0));
}

TEST_F(PreampSerialLinkTest, AMeterRecordGoesOncePerChangeOfLevels) {
    m_Units.AddUnit(5, PreampUnitSimulator::MakeBlock(0x03, 0x03, 0x23), {10, 20, 30, 40});
    ASSERT_TRUE(PassUntilPresent(5));
    Passes(30);
    // The fifth data byte is the sum of the four levels, 10 + 20 + 30 + 40 = 100. Thirty passes
    // read the same levels many times and still give one record.
    EXPECT_EQ(m_Records.ScreenRecords(3), (std::vector<Bytes>{Record(5, 3, {10, 20, 30, 40, 100})}));
    m_Units.SetLevels(5, {0, 0, 0, 0});
    Passes(4);
    EXPECT_EQ(m_Records.ScreenRecords(3).back(), Record(5, 3, {0, 0, 0, 0, 0}));
    EXPECT_EQ(m_Records.ScreenRecords(3).size(), 2u);
    // Meters go to DeskScreen only.
    for (const auto& sent : m_Records.Sent()) {
        if (sent.bytes[1] == 3) {
            EXPECT_EQ(sent.to, To::Screen);
        }
    }
}

TEST_F(PreampSerialLinkTest, WrongLevelChecksumsAreIgnored) {
    PreampUnitSimulator::Faults faults;
    // More than these passes can use up, so no levels answer has a good checksum. The unit still
    // becomes present: finding it does not depend on its levels.
    faults.badLevelChecksums = 1000;
    m_Units.AddUnit(5, PreampUnitSimulator::MakeBlock(0x03, 0x03, 0x23), {10, 20, 30, 40});
    m_Units.SetFaults(5, faults);
    ASSERT_TRUE(PassUntilPresent(5));
    Passes(30);
    EXPECT_TRUE(m_Records.ScreenRecords(3).empty());
}

TEST_F(PreampSerialLinkTest, FindsRecordsGoToDeskScreenThenDeskEngine) {
    const auto block = PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B);
    m_Units.AddUnit(2, block);
    // The settings are fetched in the pass that finds the unit, so both pairs of records are
    // already there, and no meter record yet.
    ASSERT_TRUE(PassUntilPresent(2));
    Bytes settings = Record(2, 4, {});
    std::copy(block.begin(), block.end(), settings.begin() + 2);
    const auto sent = m_Records.Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].to, To::Screen);
    EXPECT_EQ(sent[0].bytes, Record(2, 2, {1}));
    EXPECT_EQ(sent[1].to, To::Engine);
    EXPECT_EQ(sent[1].bytes, Record(2, 2, {1}));
    EXPECT_EQ(sent[2].to, To::Screen);
    EXPECT_EQ(sent[2].bytes, settings);
    EXPECT_EQ(sent[3].to, To::Engine);
    EXPECT_EQ(sent[3].bytes, settings);
}

// Over a unit's whole life on the line (found, settings, meters, lost), every record but the
// meters goes to DeskScreen and then, at once, the same record to DeskEngine; the meters go to
// DeskScreen alone.
TEST_F(PreampSerialLinkTest, EveryRecordGoesToDeskScreenFirstThenToDeskEngineButTheMeters) {
    m_Units.AddUnit(6, PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B), {10, 20, 30, 40});
    ASSERT_TRUE(PassUntilPresent(6));
    Passes(4);
    m_Units.SetLevels(6, {1, 2, 3, 4});
    Passes(4);
    m_Units.SetSilent(6, true);
    // Ten missed polls take about twenty passes for a lone unit; the limit of 100 only keeps a
    // failure from looping forever.
    for (int i = 0; i < 100 && m_pLink->GetPresenceCount(6) != 0; ++i) m_pLink->PollPass();
    ASSERT_EQ(m_pLink->GetPresenceCount(6), 0);

    const auto sent = m_Records.Sent();
    std::vector<int> kinds;  // the kinds but the meters', in the order DeskScreen heard them
    int meters = 0;
    // Takes the records in pairs: a record to DeskScreen must be followed directly by its twin to
    // DeskEngine, which the extra ++i then skips. A meter record stands alone, so the loop goes on
    // without looking for a twin.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(sent[i].to, To::Screen) << "record " << i << " went to DeskEngine before DeskScreen";
        ASSERT_EQ(sent[i].bytes.size(), 21u);
        const int kind = sent[i].bytes[1];
        if (kind == 3) {
            ++meters;
            continue;
        }
        kinds.push_back(kind);
        ASSERT_LT(i + 1, sent.size());
        EXPECT_EQ(sent[i + 1].to, To::Engine) << "record " << i;
        EXPECT_EQ(sent[i + 1].bytes, sent[i].bytes) << "record " << i;
        ++i;
    }
    EXPECT_EQ(kinds, (std::vector<int>{2, 4, 2})) << "found, settings, lost";
    EXPECT_GE(meters, 2) << "the two levels";
}

TEST_F(PreampSerialLinkTest, ABlockIsFoundBehindStrayBytes) {
    PreampUnitSimulator::Faults faults;
    // A separator among the stray bytes, but never four at the block's spacing.
    faults.strayBeforeBlock = {0x01, 0x7F, 0x02, 0x03, 0x00};
    const auto block = PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B);
    m_Units.AddUnit(2, block);
    m_Units.SetFaults(2, faults);
    ASSERT_TRUE(PassUntilPresent(2));
    const auto records = m_Records.ScreenRecords(4);
    ASSERT_EQ(records.size(), 1u);
    // The record holds the block from its first byte on, so the stray bytes were dropped and not
    // taken for settings.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), records[0].begin() + 2));
}

TEST_F(PreampSerialLinkTest, ABlockWithAWrongChecksumIsFetchedAgainAtTheNextLevels) {
    PreampUnitSimulator::Faults faults;
    faults.badBlockChecksums = 1;
    m_Units.AddUnit(2);
    m_Units.SetFaults(2, faults);
    ASSERT_TRUE(PassUntilPresent(2));
    EXPECT_TRUE(m_Records.ScreenRecords(4).empty());
    // The bad block is not passed on, but the wish for settings stays set, and that makes the next
    // levels answer ask again.
    EXPECT_TRUE(m_pLink->IsSettingsWanted(2));
    const int purges = m_pLine->Purges();
    Passes(4);
    // 0x14 is the settings request: one from the finding pass and one repeat. The second block is
    // good, which clears the wish.
    EXPECT_EQ(m_Units.FramesOf(2, 0x14).size(), 2u);
    EXPECT_EQ(m_Records.ScreenRecords(4).size(), 1u);
    EXPECT_FALSE(m_pLink->IsSettingsWanted(2));
    EXPECT_GT(m_pLine->Purges(), purges);
    // Fetched: the levels answers ask no more.
    Passes(10);
    EXPECT_EQ(m_Units.FramesOf(2, 0x14).size(), 2u);
}

TEST_F(PreampSerialLinkTest, TheBlockSearchGivesUpAfterItsLimit) {
    PreampUnitSimulator::Faults faults;
    // The block's last separator would be byte 103 of the search.
    faults.strayBeforeBlock.assign(CPreampSerialLink::kBlockSearchLimit - 10, 0x01);
    // Leaves the checksums good, so the distance alone can make the search fail.
    faults.badBlockChecksums = 0;
    m_Units.AddUnit(2);
    m_Units.SetFaults(2, faults);
    ASSERT_TRUE(PassUntilPresent(2));
    Passes(10);
    EXPECT_TRUE(m_Records.ScreenRecords(4).empty());
    // Giving up does not clear the wish for settings, so the link keeps asking, and the shorter
    // run of stray bytes below succeeds without the unit being found anew.
    EXPECT_TRUE(m_pLink->IsSettingsWanted(2));
    // One byte fewer and it is byte 102, in reach.
    faults.strayBeforeBlock.pop_back();
    m_Units.SetFaults(2, faults);
    Passes(4);
    EXPECT_EQ(m_Records.ScreenRecords(4).size(), 1u);
}

TEST_F(PreampSerialLinkTest, APollAnswerOfChangeFetchesTheSettingsAgain) {
    m_Units.AddUnit(6);
    ASSERT_TRUE(PassUntilPresent(6));
    ASSERT_EQ(m_Records.ScreenRecords(4).size(), 1u);
    // Only the next poll answer carries this code. The four passes poll the unit twice, and the
    // settings are fetched once more, not twice.
    m_Units.SetNextPollCode(6, 0x46);
    Passes(4);
    EXPECT_EQ(m_Records.ScreenRecords(4).size(), 2u);
}

TEST_F(PreampSerialLinkTest, CommandAAPausesAndResumesThePolling) {
    m_Units.AddUnit(1);
    ASSERT_TRUE(PassUntilPresent(1));
    m_pLink->SendCommand(1, 0xAA, 0, 1);
    // The pause holds for the whole link, not just for the unit named in the command; value 1 sets
    // it and 0 lifts it.
    EXPECT_TRUE(m_pLink->IsPollPaused());
    m_pLine->ClearWritten();
    Passes(10);
    EXPECT_TRUE(m_pLine->Written().empty());
    // Commands still go while paused.
    m_pLink->SendCommand(1, 0x17, 0, 2);
    EXPECT_EQ(m_pLine->Written(), (Bytes{0x82, 0x17, 0x02, 0x02, 0xFF}));
    m_pLink->SendCommand(1, 0xAA, 0, 0);
    EXPECT_FALSE(m_pLink->IsPollPaused());
    m_pLine->ClearWritten();
    Passes(1);
    EXPECT_FALSE(m_pLine->Written().empty());
}

TEST_F(PreampSerialLinkTest, AFailedArmSkipsThePassWithTheSameUnitNext) {
    // The pass gives up before it writes a poll and leaves the current unit as it was, so no
    // number is skipped in the walk.
    m_pLine->m_bArmable = false;
    Passes(3);
    EXPECT_TRUE(m_Units.PollOrder().empty());
    EXPECT_EQ(m_pLink->GetCurrentUnit(), 0);
}

// A link's own threads on the manual clock, over the simulated line to unit 4 (or no line).
class PreampSerialLinkThreads : public ::testing::Test {
protected:
    PreampSerialLinkThreads() { m_Units.AddUnit(4); }
    std::unique_ptr<testing::SimulatedPreampLine> Line() { return std::make_unique<testing::SimulatedPreampLine>(m_Units); }

    // The tests keep their link in a local variable, so it is destroyed before these members,
    // which it and its threads use.
    testkit::ScopedSuite m_Suite;
    testkit::ManualTime m_Time;
    PreampUnitSimulator m_Units;
    RecordLog m_Records;
};

TEST_F(PreampSerialLinkThreads, WithoutALineCommandsAreDroppedAndNothingIsSent) {
    {
        CPreampSerialLink link(m_Records, nullptr);
        EXPECT_FALSE(link.HasLine());
        link.EnqueueCommand({0, 0x11, 0, 5});
        const auto clockAt = m_Time.now();
        // No thread of a link without a line waits on the clock: the test moves it.
        m_Time.clock().advance(std::chrono::milliseconds(1001));
        EXPECT_TRUE(m_Time.now() > clockAt + 1000);
    }
    // Checked after the link is gone, when nothing more can be sent.
    EXPECT_TRUE(m_Records.Sent().empty());
}

TEST_F(PreampSerialLinkThreads, TheThreadsFindAUnitAndWriteItsCommands) {
    {
        CPreampSerialLink link(m_Records, Line());
        ASSERT_TRUE(testkit::eventually([&] { return m_Records.ScreenRecords(4).size() == 1; }));
        link.EnqueueCommand({4, 0x17, 0, 2});
        link.EnqueueCommand({4, 0x11, 1, 0x25});
        // Commands go out in the order they were queued, so once the second has arrived the first
        // has been carried out too.
        ASSERT_TRUE(testkit::eventually([&] { return m_Units.FramesOf(4, 0x11).size() == 1; }));
        EXPECT_EQ(m_Units.Assignment(4), 2);
        EXPECT_EQ(m_Units.Settings(4)[3], 0x25);
    }
}

// A paused poll thread sleeps until the resume command wakes it, and the link still ends.
TEST_F(PreampSerialLinkThreads, APausedPollResumesOnTheResumeCommandAndTheLinkStillEnds) {
    {
        CPreampSerialLink link(m_Records, Line());
        ASSERT_TRUE(testkit::eventually([&] { return m_Records.ScreenRecords(2).size() == 1; }));
        link.EnqueueCommand({4, CPreampSerialLink::kPauseCommand, 0, 1});
        ASSERT_TRUE(testkit::eventually([&] { return link.IsPollPaused(); }));
        link.EnqueueCommand({4, CPreampSerialLink::kPauseCommand, 0, 0});
        ASSERT_TRUE(testkit::eventually([&] { return !link.IsPollPaused(); }));
        const std::size_t polled = m_Units.PollOrder().size();
        // Asks for more than two new polls, so a single poll already under way cannot pass for
        // resumed polling.
        EXPECT_TRUE(testkit::eventually([&] { return m_Units.PollOrder().size() > polled + 2; })) << "polling again";
        // Paused again on purpose: the link is now destroyed while its poll thread sleeps, and its
        // destructor has to wake that thread.
        link.EnqueueCommand({4, CPreampSerialLink::kPauseCommand, 0, 1});
        ASSERT_TRUE(testkit::eventually([&] { return link.IsPollPaused(); }));
    }
}

// A line that takes long to drain holds up the dispatch thread alone: the console link's thread
// hands its commands over and goes on at once, and they reach the unit once the line drains.
TEST_F(PreampSerialLinkThreads, ALineThatDrainsSlowlyNeverHoldsUpTheConsoleLink) {
    auto owned = Line();
    // Taken before the move; the reference stays good because only ownership goes to the link, not
    // the object itself.
    testing::SimulatedPreampLine& line = *owned;
    CPreampSerialLink link(m_Records, std::move(owned));
    ASSERT_TRUE(testkit::eventually([&] { return m_Records.ScreenRecords(4).size() == 1; }));
    line.HoldDrain(true);
    link.EnqueueCommand({4, 0x17, 0, 2});
    // The first command must be stuck in the drain before the others are queued, or the test would
    // not show that queuing goes on during a drain.
    ASSERT_TRUE(testkit::eventually([&] { return line.DrainsWaiting() > 0; }));
    std::atomic<bool> handedOver{false};
    std::thread consoleLink([&] {
        for (std::uint8_t value = 0x20; value < 0x23; ++value) link.EnqueueCommand({4, 0x11, 1, value});
        handedOver = true;
    });
    // EXPECT and not ASSERT: an early return here would destroy a thread that can still be joined,
    // which ends the program through std::terminate.
    EXPECT_TRUE(testkit::eventually([&] { return handedOver.load(); })) << "the commands are taken without a wait";
    EXPECT_GT(line.DrainsWaiting(), 0) << "while the line still drains";
    // Released before the join, so the test can finish even if the queuing thread did get held up
    // by the drain.
    line.HoldDrain(false);
    consoleLink.join();
    ASSERT_TRUE(testkit::eventually([&] { return m_Units.FramesOf(4, 0x11).size() == 3; }));
    // The values 0x20, 0x21 and 0x22 arrive in order, so the last one stands.
    EXPECT_EQ(m_Units.Settings(4)[3], 0x22);
}

// Commands past the queue's bound are dropped and counted, the spell logged once; those queued
// before are all sent, and a command queued after the queue has room again goes too.
TEST_F(PreampSerialLinkTest, ACommandFloodPastTheBoundIsCountedAndLoggedOnceAndNothingQueuedIsLost) {
    testkit::EventLogCapture log;
    m_Units.AddUnit(4);
    ASSERT_TRUE(PassUntilPresent(4));
    constexpr std::size_t kOver = 25;
    // This link has no threads, so nothing empties the queue while it fills and exactly kOver
    // commands are refused. The mask keeps the values within 7 bits.
    for (std::size_t i = 0; i < CPreampSerialLink::kMaxQueuedCommands + kOver; ++i)
        m_pLink->EnqueueCommand({4, 0x11, 1, static_cast<std::uint8_t>(i & 0x7F)});
    EXPECT_EQ(m_pLink->GetCommandsDropped(), kOver);
    EXPECT_EQ(m_pLink->GetCommandOverflowSpells(), 1u);
    std::size_t logged = 0;
    // Each matching entry adds one, so a log line for every dropped command would give 25 here.
    for (const auto& entry : log.entries()) logged += entry.text.find("PreampLink's command queue") != std::string::npos;
    EXPECT_EQ(logged, 1u);
    const std::size_t before = m_Units.FramesOf(4, 0x11).size();
    m_pLink->DrainCommands();
    EXPECT_EQ(m_Units.FramesOf(4, 0x11).size(), before + CPreampSerialLink::kMaxQueuedCommands);
    // The drain has made room, so this command is taken, and the count of dropped ones neither
    // rises nor starts again.
    m_pLink->EnqueueCommand({4, 0x11, 1, 0x55});
    m_pLink->DrainCommands();
    EXPECT_EQ(m_Units.FramesOf(4, 0x11).size(), before + CPreampSerialLink::kMaxQueuedCommands + 1);
    EXPECT_EQ(m_Units.Settings(4)[3], 0x55);
    EXPECT_EQ(m_pLink->GetCommandsDropped(), kOver);
}

}  // namespace
}  // namespace korvane
