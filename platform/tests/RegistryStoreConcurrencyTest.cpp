/*
 * Checks that writes to one registry key from three processes at once all survive. The test
 * process starts two children in the role below, and a separate gate key carries the handshake:
 * each child sets a ready value and polls for "go", which the parent sets once both have reported.
 * The parent then writes values of its own while the children run, waits for both, and compares
 * the key's contents with what was written. A child's exit code tells which step failed, from 2
 * for the gate to 5 for a value, and 0 means that all its writes returned Ok.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/RegistryStore.h"
#include "testkit/ChildProcess.h"
#include "testkit/ScopedSuite.h"

using namespace korvane::platform;
using namespace std::chrono_literals;

namespace {

constexpr const char* kKey = "Software\\ZETVELK\\Korvane\\Shared";
constexpr const char* kGate = "Software\\ZETVELK\\Korvane\\Gate";
constexpr int kValuesPerWriter = 300;

// Polls in real time until ready() holds or a generous deadline passes.
template <typename Ready>
bool pollUntil(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The writer's name keeps the sets of names apart, as in "first-0" and "second-0", so no write
// replaces another and the final count is a plain sum.
std::string valueName(const std::string& writer, int i) { return writer + "-" + std::to_string(i); }

}  // namespace

// Announces that it is ready, waits for the gate so that both writers start together, then
// writes its values one transaction each, half of them through a freshly opened key.
KORVANE_CHILD_ROLE(registryWriter) {
    const std::string& writer = args.at(0);
    RegistryStore& store = RegistryStore::instance();
    const auto gate = store.createKey(Hive::CurrentUser, kGate).key;
    if (!gate || gate->setValue("ready-" + writer, RegistryValue::dword(1)) != RegistryStatus::Ok) return 2;
    if (!pollUntil([&] { return gate->value("go").has_value(); })) return 3;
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
    // Both children must have reported before "go" is set; otherwise the faster one could finish
    // its writes before the other had started.
    ASSERT_TRUE(pollUntil([&] { return gate->value("ready-first") && gate->value("ready-second"); }));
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

    // 300 + 300 + 50 = 650 names; a lost name shows here even if it is one of the parent's, whose
    // values are not compared below.
    EXPECT_EQ(key->valueNames().size(), static_cast<std::size_t>(2 * kValuesPerWriter + 50));
    for (const std::string writer : {"first", "second"}) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            EXPECT_EQ(key->value(valueName(writer, i)), RegistryValue::string(valueName(writer, i) + "-data"))
                << writer << " " << i;
        }
    }
}
