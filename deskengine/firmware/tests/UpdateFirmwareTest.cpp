/*
 * Runs hex image downloads through UpdateFirmware and UpdateFirmware32 against fake boards, and
 * checks the messages received, the result code and the state left behind. A board starts at one
 * version and reports its image version after a completed download, which is how success is seen.
 * Expected message lists are rebuilt from the same image text, while single bytes are checked by
 * index where their place matters. Tests of several cases or of timing use a fresh fixture per
 * download, so that clocks, logs and boards do not mix.
 */
#include <gtest/gtest.h>

#include "FirmwareTestSupport.h"
#include "deskengine/firmware/FirmwareDataMessage.h"

namespace korvane::firmwaretest {
namespace {

// Matches the address that UpdateMonitor passes: type 7, panel 9, device 1. Going from version 38
// to 40 proves that the image took effect.
FakeBoard Monitor() {
    FakeBoard b;
    b.panelId = 9;
    b.panelType = 7;
    b.code = 1;
    b.version = 38;
    b.imageVersion = 40;
    return b;
}

// The card is the panel id, and the channel is the board's own number from 0. Downloads address
// channels by a bit mask instead, so channel 5 is reached with 0x20.
FakeBoard Channel(int card, int channel, int code = 2) {
    FakeBoard b;
    b.panelId = card;
    b.panelType = 1;
    b.code = code;
    b.channel = channel;
    b.version = 50;
    b.imageVersion = 55;
    return b;
}

// Shares panel id and type with the channels of its card; only the device code 9 tells it apart.
FakeBoard Backplane(int card) {
    FakeBoard b;
    b.panelId = card;
    b.panelType = 1;
    b.code = 9;
    b.version = 23;
    return b;
}

// The messages a board should have received for an image, as the PIC download builds them.
std::vector<std::vector<std::uint8_t>> PicMessages(const std::string& text, const FirmwareAddress& to) {
    std::vector<std::vector<std::uint8_t>> messages;
    HexImage image(text);
    std::size_t position = 0;
    std::uint8_t extended = 0;
    while (auto record = image.NextHexRecord(position)) {
        // Runs before the message is built, so the extended address record already carries its own
        // new value. Only the low byte, data[1], is kept, and a type 4 record at address 0 must
        // therefore hold at least two data bytes.
        if (record->type == 4 && record->address == 0) extended = record->data[1];
        const auto m = FirmwareDataMessage::Pic(to, *record, extended);
        // Copies only the used length, since the received blocks are compared whole, size
        // included.
        messages.emplace_back(m.bytes().begin(), m.bytes().begin() + m.Length());
    }
    return messages;
}

class UpdateFirmwareTest : public ::testing::Test {
protected:
    // The arguments are image path, panel type, panel id, device code and channel. Type comes
    // before id here, whereas the address given to PicMessages starts with the id.
    int UpdateMonitor() { return f.update.UpdateFirmware(monitorImage, 7, 9, 1, 0); }

    // The order of these members matters: they are initialised as declared, and the image path
    // needs both the fixture that writes the file and the text that goes into it.
    FirmwareFixture f;
    std::string monitorText = SmallHexImage(3);
    std::string monitorImage = f.WriteImage("MonitorPanel.hex", monitorText);
};

TEST_F(UpdateFirmwareTest, ABoardIsErasedWrittenRecordByRecordAndRestartedWithinTheBootloadingMode) {
    FakeBoard& board = f.muxer.AddBoard(Monitor());
    EXPECT_EQ(UpdateMonitor(), enUpdateSuccessful);
    // One op code to leave the application, one erase and one end: none of these steps may be
    // repeated in a download without faults.
    EXPECT_EQ(board.opCodes, 1);
    EXPECT_EQ(board.erases, 1);
    EXPECT_EQ(board.ends, 1);
    // Compares the whole list, so a missing, extra, reordered or altered record fails the test.
    EXPECT_EQ(board.blocks, PicMessages(monitorText, {9, 7, 1, 0}));
    EXPECT_EQ(board.state, FakeBoard::State::Application);
    EXPECT_EQ(board.version, 40);
    // The percent is the scan's position: after the last record's data, before its checksum.
    EXPECT_EQ(f.sink.LastStatus(), "Update Successful! [97.9 %]");
    EXPECT_EQ(f.muxer.WrittenOutsideBootloading(), 0);
    EXPECT_FALSE(f.muxer.Bootloading());
    // The windows must be usable again after the download, otherwise the operator would be locked
    // out.
    EXPECT_TRUE(f.sink.windowEnabled);
    EXPECT_TRUE(f.sink.programEnabled);
    EXPECT_EQ(f.sink.progress.back(), 100);  // the wait after the end
}

TEST_F(UpdateFirmwareTest, ABoardAlreadyInItsBootLoaderGoesStraightToTheErase) {
    FakeBoard board = Monitor();
    // A board left in its boot loader needs no op code to get there. It must still be erased, so
    // that the image is written to empty memory.
    board.state = FakeBoard::State::BootLoader;
    FakeBoard& added = f.muxer.AddBoard(board);
    EXPECT_EQ(UpdateMonitor(), enUpdateSuccessful);
    EXPECT_EQ(added.opCodes, 0);
    EXPECT_EQ(added.erases, 1);
}

TEST_F(UpdateFirmwareTest, AnImageThatCannotBeWrittenWholeIsRefusedBeforeTheBoardIsAsked) {
    FakeBoard& board = f.muxer.AddBoard(Monitor());
    std::string broken = monitorText;
    // A hex line has nine characters before its data: the colon, two for the count, four for the
    // address and two for the type. Index 12 is therefore the fourth data digit.
    broken[12] = 'x';  // a digit of the first record's data
    struct Case {
        std::string text;
        std::string_view reason;
    } cases[] = {
        {broken, "not a hexadecimal digit"},
        {HexLine(0, 0, std::vector<std::uint8_t>(60, 1)) + "\n", "does not fit in one message"},
        {"", "no data record"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the size check below counts only this refusal.
        f.sink.log.clear();
        const std::string path = f.WriteImage("MonitorPanel.hex", c.text);
        EXPECT_EQ(f.update.UpdateFirmware(path, 7, 9, 1, 0), enUpdateFileMissing);
        ASSERT_EQ(f.sink.log.size(), 1u);
        EXPECT_NE(f.sink.log[0].text.find(c.reason), std::string::npos) << f.sink.log[0].text;
        EXPECT_NE(f.sink.log[0].text.find("MonitorPanel.hex"), std::string::npos);
        EXPECT_EQ(f.sink.log[0].image, 2);
        EXPECT_TRUE(f.events.contains(std::string(c.reason)));
        EXPECT_EQ(f.sink.LastStatus(), "Cannot find panel firmware file! [0.0 %]");
    }
    // Holds over all three cases because they share one fixture: the whole image is examined
    // before the first byte goes out, so a bad file cannot leave a board erased.
    EXPECT_TRUE(f.muxer.Written().empty());
    EXPECT_EQ(board.erases, 0);
    EXPECT_FALSE(f.muxer.Bootloading());
    EXPECT_EQ(f.update.UpdateFirmware("", 7, 9, 1, 0), enUpdateFileMissing);
}

TEST_F(UpdateFirmwareTest, EachWayOutHasItsResult) {
    struct Case {
        const char* what;
        std::function<void(FakeBoard&)> fault;
        int result;
        std::string_view status;
    } cases[] = {
        {"silent board", [](FakeBoard& b) { b.silent = true; }, enUpdateNoResponse, "Could not connect/find panel!"},
        {"another device answers", [](FakeBoard& b) { b.otherCodeInReply = 5; }, enUpdateNoResponse,
         "Could not connect/find panel!"},
        {"records never acknowledged", [](FakeBoard& b) { b.neverAcks = true; }, enUpdateFailed, "Update Failed!"},
        {"a checksum error, then acknowledged", [](FakeBoard& b) { b.checksumErrorsFirst = 1; }, enUpdateSuccessful,
         "Update Successful!"},
        {"a checksum error alone", [](FakeBoard& b) {
             b.checksumErrorsFirst = 1;
             b.checksumErrorsOnly = true;
         },
         enUpdateFailed, "Update Failed!"},
        {"still in the boot loader at the last check", [](FakeBoard& b) { b.stuckInBoot = true; }, enUpdateFailed,
         "Update Failed!"},
        {"silent after the end", [](FakeBoard& b) { b.silentAfterEnd = true; }, enUpdateBootModeError,
         "Update Failed! Panel(s) still in Program/Boot Mode!"},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so that a fault, a status or a mode left on by one case
        // cannot affect the next.
        FirmwareFixture g;
        const std::string path = g.WriteImage("MonitorPanel.hex", monitorText);
        FakeBoard board = Monitor();
        c.fault(board);
        g.muxer.AddBoard(board);
        EXPECT_EQ(g.update.UpdateFirmware(path, 7, 9, 1, 0), c.result) << c.what;
        EXPECT_EQ(g.sink.LastStatus().rfind(c.status, 0), 0u) << c.what << ": " << g.sink.LastStatus();
        EXPECT_FALSE(g.muxer.Bootloading()) << c.what;
        EXPECT_TRUE(g.sink.windowEnabled) << c.what;
    }
}

TEST_F(UpdateFirmwareTest, ACheckSumErrorIsShownAndTheRecordIsNotSentAgain) {
    FakeBoard board = Monitor();
    board.checksumErrorsFirst = 1;
    f.muxer.AddBoard(board);
    EXPECT_EQ(UpdateMonitor(), enUpdateSuccessful);
    EXPECT_TRUE(f.sink.SawStatus("Download checksum error. Continuing update)"));
    // Three data records and the end record make four messages. A fifth would mean that the record
    // with the error had been sent again.
    EXPECT_EQ(f.CountWritten(0x05), 4);
}

TEST_F(UpdateFirmwareTest, OldMeterBoardsAreNeverErased) {
    FakeBoard meters;
    meters.panelId = 2;
    meters.panelType = 4;
    meters.code = 4;
    // Version 1 of device 4 on panel type 4 is refused with a result of its own.
    meters.version = 1;
    FakeBoard& board = f.muxer.AddBoard(meters);
    const std::string path = f.WriteImage("Channel Meters 4620.hex", monitorText);
    EXPECT_EQ(f.update.UpdateFirmware(path, 4, 2, 4, 0), enUpdateMetersCannotUpdate);
    EXPECT_TRUE(f.sink.SawStatus("Status: Error - Cannot update these type of meters!"));
    // Both counts must be zero for the sum to be zero: the board was neither sent to its boot
    // loader nor erased, so its firmware stays as it was.
    EXPECT_EQ(board.opCodes + board.erases, 0);
}

TEST_F(UpdateFirmwareTest, AClosedLinkEndsAtOnce) {
    // No board is added, because the download must end before it looks for one. Even this early
    // way out has to leave the bootloading mode off and the window enabled.
    f.muxer.CloseToConsole();
    EXPECT_EQ(UpdateMonitor(), enUpdateFailed);
    EXPECT_EQ(f.sink.LastStatus(), "Status: Failed to open COM port...");
    EXPECT_FALSE(f.muxer.Bootloading());
    EXPECT_TRUE(f.sink.windowEnabled);
}

TEST_F(UpdateFirmwareTest, AnExtendedAddressRecordSetsByteTenOfItselfAndEveryLaterMessage) {
    FakeBoard& board = f.muxer.AddBoard(Monitor());
    // Four records: data, extended address 0x0001, data, end. Byte 10 should read 0, 1, 1, 1,
    // since the value applies from the type 4 record itself and stays in force through the end
    // record.
    const std::string text = HexLine(0, 0x0000, {1, 2}) + "\n" + HexLine(4, 0x0000, {0x00, 0x01}) + "\n" +
                             HexLine(0, 0x0010, {3, 4}) + "\n" + HexLine(1, 0, {}) + "\n";
    const std::string path = f.WriteImage("MonitorPanel.hex", text);
    EXPECT_EQ(f.update.UpdateFirmware(path, 7, 9, 1, 0), enUpdateSuccessful);
    ASSERT_EQ(board.blocks.size(), 4u);
    EXPECT_EQ(board.blocks[0][10], 0);
    EXPECT_EQ(board.blocks[1][10], 1);
    EXPECT_EQ(board.blocks[2][10], 1);
    EXPECT_EQ(board.blocks[3][10], 1);
}

TEST_F(UpdateFirmwareTest, AWholeChannelCardIsWrittenAndItsBackplaneWokenAfterwards) {
    for (int k = 0; k < 8; ++k) f.muxer.AddBoard(Channel(2, k));
    FakeBoard& backplane = f.muxer.AddBoard(Backplane(2));
    const std::string text = SmallHexImage(2);
    const std::string path = f.WriteImage("Channel.hex", text);
    // 0xFF has a bit for each of the eight channels, so one run of messages serves the whole card,
    // and each board receives messages addressed to 0xFF and not to its own channel.
    EXPECT_EQ(f.update.UpdateFirmware(path, 1, 2, 2, 0xFF), enUpdateSuccessful);
    // Each channel acknowledges for itself: the ones before the last are no wrong answer.
    EXPECT_FALSE(f.sink.SawStatus("Incorrect response from panel(s). Continuing update"));
    for (int k = 0; k < 8; ++k) {
        // The channels were added first, so the boards at 0 to 7 are the channels in order and the
        // backplane comes after them.
        EXPECT_EQ(f.muxer.Boards()[static_cast<std::size_t>(k)]->blocks, PicMessages(text, {2, 1, 2, 0xFF})) << k;
        EXPECT_EQ(f.muxer.Boards()[static_cast<std::size_t>(k)]->version, 55);
    }
    // The backplane is asked with the card's bit.
    bool asked = false;
    for (const auto& m : f.muxer.Written())
        if (m[1] == 0x04 && m[4] == 0x55 && m[6] == 9 && m[7] == 0x04) asked = true;
    EXPECT_TRUE(asked);

    backplane.silent = true;
    // The channels are written correctly again, so the status still says successful. Only the
    // result code tells the caller that the backplane did not come back.
    EXPECT_EQ(f.update.UpdateFirmware(path, 1, 2, 2, 0xFF), enUpdateBackplaneResetFailed);
    EXPECT_EQ(f.sink.LastStatus().rfind("Update Successful!", 0), 0u);
}

TEST_F(UpdateFirmwareTest, TwoOfEightChannelsAcknowledgingARecordAbandonTheDownload) {
    for (int k = 0; k < 8; ++k) {
        FakeBoard board = Channel(0, k);
        // Channels 0 and 1 acknowledge, 2 to 7 stay quiet. Some acknowledgements are not enough
        // for a card addressed as a whole.
        board.neverAcks = k >= 2;
        f.muxer.AddBoard(board);
    }
    f.muxer.AddBoard(Backplane(0));
    const std::string path = f.WriteImage("Channel.hex", SmallHexImage(2));
    EXPECT_EQ(f.update.UpdateFirmware(path, 1, 0, 2, 0xFF), enUpdateFailed);
    // The download stops at the first record, and no end message follows for the channels that did
    // acknowledge.
    EXPECT_EQ(f.CountWritten(0x05), 1);
    EXPECT_EQ(f.CountWritten(0x06), 0);
}

TEST_F(UpdateFirmwareTest, AMadiMezzanineWaitsThirtyFiveSecondsAfterTheEndAndOtherBoardsEleven) {
    // Two downloads that differ only in the board: the whole difference is the wait after the end.
    auto downloadTime = [](int device, int panelType, int panelId) {
        FirmwareFixture g;
        FakeBoard board = Monitor();
        board.code = device;
        board.panelType = panelType;
        board.panelId = panelId;
        g.muxer.AddBoard(board);
        const std::string path = g.WriteImage("image.hex", SmallHexImage(1));
        EXPECT_EQ(g.update.UpdateFirmware(path, panelType, panelId, device, 0), enUpdateSuccessful);
        return g.time.now();
    };
    const std::uint64_t madi = downloadTime(27, 11, 1);
    const std::uint64_t monitor = downloadTime(1, 7, 9);
    // 35 s less 11 s is 24 s. Images of the same size and separate clocks cancel out the rest of
    // the download.
    EXPECT_EQ(madi - monitor, 24000u);
}

TEST_F(UpdateFirmwareTest, AChannelBoardOfThe32SeriesIsHandedToThePic32DownloadWithItsOwnImage) {
    // The board reports device 34, although the call below asks for device 2. That answer is what
    // moves the download to the other image and message format.
    FakeBoard& board = f.muxer.AddBoard(Channel(1, 5, 34));
    f.muxer.AddBoard(Backplane(1));
    const std::string picImage = f.WriteImage("Channel.hex", SmallHexImage(1));
    // The two data records lie on either side of the window's end for this part: 0x1D0FFFF0 is
    // inside and 0x1D100000 is outside.
    const std::string pic32Text = HexLine(4, 0, {0x1D, 0x0F}) + "\n" + HexLine(0, 0xFFF0, {1, 2, 3, 4, 5}) + "\n" +
                                  HexLine(4, 0, {0x1D, 0x10}) + "\n" + HexLine(0, 0x0000, {6, 7, 8, 9}) + "\n" +
                                  HexLine(1, 0, {}) + "\n";
    // Only written to the image folder and never passed to the call; the download has to find it
    // by the board it met.
    f.WriteImage("Ch32_PIC32MZ1024EFE144.hex", pic32Text);
    EXPECT_EQ(f.update.UpdateFirmware(picImage, 1, 1, 2, 0x20), enUpdateSuccessful);
    EXPECT_NE(f.update.GetSelectedImagePath().find("Ch32_PIC32MZ1024EFE144.hex"), std::string::npos);
    ASSERT_EQ(board.blocks.size(), 1u);  // only the data record inside the flash window
    const std::vector<std::uint8_t>& m = board.blocks[0];
    EXPECT_EQ(m.size(), 23u);
    // The messages carry the code the board reported, not the 2 that was asked for.
    EXPECT_EQ(m[6], 34);
    // Five data bytes are sent with a count of 8. The message is then 15 bytes ahead of the data
    // plus 8, the 23 checked above.
    EXPECT_EQ(m[9], 8);
    // The full address 0x1D0FFFF0, low byte first, followed by the record type 0.
    EXPECT_EQ((std::vector<std::uint8_t>(m.begin() + 10, m.begin() + 15)),
              (std::vector<std::uint8_t>{0xF0, 0xFF, 0x0F, 0x1D, 0x00}));
    EXPECT_EQ(board.erases, 1);
}

TEST_F(UpdateFirmwareTest, APic32BoardOutsideTheFlashWindowRuleGetsEveryRecord) {
    FakeBoard keypad;
    keypad.panelId = 10;
    keypad.panelType = 8;
    keypad.code = 19;
    keypad.imageVersion = 6;
    FakeBoard& board = f.muxer.AddBoard(keypad);
    // The extended address record has 0x1234 in its own address field, and its value 0x1D00 must
    // still take effect. In the other download's messages, PicMessages takes the value only from a
    // record at address 0.
    const std::string text = HexLine(4, 0x1234, {0x1D, 0x00}) + "\n" + HexLine(0, 0x0100, {1, 2, 3}) + "\n" +
                             HexLine(1, 0, {}) + "\n";
    const std::string path = f.WriteImage("MFAD_KeyPad32.hex", text);
    EXPECT_EQ(f.update.UpdateFirmware32(path, 8, 10, 19, 0), enUpdateSuccessful);
    // The extended address and end records are sent too, unlike for the channel boards, where only
    // data inside the window goes out.
    ASSERT_EQ(board.blocks.size(), 3u);
    EXPECT_EQ(board.blocks[0][14], 0x04);
    EXPECT_EQ(board.blocks[0][12], 0x00);  // extended address, low byte
    EXPECT_EQ(board.blocks[0][13], 0x1D);  // and high byte, from the record itself
    EXPECT_EQ(board.blocks[1][13], 0x1D);
    EXPECT_EQ(board.blocks[2][14], 0x01);
}

TEST_F(UpdateFirmwareTest, TheFlashWindowOfThe2048PartEndsHigher) {
    FakeBoard& board = f.muxer.AddBoard(Channel(1, 0, 37));
    // 0x1D100000, outside the window of the 1024 part, is inside here, and 0x1D200000 is the first
    // address beyond it. Of the two data records only the first may arrive, which bytes 12 and 13
    // confirm.
    const std::string text = HexLine(4, 0, {0x1D, 0x10}) + "\n" + HexLine(0, 0, {1, 2, 3, 4}) + "\n" +
                             HexLine(4, 0, {0x1D, 0x20}) + "\n" + HexLine(0, 0, {5, 6, 7, 8}) + "\n";
    const std::string path = f.WriteImage("ChMezz32_A493_PIC32MZ2048EFG064.hex", text);
    EXPECT_EQ(f.update.UpdateFirmware32(path, 1, 1, 37, 0x01), enUpdateSuccessful);
    ASSERT_EQ(board.blocks.size(), 1u);
    EXPECT_EQ(board.blocks[0][13], 0x1D);
    EXPECT_EQ(board.blocks[0][12], 0x10);
}

}  // namespace
}  // namespace korvane::firmwaretest
