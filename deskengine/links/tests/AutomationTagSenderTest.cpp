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

// A memory channel's record link: blocks written ahead are kept with the kind of write, and
// the test says when MixEngine has taken the last one.
class ChannelDevice : public BlockDevice {
public:
    void WriteAhead(const void* data, int length) override {
        BlockDevice::Write(data, length);
        ahead.push_back(true);
        taken = false;
    }
    void Write(const void* data, int length) override {
        BlockDevice::Write(data, length);
        ahead.push_back(false);
    }
    bool IsWriteTaken() override { return taken; }
    bool taken = true;
    std::vector<bool> ahead;
};

std::vector<std::uint8_t> Event(int path) {
    const ByteArray bytes = AutomationTags::encode(RecordTag::record_event, {path, 0, 0, 100 + path, 0});
    return {bytes.span().begin(), bytes.span().end()};
}

void Send(CAutomationTagSender& sender, int path) {
    sender.SendEncoded(AutomationTags::encode(RecordTag::record_event, {path, 0, 0, 100 + path, 0}));
}

std::vector<std::uint8_t> Events(std::initializer_list<int> paths) {
    std::vector<std::uint8_t> bytes;
    for (int path : paths) {
        const std::vector<std::uint8_t> one = Event(path);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

TEST(AutomationTagSender, HeldTagsWaitWhileTheBlockBeforeIsUntakenAndThenGoTogetherInOrder) {
    ChannelDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    Send(sender, 1);  // nothing is waiting to be taken: it goes at once
    Send(sender, 2);
    Send(sender, 3);
    EXPECT_EQ(link.blocks.size(), 1U) << "two tags wait for MixEngine to take the first";
    link.taken = true;
    Send(sender, 4);  // the first was taken: what waits goes with this one
    Send(sender, 5);
    sender.Release();
    EXPECT_EQ(link.blocks, (std::vector<std::vector<std::uint8_t>>{Event(1), Events({2, 3, 4}), Event(5)}));
    EXPECT_EQ(link.ahead, (std::vector<bool>{true, true, true})) << "no held tag waited for its block to be taken";

    // Outside a hold every tag is its own write, which waits until MixEngine has taken it.
    link.taken = false;
    Send(sender, 6);
    EXPECT_EQ(link.blocks.back(), Event(6));
    EXPECT_FALSE(link.ahead.back());
}

TEST(AutomationTagSender, FlushSendsWhatWaitsAndHoldsNestUntilTheOutermostRelease) {
    ChannelDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    sender.Hold();
    Send(sender, 1);
    Send(sender, 2);
    sender.Flush();
    EXPECT_EQ(link.blocks.size(), 2U);
    Send(sender, 3);
    sender.Release();
    EXPECT_EQ(link.blocks.size(), 2U) << "the outer hold goes on";
    Send(sender, 4);
    sender.Release();
    EXPECT_EQ(link.blocks, (std::vector<std::vector<std::uint8_t>>{Event(1), Event(2), Events({3, 4})}));
    sender.Release();  // a release without a hold sends nothing and breaks nothing
    EXPECT_EQ(link.blocks.size(), 3U);
}

TEST(AutomationTagSender, AHoldNeverGathersMoreThanItsLimit) {
    ChannelDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    Send(sender, 0);
    const std::size_t tagBytes = Event(0).size();
    const std::size_t fit = CAutomationTagSender::kMaxWaitingBytes / tagBytes;
    for (std::size_t i = 0; i <= fit; ++i) Send(sender, 1);
    ASSERT_EQ(link.blocks.size(), 2U);
    EXPECT_EQ(link.blocks[1].size(), fit * tagBytes);
    // A message as large as the limit does not wait at all.
    const std::vector<std::uint8_t> block(CAutomationTagSender::kMaxWaitingBytes);
    sender.SendEncoded(AutomationTags::encode(RecordTag::autom_generic_command,
                                              {9, 1, static_cast<std::int32_t>(block.size()), std::span<const std::uint8_t>(block)}));
    ASSERT_EQ(link.blocks.size(), 4U);
    EXPECT_EQ(link.blocks[2], Event(1)) << "what waited goes first";
    EXPECT_FALSE(link.ahead[3]);
    sender.Release();
}

TEST(AutomationTagSender, TagsWaitingWhenTheLinkGoesAreDropped) {
    ChannelDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    Send(sender, 1);
    Send(sender, 2);
    link.Close();
    sender.Release();
    link.Open(0);
    link.taken = true;
    sender.Hold();
    Send(sender, 3);
    sender.Release();
    EXPECT_EQ(link.blocks, (std::vector<std::vector<std::uint8_t>>{Event(1), Event(3)}));
}

TEST(AutomationTagSender, OnALinkThatWritesWithoutWaitingEveryHeldTagGoesAtOnce) {
    BlockDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    for (int path = 0; path < 3; ++path) Send(sender, path);
    EXPECT_EQ(link.blocks, (std::vector<std::vector<std::uint8_t>>{Event(0), Event(1), Event(2)}));
    sender.Release();
    EXPECT_EQ(link.blocks.size(), 3U);
}

}  // namespace
}  // namespace korvane
