// The path set-up tags from the console side through the engine thread: paths, map and
// partitions applied, and every tag with a count, partition or list outside the tables read
// whole and refused, so the tag after it is read in step and nothing is applied half.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/wire/ByteArray.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/EngineFlags.h"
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
    EXPECT_EQ(events.pathCount, 6);
    for (int path = 0; path < 6; ++path) EXPECT_EQ(events.pathPartition[static_cast<std::size_t>(path)], 0) << path;
    EXPECT_EQ(events.Mode.standard[5], 0x15555u);
    EXPECT_EQ(events.Armed.standard[0], 0u);
    for (int partition = 0; partition < CEventEngine::kPartitions; ++partition) {
        const auto part = static_cast<std::size_t>(partition);
        EXPECT_EQ(events.enableFlags[part], (std::array<std::uint8_t, 3>{}));
        EXPECT_EQ(events.touchEnableFlags[part], (std::array<std::uint8_t, 3>{}));
        EXPECT_FALSE(events.recordSafe[part]);
        EXPECT_EQ(events.mtrState[part], 0);
        EXPECT_EQ(events.mtiState[part], 0);
        EXPECT_FALSE(m_Engine.Modes().collectActive[part]);
        EXPECT_EQ(m_Engine.Modes().collectBuffer[part], 0);
    }
    EXPECT_EQ(events.ConsoleValues.standard[0], -8192) << "no move applied";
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
    EXPECT_TRUE(m_Engine.Events().recordSafe[2]);
    EXPECT_EQ(m_Engine.Events().mtrState[2], 1);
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
