#pragma once
// The engine's whole mix state: every strip's automation values, the console's snapshot data,
// routing, EQ and dynamics values, link rings and gang maps, strip names, the desk-wide commands
// block, the audio calibration table and the eight-track mixer. The mix setup file, the stores
// and the "*.rcl" snapshot files hold its byte image: 555,529 bytes, little-endian, no gaps, no
// header. In memory the fields are naturally aligned, so the engine's parts can hold pointers
// into the tables; toImage() and fromImage() are the only ways between the two forms (see
// docs/mix-setup.md).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "deskengine/base/StripState.h"

namespace korvane {

// One "8T" path's saved mixer values, nine int16 in this order in the image.
struct EightTrackMix {
    std::int16_t level = -8192;       // -8192..8192
    std::int16_t secondLevel = 0;     // -8192..8192
    std::int16_t onSwitch = 1;        // 0 or 1
    std::array<std::int16_t, 4> unusedA{};
    std::int16_t thirdLevel = 0;      // -8192..8192
    std::int16_t unusedB = 0;

    bool operator==(const EightTrackMix&) const = default;
};

struct MixSetupRecord {
    static constexpr std::size_t kSize = 555'529;
    static constexpr std::int32_t kCurrentVersion = 8;

    static constexpr int kStripCount = 76;        // 0-63 channels, 64-71 "8T", 72-75 "Rev"
    static constexpr int kChannelStripCount = 64;
    static constexpr int kFirstEightTrackStrip = 64;
    static constexpr int kEightTrackCount = 8;
    static constexpr int kSectionCount = 5;
    static constexpr int kParameterCount = 9;
    static constexpr int kSnapshotPathCount = 69;  // 0-63 channels, 64-67 Rev/Aux, 68 monitor
    static constexpr int kSnapshotPartCount = 5;
    static constexpr std::size_t kSnapshotPartBytes = 58;
    static constexpr std::size_t kSnapshotDataBytes = 57;  // the 58th byte is the length
    static constexpr int kLinkEntries = 500;
    static constexpr int kElementCount = 264;  // e < 132: section 0 of strip e; else section 1 of e - 132
    static constexpr int kMonitorElementBase = 132;
    static constexpr int kGangRows = 500;
    static constexpr std::size_t kNameLength = 12;
    static constexpr std::int16_t kLevelOff = -8192;
    static constexpr std::uint16_t kNoMonitorFaderPos = 0x8000;
    static constexpr std::int32_t kNoLinkMap = 0xFFFF;
    static constexpr std::uint8_t kMaxEightTrackMonitorValue = 48;
    static constexpr std::uint8_t kMaxInsertOrderSlot = 4;  // 0 none, "DYN", "EQ", "INS1", "INS2"

    // Offsets in the image of the two words inside extMonRecord.
    static constexpr std::size_t kExtMonPageOpenAt = 20;
    static constexpr std::size_t kExtMonPageSideAt = 24;

    using StripValues = std::array<std::array<std::int16_t, kParameterCount>, kSectionCount>;
    using SnapshotPart = std::array<std::uint8_t, kSnapshotPartBytes>;
    using LinkRing = std::array<std::int16_t, kLinkEntries>;
    using GangMap = std::array<std::int16_t, kGangRows>;
    using StripName = std::array<char, kNameLength>;

    // The fields in image order; each comment gives the image offset.
    std::int32_t version = 0;                                              // 0
    std::int32_t selectionMode = 0;                                        // 4: live only, written as 0
    std::uint8_t reserved8 = 0;                                            // 8
    std::array<std::array<std::uint8_t, 4>, kStripCount> reservedStrip4{}; // 9
    std::array<StripValues, kStripCount> mixValues{};                      // 313
    std::array<std::array<std::uint8_t, 2>, kStripCount> routingLegacy{};  // 7153: versions 0-4
    std::array<std::array<std::uint8_t, 4>, kStripCount> reservedStripLong{};  // 7305
    std::int32_t consoleConfigWord = 0;                                    // 7609
    CStripState commandsBlock;                                             // 7613
    std::array<std::array<std::uint8_t, 7>, kStripCount> eqBytesLegacy{};  // 7656: versions 0-4
    std::array<std::uint8_t, 3> monitorMessage15{};                        // 8188
    std::array<std::uint8_t, 10> monitorMessage16{};                       // 8191
    std::int32_t localStore = 0;                                           // 8201
    std::int32_t snapshotHeader = 0;                                       // 8205
    std::array<std::array<SnapshotPart, kSnapshotPartCount>, kSnapshotPathCount> snapshotParts{};  // 8209
    std::array<std::array<std::uint8_t, 12>, kStripCount> dynBytesLegacy{};  // 28219: versions 0-4
    std::array<std::uint8_t, kStripCount> eqFlags{};                       // 29131
    std::array<std::uint8_t, kStripCount> dynFlagsA{};                     // 29207
    std::array<std::uint8_t, kStripCount> dynFlagsB{};                     // 29283
    LinkRing linkRingsA{};                                                 // 29359
    std::array<std::array<std::int32_t, 5>, kLinkEntries> linkCtrlMaps{};  // 30359
    std::array<std::int32_t, kLinkEntries> linkRouteMaps{};                // 40359
    std::array<GangMap, kGangRows> gangMaps{};                             // 42359
    std::array<std::int32_t, kGangRows> gangIndex{};                       // 542359
    std::array<std::uint8_t, 29> extMonRecord{};                           // 544359
    std::array<std::uint8_t, 513> audioCalTable{};                         // 544388
    std::uint16_t monitorFaderPos = 0;                                     // 544901
    std::array<std::array<std::uint8_t, 4>, kStripCount> routing{};        // 544903
    LinkRing linkRingsB{};                                                 // 545207
    LinkRing linkRingsC{};                                                 // 546207
    std::array<std::array<std::int16_t, 7>, kStripCount> eqValues{};       // 547207
    std::array<std::array<std::int16_t, 12>, kStripCount> dynValues{};    // 548271
    std::array<std::array<std::uint8_t, 8>, kChannelStripCount> insertOrder{};  // 550095
    std::array<std::array<std::uint8_t, 2>, kChannelStripCount> channelPanelBytes{};  // 550607
    std::array<std::array<std::int16_t, 12>, kStripCount> eq4Values{};     // 550735
    LinkRing linkRingsD{};                                                 // 552559
    std::array<StripName, kStripCount> channelNames{};                     // 553559
    std::array<StripName, kStripCount> monitorNames{};                     // 554471
    std::uint8_t eightTrackGroupsEnable = 0;                               // 555383
    std::uint8_t eightTrackGroupsSuspend = 0;                              // 555384
    std::array<EightTrackMix, kEightTrackCount> eightTrackMix{};           // 555385

    // What CheckLoaded() found and mended.
    struct Repairs {
        // Tables with a broken ring, in the order the loader reports them: A, B, D, C.
        std::array<bool, 4> brokenRings{};
        int gangRowsCleared = 0;     // rows whose list was unusable, now empty
        int gangEntriesCleared = 0;  // stray entries off a row's list, now -1
        int gangIndexCorrected = 0;  // gangIndex entries that disagreed with the maps
        int snapshotLengthsCleared = 0;
        int insertOrdersReset = 0;

        bool any() const;
    };

    // A record as the engine builds one at start-up and for every load: zeroed, then the fixed
    // values and SetDefaults(). consoleConfigWord stays 0 (the live record takes it from the
    // panel map) and so does monitorFaderPos (the mix reset sets it).
    static std::unique_ptr<MixSetupRecord> CreateNew();

    // The defaults of the mix state proper: names, values, routing, orders, links, gangs and the
    // eight-track mixer. The commands block, the kept DeskMessages and the calibration table
    // keep what they hold, and so does the version.
    void SetDefaults();
    // Both name tables blank, then "Ch 1".."Ch64" / "Mn 1".."Mn64", "8T 1".."8T 8", "Rev1".."Rev4".
    void SetDefaultNames();

    // Takes the bytes of a file into out, which holds defaults. Returns the number of image
    // bytes taken (always from the start of the image), or 0 when the data is refused: fewer
    // than 4 bytes, a version outside 0-8, more than kSize bytes of a version 4-8 record, or a
    // version 8 record shorter than kSize (every version 8 record is written whole, so a short
    // one is a torn write). Versions 4-7 may be short: the rest of out keeps its defaults.
    // Versions 0-3 are moved to today's offsets (544,901 bytes when complete).
    static std::size_t ConvertFromFile(std::span<const std::uint8_t> data, MixSetupRecord& out);

    // Checks entries 0-263 of one link-ring table and dissolves every ring that does not close:
    // its elements then point to themselves. True when a broken ring was found.
    static bool ValidateLinkRing(LinkRing& table);

    // The checks a record read from a file gets before any index from it is used: the four
    // link-ring tables (ValidateLinkRing, then rings through an element without a strip are
    // dissolved too), the gang maps and gangIndex, the snapshot parts' length bytes and the
    // insert orders. Everything it mends is counted in the result; nothing else is touched.
    Repairs CheckLoaded();

    // The conversions after a record has been taken, for the record's file version (8 when
    // nothing was taken) and the loader's keep-links flag: cut switches of versions 0-2, links
    // and gangs cleared without keep links, legacy routing/EQ/dynamics of versions 0-4, insert
    // orders of versions 0-5 and the snapshot's order bytes from version 6, the eight-track
    // mixer and the "8T" monitor values held to their ranges. Rebuilding the gang store's index
    // after it is the caller's.
    void Migrate(std::int32_t fileVersion, bool keepLinks);

    // Every entry of a link-ring table points to itself.
    static void ResetLinkRing(LinkRing& table);

    // Stores one snapshot part: part 6 (sent-changed data) is kept as part 0. Refuses a path
    // outside 0-68, another part outside 0-4, or more than 57 bytes; returns whether it stored.
    bool SetSnapshotPart(int path, int part, std::span<const std::uint8_t> data);

    std::int32_t extMonPageOpen() const;
    void setExtMonPageOpen(std::int32_t value);
    std::int32_t extMonPageSide() const;
    void setExtMonPageSide(std::int32_t value);

    // The byte image, exactly as a file holds it.
    void toImage(std::span<std::uint8_t, kSize> image) const;
    std::vector<std::uint8_t> toImage() const;
    void fromImage(std::span<const std::uint8_t, kSize> image);
    // The first byteCount image bytes of this record := those of source (the loader takes only
    // what a file held).
    void assignImagePrefix(const MixSetupRecord& source, std::size_t byteCount);

    bool operator==(const MixSetupRecord&) const = default;
};

// Whether a mix value takes part in automation; false outside strips 0-75, sections 0-4 and
// parameters 0-8.
bool IsMixParamUsed(int strip, int section, int parameter);
bool IsFaderSection(int section);  // 0 and 1
bool IsKnobSection(int section);   // 2 and 3

// The text a strip is known by: "Ch 1".."Ch 9", "Ch10".."Ch64" (channel) or "Mn ..." (monitor),
// "8T 1".."8T 8", "Rev1".."Rev4"; "INV" for any other strip number.
std::string FormatStripName(int strip, bool channel);

}  // namespace korvane
