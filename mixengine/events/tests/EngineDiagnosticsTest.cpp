// The buffer check and the debug file, the front end's notices and the surround groups sent to
// the PC client.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/wire/TagMessage.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/tests/TraceLines.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// The engine's outputs are gathered in three places: the debug file read by DebugFile, the status
// texts in shown, and the trace lines where a test creates a TraceLines object. Frames supplies a
// buffer with chosen frame numbers.
class EngineDiagnosticsTest : public ::testing::Test {
protected:
    EngineDiagnosticsTest() {
        m_Engine.InitEngineState();
        // Text and timeout are joined with a slash, so one string comparison covers both.
        m_Engine.SetStatusShower([this](std::string_view text, int timeoutMs) {
            shown.push_back(std::string(text) + "/" + std::to_string(timeoutMs));
        });
        // The folder has to exist before the first write: with a missing one the engine writes no
        // file, as a later test shows.
        std::filesystem::create_directories(m_Engine.AutoDebugPath().parent_path());
    }

    // Paths count up from 10 and processes run from 0 to 4 and start again, so an event can be
    // recognised in the output by its address: index 2 is path 12, process 2, control 1.
    void Frames(bool replay, const std::vector<std::int32_t>& frames) {
        CEventStore& store = m_Engine.Store();
        AutoEvent* events = replay ? store.ReplayBuffer() : store.RecordBuffer();
        for (std::size_t i = 0; i < frames.size(); ++i)
            events[i] = {static_cast<std::uint8_t>(i % 5), 1, 0, static_cast<std::int16_t>(10 + i), 0, frames[i], 1, 0, 0};
        (replay ? store.replayLength : store.recordLength) = static_cast<std::int32_t>(frames.size());
    }

    std::string DebugFile() { return testkit::fileText(m_Engine.AutoDebugPath()); }

    testkit::ScopedSuite m_Suite;
    CEventEngine m_Engine;
    std::vector<std::string> shown;
};

// Frames are compared with the highest one so far and not with the neighbour: 15 and 18 both lie
// behind 20, though 18 follows 15 correctly, and 30 is in order again. The address in a line is
// that of the preceding entry, so index 2 is reported with path 11.
TEST_F(EngineDiagnosticsTest, TheCheckReportsEveryEventBehindTheLatestFrameAndWarnsOnce) {
    enginetest::TraceLines trace;
    Frames(true, {10, 20, 15, 18, 30});
    EXPECT_TRUE(m_Engine.CheckBuffer(true));
    const std::string text = DebugFile();
    EXPECT_NE(text.find("Checking replay Buffer\n"), std::string::npos);
    EXPECT_NE(text.find("****************Error on Event:2 * Last TC:20 * Current TC:15 * PPC: 11 1 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("****************Error on Event:3 * Last TC:20 * Current TC:18 * PPC: 12 2 1\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Error on Event:4"), std::string::npos);
    EXPECT_EQ(text.find("No Errors"), std::string::npos);
    // Two errors were logged but the status text appears once per check.
    EXPECT_EQ(shown, (std::vector<std::string>{"Warning TC Errors.../3500"}));
    EXPECT_TRUE(trace.Contains("Error on Event:3"));
}

// Equal frames count as ordered. A buffer with a single event has nothing to compare, so only the
// heading is written and no verdict follows.
TEST_F(EngineDiagnosticsTest, AnOrderedBufferHasNoErrorsAndARunningPassIsNotChecked) {
    Frames(false, {0, 0, 4, 4, 9});
    EXPECT_FALSE(m_Engine.CheckBuffer(false));
    EXPECT_EQ(DebugFile(), "Checking RECORD Buffer\nNo Errors\n");
    Frames(false, {7});
    EXPECT_FALSE(m_Engine.CheckBuffer(false));
    EXPECT_EQ(DebugFile(), "Checking RECORD Buffer\nNo Errors\nChecking RECORD Buffer\n") << "one event says nothing";

    Frames(false, {9, 2});
    m_Engine.Run().running = true;
    // The call returns true during a pass although the file and the status stay as they were, so a
    // true result alone does not mean that something was logged.
    EXPECT_TRUE(m_Engine.CheckBuffer(false));
    EXPECT_EQ(DebugFile(), "Checking RECORD Buffer\nNo Errors\nChecking RECORD Buffer\n");
    EXPECT_TRUE(shown.empty());
}

// Code 1 writes the heading Stop and code 7 the heading Error, and the second block is appended to
// the first. At position 3 of 3 the last event still exists, while the current and next indexes
// lie past the length and print none instead of reading stale entries.
TEST_F(EngineDiagnosticsTest, TheDebugFileShowsThePositionsAndTheEventsAroundTheReplayPosition) {
    Frames(true, {3, 8, 12});
    CEventStore& store = m_Engine.Store();
    // The positions and lengths are nearly all different numbers, so two swapped fields would show
    // in the text.
    store.replayPosition = 1;
    store.recordPosition = 4;
    store.recordLength = 6;
    m_Engine.Run().startBlock = 1;
    m_Engine.Run().currentFrame = 8;
    m_Engine.Run().fastSaveStart = 2;
    ASSERT_TRUE(m_Engine.WriteAutoDebug(1));
    store.replayPosition = 3;
    ASSERT_TRUE(m_Engine.WriteAutoDebug(7));
    EXPECT_EQ(DebugFile(),
              "Stop\n"
              "Record_pos: 4 record_len: 6\n"
              "Replay_pos: 1 replay_len: 3\n"
              "start block: 1 frame: 8\n"
              "Fast save: 2 "
              "Replay Pos Last Event:0 * TC:3 * PPC: 10 0 1\n"
              "Replay Pos  Event:1 * TC:8 * PPC: 11 1 1\n"
              "Replay Pos Next Event:2 * TC:12 * PPC: 12 2 1\n"
              "Error\n"
              "Record_pos: 4 record_len: 6\n"
              "Replay_pos: 3 replay_len: 3\n"
              "start block: 1 frame: 8\n"
              "Fast save: 2 "
              "Replay Pos Last Event:2 * TC:12 * PPC: 12 2 1\n"
              "Replay Pos  Event:3 * none\n"
              "Replay Pos Next Event:4 * none\n");
}

// WriteAutoDebug reports the failed write with false, but CheckBuffer still returns true, because
// its result tells of the order of 5 and 1 and not of the file. The missing folder is not created.
TEST_F(EngineDiagnosticsTest, WithoutItsFileTheChecksStillTrace) {
    enginetest::TraceLines trace;
    m_Engine.SetAutoDebugPath(m_Suite.root() / "no-such-folder" / "AutoDebug.txt");
    Frames(true, {5, 1});
    EXPECT_FALSE(m_Engine.WriteAutoDebug(0));
    EXPECT_TRUE(m_Engine.CheckBuffer(true));
    EXPECT_TRUE(trace.Contains("Start"));
    EXPECT_TRUE(trace.Contains("Error on Event:1"));
    EXPECT_FALSE(std::filesystem::exists(m_Engine.AutoDebugPath()));
}

// The flags are posted only on a change: the second true is silent, and so is clearing a flag that
// is already clear. The counter is posted even when it repeats, so the same 3 arrives twice.
TEST_F(EngineDiagnosticsTest, TheFrontEndHearsChangesOfTheRecordFlagsAndEveryKeepCount) {
    std::vector<std::string> posted;
    m_Engine.SetNoticePoster([&](std::string_view message, int value) {
        posted.push_back(std::string(message) + "=" + std::to_string(value));
    });
    m_Engine.PostRecordActiveAfterKeep(true);
    m_Engine.PostRecordActiveAfterKeep(true);
    m_Engine.PostRecordActive(false);
    m_Engine.PostAutoKeepCounter(3);
    m_Engine.PostAutoKeepCounter(3);
    m_Engine.PostRecordActiveAfterKeep(false);
    EXPECT_EQ(posted, (std::vector<std::string>{"SetRecordActiveAfterKeep=1", "AutoKeepCounter=3", "AutoKeepCounter=3",
                                                "SetRecordActiveAfterKeep=0"}));
    EXPECT_EQ(m_Engine.Run().autoKeepCounter, 3);
}

TEST_F(EngineDiagnosticsTest, SurroundGroupsGoToTheClientThatAskedForThem) {
    enginetest::TraceLines trace;
    std::vector<std::vector<std::uint8_t>> sent;
    // Copies the bytes, because the span is only a view of the sender's message.
    m_Engine.PcSender().SetSink(
        [&](std::span<const std::uint8_t> message) { sent.emplace_back(message.begin(), message.end()); });
    // The client's handle is still zero, which means nobody is waiting for the groups.
    EXPECT_FALSE(m_Engine.SendSurroundGroups()) << "nobody asked";
    EXPECT_TRUE(sent.empty());

    CEventEngine::SurroundConfig& surround = m_Engine.Surround();
    m_Engine.PcHandles().surround = 0x1234;
    // -1 marks a group as unassigned. Filling all 96 first makes the two assignments below the
    // only ones.
    surround.assignments.fill(-1);
    // The name uses all 8 characters and so has no terminator of its own; the message must add
    // one, or a reader would run on into the next name.
    surround.names[0] = {'L', 'e', 'f', 't', 'R', 'i', 'g', 'h'};
    surround.settings[0] = 5;
    surround.assignments[0] = 0x0102;
    // Assignment 0 is a real one: the trace counts 2, for entries 0 and 95.
    surround.assignments[95] = 0;
    ASSERT_TRUE(m_Engine.SendSurroundGroups());
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<std::uint8_t>& m = sent[0];
    // One type byte, a handle of 4 bytes, 96 names of 9 bytes, 96 settings of one byte and 96
    // assignments of 2 bytes make 1157 in all.
    ASSERT_EQ(m.size(), 1u + 4 + 864 + 96 + 192);
    EXPECT_EQ(m[0], 68);
    EXPECT_EQ((std::vector<std::uint8_t>(m.begin() + 1, m.begin() + 5)), (std::vector<std::uint8_t>{0x34, 0x12, 0, 0}));
    // The length of 9 is needed, since a string built from the literal alone would end before the
    // zero that is to be checked.
    EXPECT_EQ(std::string(m.begin() + 5, m.begin() + 14), std::string("LeftRigh\0", 9)) << "8 characters and a zero";
    EXPECT_EQ(m[5 + 864], 5);
    const std::size_t assignments = 5 + 864 + 96;
    EXPECT_EQ(m[assignments], 0x02);
    EXPECT_EQ(m[assignments + 1], 0x01);
    EXPECT_EQ(m[assignments + 2], 0xFF) << "-1 little-endian";
    EXPECT_TRUE(trace.Contains("Sent surround groups; : 2"));
}

}  // namespace
}  // namespace korvane
