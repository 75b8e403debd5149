/*
 * Checks that several processes can write to one registry key at the same time without losing a
 * value. The test starts two child processes in the role below, and they meet at a gate key in the
 * same store: each child sets a ready value, the parent waits for both and then sets "go". The
 * parent writes to the shared key meanwhile, waits for both children to end, and only then counts
 * and reads back the values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::platform;
using korvane::testkit::eventually;
using namespace std::chrono_literals;

namespace {

constexpr const char* kKey = "Software\\ZETVELK\\Korvane\\Shared";
constexpr const char* kGate = "Software\\ZETVELK\\Korvane\\Gate";
constexpr int kValuesPerWriter = 300;

// The writer's name comes first, as in "first-0" or "parent-49", so no two processes write the
// same value and the final count can be exact.
std::string valueName(const std::string& writer, int i) { return writer + "-" + std::to_string(i); }

}  // namespace

// Announces that it is ready, waits for the gate so that both writers start together, then
// writes its values one transaction each, half of them through a freshly opened key.
KORVANE_CHILD_ROLE(registryWriter) {
    const std::string& writer = args.at(0);
    RegistryStore& store = RegistryStore::instance();
    const auto gate = store.createKey(Hive::CurrentUser, kGate).key;
    // Each failing step has its own exit code, 2 to 5, so the parent's check of wait() shows how
    // far the child got.
    if (!gate || gate->setValue("ready-" + writer, RegistryValue::dword(1)) != RegistryStatus::Ok) return 2;
    if (!eventually([&] { return gate->value("go").has_value(); }, 60s)) return 3;
    const auto key = store.createKey(Hive::CurrentUser, kKey).key;
    if (!key) return 4;
    for (int i = 0; i < kValuesPerWriter; ++i) {
        const auto value = RegistryValue::string(valueName(writer, i) + "-data");
        const auto target = i % 2 == 0 ? key : store.openKey(Hive::CurrentUser, kKey);
        if (!target || target->setValue(valueName(writer, i), value) != RegistryStatus::Ok) return 5;
    }
    return 0;
}

TEST(RegistryStoreConcurrencyTest, TwoProcessesWritingOneKeyAtOnceLoseNothing) {
    korvane::testkit::ScopedSuite suite;
    RegistryStore& store = RegistryStore::instance();
    const auto gate = store.createKey(Hive::CurrentUser, kGate).key;
    ASSERT_TRUE(gate);

    korvane::testkit::ChildProcess first("registryWriter", {"first"});
    korvane::testkit::ChildProcess second("registryWriter", {"second"});
    ASSERT_TRUE(eventually([&] { return gate->value("ready-first") && gate->value("ready-second"); }, 60s));
    ASSERT_EQ(gate->setValue("go", RegistryValue::dword(1)), RegistryStatus::Ok);
    // This process writes to the same key meanwhile.
    const auto key = store.createKey(Hive::CurrentUser, kKey).key;
    ASSERT_TRUE(key);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(key->setValue(valueName("parent", i), RegistryValue::dword(static_cast<std::uint32_t>(i))),
                  RegistryStatus::Ok);
    }
    EXPECT_EQ(first.wait(60s), 0);
    EXPECT_EQ(second.wait(60s), 0);

    // Two writers with 300 values each and 50 from the parent make 650; a lost write would leave
    // fewer.
    EXPECT_EQ(key->valueNames().size(), static_cast<std::size_t>(2 * kValuesPerWriter + 50));
    for (const std::string writer : {"first", "second"}) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            EXPECT_EQ(key->value(valueName(writer, i)), RegistryValue::string(valueName(writer, i) + "-data"))
                << writer << " " << i;
        }
    }
}
