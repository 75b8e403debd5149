/*
 * Checks the name tables of the suite against one contract: a fixed number of rows, known first
 * and last texts, and no row outside that range. Tables of different types are wrapped in Edges
 * records whose callbacks hide the type, so a single loop can test them together. Separate tests
 * cover narrow, wide, signed and unsigned index types and the difference between an empty row and
 * a missing one.
 */
#include "common/names/NameTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "common/names/EnumNames.h"
#include "common/names/IoNames.h"
#include "common/names/PanelNames.h"
#include "common/names/ProcessNames.h"
#include "common/names/TimecodeFormats.h"
#include "common/names/ValueLabels.h"

namespace {

using Find = std::function<std::optional<std::string_view>(long long)>;
using Read = std::function<std::string_view(long long)>;

// One table of the suite with the rows it must hold at its two ends.
struct Edges {
    std::string_view table;
    std::size_t size;
    std::string_view first;
    std::string_view last;
    // The two ways into a table differ out of range: find gives nullopt, while read gives an empty
    // text.
    Find find;
    Read read;
};

template <typename Table>
Edges edges(std::string_view name, const Table& table, std::size_t size, std::string_view first,
            std::string_view last) {
    // The callbacks hold the table by reference, so a table passed here must outlive the returned
    // record. A temporary would leave them dangling.
    return {name, size, first, last, [&table](long long i) { return table.find(i); },
            [&table](long long i) { return table[i]; }};
}

std::vector<Edges> allTables() {
    using namespace korvane;
    return {
        edges("PanelTypeNames", PanelTypeNames, 15, "Faders", "Jog Board"),
        edges("ChannelRangeNames", ChannelRangeNames, 12, "1-8", "TestJig"),
        edges("BoardNames", BoardNames, 39, "BOOTMODE", "Meters (47Q10)"),
        edges("BoardImageNames", BoardImageNames, 39, "", ""),
        edges("PanelUpdateResultTexts", PanelUpdateResultTexts, 10, " Update FAILED! ", " Up To Date! "),
        edges("LedStateNames", LedStateNames, 21, "enLedOff", "enAudioOnlyOn"),
        edges("ChannelControlNames", ChannelControlNames, 12, "enChan_IPTrim", "enChan_ChFader"),
        edges("CueMixControlNames", CueMixControlNames, 13, "enMon_CUE_MIX_1_EXT_1_4", "enMon_TB_TRIM_POT"),
        edges("ReverbControlNames", ReverbControlNames, 15, "enRev_ToCueLevel", "enRev_8TEvenFader"),
        edges("SnapshotStateNames", SnapshotStateNames, 5, "enSSIdle", "enSSRecallMode"),
        edges("SharedLinkEventNames", SharedLinkEventNames, 4, "EventRead", "EventAck"),
        edges("IoSystemNames", IoSystemNames, 12, "MADI56", "MADI64 (96K Mode)"),
        edges("SurroundFormatNames", SurroundFormatNames, 8, "Mono", "6.1 (8 Films)"),
        edges("ConsoleFunctionNames", ConsoleFunctionNames, 7, "Links", "Run"),
        edges("SuiteProcessList", SuiteProcessList, 13, "HuiLink", "PreampHuiLink"),
        edges("DynKnobLabels", DynKnobLabels, 42, "1", "4"),
        edges("TimecodeDisplayFormats", TimecodeDisplayFormats, 6, "%02d:%02d %02d", "%05d"),
        edges("EqGainLabels", EqGainLabels, 256, "-18.0", "+18.0"),
        edges("EqBand1FreqLabels", EqBand1FreqLabels, 256, "   31", "  340"),
        edges("EqBand2FreqLabels", EqBand2FreqLabels, 256, "  132", "1.47K"),
        edges("EqBand3FreqLabels", EqBand3FreqLabels, 256, "1.35K", "9.64K"),
        edges("EqBand4FreqLabels", EqBand4FreqLabels, 256, "3.20K", "18.8K"),
        edges("EqHpfFreqLabels", EqHpfFreqLabels, 256, " 32", "290"),
    };
}

TEST(NameTable, EveryTableHoldsItsEndsAndNothingBeyond) {
    for (const Edges& t : allTables()) {
        SCOPED_TRACE(t.table);
        const auto size = static_cast<long long>(t.size);
        // Comparing the optional itself matters for BoardImageNames, whose end rows are empty: a
        // missing row gives nullopt, which does not equal an empty text.
        EXPECT_EQ(t.find(0), t.first);
        EXPECT_EQ(t.find(size - 1), t.last);
        EXPECT_EQ(t.read(size - 1), t.last);
        // The first index past the end and -1 catch off-by-one checks; the extremes of long long
        // catch a check that narrows the index before comparing it.
        for (const long long outside : {size, size + 1, -1LL, std::numeric_limits<long long>::min(),
                                        std::numeric_limits<long long>::max()}) {
            EXPECT_EQ(t.find(outside), std::nullopt) << outside;
            EXPECT_EQ(t.read(outside), "") << outside;
        }
    }
}

TEST(NameTable, AnyIndexTypeIsBoundsChecked) {
    using korvane::PanelTypeNames;
    EXPECT_EQ(PanelTypeNames[std::int8_t{-1}], "");
    EXPECT_EQ(PanelTypeNames[std::uint8_t{14}], "Jog Board");
    // As a signed byte 255 would be -1; here it has to count as 255, which is past the 15 rows.
    EXPECT_EQ(PanelTypeNames[std::uint8_t{255}], "");
    EXPECT_EQ(PanelTypeNames[std::numeric_limits<std::uint64_t>::max()], "");
    // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so negating that
    // literal would test a wider type.
    EXPECT_EQ(PanelTypeNames[-2147483647 - 1], "");
    EXPECT_EQ(PanelTypeNames.find(15u), std::nullopt);
    // Index 15 is one past the last row, so the bounds check itself must also work in a constant
    // expression.
    static_assert(PanelTypeNames[3] == "Dynamics" && PanelTypeNames[15].empty(), "usable at compile time");
}

TEST(NameTable, EmptyRowIsTellableFromNoRow) {
    using korvane::ConsoleFunctionNames;
    // Row 5 exists and is empty, whereas 7 is one past the last row. Indexing gives an empty text
    // for both, so a caller that must tell them apart needs find.
    EXPECT_EQ(ConsoleFunctionNames.find(5), std::string_view{});
    EXPECT_EQ(ConsoleFunctionNames.find(7), std::nullopt);
}

}  // namespace
