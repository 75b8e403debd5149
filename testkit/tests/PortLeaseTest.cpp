/*
 * Checks that leased port offsets keep parallel users apart, first on the list of offsets, then on
 * leases held within one process and across two. For the latter, a child process takes a lease of
 * its own while the parent still holds two.
 */
#include "testkit/PortLease.h"

#include <gtest/gtest.h>

#include <set>

#include "testkit/ChildProcess.h"

using korvane::testkit::PortLease;

TEST(PortLeaseTest, OffsetsNeverShareAPort) {
    const std::set<int> bases{1000, 1031, 1911, 1912, 5100, 5500, 5511, 6020, 6039, 6050, 21928, 21959};
    const auto& offsets = PortLease::offsets();
    ASSERT_GE(offsets.size(), 16u);
    std::set<int> seen;
    for (int offset : offsets) {
        EXPECT_GT(offset, 0);
        // The highest base is 21959, so no offset may exceed 10808.
        for (int base : bases) EXPECT_LT(base + offset, 32768);
    }
    // Spot check of the property on the extreme ports of each range.
    for (size_t i = 0; i < offsets.size(); ++i)
        for (size_t j = i + 1; j < offsets.size(); ++j)
            for (int a : bases)
                for (int b : bases) EXPECT_NE(a + offsets[i], b + offsets[j]);
}

// Runs in the child process and reports through its exit code: 1 if it was given the parent's
// offset, 0 otherwise.
KORVANE_CHILD_ROLE(holdsNoLease) {
    PortLease lease;
    return lease.offset() == std::stoi(args.at(0)) ? 1 : 0;
}

TEST(PortLeaseTest, AHeldOffsetIsNotHandedOutAgain) {
    PortLease first;
    PortLease second;
    EXPECT_NE(first.offset(), second.offset());
    korvane::testkit::ChildProcess child("holdsNoLease", {std::to_string(first.offset())});
    EXPECT_EQ(child.wait(), 0);
}
