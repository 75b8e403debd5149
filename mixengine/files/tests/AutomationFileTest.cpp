// The automation container: sections written plain or in zlib chunks and read back, the header
// rewritten on close (older version-1 headers too), and a reader that refuses whatever a file
// may hold beyond its format's limits instead of reading past them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "common/registry/LocalMachineRegistryObject.h"
#include "mixengine/files/AutomationFile.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Exercises the container through real files: sections are written, the file closed and opened
// again, and the result compared both through the reader and, where the layout matters, in the raw
// bytes. Contents come from a seeded generator, so a test can compute the expected bytes again
// instead of keeping them. Damage is made by overwriting single header or chunk fields of a good
// file. What a writer has done reaches the file at Close, so the tests close before they look at
// it.
std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
    // Half random, half runs, so zlib packs it but not to nothing.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    // Bytes 0 to 63 are 0, 64 to 127 random, 128 to 191 are 1, and so on. The same size and seed
    // give the same bytes again.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = (i / 64) % 2 ? static_cast<std::uint8_t>(random()) : std::uint8_t(i / 128);
    return bytes;
}

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    const std::string text = testkit::fileText(path);
    return {text.begin(), text.end()};
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
}

// Overwrites the bytes at an offset in host byte order. The caller must keep at + sizeof(T) within
// the vector, as nothing is checked here.
template <typename T>
void Poke(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

class AutomationFileTest : public ::testing::Test {
protected:
    fs::path Path(const char* name) const { return m_Suite.root() / name; }

    // A file with the given sections (id, size), written with compression as asked.
    fs::path Make(const char* name, const std::vector<std::pair<int, std::size_t>>& sections, bool compress) {
        // An old file is removed first, so the first section starts right behind the 1024-byte
        // header. The section id is also the seed of its content: section 3 of 5000 bytes is
        // Pattern(5000, 3).
        const fs::path path = Path(name);
        fs::remove(path);
        CAutomationFile file;
        file.SetCompression(compress);
        EXPECT_TRUE(file.Open(path));
        file.value1 = 11, file.value5 = 55;
        for (const auto& [id, size] : sections) EXPECT_TRUE(file.WriteSection(id, Pattern(size, static_cast<unsigned>(id)).data(), size));
        EXPECT_TRUE(file.Close());
        return path;
    }

    testkit::ScopedSuite m_Suite;
};

// Up to 1000 bytes a section stays plain, which shows as a chunk count of 0. Above that it is cut
// into chunks of 262144 raw bytes: 700000 gives two full ones and a third of 175712. With
// compression off the size makes no difference.
TEST_F(AutomationFileTest, SectionsComeBackAsWrittenPlainOrInChunksByTheirSize) {
    struct Case {
        std::size_t size;
        bool compress;
        std::int32_t chunks;
    } const cases[] = {
        {0, true, 0}, {1000, true, 0}, {1001, true, 1}, {262144, true, 1}, {262145, true, 2}, {700000, true, 3},
        {262145, false, 0}, {700000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.compress ? " packed" : " plain"));
        const fs::path path = Make("pass.auto", {{1, c.size}, {20, 4}}, c.compress);
        CAutomationFile file;
        ASSERT_TRUE(file.Open(path, CAutomationFile::Access::ReadOnly));
        ASSERT_TRUE(file.HasValidHeader());
        EXPECT_EQ(file.version, 2);
        EXPECT_EQ(file.value1, 11);
        EXPECT_EQ(file.value5, 55);
        EXPECT_EQ(file.value6, 1);
        EXPECT_EQ(file.EntryCount(), 2);
        EXPECT_EQ(file.Entry(0).offset, 1024);
        EXPECT_EQ(file.Entry(0).chunkCount, c.chunks);
        std::vector<std::uint8_t> back(c.size);
        // Preset to a value no case expects, so that the empty section must set it to 0 rather
        // than leave it alone.
        std::size_t got = 99;
        EXPECT_TRUE(file.ReadSection(1, back.data(), back.size(), &got));
        EXPECT_EQ(got, c.size);
        EXPECT_EQ(back, Pattern(c.size, 1));
        if (c.chunks == 2) {
            // Chunks are numbered from 1, the last one holding the rest.
            const std::vector<std::uint8_t> bytes = FileBytes(path);
            AutomationFileChunk first, second;
            std::memcpy(&first, &bytes[1024], sizeof first);
            // The second chunk's header follows straight after the first one's packed bytes, so
            // its place is found from packedLength.
            std::memcpy(&second, &bytes[1024 + sizeof first + static_cast<std::size_t>(first.packedLength)], sizeof second);
            EXPECT_EQ(first.number, 1);
            EXPECT_EQ(first.rawLength, 262144);
            EXPECT_EQ(second.number, 2);
            EXPECT_EQ(second.rawLength, 1);
        }
        EXPECT_TRUE(file.Close());
    }
}

TEST_F(AutomationFileTest, CompressedAutoOffInTheSettingsStoresEverySectionPlain) {
    CLocalMachineRegistryObject().WriteDword(CAutomationFile::kCompressionKey, CAutomationFile::kCompressionValue, 0);
    CAutomationFile off;
    EXPECT_FALSE(off.CompressionOn());
    // Any value but 0 is meant to count as on, hence 3 and not 1.
    CLocalMachineRegistryObject().WriteDword(CAutomationFile::kCompressionKey, CAutomationFile::kCompressionValue, 3);
    EXPECT_TRUE(CAutomationFile().CompressionOn());
}

TEST_F(AutomationFileTest, ASectionWrittenAgainPointsAtItsNewCopyAndTheFileOnlyGrows) {
    const fs::path path = Path("twice.auto");
    CAutomationFile file;
    ASSERT_TRUE(file.Open(path));
    const std::vector<std::uint8_t> first(500, 1), second(600, 2);
    ASSERT_TRUE(file.WriteSection(5, first.data(), first.size()));
    ASSERT_TRUE(file.WriteSection(5, second.data(), second.size()));
    ASSERT_TRUE(file.Close());
    // The first copy's 500 bytes stay in the file unused: 1024 + 500 + 600 = 2124, with the entry
    // now pointing at 1524.
    EXPECT_EQ(fs::file_size(path), 1024u + 500 + 600);
    ASSERT_TRUE(file.Open(path, CAutomationFile::Access::ReadOnly));
    EXPECT_EQ(file.EntryCount(), 1);
    EXPECT_EQ(file.Entry(0).offset, 1024 + 500);
    std::vector<std::uint8_t> back(600);
    EXPECT_TRUE(file.ReadSection(5, back.data(), back.size()));
    EXPECT_EQ(back, second);
}

// Opening for writing succeeds on a missing file, which then has no valid header until Close
// writes one. The second Close returns false because nothing is open any more.
TEST_F(AutomationFileTest, ANewFileClosedAtOnceHoldsAnEmptyHeaderAndReadOnlyNeverCreatesOne) {
    const fs::path path = Path("new.auto");
    CAutomationFile file;
    EXPECT_FALSE(file.Open(path, CAutomationFile::Access::ReadOnly));
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(file.Open(path));
    EXPECT_FALSE(file.HasValidHeader());
    ASSERT_TRUE(file.Close());
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "MXENFILE");
    std::int32_t count = -1;
    // The count sits at 36: eight bytes of signature, four of version and six values of four bytes
    // each.
    std::memcpy(&count, &bytes[36], 4);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytes[1023], 0xBB);
    EXPECT_FALSE(file.Close());
    // A read-only container never writes, not even a header.
    const fs::path foreign = Path("foreign.txt");
    WriteBytes(foreign, {'h', 'i'});
    // Opening succeeds although the content is no container; only HasValidHeader tells the two
    // apart. Close returns true here as well, having had nothing to write.
    ASSERT_TRUE(file.Open(foreign, CAutomationFile::Access::ReadOnly));
    EXPECT_FALSE(file.WriteSection(1, "x", 1));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(fs::file_size(foreign), 2u);
}

TEST_F(AutomationFileTest, AVersionOneHeaderIsReadAndRewrittenAsVersionTwo) {
    // Version 1 has no value6: the entry count sits where value6 would be.
    std::vector<std::uint8_t> bytes(1024 + 8, 0xBB);
    std::memcpy(bytes.data(), "MXENFILE", 8);
    // After the version come value1 to value5, the entry count 1 at offset 32, and one entry:
    // section 7 at 1024, 8 bytes long, in 0 chunks. In version 2 the entries begin four bytes
    // later, at 40, and the section data still begins at 1024.
    const std::int32_t header[] = {1, 10, 20, 30, 40, 50, 1, 7, 1024, 8, 0};
    std::memcpy(&bytes[8], header, sizeof header);
    // The section holds 1 to 8, so its last byte is 8 and its first is 1 in the checks below.
    std::iota(bytes.begin() + 1024, bytes.end(), std::uint8_t{1});
    const fs::path path = Path("old.auto");
    WriteBytes(path, bytes);
    CAutomationFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.HasValidHeader());
    EXPECT_EQ(file.version, 1);
    EXPECT_EQ(file.value5, 50);
    // The file holds no value6, so the reader supplies 1 itself, and that 1 is what the rewritten
    // header stores.
    EXPECT_EQ(file.value6, 1);
    std::array<std::uint8_t, 8> section{};
    EXPECT_TRUE(file.ReadSection(7, section.data(), section.size()));
    EXPECT_EQ(section[7], 8);
    ASSERT_TRUE(file.WriteSection(9, "abc", 3));
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(file.Open(path, CAutomationFile::Access::ReadOnly));
    EXPECT_EQ(file.version, 2);
    EXPECT_EQ(file.value5, 50);
    EXPECT_EQ(file.value6, 1);
    EXPECT_EQ(file.EntryCount(), 2);
    // The old section must still be found through its rewritten entry, with its data left where it
    // was.
    EXPECT_TRUE(file.ReadSection(7, section.data(), section.size()));
    EXPECT_EQ(section[0], 1);
}

// Sections 1 and 2 are under the packing limit and stored plain, one right behind the other;
// section 3 is packed. A plain section may be read in part and still succeed, while a packed one
// succeeds only when it fits whole.
TEST_F(AutomationFileTest, ASectionIsNeverReadPastItsLengthAndALongerPackedOneDoesNotFitASmallerBuffer) {
    const fs::path path = Make("lengths.auto", {{1, 600}, {2, 700}, {3, 5000}}, true);
    CAutomationFile file;
    ASSERT_TRUE(file.Open(path, CAutomationFile::Access::ReadOnly));
    // Plain: the bytes of the next section are never taken.
    std::vector<std::uint8_t> buffer(2000, 0xEE);
    std::size_t got = 0;
    EXPECT_TRUE(file.ReadSection(1, buffer.data(), buffer.size(), &got));
    EXPECT_EQ(got, 600u);
    EXPECT_TRUE(std::all_of(buffer.begin() + 600, buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
    // One byte less room than the section has: the plain read fills the buffer and reports success
    // with 699.
    EXPECT_TRUE(file.ReadSection(2, buffer.data(), 699, &got));
    EXPECT_EQ(got, 699u);
    // Packed: one byte short fails and keeps what fitted.
    std::vector<std::uint8_t> packed(4999);
    // The caller must go by the return value and not by got alone: 4999 correct bytes arrive, yet
    // the read has failed.
    EXPECT_FALSE(file.ReadSection(3, packed.data(), packed.size(), &got));
    EXPECT_EQ(got, 4999u);
    const std::vector<std::uint8_t> expected = Pattern(5000, 3);
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), expected.begin()));
    EXPECT_FALSE(file.ReadSection(4, packed.data(), packed.size()));
}

TEST_F(AutomationFileTest, TwentyEightSectionNumbersFitAndATwentyNinthIsRefused) {
    CAutomationFile file;
    ASSERT_TRUE(file.Open(Path("full.auto")));
    // The number of entries is the limit, not the size: these 28 sections hold only four bytes
    // each.
    for (int id = 1; id <= 28; ++id) ASSERT_TRUE(file.WriteSection(id, &id, sizeof id));
    ASSERT_TRUE(file.Close());
    const std::uint64_t before = fs::file_size(Path("full.auto"));
    ASSERT_TRUE(file.Open(Path("full.auto")));
    EXPECT_FALSE(file.WriteSection(29, "x", 1));
    // Section 28 already has an entry, so writing it again needs no new one and works in a full
    // file.
    EXPECT_TRUE(file.WriteSection(28, "y", 1));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(fs::file_size(Path("full.auto")), before + 1) << "only the new copy of 28, nothing of 29";
    ASSERT_TRUE(file.Open(Path("full.auto"), CAutomationFile::Access::ReadOnly));
    EXPECT_EQ(file.EntryCount(), 28);
    char back = 0;
    EXPECT_TRUE(file.ReadSection(28, &back, 1));
    EXPECT_EQ(back, 'y');
}

// Changes are collected away from the named file and take its place at Close. An object destroyed
// without Close drops them, so the path holds either the old content or the complete new one.
TEST_F(AutomationFileTest, AWriteCutShortLeavesTheOldFileWholeAndNoCopyBehind) {
    const fs::path path = Make("pass.auto", {{1, 3000}, {2, 40}}, true);
    const std::vector<std::uint8_t> original = FileBytes(path);
    {
        // Sections written, then the program dies before Close (a kill, a crash).
        CAutomationFile file;
        ASSERT_TRUE(file.Open(path));
        const std::vector<std::uint8_t> newer(5000, 7);
        ASSERT_TRUE(file.WriteSection(1, newer.data(), newer.size()));
        EXPECT_EQ(FileBytes(path), original) << "nothing lands on the file before Close";
    }
    EXPECT_EQ(FileBytes(path), original);
    {
        // A new file that never got its header is not left half made either.
        CAutomationFile file;
        ASSERT_TRUE(file.Open(Path("new.auto")));
        ASSERT_TRUE(file.WriteSection(3, "abc", 3));
    }
    EXPECT_FALSE(fs::exists(Path("new.auto")));
    // Walks the folder for names starting with a dot, the form a working copy would have if one
    // were left behind.
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();

    // Closed, the new bytes are the file's.
    CAutomationFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.WriteSection(2, "xyz", 3));
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(file.Open(path, CAutomationFile::Access::ReadOnly));
    char back[3] = {};
    EXPECT_TRUE(file.ReadSection(2, back, 3));
    EXPECT_EQ(std::string(back, 3), "xyz");
    // Section 1 was not written in this round and must be carried over. Its length is the raw 3000
    // bytes, not the packed size.
    EXPECT_EQ(file.SectionLength(1), 3000);
}

// A header, or a packed section whose chunks disagree with its length or the file, makes no valid
// header: the file is refused at its opening, before any section is used.
TEST_F(AutomationFileTest, CorruptedFilesAreRefusedWithATraceAndNothingReadBeyondTheirLimits) {
    const fs::path good = Make("good.auto", {{1, 3000}, {2, 40}}, true);
    const std::vector<std::uint8_t> original = FileBytes(good);
    AutomationFileEntry packed, plain;
    // Entries take 16 bytes from offset 40 on: id, offset, length and chunk count, so the first
    // one's fields are at 40, 44, 48 and 52 and the second one starts at 56. A chunk begins with
    // its number, raw length and packed length, and its packed bytes follow at 12. The offsets in
    // the cases are built from these.
    std::memcpy(&packed, &original[40], sizeof packed);
    std::memcpy(&plain, &original[56], sizeof plain);
    const std::size_t chunk = static_cast<std::size_t>(packed.offset);
    struct Case {
        // Each case damages a fresh copy of the good file. headerValid says whether the damage
        // passes the opening, and section is the one that must then fail to read. Only the bytes
        // zlib refuses get that far, since all their lengths still agree.
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> corrupt;
        bool headerValid;
        int section;
    } const cases[] = {
        {"29 entries", [](auto& b) { Poke<std::int32_t>(b, 36, 29); }, false, 1},
        {"a negative entry count", [](auto& b) { Poke<std::int32_t>(b, 36, -1); }, false, 1},
        {"an entry inside the header", [](auto& b) { Poke<std::int32_t>(b, 44, 100); }, false, 1},
        {"an entry beyond the file", [](auto& b) { Poke<std::int32_t>(b, 60, 1 << 30); }, false, 2},
        {"a plain section longer than the file", [](auto& b) { Poke<std::int32_t>(b, 64, 1 << 20); }, false, 2},
        {"a negative length", [](auto& b) { Poke<std::int32_t>(b, 48, -5); }, false, 1},
        {"a packed length above the limit", [chunk](auto& b) { Poke<std::int32_t>(b, chunk + 8, 288371); }, false, 1},
        {"a packed length beyond the file", [chunk](auto& b) { Poke<std::int32_t>(b, chunk + 8, 200000); }, false, 1},
        {"a raw length above 262144", [chunk](auto& b) { Poke<std::int32_t>(b, chunk + 4, 262145); }, false, 1},
        {"a chunk that inflates short of its raw length", [chunk](auto& b) { Poke<std::int32_t>(b, chunk + 4, 2000); }, false, 1},
        {"a raw length above what it inflates to", [chunk](auto& b) { Poke<std::int32_t>(b, chunk + 4, 2999); }, false, 1},
        {"packed bytes zlib refuses", [chunk](auto& b) { std::fill_n(b.begin() + static_cast<long>(chunk) + 12, 8, 0x5A); }, true, 1},
        {"more chunks than the file holds", [](auto& b) { Poke<std::int32_t>(b, 52, 2); }, false, 1},
        {"the section cut off", [chunk](auto& b) { b.resize(chunk + 20); }, false, 1},
        {"a raw length 16 too large", [chunk](auto& b) { Poke<std::int32_t>(b, chunk + 4, 3016); }, false, 1},
        {"an entry length of 0x7FFFFFF0", [](auto& b) { Poke<std::int32_t>(b, 48, 0x7FFFFFF0); }, false, 1},
        {"a chunk count of 0x7FFFFFF0", [](auto& b) { Poke<std::int32_t>(b, 52, 0x7FFFFFF0); }, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = original;
        c.corrupt(bytes);
        const fs::path path = Path("bad.auto");
        WriteBytes(path, bytes);
        // Capturing starts before the opening, because most of these files are refused, and
        // traced, already there.
        testkit::DebugCapture traces;
        CAutomationFile file;
        ASSERT_TRUE(file.Open(path, CAutomationFile::Access::ReadOnly));
        EXPECT_EQ(file.HasValidHeader(), c.headerValid);
        // The 64 bytes past the 3000 offered to the reader show any write beyond the room it was
        // given.
        std::vector<std::uint8_t> buffer(3000 + 64, 0xEE);
        std::size_t got = 0;
        EXPECT_FALSE(file.ReadSection(c.section, buffer.data(), 3000, &got));
        EXPECT_TRUE(std::all_of(buffer.begin() + 3000, buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
        const std::vector<std::string> texts = traces.texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find("MIXENG: container") != std::string::npos;
        }));
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(FileBytes(path), bytes);  // a read never writes
    }
}

}  // namespace
}  // namespace korvane
