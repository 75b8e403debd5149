/*
 * Builds Windows path texts by gluing folder and file name constants together, then checks where
 * SuiteRoot maps each one below the root of a suite fixture. Every case pairs a text with the path
 * expected on the host, so the constants and the mapping are tested as one.
 */
#include "common/names/FolderNames.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/names/FilingNames.h"
#include "common/names/PanelNames.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::SuiteRoot;
using korvane::testkit::ScopedSuite;

namespace {

// Puts nothing between the pieces, so a separator missing from a folder constant shows up as a
// wrong path. The third piece is for a file extension and may be left out.
std::string join(std::string_view a, std::string_view b, std::string_view c = {}) {
    return std::string(a) + std::string(b) + std::string(c);
}

// The Windows texts land where the programs look for their files once mapped into the suite
// root: a file name appended straight to the program folder, with no doubled or missing
// separator.
TEST(FolderNames, PathsMapIntoTheProgramFolderOfTheSuite) {
    ScopedSuite suite;
    // The drive letter becomes a folder below the root: text starting with D: is expected under
    // root/D.
    const auto folder = suite.root() / "C" / "Korvane";
    const struct {
        std::string windowsPath;
        std::filesystem::path expected;
    } cases[] = {
        {join(korvane::ProgramFolder, korvane::PreviousDeskSetupFile), folder / "PrevDeskSetup.dat"},
        {join(korvane::ProgramFolder, korvane::BuildNotesFile), folder / "Korvane Build Notes.txt"},
        {std::string(korvane::AsWasSnapshotPath), folder / "default.rcl"},
        {join(korvane::ProgramFolder, korvane::ClientsFolderName), folder / "Clients"},
        {join(korvane::ProgramFolder, korvane::GeneralStoresFolderName), folder / "General Stores"},
        {join(korvane::FirmwareFolder, korvane::BoardImageNames[34], korvane::HexFileExtension),
         folder / "Hex Files" / "Ch32_PIC32MZ1024EFE144.hex"},
        {join(korvane::FirmwareFolder, korvane::ChannelMetersImageName, korvane::HexFileExtension),
         folder / "Hex Files" / "Channel Meters 4620.hex"},
        {join("D:", korvane::ConsoleFileServerFolder), suite.root() / "D" / "bravik" / "_Console_"},
    };
    for (const auto& c : cases) EXPECT_EQ(SuiteRoot::mapPath(c.windowsPath), c.expected) << c.windowsPath;
}

}  // namespace
