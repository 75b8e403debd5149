// The console's file system in PC folders: names mapped to safe folder names, the current folder
// per link, data streams written and read at positions, listings, attributes kept by the back
// end, and names that try to leave the root.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "mixengine/fileserver/FilerBackEnd.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The test object's own address is the link key passed to the back end, so the current folder that
// one call leaves is where the next one starts. The back end is a single instance shared by the
// tests, while each test gets a suite root of its own from m_Suite.
class FilerBackEndTest : public ::testing::Test {
protected:
    void SetUp() override { m_Filer.RootDirectory(this); }
    // The shared instance outlives the fixture, and a later test object may land on the same
    // address, so the folder kept for this one is dropped here.
    void TearDown() override { m_Filer.ForgetLink(this); }

    // Sizes the buffer from GetFileSize, then cuts it to the count that Read reports, so a short
    // read shows up as missing bytes and not as zeros at the end.
    Bytes ReadAll() {
        Bytes data(m_Filer.GetFileSize(this));
        std::uint32_t position = 0;
        if (!data.empty()) data.resize(m_Filer.Read(this, position, data.data(), static_cast<std::uint32_t>(data.size())));
        return data;
    }
    // The position is taken by value, so the advance that Write makes on its reference parameter
    // is lost here. Tests that check the advance call Write themselves.
    void WriteAt(std::uint32_t position, const std::string& text) {
        m_Filer.Write(this, position, reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<std::uint32_t>(text.size()));
    }

    testkit::ScopedSuite m_Suite;
    CFilerBackEnd& m_Filer = CFilerBackEnd::Instance();
};

// Order matters in the mapping: blanks are trimmed before the device names are checked, so " con "
// ends as "con_". Tabs and line ends are replaced instead of trimmed, and bytes outside ASCII are
// replaced one by one: the five bytes of the accented case give "__t__".
TEST(FilerNameTest, ConsoleNamesBecomeSafeFolderNames) {
    const struct {
        // A std::string built with an explicit length carries the NUL of the "cut" case; a plain C
        // string would end there before MapName saw it.
        std::string name;
        std::string folder;
    } cases[] = {
        {"Mix 1", "Mix 1"},
        {"a:b", "a_b"},
        {"con", "con_"},
        {"Aux", "Aux_"},
        {"COM3", "COM3_"},
        {"COM0", "COM0"},
        {"lpt9", "lpt9_"},
        {"COM10", "COM10"},
        {"tab\there", "tab_here"},
        {"\xC3\xA9t\xC3\xA9", "__t__"},
        {"a*b?c<d>e|f\"g", "a_b_c_d_e_f_g"},
        {std::string("cut\0off", 7), "cut"},
        {"  blanks  ", "blanks"},
        {"\tMix\r\n", "_Mix__"},  // never the folder of "Mix"
        {" con ", "con_"},
        {"a/../../b", "a_.._.._b"},
        {"Folder:x\\leaf:y", "Folder:x\\leaf_y"},  // only the last piece is mapped
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CFilerBackEnd::MapName(c.name), c.folder) << c.name;
}

// Nothing but the fixture's own setup has run at this point, so the folder must already be on disk
// without any entry having been made.
TEST_F(FilerBackEndTest, TheRootIsTheConsoleFolderOfTheSuiteRoot) {
    EXPECT_EQ(m_Filer.CurrentFolder(this), m_Suite.root() / "C" / "bravik" / "_Console_");
    EXPECT_TRUE(fs::is_directory(m_Suite.root() / "C" / "bravik" / "_Console_"));
}

TEST_F(FilerBackEndTest, FoldersAreEnteredCreatedAndLeftPerLink) {
    const fs::path root = CFilerBackEnd::RootFolder();
    m_Filer.ParentDirectory(this);
    EXPECT_EQ(m_Filer.CurrentFolder(this), root) << "the root has no parent";

    // Missing before and present afterwards: it is ChangeDirectory that makes the folder, with no
    // CreateEntry needed.
    EXPECT_FALSE(m_Filer.Exists(this, "Engineering"));
    m_Filer.ChangeDirectory(this, "Engineering");
    EXPECT_EQ(m_Filer.CurrentFolder(this), root / "Engineering");
    m_Filer.ChangeDirectory(this, "SCS");
    m_Filer.ParentDirectory(this);
    m_Filer.ParentDirectory(this);
    EXPECT_TRUE(m_Filer.Exists(this, "engineering")) << "an entry with neither data nor note exists";

    // Another link has a folder of its own, and finds the entry whatever its letter case.
    int other = 0;
    // The address of a local variable is enough for a second link, because the back end tells
    // links apart by pointer alone.
    m_Filer.RootDirectory(&other);
    m_Filer.ChangeDirectory(&other, "ENGINEERING");
    EXPECT_TRUE(m_Filer.Exists(&other, "scs"));
    EXPECT_EQ(m_Filer.CurrentFolder(this), root);
    m_Filer.ForgetLink(&other);
    EXPECT_EQ(m_Filer.CurrentFolder(&other), root) << "a link without a folder starts at the root";
    // The folder on disk keeps the case it was created with, although it was looked up as "scs"
    // above.
    EXPECT_EQ(fs::directory_iterator(root / "Engineering")->path().filename(), "SCS");
}

TEST_F(FilerBackEndTest, NamesNeverLeadOutsideTheRoot) {
    // This folder sits beside _Console_, so from "inside" the name "..\\..\\victim" would reach it
    // if the dots were followed.
    const fs::path outside = m_Suite.root() / "C" / "bravik" / "victim";
    fs::create_directories(outside / "keep");
    m_Filer.ChangeDirectory(this, "inside");
    // Besides climbing names, the list has rooted and drive paths, the current folder, a lone
    // separator and an empty middle piece.
    for (const char* name : {"..", "..\\victim", "..\\..\\victim", "a\\..\\..\\victim", "\\bravik\\victim",
                             "C:\\bravik\\victim", ".", "\\", "a\\\\b"}) {
        EXPECT_FALSE(m_Filer.Exists(this, name)) << name;
        // A refused name gives 0, the same as an entry that was not there, so the result alone
        // proves little; the checks after the loop show that nothing was touched.
        EXPECT_EQ(m_Filer.Delete(this, name), 0) << name;
        m_Filer.Rename(this, name, "moved");
        m_Filer.CreateEntry(this, name, "note");
        m_Filer.ChangeDirectory(this, name);
        EXPECT_EQ(m_Filer.CurrentFolder(this), CFilerBackEnd::RootFolder() / "inside") << name;
    }
    EXPECT_TRUE(fs::is_directory(outside / "keep"));
    EXPECT_FALSE(m_Filer.Exists(this, "moved"));
    // An empty folder shows that no call left part of its work behind, such as the leading "a" of
    // "a\\..\\..\\victim".
    EXPECT_EQ(std::distance(fs::directory_iterator(CFilerBackEnd::RootFolder() / "inside"), fs::directory_iterator{}), 0);
}

// Links below the root that lead out of it (planted there, or brought in by a copy) are dead ends:
// the console cannot enter, list, rename or delete through them, and one that stays inside is
// served as the folder it names.
TEST_F(FilerBackEndTest, AFolderLinkedOutOfTheRootIsNeverEntered) {
    const fs::path outside = m_Suite.root() / "C" / "bravik" / "victim";
    fs::create_directories(outside / "keep");
    const fs::path root = CFilerBackEnd::RootFolder();
    fs::create_directories(root / "Real");
    // Two links lead out of the root, one to a neighbouring folder and one to a system folder;
    // Alias below is the counterexample that stays inside and must keep working.
    fs::create_directory_symlink(outside, root / "Escape");
    fs::create_directory_symlink("/etc", root / "System");
    fs::create_directory_symlink(root / "Real", root / "Alias");
    // "escape" covers the lookup that ignores letter case, and the last two names pass through a
    // link on the way to a real folder behind it.
    for (const char* name : {"Escape", "escape", "System", "Escape\\keep", "System\\ssl"}) {
        EXPECT_FALSE(m_Filer.Exists(this, name)) << name;
        EXPECT_EQ(m_Filer.Delete(this, name), 0) << name;
        m_Filer.Rename(this, name, "moved");
        m_Filer.ChangeDirectory(this, name);
        EXPECT_EQ(m_Filer.CurrentFolder(this), root) << name;
    }
    EXPECT_TRUE(fs::is_directory(outside / "keep"));
    EXPECT_FALSE(fs::exists(root / "moved"));
    EXPECT_TRUE(m_Filer.Exists(this, "Alias"));
    m_Filer.ChangeDirectory(this, "Alias");
    // The current folder keeps the name of the link and is not resolved to Real.
    EXPECT_EQ(m_Filer.CurrentFolder(this), root / "Alias");
}

// A link planted in the root at an entry's data stream or note, or in place of the entry's folder
// after the console entered it, is never read or written through: the file outside stays as it
// was, and nothing is made beside it.
TEST_F(FilerBackEndTest, TheStreamAndNoteAreNeverReadOrWrittenThroughALink) {
    const fs::path outside = m_Suite.root() / "outside";
    fs::create_directories(outside);
    { std::ofstream(outside / "secret") << "secret"; }
    const fs::path root = CFilerBackEnd::RootFolder();
    fs::create_directories(root / "Noted");
    fs::create_symlink(outside / "secret", root / "Noted" / "note.txt");
    m_Filer.ChangeDirectory(this, "Planted");
    // Entering "Planted" has just created the folder, so the link now stands exactly where the
    // entry's stream would be.
    fs::create_symlink(outside / "secret", root / "Planted" / "data.bin");
    std::uint32_t position = 0;
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(m_Filer.GetFileSize(this), 0u);
    EXPECT_EQ(m_Filer.Read(this, position, buffer, 16), 0u);
    // Position 3 lies within the six bytes of the target, so a write that followed the link would
    // turn "secret" into "secXY".
    position = 3;
    EXPECT_EQ(m_Filer.Write(this, position, reinterpret_cast<const std::uint8_t*>("XY"), 2), 0u);
    m_Filer.ParentDirectory(this);
    // Each entry is a length byte and the name, then a length byte and the note. Both notes are
    // empty here, so each name is followed by a single 0.
    const Bytes listing{5, 'N', 'o', 't', 'e', 'd', 0, 7, 'P', 'l', 'a', 'n', 't', 'e', 'd', 0};
    EXPECT_EQ(m_Filer.ListEntries(this), listing) << "the linked note reads as none";

    m_Filer.ChangeDirectory(this, "Swapped");
    WriteAt(0, "inside");
    // The console link still stands in "Swapped" while the real folder moves away and a symbolic
    // link takes over its name. A check made on entering would not notice this, so each later call
    // has to look again.
    fs::rename(root / "Swapped", root / "Swapped-old");
    fs::create_directory_symlink(outside, root / "Swapped");
    position = 0;
    EXPECT_EQ(m_Filer.Write(this, position, reinterpret_cast<const std::uint8_t*>("XY"), 2), 0u);
    EXPECT_EQ(m_Filer.Read(this, position, buffer, 16), 0u);
    EXPECT_EQ(m_Filer.GetFileSize(this), 0u);
    position = 0;
    EXPECT_EQ(m_Filer.Write(this, position, nullptr, 0), 0u);  // a delete of the stream

    std::ifstream secret(outside / "secret", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside)) names.push_back(entry.path().filename().string());
    // One name in the folder means that neither a stream, a temporary file nor an attribute table
    // was made there.
    EXPECT_EQ(names, std::vector<std::string>{"secret"});
    // The real folder, under its new name, still holds what was written before the swap.
    std::ifstream kept(root / "Swapped-old" / "data.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "inside");
}

TEST_F(FilerBackEndTest, TheDataStreamIsWrittenAndReadAtPositions) {
    m_Filer.ChangeDirectory(this, "Mix");
    const struct {
        std::string before;
        std::uint32_t position;
        std::string data;
        std::string after;
    } cases[] = {
        {"", 0, "hello", "hello"},
        {std::string(100, 'x'), 0, "0123456789", "0123456789"},  // the stream is cut after the write
        {"abcdef", 2, "XY", "abXY"},
        {"abc", 50, "de", "abcde"},  // beyond the end: at the end
        {"abc", 3, "", "abc"},
    };
    // Each case starts in a new "Case" folder and deletes it at the end, so no stream carries
    // over. For "abcdef" with "XY" at 2, "ab" is kept, "XY" follows and the rest is dropped; for
    // "abc" at 50 the position falls back to 3.
    for (const auto& c : cases) {
        m_Filer.ChangeDirectory(this, "Case");
        WriteAt(0, c.before);
        std::uint32_t position = c.position;
        m_Filer.Write(this, position, reinterpret_cast<const std::uint8_t*>(c.data.data()),
                      static_cast<std::uint32_t>(c.data.size()));
        const Bytes got = ReadAll();
        EXPECT_EQ(std::string(got.begin(), got.end()), c.after) << c.before << " + " << c.data;
        EXPECT_EQ(m_Filer.GetFileSize(this), c.after.size());
        m_Filer.ParentDirectory(this);
        EXPECT_EQ(m_Filer.Delete(this, "Case"), 0);
    }

    WriteAt(0, "0123456789");
    // Read advances the position by what it delivered: 4 plus 3 gives 7, then a request for 16
    // finds three bytes left and ends at 10.
    std::uint32_t position = 4;
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(m_Filer.Read(this, position, buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "456");
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(m_Filer.Read(this, position, buffer, 16), 3u);
    EXPECT_EQ(position, 10u);
    EXPECT_EQ(m_Filer.Read(this, position, buffer, 16), 0u) << "at the end";
    EXPECT_EQ(position, 10u);

    // An empty write at 0 cuts the stream to nothing, which removes data.bin; size and read must
    // then treat the missing file as an empty stream.
    WriteAt(0, "");
    EXPECT_FALSE(fs::exists(m_Filer.CurrentFolder(this) / "data.bin")) << "an empty stream is no file";
    EXPECT_EQ(m_Filer.GetFileSize(this), 0u);
    position = 0;
    EXPECT_EQ(m_Filer.Read(this, position, buffer, 16), 0u);
}

// A write never touches the stream in place: the old file stays whole under another name (as a
// kill during the write would leave it) while the new one takes its place with the old mode.
TEST_F(FilerBackEndTest, AWriteReplacesTheStreamWholeAndKeepsItsMode) {
    m_Filer.ChangeDirectory(this, "Whole");
    WriteAt(0, "0123456789");
    const fs::path stream = m_Filer.CurrentFolder(this) / "data.bin";
    fs::permissions(stream, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path before = m_Suite.root() / "before.bin";
    // The hard link is a second name for the same file. A write in place would change before.bin
    // as well, while a replacement leaves it with the ten old bytes.
    fs::create_hard_link(stream, before);
    // Taken before the write, so that the bits of the replaced file can be compared with those of
    // the new one.
    const std::uint8_t bit = static_cast<std::uint8_t>(CFilerBackEnd::StoredBits(stream));

    // Writing two bytes at 4 keeps "0123", cuts the old tail and leaves the position at 6.
    std::uint32_t position = 4;
    m_Filer.Write(this, position, reinterpret_cast<const std::uint8_t*>("XY"), 2);
    EXPECT_EQ(position, 6u);
    const Bytes got = ReadAll();
    EXPECT_EQ(std::string(got.begin(), got.end()), "0123XY");
    std::ifstream old(before, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "0123456789") << "the old stream untouched";
    EXPECT_EQ(fs::status(stream).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(CFilerBackEnd::StoredBits(stream), bit) << "the stream's hidden and archive bits stay";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(m_Filer.CurrentFolder(this))) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".data.bin.")) << "no temporary file stays";
        ++files;
    }
    EXPECT_EQ(files, 2) << "data.bin and the attribute table";
}

TEST_F(FilerBackEndTest, TheListingHoldsTheSubFoldersWithTheirNotes) {
    // The entries are made out of order, yet the expected bytes below have them by name: Alpha,
    // beta, gamma.
    m_Filer.CreateEntry(this, "beta", "second note");
    m_Filer.CreateEntry(this, "Alpha", "first");
    m_Filer.ChangeDirectory(this, "gamma");  // no note
    m_Filer.ParentDirectory(this);
    std::ofstream(CFilerBackEnd::RootFolder() / "plain.txt") << "a plain file is no entry";
    // The new note is shorter than "second note", so leftovers of the old text would show in the
    // listing, where the length must be 3.
    m_Filer.CreateEntry(this, "beta", "new");  // replaces the note

    const Bytes expected = {5, 'A', 'l', 'p', 'h', 'a', 5, 'f', 'i', 'r', 's', 't', 4, 'b', 'e', 't',
                            'a', 3, 'n', 'e', 'w', 5, 'g', 'a', 'm', 'm', 'a', 0};
    EXPECT_EQ(m_Filer.ListEntries(this), expected);
    EXPECT_EQ(m_Filer.CurrentFolder(this), CFilerBackEnd::RootFolder()) << "CreateEntry comes back";
    EXPECT_EQ(CFilerBackEnd::StoredBits(CFilerBackEnd::RootFolder() / "beta" / "note.txt") & CFilerBackEnd::kFileHidden,
              CFilerBackEnd::kFileHidden);
}

TEST_F(FilerBackEndTest, AFullListingStopsBeforeItsLimit) {
    // 200 entries of a 200-byte name and a 40-byte note: far more than one listing holds.
    for (int i = 0; i < 200; ++i) {
        char prefix[16];
        // Three digits with leading zeros keep the names distinct and of equal length: 3 plus 197
        // is 200.
        std::snprintf(prefix, sizeof prefix, "%03d", i);
        m_Filer.CreateEntry(this, std::string(prefix) + std::string(197, 'n'), std::string(40, 'x'));
    }
    const Bytes listing = m_Filer.ListEntries(this);
    EXPECT_LE(listing.size(), CFilerBackEnd::kListingSize - 1);
    // Whole entries from the first on; what follows the last whole one is at most a name whose
    // note no longer fitted, listed with none.
    std::size_t at = 0;
    int entries = 0;
    // Walks the listing by its length bytes. The two assertions stop the test before a length is
    // read past the end, and ending exactly at the size shows that the last note is complete.
    while (at < listing.size()) {
        const std::size_t nameLength = listing[at];
        ASSERT_LE(at + 1 + nameLength, listing.size());
        at += 1 + nameLength;
        ASSERT_LT(at, listing.size());
        at += 1 + listing[at];
        ++entries;
    }
    EXPECT_EQ(at, listing.size());
    // One entry takes 1 + 200 + 1 + 40 = 242 bytes. The division holds while the remainder is too
    // small for a name with an empty note, 202 bytes, which the walk would count as one more
    // entry.
    EXPECT_EQ(entries, static_cast<int>((CFilerBackEnd::kListingSize - 1) / 242));
}

TEST_F(FilerBackEndTest, AttributesAndDatesAreThoseOfTheEntryFolder) {
    m_Filer.ChangeDirectory(this, "Entry");
    WriteAt(0, "data");
    EXPECT_EQ(m_Filer.GetAttributes(this), 0) << "data.bin's own bits do not count";
    // Two bits, 1 and 4, are kept. The value 0xFA has neither, so it must give 0 and also clear
    // the 1 set just before it.
    for (std::uint8_t bits : {std::uint8_t{5}, std::uint8_t{4}, std::uint8_t{1}, std::uint8_t{0xFA}}) {
        m_Filer.SetAttributes(this, bits);
        EXPECT_EQ(m_Filer.GetAttributes(this), bits & 5) << int{bits};
    }
    // Setting the folder's bits four times has left those of the stream as the write made them.
    EXPECT_EQ(CFilerBackEnd::StoredBits(m_Filer.CurrentFolder(this) / "data.bin"),
              CFilerBackEnd::kFileHidden | CFilerBackEnd::kFileArchive);

    // 2024-03-05 14:07:09 local time, a Tuesday.
    std::tm local{};
    // tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024; the -1 below lets
    // mktime work out daylight saving time.
    local.tm_year = 124, local.tm_mon = 2, local.tm_mday = 5, local.tm_hour = 14, local.tm_min = 7, local.tm_sec = 9;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    fs::last_write_time(m_Filer.CurrentFolder(this), std::chrono::file_clock::from_sys(when));
    // The stream gets a different, newer date, so a result taken from data.bin instead of the
    // folder would fail.
    fs::last_write_time(m_Filer.CurrentFolder(this) / "data.bin", fs::file_time_type::clock::now());
    CFilerBackEnd::FileDate date{};
    ASSERT_TRUE(m_Filer.GetFileTime(this, date));
    // The order is second, minute, hour, weekday, day, month and year: Tuesday is 2, March is 3
    // and 2024 is 24.
    EXPECT_EQ(date, (CFilerBackEnd::FileDate{9, 7, 14, 2, 5, 3, 24}));

    m_Filer.ParentDirectory(this);
    m_Filer.ChangeDirectory(this, "Gone");
    fs::remove(m_Filer.CurrentFolder(this));
    // A fill value that no valid second can have shows whether a failed call wrote to the date.
    date.fill(0xEE);
    EXPECT_FALSE(m_Filer.GetFileTime(this, date));
    EXPECT_EQ(date[0], 0xEE);
    EXPECT_EQ(m_Filer.GetAttributes(this), 0);
}

TEST_F(FilerBackEndTest, AFolderSwappedForALinkGivesNoAttributesDateListingOrDisk) {
    // Outside the root: a folder with bits of its own, an entry with a note, and an old date.
    const fs::path outside = m_Suite.root() / "outside";
    fs::create_directories(outside / "Hidden");
    { std::ofstream(outside / std::string(CFilerBackEnd::kAttributeFile)) << ".\t1\n"; }
    { std::ofstream(outside / "Hidden" / "note.txt") << "private"; }
    fs::last_write_time(outside, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    const auto attributesOutside = [&] {
        std::ifstream in(outside / std::string(CFilerBackEnd::kAttributeFile), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    const fs::path root = CFilerBackEnd::RootFolder();
    m_Filer.ChangeDirectory(this, "Entry");
    fs::rename(root / "Entry", root / "Entry-old");
    fs::create_directory_symlink(outside, root / "Entry");

    EXPECT_EQ(m_Filer.GetAttributes(this), 0);
    m_Filer.SetAttributes(this, 4);
    EXPECT_EQ(attributesOutside(), ".\t1\n") << "the bits outside stay as they were";
    EXPECT_TRUE(m_Filer.ListEntries(this).empty());
    CFilerBackEnd::FileDate date;
    date.fill(0xEE);
    EXPECT_FALSE(m_Filer.GetFileTime(this, date));
    EXPECT_EQ(date[0], 0xEE);
    // Starting from 1 proves that the zeros are written by the call and are not left over.
    std::uint32_t used = 1, free = 1, total = 1;
    m_Filer.QueryDiskSpace(this, used, free, total);
    EXPECT_EQ(std::tie(used, free, total), std::make_tuple(0u, 0u, 0u));

    // A link below the entry, where a sub-folder would be, is no entry of the listing either.
    m_Filer.RootDirectory(this);
    // The target has a note, so following this link would put both a name and the text "private"
    // into the listing.
    fs::create_directory_symlink(outside / "Hidden", root / "Entry-old" / "Planted");
    m_Filer.ChangeDirectory(this, "Entry-old");
    EXPECT_TRUE(m_Filer.ListEntries(this).empty());
}

TEST_F(FilerBackEndTest, DeleteRemovesTheEntryTreeAndRenameMovesIt) {
    m_Filer.ChangeDirectory(this, "Show");
    WriteAt(0, "data");
    m_Filer.CreateEntry(this, "Cue 1", "note");
    m_Filer.ParentDirectory(this);

    // The old name is found whatever its letter case, while the new one is stored as given.
    m_Filer.Rename(this, "show", "Show 2");
    EXPECT_FALSE(m_Filer.Exists(this, "Show"));
    EXPECT_TRUE(m_Filer.Exists(this, "Show 2"));
    m_Filer.ChangeDirectory(this, "Other");
    m_Filer.ParentDirectory(this);
    // "other" differs from the existing "Other" in case alone and still counts as taken. The next
    // rename also differs only in case, but from the entry itself, so it goes through.
    m_Filer.Rename(this, "Show 2", "other");
    EXPECT_TRUE(m_Filer.Exists(this, "Show 2")) << "never renamed over another entry";
    m_Filer.Rename(this, "Show 2", "SHOW 2");
    EXPECT_TRUE(fs::is_directory(CFilerBackEnd::RootFolder() / "SHOW 2")) << "a change of case is kept";

    EXPECT_EQ(m_Filer.Delete(this, "show 2"), 0);
    EXPECT_FALSE(m_Filer.Exists(this, "Show 2"));
    EXPECT_EQ(m_Filer.Delete(this, "never made"), 0);

    // A read-only folder stays, with its own bits; what is not read-only around it goes.
    m_Filer.ChangeDirectory(this, "Locked");
    // Inner lies within Locked and is the one folder made read-only; Locked and Loose are not, so
    // the delete below has both kinds to deal with.
    m_Filer.ChangeDirectory(this, "Inner");
    m_Filer.SetAttributes(this, CFilerBackEnd::kReadOnlyBit);
    WriteAt(0, "inner data");
    m_Filer.ParentDirectory(this);
    m_Filer.CreateEntry(this, "Loose", "x");
    m_Filer.ParentDirectory(this);
    // The delete is partial: it reports the refusal, yet Loose is gone afterwards, while Locked
    // stays because it still holds Inner.
    EXPECT_EQ(m_Filer.Delete(this, "Locked"), CFilerBackEnd::kErrorAccessDenied);
    EXPECT_TRUE(m_Filer.Exists(this, "Locked\\Inner"));
    EXPECT_FALSE(m_Filer.Exists(this, "Locked\\Loose"));
}

// The figures depend on the machine running the test, so just their relations are checked: free
// space within the total, and used space as the difference.
TEST_F(FilerBackEndTest, DiskSpaceIsThatOfTheRootsDisk) {
    std::uint32_t used = 1, free = 1, total = 1;
    m_Filer.QueryDiskSpace(this, used, free, total);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_EQ(used, total - free);
}

}  // namespace
}  // namespace korvane
