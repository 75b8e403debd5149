// The path set-up tags from the console side through the engine thread: paths, map and
// partitions applied, and every tag with a count, partition or list outside the tables read
// whole and refused, so the tag after it is read in step and nothing is applied half.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/wire/ByteArray.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/EngineFlags.h"
#include "mixengine/engine/PcAnswers.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/Eventually.h"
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

class RecordHandlersTest : public ::testing::TestWithParam<AutomationDouble::Transport> {
protected:
    RecordHandlersTest() {
        EngineFlags& flags = Flags();
        flags.EngineOffline = false;
        flags.AutomationLinkEnabled = true;
        flags.AutomationLinkSharedMemory = GetParam() == AutomationDouble::Transport::SharedMemory;
        AutomationDouble::Options options;
        options.transport = GetParam();
        m_Engine.Start();
        m_Desk = std::make_unique<AutomationDouble>(options);
        EXPECT_TRUE(m_Desk->attach());
        EXPECT_TRUE(m_Desk->answerConnect());
    }
    ~RecordHandlersTest() override { m_Desk.reset(); }

    // The frame answered means every tag before it was read whole and handled.
    void Sync() { ASSERT_TRUE(m_Desk->runFrame(0).has_value()); }

    void SendPaths(std::int32_t count, std::uint8_t reset) {
        const ByteArray map = ConsoleMap().ToBytes();
        const ByteArray descriptions = Bytes(22000, 0xFF);
        const ByteArray allocated = Bytes(static_cast<std::size_t>(std::max(count, 0)), 1);
        m_Desk->send(RecordTag::autom_paths_allocated, {count, allocated, map, descriptions, reset});
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    CAutomationEngine m_Engine{{nullptr, nullptr, nullptr}};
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

    CEventEngine& events = m_Engine.Events();
    EXPECT_EQ(events.pathCount, 6);
    EXPECT_TRUE(events.IsAllocated(5));
    EXPECT_FALSE(events.IsAllocated(6));
    EXPECT_EQ(events.pathMap, ConsoleMap());
    EXPECT_EQ(events.extraBase, 8);
    EXPECT_EQ(events.extraCount, 3);
    EXPECT_EQ(events.extraPresentMask, 255);
    EXPECT_EQ(events.pathDescriptions[0], -1);
    EXPECT_EQ(events.Mode.standard[0], 0x15555u);
    EXPECT_EQ((std::vector<int>{events.pathPartition[0], events.pathPartition[1], events.pathPartition[2],
                                events.pathPartition[5], events.pathPartition[7]}),
              (std::vector<int>{2, 1, 0, 2, 0}));
    EXPECT_EQ(events.enableFlags[1], (std::array<std::uint8_t, 3>{1, 0, 1}));
    EXPECT_EQ(events.touchEnableFlags[2], (std::array<std::uint8_t, 3>{0, 1, 1}));
    EXPECT_EQ(events.takeoverTime[2], 40);
    EXPECT_EQ(m_Engine.RefusedTags(), 0u);
}

TEST_P(RecordHandlersTest, APathListOfNoneFormsPartitionZero) {
    SendPaths(6, 0);
    m_Desk->send(RecordTag::autom_path_in_partition, {0, 2, Int32s({2, 1})});
    m_Desk->send(RecordTag::autom_path_in_partition, {0, 0, ByteArray{}});
    Sync();
    ASSERT_TRUE(m_Engine.Stop());
    EXPECT_EQ(m_Engine.Events().pathPartition[0], 0);
    EXPECT_EQ(m_Engine.Events().pathPartition[1], 0);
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
    EXPECT_FALSE(answers.gangMapsFromPc);
    EXPECT_EQ(events.linkMapState, 0);
    EXPECT_EQ(events.pathCount, 6);
    for (int path = 0; path < 6; ++path) EXPECT_EQ(events.pathPartition[static_cast<std::size_t>(path)], 0) << path;
    EXPECT_EQ(events.Mode.standard[5], 0x15555u);
    EXPECT_EQ(events.Armed.standard[0], 0u);
    for (int partition = 0; partition < CEventEngine::kPartitions; ++partition) {
        EXPECT_EQ(events.enableFlags[static_cast<std::size_t>(partition)], (std::array<std::uint8_t, 3>{}));
        EXPECT_EQ(events.touchEnableFlags[static_cast<std::size_t>(partition)], (std::array<std::uint8_t, 3>{}));
    }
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
    CEventEngine& events = m_Engine.Events();
    EXPECT_EQ(events.Armed.standard[2 * 5 + 0], 0x15u);
    EXPECT_EQ(events.Armed.standard[2 * 5 + 2], 0x15555u & CEventEngine::kAutomatableMask[2]);
    EXPECT_EQ(m_Engine.Modes().MetaState(3, 0, 0), 2);
    EXPECT_EQ(m_Engine.Modes().ModeField(3, 0, 0), 2);
    EXPECT_EQ(m_Engine.Modes().TouchLowBit(3, 0, 0), 1);
    EXPECT_EQ(m_Engine.Modes().lastTouched, (std::array<int, 3>{3, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Transports, RecordHandlersTest,
                         ::testing::Values(AutomationDouble::Transport::SharedMemory, AutomationDouble::Transport::Tcp),
                         [](const auto& info) {
                             return info.param == AutomationDouble::Transport::Tcp ? "Tcp" : "SharedMemory";
                         });

}  // namespace
}  // namespace korvane
