#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/registry/RegistryDatabase.h"
#include "platform/registry/RegistryPath.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::platform;
using korvane::testkit::eventually;

namespace {

constexpr const char* kKey = "Software\\ZETVELK\\Korvane";

// Another program's connection to the store's file, holding its write lock while it lives
// (until release), so the store's writer cannot commit anything meanwhile.
class OtherProgramsLock {
public:
    explicit OtherProgramsLock(const std::filesystem::path& file) : m_db(file) { m_db.execute("BEGIN IMMEDIATE"); }
    ~OtherProgramsLock() { release(); }
    OtherProgramsLock(const OtherProgramsLock&) = delete;
    OtherProgramsLock& operator=(const OtherProgramsLock&) = delete;

    void release() {
        if (!m_held) return;
        m_db.execute("COMMIT");
        m_held = false;
    }
    RegistryDatabase& db() { return m_db; }

private:
    RegistryDatabase m_db;
    bool m_held = true;
};

// What the file holds, read as another program reads it.
std::optional<RegistryValue> inFile(const std::filesystem::path& file, const std::string& folded,
                                    const std::string& name) {
    RegistryDatabase db(file);
    auto q = db.query("SELECT type, data FROM key_values JOIN keys ON keys.id = key_values.key "
                      "WHERE keys.hive = 0 AND keys.folded = ?1 AND key_values.folded = ?2");
    q.bind(1, folded).bind(2, RegistryPath::fold(name));
    if (!q.step()) return std::nullopt;
    return RegistryValue{static_cast<ValueType>(q.integer(0)), q.blob(1)};
}

std::vector<std::string> valueNamesInFile(const std::filesystem::path& file, const std::string& folded) {
    RegistryDatabase db(file);
    auto q = db.query("SELECT key_values.name FROM key_values JOIN keys ON keys.id = key_values.key "
                      "WHERE keys.hive = 0 AND keys.folded = ?1 ORDER BY key_values.rowid");
    q.bind(1, folded);
    std::vector<std::string> names;
    while (q.step()) names.push_back(q.text(0));
    return names;
}

const std::string kFolded = RegistryPath::fold("Software") + "\\" + RegistryPath::fold("ZETVELK") + "\\" +
                            RegistryPath::fold("Korvane");

class RegistryStoreWriterTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    RegistryStore& store = RegistryStore::instance();
    RegistryKey key = *store.createKey(Hive::CurrentUser, kKey).key;

    void SetUp() override { store.flush(); }
};

}  // namespace

// While another program holds the file, each change returns at once (the old wait was 15 s, then
// an error), the process reads it back in every way, the file does not hold it yet, and it lands
// once the lock is released.
TEST_F(RegistryStoreWriterTest, AChangeMadeWhileAnotherProgramHoldsTheFileIsSeenAtOnceAndLandsAfter) {
    ASSERT_EQ(key.setValue("Kept", RegistryValue::dword(1)), RegistryStatus::Ok);
    ASSERT_EQ(key.setValue("Gone", RegistryValue::dword(2)), RegistryStatus::Ok);
    ASSERT_EQ(store.createKey(Hive::CurrentUser, std::string(kKey) + "\\Doomed\\Inner").status, RegistryStatus::Ok);
    store.flush();

    OtherProgramsLock other(store.file());
    EXPECT_EQ(key.setValue("Kept", RegistryValue::dword(10)), RegistryStatus::Ok);
    EXPECT_EQ(key.setValue("New", RegistryValue::string("fresh")), RegistryStatus::Ok);
    EXPECT_EQ(key.deleteValue("Gone"), RegistryStatus::Ok);
    const CreatedKey made = store.createKey(Hive::CurrentUser, std::string(kKey) + "\\Pages\\Filing");
    ASSERT_EQ(made.status, RegistryStatus::Ok);
    EXPECT_TRUE(made.created);
    EXPECT_EQ(made.key->setValue("Path", RegistryValue::string("/media/usb")), RegistryStatus::Ok);
    const auto doomed = store.openKey(Hive::CurrentUser, std::string(kKey) + "\\Doomed");
    ASSERT_TRUE(doomed);
    EXPECT_EQ(store.deleteTree(Hive::CurrentUser, std::string(kKey) + "\\Doomed"), RegistryStatus::Ok);

    // Read back by this process: values, enumerations, existence, the outcomes of later calls.
    EXPECT_EQ(key.value("Kept"), RegistryValue::dword(10));
    EXPECT_EQ(key.value("kept"), RegistryValue::dword(10)) << "names compare ignoring case";
    EXPECT_FALSE(key.value("Gone"));
    EXPECT_EQ(key.deleteValue("Gone"), RegistryStatus::NotFound);
    EXPECT_EQ(key.valueNames(), (std::vector<std::string>{"Kept", "New"}));
    EXPECT_EQ(key.valueAt(1), (NamedValue{"New", RegistryValue::string("fresh")}));
    EXPECT_EQ(key.subkeyNames(), (std::vector<std::string>{"Pages"}));
    EXPECT_EQ(key.subkeyName(0), "Pages");
    EXPECT_FALSE(key.subkeyName(1));
    EXPECT_EQ(store.openKey(Hive::CurrentUser, std::string(kKey) + "\\PAGES\\filing")->value("Path"),
              RegistryValue::string("/media/usb"));
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, std::string(kKey) + "\\Doomed\\Inner"));
    EXPECT_FALSE(doomed->exists());
    EXPECT_EQ(doomed->setValue("x", RegistryValue::dword(0)), RegistryStatus::KeyDeleted);
    EXPECT_EQ(store.deleteKey(Hive::CurrentUser, std::string(kKey) + "\\Pages"), RegistryStatus::HasSubkeys);
    EXPECT_EQ(store.deleteKey(Hive::CurrentUser, std::string(kKey) + "\\Doomed"), RegistryStatus::NotFound);

    // Not in the file while the other program holds it.
    EXPECT_EQ(inFile(store.file(), kFolded, "Kept"), RegistryValue::dword(1));
    EXPECT_FALSE(inFile(store.file(), kFolded, "New"));

    other.release();
    store.flush();
    EXPECT_EQ(inFile(store.file(), kFolded, "Kept"), RegistryValue::dword(10));
    EXPECT_EQ(inFile(store.file(), kFolded, "New"), RegistryValue::string("fresh"));
    EXPECT_FALSE(inFile(store.file(), kFolded, "Gone"));
    EXPECT_EQ(valueNamesInFile(store.file(), kFolded), (std::vector<std::string>{"Kept", "New"}));
    // The handle of the key made while it waited names the key the writer made.
    EXPECT_EQ(made.key->value("Path"), RegistryValue::string("/media/usb"));
    EXPECT_EQ(made.key->setValue("Drive", RegistryValue::dword(1)), RegistryStatus::Ok);
    store.flush();
    EXPECT_EQ(inFile(store.file(), kFolded + "\\PAGES\\FILING", "Drive"), RegistryValue::dword(1));
    RegistryStore fresh(store.file(), suite.root() / "run");
    EXPECT_FALSE(fresh.keyExists(Hive::CurrentUser, std::string(kKey) + "\\Doomed"));
    EXPECT_EQ(fresh.openKey(Hive::CurrentUser, kKey)->subkeyNames(), (std::vector<std::string>{"Pages"}));
}

// Changes reach the file in the order they were made: the last write of a value wins, a key
// deleted and made again holds only what came after, and values keep the order of their first set.
TEST_F(RegistryStoreWriterTest, ChangesLandInTheOrderTheyWereMade) {
    OtherProgramsLock other(store.file());
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(key.setValue("V" + std::to_string(i), RegistryValue::dword(static_cast<std::uint32_t>(i))),
                  RegistryStatus::Ok);
    }
    ASSERT_EQ(key.setValue("V0", RegistryValue::string("last")), RegistryStatus::Ok);
    const std::string page = std::string(kKey) + "\\Page";
    store.createKey(Hive::CurrentUser, page).key->setValue("Old", RegistryValue::dword(1));
    ASSERT_EQ(store.deleteTree(Hive::CurrentUser, page), RegistryStatus::Ok);
    store.createKey(Hive::CurrentUser, page).key->setValue("New", RegistryValue::dword(2));
    ASSERT_EQ(key.deleteValue("V1"), RegistryStatus::Ok);
    ASSERT_EQ(key.setValue("V1", RegistryValue::dword(11)), RegistryStatus::Ok);
    other.release();
    store.flush();

    std::vector<std::string> expected{"V0"};
    for (int i = 2; i < 50; ++i) expected.push_back("V" + std::to_string(i));
    expected.push_back("V1");  // deleted and set again: last
    EXPECT_EQ(valueNamesInFile(store.file(), kFolded), expected);
    EXPECT_EQ(inFile(store.file(), kFolded, "V0"), RegistryValue::string("last"));
    EXPECT_EQ(inFile(store.file(), kFolded, "V1"), RegistryValue::dword(11));
    EXPECT_EQ(valueNamesInFile(store.file(), kFolded + "\\PAGE"), (std::vector<std::string>{"New"}));
    EXPECT_EQ(key.valueNames(), expected) << "this process's view after the commits is the file's";
}

// A change the writer cannot commit is not lost in silence: the key was deleted by another
// program between the call (answered Ok) and the commit.
TEST_F(RegistryStoreWriterTest, AChangeTheWriterCannotCommitIsLogged) {
    korvane::testkit::EventLogCapture captured;
    const RegistryKey page = *store.createKey(Hive::CurrentUser, std::string(kKey) + "\\Page").key;
    store.flush();
    OtherProgramsLock other(store.file());
    ASSERT_EQ(page.setValue("Lost", RegistryValue::dword(1)), RegistryStatus::Ok);
    other.db().execute("DELETE FROM keys WHERE folded LIKE '%\\PAGE'");
    other.release();
    store.flush();
    EXPECT_TRUE(eventually([&] { return captured.contains("was not kept"); }));
    EXPECT_TRUE(captured.contains("Lost")) << "the entry names the value";
    EXPECT_FALSE(page.exists());
}

// flush() is the point after which another connection reads every change made before it.
TEST_F(RegistryStoreWriterTest, AfterFlushAnotherConnectionReadsEveryChange) {
    for (int i = 0; i < 20; ++i) key.setValue("N", RegistryValue::dword(static_cast<std::uint32_t>(i)));
    store.flush();
    EXPECT_EQ(inFile(store.file(), kFolded, "N"), RegistryValue::dword(19));
    EXPECT_TRUE(store.flush(std::chrono::milliseconds(0))) << "nothing waits";
    OtherProgramsLock other(store.file());
    key.setValue("N", RegistryValue::dword(20));
    EXPECT_FALSE(store.flush(std::chrono::milliseconds(1))) << "a bounded flush gives up while the file is held";
    EXPECT_FALSE(RegistryStore::flushAll(std::chrono::milliseconds(1)));
    other.release();
    EXPECT_TRUE(RegistryStore::flushAll(RegistryStore::kFlushBound));
    EXPECT_EQ(inFile(store.file(), kFolded, "N"), RegistryValue::dword(20));
}
