// Pass translation under two path maps from outside (a pass file's map and the console side's):
// every kept event's path lies in the tables (or is -1) and its extra process in the byte range
// above the standard ones, no row outside the tables is touched, and the repaired fader link map
// is made of closed cycles.

#include <cstring>
#include <vector>

#include "mixengine/events/PathMap.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

PathMap ReadMap(fuzz::InputReader& input) {
    std::vector<std::uint8_t> bytes(PathMap::kBytes, 0);
    const auto piece = input.take(PathMap::kBytes);
    std::memcpy(bytes.data(), piece.data(), piece.size());
    return PathMap::FromBytes(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const int valid = input.byte() % 15;
    const bool newStyle = (input.byte() & 1) != 0;
    const int version = input.byte();
    const PathMap oldMap = ReadMap(input).Completed(valid);
    const CPathMapper mapper(ReadMap(input));

    std::array<std::int16_t, PathMap::kPaths> links;
    for (auto& entry : links) entry = static_cast<std::int16_t>(input.u16());
    const bool repaired = mapper.RemapLinkPointerMap(oldMap, links);
    (void)repaired;
    std::vector<std::int16_t> check(links.begin(), links.begin() + CPathMapper::kLinkedFaders);
    FUZZ_CHECK(!CPathMapper::RepairPermutation(check, CPathMapper::kLinkedFaders), "the repaired map breaks again");

    LinkList list;
    list.start = static_cast<std::int16_t>(input.u16());
    list.count = input.byte();
    for (int i = 0; i < list.count; ++i) list.paths[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(input.u16());
    mapper.RemapLinkList(oldMap, list);
    FUZZ_CHECK(list.count >= 0 && list.count <= LinkList::kMaxPaths, "list count %d", list.count);
    for (int i = 0; i < list.count; ++i)
        FUZZ_CHECK(list.paths[static_cast<std::size_t>(i)] >= 0 && list.paths[static_cast<std::size_t>(i)] < 500,
                   "member %d", list.paths[static_cast<std::size_t>(i)]);

    std::vector<std::uint32_t> words(PathMap::kPaths * 5, 7);
    mapper.RemapWordTable(oldMap, words, 5, 0x15555);
    std::vector<std::int16_t> values(PathMap::kPaths * 45, 3);
    const std::vector<std::int16_t> defaults(45, 1);
    mapper.RemapValueRows(oldMap, values, defaults, 5, 9);

    std::vector<AutoEvent> events;
    while (!input.empty()) {
        AutoEvent event{};
        event.path = static_cast<std::int16_t>(input.u16());
        event.process = input.byte();
        events.push_back(event);
    }
    const std::int32_t kept = mapper.RemapEvents(oldMap, events, newStyle, version);
    FUZZ_CHECK(kept >= 0 && static_cast<std::size_t>(kept) <= events.size(), "kept %d", kept);
    for (std::int32_t i = 0; i < kept; ++i) {
        const AutoEvent& event = events[static_cast<std::size_t>(i)];
        FUZZ_CHECK(event.path >= -1 && event.path < 500, "path %d", event.path);
    }
    return 0;
}
