/*
 * Builds file entries from real files, from bare names and from explicit fields, and checks the
 * time, flag, version and value each ends up with, then how times are turned into text. The
 * fixture pins the time zone and locale and makes a folder inside a fresh suite. Where an entry
 * gets no explicit version, the version follows the console type in the registry, so tests that
 * check it set the type first.
 */
#include "common/base/FileNameDateObject.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/registry/ConsoleConfig.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
namespace fs = std::filesystem;
using FileTime = CFileNameDateObject::FileTime;

namespace {

// 2024-03-07 14:05:09 UTC.
constexpr std::int64_t kUnixTime = 1709820309;
// Counted in 100 ns steps from 1601, which lies 11644473600 s before 1970: (1709820309 +
// 11644473600) * 10000000.
constexpr FileTime kFileTime = 133542939090000000ull;
constexpr FileTime kTwoHours = 2ull * 3600 * 10'000'000;

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnv {
public:
    // The old value is copied into m_old before setenv, which may invalidate the pointer getenv
    // gave. Only the pointer to the name is kept, so the name must outlive the object, as a string
    // literal does.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value, 1);
        ::tzset();
    }
    // An empty m_old means the variable was not set before, so it is removed rather than left as
    // an empty string.
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
        ::tzset();
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Members are built from top to bottom and destroyed in reverse: the suite must exist before
// folder can be derived from its root, and it goes last, after the environment is restored.
class FileNameDateObjectTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    // Two hours east of UTC all year, so local time is UTC plus exactly two hours.
    ScopedEnv zone{"TZ", "KVT-2"};
    ScopedEnv locale{"LC_ALL", "C"};
    fs::path folder = suite.root() / "C" / "Korvane" / "undo";

    FileNameDateObjectTest() { fs::create_directories(folder); }

    // The times are set last because writing and resizing each change the modification time. The
    // default size of 3 matches the text written; a larger one extends the file.
    fs::path File(const std::string& name, std::int64_t unixTime, std::uintmax_t size = 3) {
        const fs::path path = folder / name;
        std::ofstream(path) << "mix";
        fs::resize_file(path, size);
        const timespec times[2] = {{unixTime, 0}, {unixTime, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    // Writing the registry value is not enough by itself: building a configuration object with
    // true makes the new type take effect. The tests expect version 35 for type 7, 28 for type 1
    // and 18 for type 4.
    void Console(int type) {
        EXPECT_TRUE(CLocalMachineRegistryObject().WriteInt("Software\\Zet Velk Bravik\\Main", "BravikConsoleType", type));
        CConsoleConfig reread(true);
    }
};

}  // namespace

TEST_F(FileNameDateObjectTest, AnEntryFromTheFolderHoldsLocalTimeAndOneMadeNowHoldsUtc) {
    Console(7);
    File("undo3.bin", kUnixTime, 1234);
    const CFileNameDateObject found(fs::directory_entry(folder / "undo3.bin"));
    EXPECT_EQ(found.Name(), "undo3.bin");
    EXPECT_EQ(found.Time(), kFileTime + kTwoHours);
    EXPECT_EQ(found.Flag(), CFileNameDateObject::AttributeNormal);
    EXPECT_EQ(found.Version(), 35);
    EXPECT_EQ(found.Value(), 1234);

    // The time of an entry made now cannot be known exactly, so it is held between a reading taken
    // before and one taken after. A local time would overshoot the upper bound by about two hours.
    const FileTime before = CFileNameDateObject::FromUnixTime(std::time(nullptr));
    const CFileNameDateObject made("undo3.bin", true);
    // time() reads a coarse clock that can trail the precise one by a tick across a second's
    // boundary, so the upper bound allows one more second.
    const FileTime after = CFileNameDateObject::FromUnixTime(std::time(nullptr) + 2);
    EXPECT_GE(made.Time(), before);
    EXPECT_LE(made.Time(), after);
}

TEST_F(FileNameDateObjectTest, AttributesAndSizeComeFromTheFile) {
    Console(1);
    File("readonly.bin", kUnixTime);
    // This replaces all permission bits, so nobody has write permission on the file any more.
    fs::permissions(folder / "readonly.bin", fs::perms::owner_read);
    File("huge.bin", kUnixTime, 5ull << 30);  // sparse: takes no room
    fs::create_directory(folder / "current");

    const struct {
        const char* name;
        std::uint32_t flag;
        std::int32_t value;
    } cases[] = {
        {"readonly.bin", CFileNameDateObject::AttributeReadOnly, 3},
        {"huge.bin", CFileNameDateObject::AttributeNormal, 1 << 30},  // the low 32 bits of 5 GiB
        {"current", CFileNameDateObject::AttributeDirectory, 0},
    };
    // 5 GiB is 5368709120; less 2^32 = 4294967296 that leaves 1073741824, or 1 << 30, which still
    // fits a signed value. The directory has no size to report and gives 0.
    for (const auto& c : cases) {
        const CFileNameDateObject entry(fs::directory_entry(folder / c.name));
        EXPECT_EQ(entry.Flag(), c.flag) << c.name;
        EXPECT_EQ(entry.Value(), c.value) << c.name;
        EXPECT_EQ(entry.Version(), 28) << c.name;
    }
}

TEST_F(FileNameDateObjectTest, ConstructorsFillWhatTheyAreNotGivenWithDefaults) {
    // Set before the table, since the entries in it are built on the spot and the first one takes
    // its default version from this.
    Console(4);  // path mode 0: version 18
    const struct {
        const char* what;
        CFileNameDateObject entry;
        std::uint32_t flag;
        int version;
        std::int32_t value;
    } cases[] = {
        {"time and flag", {"a", kFileTime, true}, 1, 18, 0},
        {"version", {"a", kFileTime, false, 28}, 0, 28, 0},
        {"version and value", {"a", kFileTime, true, 35, -4}, 1, 35, -4},
        {"flag number", {"a", kFileTime, std::uint32_t{0x21}, 35, 9}, 0x21, 35, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.entry.Name(), "a") << c.what;
        EXPECT_EQ(c.entry.Time(), kFileTime) << c.what;
        EXPECT_EQ(c.entry.Flag(), c.flag) << c.what;
        EXPECT_EQ(c.entry.Version(), c.version) << c.what;
        EXPECT_EQ(c.entry.Value(), c.value) << c.what;
    }
    const CFileNameDateObject flagged("b", true);
    EXPECT_EQ(flagged.Flag(), 1u);
    EXPECT_EQ(flagged.Value(), 0);
    EXPECT_EQ(flagged.Version(), 18);
    // The explicit type matters: true in the same place sets the flag, while a 32-bit signed
    // number sets the value.
    const CFileNameDateObject sized("c", std::int32_t{77});
    EXPECT_EQ(sized.Flag(), 0u);
    EXPECT_EQ(sized.Value(), 77);

    CFileNameDateObject copy = flagged;
    copy = cases[2].entry;
    EXPECT_EQ(copy.Value(), -4);
    EXPECT_EQ(copy.Time(), kFileTime);
}

TEST_F(FileNameDateObjectTest, TimesAreFormattedAsTheyAreInTheUsersFormat) {
    const CFileNameDateObject entry("a", kFileTime, false, 35);
    std::string text;
    EXPECT_TRUE(entry.FormatDate(text));
    EXPECT_EQ(text, "03/07/24");
    EXPECT_TRUE(entry.FormatTime(text));
    EXPECT_EQ(text, "14:05:09");  // no time zone applied, although local time is two hours on
    EXPECT_TRUE(entry.FormatDateTime(text));
    EXPECT_EQ(text, "03/07/24 14:05:09");

    // Beyond what a calendar time can hold: nothing is written.
    const CFileNameDateObject unreadable("a", 0x8000000000000000ull, false, 35);
    // The marker text shows that a failed call leaves the caller's string alone instead of
    // clearing it.
    text = "kept";
    EXPECT_FALSE(unreadable.FormatDate(text));
    EXPECT_FALSE(unreadable.FormatTime(text));
    EXPECT_FALSE(unreadable.FormatDateTime(text));
    EXPECT_EQ(text, "kept");
}

TEST_F(FileNameDateObjectTest, AnUnknownUserLocaleFallsBackToTheCLocale) {
    // This shadows the fixture's own setting of LC_ALL. It is destroyed first and puts "C" back,
    // after which the fixture restores what was there before the test.
    ScopedEnv unknown("LC_ALL", "xx_NOWHERE.UTF-8");
    const CFileNameDateObject entry("a", kFileTime, false, 35);
    std::string text;
    EXPECT_TRUE(entry.FormatDateTime(text));
    EXPECT_EQ(text, "03/07/24 14:05:09");
}
