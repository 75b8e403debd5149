// The update check's readings of what the server sends: release order, the digest file, the
// version line and the notes, and the MD5 digest the downloads are compared with.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/fixtures/ScopedSuite.h"
#include "updater/check/CompareVersions.h"
#include "updater/check/ComputeFileMd5.h"
#include "updater/check/ReleaseManifest.h"
#include "updater/check/ReleaseText.h"
#include "updater/check/UpdateVersionFile.h"

namespace korvane {
namespace {

// Feeds literal texts and small files to the code that judges a release, and compares what comes
// back with fixed values. The readings differ in how they tell of bad input: CompareVersions
// returns a code, SplitRelease and ComputeFileMd5 leave the caller's string as it was,
// UpdateVersionFile gives an empty digest, and ReleaseText::Notes and ReleaseManifest::Parse give
// no value. The tests share no state; those that need files write them into a ScopedSuite of their
// own.
struct VersionCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(CompareVersionsTest, OrdersReleasesAndRefusesMalformedOnes) {
    // 1, 0 and -1 give the order; -21 means the first release is malformed and -22 the second.
    // Parts compare as numbers, so 3.5.9 is older than 3.5.51, and a part left out counts as zero,
    // so 3.5 equals 3.5.0. One to four parts of digits are accepted; an empty part, a sign, a
    // letter or a trailing space makes the release malformed.
    const VersionCase cases[] = {
        {"3.6.52", "3.5.51", 1},
        {"3.5.51", "3.5.51", 0},
        {"3.5.9", "3.5.51", -1},
        {"3.6.52a", "3.5.51", -21},
        {"3.6", "3.5.51", 1},
        {"3.5", "3.5.0", 0},
        {"3.6.52 ", "3.5.51", -21},
        {"3.6.beta", "3.5.51", -21},
        {"", "3.5.51", -21},
        {"3.5.51", "", -22},
        {"1.2.3.4", "1.2.3.3", 1},
        {"1.2.3.4.5", "1.2.3.4", -21},
        {"3..51", "3.5.51", -21},
        {"3.5.", "3.5.51", -21},
        {"-3.5", "3.5.51", -21},
        // Nine digits fit a part; a tenth would overflow the slot of a 32-bit reading.
        {"999999999.0", "3.5.51", 1},
        {"4294967296.0", "3.5.51", -21},
        {"99999999999999999999.1", "3.5.51", -21},
        {"3.5.51", "3.5.x", -22},
    };
    for (const VersionCase& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(CompareVersionsTest, SplitsAReleaseAtItsLastDot) {
    std::string version;
    std::string build;
    ASSERT_TRUE(SplitRelease("3.6.52", version, build));
    EXPECT_EQ(version, "3.6");
    EXPECT_EQ(build, "52");
    // 352 has no dot and 3.6.x has no numeric build. 3/../6.52 does end in a good build, 52, so it
    // is the part before the last dot that gets it refused: a version with path characters never
    // comes out of the split.
    for (const char* bad : {"352", "3.6.x", "3/../6.52", ""}) {
        // Both strings are reset for every case, so a version written by an earlier case cannot
        // hide a failed split that changes its output.
        version = build = "kept";
        EXPECT_FALSE(SplitRelease(bad, version, build)) << bad;
        EXPECT_EQ(version, "kept");
    }
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits("12a"));
}

// One text and the digests expected from it; an empty version or installer means that digest must
// not be found. The two are looked up independently, so one can be missing while the other is
// still read.
struct DigestCase {
    const char* name;
    std::string text;
    std::string version;
    std::string installer;
};

TEST(UpdateVersionFileTest, FindsBothDigestsAnywhereInTheFirst4096Bytes) {
    const std::string v = "0123456789abcdef0123456789abcdef";
    const std::string e = "fedcba9876543210fedcba9876543210";
    // The last two cases sit on either side of the limit. A marker takes 5 bytes and a digest 32,
    // so 4096 - 37 spaces put the last digit exactly at byte 4096 and the digest counts. With 4096
    // - 10 spaces only 5 digits lie within the limit, and a part of a digest is none.
    const DigestCase cases[] = {
        {"both in order", "Ver: " + v + "\r\nEXE: " + e + "\r\n", v, e},
        {"reversed, among other text", "release 3.6\nEXE: " + e + " and Ver: " + v, v, e},
        {"upper-case digits are no digest", "Ver: " + std::string("0123456789ABCDEF0123456789ABCDEF") + " EXE: " + e, "", e},
        {"marker without its space", "Ver:" + v + " EXE: " + e, "", e},
        {"digest cut short by the file's end", "EXE: " + e + " Ver: " + v.substr(0, 31), "", e},
        {"no markers", "nothing here", "", ""},
        {"beyond the first 4096 bytes", std::string(4096 - 10, ' ') + "Ver: " + v, "", ""},
        {"digest ending at byte 4096", std::string(4096 - 37, ' ') + "Ver: " + v, v, ""},
    };
    for (const DigestCase& c : cases) {
        const UpdateVersionFile file = UpdateVersionFile::Parse({c.text.data(), c.text.size()});
        EXPECT_EQ(file.versionDigest, c.version) << c.name;
        EXPECT_EQ(file.installerDigest, c.installer) << c.name;
    }
}

TEST(ReleaseTextTest, TakesTheFirstLineAndChecksAndWidensTheNotes) {
    EXPECT_EQ(ReleaseText::FirstLine("3.6.52\r\nsecond\n"), "3.6.52");
    EXPECT_EQ(ReleaseText::FirstLine("3.6.52\nsecond"), "3.6.52");
    EXPECT_EQ(ReleaseText::FirstLine("3.6.52"), "3.6.52");
    // Only the line end is dropped. The space stays, and CompareVersions then refuses such a
    // release with -21.
    EXPECT_EQ(ReleaseText::FirstLine("3.6.52 \n"), "3.6.52 ");

    // Each \n becomes \r\n without a look at the byte before it, so a text that already has \r\n
    // ends up with \r\r\n. The text must also start with Korvane, in that case, or there are no
    // notes at all.
    EXPECT_EQ(ReleaseText::Notes("Korvane 3.6\nFixed\r\n"), "Korvane 3.6\r\nFixed\r\r\n");
    EXPECT_FALSE(ReleaseText::Notes("Release notes\nKorvane"));
    EXPECT_FALSE(ReleaseText::Notes("korvane lower case"));
    // The single byte E9 is the letter é in the ANSI code page and comes out as its two UTF-8
    // bytes, C3 A9.
    EXPECT_EQ(ReleaseText::Notes("Korvane caf\xe9"), "Korvane caf\xc3\xa9") << "read as the ANSI code page";
    // 200007 bytes go in; notes that are too long are cut to the limit, not refused.
    const std::string longNotes = "Korvane" + std::string(200000, 'x');
    EXPECT_EQ(ReleaseText::Notes(longNotes)->size(), ReleaseText::kNotesLimit);
}

TEST(ComputeFileMd5Test, WritesLowerCaseDigitsAndLeavesTheTextForAMissingFile) {
    testkit::ScopedSuite suite;
    const auto path = suite.root() / "file.bin";
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is hashed.
        std::ofstream(path, std::ios::binary) << "abc";
    }
    std::string digest;
    ComputeFileMd5(path, digest);
    EXPECT_EQ(digest, "900150983cd24fb0d6963f7d28e17f72");
    // Longer than one 1024-byte read.
    {
        // 3000 bytes take two full reads and one of 952, so the digest is right only if it is
        // carried from read to read and the last one counts just the bytes it got.
        std::ofstream(path, std::ios::binary) << std::string(3000, 'a');
    }
    ComputeFileMd5(path, digest);
    EXPECT_EQ(digest, "6ca003d00c9bb4569a4a27d751db7a89");
    // A file that cannot be read leaves the string alone, so a caller who reuses a string would
    // still see the digest of the file before.
    std::string untouched = "kept";
    ComputeFileMd5(suite.root() / "missing", untouched);
    EXPECT_EQ(untouched, "kept");
}

}  // namespace
}  // namespace korvane

// The four lines may come in any order, with \n or \r\n, with blank lines between them and without
// a final line end. Each must appear exactly once, and an unknown line spoils the whole manifest.
// Digests are 64 lower-case hex digits, and the installer is a plain file name without folder,
// leading dot or space.
TEST(ReleaseManifestTest, OnlyAWholeManifestOfFourLinesIsTaken) {
    using korvane::ReleaseManifest;
    const std::string digest(64, 'a');
    // The leading line end lets this follow a digest directly; appending it twice makes the case
    // with a repeated line.
    const std::string notes = "\nNotes: " + std::string(64, 'b');
    const struct {
        std::string text;
        bool taken;
    } cases[] = {
        {"Release: 3.6.52\nInstaller: KorvaneV3.6B52.exe\nSHA256: " + digest + notes + "\n", true},
        {"SHA256: " + digest + "\r\n\r\nNotes: " + std::string(64, 'b') + "\r\nRelease: 3.6.52\r\nInstaller: KorvaneV3.6B52.exe", true},
        {"Release: 3.6.52\nInstaller: KorvaneV3.6B52.exe" + notes + "\n", false},                  // no digest
        {"Release: 3.6.52\nInstaller: KorvaneV3.6B52.exe\nSHA256: " + digest + "\n", false},      // no notes digest
        {"Release: 3.6.52\nInstaller: a.exe\nSHA256: " + digest + notes + notes, false},          // notes twice
        {"Release: 3.6.52\nInstaller: a.exe\nSHA256: " + digest + "\nNotes: " + std::string(63, 'b'), false},
        {"Release: 3.6.52\nInstaller: a.exe\nSHA256: " + digest + "\nNotes: " + std::string(64, 'B'), false},
        {"Release: 3.6.52\nRelease: 3.7.1\nInstaller: a.exe\nSHA256: " + digest + notes, false},  // twice
        {"Release: 3.6.52\nInstaller: a.exe\nSHA256: " + std::string(64, 'A') + notes, false},    // upper case
        {"Release: 3.6.52\nInstaller: a.exe\nSHA256: " + digest + "0" + notes, false},            // 65 digits
        {"Release: 3.6.52\nInstaller: ../a.exe\nSHA256: " + digest + notes, false},               // a folder
        {"Release: 3.6.52\nInstaller: .hidden\nSHA256: " + digest + notes, false},
        {"Release: 3.6.52\nInstaller: a b.exe\nSHA256: " + digest + notes, false},
        {"Release: 3.6.52\nInstaller: a.exe\nSHA256: " + digest + notes + "\nComment: signed", false},  // unknown line
        {"Release:3.6.52\nInstaller: a.exe\nSHA256: " + digest + notes, false},
        {"Release: \nInstaller: a.exe\nSHA256: " + digest + notes, false},
        {"Release: 3.6.52\nInstaller: a.exe\nSHA256: " + digest + notes + "\n" + std::string(4096, '\n'), false},  // past the limit
    };
    // In the last case the added line ends are only blank lines, which are allowed in themselves,
    // so it is the size that gets the text refused.
    for (const auto& c : cases) {
        const auto manifest = ReleaseManifest::Parse({c.text.data(), c.text.size()});
        EXPECT_EQ(manifest.has_value(), c.taken) << c.text;
    }
    // The reordered case with \r\n is the one to look at closely: its fields must come out under
    // the right names and without a trailing \r.
    const std::string text = cases[1].text;
    const auto manifest = ReleaseManifest::Parse({text.data(), text.size()});
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->release, "3.6.52");
    EXPECT_EQ(manifest->installer, "KorvaneV3.6B52.exe");
    EXPECT_EQ(manifest->sha256, digest);
    EXPECT_EQ(manifest->notesSha256, std::string(64, 'b'));
}

TEST(ReleaseManifestTest, ItCoversOnlyTheInstallerWhoseSha256ItNames) {
    korvane::testkit::ScopedSuite suite;
    const std::filesystem::path file = suite.root() / "KorvaneV3.6B52.exe";
    std::ofstream(file, std::ios::binary) << "abc";
    korvane::ReleaseManifest manifest{"3.6.52", "KorvaneV3.6B52.exe",
                                      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",  // SHA-256("abc")
                                      std::string(64, '0')};
    EXPECT_TRUE(manifest.Covers(file));
    // One more byte turns abc into abcd under the same file name, so the second call must read the
    // file again and cannot rely on the name or on its earlier answer.
    std::ofstream(file, std::ios::binary | std::ios::app) << "d";
    EXPECT_FALSE(manifest.Covers(file));
    EXPECT_FALSE(manifest.Covers(suite.root() / "missing.exe"));
}

// The notes are the publisher's only when they are the whole text whose digest the manifest names.
TEST(ReleaseManifestTest, ItCoversOnlyTheWholeNotesWhoseSha256ItNames) {
    korvane::ReleaseManifest manifest{"3.6.52", "KorvaneV3.6B52.exe", std::string(64, '0'),
                                      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"};  // SHA-256("abc")
    const struct {
        std::string notes;
        bool covered;
    } cases[] = {{"abc", true}, {"ab", false}, {"abcd", false}, {"abc\r", false}, {"", false}};
    // The bytes are hashed as they are, so even a lone \r at the end changes the digest. Notes
    // whose line ends ReleaseText::Notes has already widened would therefore no longer match; the
    // check belongs to the text as received.
    for (const auto& c : cases) EXPECT_EQ(manifest.CoversNotes(c.notes), c.covered) << '"' << c.notes << '"';
    // Notes up to the read limit are covered; past it nothing is, whatever the manifest names.
    for (const std::size_t size : {korvane::ReleaseManifest::kNotesReadLimit, korvane::ReleaseManifest::kNotesReadLimit + 1}) {
        const std::string longNotes(size, 'K');
        // The digest is made anew for each size and so matches both texts; only the length can
        // refuse the longer one.
        manifest.notesSha256 = korvane::ComputeSha256(longNotes);
        EXPECT_EQ(manifest.CoversNotes(longNotes), size == korvane::ReleaseManifest::kNotesReadLimit) << size;
    }
}
