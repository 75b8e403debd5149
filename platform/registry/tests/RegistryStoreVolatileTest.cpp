/*
 * Checks how long volatile and persistent registry keys live. Opening another store on the same
 * file and run directory stands for another program of the same run, and deleting the directory
 * before opening one stands for a new run. Volatile keys must then be gone from the file while
 * persistent ones stay. Changes have to reach the file before the next store looks, so a test
 * closes or flushes the earlier store first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::platform;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBase = "Software\\ZETVELK";
constexpr const char* kChecker = "Software\\ZETVELK\\Instance Checker";

// Members are initialised in the order they are declared, so suite must stay ahead of file and
// run, which are built from its root.
class RegistryStoreVolatileTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    fs::path file = suite.root() / RegistryStore::kFileName;
    fs::path run = suite.root() / "run";

    // A store as a newly started program opens it.
    std::unique_ptr<RegistryStore> open() { return std::make_unique<RegistryStore>(file, run); }

    // The LocalMachine path has no existing parents, so this call also makes Software, Volatile
    // and Deeper on the way. A failed ASSERT in here returns from the helper only; the calling
    // test goes on.
    void publish(RegistryStore& store) {
        auto base = store.createKey(Hive::CurrentUser, kBase);
        ASSERT_EQ(base.status, RegistryStatus::Ok);
        base.key->setValue("kept", RegistryValue::dword(1));
        auto checker = store.createKey(Hive::CurrentUser, kChecker, KeyKind::Volatile);
        ASSERT_EQ(checker.status, RegistryStatus::Ok);
        checker.key->setValue("DeskScreen Handle", RegistryValue::dword(0x1234));
        ASSERT_EQ(store.createKey(Hive::CurrentUser, std::string(kChecker) + "\\Below", KeyKind::Volatile).status,
                  RegistryStatus::Ok);
        ASSERT_EQ(store.createKey(Hive::LocalMachine, "Software\\Volatile\\Deeper\\Deepest", KeyKind::Volatile).status,
                  RegistryStatus::Ok);
    }
};

}  // namespace

TEST_F(RegistryStoreVolatileTest, VolatileKeysLastAsLongAsTheRunDirectory) {
    // The temporary store is destroyed at the end of this statement, so the next one finds only
    // what was left in the file.
    publish(*open());

    // Later programs of the same run see the volatile keys.
    auto sameRun = open();
    EXPECT_EQ(sameRun->openKey(Hive::CurrentUser, kChecker)->value("DeskScreen Handle"), RegistryValue::dword(0x1234));
    EXPECT_TRUE(sameRun->keyExists(Hive::LocalMachine, "Software\\Volatile\\Deeper\\Deepest"));
    sameRun.reset();

    fs::remove_all(run);
    auto nextRun = open();
    for (const char* gone : {kChecker, "Software\\ZETVELK\\Instance Checker\\Below"}) {
        EXPECT_FALSE(nextRun->keyExists(Hive::CurrentUser, gone)) << gone;
    }
    EXPECT_EQ(nextRun->openKey(Hive::CurrentUser, kBase)->value("kept"), RegistryValue::dword(1));
    // Keys made on the way to a volatile key are persistent.
    EXPECT_FALSE(nextRun->keyExists(Hive::LocalMachine, "Software\\Volatile\\Deeper\\Deepest"));
    EXPECT_TRUE(nextRun->keyExists(Hive::LocalMachine, "Software\\Volatile\\Deeper"));

    // Only the first program of a run clears: what it publishes stays for the next ones.
    publish(*nextRun);
    // nextRun stays open here, so its changes must be flushed before the second store can be
    // expected to see them.
    nextRun->flush();
    auto secondOfRun = open();
    EXPECT_TRUE(secondOfRun->keyExists(Hive::CurrentUser, "Software\\ZETVELK\\Instance Checker\\Below"));
    EXPECT_TRUE(secondOfRun->keyExists(Hive::LocalMachine, "Software\\Volatile\\Deeper\\Deepest"));
}

TEST_F(RegistryStoreVolatileTest, KeysUnderAVolatileKeyMustBeVolatileThemselves) {
    auto store = open();
    ASSERT_EQ(store->createKey(Hive::CurrentUser, kChecker, KeyKind::Volatile).status, RegistryStatus::Ok);
    // Without a kind argument the key is asked for as persistent. The refusal covers the whole
    // path: the intermediate Persistent is not left behind either.
    const auto refused = store->createKey(Hive::CurrentUser, std::string(kChecker) + "\\Persistent\\Deep");
    EXPECT_EQ(refused.status, RegistryStatus::ChildMustBeVolatile);
    EXPECT_FALSE(refused.key);
    EXPECT_FALSE(store->keyExists(Hive::CurrentUser, std::string(kChecker) + "\\Persistent"));
    // Keys made on the way below a volatile key are volatile too.
    ASSERT_EQ(store->createKey(Hive::CurrentUser, std::string(kChecker) + "\\Mid\\Leaf", KeyKind::Volatile).status,
              RegistryStatus::Ok);
    // This refusal is the evidence that Mid became volatile, since a persistent parent would have
    // accepted the key.
    EXPECT_EQ(store->createKey(Hive::CurrentUser, std::string(kChecker) + "\\Mid\\Other").status,
              RegistryStatus::ChildMustBeVolatile);

    // An existing key keeps its kind whatever the opener asks for.
    EXPECT_EQ(store->createKey(Hive::CurrentUser, kChecker).status, RegistryStatus::Ok);
    EXPECT_EQ(store->createKey(Hive::CurrentUser, kBase, KeyKind::Volatile).status, RegistryStatus::Ok);
    store->flush();
    fs::remove_all(run);
    auto next = open();
    // kChecker was last opened as persistent and kBase as volatile, the reverse of what they are;
    // each goes or stays by the kind it was made with.
    EXPECT_FALSE(next->keyExists(Hive::CurrentUser, kChecker));
    EXPECT_TRUE(next->keyExists(Hive::CurrentUser, kBase));
}
