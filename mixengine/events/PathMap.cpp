/*
 * Carries automation data from one layout of path sections to another by keeping each path's
 * offset within its section and adding that section's start in the current map. RemapPass
 * completes the old map and hands it to the routine for events, word tables, value rows, link
 * pointers or a link list. Tables are rebuilt in a scratch copy, because old and new ranges can
 * overlap and rows not yet read would be overwritten. The last two functions turn a table of next
 * paths into a list and back.
 */
#include "mixengine/events/PathMap.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "common/wire/ByteReader.h"

namespace korvane {

namespace {

constexpr std::int64_t kOldExtraFixed = 32;
constexpr std::int64_t kExtraFixed = 6;
// Files above this version use the new extra base even when newStyle is false; version 25 itself
// does not.
constexpr int kNewStyleVersion = 25;

bool IsRow(std::int64_t row) { return row >= 0 && row < PathMap::kPaths; }

// The offsets i in [0, count) for which every start + i names a row of a table of `rows` rows: a
// section's 32-bit start and count say nothing of the table, so only these are walked.
struct Offsets {
    std::int64_t first = 0, end = 0;
};

// For count 10, starts -2 and 495 and 500 rows, first becomes 2 and end 5, so offsets 2 to 4
// remain. A negative count or ranges that do not meet leave end at or below first, and the
// callers' loops do not run.
Offsets OffsetsInside(std::int64_t count, std::initializer_list<std::int64_t> starts, std::size_t rows) {
    Offsets offsets{0, count};
    for (const std::int64_t start : starts) {
        offsets.first = std::max(offsets.first, -start);
        offsets.end = std::min(offsets.end, static_cast<std::int64_t>(rows) - start);
    }
    return offsets;
}

}  // namespace

PathMap::Place PathMap::FindSection(std::int64_t path) const {
    for (int n = 0; n < kSections; ++n)
        if (sections[static_cast<std::size_t>(n)].Contains(path))
            return {n, static_cast<int>(path - sections[static_cast<std::size_t>(n)].start)};
    return {};
}

// Sections from validSections on become empty and start where the one before ends: with one valid
// section of 96 paths at 0, the later ones start at 96. Their starts still count, as ExtraBase
// subtracts them.
PathMap PathMap::Completed(int validSections) const {
    PathMap map = *this;
    const int valid = std::clamp(validSections, 0, kSections);
    for (int n = valid; n < kSections; ++n) {
        const MapSection previous = n > 0 ? map.sections[static_cast<std::size_t>(n - 1)] : MapSection{};
        const std::int64_t start = std::int64_t{previous.start} + previous.count;
        map.sections[static_cast<std::size_t>(n)] = {static_cast<std::int32_t>(std::clamp<std::int64_t>(start, INT32_MIN, INT32_MAX)), 0};
    }
    return map;
}

std::int64_t PathMap::ExtraBase(bool newStyle) const {
    return std::int64_t{sections[kExtraSection].start} - sections[kChannelSection].start +
           (newStyle ? kExtraFixed : kOldExtraFixed);
}

// Reads start and count in turn, as ToBytes writes them. A value that cannot be read becomes 0, so
// short input gives empty sections, not an error.
PathMap PathMap::FromBytes(std::span<const std::uint8_t> bytes) {
    PathMap map;
    ByteReader reader(bytes);
    for (auto& section : map.sections) {
        section.start = reader.i32().value_or(0);
        section.count = reader.i32().value_or(0);
    }
    return map;
}

ByteArray PathMap::ToBytes() const {
    ByteArray bytes;
    for (const auto& section : sections) bytes.i32(section.start).i32(section.count);
    return bytes;
}

// With an old start of 100 and a current section of 16 paths at 120, path 105 becomes 125 and path
// 116 gives -1. The offset is checked against the current count, not the old one, so the caller
// must choose the section.
std::int64_t CPathMapper::Translate(const PathMap& oldMap, int section, std::int64_t path) const {
    if (section < 0 || section >= PathMap::kSections) return -1;
    const std::int64_t offset = path - oldMap.sections[static_cast<std::size_t>(section)].start;
    const MapSection& target = m_Current.sections[static_cast<std::size_t>(section)];
    if (offset < 0 || offset >= target.count) return -1;
    const std::int64_t moved = target.start + offset;
    return IsRow(moved) ? moved : -1;
}

// Compacts the events in place: kept never passes the event being read, so no unread event is
// overwritten. Events after the returned count are leftovers.
std::int32_t CPathMapper::RemapEvents(const PathMap& oldMap, std::span<AutoEvent> events, bool newStyle,
                                      int fileVersion) const {
    const bool newBase = newStyle || fileVersion > kNewStyleVersion;
    const std::int64_t oldExtraBase = oldMap.ExtraBase(newBase);
    const std::int64_t oldExtraCount = oldMap.ExtraCount();
    // The current map is always taken with the new base. If the old base is 40 + 32 = 72 and the
    // current one 50 + 6 = 56, the shift is -16 and extra process 74 becomes 58.
    const std::int64_t extraShift = m_Current.ExtraBase(true) - oldExtraBase;

    // Carried from event to event: a path outside every old section is measured from the start of
    // the section found last, at first section 0.
    int section = 0;
    std::size_t kept = 0;
    for (const AutoEvent& in : events) {
        AutoEvent event = in;
        if (event.path != -1) {
            const PathMap::Place place = oldMap.FindSection(event.path);
            if (place.Found()) section = place.section;
            const std::int64_t moved = Translate(oldMap, section, event.path);
            if (moved < 0) continue;
            event.path = static_cast<std::int16_t>(moved);
        }
        if (event.process > 4) {
            const std::int64_t index = std::int64_t{event.process} - oldExtraBase;
            if (index >= 0 && index < oldExtraCount) {
                const std::int64_t process = event.process + extraShift;
                // A result that falls among processes 0 to 4 or does not fit the 8-bit field drops
                // the event.
                if (process <= 4 || process > 255) continue;
                event.process = static_cast<std::uint8_t>(process);
            }
        }
        events[kept++] = event;
    }
    return static_cast<std::int32_t>(kept);
}

// Moves as many rows of a section as both counts allow: with 4 old rows at 10 and 2 current rows
// at 20, rows 10 and 11 go to 20 and 21. Every other row ends as fill.
void CPathMapper::RemapWordTable(const PathMap& oldMap, std::span<std::uint32_t> table, int wordsPerPath,
                                 std::uint32_t fill) const {
    if (wordsPerPath < 1) return;
    const std::size_t width = static_cast<std::size_t>(wordsPerPath);
    const std::size_t rows = std::min<std::size_t>(kPaths, table.size() / width);
    std::vector<std::uint32_t> scratch(rows * width, fill);
    for (int n = 0; n < PathMap::kSections; ++n) {
        const MapSection& from = oldMap.sections[static_cast<std::size_t>(n)];
        const MapSection& to = m_Current.sections[static_cast<std::size_t>(n)];
        const Offsets inside = OffsetsInside(std::min(from.count, to.count), {from.start, to.start}, rows);
        for (std::int64_t i = inside.first; i < inside.end; ++i) {
            const std::int64_t src = from.start + i, dst = to.start + i;
            std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(src) * width), width,
                        scratch.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(dst) * width));
        }
    }
    std::copy(scratch.begin(), scratch.end(), table.begin());
}

// Unlike the word tables, walks each current section in full: with 4 old and 6 current rows,
// offsets 0 to 3 are copied and 4 and 5 get the default row. Rows of no current section become
// zero, as do new rows when defaultRow is too short.
void CPathMapper::RemapValueRows(const PathMap& oldMap, std::span<std::int16_t> table,
                                 std::span<const std::int16_t> defaultRow, int rowsPerPath, int valuesPerRow) const {
    if (rowsPerPath < 1 || valuesPerRow < 1) return;
    const std::size_t width = static_cast<std::size_t>(rowsPerPath) * static_cast<std::size_t>(valuesPerRow);
    const std::size_t rows = std::min<std::size_t>(kPaths, table.size() / width);
    std::vector<std::int16_t> scratch(rows * width, 0);
    auto put = [&](std::int64_t dst, auto first) {
        std::copy_n(first, width, scratch.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(dst) * width));
    };
    for (int n = 0; n < PathMap::kSections; ++n) {
        const MapSection& from = oldMap.sections[static_cast<std::size_t>(n)];
        const MapSection& to = m_Current.sections[static_cast<std::size_t>(n)];
        const std::int64_t moved = std::max(0, std::min(from.count, to.count));
        // Bounded by the target alone. An old start of 498 in 500 rows would otherwise end the
        // walk at offset 2 and lose the default rows behind it; the source is tested row by row
        // below.
        const Offsets inside = OffsetsInside(to.count, {to.start}, rows);
        for (std::int64_t i = inside.first; i < inside.end; ++i) {
            const std::int64_t dst = to.start + i;
            if (i < moved) {
                const std::int64_t src = from.start + i;
                if (src < 0 || static_cast<std::size_t>(src) >= rows) continue;
                put(dst, table.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(src) * width));
            } else if (defaultRow.size() >= width) {
                put(dst, defaultRow.begin());
            }
        }
    }
    std::copy(scratch.begin(), scratch.end(), table.begin());
}

// Returns true only when a link pointer map had to be repaired. Empty tables are skipped, and
// eventCount goes in as the number of events and comes out as the number kept.
bool CPathMapper::RemapPass(const PathMap& oldMap, int validSections, std::int32_t& eventCount,
                            std::span<AutoEvent> events, RemapTarget what, int fileVersion, bool newStyle,
                            PassTables& tables) const {
    const PathMap old = oldMap.Completed(validSections);
    switch (what) {
        case RemapTarget::Pass: {
            const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(eventCount, 0, std::ssize(events)));
            eventCount = RemapEvents(old, events.first(count), newStyle, fileVersion);
            for (const PassTables::Words& table : tables.words) {
                if (!table.standard.empty()) RemapWordTable(old, table.standard, 5, table.fill);
                if (!table.extra.empty()) RemapWordTable(old, table.extra, 1, table.fill);
            }
            if (!tables.startValues.empty()) RemapValueRows(old, tables.startValues, tables.startDefaults, 5, 9);
            static constexpr std::int16_t kExtraStart[] = {0, 0, 0, 1};
            if (!tables.extraStartValues.empty()) RemapValueRows(old, tables.extraStartValues, kExtraStart, 1, 4);
            return false;
        }
        case RemapTarget::LinkControl:
            if (!tables.linkControl.empty()) RemapWordTable(old, tables.linkControl, 5, 0);
            return false;
        case RemapTarget::LinkRoute:
            if (!tables.linkRoute.empty()) RemapWordTable(old, tables.linkRoute, 1, 0);
            return false;
        case RemapTarget::LinkPointerMap:
            if (tables.linkPointerMap.size() < static_cast<std::size_t>(kPaths)) return false;
            return RemapLinkPointerMap(old, tables.linkPointerMap.first<kPaths>());
        case RemapTarget::LinkList:
            if (tables.linkList != nullptr) RemapLinkList(old, *tables.linkList);
            return false;
    }
    return false;
}

// Takes entries as closed chains, each index naming the next, and points every member of a chain
// that does not return to its start at itself. {1, 2, 0, 3} is left alone; in {1, 2, 2, 3} the
// chain from 0 hits the fixed point 2, so 0, 1 and 2 are reset and the result is true.
bool CPathMapper::RepairPermutation(std::span<std::int16_t> entries, int n) {
    n = std::clamp(n, 0, std::min<int>(kMaxPermutation, static_cast<int>(entries.size())));
    std::vector<bool> visited(static_cast<std::size_t>(n), false);
    // Holds the start of the chain that last passed an index, so it needs no clearing between
    // chains.
    std::vector<int> onChain(static_cast<std::size_t>(n), -1);
    std::vector<int> chain;
    bool anyBroken = false;
    for (int c = 0; c < n; ++c) {
        if (visited[static_cast<std::size_t>(c)]) continue;
        chain.assign(1, c);
        onChain[static_cast<std::size_t>(c)] = c;
        bool broken = false;
        int x = entries[static_cast<std::size_t>(c)];
        if (x != c) {
            for (;;) {
                if (x < 0 || x >= n) { broken = true; break; }
                if (x == c) break;
                // A fixed point inside the chain, or a chain that runs into itself before it
                // returns to its start (it can never close).
                if (entries[static_cast<std::size_t>(x)] == x || onChain[static_cast<std::size_t>(x)] == c) {
                    broken = true;
                    if (onChain[static_cast<std::size_t>(x)] != c) chain.push_back(x);
                    break;
                }
                onChain[static_cast<std::size_t>(x)] = c;
                chain.push_back(x);
                if (static_cast<int>(chain.size()) > kMaxPermutation - 1) { broken = true; break; }
                x = entries[static_cast<std::size_t>(x)];
            }
        }
        // A chain that runs into an earlier closed one resets that too: {1, 0, 1} ends as {0, 1,
        // 2}.
        for (int index : chain) {
            visited[static_cast<std::size_t>(index)] = true;
            if (broken) entries[static_cast<std::size_t>(index)] = static_cast<std::int16_t>(index);
        }
        anyBroken = anyBroken || broken;
    }
    return anyBroken;
}

// Moves both the row and the path stored in it: when a section's start goes from 0 to 10, entry 2
// holding 5 becomes entry 12 holding 15. Rows that get nothing, or whose pointer lies in no old
// section, point to themselves.
bool CPathMapper::RemapLinkPointerMap(const PathMap& oldMap, std::span<std::int16_t, kPaths> map) const {
    std::array<std::int16_t, kPaths> scratch;
    for (int i = 0; i < kPaths; ++i) scratch[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    for (int n = 0; n < PathMap::kSections; ++n) {
        const MapSection& from = oldMap.sections[static_cast<std::size_t>(n)];
        const MapSection& to = m_Current.sections[static_cast<std::size_t>(n)];
        const Offsets inside = OffsetsInside(std::min(from.count, to.count), {from.start, to.start}, kPaths);
        for (std::int64_t i = inside.first; i < inside.end; ++i) {
            const std::int64_t src = from.start + i, dst = to.start + i;
            const std::int16_t e = map[static_cast<std::size_t>(src)];
            const PathMap::Place place = oldMap.FindSection(e);
            if (!place.Found()) continue;
            const std::int64_t moved =
                std::int64_t{m_Current.sections[static_cast<std::size_t>(place.section)].start} + place.offset;
            // A pointer that would leave the table is taken as a broken link by the repair below.
            scratch[static_cast<std::size_t>(dst)] =
                static_cast<std::int16_t>(std::clamp<std::int64_t>(moved, -1, kPaths));
        }
    }
    // Runs after all sections have moved, since a chain can cross sections. Entries from
    // kLinkedFaders on are copied back unrepaired.
    const bool broken = RepairPermutation(std::span<std::int16_t>(scratch).first(kLinkedFaders), kLinkedFaders);
    std::copy(scratch.begin(), scratch.end(), map.begin());
    return broken;
}

// The start decides: if it has no place in the current map, the list stays empty with start -1.
// Members without a place are left out and the rest close up in order.
void CPathMapper::RemapLinkList(const PathMap& oldMap, LinkList& list) const {
    const LinkList old = list;
    list.count = 0;
    list.start = -1;
    const PathMap::Place startPlace = oldMap.FindSection(old.start);
    if (!startPlace.Found()) return;
    const std::int64_t start = Translate(oldMap, startPlace.section, old.start);
    if (start < 0) return;
    list.start = static_cast<std::int16_t>(start);
    const int members = std::clamp(old.count, 0, LinkList::kMaxPaths);
    for (int i = 0; i < members; ++i) {
        const std::int16_t path = old.paths[static_cast<std::size_t>(i)];
        const PathMap::Place place = oldMap.FindSection(path);
        if (!place.Found()) continue;
        const std::int64_t moved = Translate(oldMap, place.section, path);
        if (moved < 0) continue;
        list.paths[static_cast<std::size_t>(list.count++)] = static_cast<std::int16_t>(moved);
    }
}

// With next[3] = 7, next[7] = 9 and next[9] = -1, starting at 3 gives 3, 7, 9. A start that links
// to nothing leaves count 0, though list.start is already set; true means at least two members.
bool BuildLinkList(int startPath, LinkList& list, std::span<const std::int16_t, PathMap::kPaths> next) {
    list.count = 0;
    list.start = static_cast<std::int16_t>(startPath);
    if (!IsRow(startPath) || next[static_cast<std::size_t>(startPath)] < 0) return false;
    int path = startPath;
    // The cap also ends the walk when the links form a loop.
    while (IsRow(path) && list.count < LinkList::kMaxPaths) {
        list.paths[static_cast<std::size_t>(list.count++)] = static_cast<std::int16_t>(path);
        path = next[static_cast<std::size_t>(path)];
    }
    return list.count > 1;
}

// The reverse of BuildLinkList: list 3, 7, 9 sets next[3] to 7 and next[7] to 9, and 9 keeps -1.
// Paths 7 and 9 get value, the leading 3 does not.
void BuildNextTable(std::span<std::int16_t, PathMap::kPaths> next, std::span<std::int16_t> values,
                    std::int16_t value, const LinkList& list) {
    std::fill(next.begin(), next.end(), std::int16_t{-1});
    const int count = std::clamp(list.count, 0, LinkList::kMaxPaths);
    for (int i = 1; i < count; ++i) {
        const std::int16_t from = list.paths[static_cast<std::size_t>(i - 1)];
        const std::int16_t to = list.paths[static_cast<std::size_t>(i)];
        if (!IsRow(from) || !IsRow(to)) continue;
        next[static_cast<std::size_t>(from)] = to;
        if (static_cast<std::size_t>(to) < values.size()) values[static_cast<std::size_t>(to)] = value;
    }
}

}  // namespace korvane
