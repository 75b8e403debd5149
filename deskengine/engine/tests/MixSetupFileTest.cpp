/*
 * Checks how a mix setup record is written to a file and read back, on real folders below a suite
 * root made for the test. Names are given in Windows form, while the tests look at the same files
 * through their paths on disk: they compare raw bytes with the record's image, list the folder for
 * leftovers and check the outcome that Read reports. The failing cases put a folder, a link, a
 * pipe, a bad file or a size limit in the way, then check that the call says so and that what was
 * there before is unchanged.
 */
#include "deskengine/engine/MixSetupFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using korvane::MixSetupFile;
using korvane::MixSetupRecord;
using korvane::testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr const char* kDefaultStore = "C:\\Korvane\\default.rcl";

// A drive letter is a folder directly below the suite root, so C:\Korvane is found on disk at
// root/C/Korvane.
fs::path StoreFolder(const ScopedSuite& suite) {
    return suite.root() / "C" / "Korvane";
}

// A file that cannot be opened gives no bytes, the same as an empty one, so a test that expects
// emptiness must check the file's presence separately.
Bytes FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The order of a directory walk is unspecified, so the names are sorted to make two listings
// comparable. A temporary file left by a write would show up here as an extra name.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Values are set in many different parts of the record, so that a part lost or shifted on its way
// through the file makes the comparison fail. Ring entries 5 and 137 point at each other, which
// makes a closed ring of two.
std::unique_ptr<MixSetupRecord> DistinctRecord() {
    auto record = MixSetupRecord::CreateNew();
    record->consoleConfigWord = 48;
    record->mixValues[5][0][0] = 640;
    record->linkRingsA[5] = 137;
    record->linkRingsA[137] = 5;
    record->gangMaps[2][2] = 3;
    record->gangIndex[3] = 2;
    record->channelNames[5] = {'K', 'i', 'c', 'k', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    record->eightTrackMix[3].level = 100;
    record->SetSnapshotPart(68, 4, Bytes{1, 2, 3});
    return record;
}

TEST(MixSetupFileTest, RecordRoundTripsThroughAFile) {
    ScopedSuite suite;
    fs::create_directories(StoreFolder(suite));
    auto record = DistinctRecord();
    ASSERT_TRUE(MixSetupFile::Write(kDefaultStore, *record));

    const fs::path onDisk = StoreFolder(suite) / "default.rcl";
    EXPECT_EQ(fs::file_size(onDisk), MixSetupRecord::kSize);
    EXPECT_TRUE(FileBytes(onDisk) == record->toImage());

    auto loaded = MixSetupRecord::CreateNew();
    // Windows names match whatever their case.
    const auto result = MixSetupFile::Read("c:\\KORVANE\\Default.RCL", *loaded);
    EXPECT_EQ(result.outcome, MixSetupFile::Outcome::Taken);
    EXPECT_EQ(result.taken, MixSetupRecord::kSize);
    EXPECT_EQ(result.fileVersion, 8);
    EXPECT_TRUE(*loaded == *record);
    // One entry also shows that reading under other letters made no second file.
    EXPECT_EQ(FolderEntries(StoreFolder(suite)), std::vector<std::string>{"default.rcl"});
}

TEST(MixSetupFileTest, SelectionModeIsWrittenAsZero) {
    ScopedSuite suite;
    fs::create_directories(StoreFolder(suite));
    auto record = DistinctRecord();
    record->selectionMode = 12;
    ASSERT_TRUE(MixSetupFile::Write(kDefaultStore, *record));
    EXPECT_EQ(record->selectionMode, 12) << "the caller's record is not touched";

    const Bytes bytes = FileBytes(StoreFolder(suite) / "default.rcl");
    // The version fills bytes 0 to 3 and the selection mode bytes 4 to 7. The mode was 12 in
    // memory, so four zeros here can only come from the write.
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), (Bytes{0, 0, 0, 0}));
}

TEST(MixSetupFileTest, WriteReplacesTheOldRecordWhole) {
    ScopedSuite suite;
    fs::create_directories(StoreFolder(suite));
    ASSERT_TRUE(MixSetupFile::Write(kDefaultStore, *MixSetupRecord::CreateNew()));
    auto record = DistinctRecord();
    ASSERT_TRUE(MixSetupFile::Write("C:\\KORVANE\\DEFAULT.rcl", *record));
    EXPECT_EQ(FolderEntries(StoreFolder(suite)), std::vector<std::string>{"default.rcl"})
        << "the existing file is replaced under its own name";
    EXPECT_TRUE(FileBytes(StoreFolder(suite) / "default.rcl") == record->toImage());
}

// Every failure is reported, leaves an existing file as it was and leaves nothing behind.
TEST(MixSetupFileTest, FailedWritesAreReportedAndChangeNothing) {
    // The path is what Write is given; prepare gets the store folder on disk and sets up the
    // obstacle there before the listing is taken.
    struct Case {
        std::string what;
        std::string path;
        std::function<void(const fs::path& folder)> prepare;
    };
    const Bytes oldBytes(1000, 0x5A);
    const std::vector<Case> cases = {
        {"the folder does not exist", "C:\\Missing\\store.rcl", [](const fs::path&) {}},
        {"the name is a folder", "C:\\Korvane\\store.rcl",
         [](const fs::path& folder) { fs::create_directory(folder / "store.rcl"); }},
        {"the file is read-only", "C:\\Korvane\\store.rcl",
         [&](const fs::path& folder) {
             PutFile(folder / "store.rcl", oldBytes);
             // Replacing a file by renaming needs write permission on the folder only, so the
             // read-only mode has to be respected by Write itself for this case to fail as
             // expected.
             fs::permissions(folder / "store.rcl", fs::perms::owner_read | fs::perms::group_read);
         }},
        {"the path names no file", "C:\\Korvane\\", [](const fs::path&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSuite suite;
        const fs::path folder = StoreFolder(suite);
        fs::create_directories(folder);
        c.prepare(folder);
        const auto before = FolderEntries(folder);
        EXPECT_FALSE(MixSetupFile::Write(c.path, *DistinctRecord()));
        EXPECT_EQ(FolderEntries(folder), before);
        // Only the read-only case has a regular file at this name; in the others it is absent or a
        // folder, and the listing above covers them.
        if (fs::is_regular_file(folder / "store.rcl")) {
            EXPECT_TRUE(FileBytes(folder / "store.rcl") == oldBytes);
        }
        // A missing folder is a failure to report, not something for Write to create.
        EXPECT_FALSE(fs::exists(suite.root() / "C" / "Missing"));
    }
}

// A store is opened below its drive's folder through no link, so no link swapped in between the
// check of its name and its open is followed: here links that stay on the stick (which the check
// lets by), at the store's own name and as a folder on the way, are neither read nor written
// through, and the store they lead to stays as it was.
TEST(MixSetupFileTest, AStoreIsNeitherReadNorWrittenThroughALink) {
    ScopedSuite suite;
    fs::create_directories(StoreFolder(suite));
    ASSERT_TRUE(MixSetupFile::Write(kDefaultStore, *DistinctRecord()));
    const Bytes good = FileBytes(StoreFolder(suite) / "default.rcl");
    const fs::path stick = suite.root() / "media" / "STICK";
    fs::create_directories(stick / "Stores");
    // Drive E is itself a link to the stick, and the last check of this test reads through it.
    // What is refused is a link below the drive's folder: linked.rcl at the end of a path and
    // Alias in the middle of one.
    fs::create_directory_symlink(stick, suite.root() / "E");
    fs::create_symlink("plain.rcl", stick / "Stores" / "linked.rcl");
    fs::create_directory_symlink("Stores", stick / "Alias");
    PutFile(stick / "Stores" / "plain.rcl", good);
    for (const char* path : {"E:\\Stores\\linked.rcl", "E:\\Alias\\plain.rcl"}) {
        SCOPED_TRACE(path);
        auto record = MixSetupRecord::CreateNew();
        EXPECT_NE(MixSetupFile::Read(path, *record).outcome, MixSetupFile::Outcome::Taken);
        // The record offered is a new one, which differs from the distinct record stored in
        // plain.rcl, so a write that went through the link would change the bytes compared below.
        EXPECT_FALSE(MixSetupFile::Write(path, *MixSetupRecord::CreateNew()));
    }
    EXPECT_TRUE(FileBytes(stick / "Stores" / "plain.rcl") == good);
    EXPECT_EQ(FolderEntries(stick / "Stores"), (std::vector<std::string>{"linked.rcl", "plain.rcl"}));
    auto record = MixSetupRecord::CreateNew();
    // The same file under its own name is taken, so the refusals above come from the links and not
    // from the drive or the file's contents.
    EXPECT_EQ(MixSetupFile::Read("E:\\Stores\\plain.rcl", *record).outcome, MixSetupFile::Outcome::Taken);
}

// A disk that fills up part-way: the write comes up short, which is a failure, and the old
// record survives whole.
// Store names come from DeskScreen and from files: one that names a place outside the suite
// root is neither read nor written, and nothing appears there.
TEST(MixSetupFileTest, PathsOutsideTheSuiteRootAreRefused) {
    ScopedSuite suite;
    ScopedSuite elsewhere;  // a folder outside the first suite's root
    const fs::path outside = elsewhere.root() / "victim.rcl";
    PutFile(outside, {});
    ::setenv("KORVANE_ROOT", suite.root().c_str(), 1);
    fs::create_directories(StoreFolder(suite));
    // The first path is absolute and leads straight to the other suite. The second starts inside
    // the root and climbs out with "..", so it would land beside the root, where the last check
    // looks for it.
    for (const std::string& path : {outside.string(), (suite.root() / ".." / outside.filename()).string()}) {
        auto record = DistinctRecord();
        EXPECT_FALSE(MixSetupFile::Write(path, *record)) << path;
        // The second path leads to no existing file and still gives Unreadable, not Missing: the
        // place is refused whether or not something is there.
        EXPECT_EQ(MixSetupFile::Read(path, *record).outcome, MixSetupFile::Outcome::Unreadable) << path;
    }
    EXPECT_TRUE(FileBytes(outside).empty());
    EXPECT_EQ(FolderEntries(elsewhere.root()), std::vector<std::string>{"victim.rcl"});
    EXPECT_FALSE(fs::exists(suite.root().parent_path() / "victim.rcl"));
}

TEST(MixSetupFileTest, ShortWriteIsAFailureAndKeepsTheOldRecord) {
    ScopedSuite suite;
    const fs::path folder = StoreFolder(suite);
    fs::create_directories(folder);
    auto old = MixSetupRecord::CreateNew();
    ASSERT_TRUE(MixSetupFile::Write(kDefaultStore, *old));

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error instead and the code under test can
    // handle it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. The value has to stay
    // below the record's size, or the write would fit and nothing would be cut short.
    small.rlim_cur = 100'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the handler are put back, so that nothing
    // but this write runs under them.
    const bool written = MixSetupFile::Write(kDefaultStore, *DistinctRecord());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"default.rcl"});
    EXPECT_TRUE(FileBytes(folder / "default.rcl") == old->toImage());
}

// Store names come from DeskScreen: a named pipe found in a store's place is refused at once,
// not waited on until something writes to it.
TEST(MixSetupFileTest, ANamedPipeInAStoresPlaceIsRefusedWithoutWaiting) {
    ScopedSuite suite;
    fs::create_directories(StoreFolder(suite));
    const fs::path pipe = StoreFolder(suite) / "pipe.rcl";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto record = MixSetupRecord::CreateNew();
    // Opening a pipe for reading normally blocks until a writer opens it. The read therefore runs
    // on a thread of its own, and a read that waits fails the test instead of hanging it.
    korvane::testkit::CallOnThread reading([&] { return MixSetupFile::Read("C:\\Korvane\\pipe.rcl", *record).outcome; });
    const bool ended = reading.endsWithin();
    // A read that waits for a writer ends once one came and went.
    if (!ended) ::close(::open(pipe.c_str(), O_WRONLY));
    EXPECT_TRUE(ended) << "the read waited for a writer";
    EXPECT_EQ(reading.result(), MixSetupFile::Outcome::Unreadable);
}

TEST(MixSetupFileTest, ReadOutcomes) {
    // Builds a zeroed file with the version in its first four bytes, lowest byte first: version 9
    // gives 9, 0, 0, 0. The check on size keeps a file shorter than four bytes within bounds.
    const auto withVersion = [](std::int32_t version, std::size_t size) {
        Bytes bytes(size, 0);
        for (std::size_t i = 0; i < 4 && i < size; ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(version) >> (8 * i));
        return bytes;
    };
    struct Case {
        std::string what;
        std::function<void(const fs::path& file)> prepare;
        MixSetupFile::Outcome outcome;
        std::size_t taken;
    };
    // A version 8 file has to be exactly one record long, so both 1000 bytes too few and double
    // the size are refused. Older versions may be shorter: 300,000 bytes of version 5 are taken
    // whole. The count taken can be less than the file's length, as with version 3, where 544,901
    // of 544,906 bytes count.
    const std::vector<Case> cases = {
        {"no file", [](const fs::path&) {}, MixSetupFile::Outcome::Missing, 0},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, MixSetupFile::Outcome::Unreadable, 0},
        {"an empty file", [](const fs::path& file) { PutFile(file, {}); }, MixSetupFile::Outcome::Refused, 0},
        {"two bytes", [](const fs::path& file) { PutFile(file, {8, 0}); }, MixSetupFile::Outcome::Refused, 0},
        {"version 9", [&](const fs::path& file) { PutFile(file, withVersion(9, MixSetupRecord::kSize)); },
         MixSetupFile::Outcome::Refused, 0},
        {"a torn version 8 record",
         [&](const fs::path& file) { PutFile(file, withVersion(8, MixSetupRecord::kSize - 1000)); },
         MixSetupFile::Outcome::Refused, 0},
        {"an oversized record", [&](const fs::path& file) { PutFile(file, withVersion(8, 2 * MixSetupRecord::kSize)); },
         MixSetupFile::Outcome::Refused, 0},
        {"a short version 5 record", [&](const fs::path& file) { PutFile(file, withVersion(5, 300'000)); },
         MixSetupFile::Outcome::Taken, 300'000},
        {"a version 3 record", [&](const fs::path& file) { PutFile(file, withVersion(3, 544'906)); },
         MixSetupFile::Outcome::Taken, 544'901},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSuite suite;
        fs::create_directories(StoreFolder(suite));
        c.prepare(StoreFolder(suite) / "store.rcl");
        auto record = MixSetupRecord::CreateNew();
        const auto result = MixSetupFile::Read("C:\\Korvane\\store.rcl", *record);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.taken, c.taken);
        // A read that takes nothing must leave the caller's record as it was, here still equal to
        // a new one.
        if (c.outcome != MixSetupFile::Outcome::Taken) {
            EXPECT_TRUE(*record == *MixSetupRecord::CreateNew());
        }
    }
}

}  // namespace
