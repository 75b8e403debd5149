/*
 * Checks how the engine finds out which boards a panel holds, which versions they run and whether
 * they are in their boot loader. Each test puts fake boards or raw replies behind the fixture's
 * muxer, asks through Identify or AbsorbFromMux, and then looks at the answer, the messages
 * written and the manual clock. Waits are measured on that clock, so the expected times are exact.
 * The last test holds the exchange on one thread and asks from another.
 */
#include <gtest/gtest.h>

#include "FirmwareTestSupport.h"

namespace korvane::firmwaretest {
namespace {

FakeBoard ChannelBoard(int card, int channel, int code, int version) {
    FakeBoard b;
    b.panelId = card;
    b.panelType = 1;
    b.code = code;
    b.channel = channel;
    b.version = version;
    return b;
}

// What one IdentifyPanel call gave back. device and mask go in as the request and come out as the
// finding, so a test can compare both.
struct Identified {
    bool found;
    bool boot;
    std::int32_t version;
    std::int32_t device;
    std::int32_t mask;
    std::uint64_t ms;
};

// Seeds device and mask before the call, because IdentifyPanel reads them and may overwrite them.
// The struct is zeroed first, so a version that was not set reads as 0.
Identified Identify(FirmwareFixture& f, int type, int id, int device, int mask) {
    Identified r{};
    r.device = device;
    r.mask = mask;
    const std::uint64_t start = f.time.now();
    r.found = f.update.IdentifyPanel(r.boot, r.version, type, id, r.device, r.mask);
    r.ms = f.time.now() - start;
    return r;
}

TEST(IdentifyPanelTest, ASingleBoardIsFoundWithItsVersionAndBootModeInsideTheBootloadingMode) {
    FirmwareFixture f;
    FakeBoard monitor;
    monitor.panelId = 9;
    monitor.panelType = 7;
    monitor.code = 1;
    monitor.version = 38;
    f.muxer.AddBoard(monitor);
    Identified r = Identify(f, 7, 9, 1, 0);
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.boot);
    EXPECT_EQ(r.version, 38);
    EXPECT_EQ(r.device, 1);
    EXPECT_EQ(f.muxer.WrittenOutsideBootloading(), 0);
    EXPECT_FALSE(f.muxer.Bootloading());
    // Two changes are the mode switched on and off again, once each for the whole exchange.
    EXPECT_EQ(f.muxer.BootloadingChanges(), 2);
    // Byte 1 is the message type, bytes 2 and 3 the panel's id and type, bytes 4 and 5 the command
    // 0x55 0x00, and byte 6 the device asked for.
    const std::vector<std::uint8_t> readId = {0, 0x04, 9, 7, 0x55, 0x00, 1, 0, 0};
    ASSERT_EQ(f.muxer.Written().size(), 1u);
    EXPECT_EQ(f.muxer.Written()[0], readId);

    f.muxer.Boards()[0]->state = FakeBoard::State::BootLoader;
    r = Identify(f, 7, 9, 1, 0);
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(r.boot);
}

TEST(IdentifyPanelTest, ASilentBoardCostsOneWaitForOneChannelAndNineForACard) {
    FirmwareFixture f;
    Identified one = Identify(f, 1, 2, 2, 0x04);
    EXPECT_FALSE(one.found);
    EXPECT_EQ(one.ms, 1000u);
    EXPECT_EQ(one.mask, 0x04);  // a single channel keeps its mask
    // With all eight bits set the mask is a question about the whole card, so it comes back
    // holding the channels found: here none, hence 0.
    Identified card = Identify(f, 1, 2, 2, 0xFF);
    EXPECT_FALSE(card.found);
    EXPECT_EQ(card.ms, 9000u);
    EXPECT_EQ(card.mask, 0);
    EXPECT_EQ(card.version, 0);
    // For device 32 even a one-bit mask is cleared when nobody answers, unlike the single channel
    // of device 2 above.
    Identified mezzanine = Identify(f, 1, 2, 32, 0x04);
    EXPECT_EQ(mezzanine.mask, 0);
}

TEST(IdentifyPanelTest, AChannelBoardReportingThe32SeriesCodeAnswersARequestForTheChannel) {
    FirmwareFixture f;
    f.muxer.AddBoard(ChannelBoard(1, 5, 34, 1));
    // Mask 0x20 is 1 << 5, the board's channel. The request names device 2, and the call changes
    // it to the 34 the board reports, so a caller must use the returned device from here on.
    Identified r = Identify(f, 1, 1, 2, 0x20);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.device, 34);
    EXPECT_EQ(r.version, 1);
}

TEST(IdentifyPanelTest, ThreeOfEightChannelsGiveTheirMaskAndTheirCommonVersionOrNone) {
    FirmwareFixture f;
    for (int k : {1, 4, 7}) f.muxer.AddBoard(ChannelBoard(0, k, 2, 55));
    Identified r = Identify(f, 1, 0, 2, 0xFF);
    EXPECT_TRUE(r.found);
    // Channels 1, 4 and 7 give 0x02 + 0x10 + 0x80 = 0x92.
    EXPECT_EQ(r.mask, 0x92);
    EXPECT_EQ(r.version, 55);
    EXPECT_FALSE(r.boot);
    const auto& results = f.update.GetIdentificationResults();
    EXPECT_EQ(results.channelVersions, (std::array<std::uint8_t, 8>{0, 55, 0, 0, 55, 0, 0, 55}));
    EXPECT_TRUE(results.channelSamePart);

    f.muxer.Boards()[1]->version = 54;
    f.muxer.Boards()[2]->state = FakeBoard::State::BootLoader;
    r = Identify(f, 1, 0, 2, 0xFF);
    EXPECT_TRUE(r.found);
    // The versions now differ, so there is no common one and 0 is returned, though the panel still
    // counts as found.
    EXPECT_EQ(r.version, 0);
    EXPECT_TRUE(r.boot);  // some channel runs its boot loader
}

TEST(IdentifyPanelTest, MixedPartsOnOneCardClearTheSamePartFlag) {
    FirmwareFixture f;
    f.muxer.AddBoard(ChannelBoard(0, 0, 2, 55));
    f.muxer.AddBoard(ChannelBoard(0, 1, 34, 1));
    Identified r = Identify(f, 1, 0, 2, 0xFF);
    EXPECT_TRUE(r.found);
    const auto& results = f.update.GetIdentificationResults();
    EXPECT_FALSE(results.channelSamePart);
    // Code 2 is part 0 and code 34 is part 4; two different parts are enough to clear the flag.
    EXPECT_EQ(results.channelParts[0], 0);
    EXPECT_EQ(results.channelParts[1], 4);

    // Mezzanines: 35 is part 4, 37 part 9.
    f.muxer.AddBoard(ChannelBoard(0, 0, 35, 1));
    f.muxer.AddBoard(ChannelBoard(0, 1, 37, 1));
    r = Identify(f, 1, 0, 32, 0x03);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(f.update.GetIdentificationResults().mezzanineParts[0], 4);
    EXPECT_EQ(f.update.GetIdentificationResults().mezzanineParts[1], 9);
    EXPECT_FALSE(f.update.GetIdentificationResults().mezzanineSamePart);
}

TEST(IdentifyPanelTest, RepliesOfOtherPanelsOrDevicesDoNotPassForTheAnswer) {
    FirmwareFixture f;
    // A late reply of another card and one of the backplane are waiting on the link.
    f.muxer.Inject({9, 0x6A, 3, 1, 0, 0x57, 2, 0x00, 55});
    Identified r = Identify(f, 1, 2, 2, 0x00);
    EXPECT_FALSE(r.found);
    // This time the card is the right one, but the reply comes from device 9 while device 2 was
    // asked for.
    f.muxer.Inject({9, 0x6A, 2, 1, 0, 0x57, 9, 0x00, 23});
    r = Identify(f, 1, 2, 2, 0x00);
    EXPECT_FALSE(r.found);
}

TEST(IdentifyPanelTest, AClosedLinkIsReportedAndTheBootloadingModeEnds) {
    FirmwareFixture f;
    f.muxer.CloseToConsole();
    Identified r = Identify(f, 7, 9, 1, 0);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(f.sink.LastStatus(), "Status: Failed to open COM port...");
    EXPECT_FALSE(f.muxer.Bootloading());
    EXPECT_TRUE(f.muxer.Written().empty());
}

TEST(IdentifyPanelTest, AbsorbFromMuxCollectsLateRepliesAndStopsAfterASilentSecond) {
    FirmwareFixture f;
    FirmwareReply reply;
    reply.Refill();
    std::uint64_t start = f.time.now();
    f.update.AbsorbFromMux(2, 1, 2, 4, reply);
    EXPECT_EQ(f.time.now() - start, 1000u);
    // With nothing waiting, one read-again request (0x5B 0x5B) goes out and the silent second
    // after it ends the call with an empty reply.
    EXPECT_EQ(f.CountStarts(0x5B, 0x5B), 1);
    EXPECT_EQ(reply.Length(), 0);

    f.muxer.InjectLate({9, 0x6B, 2, 1, 0, 0, 2, 4, 0});
    f.muxer.InjectLate({9, 0x6A, 2, 1, 0, 0x59, 2, 4, 0});
    start = f.time.now();
    f.update.AbsorbFromMux(2, 1, 2, 4, reply);
    EXPECT_EQ(reply.Tag(), 0x6A);  // the last one read
    EXPECT_EQ(reply.Status2(), 0x59);
    // Two late replies take two requests, and a third meets the silence that ends the loop; the 1
    // is left from the first call.
    EXPECT_EQ(f.CountStarts(0x5B, 0x5B), 1 + 3);
}

TEST(IdentifyPanelTest, AnExchangeOfAnotherThreadIsRefusedWhileOneRuns) {
    FirmwareFixture f;
    // Declared after the fixture, so it is released before the update object it refers to is
    // destroyed.
    CFirmwareUpdate::Exchange held(f.update);
    ASSERT_TRUE(held);
    EXPECT_TRUE(f.update.IsExchangeRunning());
    // Starts as true so that only a real refusal can turn it false. The thread captures it by
    // reference, so it may be read only after the join.
    bool found = true;
    std::thread other([&] {
        bool boot = false;
        std::int32_t version = 0, device = 1, mask = 0;
        found = f.update.IdentifyPanel(boot, version, 7, 9, device, mask);
    });
    other.join();
    EXPECT_FALSE(found);
    EXPECT_TRUE(f.muxer.Written().empty());
    EXPECT_TRUE(f.sink.SawStatus("Another firmware exchange is running"));
    // The holder's own thread goes through.
    FakeBoard monitor;
    monitor.panelId = 9;
    monitor.panelType = 7;
    monitor.code = 1;
    f.muxer.AddBoard(monitor);
    Identified r = Identify(f, 7, 9, 1, 0);
    EXPECT_TRUE(r.found);
}

}  // namespace
}  // namespace korvane::firmwaretest
