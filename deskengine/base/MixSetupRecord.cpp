/*
 * Turns the mix setup into its fixed-size little-endian file image and back, and repairs or
 * converts what was loaded. kFields ties members to image offsets; toImage and fromImage walk it,
 * with Wire moving the bytes of each type. ConvertFromFile fills the record without judging the
 * values behind the version. CheckLoaded repairs link rings, gangs, snapshot lengths and insert
 * orders, and Migrate, told the file's version, converts what older versions stored differently.
 * Rings and gangs are tables of indexes that get followed, so a bad entry would send a walk
 * astray.
 */
#include "deskengine/base/MixSetupRecord.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

namespace korvane {

namespace {

// How one field type sits in the image: its size there, and how it is put and got in
// little-endian order whatever the host.
template <typename T>
struct Wire;

// A type whose in-memory bytes are its image bytes on this host, so whole tables move with
// one copy.
template <typename T>
constexpr bool kRawCopy = false;
template <std::integral T>
constexpr bool kRawCopy<T> = std::endian::native == std::endian::little;
// Nested arrays qualify through their elements, and the size test rules out padding. An array of
// EightTrackMix keeps the general false and is moved element by element.
template <typename T, std::size_t N>
constexpr bool kRawCopy<std::array<T, N>> = kRawCopy<T> && sizeof(std::array<T, N>) == N * sizeof(T);

template <std::integral T>
struct Wire<T> {
    static constexpr std::size_t size = sizeof(T);
    static void put(const T& value, std::uint8_t* out) {
        // Going through the unsigned type makes the shifts work on the bit pattern, so a negative
        // value is stored in two's complement: -8192 as 16 bits is 0xE000 and goes out as 00 E0.
        auto bits = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    static void get(T& value, const std::uint8_t* in) {
        std::make_unsigned_t<T> bits = 0;
        for (std::size_t i = 0; i < size; ++i) bits |= static_cast<std::make_unsigned_t<T>>(in[i]) << (8 * i);
        value = static_cast<T>(bits);
    }
};

template <typename T, std::size_t N>
struct Wire<std::array<T, N>> {
    static constexpr std::size_t size = N * Wire<T>::size;
    static void put(const std::array<T, N>& value, std::uint8_t* out) {
        if constexpr (kRawCopy<std::array<T, N>>) {
            std::memcpy(out, value.data(), size);
        } else {
            for (std::size_t i = 0; i < N; ++i) Wire<T>::put(value[i], out + i * Wire<T>::size);
        }
    }
    static void get(std::array<T, N>& value, const std::uint8_t* in) {
        if constexpr (kRawCopy<std::array<T, N>>) {
            std::memcpy(value.data(), in, size);
        } else {
            for (std::size_t i = 0; i < N; ++i) Wire<T>::get(value[i], in + i * Wire<T>::size);
        }
    }
};

template <>
struct Wire<CStripState> {
    static constexpr std::size_t size = CStripState::kSize;
    static void put(const CStripState& value, std::uint8_t* out) { Wire<decltype(value.bytes)>::put(value.bytes, out); }
    static void get(CStripState& value, const std::uint8_t* in) { Wire<decltype(value.bytes)>::get(value.bytes, in); }
};

template <>
struct Wire<EightTrackMix> {
    // The members are placed by hand, so the image does not depend on how the compiler lays out
    // the struct. unusedA takes bytes 6 to 13, between onSwitch and thirdLevel.
    static constexpr std::size_t size = 18;
    static void put(const EightTrackMix& value, std::uint8_t* out) {
        Wire<std::int16_t>::put(value.level, out);
        Wire<std::int16_t>::put(value.secondLevel, out + 2);
        Wire<std::int16_t>::put(value.onSwitch, out + 4);
        Wire<decltype(value.unusedA)>::put(value.unusedA, out + 6);
        Wire<std::int16_t>::put(value.thirdLevel, out + 14);
        Wire<std::int16_t>::put(value.unusedB, out + 16);
    }
    static void get(EightTrackMix& value, const std::uint8_t* in) {
        Wire<std::int16_t>::get(value.level, in);
        Wire<std::int16_t>::get(value.secondLevel, in + 2);
        Wire<std::int16_t>::get(value.onSwitch, in + 4);
        Wire<decltype(value.unusedA)>::get(value.unusedA, in + 6);
        Wire<std::int16_t>::get(value.thirdLevel, in + 14);
        Wire<std::int16_t>::get(value.unusedB, in + 16);
    }
};

// Pairs a member with its place in the image. Type lets the walks over kFields pick the matching
// Wire without naming the member's type again.
template <typename T>
struct Field {
    using Type = T;
    T MixSetupRecord::*member;
    std::size_t offset;
};
template <typename T>
Field(T MixSetupRecord::*, std::size_t) -> Field<T>;

using R = MixSetupRecord;

// The image layout: every field at the offset stored files have it at. The static_assert below
// proves each offset is the previous field's end, so no field can drift or overlap.
constexpr auto kFields = std::make_tuple(
    Field{&R::version, 0}, Field{&R::selectionMode, 4}, Field{&R::reserved8, 8}, Field{&R::reservedStrip4, 9},
    Field{&R::mixValues, 313}, Field{&R::routingLegacy, 7153}, Field{&R::reservedStripLong, 7305},
    Field{&R::consoleConfigWord, 7609}, Field{&R::commandsBlock, 7613}, Field{&R::eqBytesLegacy, 7656},
    Field{&R::monitorMessage15, 8188}, Field{&R::monitorMessage16, 8191}, Field{&R::localStore, 8201},
    Field{&R::snapshotHeader, 8205}, Field{&R::snapshotParts, 8209}, Field{&R::dynBytesLegacy, 28219},
    Field{&R::eqFlags, 29131}, Field{&R::dynFlagsA, 29207}, Field{&R::dynFlagsB, 29283},
    Field{&R::linkRingsA, 29359}, Field{&R::linkCtrlMaps, 30359}, Field{&R::linkRouteMaps, 40359},
    Field{&R::gangMaps, 42359}, Field{&R::gangIndex, 542359}, Field{&R::extMonRecord, 544359},
    Field{&R::audioCalTable, 544388}, Field{&R::monitorFaderPos, 544901}, Field{&R::routing, 544903},
    Field{&R::linkRingsB, 545207}, Field{&R::linkRingsC, 546207}, Field{&R::eqValues, 547207},
    Field{&R::dynValues, 548271}, Field{&R::insertOrder, 550095}, Field{&R::channelPanelBytes, 550607},
    Field{&R::eq4Values, 550735}, Field{&R::linkRingsD, 552559}, Field{&R::channelNames, 553559},
    Field{&R::monitorNames, 554471}, Field{&R::eightTrackGroupsEnable, 555383},
    Field{&R::eightTrackGroupsSuspend, 555384}, Field{&R::eightTrackMix, 555385});

// Walks kFields in order with a running end: version at 0 takes 4 bytes, so selectionMode must be
// at 4, and so on. A gap fails just as an overlap does, and the last field must end at kSize. A
// new field therefore needs its offset, its place in the tuple and kSize to agree before this
// compiles.
constexpr bool LayoutIsContiguous() {
    return std::apply(
        [](const auto&... field) {
            std::size_t next = 0;
            bool contiguous = true;
            ((contiguous = contiguous && field.offset == next,
              next = field.offset + Wire<typename std::remove_cvref_t<decltype(field)>::Type>::size),
             ...);
            return contiguous && next == MixSetupRecord::kSize;
        },
        kFields);
}
static_assert(LayoutIsContiguous(), "a field of the mix setup image is not where the stored files have it");
// Pins the two page numbers to bytes 20 and 24 of extMonRecord. CExtMonSources uses the same bytes
// of the record as its show and group flags, so a change on one side shows on the other.
static_assert(544359 + MixSetupRecord::kExtMonPageOpenAt == 544379 &&
              544359 + MixSetupRecord::kExtMonPageSideAt == 544383);

// Versions 0-3 held a few bytes between today's fields that are gone; each run of today's image
// comes from the file at its own offset. The last run repeats file bytes the run before it
// took: old files have always been read so.
struct Segment {
    // Offset in today's image.
    std::size_t to;
    // Offset in the old file.
    std::size_t from;
    std::size_t length;
};
// The targets follow each other without a gap, while the file offsets of the first five runs lie
// 0, 1, 3, 5 and 8 bytes further on, as dropped bytes add up. The order matters to
// ConvertFromFile, which stops at the first run the file cannot fill.
constexpr std::array<Segment, 6> kOldLayoutSegments = {{
    {0, 0, 313},
    {313, 314, 7294},
    {7607, 7610, 21752},
    {29359, 29364, 515026},
    {544385, 544393, 513},
    {544898, 544898, 3},
}};
// Image bytes from here on, starting with monitorFaderPos, have no source in an old file and keep
// what the record held before.
constexpr std::size_t kOldLayoutTaken = 544'901;
static_assert(kOldLayoutSegments.back().to + kOldLayoutSegments.back().length == kOldLayoutTaken);

// Automation use of (section * 9 + parameter), channel strips and "8T"/"Rev" strips.
constexpr std::array<std::uint8_t, 48> kChannelParamsUsed = {
    1, 1, 1, 0, 0, 0, 0, 0, 0,  //
    1, 1, 1, 0, 0, 0, 0, 0, 0,  //
    1, 1, 0, 0, 0, 0, 1, 1, 0,  //
    1, 1, 1, 1, 1, 1, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0};
constexpr std::array<std::uint8_t, 48> kOtherParamsUsed = {
    1, 1, 1, 0, 0, 0, 0, 0, 0,  //
    1, 1, 1, 0, 0, 0, 0, 0, 0,  //
    0, 1, 0, 0, 0, 0, 1, 0, 0,  //
    0, 1, 0, 1, 0, 1, 0, 0, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0};

// One row per section, one column per parameter. Sections 0 and 1 are the fader sections, so their
// parameter 0 starts at -8192, the off level.
constexpr MixSetupRecord::StripValues kDefaultStripValues = {{
    {-8192, 0, 1, 0, 0, 0, 0, 0, 0},
    {-8192, 0, 1, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 1, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 8000, 0, 0, 0, 0, 0},
}};
constexpr std::array<std::uint8_t, 8> kDefaultInsertOrder = {3, 4, 0, 0, 0, 0, 0, 0};
constexpr std::array<std::uint8_t, 7> kDefaultEqBytes = {0x80, 0x80, 0x80, 0, 0, 0, 0};
constexpr std::array<std::int16_t, 7> kDefaultEqValues = {128, 128, 128, 0, 0, 0, 0};
constexpr std::array<std::int16_t, 12> kDefaultEq4Values = {127, 127, 127, 127, 127, 127, 127, 127, 0, 0, 0, 0};

std::string DefaultStripName(int strip, bool channel) { return FormatStripName(strip, channel); }

void SetName(MixSetupRecord::StripName& slot, const std::string& text) {
    // At most four characters are copied and the rest of the slot stays spaces; no terminating
    // zero is written, so readers must go by the slot's length.
    slot.fill(' ');
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 4), slot.begin());
}

// An element that names a fader section of a strip that exists.
bool HasStrip(int element) {
    // A strip has two element numbers, s and kMonitorElementBase + s. Numbers outside these two
    // ranges, negative ones included, are refused, which lets callers use this as an index check
    // too.
    return (element >= 0 && element < MixSetupRecord::kStripCount) ||
           (element >= MixSetupRecord::kMonitorElementBase &&
            element < MixSetupRecord::kMonitorElementBase + MixSetupRecord::kStripCount);
}

// Dissolves every ring that passes through an element without a strip. The table's rings are
// closed already (ValidateLinkRing ran), so each walk ends where it began.
bool DissolveRingsWithoutStrip(MixSetupRecord::LinkRing& table) {
    bool dissolved = false;
    for (int e = 0; e < MixSetupRecord::kElementCount; ++e) {
        // Once a ring is dissolved its members point to themselves, so another element of the same
        // ring is skipped here when its turn comes.
        if (HasStrip(e) || table[e] == e) continue;
        std::vector<int> members;
        int current = e;
        do {
            members.push_back(current);
            current = table[current];
        } while (current != e && static_cast<int>(members.size()) <= MixSetupRecord::kElementCount);
        // The whole ring goes, including members that do have a strip, since taking out one
        // element would leave its neighbour pointing at it.
        for (int member : members) table[member] = static_cast<std::int16_t>(member);
        dissolved = true;
    }
    return dissolved;
}

}  // namespace

// The space is dropped from two digits on, which keeps the names within the four characters
// SetName copies: strip 0 gives "Ch 1", 9 gives "Ch10", 71 gives "8T 8" and 72 gives "Rev1". The
// channel flag makes no difference from the "8T" strips on.
std::string FormatStripName(int strip, bool channel) {
    if (strip < 0 || strip >= MixSetupRecord::kStripCount) return "INV";
    if (strip < 9) return (channel ? "Ch " : "Mn ") + std::to_string(strip + 1);
    if (strip < MixSetupRecord::kChannelStripCount) return (channel ? "Ch" : "Mn") + std::to_string(strip + 1);
    if (strip < 72) return "8T " + std::to_string(strip - 63);
    return "Rev" + std::to_string(strip - 71);
}

bool MixSetupRecord::Repairs::any() const {
    return std::ranges::any_of(brokenRings, [](bool broken) { return broken; }) || gangRowsCleared != 0 ||
           gangEntriesCleared != 0 || gangIndexCorrected != 0 || snapshotLengthsCleared != 0 ||
           insertOrdersReset != 0;
}

std::unique_ptr<MixSetupRecord> MixSetupRecord::CreateNew() {
    // Value-initialised: every field zero until the fixed values and the defaults go in.
    auto record = std::make_unique<MixSetupRecord>();
    record->version = kCurrentVersion;
    record->commandsBlock.Clear();
    record->monitorMessage15 = {15, 0xF6, 0};
    record->monitorMessage16 = {16, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    record->localStore = 1;
    record->extMonRecord.fill(0);
    record->extMonRecord[0] = 25;
    // The last byte is the remembered source; 255 says there is none.
    record->extMonRecord.back() = 0xFF;
    record->audioCalTable.fill(100);
    // The first entry differs from the others, so it must be written after the fill.
    record->audioCalTable[0] = 23;
    record->SetDefaults();
    return record;
}

// Leaves version, commandsBlock, consoleConfigWord, the two monitor messages, extMonRecord,
// audioCalTable and monitorFaderPos alone, so they survive a reset of a record in use. CreateNew
// sets those that must not start as zero.
void MixSetupRecord::SetDefaults() {
    SetDefaultNames();
    localStore = 1;
    for (auto& entry : routing) entry.fill(0);
    for (auto& entry : routingLegacy) entry.fill(0);
    for (auto& entry : reservedStripLong) entry.fill(0);
    snapshotHeader = 0;
    for (auto& path : snapshotParts) {
        for (auto& part : path) part.fill(0);
    }
    selectionMode = 0;
    insertOrder.fill(kDefaultInsertOrder);
    for (auto& entry : channelPanelBytes) entry.fill(0);
    mixValues.fill(kDefaultStripValues);
    eqBytesLegacy.fill(kDefaultEqBytes);
    for (auto& entry : dynBytesLegacy) entry.fill(0);
    eqValues.fill(kDefaultEqValues);
    for (auto& entry : dynValues) entry.fill(0);
    eq4Values.fill(kDefaultEq4Values);
    eqFlags.fill(0);
    dynFlagsA.fill(0);
    dynFlagsB.fill(0);
    eightTrackMix.fill(EightTrackMix{});
    eightTrackGroupsEnable = 0;
    eightTrackGroupsSuspend = 0;
    // In a reset ring table each entry holds its own number, which means unlinked; zero would
    // instead link the elements to element 0.
    ResetLinkRing(linkRingsA);
    ResetLinkRing(linkRingsB);
    ResetLinkRing(linkRingsC);
    ResetLinkRing(linkRingsD);
    for (auto& map : linkCtrlMaps) map.fill(kNoLinkMap);
    linkRouteMaps.fill(kNoLinkMap);
    // In the gang tables -1 means no entry, since 0 is a valid element.
    for (auto& row : gangMaps) row.fill(-1);
    gangIndex.fill(-1);
}

void MixSetupRecord::SetDefaultNames() {
    for (int strip = 0; strip < kStripCount; ++strip) {
        SetName(channelNames[strip], DefaultStripName(strip, true));
        SetName(monitorNames[strip], DefaultStripName(strip, false));
    }
}

// Returns how far into today's image the file reached, or 0 when it is refused, in which case out
// is unchanged. What a shorter file does not cover keeps the values out came in with, so the
// caller should pass a record that already holds sensible ones. The version field ends up as the
// file's.
std::size_t MixSetupRecord::ConvertFromFile(std::span<const std::uint8_t> data, MixSetupRecord& out) {
    if (data.size() < sizeof(std::int32_t)) return 0;
    std::int32_t fileVersion = 0;
    Wire<std::int32_t>::get(fileVersion, data.data());
    if (fileVersion < 0 || fileVersion > kCurrentVersion) return 0;

    // Starting from out's own image is what preserves the fields the file does not reach.
    std::vector<std::uint8_t> image = out.toImage();
    std::size_t taken = 0;
    if (fileVersion >= 4) {
        // From version 4 the file is a plain prefix of today's image, so a longer one cannot be
        // placed. The current version has to fill the image exactly.
        if (data.size() > kSize) return 0;
        if (fileVersion == kCurrentVersion && data.size() != kSize) return 0;
        std::ranges::copy(data, image.begin());
        taken = data.size();
    } else {
        // An old file of 8000 bytes fills the first two runs, then has 8000 - 7610 = 390 bytes for
        // the third, so taken becomes 7607 + 390 = 7997. File bytes behind the last run are
        // ignored.
        for (const Segment& segment : kOldLayoutSegments) {
            if (segment.from >= data.size()) break;
            const std::size_t length = std::min(segment.length, data.size() - segment.from);
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(segment.from), length,
                        image.begin() + static_cast<std::ptrdiff_t>(segment.to));
            taken = segment.to + length;
            if (length < segment.length) break;
        }
    }
    out.fromImage(std::span<const std::uint8_t, kSize>(image.data(), kSize));
    return taken;
}

// Follows table[e] as the next element of e and expects to come back to the start. A chain that
// does not is broken, and the elements walked are set to point to themselves. Returns whether
// there was such a chain. Entries from kElementCount up are neither read nor changed.
bool MixSetupRecord::ValidateLinkRing(LinkRing& table) {
    // A ring that is longer than any real one cannot close.
    constexpr int kMaxSteps = 1999;
    std::array<std::int32_t, kElementCount> next{};
    std::copy_n(table.begin(), kElementCount, next.begin());
    std::array<bool, kElementCount> visited{};
    std::vector<int> walked;
    bool anyBroken = false;

    for (int start = 0; start < kElementCount; ++start) {
        if (visited[start]) continue;
        if (next[start] == start) {
            visited[start] = true;
            continue;
        }
        walked.assign(1, start);
        bool broken = false;
        int current = start;
        for (int steps = 0;; ++steps) {
            const std::int32_t n = next[current];
            if (n == start) break;
            // Three ways to fail: an index outside the table, an element that points to itself in
            // the middle of a chain, and a loop that does not pass through start. With 5 -> 2 -> 3
            // -> 2 the walk from 5 circles between 2 and 3 until the step limit ends it.
            if (n < 0 || n >= kElementCount || n == current || steps >= kMaxSteps) {
                broken = true;
                break;
            }
            walked.push_back(n);
            current = n;
        }
        // A stray pointer into a good ring costs that ring as well: in the example 2, 3 and 5 all
        // end up unlinked. Elements can be in the list more than once, which does no harm here.
        for (int element : walked) {
            visited[element] = true;
            if (broken) next[element] = element;
        }
        anyBroken = anyBroken || broken;
    }
    for (int e = 0; e < kElementCount; ++e) table[e] = static_cast<std::int16_t>(next[e]);
    return anyBroken;
}

// Repairs the record in place and reports what was changed. The steps build on each other: rings
// are closed before they are searched for missing strips, and gang rows are settled before
// gangIndex is derived from them.
MixSetupRecord::Repairs MixSetupRecord::CheckLoaded() {
    Repairs repairs;

    // The order fixes the meaning of Repairs::brokenRings: index 2 is linkRingsD and index 3 is
    // linkRingsC.
    LinkRing* const rings[] = {&linkRingsA, &linkRingsB, &linkRingsD, &linkRingsC};
    for (std::size_t i = 0; i < std::size(rings); ++i) {
        const bool broken = ValidateLinkRing(*rings[i]);
        // Kept as a separate statement so that it runs for a broken table too; inside the || below
        // it would be skipped.
        const bool withoutStrip = DissolveRingsWithoutStrip(*rings[i]);
        repairs.brokenRings[i] = broken || withoutStrip;
    }

    // Gang rows: a leader that is a fader section of an existing strip, and a list from entry
    // [g][g] through members that exist, are not the leader, appear once and belong to no other
    // gang. Anything else empties the row; entries off a good list are cleared.
    std::array<std::int32_t, kGangRows> leaderOf;
    leaderOf.fill(-1);
    std::array<bool, kGangRows> onList{};
    std::vector<int> members;
    for (int g = 0; g < kGangRows; ++g) {
        GangMap& row = gangMaps[g];
        // A row of nothing but -1 is an unused gang and does not count as a repair.
        if (std::ranges::all_of(row, [](std::int16_t entry) { return entry == -1; })) continue;
        bool usable = HasStrip(g);
        members.clear();
        onList.fill(false);
        // row[g] is the first member, and each member's own entry names the next until -1. With
        // row[5] = 7, row[7] = 9 and row[9] = -1, gang 5 leads 7 and 9.
        for (std::int32_t m = row[g]; usable && m != -1; m = row[m]) {
            // HasStrip must come before the two lookups, because it keeps a negative or oversized
            // m from being used as an index. The onList test ends a list that runs in a circle.
            // When two gangs claim an element, the lower-numbered gang has it already and the
            // later row is emptied.
            if (m == g || !HasStrip(m) || onList[m] || leaderOf[m] != -1) {
                usable = false;
                break;
            }
            onList[m] = true;
            members.push_back(m);
        }
        if (!usable) {
            row.fill(-1);
            ++repairs.gangRowsCleared;
            continue;
        }
        for (int i = 0; i < kGangRows; ++i) {
            if (i != g && !onList[i] && row[i] != -1) {
                row[i] = -1;
                ++repairs.gangEntriesCleared;
            }
        }
        // Members are claimed after the row has passed, so a rejected row blocks no later gang.
        for (int m : members) leaderOf[m] = g;
    }

    // Gangs nest at most four levels below their top leader, so a leader chain longer than
    // that is a loop or too deep: the gang at its foot is dissolved.
    constexpr int kMaxDepth = 4;
    for (int e = 0; e < kGangRows; ++e) {
        if (leaderOf[e] == -1) continue;
        int depth = 0;
        // Counts the leaders above e and gives up at five, which also ends a loop. If 1 leads 2
        // and 2 leads 1, the walk from 1 reaches five and gang 2 is dissolved; element 2 then has
        // the single leader 1 and stays.
        for (std::int32_t up = leaderOf[e]; up != -1 && depth <= kMaxDepth; up = leaderOf[up]) ++depth;
        if (depth <= kMaxDepth) continue;
        const std::int32_t g = leaderOf[e];
        // Every member of g loses its leader, not just e, because the whole row is emptied below.
        for (std::int32_t& leader : leaderOf) {
            if (leader == g) leader = -1;
        }
        gangMaps[g].fill(-1);
        ++repairs.gangRowsCleared;
    }

    // The rows decide and gangIndex follows: it holds the leader of each element, or -1. This has
    // to come after the depth check, which still takes leaders away.
    for (int e = 0; e < kGangRows; ++e) {
        if (gangIndex[e] != leaderOf[e]) {
            gangIndex[e] = leaderOf[e];
            ++repairs.gangIndexCorrected;
        }
    }

    for (auto& path : snapshotParts) {
        for (SnapshotPart& part : path) {
            // The byte behind the data holds the used length. One that exceeds the data area makes
            // the part count as empty; its data bytes are left as they are.
            if (part[kSnapshotDataBytes] > kSnapshotDataBytes) {
                part[kSnapshotDataBytes] = 0;
                ++repairs.snapshotLengthsCleared;
            }
        }
    }

    for (auto& order : insertOrder) {
        if (std::ranges::any_of(order, [](std::uint8_t slot) { return slot > kMaxInsertOrderSlot; })) {
            order = kDefaultInsertOrder;
            ++repairs.insertOrdersReset;
        }
    }
    return repairs;
}

// Converts by the version given, not by the version field, and does not update that field. It must
// run once per load: with links kept, a second run for versions 0 to 2 would turn the cut switches
// back. With keepLinks false the first ring table, the link maps, the gangs and the eight-track
// mix go back to their defaults, while rings B, C and D stay.
void MixSetupRecord::Migrate(std::int32_t fileVersion, bool keepLinks) {
    if (keepLinks) {
        // Before version 3 the cut switches were stored the other way round.
        if (fileVersion >= 0 && fileVersion <= 2) {
            for (auto& strip : mixValues) {
                for (int section = 0; section < 2; ++section) {
                    std::int16_t& cut = strip[section][2];
                    // Any value other than 1 becomes 1, so the result is a clean 0 or 1.
                    cut = cut == 1 ? 0 : 1;
                }
            }
        }
    } else {
        ResetLinkRing(linkRingsA);
        for (auto& map : linkCtrlMaps) map.fill(kNoLinkMap);
        linkRouteMaps.fill(kNoLinkMap);
        for (auto& row : gangMaps) row.fill(-1);
        gangIndex.fill(-1);
        for (auto& strip : mixValues) {
            // Parameters 1 and 3 of the two fader sections are cleared together with the links.
            for (int section = 0; section < 2; ++section) {
                strip[section][1] = 0;
                strip[section][3] = 0;
            }
        }
    }

    // Up to version 4 the byte-wide tables hold the real values, so they overwrite the wider ones.
    // A byte is unsigned and carries over as 0 to 255: 0x80 becomes 128, the same as the default.
    // Routing gains two entries, which start at 0.
    if (fileVersion >= 0 && fileVersion <= 4) {
        for (int s = 0; s < kStripCount; ++s) {
            routing[s] = {routingLegacy[s][0], routingLegacy[s][1], 0, 0};
            std::ranges::copy(eqBytesLegacy[s], eqValues[s].begin());
            std::ranges::copy(dynBytesLegacy[s], dynValues[s].begin());
        }
    }

    if (fileVersion >= 0 && fileVersion <= 5) {
        insertOrder.fill(kDefaultInsertOrder);
        for (auto& entry : channelPanelBytes) entry.fill(0);
    } else {
        for (int p = 0; p < kChannelStripCount; ++p) {
            SnapshotPart& part = snapshotParts[p][0];
            for (int k = 0; k < 4; ++k) {
                // Two order entries share a byte, the even one in the low half: the default order
                // 3, 4, 0, 0 and so on gives 0x43 in byte 13 and 0 in bytes 14 to 16. The part's
                // length byte is not touched.
                part[13 + k] = static_cast<std::uint8_t>((insertOrder[p][2 * k + 1] & 0x0F) << 4 |
                                                         (insertOrder[p][2 * k] & 0x0F));
            }
        }
    }

    if (fileVersion == kCurrentVersion && keepLinks) {
        // The eight-track values get a range check instead of a conversion. A level of 9000 goes
        // to off, while the second and third levels go to 0, and an unclear switch counts as on.
        const auto inLevelRange = [](std::int16_t value) { return value >= -8192 && value <= 8192; };
        for (EightTrackMix& mix : eightTrackMix) {
            if (!inLevelRange(mix.level)) mix.level = kLevelOff;
            if (!inLevelRange(mix.secondLevel)) mix.secondLevel = 0;
            if (!inLevelRange(mix.thirdLevel)) mix.thirdLevel = 0;
            if (mix.onSwitch != 0 && mix.onSwitch != 1) mix.onSwitch = 1;
            mix.unusedA.fill(0);
            mix.unusedB = 0;
        }
    } else {
        eightTrackMix.fill(EightTrackMix{});
        eightTrackGroupsEnable = 0;
        eightTrackGroupsSuspend = 0;
    }

    // Runs for every version. The -8192 that SetDefaults puts here is below the range too and
    // becomes the maximum.
    for (int s = kFirstEightTrackStrip; s < kFirstEightTrackStrip + kEightTrackCount; ++s) {
        std::int16_t& value = mixValues[s][1][0];
        if (value < 0 || value > kMaxEightTrackMonitorValue) value = kMaxEightTrackMonitorValue;
    }
}

void MixSetupRecord::ResetLinkRing(LinkRing& table) {
    for (int i = 0; i < kLinkEntries; ++i) table[i] = static_cast<std::int16_t>(i);
}

// Stores one part and its length; returns false and changes nothing for a bad index or too much
// data. Part 6 is stored as part 0, so the two overwrite each other.
bool MixSetupRecord::SetSnapshotPart(int path, int part, std::span<const std::uint8_t> data) {
    constexpr int kSentChangedPart = 6;
    if (part == kSentChangedPart) part = 0;
    if (path < 0 || path >= kSnapshotPathCount || part < 0 || part >= kSnapshotPartCount ||
        data.size() > kSnapshotDataBytes) {
        return false;
    }
    SnapshotPart& slot = snapshotParts[path][part];
    std::ranges::copy(data, slot.begin());
    // Bytes behind the new data keep their old content: 5 bytes written over 20 leave bytes 5 to
    // 19 as they were, and this length is what tells readers to stop at 5.
    slot[kSnapshotDataBytes] = static_cast<std::uint8_t>(data.size());
    return true;
}

std::int32_t MixSetupRecord::extMonPageOpen() const {
    std::int32_t value = 0;
    // Wire reads byte by byte, so the number needs no alignment inside the byte array.
    Wire<std::int32_t>::get(value, extMonRecord.data() + kExtMonPageOpenAt);
    return value;
}

void MixSetupRecord::setExtMonPageOpen(std::int32_t value) {
    Wire<std::int32_t>::put(value, extMonRecord.data() + kExtMonPageOpenAt);
}

std::int32_t MixSetupRecord::extMonPageSide() const {
    std::int32_t value = 0;
    Wire<std::int32_t>::get(value, extMonRecord.data() + kExtMonPageSideAt);
    return value;
}

void MixSetupRecord::setExtMonPageSide(std::int32_t value) {
    Wire<std::int32_t>::put(value, extMonRecord.data() + kExtMonPageSideAt);
}

// The fields cover the image without gaps, so each byte of it is written and the buffer need not
// be cleared first.
void MixSetupRecord::toImage(std::span<std::uint8_t, kSize> image) const {
    std::apply(
        [&](const auto&... field) {
            (Wire<typename std::remove_cvref_t<decltype(field)>::Type>::put(this->*field.member,
                                                                             image.data() + field.offset),
             ...);
        },
        kFields);
}

std::vector<std::uint8_t> MixSetupRecord::toImage() const {
    std::vector<std::uint8_t> image(kSize);
    toImage(std::span<std::uint8_t, kSize>(image.data(), kSize));
    return image;
}

// Takes the values as they come, with no range checks; contents from a file still need
// CheckLoaded.
void MixSetupRecord::fromImage(std::span<const std::uint8_t, kSize> image) {
    std::apply(
        [&](const auto&... field) {
            (Wire<typename std::remove_cvref_t<decltype(field)>::Type>::get(this->*field.member,
                                                                             image.data() + field.offset),
             ...);
        },
        kFields);
}

// Copies by image offset, not by member, so the cut may fall inside a field: 6 bytes bring over
// version and the low two bytes of selectionMode. A count above kSize copies the whole record.
void MixSetupRecord::assignImagePrefix(const MixSetupRecord& source, std::size_t byteCount) {
    byteCount = std::min(byteCount, kSize);
    if (byteCount == 0) return;
    std::vector<std::uint8_t> image = toImage();
    const std::vector<std::uint8_t> sourceImage = source.toImage();
    std::copy_n(sourceImage.begin(), byteCount, image.begin());
    fromImage(std::span<const std::uint8_t, kSize>(image.data(), kSize));
}

// Answers false for numbers out of range. Section 2, parameter 0 is entry 2 * 9 + 0 = 18, which is
// used on channel strips but not on the others.
bool IsMixParamUsed(int strip, int section, int parameter) {
    if (strip < 0 || strip >= MixSetupRecord::kStripCount || section < 0 || section >= MixSetupRecord::kSectionCount ||
        parameter < 0 || parameter >= MixSetupRecord::kParameterCount) {
        return false;
    }
    const auto& table = strip < MixSetupRecord::kChannelStripCount ? kChannelParamsUsed : kOtherParamsUsed;
    return table[static_cast<std::size_t>(section * MixSetupRecord::kParameterCount + parameter)] != 0;
}

bool IsFaderSection(int section) {
    return section == 0 || section == 1;
}

bool IsKnobSection(int section) {
    return section == 2 || section == 3;
}

}  // namespace korvane
