// The path set-up tags from the console side through the engine thread: paths, map and
// partitions applied, and every tag with a count, partition or list outside the tables read
// whole and refused, so the tag after it is read in step and nothing is applied half.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/ByteArray.h"
#include "common/wire/ByteReader.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/engine/PendingConsoleWork.h"
#include "mixengine/events/LargeTableSender.h"
#include "mixengine/events/MixClear.h"
#include "mixengine/events/tests/PcCapture.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::AutomationDouble;

ByteArray Bytes(std::size_t size, std::uint8_t value) {
    ByteArray bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes.putU8(i, value);
    return bytes;
}

ByteArray Int32s(std::initializer_list<std::int32_t> values) {
    ByteArray bytes;
    for (std::int32_t value : values) bytes.i32(value);
    return bytes;
}

PathMap ConsoleMap() {
    PathMap map;
    map.sections[0] = {0, 4};
    map.sections[1] = {4, 2};
    for (int n = 2; n < PathMap::kSections; ++n) map.sections[static_cast<std::size_t>(n)] = {6, 0};
    map.sections[PathMap::kExtraSection] = {6, 3};  // extra base 6 - 4 + 6 = 8
    return map;
}

// The PC client's end of the large tables: every automation-data message for its handle as
// kind and bytes.
class TableCapture {
public:
    static constexpr std::int32_t kHandle = 9;
    explicit TableCapture(CPcSender& sender) : m_Pc(sender) {}
    struct Table {
        std::int32_t kind;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Table> Tables() const {
        static constexpr std::size_t kHeader = 6 * 4;  // handle, kind, length, part, parts, part length
        std::vector<Table> tables;
        for (const enginetest::PcCapture::Message& m : m_Pc.Messages()) {
            if (m.tag != static_cast<std::uint8_t>(TopcTag::ACS_auto_data) || m.body.size() < kHeader) continue;
            ByteReader reader(m.body);
            EXPECT_EQ(reader.i32().value_or(0), kHandle);
            const std::int32_t kind = reader.i32().value_or(-1) & ~CLargeTableSender::kBufferFlag;
            tables.push_back({kind, std::vector<std::uint8_t>(m.body.begin() + kHeader, m.body.end())});
        }
        return tables;
    }

private:
    enginetest::PcCapture m_Pc;
};

// A REPLAY answer as its tag and number fields.
std::vector<std::int64_t> Numbers(const TagMessage& message) {
    std::vector<std::int64_t> out{message.tag()};
    for (std::size_t i = 1; i < message.fields().size(); ++i)
        if (message.fields()[i].letter != 'p') out.push_back(message.number(i));
    return out;
}

class RecordHandlersTest : public ::testing::TestWithParam<AutomationDouble::Transport> {
protected:
    static constexpr std::int32_t kGenericHandle = 77;
    RecordHandlersTest() {
        EngineFlags& flags = Flags();
        flags.EngineOffline = false;
        flags.AutomationLinkEnabled = true;
        flags.AutomationLinkSharedMemory = GetParam() == AutomationDouble::Transport::SharedMemory;
        AutomationDouble::Options options;
        options.transport = GetParam();
        m_Engine.Events().PcHandles().localFiling = TableCapture::kHandle;
        m_Engine.Events().PcHandles().genericCommand = kGenericHandle;
        m_Engine.Start();
        m_Desk = std::make_unique<AutomationDouble>(options);
        EXPECT_TRUE(m_Desk->attach());
        EXPECT_TRUE(m_Desk->answerConnect());
    }
    ~RecordHandlersTest() override { m_Desk.reset(); }

    // The frame answered means every tag before it was read whole and handled.
    void Sync() { ASSERT_TRUE(m_Desk->runFrame(0).has_value()); }
    // A tag and its one answer.
    std::vector<std::int64_t> Ask(RecordTag tag, std::initializer_list<TagArg> args) {
        const auto replies = m_Desk->ask(tag, args, 1);
        EXPECT_TRUE(replies.has_value()) << static_cast<int>(tag);
        return replies ? Numbers(replies->front()) : std::vector<std::int64_t>{};
    }

    void SendPaths(std::int32_t count, std::uint8_t reset) {
        const ByteArray map = ConsoleMap().ToBytes();
        const ByteArray descriptions = Bytes(22000, 0xFF);
        const ByteArray allocated = Bytes(static_cast<std::size_t>(std::max(count, 0)), 1);
        m_Desk->send(RecordTag::autom_paths_allocated, {count, allocated, map, descriptions, reset});
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    CAutomationEngine m_Engine{{}};
    TableCapture m_Tables{m_Engine.PcSender()};
    std::unique_ptr<AutomationDouble> m_Desk;
};

TEST_P(RecordHandlersTest, PathsMapAndPartitionsAreApplied) {
    SendPaths(6, 1);
    m_Desk->send(RecordTag::autom_path_in_partition, {0, 3, Int32s({2, 1, 0})});
    m_Desk->send(RecordTag::autom_single_path_in_partition, {5, 2});
    m_Desk->send(RecordTag::autom_single_path_in_partition, {7, 1});  // not allocated: ignored
    m_Desk->send(RecordTag::autom_enable_flags, {1, ByteArray{1, 0, 1}});
    m_Desk->send(RecordTag::autom_touch_enable_flags, {2, ByteArray{0, 1, 1}});
    m_Desk->send(RecordTag::auto_takeover_time, {2, 40});
    Sync();
    ASSERT_TRUE(m_Engine.Stop());

    const CEventEngine& events = m_Engine.Events();
    EXPECT_EQ(events.Paths().pathCount, 6);
    EXPECT_TRUE(events.IsAllocated(5));
    EXPECT_FALSE(events.IsAllocated(6));
    EXPECT_EQ(events.Paths().pathMap, ConsoleMap());
    EXPECT_EQ(events.Paths().extraBase, 8);
    EXPECT_EQ(events.Paths().extraCount, 3);
    EXPECT_EQ(events.Paths().extraPresentMask, 255);
    EXPECT_EQ(events.Paths().pathDescriptions[0], -1);
    EXPECT_EQ(events.Tables().Mode.standard[0], 0x15555u);
    EXPECT_EQ((std::vector<int>{events.Paths().pathPartition[0], events.Paths().pathPartition[1],
                                events.Paths().pathPartition[2], events.Paths().pathPartition[5],
                                events.Paths().pathPartition[7]}),
              (std::vector<int>{2, 1, 0, 2, 0}));
    EXPECT_EQ(events.Partitions().enableFlags[1], (std::array<std::uint8_t, 3>{1, 0, 1}));
    EXPECT_EQ(events.Partitions().touchEnableFlags[2], (std::array<std::uint8_t, 3>{0, 1, 1}));
    EXPECT_EQ(events.Partitions().takeoverTime[2], 40);
    EXPECT_EQ(m_Engine.RefusedTags(), 0u);
}

TEST_P(RecordHandlersTest, APathListOfNoneFormsPartitionZero) {
    SendPaths(6, 0);
    m_Desk->send(RecordTag::autom_path_in_partition, {0, 2, Int32s({2, 1})});
    m_Desk->send(RecordTag::autom_path_in_partition, {0, 0, ByteArray{}});
    Sync();
    ASSERT_TRUE(m_Engine.Stop());
    EXPECT_EQ(m_Engine.Events().Paths().pathPartition[0], 0);
    EXPECT_EQ(m_Engine.Events().Paths().pathPartition[1], 0);
}

TEST_P(RecordHandlersTest, BadInputIsReadWholeThenRefusedAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(AutomationDouble&)> send;
        bool refused = true;  // else ignored: a control that does not exist is no fault of the stream
    };
    const std::vector<Case> cases{
        {"501 paths", [](AutomationDouble& d) {
             d.send(RecordTag::autom_paths_allocated,
                    {501, Bytes(501, 1), ConsoleMap().ToBytes(), Bytes(22000, 0), 1});
         }},
        {"a list of 501", [](AutomationDouble& d) {
             d.send(RecordTag::autom_path_in_partition, {0, 501, Bytes(501 * 4, 0)});
         }},
        {"partition 3 in a list", [](AutomationDouble& d) {
             d.send(RecordTag::autom_path_in_partition, {0, 3, Int32s({1, 1, 3})});
         }},
        {"partition -1 in a list", [](AutomationDouble& d) {
             d.send(RecordTag::autom_path_in_partition, {0, 1, Int32s({-1})});
         }},
        {"single partition 3", [](AutomationDouble& d) {
             d.send(RecordTag::autom_single_path_in_partition, {1, 3});
         }},
        {"enable partition -1", [](AutomationDouble& d) {
             d.send(RecordTag::autom_enable_flags, {-1, ByteArray{1, 1, 1}});
         }},
        {"touch enable partition 3", [](AutomationDouble& d) {
             d.send(RecordTag::autom_touch_enable_flags, {3, ByteArray{1, 1, 1}});
         }},
        {"takeover partition 1000", [](AutomationDouble& d) {
             d.send(RecordTag::auto_takeover_time, {1000, 7});
         }},
        {"mode of path 600", [](AutomationDouble& d) {
             d.send(RecordTag::autom_single_mode, {600, 0, 0, 8});
         }, false},
        {"mode of process 200", [](AutomationDouble& d) {
             d.send(RecordTag::autom_single_mode, {1, 200, 0, 8});
         }, false},
        {"touch of control 200", [](AutomationDouble& d) {
             d.send(RecordTag::record_touch, {1, 0, 200, 1});
         }, false},
        {"arm path -5", [](AutomationDouble& d) { d.send(RecordTag::autom_arm_all, {-5, 1}); }, false},
        {"match inhibit path 32767", [](AutomationDouble& d) {
             d.send(RecordTag::record_match_inhibit, {32767, 0, 0});
         }, false},
        {"control link row 500", [](AutomationDouble& d) {
             d.send(RecordTag::autom_link_ctrl_bmap, {500, Int32s({1, 2, 3, 4, 5})});
         }},
        {"route link row -2", [](AutomationDouble& d) { d.send(RecordTag::autom_link_rte_bmap, {-2, 1}); }},
        {"a gang of 501", [](AutomationDouble& d) {
             d.send(RecordTag::autom_coalesce_this_gang, {501, Bytes(501 * 2, 0), 1, 1});
         }},
        {"a gang of -3", [](AutomationDouble& d) {
             d.send(RecordTag::autom_coalesce_this_gang, {-3, ByteArray{}, 1, 1});
         }},
        {"a path count of -1", [](AutomationDouble& d) {
             d.send(RecordTag::autom_paths_allocated, {-1, ByteArray{}, ConsoleMap().ToBytes(), Bytes(22000, 0), 1});
         }},
        {"read ctrl carries nothing", [](AutomationDouble& d) { d.send(RecordTag::autom_read_ctrl, {}); }, false},
        {"mode question of path 600", [](AutomationDouble& d) {
             EXPECT_TRUE(d.ask(RecordTag::autom_read_mode, {600, 0, 0}, 1));
         }, false},
        {"armed question of process 200", [](AutomationDouble& d) {
             EXPECT_TRUE(d.ask(RecordTag::autom_read_armed, {1, 200, 0}, 1));
         }, false},
        {"punch to the end of partition 3", [](AutomationDouble& d) {
             d.send(RecordTag::record_to_end, {3, 1, 0, 0});
         }},
        {"automatic touch of partition -1", [](AutomationDouble& d) {
             d.send(RecordTag::autom_autotouch_mode, {-1, 0});
         }},
        {"collect touch of partition 5", [](AutomationDouble& d) {
             d.send(RecordTag::autom_activate_collect_touch, {5, 1, 1});
         }},
        {"master touch record of partition 3", [](AutomationDouble& d) {
             d.send(RecordTag::autom_activate_Master_Touch_Record, {3, 1, 1});
         }},
        {"master touch isolate of partition -2", [](AutomationDouble& d) {
             d.send(RecordTag::autom_activate_Master_Touch_Isolate, {-2, 1, 1});
         }},
        {"collect buffer of partition 3", [](AutomationDouble& d) {
             d.send(RecordTag::autom_select_collect_touch_buffer, {3, 0});
         }},
        {"collect buffer 2", [](AutomationDouble& d) {
             d.send(RecordTag::autom_select_collect_touch_buffer, {0, 2});
         }},
        {"clearing collect buffer -1", [](AutomationDouble& d) {
             d.send(RecordTag::autom_clear_collect_touch_buffer, {0, -1});
         }},
        {"record safe of partition 7", [](AutomationDouble& d) { d.send(RecordTag::record_safe, {7, 1}); }},
        {"move of path 600", [](AutomationDouble& d) { d.send(RecordTag::record_event, {600, 0, 0, 5, 1}); }, false},
        {"move of process 200", [](AutomationDouble& d) { d.send(RecordTag::record_event, {1, 200, 0, 5, 1}); }, false},
        {"path mode of path -1", [](AutomationDouble& d) { d.send(RecordTag::autom_all_mode, {-1, 8, 1}); }, false},
        {"arming control 200", [](AutomationDouble& d) { d.send(RecordTag::autom_arm, {1, 0, 200}); }, false},
        {"one control to the end on path 600", [](AutomationDouble& d) {
             d.send(RecordTag::record_to_end_for_ctrl, {600, 0, 0, 1});
         }, false},
        {"13 cards", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_io_cards_present,
                    {13, Bytes(13, 1), 13, Bytes(13 * 84, 2), 13, Bytes(13 * 28, 3), 13, Bytes(13 * 4, 4)});
         }},
        {"13 card words after 1 card", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_io_cards_present,
                    {1, Bytes(1, 1), 1, Bytes(84, 2), 1, Bytes(28, 3), 13, Bytes(13 * 4, 4)});
         }},
        {"13 racks", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_rack_types, {13, Bytes(13, 1)}); }},
        {"debug text of 1025", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_output_debug, {1025, Bytes(1025, 'a')});
         }},
        {"function key of 257", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_function_key, {1, 257, Bytes(257, 1)});
         }},
        {"diagnostic text of 257", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_tq_diagnostic_text, {257, Bytes(257, 'a')});
         }},
        {"529 trim selects", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_all_select_trim_state, {529, Bytes(529 * 2, 0)});
         }},
        {"console gang list of 501", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_gang_map_from_assignments,
                    {std::int16_t{1}, std::int16_t{501}, Bytes(501 * 2, 0)});
         }},
        {"console gang 500", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_gang_map_from_assignments, {std::int16_t{500}, std::int16_t{1}, Bytes(2, 0)});
         }},
        {"console gang member 500", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_gang_map_from_assignments,
                    {std::int16_t{1}, std::int16_t{2}, Int32s({500 << 16 | 3})});
         }},
        {"PC gang list of 501", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_single_gang_data, {std::int16_t{1}, 501, Bytes(501 * 2, 0)});
         }},
        {"PC gang -2", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_single_gang_data, {std::int16_t{-2}, 1, Bytes(2, 0)});
         }},
        {"stem mixer of 2049", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_stem_mixer_data, {2049, Bytes(2049, 1)});
         }},
        {"score panel of 2049", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_score_panel_data, {std::uint8_t{0}, std::int16_t{2049}, Bytes(2049 * 2, 1)});
         }},
        {"snapshot of 13201", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_send_this_snapshot, {1, 13201, Bytes(13201, 1)});
         }},
        {"route parameters of path 600", [](AutomationDouble& d) {
             d.send(RecordTag::autom_to_pc_rte_parms, {600, 1, Bytes(8, 0)});
         }, false},
    };
    SendPaths(6, 1);
    Sync();
    std::uint64_t refused = 0;
    for (const Case& c : cases) {
        c.send(*m_Desk);
        // The marker: a start frame right behind the refused tag is read as the next tag.
        ASSERT_TRUE(m_Desk->runFrame(1).has_value()) << c.what;
        if (c.refused) ++refused;
        EXPECT_EQ(m_Engine.RefusedTags(), refused) << c.what;
    }
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
    ASSERT_TRUE(m_Engine.Stop());
    const CEventEngine& events = m_Engine.Events();
    const CPcAnswers& answers = m_Engine.PcAnswers();
    EXPECT_TRUE(std::all_of(answers.gangChains.begin(), answers.gangChains.end(), [](std::int16_t e) { return e == -1; }));
    EXPECT_TRUE(std::all_of(answers.gangMembers.begin(), answers.gangMembers.end(), [](std::int16_t e) { return e == -1; }));
    EXPECT_FALSE(events.Pass().gangMapsReceived);
    EXPECT_EQ(events.Paths().pathCount, 6);
    for (int path = 0; path < 6; ++path)
        EXPECT_EQ(events.Paths().pathPartition[static_cast<std::size_t>(path)], 0) << path;
    EXPECT_EQ(events.Tables().Mode.standard[5], 0x15555u);
    EXPECT_EQ(events.Tables().Armed.standard[0], 0u);
    for (int partition = 0; partition < CEventEngine::kPartitions; ++partition) {
        const auto part = static_cast<std::size_t>(partition);
        EXPECT_EQ(events.Partitions().enableFlags[part], (std::array<std::uint8_t, 3>{}));
        EXPECT_EQ(events.Partitions().touchEnableFlags[part], (std::array<std::uint8_t, 3>{}));
        EXPECT_FALSE(events.Partitions().recordSafe[part]);
        EXPECT_EQ(events.Partitions().mtrState[part], 0);
        EXPECT_EQ(events.Partitions().mtiState[part], 0);
        EXPECT_FALSE(m_Engine.Modes().collectActive[part]);
        EXPECT_EQ(m_Engine.Modes().collectBuffer[part], 0);
    }
    EXPECT_EQ(events.Tables().ConsoleValues.standard[0], -8192) << "no move applied";
}

TEST_P(RecordHandlersTest, SafetyAndMasterTouchAreAnsweredOnTheReplayLink) {
    SendPaths(6, 1);
    // Each answer is read as it comes, as the console side does.
    auto answer = [this](RecordTag tag, std::initializer_list<TagArg> args) {
        m_Desk->send(tag, args);
        const std::optional<TagMessage> message = m_Desk->readAnswer();
        std::vector<std::vector<std::int64_t>> seen;
        if (message)
            seen.emplace_back();
        for (std::size_t field = 0; message && field < message->fields().size(); ++field)
            seen.back().push_back(message->number(field));
        return seen;
    };
    using Seen = std::vector<std::vector<std::int64_t>>;
    EXPECT_EQ(answer(RecordTag::record_safe, {2, 1}), (Seen{{5, 1}}));
    // Record safe: master touch record is on in state 1, with the option as given.
    EXPECT_EQ(answer(RecordTag::autom_activate_Master_Touch_Record, {2, 1, 0}), (Seen{{64, 0, 2, 1, 0}}));
    // Collect touch reports the partition's isolate state.
    EXPECT_EQ(answer(RecordTag::autom_activate_collect_touch, {1, 1, 0}), (Seen{{64, 1, 1, 0, 0}}));
    Sync();
    ASSERT_TRUE(m_Engine.Stop());
    EXPECT_TRUE(m_Engine.Events().Partitions().recordSafe[2]);
    EXPECT_EQ(m_Engine.Events().Partitions().mtrState[2], 1);
    EXPECT_TRUE(m_Engine.Modes().collectActive[1]);
}

TEST_P(RecordHandlersTest, ArmingAModeRequestAndATouchStartWriting) {
    SendPaths(6, 1);
    m_Desk->send(RecordTag::autom_enable_flags, {0, ByteArray{1, 1, 1}});
    m_Desk->send(RecordTag::autom_arm_all, {2, 1});
    m_Desk->send(RecordTag::autom_single_mode, {3, 0, 0, 8});  // write: ready at the next touch
    m_Desk->send(RecordTag::record_touch, {3, 0, 0, 1});
    m_Desk->send(RecordTag::record_match_inhibit, {4, 2, 1});
    Sync();
    ASSERT_TRUE(m_Engine.Stop());
    const CEventEngine& events = m_Engine.Events();
    EXPECT_EQ(events.Tables().Armed.standard[2 * 5 + 0], 0x15u);
    EXPECT_EQ(events.Tables().Armed.standard[2 * 5 + 2], 0x15555u & CEventEngine::kAutomatableMask[2]);
    EXPECT_EQ(m_Engine.Modes().MetaState(3, 0, 0), 2);
    EXPECT_EQ(m_Engine.Modes().ModeField(3, 0, 0), 2);
    EXPECT_EQ(m_Engine.Modes().TouchLowBit(3, 0, 0), 1);
    EXPECT_EQ(m_Engine.Modes().lastTouched, (std::array<int, 3>{3, 0, 0}));
}

TEST_P(RecordHandlersTest, StartIsAnsweredAndRefusedWhileAPassRunsAndStopAsksTheFramePassToEnd) {
    SendPaths(6, 1);
    const std::vector<std::int64_t> started{8, 1}, refused{8, 0};
    EXPECT_EQ(Ask(RecordTag::autom_start, {100}), started);
    Sync();
    EXPECT_EQ(Ask(RecordTag::autom_start, {200}), refused);
    m_Desk->send(RecordTag::autom_enable_flags, {0, ByteArray{1, 1, 1}});
    m_Desk->send(RecordTag::autom_single_mode, {3, 0, 0, 8});
    m_Desk->send(RecordTag::record_touch, {3, 0, 0, 1});
    m_Desk->send(RecordTag::autom_stop, {});
    Sync();
    ASSERT_TRUE(m_Engine.Stop());
    const CEventEngine& events = m_Engine.Events();
    EXPECT_FALSE(events.Run().running) << "the frame after the stop ended the pass";
    EXPECT_FALSE(events.Run().stopRequest);
    EXPECT_EQ(events.Pass().startFrame, 200) << "the refused start was noted";
    EXPECT_EQ(events.Pass().lastStart, 100);
    EXPECT_GE(m_Engine.FramePass().stopFrame, 100) << "the pass ran from the located start frame";
    EXPECT_TRUE(events.Pass().endTouchesAtStop);
    EXPECT_EQ(m_Engine.Modes().ModeField(3, 0, 0), 0) << "the stop sweep ended the writing";
    EXPECT_EQ(events.Pass().clockCount, 2u) << "the two frames of the pass were counted";
    int lastPlay = 0;
    CCurrentUserRegistryObject().ReadInt("Software\\ZETVELK\\Zet Velk Bravik\\Timecode\\", "LastPlay", lastPlay, 0);
    EXPECT_EQ(lastPlay, 200);
}

TEST_P(RecordHandlersTest, QuestionsAboutAControlAreAnsweredFromItsModeWords) {
    SendPaths(6, 1);
    m_Desk->send(RecordTag::autom_enable_flags, {0, ByteArray{1, 1, 1}});
    m_Desk->send(RecordTag::autom_arm_all, {2, 1});
    Sync();
    struct Case {
        const char* what;
        std::function<std::vector<std::int64_t>()> ask;
        std::vector<std::int64_t> answer;  // empty: a tag without an answer
    };
    auto ask = [this](RecordTag tag, std::initializer_list<TagArg> args) { return Ask(tag, args); };
    auto tell = [this](RecordTag tag, std::initializer_list<TagArg> args) {
        m_Desk->send(tag, args);
        Sync();
        return std::vector<std::int64_t>{};
    };
    const std::vector<Case> cases{
        {"following", [&] { return ask(RecordTag::autom_read_mode, {3, 0, 0}); }, {6, 0, 0}},
        {"unallocated", [&] { return ask(RecordTag::autom_read_mode, {7, 0, 0}); }, {6, 0, 0}},
        {"write request: ready", [&] { return tell(RecordTag::autom_single_mode, {3, 0, 0, 8}); }, {}},
        {"ready for its touch", [&] { return ask(RecordTag::autom_read_mode, {3, 0, 0}); }, {6, 5, 0}},
        {"touched", [&] { return tell(RecordTag::record_touch, {3, 0, 0, 1}); }, {}},
        {"writing", [&] { return ask(RecordTag::autom_read_mode, {3, 0, 0}); }, {6, 2, 0}},
        {"record safe", [&] { return ask(RecordTag::record_safe, {0, 1}); }, {5, 1}},
        {"writing but safe", [&] { return ask(RecordTag::autom_read_mode, {3, 0, 0}); }, {6, 16, 0}},
        {"meta", [&] { return ask(RecordTag::autom_read_meta_mode, {3, 0, 0}); }, {36, 2}},
        {"armed path", [&] { return ask(RecordTag::autom_read_armed, {2, 0, 0}); }, {7, 1}},
        {"any process of an armed path", [&] { return ask(RecordTag::autom_read_armed, {2, 255, 0}); }, {7, 1}},
        {"unarmed path", [&] { return ask(RecordTag::autom_read_armed, {1, 255, 255}); }, {7, 0}},
        {"null of a control on its pass", [&] { return ask(RecordTag::autom_read_null, {3, 0, 0}); }, {51, 0}},
        {"trim recorded", [&] { return ask(RecordTag::autom_request_trim_recorded_state, {}); }, {119, 0}},
        {"keep while stopped", [&] { return ask(RecordTag::autom_keep, {0}); }, {10, 0, 0}},
        {"load while stopped", [&] { return ask(RecordTag::autom_load, {0, 1, 0, 0}); }, {8, 1}},
        {"undo while stopped", [&] { return ask(RecordTag::record_undo, {ByteArray{0, 0, 0}}); }, {8, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.ask(), c.answer) << c.what;
    Sync();
    EXPECT_EQ(m_Engine.RefusedTags(), 0u);
    ASSERT_TRUE(m_Engine.Stop());
    EXPECT_EQ(m_Engine.Events().Counts().serverSends, 1u) << "the keep sent the pass";
}

TEST_P(RecordHandlersTest, WhileAPassRunsSafeAndLoadChangeNothingAndAnUndoEndsIt) {
    SendPaths(6, 1);
    const std::vector<std::vector<std::int64_t>> answers{
        Ask(RecordTag::autom_start, {0}), Ask(RecordTag::record_safe, {2, 1}),
        Ask(RecordTag::autom_load, {0, 1, 0, 0}), Ask(RecordTag::record_undo, {ByteArray{0, 0, 0}})};
    const std::vector<std::vector<std::int64_t>> expected{{8, 1}, {5, 0}, {8, 0}, {8, 1}};
    EXPECT_EQ(answers, expected);
    Sync();
    ASSERT_TRUE(m_Engine.Stop());
    const CEventEngine& events = m_Engine.Events();
    EXPECT_FALSE(events.Run().running) << "the undo ended the pass at the next frame";
    EXPECT_FALSE(events.Pass().undoNoted);
    EXPECT_EQ(events.Partitions().recordSafe, (std::array<bool, 3>{false, false, false}))
        << "every partition was safe until the end, then as before";
}

TEST_P(RecordHandlersTest, LinkMapsAreStoredRepairedAndSentToThePcClient) {
    SendPaths(6, 1);
    m_Desk->send(RecordTag::autom_link_ctrl_bmap, {5, Int32s({1, 2, 3, 4, 5})});
    m_Desk->send(RecordTag::autom_link_ctrl_bmap, {-1, Int32s({0, 0, 0, 0, 0})});
    ByteArray map;
    for (int entry = 0; entry < 500; ++entry) map.i16(static_cast<std::int16_t>(entry));
    map.putU8(0, 1);  // 0 -> 1 -> 1: a chain into a fixed point, repaired to single faders
    map.putU8(2 * 300, 7);  // beyond the fader entries: passed unchanged
    m_Desk->send(RecordTag::autom_link_ptr_map, {map});
    m_Desk->send(RecordTag::autom_link_ptr_map, {map});
    Sync();
    ASSERT_TRUE(m_Engine.Stop());
    const auto tables = m_Tables.Tables();
    ASSERT_EQ(tables.size(), 4u);
    EXPECT_EQ(tables[0].kind, 21);
    ASSERT_EQ(tables[0].bytes.size(), 10000u);
    ByteReader row(std::span(tables[0].bytes).subspan(5 * 20, 20));
    EXPECT_EQ((std::vector<std::int32_t>{*row.i32(), *row.i32(), *row.i32(), *row.i32(), *row.i32()}),
              (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(tables[1].kind, 23) << "the map goes out when links changed";
    ByteReader sent(tables[1].bytes);
    EXPECT_EQ(*sent.i16(), 0);
    EXPECT_EQ(tables[1].bytes[600], 7);
    EXPECT_EQ(tables[2].kind, 0);
    EXPECT_EQ(tables[2].bytes, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(tables[3].kind, 0) << "unchanged links: only the closing table";
}

// While the automation client is attached, a control's null is how far the console holds it off
// its pass.
TEST_P(RecordHandlersTest, TheNullOfAControlIsItsDistanceFromThePassWhileTheAutomationClientIsAttached) {
    SendPaths(6, 1);
    m_Desk->send(RecordTag::record_event, {2, 0, 1, 50, 1});  // path 2's fader trim moved
    Sync();
    EXPECT_EQ(Ask(RecordTag::autom_read_null, {2, 0, 1}), (std::vector<std::int64_t>{51, 50}));
    ASSERT_TRUE(m_Engine.Stop());
}

TEST_P(RecordHandlersTest, PreferencesAndTheAutomationRunQueueAreStored) {
    SendPaths(6, 1);
    m_Desk->send(RecordTag::autom_mixeng_pref, {55, 3});
    m_Desk->send(RecordTag::autom_mixeng_pref, {57, 1});
    m_Desk->send(RecordTag::autom_mixeng_pref, {129, 2});
    m_Desk->send(RecordTag::autom_mixeng_pref, {135, 1});
    m_Desk->send(RecordTag::autom_mixeng_pref, {200, 9});  // not a preference: ignored
    m_Desk->send(RecordTag::autom_automation_run, {1});
    m_Desk->send(RecordTag::auto_save_mode, {1});
    m_Desk->send(RecordTag::autom_enable_bravik_tc, {0});  // on at start: switched off
    m_Desk->send(RecordTag::autom_touch_mode, {4, 1});
    m_Desk->send(RecordTag::auto_multimode_auto, {1});
    Sync();
    ASSERT_TRUE(m_Engine.Stop());
    const CEventEngine& events = m_Engine.Events();
    EXPECT_EQ(events.Prefs()[55], 3);
    EXPECT_EQ(m_Engine.Modes().collectLevel[1], 3);
    EXPECT_EQ(m_Engine.Modes().collectLevel[2], 3);
    EXPECT_EQ(events.Prefs()[57], 1);
    EXPECT_EQ(m_Engine.Modes().prefCopies[2][CControlModes::kPref57Reload], 1) << "the partitions' copy";
    EXPECT_EQ(events.Prefs()[CEventEngine::kPrefKeepModes], 2);
    EXPECT_EQ(events.Prefs()[135], 1) << "the touches stay at a mode for all";
    EXPECT_EQ(events.Prefs()[200], 0);
    // The run state went through the queue to the frame pass, which took it.
    EXPECT_EQ(events.Run().runQueued, 0);
    EXPECT_TRUE(events.Pass().autoSaveSwitchedOn);
    EXPECT_FALSE(events.Pass().forwardNonPlayTimecode);
}

// One pass recorded on two controls of a fader and kept, then replayed from its start with
// another fader writing, so that each replay keeps a new pass: every replay brings the start
// state at its first frame and every recorded move at its frame, so no kept pass lost one.
TEST_P(RecordHandlersTest, ARecordedPassKeptAndReplayedAgainAndAgainKeepsEveryEvent) {
    SendPaths(6, 1);
    m_Desk->send(RecordTag::autom_enable_flags, {0, ByteArray{1, 1, 1}});
    struct Move {
        int control;
        std::int16_t value;
    };
    // Each control ends on a value it already took once before: the event of that first visit
    // is the one a replay from a stale recorded value drops.
    const std::vector<std::vector<Move>> frames{
        {}, {{0, 100}, {1, 20}}, {{0, 400}}, {{1, 60}}, {{0, 700}, {1, 20}}, {{0, 400}}, {}, {}};
    using Seen = std::vector<std::tuple<int, int, int>>;  // frame of the pass, control, value
    auto write = [this](int path) {
        for (int control : {0, 1}) {
            m_Desk->send(RecordTag::autom_single_mode, {path, 0, control, 8});
            m_Desk->send(RecordTag::record_touch, {path, 0, control, 1});
        }
    };
    auto runPass = [&](bool record) {
        write(record ? 3 : 4);
        EXPECT_EQ(Ask(RecordTag::autom_start, {0}), (std::vector<std::int64_t>{8, 1}));
        Seen seen;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            if (record)
                for (const Move& move : frames[f]) m_Desk->send(RecordTag::record_event, {3, 0, move.control, move.value, 1});
            const auto replies = m_Desk->runFrame(static_cast<std::int32_t>(f % 4));
            EXPECT_TRUE(replies.has_value());
            for (const TagMessage& reply : replies.value_or(std::vector<TagMessage>{})) {
                if (reply.tag() != static_cast<std::uint8_t>(ReplayTag::replay_event)) continue;
                ByteReader bytes(reply.block(1).span());
                const std::int16_t path = bytes.i16().value_or(-1);
                bytes.u8();
                const int control = bytes.u8().value_or(0);
                const std::int16_t value = bytes.i16().value_or(0);
                if (path == 3) seen.emplace_back(static_cast<int>(f), control, value);
            }
        }
        m_Desk->send(RecordTag::autom_stop, {});
        Sync();
        return seen;
    };
    runPass(true);
    // The start state (the fader's level and trim defaults) comes at the first frame, then the
    // moves at the frames they were recorded at.
    Seen expected{{0, 0, -8192}, {0, 1, 0}};
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (const Move& move : frames[f]) expected.emplace_back(static_cast<int>(f), move.control, move.value);
    for (const char* replay : {"first", "second", "third"}) EXPECT_EQ(runPass(false), expected) << replay << " replay";
    ASSERT_TRUE(m_Engine.Stop());
}

// A generic command of a megabyte reaches the PC client whole; one whose block lies above the
// link's limit, last in its message or not, is read past and refused alone: logged, and the link
// goes on with the next tag.
TEST_P(RecordHandlersTest, LargeBlocksPassAndOnlyAnOversizedMessageIsRefused) {
    testkit::EventLogCapture log;
    enginetest::PcCapture pc{m_Engine.PcSender()};
    ByteArray megabyte(std::size_t{1} << 20);
    for (std::size_t i = 0; i < megabyte.size(); ++i) megabyte.putU8(i, static_cast<std::uint8_t>(i * 7));
    m_Desk->sendBytes(
        TagMessage::pack("%b%d%d%d%p", {140, 5, 0, static_cast<std::int32_t>(megabyte.size()), megabyte}).span());
    const std::size_t oversized = CRecordReceiver::kMaxBlockBytes + 1;
    ByteArray header = TagMessage::pack("%b%d%d%d", {140, 6, 0, static_cast<std::int32_t>(oversized)});
    m_Desk->sendBytes(header.span());
    m_Desk->sendBytes(ByteArray(oversized).span());
    // An oversized block before the message's last fields refuses that message alone too.
    ByteArray gang;
    gang.u8(123).i32(static_cast<std::int32_t>(oversized / 2 + 1)).zeros((oversized / 2 + 1) * 2).u8(1).u8(2);
    m_Desk->sendBytes(gang.span());
    m_Desk->send(RecordTag::autom_generic_command, {7, 0, 2, ByteArray{1, 2}});
    Sync();
    ASSERT_TRUE(m_Engine.Stop());
    std::vector<std::pair<std::int32_t, std::size_t>> generic;  // kind, bytes
    for (const enginetest::PcCapture::Message& m : pc.Messages()) {
        if (m.tag != static_cast<std::uint8_t>(TopcTag::acs_topc_generic_command)) continue;
        ByteReader reader(m.body);
        EXPECT_EQ(reader.i32().value_or(0), kGenericHandle);
        const std::int32_t kind = reader.i32().value_or(-1);
        if (kind == 2) continue;  // the greeting, heard or not before the capture began
        generic.emplace_back(kind, m.body.size() - 12);
        if (kind == 5) {
            EXPECT_TRUE(std::equal(megabyte.begin(), megabyte.end(), m.body.begin() + 12));
        }
    }
    const std::vector<std::pair<std::int32_t, std::size_t>> expected{{5, megabyte.size()}, {7, 2}};
    EXPECT_EQ(generic, expected);
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
    EXPECT_EQ(m_Engine.RefusedTags(), 2u);
    EXPECT_TRUE(log.contains("autom_generic_command")) << "the refusal is logged";
    EXPECT_TRUE(log.contains("autom_coalesce_this_gang"));
}

// A trim coalesced while stopped folds the selected faders' trims into their levels; the next
// frame gives the console both controls of each coalesced process again, the trim first, and the
// frame after sends nothing more.
TEST_P(RecordHandlersTest, ATrimCoalescedWhileStoppedGoesBackToTheConsoleAtTheNextFrame) {
    SendPaths(6, 1);
    m_Desk->send(RecordTag::record_event, {2, 0, 1, 50, 1});  // path 2's fader trim moved
    Sync();
    ByteArray masks;
    for (int path = 0; path < CEventEngine::kPaths; ++path) masks.i32(path == 2 ? 1 : 0);  // process 0 of path 2
    m_Desk->send(RecordTag::autom_coalesce_trim, {masks, 0, 0});
    auto pathTwo = [](const std::vector<TagMessage>& frame) {
        std::vector<std::array<int, 3>> values;  // process, control, value
        for (const TagMessage& m : frame) {
            if (m.tag() != static_cast<std::uint8_t>(ReplayTag::replay_event)) continue;
            const ByteArray& b = m.block(1);
            if (static_cast<std::int16_t>(b[0] | b[1] << 8) != 2) continue;
            values.push_back({b[2], b[3], static_cast<std::int16_t>(b[4] | b[5] << 8)});
        }
        return values;
    };
    const auto folded = m_Desk->runFrame(0);
    ASSERT_TRUE(folded);
    const auto after = m_Desk->runFrame(1);
    ASSERT_TRUE(after);
    ASSERT_TRUE(m_Engine.Stop());
    const CEventEngine& events = m_Engine.Events();
    const std::int16_t level = *events.Value(events.Tables().ConsoleValues, 2, 0, 0);
    EXPECT_EQ(*events.Value(events.Tables().ConsoleValues, 2, 0, 1), 0) << "the trim is in the level";
    EXPECT_EQ(pathTwo(*folded), (std::vector<std::array<int, 3>>{{0, 1, 0}, {0, 0, level}}));
    EXPECT_TRUE(pathTwo(*after).empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, RecordHandlersTest,
                         ::testing::Values(AutomationDouble::Transport::SharedMemory, AutomationDouble::Transport::Tcp),
                         [](const auto& info) {
                             return info.param == AutomationDouble::Transport::Tcp ? "Tcp" : "SharedMemory";
                         });


TEST(RecordHandlersOffline, TheEngineStartsItsOwnPassAndCountsThePhases) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    EngineFlags& flags = Flags();
    flags.EngineOffline = true;
    flags.AutomationLinkEnabled = false;
    flags.AutomationLinkSharedMemory = false;
    CAutomationEngine engine{{}};
    engine.Start();
    ASSERT_TRUE(testkit::eventually([&] { return engine.LoopRunning() && engine.FramesEnded() >= 1; }));
    for (int step = 1; step <= 5; ++step) {
        const std::uint64_t before = engine.FramesEnded();
        time.clock().advance(std::chrono::milliseconds(10));
        ASSERT_TRUE(testkit::eventually([&] { return engine.FramesEnded() > before; }));
    }
    ASSERT_TRUE(engine.Stop());
    const CEventEngine& events = engine.Events();
    EXPECT_TRUE(events.Run().running) << "the first wake started a pass";
    EXPECT_EQ(events.Paths().pathCount, 0) << "no paths until the offline set-up";
    EXPECT_EQ(events.Pass().clockCount, engine.FramesEnded());
    EXPECT_EQ(events.Pass().offlinePhase, static_cast<int>(engine.FramesEnded() % 4));
    EXPECT_EQ(events.Pass().phase, static_cast<int>((engine.FramesEnded() - 1) % 4));
}

// Direct calls of the generic command: what the PC client is sent by request handle.
TEST(RecordHandlersGeneric, TheGenericCommandGoesToThePcClientThatAsked) {
    testkit::ScopedSuite suite;
    CAutomationEngine engine{{}};
    std::vector<std::vector<std::uint8_t>> sent;
    engine.PcSender().SetSink([&](std::span<const std::uint8_t> message) { sent.emplace_back(message.begin(), message.end()); });
    // The table the engine filled from its parts, as the program uses it.
    const CRecordHandlerTable& table = engine.Handlers();
    auto call = [&](std::int32_t kind, ByteArray data) {
        const ByteArray bytes = TagMessage::pack("%b%d%d%d%p", {140, kind, 0, static_cast<std::int32_t>(data.size()), data});
        const auto message = AutomationTags::decode(TagDirection::Record, bytes.span());
        ASSERT_TRUE(message);
        table.Handle(140, *message);
    };
    call(5, ByteArray{1, 2});
    EXPECT_TRUE(sent.empty()) << "nobody asked";
    engine.Events().PcHandles().genericCommand = 77;
    call(5, ByteArray{1, 2});
    call(4, ByteArray{1, 2, 3});  // kind 4 with any length but 2: nothing
    call(2, ByteArray{});
    const ByteArray first = TagMessage::pack("%b%d%d%d%p", {72, 77, 5, 2, ByteArray{1, 2}});
    const ByteArray ready = TagMessage::pack("%b%d%d%d%p", {72, 77, 2, 0, ByteArray{}});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], std::vector<std::uint8_t>(first.begin(), first.end()));
    EXPECT_EQ(sent[1], std::vector<std::uint8_t>(ready.begin(), ready.end()));
    EXPECT_TRUE(engine.Events().Pass().consoleReadySeen);
}

// The engine fills its table when it is made: handlers that reach the frame pass's pending work
// or count a refusal work before the engine starts, as in a stopped program.
TEST(RecordHandlersOffline, TheTableOfAnEngineNotYetStartedReachesThePendingWorkAndCountsRefusals) {
    testkit::ScopedSuite suite;
    CAutomationEngine engine{{}};
    CPendingConsoleWork& pending = engine.FramePass().Pending();
    ByteArray noLinks;
    for (int word = 0; word < 5; ++word) noLinks.i32(0);
    auto send = [&](RecordTag tag, std::initializer_list<TagArg> args) {
        const ByteArray bytes = AutomationTags::encode(tag, args);
        const TagMessage message = AutomationTags::decode(TagDirection::Record, bytes.span()).value();
        engine.Handlers().Handle(static_cast<int>(tag), message);
    };
    struct Case {
        RecordTag tag;
        std::int32_t row;
        int linkRequest;
        std::uint64_t refused;
    };
    const Case cases[] = {
        {RecordTag::autom_link_ctrl_bmap, 500, 0, 1},  // a row beyond the tables: refused, nothing asked
        {RecordTag::autom_link_ctrl_bmap, -1, 2, 1},   // the control links whole: the route links next
        {RecordTag::autom_link_rte_bmap, -1, 4, 1},    // the route links whole: the console's gang maps next
        {RecordTag::autom_link_rte_bmap, -2, 4, 2},
    };
    for (const Case& c : cases) {
        if (c.tag == RecordTag::autom_link_ctrl_bmap) send(c.tag, {c.row, noLinks});
        else send(c.tag, {c.row, 0});
        EXPECT_EQ(pending.linkRequest, c.linkRequest) << static_cast<int>(c.tag) << " row " << c.row;
        EXPECT_EQ(engine.RefusedTags(), c.refused) << static_cast<int>(c.tag) << " row " << c.row;
    }
    pending.gangRequestState = 1;
    ByteArray noPointers;
    for (int entry = 0; entry < 500; ++entry) noPointers.i16(-1);
    send(RecordTag::autom_link_ptr_map, {noPointers});
    EXPECT_EQ(pending.gangRequestState, 0) << "the gang maps asked for have come";
}

}  // namespace
}  // namespace korvane
