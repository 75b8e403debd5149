#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "platform/system/Clock.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using namespace std::chrono_literals;
using testkit::CallOnThread;
using testkit::eventually;
using testkit::ManualTime;

namespace {

constexpr const char* kKey = "Software\\ZETVELK\\Zet Velk Bravik\\Main";
constexpr const char* kValue = "Auto Keep Frequency";
constexpr const char* kDoneKey = "Software\\ZETVELK\\WaitTestDone";

class GenericRegistryObjectWaitTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    CCurrentUserRegistryObject reg;

    GenericRegistryObjectWaitTest() { reg.WriteInt(kKey, kValue, 1); }
};

}  // namespace

KORVANE_CHILD_ROLE(writeUntilDone) {
    // Keeps changing the value until the parent has seen a change, so the parent never depends
    // on when its wait began.
    CCurrentUserRegistryObject reg;
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    for (int n = 100; std::chrono::steady_clock::now() < giveUp; ++n) {
        if (reg.KeyExists(kDoneKey)) return 0;
        reg.WriteInt(kKey, kValue, n);
        platform::sleepMs(5);
    }
    return 1;
}

TEST_F(GenericRegistryObjectWaitTest, OnlyDifferentBytesEndTheWait) {
    ManualTime time;
    CallOnThread waiting([&] { return reg.WaitForValueChange(kKey, kValue, 300s); });
    // The same bytes again, other values and subkeys: writes under the key that change nothing
    // of this value. Kept up for a while so that they reach the wait.
    const auto until = std::chrono::steady_clock::now() + 100ms;
    while (std::chrono::steady_clock::now() < until && !waiting.endsWithin(0ms)) {
        reg.WriteInt(kKey, kValue, 1);
        reg.WriteInt(kKey, "Other", 5);
        reg.WriteInt(std::string(kKey) + "\\Sub", kValue, 2);
    }
    EXPECT_FALSE(waiting.endsWithin(0ms));
    for (int n = 2; !waiting.endsWithin(1ms) && n < 100000; ++n) {
        reg.WriteInt(kKey, kValue, n);
    }
    EXPECT_TRUE(waiting.result());
    EXPECT_EQ(time.now(), 0u);
}

// A caller that read the value, then waits from what it read, hears of a change made between its
// read and its wait at once; the same bytes, or a value still missing, wait on.
TEST_F(GenericRegistryObjectWaitTest, AWaitFromWhatTheCallerReadEndsAtOnceWhenTheValueHasChangedSince) {
    ManualTime time;
    struct Case {
        const char* what;
        bool deleteAfterRead;
        int writeAfterRead;  // 0: none
        bool changed;
    };
    const Case cases[] = {
        {"written again with the same bytes", false, 1, false},
        {"changed", false, 7, true},
        {"deleted", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reg.WriteInt(kKey, kValue, 1));
        std::vector<std::uint8_t> read;
        ASSERT_TRUE(reg.ReadBinary(kKey, kValue, read));
        if (c.deleteAfterRead) {
            ASSERT_TRUE(reg.DeleteValue(kKey, kValue));
        }
        if (c.writeAfterRead != 0) {
            ASSERT_TRUE(reg.WriteInt(kKey, kValue, c.writeAfterRead));
        }
        EXPECT_EQ(reg.WaitForValueChangeFrom(kKey, kValue, read, 0ms), c.changed);
    }
    // The last case left the value missing.
    EXPECT_FALSE(reg.WaitForValueChangeFrom(kKey, kValue, {}, 0ms)) << "missing, and read as missing";
}

TEST_F(GenericRegistryObjectWaitTest, AValueThatAppearsOrVanishesIsAChange) {
    ManualTime time;
    CallOnThread appearing([&] { return reg.WaitForValueChange(kKey, "New", 300s); });
    for (int n = 0; !appearing.endsWithin(1ms) && n < 100000; ++n) {
        reg.DeleteValue(kKey, "New");
        reg.WriteInt(kKey, "New", 1);
    }
    EXPECT_TRUE(appearing.result());
}

TEST_F(GenericRegistryObjectWaitTest, TheWaitTimesOutOnTheSuiteClock) {
    ManualTime time(1000);
    EXPECT_FALSE(reg.WaitForValueChange(kKey, kValue, 0ms));

    std::uint64_t endedAt = 0;
    CallOnThread waiting([&] {
        const bool changed = reg.WaitForValueChange(kKey, kValue, 60s);
        endedAt = time.now();
        return changed;
    });
    // Time passes in steps, with writes of the same bytes between them, until the wait gives up.
    eventually([&] {
        if (waiting.endsWithin(1ms)) return true;
        reg.WriteInt(kKey, kValue, 1);
        time.clock().advance(5s);
        return false;
    });
    EXPECT_FALSE(waiting.result());
    EXPECT_GE(endedAt, 1000u + 60000u);
}

TEST_F(GenericRegistryObjectWaitTest, AStopRequestEndsTheWait) {
    std::stop_source stop;
    CallOnThread waiting([&] { return reg.WaitForValueChange(kKey, kValue, std::nullopt, stop.get_token()); });
    // The stop meets a wait under way, not one yet to begin.
    waiting.waitUntilBlockedInAnyWait();
    EXPECT_FALSE(waiting.endsWithin(0ms));
    stop.request_stop();
    EXPECT_FALSE(waiting.result());
    EXPECT_FALSE(reg.WaitForValueChange(kKey, kValue, std::nullopt, stop.get_token()));  // already stopped
}

TEST_F(GenericRegistryObjectWaitTest, AMissingOrDeletedKeyEndsTheWait) {
    EXPECT_FALSE(reg.WaitForValueChange("Software\\Nowhere", kValue));
    reg.WriteInt("Software\\Doomed", kValue, 1);
    CallOnThread waiting([&] { return reg.WaitForValueChange("Software\\Doomed", "x"); });
    for (int n = 0; !waiting.endsWithin(1ms) && n < 100000; ++n) {
        reg.DeleteKeyTree("Software\\Doomed");
        reg.WriteInt("Software\\Doomed", kValue, 1);
    }
    EXPECT_FALSE(waiting.result());
}

TEST_F(GenericRegistryObjectWaitTest, AWriteByAnotherProgramEndsTheWait) {
    // Real clock: another process's writes arrive by polling.
    korvane::testkit::ChildProcess child("writeUntilDone");
    EXPECT_TRUE(reg.WaitForValueChange(kKey, kValue, 30s));
    reg.WriteInt(kDoneKey, "Done", 1);
    EXPECT_EQ(child.wait(), 0);
}
