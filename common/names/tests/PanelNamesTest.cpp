/*
 * Checks that the board name table and the board image table, both indexed by device number, stay
 * in step, and that the update result texts keep their blanks. Sample rows pin names to images,
 * then a walk over the whole image table looks for unexpected gaps and duplicates.
 */
#include "common/names/PanelNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

using korvane::BoardImageNames;
using korvane::BoardNames;
using korvane::PanelUpdateResultTexts;

namespace {

TEST(PanelNames, BoardNameAndImageNameDescribeTheSameBoard) {
    const struct {
        int device;
        std::string_view name;
        std::string_view image;
    } cases[] = {
        {0, "BOOTMODE", ""},
        {1, "Monitor", "MonitorPanel"},
        {11, "Rev/Aux Backplane", "MFAD_Comms"},
        {22, "Rev/Aux Backplane 32", "MFAD_Comms32"},
        {24, "AES/FireWire", "AESFireWire"},
        {25, "AES/FireWire FPGA", "AESFireWire_FPGA"},
        {37, "Channel Mezz (32MZ2EFG064)", "ChMezz32_A493_PIC32MZ2048EFG064"},
        {38, "Meters (47Q10)", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoardNames[c.device], c.name) << c.device;
        EXPECT_EQ(BoardImageNames[c.device], c.image) << c.device;
    }
}

// The firmware search takes the meter images by their own names; every other board but the
// boot mode has an image file of its own, and no two boards share one.
TEST(PanelNames, OnlyBootModeAndMeterDevicesLackAnImageName) {
    // A board added without an image name must be listed here, or the walk below fails at its
    // device number.
    const std::set<std::size_t> withoutImage = {0, 4, 29, 38};
    std::set<std::string_view> images;
    for (std::size_t device = 0; device < BoardImageNames.size(); ++device) {
        EXPECT_EQ(BoardImageNames[device].empty(), withoutImage.count(device) == 1) << device;
        if (!BoardImageNames[device].empty()) {
            // The insert reports false when the name is already in the set, which is how a shared
            // image is caught.
            EXPECT_TRUE(images.insert(BoardImageNames[device]).second) << device;
        }
    }
}

TEST(PanelNames, ResultTextsHaveOneBlankAtEachEnd) {
    for (const std::string_view text : PanelUpdateResultTexts) {
        // Stops the test before the indexing below could leave a shorter text; three characters
        // are the least that hold two blanks and something between them.
        ASSERT_GE(text.size(), 3u);
        EXPECT_TRUE(text.starts_with(' ') && text[1] != ' ') << '"' << text << '"';
        EXPECT_TRUE(text.ends_with(' ') && text[text.size() - 2] != ' ') << '"' << text << '"';
    }
    EXPECT_EQ(PanelUpdateResultTexts[8], " Update firmware file missing! ");
}

}  // namespace
