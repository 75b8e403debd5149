// Every RECORD tag the engine handles, with any values, through a running engine over TCP from
// the console side's double: each input is a run of whole tags (the tag chosen from the handled
// ones, its fields from the input, by the catalogue's layout), then a frame. Whatever the values,
// the engine never stops, keeps its link, answers the frame and so is still in step, sends only
// tags the catalogue reads; what a handler cannot take it refuses alone; the paths, partitions
// and the extra paths stay within their tables.
//
// Input: a run of [tag][bytes of its fields...]: a tag byte the engine handles is that tag, any
// other picks one of them; a tag cut short by the input's end is filled with zeros. The
// start-frame tag is left to the frame that ends each input.

#include <algorithm>
#include <memory>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/RecordHandlers.h"
#include "mixengine/engine/fuzz/HandledTagInput.h"
#include "mixengine/events/EventEngine.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
using testkit::AutomationDouble;

constexpr std::uint8_t kStartFrame = 12;
// A tag that would need more than this is not sent: the stream reader's own limits are the
// RecordReceiver target's.
constexpr std::size_t kMaxTagBytes = 1 << 16;

std::vector<std::uint8_t> HandledTags() {
    std::vector<std::uint8_t> tags;
    for (int tag = 0; tag < CRecordHandlerTable::kSlots; ++tag)
        if (tag != kStartFrame && CRecordHandlerTable::IsHandled(tag)) tags.push_back(static_cast<std::uint8_t>(tag));
    return tags;
}

struct Harness {
    Harness() {
        desk = fuzz::StartEngineOverTcp(engine);
    }

    bool fatal = false;
    CAutomationEngine engine{{nullptr, nullptr, [this](const std::string&) { fatal = true; }, nullptr}};
    std::unique_ptr<AutomationDouble> desk;
    const std::vector<std::uint8_t> tags = HandledTags();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    fuzz::InputReader input(data, size);
    std::vector<std::uint8_t> stream;
    while (!input.empty()) {
        const auto message = fuzz::TakeHandledTag(input, harness.tags, TagDirection::Record, kMaxTagBytes);
        if (!message) continue;
        stream.insert(stream.end(), message->begin(), message->end());
    }
    const std::uint64_t linkErrors = harness.engine.LinkErrors();
    harness.desk->sendBytes(stream);
    FUZZ_CHECK(harness.desk->runFrame(0).has_value(), "the frame after %zu bytes of tags was not answered", stream.size());
    FUZZ_CHECK(!harness.fatal, "the engine took a handled tag for one it cannot follow");
    FUZZ_CHECK(harness.engine.LinkErrors() == linkErrors, "whole tags ended in a link error");
    FUZZ_CHECK(harness.desk->unreadable() == 0, "the engine sent the console side bytes the catalogue cannot read");
    harness.desk->forgetReceived();

    const CEventEngine& events = harness.engine.Events();
    FUZZ_CHECK(events.Paths().pathCount >= 0 && events.Paths().pathCount <= CEventEngine::kPaths, "path count %d",
               events.Paths().pathCount);
    FUZZ_CHECK(std::all_of(events.Paths().pathPartition.begin(), events.Paths().pathPartition.end(),
                           [](auto p) { return p >= 0 && p < CEventEngine::kPartitions; }),
               "a path outside the partitions");
    FUZZ_CHECK(events.Paths().extraCount >= 0 && events.Paths().extraBase >= 0 &&
                   events.Paths().extraBase + events.Paths().extraCount <= CEventEngine::kPaths,
               "extra paths %d from %d", events.Paths().extraCount, events.Paths().extraBase);
    return 0;
}
