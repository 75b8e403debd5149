/*
 * Drives the monitor source selection through toggles and compares the lit sources, the group and
 * the remembered source after every step. Each case starts from the record of a new mix setup, so
 * nothing carries over between cases. The later tests cover numbers past the last source and a
 * record whose remembered byte is unusable.
 */
#include "deskengine/base/ExtMonSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deskengine/base/MixSetupRecord.h"

using korvane::CExtMonSources;
using korvane::MixSetupRecord;

namespace {

using Record = CExtMonSources::Record;

// The sources lit, as their numbers.
std::vector<int> lit(const CExtMonSources& sources) {
    std::vector<int> numbers;
    for (int s = 0; s < CExtMonSources::kSources; ++s) {
        if (sources.IsLit(s)) numbers.push_back(s);
    }
    return numbers;
}

Record fresh() { return MixSetupRecord::CreateNew()->extMonRecord; }

}  // namespace

TEST(ExtMonSourcesTest, TogglesFollowTheSourcesRule) {
    struct Step {
        int toggle;
        std::vector<int> lit;
        int group;
        int remembered;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Steps build on each other within a case, and 255 in the last column means that nothing is
    // remembered. In the fourth case 7 is remembered, 9 stacks on top while source 0 is on without
    // replacing it, and switching 0 off leaves 7 alone.
    const Case cases[] = {
        {"sources 1 and 2 stand alone", {{1, {1}, 0, 255}, {2, {1, 2}, 0, 255}, {1, {2}, 0, 255}}},
        {"one grouped source at a time while source 0 is off",
         {{5, {5}, 0, 5}, {12, {12}, 1, 12}, {12, {}, 1, 255}}},
        {"source 0 on lets them stack",
         {{0, {0}, 0, 255}, {4, {0, 4}, 0, 255}, {11, {0, 4, 11}, 1, 255}}},
        {"source 0 off again brings the remembered one back",
         {{7, {7}, 0, 7}, {0, {0, 7}, 0, 7}, {9, {0, 7, 9}, 0, 7}, {0, {7}, 0, 7}}},
        {"source 0 off without a remembered one clears the groups",
         {{0, {0}, 0, 255}, {3, {0, 3}, 0, 255}, {0, {}, 0, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record record = fresh();
        CExtMonSources sources(record);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.toggle);
            sources.Toggle(step.toggle);
            EXPECT_EQ(lit(sources), step.lit);
            EXPECT_EQ(sources.GetGroup(), step.group);
            EXPECT_EQ(sources.GetRemembered(), step.remembered);
        }
        EXPECT_EQ(record[0], 25);
    }
}

TEST(ExtMonSourcesTest, NumbersBeyondTheSourcesToggleTheShowFlag) {
    Record record = fresh();
    CExtMonSources sources(record);
    // One object serves all three numbers, so the flag is tested in both directions: on, off, on.
    for (const int p : {19, 200, 255}) {
        const std::int32_t before = sources.GetShow();
        sources.Toggle(p);
        EXPECT_EQ(sources.GetShow(), before == 0 ? 1 : 0);
        EXPECT_TRUE(lit(sources).empty());
    }
}

TEST(ExtMonSourcesTest, ARememberedSourceFromABadRecordLightsNothingOutsideTheSources) {
    for (const std::uint8_t remembered : {0, 2, 19, 27, 254}) {
        SCOPED_TRACE(static_cast<int>(remembered));
        Record record = fresh();
        record[28] = remembered;
        const Record before = record;
        CExtMonSources sources(record);
        // Switching source 0 on and off is what brings a remembered source back, so a bad number
        // in byte 28 would take effect here.
        sources.SetSource(0, 1);
        sources.SetSource(0, 0);
        EXPECT_TRUE(lit(sources).empty());
        // Only the lit bytes moved; the words and the remembered byte are as they were.
        for (std::size_t i = 20; i < record.size(); ++i) EXPECT_EQ(record[i], before[i]) << i;
    }
}
