#include "deskengine/links/AutomationTagSender.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/devices/tests/ScriptedDevice.h"
#include "common/wire/AutomationTags.h"

namespace korvane {
namespace {

// The record link, with every write kept apart: on shared memory each write is a block that
// MixEngine takes and acknowledges before the next.
class BlockDevice : public testsupport::ScriptedDevice {
public:
    BlockDevice() { m_bOpen = true; }
    void Write(const void* data, int length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        blocks.emplace_back(bytes, bytes + length);
    }
    std::vector<std::vector<std::uint8_t>> blocks;
};

TEST(AutomationTagSender, EveryTagGoesInOneWriteWithItsArguments) {
    struct Case {
        RecordTag tag;
        std::vector<TagArg> args;
    };
    const std::vector<Case> cases{
        {RecordTag::record_event, {5, 1, 0, -800, 1}},
        {RecordTag::record_to_end, {0, 1, 0, 0}},
        {RecordTag::record_startframe, {2}},
    };
    for (const Case& c : cases) {
        BlockDevice link;
        CAutomationTagSender sender(nullptr, &link);
        const ByteArray expected = AutomationTags::encode(AutomationTags::get(c.tag), std::span<const TagArg>(c.args));
        sender.SendEncoded(expected);
        ASSERT_EQ(link.blocks.size(), 1U) << static_cast<int>(c.tag);
        EXPECT_EQ(link.blocks[0], std::vector<std::uint8_t>(expected.span().begin(), expected.span().end()));
    }
}

}  // namespace
}  // namespace korvane
