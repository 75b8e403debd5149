// Every FROMPC request the engine handles, with any values, from the PC client's double over TCP
// to a running engine whose console side is DeskEngine's double: each input is a run of whole
// requests (the tag chosen from the handled ones, its fields from the input, by the catalogue's
// layout), then a request whose answer shows that everything before it was handled. Whatever the
// values, the engine never stops, keeps both links, answers the marker and the console's frames,
// sends the client only answers the catalogue reads, and keeps its paths and partitions within
// their tables.
//
// Input: a run of [tag][bytes of its fields...]: a tag byte the engine handles is that tag, any
// other picks one of them; a request cut short by the input's end is filled with zeros. A
// pass-load request (automation data of type 100) is not sent: it waits seconds for its file,
// and the pass file's own target holds the load.

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/FromPcHandlers.h"
#include "mixengine/engine/fuzz/HandledTagInput.h"
#include "mixengine/events/EventEngine.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"
#include "testkit/pcclient/PcClientDouble.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using testkit::AutomationDouble;
using testkit::PcClientDouble;

constexpr std::size_t kMaxRequestBytes = 1 << 16;
constexpr std::int64_t kPassLoadType = 100;
// Only a hang runs out this deadline: the marker's answer comes once the frames let held
// requests go on.
constexpr auto kWithin = 20s;

std::vector<std::uint8_t> HandledTags() {
    std::vector<std::uint8_t> tags;
    for (int tag = 0; tag < 256; ++tag)
        if (FromPcHandlers::IsHandled(tag)) tags.push_back(static_cast<std::uint8_t>(tag));
    return tags;
}

bool IsPassLoad(std::span<const std::uint8_t> request) {
    if (request[0] != static_cast<std::uint8_t>(FromPcTag::ACS_recv_auto_data)) return false;
    const auto message = AutomationTags::decode(TagDirection::FromPc, request);
    return message.ok() && message->number(2) == kPassLoadType;
}

struct Harness {
    Harness() {
        desk = fuzz::StartEngineOverTcp(engine);
        const ByteArray allocated{1, 1, 1, 1, 1, 1};
        desk->send(RecordTag::autom_paths_allocated, {6, allocated, ByteArray(14 * 8), ByteArray(22000), std::uint8_t{1}});
        FUZZ_CHECK(desk->runFrame(0).has_value(), "the first frame was not answered");
        pc = std::make_unique<PcClientDouble>(PcClientDouble::Options{});
        FUZZ_CHECK(pc->connect(), "the PC client did not connect");
    }

    // Runs frames until the marker's answer has come: every request before it was handled.
    // Nothing when it came, else what went wrong. Each frame runs beside the client's reading,
    // as the two peers do: a handler may wait for the client to take a table's pieces, and the
    // frame is answered only after it.
    const char* Handled(std::int32_t marker) {
        if (!pc->send(FromPcTag::ACS_ask_msu_changed, {marker})) return "the PC link was closed";
        const auto deadline = std::chrono::steady_clock::now() + kWithin;
        bool answered = false;
        while (!answered) {
            if (std::chrono::steady_clock::now() >= deadline) return "the marker was not answered";
            auto frame = std::async(std::launch::async, [this] { return desk->runFrame(0).has_value(); });
            do {
                const auto message = pc->next(2ms);
                if (message && message->tag() == static_cast<std::uint8_t>(TopcTag::ACS_result) &&
                    message->number(1) == marker)
                    answered = true;
            } while (frame.wait_for(0ms) != std::future_status::ready);
            if (!frame.get())
                return desk->unreadable() > 0 ? "a frame's replies could not be read" : "a frame was not answered in time";
        }
        return nullptr;
    }

    bool fatal = false;
    CAutomationEngine engine{{nullptr, nullptr, [this](const std::string&) { fatal = true; }, nullptr}};
    std::unique_ptr<AutomationDouble> desk;
    std::unique_ptr<PcClientDouble> pc;
    const std::vector<std::uint8_t> tags = HandledTags();
    std::int32_t marker = 0x5A000000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    fuzz::InputReader input(data, size);
    std::vector<std::uint8_t> stream;
    while (!input.empty()) {
        const auto request = fuzz::TakeHandledTag(input, harness.tags, TagDirection::FromPc, kMaxRequestBytes);
        if (!request || IsPassLoad(*request)) continue;
        stream.insert(stream.end(), request->begin(), request->end());
    }
    const std::uint64_t linkErrors = harness.engine.LinkErrors();
    FUZZ_CHECK(harness.pc->sendBytes(stream), "the engine closed the PC link before %zu bytes of requests", stream.size());
    const char* fault = harness.Handled(++harness.marker);
    FUZZ_CHECK(fault == nullptr, "after %zu bytes of requests: %s (refused so far %llu, link errors %llu)", stream.size(),
               fault, static_cast<unsigned long long>(harness.engine.RefusedTags()),
               static_cast<unsigned long long>(harness.engine.LinkErrors()));
    FUZZ_CHECK(!harness.fatal, "the console side's link was taken for one that sent an unknown tag");
    FUZZ_CHECK(harness.engine.LinkErrors() == linkErrors, "whole requests ended in a link error");
    FUZZ_CHECK(harness.pc->connected(), "the engine dropped the PC client");
    FUZZ_CHECK(harness.pc->unreadable() == 0, "the engine sent the client bytes the catalogue cannot read");
    FUZZ_CHECK(harness.desk->unreadable() == 0, "the engine sent the console side bytes the catalogue cannot read");
    harness.pc->forgetReceived();
    harness.pc->forgetTables();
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
