/*
 * Pins down how the registry store behaves towards its callers: names and their limits, deletion,
 * handles to deleted keys, listing order, views, machine names and threads. These tests run on the
 * shared store instance inside a suite of their own. The later tests open stores of their own on
 * files they have prepared: damaged, foreign, empty or read-only. They collect what the store
 * reports through an event log sink, which has to be removed again before the vector it fills goes
 * away. The read-only case runs in a child process that hands its findings back in a report file.
 */
#include "platform/registry/RegistryStore.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/RegistryDatabase.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/NoFileOverride.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::platform;
using Names = std::vector<std::string>;

namespace {

constexpr const char* kSuiteKey = "Software\\ZETVELK\\Korvane";

// Members are initialised in the order they are declared, so the suite is set up before the store
// instance is asked for. Keep suite first.
class RegistryStoreTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    RegistryStore& store = RegistryStore::instance();

    // Also serves for a key that is already there, since createKey then answers Ok with created
    // false. Parents missing on the path are made along with the key.
    RegistryKey create(const std::string& path, Hive hive = Hive::CurrentUser) {
        auto result = store.createKey(hive, path);
        EXPECT_EQ(result.status, RegistryStatus::Ok) << path;
        return *result.key;
    }
};

}  // namespace

TEST_F(RegistryStoreTest, NamesIgnoreCaseButKeepTheirFirstSpelling) {
    create(kSuiteKey).setValue("HuiMidiChan", RegistryValue::dword(3));
    const auto other = store.openKey(Hive::CurrentUser, "SOFTWARE\\zetvelk\\KORVANE");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->value("huimidichan"), RegistryValue::dword(3));

    // Writing under another spelling changes the data of the existing value: there is still one
    // name, in the spelling of the first write.
    ASSERT_EQ(other->setValue("HUIMIDICHAN", RegistryValue::dword(5)), RegistryStatus::Ok);
    EXPECT_EQ(other->valueNames(), Names{"HuiMidiChan"});
    EXPECT_EQ(other->value("HuiMidiChan"), RegistryValue::dword(5));

    // ZETVELK was made only as a parent of the suite key, yet it too keeps its first spelling when
    // asked for as ZetVelk.
    const auto created = store.createKey(Hive::CurrentUser, "software\\ZetVelk");
    EXPECT_FALSE(created.created);
    EXPECT_EQ(store.openKey(Hive::CurrentUser, "SOFTWARE")->subkeyNames(), Names{"ZETVELK"});

    create("Software\\\xC3\x84rger");  // Ärger
    // In UTF-8 the bytes C3 84 are the capital letter and C3 A4 the small one, so this match needs
    // case folding beyond ASCII.
    EXPECT_TRUE(store.keyExists(Hive::CurrentUser, "SOFTWARE\\\xC3\xA4RGER"));
}

TEST_F(RegistryStoreTest, HivesAreSeparate) {
    create(kSuiteKey, Hive::LocalMachine).setValue("DAWType", RegistryValue::dword(1));
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, kSuiteKey));
    create(kSuiteKey, Hive::CurrentUser);
    // The same path now exists in both hives, so this shows that values are kept apart too, not
    // just the keys.
    EXPECT_FALSE(store.openKey(Hive::CurrentUser, kSuiteKey)->value("DAWType"));
    EXPECT_EQ(store.openKey(Hive::LocalMachine, kSuiteKey)->value("DAWType"), RegistryValue::dword(1));
}

TEST_F(RegistryStoreTest, MissingKeysAndValuesAreResultsNotErrors) {
    const RegistryKey key = create(kSuiteKey);
    EXPECT_FALSE(store.openKey(Hive::CurrentUser, "Software\\Nobody"));
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, "Software\\ZETVELK\\Korvane\\Plugin"));
    EXPECT_FALSE(key.value("DAWIP"));
    // The key has no values and no subkeys, so index 0 is already past the end. That gives an
    // empty result, which is how a caller counting upwards finds the end.
    EXPECT_FALSE(key.valueAt(0));
    EXPECT_FALSE(key.subkeyName(0));
    EXPECT_EQ(key.deleteValue("DAWIP"), RegistryStatus::NotFound);
    EXPECT_EQ(store.deleteKey(Hive::CurrentUser, "Software\\Nobody"), RegistryStatus::NotFound);
    EXPECT_EQ(store.deleteTree(Hive::CurrentUser, "Software\\Nobody"), RegistryStatus::NotFound);
}

TEST_F(RegistryStoreTest, BadNamesAreRefusedClearly) {
    // One character over the limit: a key name of 256 is refused here, while one of 255 is
    // accepted further down.
    const std::string longName(256, 'k');
    EXPECT_EQ(store.createKey(Hive::CurrentUser, "Software\\" + longName).status, RegistryStatus::InvalidName);
    // The whole path is checked before anything is made: the valid parent in front of the bad name
    // must not be left behind.
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, "Software"));
    EXPECT_FALSE(store.openKey(Hive::CurrentUser, "Software\\" + longName));
    EXPECT_EQ(store.deleteTree(Hive::CurrentUser, "Software\\" + longName), RegistryStatus::InvalidName);
    const RegistryKey key = create("Software\\" + std::string(255, 'k'));
    // The explicit length of 3 keeps the zero byte in the name. Built from the literal alone, the
    // string would end at the zero and be the valid name "a".
    EXPECT_EQ(key.setValue(std::string("a\0b", 3), RegistryValue::dword(1)), RegistryStatus::InvalidName);
    EXPECT_EQ(key.setValue(std::string(16384, 'v'), RegistryValue::dword(1)), RegistryStatus::InvalidName);
    EXPECT_EQ(key.setValue(std::string(16383, 'v'), RegistryValue::dword(1)), RegistryStatus::Ok);
    // Only the name of 16383 characters was stored; the two refused writes left nothing.
    EXPECT_EQ(key.valueNames().size(), 1u);
}

TEST_F(RegistryStoreTest, PlainDeleteRefusesSubkeysWhileTreeDeleteTakesEverythingBelow) {
    // This makes A and A\B as well, so the next line sets its value on a key that already exists.
    create("A\\B\\C").setValue("deep", RegistryValue::dword(1));
    create("A").setValue("top", RegistryValue::dword(2));
    // Neighbours whose names sort right around the deleted subtree must survive it.
    const Names neighbours{"A[", "A]x", "A^", "AB", "A B", "A0", "B\\A"};
    // The backslash is 0x5C, with '[' at 0x5B just before it and ']' at 0x5D just after. A tree
    // delete that picked its keys by too wide a range or by the bare prefix "A" would take some of
    // these as well.
    for (const std::string& path : neighbours) create(path).setValue("v", RegistryValue::dword(3));
    // Held across the deletions below and checked at the very end.
    const auto held = store.openKey(Hive::CurrentUser, "a\\b\\c");

    EXPECT_EQ(store.deleteKey(Hive::CurrentUser, "A"), RegistryStatus::HasSubkeys);
    EXPECT_EQ(store.openKey(Hive::CurrentUser, "A")->value("top"), RegistryValue::dword(2));
    EXPECT_EQ(store.deleteKey(Hive::CurrentUser, "A\\B"), RegistryStatus::HasSubkeys);
    EXPECT_TRUE(store.keyExists(Hive::CurrentUser, "A\\B\\C"));

    // The key still holds the value "deep": values do not stop a plain delete, only subkeys do.
    EXPECT_EQ(store.deleteKey(Hive::CurrentUser, "a\\b\\c"), RegistryStatus::Ok);
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, "A\\B\\C"));
    EXPECT_EQ(store.openKey(Hive::CurrentUser, "A\\B")->subkeyNames(), Names{});

    // Puts a key two levels below A again, so that the tree delete has to go further than the
    // direct children.
    create("A\\B\\C2");
    EXPECT_EQ(store.deleteTree(Hive::CurrentUser, "a"), RegistryStatus::Ok);
    for (const char* gone : {"A", "A\\B", "A\\B\\C2"}) EXPECT_FALSE(store.keyExists(Hive::CurrentUser, gone)) << gone;
    for (const std::string& path : neighbours) {
        const auto key = store.openKey(Hive::CurrentUser, path);
        ASSERT_TRUE(key) << path;
        EXPECT_EQ(key->value("v"), RegistryValue::dword(3)) << path;
    }
    // Made again, the key is a new one: nothing of the old subtree comes back.
    EXPECT_TRUE(store.createKey(Hive::CurrentUser, "A\\B\\C").created);
    // Creating A\B\C has just made A again as a parent, so the key opens, but without its old
    // value.
    EXPECT_FALSE(store.openKey(Hive::CurrentUser, "A")->value("top"));
    EXPECT_FALSE(store.openKey(Hive::CurrentUser, "A\\B\\C")->value("deep"));

    // An empty path, or a lone backslash, names the root of the hive, which neither kind of delete
    // may remove.
    EXPECT_EQ(store.deleteKey(Hive::CurrentUser, ""), RegistryStatus::AccessDenied);
    EXPECT_EQ(store.deleteTree(Hive::LocalMachine, "\\"), RegistryStatus::AccessDenied);
    ASSERT_TRUE(held);
    // A\B\C exists again by now, but the handle belongs to the key that was deleted and does not
    // pass over to the new one of the same path.
    EXPECT_FALSE(held->exists());
}

TEST_F(RegistryStoreTest, AnOpenedKeyStaysBoundToTheKeyItOpened) {
    // The path is deleted and made again while this handle is kept. From then on its reads come
    // back empty and its changes are refused with KeyDeleted, which tells a dead handle from a
    // missing value (NotFound).
    const RegistryKey old = create(kSuiteKey);
    ASSERT_EQ(old.setValue("Echo Server", RegistryValue::string("localhost")), RegistryStatus::Ok);
    ASSERT_EQ(store.deleteTree(Hive::CurrentUser, "Software"), RegistryStatus::Ok);
    const RegistryKey fresh = create(kSuiteKey);

    EXPECT_FALSE(old.exists());
    EXPECT_FALSE(old.value("Echo Server"));
    EXPECT_EQ(old.setValue("Echo Server", RegistryValue::string("x")), RegistryStatus::KeyDeleted);
    EXPECT_EQ(old.deleteValue("Echo Server"), RegistryStatus::KeyDeleted);
    EXPECT_TRUE(fresh.exists());
    // The refused write through the old handle must not have landed in the new key under the same
    // path.
    EXPECT_EQ(fresh.valueNames(), Names{});
}

TEST_F(RegistryStoreTest, EnumerationListsSubkeysByNameAndValuesInFirstSetOrder) {
    const RegistryKey key = create(kSuiteKey);
    // Made in an order that is neither sorted nor the expected one, so the listing below cannot
    // come out right by order of creation.
    for (const char* name : {"beta", "_under", "GAMMA", "Alpha", "alpha2"}) create(std::string(kSuiteKey) + "\\" + name);
    create(std::string(kSuiteKey) + "\\beta\\notListed");
    // The empty name is a valid value name and is listed like the others.
    for (const char* name : {"Zulu", "alpha", "Mike", ""}) key.setValue(name, RegistryValue::string(name));
    key.setValue("ZULU", RegistryValue::dword(1));  // a rewrite keeps its place

    // Upper-case order: '_' sorts after the letters.
    const Names subkeys{"Alpha", "alpha2", "beta", "GAMMA", "_under"};
    const Names values{"Zulu", "alpha", "Mike", ""};
    EXPECT_EQ(key.subkeyNames(), subkeys);
    EXPECT_EQ(key.valueNames(), values);
    // Reading by index must give the same order as the full listings; callers may use either.
    for (std::size_t i = 0; i < subkeys.size(); ++i) EXPECT_EQ(key.subkeyName(i), subkeys[i]) << i;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto entry = key.valueAt(i);
        ASSERT_TRUE(entry) << i;
        EXPECT_EQ(entry->name, values[i]);
        EXPECT_EQ(entry->value, key.value(values[i])) << i;
    }
    EXPECT_FALSE(key.subkeyName(subkeys.size()));
    EXPECT_FALSE(key.valueAt(values.size()));
    // Zulu was first set to a text and then rewritten as ZULU: the new data stands in the old
    // place.
    EXPECT_EQ(key.values().front().value, RegistryValue::dword(1));
    // Removing the second of four values closes the gap: Mike moves from index 2 to index 1, and
    // the order of the rest stays.
    EXPECT_EQ(key.deleteValue("alpha"), RegistryStatus::Ok);
    EXPECT_EQ(key.valueNames(), (Names{"Zulu", "Mike", ""}));
    EXPECT_EQ(store.openKey(Hive::CurrentUser, "")->subkeyNames(), Names{"Software"});
}

TEST_F(RegistryStoreTest, AllViewsShareOneSetOfKeys) {
    const RegistryView views[] = {RegistryView::Default, RegistryView::Bits64, RegistryView::Bits32};
    // All nine pairs of writing and reading view are tried. Path and number both come from the
    // writing view, so a read that reached another view's key would show another number.
    for (RegistryView written : views) {
        for (RegistryView read : views) {
            const std::string path = "Software\\View" + std::to_string(static_cast<int>(written));
            const auto created = store.createKey(Hive::LocalMachine, path, KeyKind::Persistent, written);
            ASSERT_EQ(created.status, RegistryStatus::Ok);
            created.key->setValue("v", RegistryValue::dword(static_cast<std::uint32_t>(written)));
            const auto key = store.openKey(Hive::LocalMachine, path, read);
            ASSERT_TRUE(key);
            EXPECT_EQ(key->value("v"), RegistryValue::dword(static_cast<std::uint32_t>(written)));
        }
    }
}

TEST_F(RegistryStoreTest, OnlyTheLocalMachineCanBeConnected) {
    // The buffer starts as zeros and one byte less than its size is offered to gethostname, so the
    // name ends in a zero even if it had to be cut.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const struct {
        std::string name;
        RegistryStatus status;
    } cases[] = {
        {"", RegistryStatus::Ok},
        {".", RegistryStatus::Ok},
        {"LocalHost", RegistryStatus::Ok},
        {host, RegistryStatus::Ok},
        {std::string("\\\\") + host, RegistryStatus::Ok},
        {"KORVANE-PC2", RegistryStatus::MachineUnreachable},
        {"\\\\10.0.0.7", RegistryStatus::MachineUnreachable},
        {std::string(host) + "x", RegistryStatus::MachineUnreachable},
    };
    // The host name must match as a whole: with an "x" added it is another machine. Case and two
    // leading backslashes make no difference.
    for (const auto& c : cases) EXPECT_EQ(RegistryStore::connect(c.name), c.status) << c.name;
}

TEST_F(RegistryStoreTest, ThreadsOfOneProcessShareTheStoreSafely) {
    // One key object is used by all four threads at once. Their value names differ, as in T0V5 and
    // T3V5, so each thread can expect to read back exactly what it has just written.
    const RegistryKey key = create(kSuiteKey);
    constexpr int kThreads = 4;
    constexpr int kValues = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kValues; ++i) {
                const std::string name = "T" + std::to_string(t) + "V" + std::to_string(i);
                EXPECT_EQ(key.setValue(name, RegistryValue::dword(static_cast<std::uint32_t>(i))), RegistryStatus::Ok);
                EXPECT_EQ(key.value(name), RegistryValue::dword(static_cast<std::uint32_t>(i)));
            }
        });
    }
    // Joining first means that all writes are finished before the count, 4 times 100 values.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(key.valueNames().size(), static_cast<std::size_t>(kThreads * kValues));
}

namespace {

// Finds the files set aside for this database by their name prefix. The "-wal" and "-shm" files
// that SQLite keeps beside a database are left out, so that one damaged file counts once.
std::vector<std::filesystem::path> DamagedCopies(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-") &&
            !entry.path().string().ends_with("-wal") && !entry.path().string().ends_with("-shm"))
            found.push_back(entry.path());
    return found;
}

std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(RegistryStoreDamageTest, ADamagedOrForeignFileIsKeptAsideSaidSoAndNeverWrittenInto) {
    korvane::testkit::ScopedSuite suite;
    const std::filesystem::path folder = SuiteRoot::path() / "damage";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "registry.sqlite";
    // A whole database whose second half is gone (a torn copy), and bytes that are no database.
    {
        RegistryStore good(file, folder / "run");
        auto key = good.createKey(Hive::CurrentUser, kSuiteKey).key;
        for (int i = 0; i < 400; ++i) key->setValue("Value" + std::to_string(i), RegistryValue::string(std::string(200, 'v')));
    }
    std::string whole = Bytes(file);
    // The cases below are made from the main file alone, so no side files of this good database
    // may be left next to them.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    whole = Bytes(file);
    // Makes sure that half the file is still over 4096 bytes: the torn case then keeps the SQLite
    // header and looks like a database at its start.
    ASSERT_GT(whole.size(), 8192u);
    // Another program's databases: tables of the store's names laid out otherwise, and other
    // tables only.
    const auto database = [&](const char* sql) {
        const std::filesystem::path other = folder / "other.sqlite";
        // The lambda is called several times with the same path; without this the next CREATE
        // TABLE would run in the previous database.
        std::filesystem::remove(other);
        { RegistryDatabase(other).execute(sql); }
        return Bytes(other);
    };
    const std::string foreign = database("CREATE TABLE keys(id TEXT, other BLOB); INSERT INTO keys VALUES('a', x'00');");
    const std::string otherTables = database("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('hello');");
    // Marked with the store's schema version, yet laid out otherwise or holding more.
    const std::string columnMissing = database(
        "CREATE TABLE keys(id INTEGER PRIMARY KEY, hive, parent, folded, name, volatile); PRAGMA user_version=1;");
    // The trigger makes any update of a row in keys fail. Such a file carries the expected version
    // number and could be read, and would fail only at a later change, so it has to be caught on
    // opening.
    const std::string withTrigger = database(
        "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, hive, parent, folded, name, volatile, key_stamp, "
        "tree_stamp); CREATE TABLE key_values(key, folded, name, type, data); CREATE TABLE meta(name, value); "
        "CREATE TRIGGER refuse BEFORE UPDATE ON keys BEGIN SELECT RAISE(ABORT, 'no'); END; PRAGMA user_version=1;");
    // A file format SQLite does not read (a schema format number above 4 in the header).
    std::string unknownFormat = whole;
    // The schema format number is a big-endian field of four bytes at offset 44, so byte 47 is its
    // lowest and the number becomes 36.
    unknownFormat[47] = 36;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"torn", whole.substr(0, whole.size() / 2)},
        {"random", std::string(5000, '\x5a')},
        {"foreign", foreign},
        {"other tables", otherTables},
        {"a column missing", columnMissing},
        {"a trigger", withTrigger},
        {"unknown format", unknownFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case set aside, so that the count of one below speaks for this
        // case alone.
        for (const auto& old : DamagedCopies(file)) std::filesystem::remove(old);
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes; }
        std::vector<std::string> errors;
        EventLog::installSink([&](std::string_view, EventLog::Type type, std::string_view text) {
            if (type == EventLog::Type::Error) errors.emplace_back(text);
        });
        {
            RegistryStore store(file, folder / "run");
            // Also holds for the torn case, whose first half came from a database with this key:
            // nothing is carried over from a damaged file.
            EXPECT_FALSE(store.keyExists(Hive::CurrentUser, kSuiteKey)) << "a new file, with defaults";
            ASSERT_EQ(store.createKey(Hive::CurrentUser, kSuiteKey).status, RegistryStatus::Ok);
        }
        // The sink refers to the local errors vector, so it is taken out before the vector ends
        // with this pass of the loop.
        EventLog::installSink({});
        const auto kept = DamagedCopies(file);
        ASSERT_EQ(kept.size(), 1u);
        // Compared after the store has created a key and closed, so a write that went to the old
        // file would show here.
        EXPECT_EQ(Bytes(kept[0]), c.bytes) << "kept as it was found, nothing written into it";
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(kept[0].filename().string()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
    }
}

TEST(RegistryStoreDamageTest, AnEmptyFileIsSaidToHoldNoSettings) {
    korvane::testkit::ScopedSuite suite;
    const std::filesystem::path file = SuiteRoot::path() / "empty.sqlite";
    { std::ofstream(file, std::ios::binary) << ""; }
    std::vector<std::string> warnings;
    // Only warnings are collected: an empty file is reported more mildly than a damaged one, and
    // the store still works on it.
    EventLog::installSink([&](std::string_view, EventLog::Type type, std::string_view text) {
        if (type == EventLog::Type::Warning) warnings.emplace_back(text);
    });
    {
        RegistryStore store(file, SuiteRoot::path() / "run-empty");
        EXPECT_EQ(store.createKey(Hive::CurrentUser, kSuiteKey).status, RegistryStatus::Ok);
    }
    EventLog::installSink({});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("is empty"), std::string::npos) << warnings[0];
}

namespace {

// The child's part: opens the read-only file and writes what it found to the report file.
KORVANE_CHILD_ROLE(readOnlyRegistry) {
    // Root may write whatever the permission bits say, which would make the read-only file
    // writable. If that power cannot be given up, the special exit code makes the parent skip the
    // test.
    if (!korvane::testkit::leaveFileOverride()) return korvane::testkit::kNoFileOverrideExit;
    std::vector<std::string> errors;
    EventLog::installSink([&](std::string_view, EventLog::Type type, std::string_view text) {
        if (type == EventLog::Type::Error) errors.emplace_back(text);
    });
    std::string out;
    // An exception is turned into report text, so the parent's comparison shows its message.
    try {
        RegistryStore store(args.at(0), args.at(1));
        out = store.isReadOnly() ? "read-only" : "writable";
        const auto key = store.openKey(Hive::LocalMachine, kSuiteKey);
        const auto links = key ? key->value("NumberOfLinks") : std::nullopt;
        // The size is checked before the first byte is read. That byte is the lowest of the DWORD,
        // so a stored 3 gives " links=3".
        out += links && links->data.size() == 4 ? " links=" + std::to_string(links->data[0]) : " links=none";
        // Writes 9 where the file holds 3, so a change that got through would be seen by the
        // parent afterwards.
        out += std::string(" set=") +
               toString(key ? key->setValue("NumberOfLinks", RegistryValue::dword(9)) : RegistryStatus::NotFound);
        // Creating a key that is already there needs no change to the file and so answers ok,
        // unlike the new key after it.
        out += std::string(" existing=") + toString(store.createKey(Hive::LocalMachine, kSuiteKey).status);
        out += std::string(" new=") + toString(store.createKey(Hive::CurrentUser, "Software\\New").status);
        out += std::string(" delete=") + toString(store.deleteTree(Hive::LocalMachine, kSuiteKey));
    } catch (const std::exception& error) {
        out = std::string("threw: ") + error.what();
    }
    // " told" is added once for each matching error. The parent compares the whole text, so the
    // message has to come exactly once.
    for (const std::string& error : errors)
        if (error.find("cannot be written") != std::string::npos && error.find("changes to them are not kept") != std::string::npos)
            out += " told";
    EventLog::installSink({});
    std::ofstream(args.at(2)) << out;
    return 0;
}

}  // namespace

// A settings database the program may read but not write is read as it stands (not taken as
// empty), every change is refused, and the event log says that changes are not kept.
TEST(RegistryStoreReadOnlyTest, AFileThatCannotBeWrittenIsReadAndRefusesEveryChange) {
    korvane::testkit::ScopedSuite suite;
    struct Case {
        const char* what;
        bool folderToo;
    } cases[] = {{"a read-only file", false}, {"a read-only file in a read-only folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = SuiteRoot::path() / (c.folderToo ? "ro-folder" : "ro-file");
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "registry.sqlite";
        {
            // This store is closed at the end of the block, before the permissions are taken away;
            // the value 3 is what the child must find.
            RegistryStore store(file, SuiteRoot::path() / "run-ro");
            auto key = store.createKey(Hive::LocalMachine, kSuiteKey).key;
            ASSERT_EQ(key->setValue("NumberOfLinks", RegistryValue::dword(3)), RegistryStatus::Ok);
        }
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
        if (c.folderToo)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        // The report lies outside the folder under test, which the child cannot write to in the
        // second case.
        const std::filesystem::path report = SuiteRoot::path() / "report.txt";
        korvane::testkit::ChildProcess child("readOnlyRegistry",
                                             {file.string(), (SuiteRoot::path() / "run-ro-child").string(), report.string()});
        const std::optional<int> code = child.wait();
        // Permissions are given back before the first assertion, since a failed one leaves the
        // test at once and would leave a locked folder behind.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        ASSERT_TRUE(code);
        if (*code == korvane::testkit::kNoFileOverrideExit) GTEST_SKIP() << "this system gives root no way to leave its powers";
        ASSERT_EQ(*code, 0);
        EXPECT_EQ(Bytes(report), "read-only links=3 set=access denied existing=ok new=access denied delete=access denied told");
        RegistryStore after(file, SuiteRoot::path() / "run-ro");
        const auto links = after.openKey(Hive::LocalMachine, kSuiteKey)->value("NumberOfLinks");
        ASSERT_TRUE(links);
        // Still 3, not the child's 9, and the key has survived the child's deleteTree.
        EXPECT_EQ(links->data[0], 3) << "nothing was written into it";
    }
}
