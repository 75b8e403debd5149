// The RECORD and FROMPC handler tables against the tag catalogue: the catalogue lays out exactly
// the tags this program reads, so every laid-out tag has one handler and no other tag has one.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/wire/AutomationTags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/FromPcHandlers.h"
#include "mixengine/engine/RecordHandlers.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// Laid-out RECORD tags that have no slot on purpose.
const std::map<int, std::string> kRecordLeftEmpty = {
    // DeskEngine's answer to the connect request, read by the connect exchange itself; the same
    // tag among the frames is one this program cannot follow.
    {static_cast<int>(RecordTag::autom_config_info), "connect answer"},
};

// How many entries name each tag number; a tag number the catalogue lacks is counted under -1.
template <typename Entries>
std::map<int, int> CountByTag(Entries entries, TagDirection direction) {
    std::map<int, int> counts;
    for (const auto& entry : entries) {
        const int tag = static_cast<int>(entry.tag);
        ++counts[AutomationTags::find(direction, tag) != nullptr ? tag : -1];
        EXPECT_NE(entry.handler, nullptr) << tag;
    }
    return counts;
}

TEST(HandlerTables, EveryRecordTagTheCatalogueLaysOutHasOneHandlerAndNoOtherTagHasOne) {
    const std::map<int, int> counts = CountByTag(CRecordHandlerTable::Entries(), TagDirection::Record);
    EXPECT_EQ(counts.count(-1), 0u) << "a handler under a tag the catalogue lacks";
    testkit::ScopedSuite suite;
    CAutomationEngine engine{{}};
    // The table the engine filled from its parts, as the program uses it.
    const CRecordHandlerTable& table = engine.Handlers();
    for (const AutomationTag& tag : AutomationTags::all()) {
        if (tag.direction != TagDirection::Record) continue;
        const int number = tag.number;
        const auto count = counts.find(number);
        const int handlers = count == counts.end() ? 0 : count->second;
        const bool wanted = tag.hasLayout() && !kRecordLeftEmpty.contains(number);
        EXPECT_EQ(handlers, wanted ? 1 : 0) << tag.name;
        EXPECT_EQ(table.Get(number) != nullptr, wanted) << tag.name;
        EXPECT_EQ(CRecordHandlerTable::IsHandled(number), wanted) << tag.name;
    }
    for (const RecordHandlerEntry& entry : CRecordHandlerTable::Entries())
        EXPECT_EQ(table.Get(static_cast<int>(entry.tag)), entry.handler) << "slot of " << static_cast<int>(entry.tag);
    EXPECT_EQ(table.Count(), static_cast<int>(CRecordHandlerTable::Entries().size()));
    for (int beyond : {-1, CRecordHandlerTable::kSlots, 255}) {
        EXPECT_EQ(table.Get(beyond), nullptr) << beyond;
        EXPECT_FALSE(CRecordHandlerTable::IsHandled(beyond)) << beyond;
    }
}

TEST(HandlerTables, EveryFromPcTagTheCatalogueLaysOutHasOneHandlerAndNoOtherTagHasOne) {
    const std::map<int, int> counts = CountByTag(FromPcHandlers::Entries(), TagDirection::FromPc);
    EXPECT_EQ(counts.count(-1), 0u) << "a handler under a tag the catalogue lacks";
    int laidOut = 0;
    for (const AutomationTag& tag : AutomationTags::pcTags()) {
        if (tag.direction != TagDirection::FromPc) continue;
        const int number = tag.number;
        const auto count = counts.find(number);
        EXPECT_EQ(count == counts.end() ? 0 : count->second, tag.hasLayout() ? 1 : 0) << tag.name;
        EXPECT_EQ(FromPcHandlers::IsHandled(number), tag.hasLayout()) << tag.name;
        laidOut += tag.hasLayout() ? 1 : 0;
    }
    EXPECT_EQ(laidOut, CRx_PC::kHandled);
    for (const FromPcHandlerEntry& entry : FromPcHandlers::Entries())
        EXPECT_EQ(FromPcHandlers::Handler(static_cast<int>(entry.tag)), entry.handler)
            << "slot of " << static_cast<int>(entry.tag);
    for (int beyond : {-1, CRx_PC::kTagCount, 255}) EXPECT_EQ(FromPcHandlers::Handler(beyond), nullptr) << beyond;
}

}  // namespace
}  // namespace korvane
