// Whole-file writes through a temporary file, and damaged files set aside under names of their own.

#include <gtest/gtest.h>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "platform/system/DamagedFile.h"
#include "platform/system/FileReplacement.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

// Reads the file's bytes unchanged, in binary mode. A file that cannot be opened also reads as an
// empty string, so a comparison with nonempty text checks its existence too.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts the direct entries of the folder, names with a leading dot included, so a forgotten
// temporary file raises the number. A missing folder throws.
int EntriesIn(const fs::path& folder) {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FileReplacementTest, TheFileIsReplacedWholeOrLeftAsItWas) {
    testkit::ScopedSuite suite;
    // SuiteRoot::path() gives this suite's folder only once the ScopedSuite above exists, so the
    // order of these two lines matters.
    const fs::path folder = SuiteRoot::path() / "files";
    fs::create_directories(folder);
    const fs::path file = folder / "table.txt";
    { std::ofstream(file) << "old"; }
    // The result is true when there was an error, so EXPECT_FALSE stands for a write that
    // succeeded.
    EXPECT_FALSE(FileReplacement::write(file, std::string_view("new contents"), 0600));
    EXPECT_EQ(Contents(file), "new contents");
    // The old file got its mode from the stream and the umask; the new one must have exactly the
    // mode asked for, 0600, which is read and write for the owner.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(EntriesIn(folder), 1) << "no temporary file stays";

    // A folder in the way, or no folder at all: an error, and nothing changes.
    const fs::path blocked = folder / "blocked";
    // The inner folder makes "blocked" nonempty, so its loss would show if the write cleared the
    // way for itself.
    fs::create_directories(blocked / "inside");
    EXPECT_TRUE(FileReplacement::write(blocked, std::string_view("x")));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_TRUE(FileReplacement::write(folder / "missing" / "f", std::string_view("x")));
    // The two entries are table.txt and blocked. A temporary file left by the failed write, or a
    // "missing" folder made on the way, would make it three.
    EXPECT_EQ(EntriesIn(folder), 2);
}

// Written in an open folder, the file lands in that folder even when its path has been given to a
// link meanwhile; a name that is no single name is refused.
TEST(FileReplacementTest, AWriteInAnOpenFolderStaysInItWhenThePathIsSwapped) {
    testkit::ScopedSuite suite;
    const fs::path folder = SuiteRoot::path() / "C" / "files";
    const fs::path outside = SuiteRoot::path() / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    // The descriptor is taken before the rename and stands for the folder itself, not for its
    // path, so it still leads to "kept" once the path has become a link to "outside".
    const UniqueFd open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(open.valid());
    fs::rename(folder, folder.parent_path() / "kept");
    fs::create_directory_symlink(outside, folder);
    const std::string_view text = "contents";
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_FALSE(FileReplacement::write(open, "table.txt", bytes, 0640));
    EXPECT_EQ(Contents(folder.parent_path() / "kept" / "table.txt"), "contents");
    EXPECT_EQ(fs::status(folder.parent_path() / "kept" / "table.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A write that looked the path up again would follow the link and leave its file here.
    EXPECT_EQ(EntriesIn(outside), 0);
    EXPECT_EQ(EntriesIn(folder.parent_path() / "kept"), 1) << "no temporary file stays";
    // The empty name, the two dot names and a name with a slash would each lead to something other
    // than a file directly in the open folder.
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_EQ(FileReplacement::write(open, bad, bytes), std::errc::invalid_argument) << bad;
}

TEST(FileReplacementTest, LeftoversOfWritesCutShortAreRemovedAndNothingElse) {
    testkit::ScopedSuite suite;
    const fs::path folder = SuiteRoot::path() / "store";
    fs::create_directories(folder / "inner" / "deeper");
    // A leftover's name is a dot, the file's name, another dot and six letters or digits. Two lie
    // in the folder itself and one in each of the two folders below it.
    const char* leftovers[] = {".table.txt.a1B2c3", ".data.bin.XXXXXX", "inner/.note.txt.Zz0099",
                               "inner/deeper/.undo17.bin.q9Q9q9"};
    // Near misses of that pattern: ".hidden" ends in six letters but has one dot only, "..abcdef"
    // has no name between its dots, and the others have five or seven characters at the end, a "-"
    // among the six, or no leading dot.
    const char* kept[] = {"table.txt", ".hidden", ".table.txt.a1B2c", ".table.txt.a1B2c3d", "..abcdef",
                          ".table.txt.a1B-c3", "inner/data.bin", "inner/deeper/undo17.bin"};
    for (const char* name : leftovers) std::ofstream(folder / name) << "cut short";
    for (const char* name : kept) std::ofstream(folder / name) << "kept";
    fs::create_directory(folder / ".dir.abcdef");  // a folder of that name is not a leftover

    // Only the folder itself, then the folders below it too.
    EXPECT_EQ(FileReplacement::removeLeftovers(folder, false), 2);
    EXPECT_TRUE(fs::exists(folder / "inner" / ".note.txt.Zz0099"));
    // The first call took two of the four leftovers, so the two in the inner folders remain for
    // this one.
    EXPECT_EQ(FileReplacement::removeLeftovers(folder, true), 2);
    for (const char* name : leftovers) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const char* name : kept) EXPECT_EQ(Contents(folder / name), "kept") << name;
    EXPECT_TRUE(fs::is_directory(folder / ".dir.abcdef"));
    // A folder that does not exist counts as one without leftovers, not as an error.
    EXPECT_EQ(FileReplacement::removeLeftovers(folder / "missing", true), 0);
}

// In a folder other programs write too, only one file's own leftovers go.
TEST(FileReplacementTest, TheLeftoversOfOneFileGoAndNoOtherFilesTemporaryFiles) {
    testkit::ScopedSuite suite;
    const fs::path folder = SuiteRoot::path() / "shared";
    fs::create_directories(folder / "sub");
    const fs::path file = folder / "cal.dat";
    const char* leftovers[] = {".cal.dat.a1B2c3", ".cal.dat.ZZZZZZ"};
    // The names with five and seven characters at the end fail the pattern. The others fit it for
    // another file: ".cal.dat.x.a1B2c3" belongs to cal.dat.x, so matching the start of the name
    // alone would not do. The one in "sub" shows that folders below are not entered.
    const char* kept[] = {"cal.dat",           ".other.dat.a1B2c3", ".cal.dat.a1B2c",     ".cal.dat.a1B2c3d",
                          ".xcal.dat.a1B2c3",  ".cal.dat.x.a1B2c3", "sub/.cal.dat.a1B2c3"};
    for (const char* name : leftovers) std::ofstream(folder / name) << "cut short";
    for (const char* name : kept) std::ofstream(folder / name) << "kept";
    fs::create_directory(folder / ".cal.dat.abcdef");

    // The argument is the path of the file, not of its folder; its leftovers are looked for beside
    // it, and the file itself stays.
    EXPECT_EQ(FileReplacement::removeLeftoversOf(file), 2);
    for (const char* name : leftovers) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const char* name : kept) EXPECT_EQ(Contents(folder / name), "kept") << name;
    EXPECT_TRUE(fs::is_directory(folder / ".cal.dat.abcdef"));
    EXPECT_EQ(FileReplacement::removeLeftoversOf(folder / "missing" / "cal.dat"), 0);
}
TEST(DamagedFileTest, EachDamagedCopyKeepsANameOfItsOwn) {
    testkit::ScopedSuite suite;
    const fs::path folder = SuiteRoot::path() / "damaged";
    fs::create_directories(folder);
    const fs::path file = folder / "settings.db";
    std::vector<fs::path> kept;
    // Each round writes settings.db anew, because setting it aside moves it away, and each must
    // get a new name although the file's own name is the same.
    for (const char* contents : {"first", "second", "third"}) {
        { std::ofstream(file) << contents; }
        std::error_code error;
        const auto aside = DamagedFile::setAside(file, error);
        // An assertion that ends the test, since the lines below dereference the result.
        ASSERT_TRUE(aside) << error.message();
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(aside->filename().string().starts_with("settings.db.damaged-")) << *aside;
        EXPECT_EQ(Contents(*aside), contents);
        kept.push_back(*aside);
    }
    // Read again after the last round: had a later copy taken an earlier one's name, the earlier
    // path would now give the later contents.
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(Contents(kept[i]), std::string(i == 0 ? "first" : i == 1 ? "second" : "third"));
    std::error_code error;
    // With no file to set aside the result is empty, and the reason comes back through the error
    // argument.
    EXPECT_FALSE(DamagedFile::setAside(folder / "none", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace korvane::platform
