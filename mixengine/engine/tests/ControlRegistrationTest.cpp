// A PC client that registers a path (ACS_ctrl_register) with a real engine: the console side is
// DeskEngine's automation double, the client the automation front end's double. It is answered
// with the path's values (ACS_ctrl_values) and then hears, as ACS_ctrl_val under its handle, every
// value the engine passes on for that path: the console's moves outside a pass, the values a pass
// replays and the values a set request of its own moves on the extra processes. After it
// unregisters or leaves, or for a path it never registered, nothing comes.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

#include "common/wire/ByteArray.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/events/PathMap.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/pcclient/PcClientDouble.h"

namespace korvane {
namespace {

using testkit::AutomationDouble;
using testkit::PcClientDouble;

constexpr std::int32_t kHandle = 77;
constexpr int kPath = 2;
constexpr int kExtraProcess = 6;  // the first extra process: section 4 starts where section 1 does

ByteArray Filled(std::size_t size, std::uint8_t value) {
    ByteArray bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes.putU8(i, value);
    return bytes;
}

struct ControlValue {
    std::int32_t handle;
    int path, process, control, value;
    bool operator==(const ControlValue&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ControlValue& v) {
    return out << "{handle " << v.handle << ", path " << v.path << ", process " << v.process << ", control "
               << v.control << ", value " << v.value << "}";
}

class ControlRegistrationTest : public ::testing::Test {
protected:
    ControlRegistrationTest() {
        EngineFlags& flags = Flags();
        flags.EngineOffline = false;
        flags.AutomationLinkEnabled = true;
        flags.AutomationLinkSharedMemory = true;
        flags.ThinningOnTheFly = false;
    }
    ~ControlRegistrationTest() override {
        m_Pc.reset();
        m_Engine.Stop();
    }

    void Begin() {
        m_Engine.Start();
        m_Desk = std::make_unique<AutomationDouble>(AutomationDouble::Options{});
        ASSERT_TRUE(m_Desk->attach());
        ASSERT_TRUE(m_Desk->answerConnect());
        PathMap map;
        map.sections[PathMap::kExtraSection] = {0, 6};  // every path has extra process 6
        m_Desk->send(RecordTag::autom_paths_allocated,
                     {6, Filled(6, 1), map.ToBytes(), Filled(22000, 0xFF), std::uint8_t{1}});
        ASSERT_TRUE(m_Desk->runFrame(0));
        m_Pc = std::make_unique<PcClientDouble>(PcClientDouble::Options{});
        ASSERT_TRUE(m_Pc->connect());
    }

    void Register(bool on) {
        ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_ctrl_register, {kHandle, kPath, static_cast<std::uint8_t>(on ? 1 : 0)}));
    }
    // A console move of a control (record_event, not touched).
    void Move(int path, int process, int control, int value) {
        m_Desk->send(RecordTag::record_event, {path, process, control, value, 0});
    }

    // Every ACS_ctrl_val the client read up to the answer of a request sent now: all the engine
    // sent before it handled the request.
    std::vector<ControlValue> ValuesSoFar() {
        std::vector<ControlValue> values;
        EXPECT_TRUE(m_Pc->send(FromPcTag::ACS_check_booted, {0}));
        const auto end = m_Pc->waitFor([&](const TagMessage& m) {
            if (m.tag() == static_cast<std::uint8_t>(TopcTag::ACS_ctrl_val))
                values.push_back({static_cast<std::int32_t>(m.number(1)), static_cast<int>(m.number(2)),
                                  static_cast<int>(m.number(3)), static_cast<int>(m.number(4)),
                                  static_cast<int>(m.number(5))});
            return m.tag() == static_cast<std::uint8_t>(TopcTag::ACS_has_booted);
        });
        EXPECT_TRUE(end.has_value());
        return values;
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    CAutomationEngine m_Engine{{}};
    std::unique_ptr<AutomationDouble> m_Desk;
    std::unique_ptr<PcClientDouble> m_Pc;
};

TEST_F(ControlRegistrationTest, TheRegisteredPathsConsoleMovesReachTheClientUntilItUnregisters) {
    Begin();
    Move(kPath, 0, 0, -300);  // before the registration
    ASSERT_TRUE(m_Desk->runFrame(1));
    Register(true);
    const auto values = m_Pc->waitFor(TopcTag::ACS_ctrl_values);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->number(1), kHandle);
    ASSERT_EQ(values->block(2).size(), 90u);
    EXPECT_EQ(static_cast<std::int16_t>(values->block(2)[0] | values->block(2)[1] << 8), -300)
        << "the answer holds the path's values as they stand";
    EXPECT_TRUE(ValuesSoFar().empty()) << "a registration alone sends no value";

    Move(kPath, 0, 0, 250);
    Move(kPath, 4, 3, 7000);
    Move(kPath + 1, 0, 0, 120);  // not registered
    Move(kPath, 0, 0, 250);      // unchanged: nothing is passed on
    ASSERT_TRUE(m_Desk->runFrame(2));
    EXPECT_EQ(ValuesSoFar(), (std::vector<ControlValue>{{kHandle, kPath, 0, 0, 250}, {kHandle, kPath, 4, 3, 7000}}));

    Register(false);
    const auto off = m_Pc->waitFor(TopcTag::ACS_shutdown_ok);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->number(1), kHandle);
    Move(kPath, 0, 0, 400);
    ASSERT_TRUE(m_Desk->runFrame(3));
    EXPECT_TRUE(ValuesSoFar().empty()) << "nothing after the client unregistered";
}

// A watch ends with the connection of the client that set it: the next client, which set none,
// hears nothing of the path, and a watch it sets itself works as the first one did.
TEST_F(ControlRegistrationTest, AWatchEndsWithTheClientThatSetIt) {
    Begin();
    Register(true);
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_ctrl_values));
    m_Pc->disconnect();
    ASSERT_TRUE(m_Pc->connect());
    EXPECT_TRUE(ValuesSoFar().empty()) << "the new client is served";
    Move(kPath, 0, 0, 250);
    ASSERT_TRUE(m_Desk->runFrame(1));
    EXPECT_TRUE(ValuesSoFar().empty()) << "the watch of the client before ended with it";

    Register(true);
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_ctrl_values));
    Move(kPath, 0, 0, 260);
    ASSERT_TRUE(m_Desk->runFrame(2));
    EXPECT_EQ(ValuesSoFar(), (std::vector<ControlValue>{{kHandle, kPath, 0, 0, 260}}));
}

TEST_F(ControlRegistrationTest, ASetValueOnAnExtraProcessReachesTheClientThroughTheEngine) {
    Begin();
    Register(true);
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_ctrl_values));
    // A set request is queued and sent to the console side at the next frame; an extra process's
    // value is passed on to the clients, a standard process's is not (the client set it itself).
    ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_set_value, {1, std::int16_t{kPath}, std::uint8_t{kExtraProcess},
                                                      std::uint8_t{1}, std::int16_t{33}}));
    ASSERT_TRUE(m_Pc->send(FromPcTag::ACS_set_value,
                           {1, std::int16_t{kPath}, std::uint8_t{2}, std::uint8_t{0}, std::int16_t{44}}));
    EXPECT_TRUE(ValuesSoFar().empty()) << "queued until the frame";
    ASSERT_TRUE(m_Desk->runFrame(1));
    EXPECT_EQ(ValuesSoFar(), (std::vector<ControlValue>{{kHandle, kPath, kExtraProcess, 1, 33}}));
}

TEST_F(ControlRegistrationTest, AReplayedValueReachesTheClient) {
    Begin();
    // A pass whose path 2 level goes to -1000 at frame 3, with every control reading the pass
    // (mode 0 in the mode table the mix carries).
    ByteArray events;
    events.u8(0).u8(0).i16(-1000).i16(kPath).u16(0).i32(3).u8(1).u8(0).i16(0);
    ByteArray modes(10000);
    ByteArray version;
    version.i32(40);
    ASSERT_TRUE(m_Pc->sendMix(3, {{1, std::vector<std::uint8_t>(events.begin(), events.end())},
                                  {9, std::vector<std::uint8_t>(modes.begin(), modes.end())},
                                  {20, std::vector<std::uint8_t>(version.begin(), version.end())}}));
    Register(true);
    ASSERT_TRUE(m_Pc->waitFor(TopcTag::ACS_ctrl_values));
    ASSERT_TRUE(m_Desk->ask(RecordTag::autom_start, {0}, 1));
    std::vector<ControlValue> seen;
    for (int frame = 0; frame < 6; ++frame) {
        ASSERT_TRUE(m_Desk->runFrame(frame % 4));
        for (const ControlValue& v : ValuesSoFar()) seen.push_back(v);
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), ControlValue{kHandle, kPath, 0, 0, -1000}), seen.end())
        << ::testing::PrintToString(seen);
}

}  // namespace
}  // namespace korvane
