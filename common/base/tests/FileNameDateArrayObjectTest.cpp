/*
 * Drives the sorting and indexing of a list of file entries and compares the names it yields with
 * hand-written orders. The small helpers build entries and lists in a known order and reduce a
 * list to its names, so a failure prints as two lists of names. The last test uses real files
 * instead, whose times it sets itself under a time zone it chooses.
 */
#include "common/base/FileNameDateArrayObject.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
namespace fs = std::filesystem;
using FileTime = CFileNameDateObject::FileTime;
using Names = std::vector<std::string>;

namespace {

Names NamesOf(const CFileNameDateArrayObject& list) {
    Names names;
    for (const auto& entry : list) names.push_back(entry.Name());
    return names;
}

CFileNameDateArrayObject List(const std::vector<CFileNameDateObject>& entries) {
    CFileNameDateArrayObject list;
    for (const auto& entry : entries) list.Add(entry);
    return list;
}

// The fixed false and 35 are the flag and version, which play no part in the sorts tested here.
CFileNameDateObject Entry(const char* name, FileTime time, std::int32_t value = 0) {
    return {name, time, false, 35, value};
}

}  // namespace

TEST(FileNameDateArrayObjectTest, EachSortOrdersByItsKeyBothWays) {
    // Times beyond 32 bits, names differing in case and in bytes above 0x7F, signed values.
    const auto list = List({
        Entry("undo2.bin", 0x1'0000'0002ull, -5),
        Entry("Bmix.bin", 0x2'0000'0000ull, INT_MIN),
        Entry("amix.bin", 0x0'FFFF'FFFFull, INT_MAX),
        Entry("\xC3\xA4mix.bin", 0x1'0000'0001ull, 0),  // ämix.bin
    });
    // Each expected order would differ under a cheaper comparison. On the low 32 bits alone
    // Bmix.bin (0) would be the earliest and amix.bin (0xFFFFFFFF) the latest; with signed bytes
    // the name starting with 0xC3 would sort before the letters; and subtracting INT_MIN from a
    // positive value would overflow.
    const struct {
        const char* what;
        void (CFileNameDateArrayObject::*sort)(int);
        Names ascending;
    } sorts[] = {
        {"time", &CFileNameDateArrayObject::SortByTime, {"amix.bin", "\xC3\xA4mix.bin", "undo2.bin", "Bmix.bin"}},
        {"name", &CFileNameDateArrayObject::SortByName, {"Bmix.bin", "amix.bin", "undo2.bin", "\xC3\xA4mix.bin"}},
        {"name without case",
         &CFileNameDateArrayObject::SortByNameNoCase,
         {"amix.bin", "Bmix.bin", "undo2.bin", "\xC3\xA4mix.bin"}},
        {"value", &CFileNameDateArrayObject::SortByValue, {"Bmix.bin", "undo2.bin", "\xC3\xA4mix.bin", "amix.bin"}},
    };
    for (const auto& s : sorts) {
        auto sorted = list;
        (sorted.*s.sort)(CFileNameDateArrayObject::Ascending);
        EXPECT_EQ(NamesOf(sorted), s.ascending) << s.what;
        (sorted.*s.sort)(CFileNameDateArrayObject::Descending);
        // No two entries share a key in these four sorts, so descending is the exact reverse of
        // ascending.
        EXPECT_EQ(NamesOf(sorted), Names(s.ascending.rbegin(), s.ascending.rend())) << s.what;
        // Neither number is one of the two directions, and such a sort must leave the list as it
        // was filled.
        for (const int order : {2, -1}) {
            auto unchanged = list;
            (unchanged.*s.sort)(order);
            EXPECT_EQ(NamesOf(unchanged), NamesOf(list)) << s.what << " order " << order;
        }
    }
}

TEST(FileNameDateArrayObjectTest, EntriesOfEqualKeysKeepTheOrderTheyWereAddedIn) {
    // Files written within one clock step share their time: a caller orders them by adding them
    // in its second key's order, and a sort by time either way must not shuffle them.
    std::vector<CFileNameDateObject> entries;
    // Entries 0 to 19 share the time 100 and entries 20 to 39 the time 200. The values cycle
    // through 0, 1, 2, so a sort that broke ties by value would show up.
    for (int n = 0; n < 40; ++n)
        entries.push_back(Entry(("undo" + std::to_string(n) + ".bin").c_str(), n < 20 ? 100 : 200, n % 3));
    const auto names = [&](int from, int to) {
        Names out;
        for (int n = from; n < to; ++n) out.push_back(entries[static_cast<std::size_t>(n)].Name());
        return out;
    };
    auto list = List(entries);
    list.SortByTime(CFileNameDateArrayObject::Descending);
    // Descending moves the later group to the front but keeps each group in the order it was
    // added: 20 to 39, then 0 to 19, not 39 down to 0.
    Names expected = names(20, 40);
    const Names older = names(0, 20);
    expected.insert(expected.end(), older.begin(), older.end());
    EXPECT_EQ(NamesOf(list), expected);
    list = List(entries);
    list.SortByTime(CFileNameDateArrayObject::Ascending);
    EXPECT_EQ(NamesOf(list), names(0, 40));
}

TEST(FileNameDateArrayObjectTest, EntriesFromAFolderSortByTheirLocalTimesAgainstEntriesMadeNow) {
    korvane::testkit::ScopedSuite suite;
    // The text is copied because setenv may invalidate the pointer getenv returned; afterwards the
    // pointer only tells whether the variable was set at all. In a TZ value the sign is what gets
    // local time back to UTC, so minus two means east.
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    ::setenv("TZ", "KVT-2", 1);  // two hours east of UTC
    ::tzset();

    const fs::path folder = suite.root() / "C" / "Korvane" / "undo";
    fs::create_directories(folder);
    const std::int64_t now = std::time(nullptr);
    const struct {
        const char* name;
        std::int64_t secondsAgo;
    } files[] = {{"undo1.bin", 3 * 3600}, {"undo2.bin", 1800}, {"undo3.bin", 60}};
    // Seen as local times two hours ahead, the files lie at now minus 1 h, now plus 1 h 30 min and
    // now plus 1 h 59 min, so new.bin at plain now falls between undo2.bin and undo1.bin.
    for (const auto& f : files) {
        std::ofstream(folder / f.name) << "mix";
        const timespec times[2] = {{now - f.secondsAgo, 0}, {now - f.secondsAgo, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / f.name).c_str(), times, 0), 0);
    }

    CFileNameDateArrayObject list;
    // A directory iterator gives no particular order, so the expected order can come only from the
    // sort.
    for (const auto& entry : fs::directory_iterator(folder)) list.Add(CFileNameDateObject(entry));
    list.Add(CFileNameDateObject("new.bin", true));  // UTC now: earlier than local times up to two hours old
    list.SortByTime(CFileNameDateArrayObject::Descending);
    EXPECT_EQ(NamesOf(list), (Names{"undo3.bin", "undo2.bin", "new.bin", "undo1.bin"}));

    // Index 2 is new.bin; taking it out moves undo1.bin down from 3 to 2, which leaves 3 just past
    // the end.
    list.RemoveAt(2);
    EXPECT_EQ(list.GetSize(), 3u);
    EXPECT_EQ(list.GetAt(2).Name(), "undo1.bin");
    EXPECT_THROW(list.GetAt(3), std::out_of_range);
    EXPECT_THROW(list.RemoveAt(3), std::out_of_range);
    list.RemoveAll();
    EXPECT_EQ(list.GetSize(), 0u);

    if (oldZone) {
        ::setenv("TZ", savedZone.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}
