/*
 * Checks which replies count as the answer to a request. ReplyOf makes a reply from raw bytes, and
 * Matches compares its tag, panel, device and mask with the request's address. Channels of a card
 * answer one by one, so ChannelSlots gathers their replies by mask bit and writes the bits
 * gathered so far into the reply it was given. Gather therefore has to run before Matches, which
 * then succeeds on the reply that completes the mask.
 */
#include <gtest/gtest.h>

#include "FirmwareTestSupport.h"
#include "deskengine/firmware/ChannelSlots.h"
#include "deskengine/firmware/FirmwareReply.h"

namespace korvane::firmwaretest {
namespace {

// Refills the reply before taking the bytes, the state a wait starts from.
FirmwareReply ReplyOf(std::vector<std::uint8_t> bytes) {
    FirmwareReply reply;
    reply.Refill();
    reply.Take(bytes);
    return reply;
}

TEST(FirmwareReplyTest, AReplyCountsOnlyWhenTypePanelDeviceAndMaskMatchTheRequest) {
    const FirmwareAddress request{2, 1, 2, 0x04};
    // The bytes are length, tag, panel ID, panel type, an unused zero, status, device, mask and
    // version. Each refused row departs from the first in the field it names.
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool matches;
        const char* what;
    } cases[] = {
        {{9, 0x6A, 2, 1, 0, 0x57, 2, 0x04, 55}, true, "the board asked"},
        {{9, 0x6A, 2, 1, 0, 0x57, 34, 0x04, 1}, true, "a board of the family"},
        {{9, 0x6A, 2, 1, 0, 0x57, 33, 0x04, 1}, true, "another board of the family"},
        {{9, 0x6B, 2, 1, 0, 0x57, 2, 0x04, 55}, false, "another tag"},
        {{9, 0x6A, 3, 1, 0, 0x57, 2, 0x04, 55}, false, "another panel ID"},
        {{9, 0x6A, 2, 2, 0, 0x57, 2, 0x04, 55}, false, "another panel type"},
        {{9, 0x6A, 2, 1, 0, 0x57, 9, 0x04, 23}, false, "another device"},
        {{9, 0x6A, 2, 1, 0, 0x57, 2, 0x08, 55}, false, "another mask"},
        {{0, 0x6A, 2, 1, 0, 0x57, 2, 0x04, 55}, false, "no length"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyOf(c.bytes).Matches(0x6A, request), c.matches) << c.what;
    // The downloaders' rule takes the exact code only.
    EXPECT_FALSE(ReplyOf({9, 0x6A, 2, 1, 0, 0x57, 34, 0x04, 1}).MatchesExactly(0x6A, request));
    // The wait's fill is no reply.
    FirmwareReply empty;
    empty.Refill();
    EXPECT_FALSE(empty.Matches(0x6A, {2, 1, 2, 0}));
}

TEST(FirmwareReplyTest, ThreeOfEightChannelsAreGatheredByTheirBitsAndMatchAsOneAnswerOnlyWhenComplete) {
    const FirmwareAddress request{1, 1, 2, 0xFF};
    ChannelSlots slots;
    FirmwareReply reply;
    for (int k : {0, 3, 6}) {
        // Channels 0, 3 and 6 answer with the bits 0x01, 0x08 and 0x40, which make 0x49 together.
        // The versions 50, 53 and 56 differ so that a mixed-up slot would show.
        reply = ReplyOf({9, 0x6A, 1, 1, 0, 0x56, 2, static_cast<std::uint8_t>(1 << k), static_cast<std::uint8_t>(50 + k)});
        EXPECT_TRUE(slots.Gather(reply, 0x6A, request, true));
    }
    EXPECT_EQ(slots.Union(), 0x49);
    // The reply now carries 0x49 and the request asked for 0xFF, so five channels are still
    // missing and it is no full answer.
    EXPECT_FALSE(reply.Matches(0x6A, request));
    EXPECT_EQ(slots.Slot(3).Version(), 53);
    EXPECT_EQ(slots.StatusOf(6), 0x56);
    EXPECT_EQ(slots.StatusOf(1), 0xFF);  // a silent channel keeps the fill
    EXPECT_TRUE(slots.AllShow(0x49, 0x56));
    // AllShow fails on the silent channels, which hold the fill and not 0x56, while AnyShows is
    // content with one channel.
    EXPECT_FALSE(slots.AllShow(0xFF, 0x56));
    EXPECT_TRUE(slots.AnyShows(0xFF, 0x56));

    // A request for just those three: the last reply completes it and then matches.
    const FirmwareAddress three{1, 1, 2, 0x49};
    ChannelSlots again;
    for (int k : {0, 3, 6}) {
        reply = ReplyOf({9, 0x6A, 1, 1, 0, 0x57, 2, static_cast<std::uint8_t>(1 << k), 55});
        again.Gather(reply, 0x6A, three, true);
    }
    EXPECT_EQ(reply.Mask(), 0x49);
    EXPECT_TRUE(reply.Matches(0x6A, three));
}

TEST(FirmwareReplyTest, GatheringRefusesOtherPanelsDevicesTagsAndChannelsOutsideTheMask) {
    const FirmwareAddress request{1, 1, 2, 0x0F};
    ChannelSlots slots;
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* what;
    } refused[] = {
        {{9, 0x6A, 0, 1, 0, 0x56, 2, 0x01, 55}, "another card"},
        {{9, 0x6A, 1, 1, 0, 0x56, 9, 0x01, 23}, "the backplane"},
        {{9, 0x6B, 1, 1, 0, 0x56, 2, 0x01, 55}, "an acknowledgement"},
        {{9, 0x6A, 1, 1, 0, 0x56, 2, 0x10, 55}, "a channel not asked"},
    };
    for (const Case& c : refused) {
        FirmwareReply reply = ReplyOf(c.bytes);
        EXPECT_FALSE(slots.Gather(reply, 0x6A, request, true)) << c.what;
    }
    // Refused replies must leave no bit behind, or a channel would count as answered that was not.
    EXPECT_EQ(slots.Union(), 0);
    // Without the family only the exact code is taken.
    FirmwareReply pic32 = ReplyOf({9, 0x6A, 1, 1, 0, 0x56, 34, 0x01, 1});
    // The same reply is refused and then taken; only the last argument changes, which lets code 34
    // stand for the requested 2.
    EXPECT_FALSE(slots.Gather(pic32, 0x6A, request, false));
    EXPECT_TRUE(slots.Gather(pic32, 0x6A, request, true));
}

}  // namespace
}  // namespace korvane::firmwaretest
