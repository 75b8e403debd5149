/*
 * Runs UpdateDICE downloads against a fake board on a fake muxer and checks the result code, the
 * status shown to the operator and the bytes the board received. A test builds a board, sets its
 * faults, adds it to the fixture's muxer, writes an image file and then starts the download.
 * AddBoard returns the board the muxer holds, so counters and blocks are read through that
 * reference and not through the local object passed in. Time comes from the fixture's clock, which
 * lets the tests compare long waits exactly.
 */
#include <gtest/gtest.h>

#include "FirmwareTestSupport.h"

namespace korvane::firmwaretest {
namespace {

// Panel 1 of type 11, the address most downloads here pass to UpdateDICE as (path, 11, 1, 24, 0).
// It starts at version 3, so a later 17 can only come from the download.
FakeBoard Converter(int device = 24) {
    FakeBoard b;
    b.panelId = 1;
    b.panelType = 11;
    b.code = device;
    b.version = 3;
    return b;
}

std::string Bytes(std::size_t n) {
    std::string image(n, '\0');
    // The bytes run 1, 8, 15 and so on, and the sequence repeats only after 256 bytes because 7
    // and 256 share no factor. Neighbouring blocks of 52 therefore differ, and a lost, doubled or
    // swapped block shows up in the comparison.
    for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<char>(i * 7 + 1);
    return image;
}

// The image bytes a board received, from its blocks' counts.
std::string Received(const FakeBoard& board) {
    std::string bytes;
    // Byte 9 is the block's count and the data starts at byte 10. Taking only the counted bytes
    // leaves out the filler of a short last block.
    for (const auto& m : board.blocks) bytes.append(m.begin() + 10, m.begin() + 10 + m[9]);
    return bytes;
}

TEST(UpdateDiceTest, AnImageGoesInBlocksOfFiftyTwoAndTheBoardMustReportTheImagesVersion) {
    struct Case {
        std::size_t size;
        std::size_t blocks;
        // The count in the last block: 105 bytes make 52 + 52 + 1, so three blocks with a last
        // count of 1, while 104 divides evenly and gets no empty block after it.
        int lastCount;
    } cases[] = {{104, 2, 52}, {105, 3, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        FirmwareFixture f;
        FakeBoard& board = f.muxer.AddBoard(Converter());
        const std::string image = Bytes(c.size);
        const std::string path = f.WriteImage("AESFireWire.bin", image);
        EXPECT_EQ(f.update.UpdateDICE(path, 11, 1, 24, 0), enUpdateSuccessful) << c.size;
        ASSERT_EQ(board.blocks.size(), c.blocks);
        EXPECT_EQ(board.blocks.back()[9], c.lastCount);
        // Each message is 62 bytes whatever its count: 10 ahead of the data and 52 of data space.
        for (const auto& m : board.blocks) EXPECT_EQ(m.size(), 62u);
        // What lies beyond the count must be 0xFF. With a last count of 52 the range is empty and
        // the check holds by itself; with 1 it covers 51 bytes.
        EXPECT_TRUE(std::all_of(board.blocks.back().begin() + 10 + c.lastCount, board.blocks.back().end(),
                                [](std::uint8_t v) { return v == 0xFF; }));
        EXPECT_EQ(Received(board), image);
        // The end message carries the expected version in byte 4, and the board must report that
        // version afterwards for the update to count as successful.
        EXPECT_EQ(board.lastEnd[4], CurrentFirmwareVersions[24]);
        EXPECT_EQ(board.version, 17);
        EXPECT_NE(f.sink.timeTexts[f.sink.timeTexts.size() - 2].find("[100.0%]"), std::string::npos);
        EXPECT_EQ(f.sink.LastStatus(), "Update Successful! [100.0 %]");
        EXPECT_EQ(f.muxer.WrittenOutsideBootloading(), 0);
        EXPECT_FALSE(f.muxer.Bootloading());
    }
}

TEST(UpdateDiceTest, EachWayOutHasItsResult) {
    struct Case {
        const char* what;
        // Changes the board before it is added, because the muxer's board is the one that answers.
        std::function<void(FakeBoard&)> fault;
        int result;
        std::string_view status;
    } cases[] = {
        {"another version after the end", [](FakeBoard& b) { b.versionAfterEnd = 9; }, enUpdateFailed,
         "Update Failed!"},
        {"blocks never acknowledged", [](FakeBoard& b) { b.neverAcks = true; }, enUpdateFailed, "Update Failed!"},
        {"silent", [](FakeBoard& b) { b.silent = true; }, enUpdateNoResponse, "Could not connect/find panel!"},
        {"another device code", [](FakeBoard& b) { b.otherCodeInReply = 25; }, enUpdateNoResponse,
         "Could not connect/find panel!"},
        {"answers only when read again", [](FakeBoard& b) { b.late = true; }, enUpdateNoResponse,
         "Could not connect/find panel!"},
        {"late acknowledgements, collected", [](FakeBoard& b) { b.lateAcks = true; }, enUpdateSuccessful,
         "Update Successful!"},
    };
    for (const Case& c : cases) {
        FirmwareFixture f;
        FakeBoard board = Converter();
        c.fault(board);
        f.muxer.AddBoard(board);
        // 60 bytes make two blocks, 52 and 8, so an acknowledgement is needed in the middle of the
        // download as well as at its end.
        const std::string path = f.WriteImage("AESFireWire.bin", Bytes(60));
        EXPECT_EQ(f.update.UpdateDICE(path, 11, 1, 24, 0), c.result) << c.what;
        // rfind with position 0 matches only at the start, so the percentage that follows the
        // status text does not matter.
        EXPECT_EQ(f.sink.LastStatus().rfind(c.status, 0), 0u) << c.what << ": " << f.sink.LastStatus();
        EXPECT_FALSE(f.muxer.Bootloading());
    }
}

TEST(UpdateDiceTest, AnAcknowledgementThatNeverComesShowsAnIncorrectResponseAndEndsTheDownload) {
    FirmwareFixture f;
    FakeBoard board = Converter();
    board.neverAcks = true;
    FakeBoard& added = f.muxer.AddBoard(board);
    // 200 bytes would take four blocks (52, 52, 52, 44), so a count of one shows that the download
    // stopped and did not carry on despite the words of the status.
    const std::string path = f.WriteImage("AESFireWire.bin", Bytes(200));
    EXPECT_EQ(f.update.UpdateDICE(path, 11, 1, 24, 0), enUpdateFailed);
    EXPECT_TRUE(f.sink.SawStatus("Incorrect response from panel(s). Continuing update"));
    EXPECT_EQ(f.CountWritten(0x05), 1);  // the first block only
    EXPECT_EQ(f.CountWritten(0x06), 0);
    EXPECT_EQ(f.CountStarts(0x5B, 0x5B), 5);  // one absorb after each of the five waits
    EXPECT_EQ(added.ends, 0);
}

TEST(UpdateDiceTest, AnAcknowledgementFromAnotherPanelIsWaitedPastWithoutAWrongAnswerShown) {
    FirmwareFixture f;
    FakeBoard board = Converter();
    // The board is panel 1 but acknowledges as panel 2. The download must not take that as its own
    // acknowledgement, so it fails after the first block.
    board.ackPanelId = 2;
    f.muxer.AddBoard(board);
    const std::string path = f.WriteImage("AESFireWire.bin", Bytes(60));
    EXPECT_EQ(f.update.UpdateDICE(path, 11, 1, 24, 0), enUpdateFailed);
    EXPECT_EQ(f.CountWritten(0x05), 1);
    // The stray 0x6B stays in the buffer through the waits that find nothing after it: an
    // acknowledgement, only not this board's, so no wrong answer is shown.
    EXPECT_FALSE(f.sink.SawStatus("Incorrect response from panel(s). Continuing update"));
}

TEST(UpdateDiceTest, AnEmptyOrMissingImageIsRefusedBeforeTheBoardIsAsked) {
    FirmwareFixture f;
    f.muxer.AddBoard(Converter());
    const std::string path = f.WriteImage("AESFireWire.bin", "");
    EXPECT_EQ(f.update.UpdateDICE(path, 11, 1, 24, 0), enUpdateFileMissing);
    // Checked before the next two calls, so that the single entry can only belong to the empty
    // file.
    ASSERT_EQ(f.sink.log.size(), 1u);
    EXPECT_NE(f.sink.log[0].text.find("the image is empty"), std::string::npos);
    EXPECT_EQ(f.update.UpdateDICE(std::string(FirmwareFolder) + "None.bin", 11, 1, 24, 0), enUpdateFileMissing);
    EXPECT_EQ(f.update.UpdateDICE("", 11, 1, 24, 0), enUpdateFileMissing);
    // Covers all three refusals: a board that would answer is present, yet nothing was written to
    // it.
    EXPECT_TRUE(f.muxer.Written().empty());
    EXPECT_EQ(f.sink.LastStatus(), "Cannot find panel firmware file! [0.0 %]");
}

TEST(UpdateDiceTest, TheMeterFpgaEndsWithItsVersionAndTheJogFpgaWaitsElevenSecondsInsteadOfSeventy) {
    // Each call has its own fixture and so its own clock. Both images are 52 bytes, one block,
    // which leaves the wait after the end as the difference between the two times.
    auto download = [](int device, int panelType, int panelId, std::string_view file, int& endByte) {
        FirmwareFixture f;
        FakeBoard board = Converter(device);
        board.panelType = panelType;
        board.panelId = panelId;
        FakeBoard& added = f.muxer.AddBoard(board);
        const std::string path = f.WriteImage(file, Bytes(52));
        EXPECT_EQ(f.update.UpdateDICE(path, panelType, panelId, device, 0), enUpdateSuccessful) << device;
        // Gives -1 when the end message is too short to have a byte 4, so the comparison fails
        // instead of reading past the end.
        endByte = added.lastEnd.size() > 4 ? added.lastEnd[4] : -1;
        return f.time.now();
    };
    int meters = 0;
    int jog = 0;
    const std::uint64_t metersTime = download(29, 4, 8, "Master Meter 4620 FPGA.bit", meters);
    const std::uint64_t jogTime = download(31, 14, 8, "JogBoard32_FPGA.bin", jog);
    EXPECT_EQ(meters, 5);
    EXPECT_EQ(jog, 3);
    // 70 s less 11 s is 59 s, in milliseconds.
    EXPECT_EQ(metersTime - jogTime, 59000u);
}

TEST(UpdateDiceTest, TimeLeftIsMeasuredFromTheLastWholePercent) {
    FirmwareFixture f;
    f.update.ResetTimeLeft();
    // Before the first whole percent there is no pace to reckon with, so the text is 23 blanks.
    EXPECT_EQ(f.update.TimeLeftText(0.5), std::string(23, ' '));
    // The clock has not moved since the reset, so the pace is zero and so is the time left.
    EXPECT_EQ(f.update.TimeLeftText(95.0), "Time 0:00 left ");
    // Starts the measurement again, so that 1.0 counts as the first whole percent and not as a
    // step back from 95.
    f.update.ResetTimeLeft();
    f.time.clock().advance(std::chrono::milliseconds(1500));
    // 1.5 s times 99 is 148.5 s, cut down to 2:28.
    EXPECT_EQ(f.update.TimeLeftText(1.0), "Time 2:28 left ");  // 1500 ms a percent, 99 to go
    f.time.clock().advance(std::chrono::milliseconds(500));
    // 1.5 s times 98.5 is 147.75 s, shown as 2:27.
    EXPECT_EQ(f.update.TimeLeftText(1.5), "Time 2:27 left ");  // no new percent: the same pace
    // Percent 1 was reached at 1500 ms and percent 2 at 2000 ms, so 0.5 s times 98 gives 49 s.
    EXPECT_EQ(f.update.TimeLeftText(2.0), "Time 0:49 left ");  // 500 ms for the second percent
}

}  // namespace
}  // namespace korvane::firmwaretest
