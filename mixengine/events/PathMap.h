#pragma once
// The console's path numbering: 14 sections, each a first path and a count. A pass keeps the map
// it was recorded under; translating it to the current map moves every path number, section by
// section, and drops what no longer has a place. Also the fader link map (a permutation of fader
// numbers made of closed cycles) and the link lists kept as successor tables.
//
// Everything from a stored pass or from the console side is bounded here before it indexes a
// table: rows outside 0..499, paths that would move outside the tables and processes that would
// leave the byte range are dropped, never written.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/wire/ByteArray.h"
#include "mixengine/base/AutoEvent.h"

namespace korvane {

struct MapSection {
    std::int32_t start = 0;
    std::int32_t count = 0;

    // Whether path lies in start .. start + count - 1 (computed without overflow).
    bool Contains(std::int64_t path) const { return path >= start && path < std::int64_t{start} + count; }
    bool operator==(const MapSection&) const = default;
};

struct PathMap {
    static constexpr int kSections = 14;
    static constexpr int kBytes = kSections * 8;
    static constexpr int kPaths = 500;
    // Section 1 starts the channels, section 4 carries the extra processes, section 13 the PPC
    // client's paths.
    static constexpr int kChannelSection = 1;
    static constexpr int kExtraSection = 4;
    static constexpr int kPpcSection = 13;

    struct Place {
        int section = -1;
        int offset = -1;
        bool Found() const { return section >= 0; }
    };

    std::array<MapSection, kSections> sections{};

    // The section that holds path and the path's offset in it; {-1, -1} when none does.
    Place FindSection(std::int64_t path) const;
    // The first validSections sections as they are, the rest filled in turn as
    // {previous start + previous count, 0}.
    PathMap Completed(int validSections) const;
    // Section 4's start - section 1's start + (6, or 32 for old passes), and section 4's count.
    std::int64_t ExtraBase(bool newStyle) const;
    std::int32_t ExtraCount() const { return sections[kExtraSection].count; }

    // The 112-byte layout: 14 x {int32 start, int32 count}, little-endian.
    static PathMap FromBytes(std::span<const std::uint8_t> bytes);
    ByteArray ToBytes() const;
    bool operator==(const PathMap&) const = default;
};

// A list of linked paths: the start path, its count and the members in order.
struct LinkList {
    static constexpr int kMaxPaths = 500;
    std::int16_t start = -1;
    std::int32_t count = 0;
    std::array<std::int16_t, kMaxPaths> paths{};
};

// What RemapPass moves.
enum class RemapTarget {
    Pass = 0,            // the events and every per-path table of the pass
    LinkControl = 1,     // the link-control table, 5 words a path
    LinkRoute = 2,       // the link-route table, 1 word a path
    LinkPointerMap = 3,  // the fader link pointer map, 500 entries
    LinkList = 4,        // the current link list
};

// The tables of a pass that RemapPass moves; a table left empty is not touched.
struct PassTables {
    // Mode words: 5 a path (standard processes) and 1 an extra-process entry, with the fill of
    // a row that has no old counterpart.
    struct Words {
        std::span<std::uint32_t> standard;
        std::span<std::uint32_t> extra;
        std::uint32_t fill = 0;
    };
    std::vector<Words> words;
    // Start values: 5 x 9 a path, new paths from startDefaults (one path's 45); 4 an extra entry,
    // new entries 0, 0, 0, 1.
    std::span<std::int16_t> startValues;
    std::span<const std::int16_t> startDefaults;
    std::span<std::int16_t> extraStartValues;
    std::span<std::uint32_t> linkControl;
    std::span<std::uint32_t> linkRoute;
    std::span<std::int16_t> linkPointerMap;
    LinkList* linkList = nullptr;
};

// Pass translation from one map to another. The current map is the target throughout.
class CPathMapper {
public:
    static constexpr int kPaths = PathMap::kPaths;
    static constexpr int kMaxPermutation = 2000;
    // The faders whose link map must form closed cycles.
    static constexpr int kLinkedFaders = 264;

    explicit CPathMapper(const PathMap& current) : m_Current(current) {}

    // Moves every event's path (and an extra process's number) from oldMap to the current map;
    // events that find no place are dropped, the others keep their order. Returns the new count.
    // oldMap must be completed already (PathMap::Completed). An event's path that lies in no old
    // section is taken in the section of the event before it; a path of -1 stays -1.
    std::int32_t RemapEvents(const PathMap& oldMap, std::span<AutoEvent> events, bool newStyle,
                             int fileVersion) const;
    // Per-path rows of words (wordsPerPath each, 500 rows) moved to the current numbering; rows
    // with no old counterpart hold fill.
    void RemapWordTable(const PathMap& oldMap, std::span<std::uint32_t> table, int wordsPerPath,
                        std::uint32_t fill) const;
    // Per-path rows of 16-bit values (rowsPerPath rows of valuesPerRow each, 500 paths); paths new
    // in a section get defaultRow (one path's rowsPerPath x valuesPerRow values), paths outside
    // every section zeros.
    void RemapValueRows(const PathMap& oldMap, std::span<std::int16_t> table, std::span<const std::int16_t> defaultRow,
                        int rowsPerPath, int valuesPerRow) const;
    // The link pointer map (500 entries) to the current numbering, its first 264 entries repaired.
    // True when a link had to be broken.
    bool RemapLinkPointerMap(const PathMap& oldMap, std::span<std::int16_t, kPaths> map) const;
    // The link list's start and members to the current numbering; members with no place are
    // dropped, and a start with no place empties the list.
    void RemapLinkList(const PathMap& oldMap, LinkList& list) const;

    // A pass recorded under oldMap (its first validSections sections valid, the rest completed)
    // to the current map: what selects the target. The events (eventCount of them, bounded by
    // the span) are translated only for RemapTarget::Pass, and eventCount becomes the number kept.
    // True when the link pointer map had to have links broken.
    bool RemapPass(const PathMap& oldMap, int validSections, std::int32_t& eventCount, std::span<AutoEvent> events,
                   RemapTarget what, int fileVersion, bool newStyle, PassTables& tables) const;

    // Entries that do not form closed cycles are reset to point to themselves: a chain that
    // meets an entry outside 0..n-1, a fixed point, or does not close within 1999 entries.
    // n is clamped to 0..2000. True when a chain was broken.
    static bool RepairPermutation(std::span<std::int16_t> entries, int n);

private:
    // Where an old path goes in the current map (-1: nowhere), translated in the given section.
    std::int64_t Translate(const PathMap& oldMap, int section, std::int64_t path) const;

    PathMap m_Current;
};

// The link list that starts at startPath by following next[] (stopping at an entry below 0 or
// outside the table, or after 500 paths, so a looping table cannot hang). True when it holds
// more than one path.
bool BuildLinkList(int startPath, LinkList& list, std::span<const std::int16_t, PathMap::kPaths> next);
// next[] becomes the successor table of the list (every other entry -1); values, when given,
// get value at every member after the first. Members outside 0..499 are skipped.
void BuildNextTable(std::span<std::int16_t, PathMap::kPaths> next, std::span<std::int16_t> values,
                    std::int16_t value, const LinkList& list);

}  // namespace korvane
