/*
 * Checks how a console's panel setup is remembered between runs: a DeskSetupRecord is filled from
 * a CConsolePanelMap, saved, loaded back and compared with another record. Small builders make
 * replies, entries and whole records by hand, so the comparison cases need no files. The file
 * cases set up a ScopedSuite first and then use SuiteRoot::mapPath to find the host path behind
 * the suite's own path. Loading accepts a regular file of whatever length, while a missing file,
 * folder, link or pipe makes it fail and leaves the record untouched.
 */
#include "deskscreen/pages/modules/DeskSetupRecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/names/FolderNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
namespace fs = std::filesystem;

namespace {

const std::string kFolder(ProgramFolder);
// Must stay below kFolder, because objects at namespace scope are initialized in the order they
// are defined. Nothing is put between the two parts, so the folder name has to bring its own
// separator.
const std::string kPath = kFolder + std::string(PreviousDeskSetupFile);

// The ID goes to byte 2 and the type to byte 3, the two identity bytes a comparison looks at. Mode
// and extra fill bytes 4 and 5, so a case can vary what must be ignored.
std::array<std::uint8_t, 8> Reply(int id, int type, int mode = 0, int extra = 0) {
    return {0, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(mode),
            static_cast<std::uint8_t>(extra), 0, 0};
}

PanelEntry Entry(int id, int type, int link, int mode = 0, int extra = 0) {
    PanelEntry entry;
    entry.reply = Reply(id, type, mode, extra);
    entry.link = link;
    return entry;
}

// The count comes from the list itself. std::copy does not check the room in Entries, so a list
// may hold at most 96 panels.
DeskSetupRecord Record(std::initializer_list<PanelEntry> panels, int channels) {
    DeskSetupRecord record;
    record.nPanelCount = static_cast<std::int32_t>(panels.size());
    record.nChannelCount = channels;
    std::copy(panels.begin(), panels.end(), record.Entries.begin());
    return record;
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before a test loads it. Binary mode keeps the bytes exactly as given.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct CompareCase {
    std::string name;
    DeskSetupRecord previous;
    DeskSetupRecord current;
    bool changed;
};

TEST(DeskSetupRecordTest, ComparisonIgnoresOrderAndTheOtherIdentityBytes) {
    const PanelEntry a = Entry(0, 1, 2);
    const PanelEntry b = Entry(0, 2, 3);
    const PanelEntry c = Entry(8, 7, 9);
    DeskSetupRecord stale = Record({a, b}, 8);
    stale.Entries[2] = Entry(5, 5, 5);  // past the count: takes no part
    // Panels match as a multiset of ID, type and link. In the last case both entries of {a, a}
    // occur in {a, b} and the counts agree, so only pairing each entry once reveals that b is
    // gone.
    const std::vector<CompareCase> cases = {
        {"same panels", Record({a, b, c}, 8), Record({a, b, c}, 8), false},
        {"another order", Record({a, b, c}, 8), Record({c, a, b}, 8), false},
        {"identity bytes 0, 1 and 4-7 changed", Record({a, b}, 8), Record({Entry(0, 1, 2, 3, 9), b}, 8), false},
        {"entries past the count", stale, Record({b, a}, 8), false},
        {"no panels either time", Record({}, 0), Record({}, 0), false},
        {"moved to another link", Record({a, b}, 8), Record({a, Entry(0, 2, 4)}, 8), true},
        {"another ID", Record({a, b}, 8), Record({a, Entry(1, 2, 3)}, 16), true},
        {"another ID, same channels", Record({a, b}, 8), Record({a, Entry(1, 2, 3)}, 8), true},
        {"another type", Record({a, b}, 8), Record({a, Entry(0, 3, 3)}, 8), true},
        {"one panel fewer", Record({a, b, c}, 8), Record({a, b}, 8), true},
        {"one panel more", Record({a, b}, 8), Record({a, b, c}, 8), true},
        {"another channel count", Record({a, b}, 8), Record({a, b}, 16), true},
        {"a panel twice for two", Record({a, b}, 8), Record({a, a}, 8), true},
    };
    for (const CompareCase& t : cases) EXPECT_EQ(DeskSetupChanged(t.previous, t.current), t.changed) << t.name;
}

TEST(DeskSetupRecordTest, SavedPanelTableLoadsBackWhole) {
    testkit::ScopedSuite suite;
    CConsolePanelMap table;
    table.Reset();
    table.AddFoundPanel(2, Reply(0, 1, 1, 0x21));
    table.AddFoundPanel(14, Reply(7, 13));
    table.AddFoundPanel(9, Reply(8, 7));
    DeskSetupRecord saved;
    // Save fills the record from the table by itself: no Fill comes before it, yet the record
    // later equals the loaded one with its three panels.
    ASSERT_TRUE(saved.Init().Save(table, kFolder, PreviousDeskSetupFile));
    const fs::path file = platform::SuiteRoot::mapPath(kPath);
    EXPECT_EQ(fs::file_size(file), DeskSetupRecord::kBytes);
    // Only the file is left in the folder: the temporary name is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    DeskSetupRecord loaded;
    loaded.Init();
    ASSERT_TRUE(LoadDeskSetup(loaded, kPath));
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(loaded.nPanelCount, 3);
    EXPECT_EQ(loaded.nChannelCount, 64);
    EXPECT_EQ(loaded.Entries[0], table.GetFoundPanel(0));
    EXPECT_EQ(loaded.Entries[2].link, 9);
    EXPECT_FALSE(DeskSetupChanged(loaded, saved));

    // The layout: counts, then entry 1 at byte 20 with its link at 28.
    const std::string bytes = testkit::fileText(file);
    // The length is passed because the text holds zero bytes, which would otherwise end it.
    // Integers are little-endian, so 0x40 in the fifth byte is 64 channels. An entry takes 12
    // bytes after the 8 of the counts, which puts entry 1 at 8 + 12 = 20.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x03\0\0\0\x40\0\0\0", 8));
    EXPECT_EQ(bytes.substr(20, 12), std::string("\0\x66\x07\x0d\0\0\0\0\x0e\0\0\0", 12));
}

TEST(DeskSetupRecordTest, PanelsPastTheRecordsRoomAreCut) {
    testkit::ScopedSuite suite;
    CConsolePanelMap table;
    table.Reset();
    // Adds four panels more than a record holds. The last one kept is number 95, with ID 95 % 12 =
    // 11, type 5 and link 5.
    for (int i = 0; i < 100; ++i) table.AddFoundPanel(i % 15, Reply(i % 12, i % 15));
    DeskSetupRecord record;
    record.Init().Fill(table);
    EXPECT_EQ(record.nPanelCount, 96);
    EXPECT_EQ(record.Entries[95], table.GetFoundPanel(95));
    ASSERT_TRUE(record.Save(table, kFolder, PreviousDeskSetupFile));
    EXPECT_EQ(fs::file_size(platform::SuiteRoot::mapPath(kPath)), DeskSetupRecord::kBytes);
}

struct LoadCase {
    std::string name;
    std::string bytes;
    std::int32_t panels;
    std::int32_t channels;
};

TEST(DeskSetupRecordTest, LoadTakesWhatTheFileHolds) {
    const ByteArray image = Record({Entry(1, 2, 3)}, 16).ToBytes();
    const std::string whole(reinterpret_cast<const char*>(image.data()), image.size());
    ASSERT_EQ(whole.size(), DeskSetupRecord::kBytes);
    // Bytes the file lacks count as zero, so a channel count cut after its first byte 0x10 still
    // reads 16. A panel count outside 0 to 96, such as 0x61 = 97 or -1, becomes 0, but the channel
    // count beside it is kept.
    const std::vector<LoadCase> cases = {
        {"empty file", "", 0, 0},
        {"counts only", std::string("\x02\0\0\0\x08\0\0\0", 8), 2, 8},
        {"cut inside the channel count", std::string("\x01\0\0\0\x10", 5), 1, 16},
        {"longer than a record", whole + std::string(40, '\x7f'), 1, 16},
        {"panel count above 96", std::string("\x61\0\0\0\x08\0\0\0", 8), 0, 8},
        {"negative panel count", std::string("\xff\xff\xff\xff\x08\0\0\0", 8), 0, 8},
    };
    for (const LoadCase& c : cases) {
        testkit::ScopedSuite suite;
        WriteFile(platform::SuiteRoot::mapPath(kPath), c.bytes);
        DeskSetupRecord record;
        record.Init();
        ASSERT_TRUE(LoadDeskSetup(record, kPath)) << c.name;
        EXPECT_EQ(record.nPanelCount, c.panels) << c.name;
        EXPECT_EQ(record.nChannelCount, c.channels) << c.name;
    }
}

TEST(DeskSetupRecordTest, AnEmptyFileAgainstAConsoleWithPanelsIsAChange) {
    testkit::ScopedSuite suite;
    WriteFile(platform::SuiteRoot::mapPath(kPath), "");
    DeskSetupRecord previous;
    ASSERT_TRUE(LoadDeskSetup(previous.Init(), kPath));
    // The one panel has ID, type and link 0, so it looks like a blank entry to the comparison; the
    // counts, 0 against 1, have to show the change.
    EXPECT_TRUE(DeskSetupChanged(previous, Record({Entry(0, 0, 0)}, 8)));
}

TEST(DeskSetupRecordTest, MissingFileLeavesTheRecordAsItWas) {
    testkit::ScopedSuite suite;
    DeskSetupRecord record = Record({Entry(1, 2, 3)}, 16);
    // The record starts with real contents, so a load that cleared it before failing would be
    // noticed.
    const DeskSetupRecord before = record;
    EXPECT_FALSE(LoadDeskSetup(record, kPath));
    EXPECT_EQ(record, before);
    fs::create_directories(platform::SuiteRoot::mapPath(kPath));  // a folder of that name
    EXPECT_FALSE(LoadDeskSetup(record, kPath));
    EXPECT_EQ(record, before);
}

TEST(DeskSetupRecordTest, OnlyTheRegularFileOfThatNameIsRead) {
    testkit::ScopedSuite suite;
    const fs::path file = platform::SuiteRoot::mapPath(kPath);
    fs::create_directories(file.parent_path());
    // A whole record outside the program's drive.
    const fs::path outside = suite.root() / "record.dat";
    {
        // The inner block closes the stream, so the record is complete on disk before the link to
        // it is tried. That way the load can only fail because of the link, not because of bad
        // contents.
        std::ofstream out(outside, std::ios::binary);
        const ByteArray bytes = Record({Entry(4, 5, 6)}, 8).ToBytes();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    DeskSetupRecord record = Record({Entry(1, 2, 3)}, 16);
    const DeskSetupRecord before = record;

    fs::create_symlink(outside, file);
    EXPECT_FALSE(LoadDeskSetup(record, kPath)) << "a link in the file's place is not followed";
    EXPECT_EQ(record, before);

    fs::remove(file);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a load that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(LoadDeskSetup(record, kPath)) << "a pipe is neither waited on nor read";
    EXPECT_EQ(record, before);
}

TEST(DeskSetupRecordTest, FailedSaveIsReportedAndLeavesNoTemporaryFile) {
    testkit::ScopedSuite suite;
    const fs::path file = platform::SuiteRoot::mapPath(kPath);
    // A folder in the file's place cannot be replaced by the written file.
    fs::create_directories(file / "inside");
    CConsolePanelMap table;
    table.Reset();
    table.AddFoundPanel(0, Reply(0, 0));
    DeskSetupRecord record;
    // The folder is not empty, so a rename over it fails. The single entry counted below is that
    // folder itself, which shows the temporary file was removed.
    EXPECT_FALSE(record.Init().Save(table, kFolder, PreviousDeskSetupFile));
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    // A program folder that is a file: nothing can be written under it.
    testkit::ScopedSuite other;
    // Mapped anew under the second suite, since the first one already has a real directory at this
    // place and a file could not be written there.
    const fs::path folder = platform::SuiteRoot::mapPath(kFolder);
    WriteFile(folder, "not a folder");
    EXPECT_FALSE(record.Save(table, kFolder, PreviousDeskSetupFile));
    EXPECT_EQ(testkit::fileText(folder), "not a folder");
}

}  // namespace
