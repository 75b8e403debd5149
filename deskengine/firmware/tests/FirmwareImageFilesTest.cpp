/*
 * Checks the way from a board's address to an opened image file. ImagePath turns a panel ID and a
 * device code into a path, FindFirmwareFile tries to open what is there and passes the selection
 * on to the sink, and the two Read functions return the contents or nothing. The fixture writes
 * images into the firmware folder, and a lookup finds them only once they are written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "FirmwareTestSupport.h"
#include "deskengine/firmware/FirmwareImageFiles.h"
#include "platform/system/SuiteRoot.h"

namespace korvane::firmwaretest {
namespace {

// For some devices the panel ID picks the image: device 4 is the master meter on panel 8 and a
// channel meter on panel 3. Device 28 has an image on panel 4 and none on panel 5.
TEST(FirmwareImageFilesTest, EachBoardHasItsImageNameInTheFirmwareFolder) {
    struct Case {
        int panelId;
        int device;
        std::string_view name;
    } cases[] = {
        {8, 4, "Master Meter 4620.hex"},
        {3, 4, "Channel Meters 4620.hex"},
        {8, 29, "Master Meter 4620 FPGA.bit"},
        {0, 29, "Channel Meters 4620 FPGA.bit"},
        {8, 38, "Master_Meters_PIC18F47Q10.hex"},
        {2, 38, "Channel_Meters_PIC18F47Q10.hex"},
        {1, 24, "AESFireWire.bin"},
        {8, 31, "JogBoard32_FPGA.bin"},
        {3, 25, "AESFireWire_FPGA.bin"},
        {4, 28, "MADI_Mezzanine_FPGA_Mon.bin"},
        {5, 28, ""},
        {5, 25, ""},
        {1, 34, "Ch32_PIC32MZ1024EFE144.hex"},
        {9, 1, "MonitorPanel.hex"},
        {0, 0, ""},
        {0, 39, ""},
        {0, 255, ""},
    };
    for (const Case& c : cases) {
        const std::string path =
            FirmwareImageFiles::ImagePath(static_cast<std::uint8_t>(c.panelId), static_cast<std::uint8_t>(c.device));
        // An empty name means that the whole path is empty, not that the bare folder is returned.
        const std::string expected = c.name.empty() ? "" : std::string(FirmwareFolder) + std::string(c.name);
        EXPECT_EQ(path, expected) << c.panelId << "/" << c.device;
    }
}

TEST(FirmwareImageFilesTest, FindFirmwareFileSelectsOnlyAnImageThatOpens) {
    FirmwareFixture f;
    // The name for this board is known but the file is not written yet, so the lookup gives 0 and
    // selects nothing.
    EXPECT_EQ(f.update.FindFirmwareFile(9, 1), 0);
    EXPECT_EQ(f.update.GetSelectedImagePath(), "");
    EXPECT_EQ(f.sink.selectedFile, "");

    const std::string path = f.WriteImage("MonitorPanel.hex", SmallHexImage(1));
    // Success is reported as the length of the path, which is why 0 can stand for failure.
    EXPECT_EQ(f.update.FindFirmwareFile(9, 1), static_cast<int>(path.size()));
    EXPECT_EQ(f.update.GetSelectedImagePath(), path);
    EXPECT_EQ(f.sink.selectedFile, path);

    // The monitor card's MADI FPGA has an image of its own; a card beyond it has none.
    f.WriteImage("MADI_Mezzanine_FPGA_Mon.bin", "xx");
    EXPECT_GT(f.update.FindFirmwareFile(4, 28), 0);
    EXPECT_EQ(f.update.FindFirmwareFile(5, 28), 0);
    // The failed lookup also clears the selection that the successful one before it had made, so
    // no image of another board stays selected.
    EXPECT_EQ(f.sink.selectedFile, "");
}

TEST(FirmwareImageFilesTest, ImagesAreReadWholeOrNotAtAll) {
    FirmwareFixture f;
    // The CR LF line ends have to come back unchanged, as the text is compared whole.
    const std::string text = SmallHexImage(2, "\r\n");
    const auto hex = FirmwareImageFiles::ReadTextImage(f.WriteImage("EQ.hex", text));
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->Text(), text);
    // The length 3 is given because the data starts with a zero byte, where a plain C string would
    // end and leave an empty file.
    const auto bin = FirmwareImageFiles::ReadBinaryImage(f.WriteImage("AESFireWire.bin", std::string("\0\1\2", 3)));
    ASSERT_TRUE(bin);
    EXPECT_EQ(*bin, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_FALSE(FirmwareImageFiles::ReadTextImage(std::string(FirmwareFolder) + "Missing.hex"));
    EXPECT_FALSE(FirmwareImageFiles::ReadBinaryImage(""));
    EXPECT_FALSE(FirmwareImageFiles::ReadBinaryImage(std::string(FirmwareFolder)));  // a folder is no image
}

// What stands in an image's place is judged as it is opened: a link is not followed (whatever it
// leads to) and a FIFO is refused at once rather than waited on.
TEST(FirmwareImageFilesTest, OnlyARegularFileInTheFolderIsAnImage) {
    FirmwareFixture f;
    // WriteImage returns a path in the suite's own form. The link and FIFO calls below act on the
    // host's file system and need the mapped one.
    const std::filesystem::path real = platform::SuiteRoot::mapPath(f.WriteImage("Real.hex", SmallHexImage(2, "\n")));
    const std::filesystem::path folder = real.parent_path();
    std::filesystem::create_symlink(real, folder / "EQ.hex");
    std::filesystem::create_symlink(real, folder / "AESFireWire.bin");
    // Nothing writes to these FIFOs, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((folder / "Dynamics.hex").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder / "JogBoard32_FPGA.bin").c_str(), 0600), 0);
    const struct {
        const char* what;
        std::uint8_t device;
    } cases[] = {{"a link", 13}, {"a link", 24}, {"a FIFO", 14}, {"a FIFO", 31}};
    // The device codes must lead to the names created above. With another name the file would
    // merely be missing, and the checks would pass without meeting a link or a FIFO.
    for (const auto& c : cases) {
        const std::string path = FirmwareImageFiles::ImagePath(2, c.device);
        EXPECT_EQ(f.update.FindFirmwareFile(2, c.device), 0) << c.what << " " << path;
        EXPECT_FALSE(FirmwareImageFiles::ReadTextImage(path)) << c.what << " " << path;
        EXPECT_FALSE(FirmwareImageFiles::ReadBinaryImage(path)) << c.what << " " << path;
    }
    // The target of the links opens under its own name, so they were refused for being links and
    // not for their contents.
    EXPECT_TRUE(FirmwareImageFiles::ReadTextImage(std::string(FirmwareFolder) + "Real.hex"));
}

}  // namespace
}  // namespace korvane::firmwaretest
