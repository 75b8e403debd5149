// Sending the automation to the PC client that keeps it: what goes out for each kind of send, mode
// tables by their differences up to 100 words and whole beyond, and the cases that send little or
// nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "common/wire/ByteReader.h"
#include "mixengine/engine/ServerSender.h"
#include "mixengine/engine/tests/FramePassParts.h"
#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/tests/PcCapture.h"
#include "mixengine/links/ConsoleLink.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Message = enginetest::PcCapture::Message;
constexpr std::int32_t kFiling = 42;

// Reads four bytes as a 32-bit integer from offset at, which must not lie past the end because
// subspan requires that. A read that fails gives -1, so a body that is too short shows up as a
// wrong value in the expectation; a stored -1 looks the same.
std::int32_t I32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return ByteReader(std::span(bytes).subspan(at)).i32().value_or(-1);
}

constexpr std::uint8_t Tag(TopcTag tag) { return static_cast<std::uint8_t>(tag); }

class ServerSenderTest : public ::testing::Test {
protected:
    // The two Run flags are what a send depends on: SendsThatCarryLittleOrNothing clears each in
    // turn and gets no message. The handles get values that can be recognised in the bodies, 42 in
    // the automation data and 3 in the time message.
    ServerSenderTest() {
        m_Events.InitEngineState();
        m_Events.Run().localFiling = true;
        m_Events.Run().recordActive = true;
        m_Events.PcHandles().localFiling = kFiling;
        m_Events.PcHandles().time = 3;
        m_Events.Paths().pathCount = 8;
    }

    // Automation data by table id: the bytes put back together from the inline chunks.
    std::map<std::int32_t, std::vector<std::uint8_t>> Tables() const {
        std::map<std::int32_t, std::vector<std::uint8_t>> tables;
        for (const Message& m : m_Pc.Messages()) {
            if (m.tag != Tag(TopcTag::ACS_auto_data)) continue;
            // A chunk opens with the filing handle and the table id, and its data begins at byte
            // 24. Checking the handle here means that a test which reads the tables checks it as
            // well.
            EXPECT_EQ(I32(m.body, 0), kFiling);
            const std::int32_t id = I32(m.body, 4);
            // A zero at byte 12 starts the table afresh, so a table sent twice is kept as its
            // latest copy. Other chunks are appended in the order they arrived.
            if (I32(m.body, 12) == 0) tables[id].clear();
            tables[id].insert(tables[id].end(), m.body.begin() + 24, m.body.end());
        }
        return tables;
    }
    std::size_t Count(TopcTag tag) const {
        // Held in a local so that begin and end belong to one container, even if Messages hands
        // out a new list at each call.
        const auto messages = m_Pc.Messages();
        return static_cast<std::size_t>(
            std::count_if(messages.begin(), messages.end(), [&](const Message& m) { return m.tag == Tag(tag); }));
    }

    // The order of these members matters, because they are constructed from top to bottom. The
    // engine must exist before the capture, modes and link that take it, those before the parts
    // that take all three, and m_Sender binds to a member of m_Parts.
    testkit::ScopedSuite m_Suite;
    CEventEngine m_Events;
    enginetest::PcCapture m_Pc{m_Events.PcSender()};
    CControlModes m_Modes{m_Events};
    CConsoleLink m_Link{m_Events};
    enginetest::FramePassParts m_Parts{m_Events, m_Modes, m_Link};
    CServerSender& m_Sender = m_Parts.sender;
};

TEST_F(ServerSenderTest, AFullSendCarriesThePassAndEveryTableWhole) {
    CEventStore& store = m_Events.Store();
    for (std::int32_t i = 0; i < 3; ++i) {
        // The frames are 0, 4 and 8, so the third event can be told from the others by its frame
        // alone.
        AutoEvent& e = store.ReplayBuffer()[i];
        e = AutoEvent{0, 0, static_cast<std::int16_t>(100 * i), 1, 0, 4 * i, 1, 0, 0};
    }
    store.replayLength = 3;
    m_Events.Tables().Mode.standard[7] = 0x15;
    // The three arguments ask for a full, a fast and a replay-fast send, in that order. With all
    // of them false the send goes by differences.
    m_Sender.SendAutomationToServer(true, false, false);
    const auto tables = Tables();
    ASSERT_EQ(Count(TopcTag::ACS_time), 1u);
    EXPECT_EQ(I32(m_Pc.Messages().front().body, 0), 3) << "the time handle";
    ASSERT_TRUE(tables.count(20));
    EXPECT_EQ(I32(tables.at(20), 0), 28);
    ASSERT_EQ(tables.at(101).size(), 3 * sizeof(AutoEvent));
    EXPECT_EQ(I32(tables.at(101), 2 * 16 + 8), 8) << "the third event's frame";
    // 10000 bytes are 2500 words of four bytes. At five words to a path, the stride the mode table
    // test below uses, that is a row for each of 500 paths.
    for (const std::int32_t id : {2, 4, 6, 9, 11, 13, 15}) EXPECT_EQ(tables.at(id).size(), 10000u) << id;
    EXPECT_EQ(tables.at(3).size(), 2000u);
    EXPECT_EQ(tables.at(17).size(), 45000u);
    // Table 9 is the standard mode table. Word 7, set above, is word 2 of path 1, since 7 = 1 * 5
    // + 2.
    EXPECT_EQ(I32(tables.at(9), 7 * 4), 0x15);
    EXPECT_EQ(tables.at(19).size(), 112u);
    EXPECT_EQ(I32(tables.at(8), 0), m_Events.Paths().extraBase);
    EXPECT_EQ(m_Events.Run().fastSaveStart, -1);
}

TEST_F(ServerSenderTest, AFullSendOfAnEmptyPassSendsOneEventOfZeros) {
    m_Sender.SendAutomationToServer(true, false, false);
    const auto tables = Tables();
    ASSERT_TRUE(tables.count(101));
    EXPECT_EQ(tables.at(101), std::vector<std::uint8_t>(16, 0));
}

// One differing word in each of 100 paths: 100 records; 101 words send the whole table, also when
// they lie in only 21 paths.
TEST_F(ServerSenderTest, ModeTablesGoAsRecordsUpToOneHundredWordsAndWholeBeyond) {
    struct Case {
        int words;
        int paths;
        std::size_t records;
        bool whole;
    };
    // The words are dealt round the paths. With 101 words over 21 paths the last one, w = 100,
    // lands on path 16, word 4, which is still inside the five words of a path; 20 paths would
    // hold only 100. This shows that the limit counts words and not paths.
    for (const Case c : {Case{100, 100, 100, false}, Case{101, 21, 0, true}, Case{1, 1, 1, false}}) {
        SCOPED_TRACE(c.words);
        m_Pc.Clear();
        std::fill(m_Events.Tables().Mode.standard.begin(), m_Events.Tables().Mode.standard.end(), 0u);
        m_Sender.SendAutomationToServer(false, false, false);  // the shadow follows the table
        // Drops what the baseline send put out, so that the counts below cover only the send that
        // follows the changes.
        m_Pc.Clear();
        for (int w = 0; w < c.words; ++w) {
            const int path = w % c.paths, word = w / c.paths;
            m_Events.Tables().Mode.standard[static_cast<std::size_t>(path * 5 + word)] = 0x2A;
        }
        m_Sender.SendAutomationToServer(false, false, false);
        EXPECT_EQ(Count(TopcTag::ACS_ctrl_mode_change), c.records);
        EXPECT_EQ(Tables().count(9), c.whole ? 1u : 0u);
        for (const Message& m : m_Pc.Messages()) {
            if (m.tag != Tag(TopcTag::ACS_ctrl_mode_change)) continue;
            EXPECT_EQ(I32(m.body, 0), kFiling);
            EXPECT_EQ(I32(m.body, 4), 9);
            // The length is the same whether one path differs or a hundred: 12 bytes, then 20,
            // which is the size of a path's five words. A single changed word therefore does not
            // make a shorter record.
            EXPECT_EQ(m.body.size(), 12u + 20u);
        }
        std::fill(m_Events.Tables().Mode.standard.begin(), m_Events.Tables().Mode.standard.end(), 0u);
        m_Sender.SendAutomationToServer(false, false, false);
    }
}

TEST_F(ServerSenderTest, StartValuesThatMovedGoPathByPath) {
    // This first send sets the baseline. What it puts out is thrown away, so the one snapshot
    // counted later can only come from the value moved in between.
    m_Sender.SendAutomationToServer(false, false, false);
    m_Pc.Clear();
    std::int16_t* value = m_Events.Value(m_Events.Tables().ConsoleValues, 4, 2, 3);
    ASSERT_NE(value, nullptr);
    *value = static_cast<std::int16_t>(*value + 77);
    m_Sender.SendAutomationToServer(false, false, false);
    ASSERT_EQ(Count(TopcTag::ACS_desk_snapshot), 1u);
    const auto messages = m_Pc.Messages();
    const auto snapshot = std::find_if(messages.begin(), messages.end(),
                                       [](const Message& m) { return m.tag == Tag(TopcTag::ACS_desk_snapshot); });
    EXPECT_EQ(I32(snapshot->body, 4), 4) << "the path";
    EXPECT_EQ(snapshot->body.size(), 8u + 90u + 20u + 8u + 4u);
    EXPECT_TRUE(std::none_of(m_Events.Paths().startChanged.begin(), m_Events.Paths().startChanged.end(),
                             [](bool b) { return b; }));
}

TEST_F(ServerSenderTest, SendsThatCarryLittleOrNothing) {
    // Nothing recorded and neither full nor replay-fast: nothing at all, not even the time.
    m_Events.Run().recordActive = false;
    m_Sender.SendAutomationToServer(false, false, false);
    EXPECT_TRUE(m_Pc.Messages().empty());
    m_Events.Run().recordActive = true;
    // Local filing off: nothing.
    m_Events.Run().localFiling = false;
    // A full send is used because the case above shows that a missing recording can silence the
    // other kinds. Here only the localFiling flag can be the cause.
    m_Sender.SendAutomationToServer(true, false, false);
    EXPECT_TRUE(m_Pc.Messages().empty());
    m_Events.Run().localFiling = true;
    // No automation client: the time only, and the start-changed flags still cleared.
    m_Events.PcHandles().localFiling = 0;
    m_Events.Paths().startChanged[9] = true;
    m_Sender.SendAutomationToServer(false, false, false);
    // The time message goes by its own handle, which is still 3, so it is sent although the filing
    // handle is 0.
    ASSERT_EQ(m_Pc.Messages().size(), 1u);
    EXPECT_EQ(m_Pc.Messages().front().tag, Tag(TopcTag::ACS_time));
    EXPECT_FALSE(m_Events.Paths().startChanged[9]);
    // Replay-fast without a keep since the last send: no events, the tables and map still.
    m_Pc.Clear();
    m_Events.PcHandles().localFiling = kFiling;
    // recordActive was set back to true above, so the missing event table is down to this flag and
    // not to an empty recording.
    m_Events.Run().recordActiveAfterKeep = false;
    m_Sender.SendAutomationToServer(false, false, true);
    const auto tables = Tables();
    EXPECT_EQ(tables.count(101), 0u);
    EXPECT_EQ(tables.count(19), 1u);
    EXPECT_EQ(tables.count(8), 1u);
}

TEST_F(ServerSenderTest, AFastSendCarriesTheEventsFromTheFastSaveStart) {
    CEventStore& store = m_Events.Store();
    // Each event's frame equals its index, which lets the first frame sent show where the send
    // began. Starting at 2 of 5 leaves events 2, 3 and 4, or 48 bytes. Unlike the full send, the
    // events are placed in the record buffer and not in the replay buffer.
    for (std::int32_t i = 0; i < 5; ++i) store.RecordBuffer()[i] = AutoEvent{0, 0, 0, 1, 0, i, 1, 0, 0};
    store.recordLength = 5;
    m_Events.Run().fastSaveStart = 2;
    m_Sender.SendAutomationToServer(false, true, false);
    ASSERT_EQ(Count(TopcTag::ACS_fast_save_data), 1u);
    const auto tables = Tables();
    ASSERT_EQ(tables.at(101).size(), 3u * 16u);
    EXPECT_EQ(I32(tables.at(101), 8), 2) << "the first event sent is the one at the fast-save start";
}

// The connect reply's fourth flag makes every send carry the mode tables whole; after every send
// the pending console work asks the console side for the link tables and for the gang tables,
// those of the PC's membership when the PC sent a map block or its gang maps (sent on as table
// 102).
TEST_F(ServerSenderTest, TheFourthFlagSendsTheTablesWholeAndEverySendAsksForTheLinkAndGangTables) {
    struct Case {
        const char* what;
        bool fourthFlag, mapBlock, gangMaps;
        bool whole;
        int gangRequest;
    };
    const Case cases[] = {{"by differences", false, false, false, false, 2},
                          {"the fourth flag", true, false, false, true, 2},
                          {"a map block from the PC", false, true, false, false, 1},
                          {"gang maps from the PC", false, false, true, false, 1}};
    CPendingConsoleWork& pending = m_Parts.pass.Pending();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Pc.Clear();
        // The cases share one fixture, so each input is set anew here and both pending requests
        // are zeroed. The values checked below then come from this case's send.
        m_Parts.fullModeTables = c.fourthFlag;
        m_Events.PcRequests().mapBlockReceived = c.mapBlock;
        m_Events.Pass().gangMapsReceived = c.gangMaps;
        pending.linkRequest = pending.gangRequestState = 0;
        m_Sender.SendAutomationToServer(false, false, false);
        const auto tables = Tables();
        EXPECT_EQ(tables.count(9), c.whole ? 1u : 0u);
        EXPECT_EQ(tables.count(15), c.whole ? 1u : 0u);
        EXPECT_EQ(pending.linkRequest, 1);
        EXPECT_EQ(pending.gangRequestState, c.gangRequest);
        ASSERT_EQ(tables.count(102), c.gangMaps ? 1u : 0u);
        if (c.gangMaps) {
            EXPECT_EQ(tables.at(102).size(), m_Parts.answers.gangMembers.size() * 2);
        }
        // The flag is not just left as it was. In the first two cases it goes in false and must
        // come out true, with a map block it stays true, and only with gang maps must it be false
        // afterwards.
        EXPECT_EQ(m_Events.PcRequests().mapBlockReceived, !c.gangMaps);
    }
}

}  // namespace
}  // namespace korvane
