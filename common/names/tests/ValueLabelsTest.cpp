/*
 * Checks the label tables of the EQ controls and the marks around the dynamics knobs. Chosen rows
 * are compared with exact texts, and a full walk turns every EQ label back into a number to prove
 * that its form is valid and that values never fall from one step to the next. The parser valueOf
 * is deliberately strict, so a label in the wrong style fails even where its number could be read.
 */
#include "common/names/ValueLabels.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using korvane::DynKnobMarks;
using korvane::EqLabelTable;

namespace {

struct NamedTable {
    std::string_view name;
    // A reference, so the row shows the table itself and the table must outlive it.
    const EqLabelTable& table;
};

const std::vector<NamedTable>& eqTables() {
    static const std::vector<NamedTable> tables = {
        {"gain", korvane::EqGainLabels},         {"band 1", korvane::EqBand1FreqLabels},
        {"band 2", korvane::EqBand2FreqLabels},  {"band 3", korvane::EqBand3FreqLabels},
        {"band 4", korvane::EqBand4FreqLabels},  {"high-pass", korvane::EqHpfFreqLabels},
    };
    return tables;
}

const EqLabelTable& tableNamed(std::string_view name) {
    for (const NamedTable& t : eqTables())
        if (t.name == name) return t.table;
    // Makes a misspelled table name in a case fail the test, as there is no table to return a
    // reference to.
    throw std::invalid_argument("no such table");
}

// The value a label shows, in tenths of a dB or in Hz; nullopt when it is not a label of the
// forms the page shows.
std::optional<long> valueOf(std::string_view label, bool gain) {
    while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
    long whole = 0;
    long fraction = 0;
    std::size_t fractionDigits = 0;
    bool negative = false;
    // Zero gain is the one gain label without a sign; any other gain label must start with plus or
    // minus.
    if (gain && label != "0") {
        if (label.empty() || (label.front() != '+' && label.front() != '-')) return std::nullopt;
        // The sign is kept apart from the digits because in -0.1 the whole part is 0 and could not
        // carry it.
        negative = label.front() == '-';
        label.remove_prefix(1);
    }
    bool kilo = false;
    if (label.ends_with('K')) {
        kilo = true;
        label.remove_suffix(1);
    }
    const std::size_t point = label.find('.');
    // Without a point the position is npos, and substr then takes the whole label.
    const std::string_view wholeText = label.substr(0, point);
    // The parse has to reach the end of the text, so a stray character among the digits rejects
    // the label.
    if (std::from_chars(wholeText.data(), wholeText.data() + wholeText.size(), whole).ptr !=
        wholeText.data() + wholeText.size())
        return std::nullopt;
    if (point != std::string_view::npos) {
        const std::string_view fractionText = label.substr(point + 1);
        fractionDigits = fractionText.size();
        if (fractionDigits == 0 || std::from_chars(fractionText.data(), fractionText.data() + fractionDigits,
                                                   fraction).ptr != fractionText.data() + fractionDigits)
            return std::nullopt;
    }
    long value = 0;
    if (gain) {
        // A gain label has exactly one decimal, except for the plain 0. That lets the next line
        // work in tenths: -17.8 gives 17 * 10 + 8 = 178, negated at the end.
        if (fractionDigits != (label == "0" ? 0u : 1u)) return std::nullopt;
        value = whole * 10 + fraction;
    } else if (kilo) {
        // Labels in K show three digits: two decimals below 10K and one from there on. So 1.47K is
        // 1000 + 47 * 10 = 1470, and 18.8K is 18000 + 8 * 100 = 18800.
        if (fractionDigits != (whole >= 10 ? 1u : 2u)) return std::nullopt;
        value = whole * 1000 + fraction * (fractionDigits == 1 ? 100 : 10);
    } else {
        // Plain Hz labels are whole numbers below 1000; from there on the K form is required, as
        // where band 2 goes from 991 to 1.00K.
        if (fractionDigits != 0 || whole >= 1000) return std::nullopt;
        value = whole;
    }
    return negative ? -value : value;
}

// The rows sit at the ends, at the midpoint and where the form changes, such as band 4 steps 156
// and 157, which go from 9.95K to 10.0K. The blanks are part of the text: high-pass labels are
// three characters wide and the others five.
TEST(ValueLabels, EqRowsFollowTheRuleAndItsExceptions) {
    const struct {
        std::string_view table;
        int step;
        std::string_view label;
    } cases[] = {
        {"gain", 0, "-18.0"},        {"gain", 1, "-17.8"},        {"gain", 126, " -0.1"},
        {"gain", 127, "    0"},      {"gain", 128, " +0.1"},      {"gain", 156, " +2.9"},      {"gain", 64, " -7.9"},       {"gain", 191, " +7.6"},
        {"gain", 255, "+18.0"},      {"band 1", 0, "   31"},      {"band 1", 3, "   31"},
        {"band 1", 4, "   32"},      {"band 1", 40, "   43"},     {"band 1", 41, "   43"},
        {"band 1", 42, "   43"},     {"band 1", 43, "   44"},     {"band 1", 53, "   48"},
        {"band 1", 127, "  140"},    {"band 1", 216, "  300"},    {"band 1", 255, "  340"},
        {"band 2", 2, "  139"},      {"band 2", 29, "  232"},     {"band 2", 127, "  560"},
        {"band 2", 200, "  991"},    {"band 2", 201, "1.00K"},    {"band 2", 202, "1.01K"},
        {"band 2", 255, "1.47K"},    {"band 3", 0, "1.35K"},      {"band 3", 127, "3.90K"},
        {"band 3", 255, "9.64K"},    {"band 4", 0, "3.20K"},      {"band 4", 80, "6.20K"},
        {"band 4", 127, "8.60K"},    {"band 4", 156, "9.95K"},    {"band 4", 157, "10.0K"},
        {"band 4", 158, "10.1K"},    {"band 4", 255, "18.8K"},    {"high-pass", 0, " 32"},
        {"high-pass", 1, " 32"},     {"high-pass", 112, "108"},   {"high-pass", 127, "125"},
        {"high-pass", 128, "125"},   {"high-pass", 233, "283"},   {"high-pass", 255, "290"},
    };
    for (const auto& c : cases) EXPECT_EQ(tableNamed(c.table)[c.step], c.label) << c.table << " row " << c.step;
}

// Between two anchors a band table follows its own line: band 4's anchor at step 80 bends it
// there, while the other tables run straight from 55 to 105.
TEST(ValueLabels, OnlyBandFourBendsAtStepEighty) {
    // The 13 is 68 - 55 and the 25 is 80 - 55, so the line gains 520 Hz over the 5200 at step 55.
    EXPECT_EQ(korvane::EqBand4FreqLabels[68], "5.72K");  // 5200 + 1000 * 13 / 25
    EXPECT_EQ(korvane::EqBand3FreqLabels[80], "2.60K");  // 2000 + 1200 * 25 / 50
    EXPECT_EQ(korvane::EqGainLabels[80], " -6.0");
}

TEST(ValueLabels, EveryEqRowHasTheTableFormAndNeverFalls) {
    for (const NamedTable& t : eqTables()) {
        SCOPED_TRACE(t.name);
        const bool gain = t.name == "gain";
        std::optional<long> previous;
        for (std::size_t step = 0; step < EqLabelTable::size(); ++step) {
            const std::string_view label = t.table[step];
            // Labels are padded with blanks on the left to one width per table, so a row of
            // another length would break the alignment.
            ASSERT_EQ(label.size(), t.table.width()) << "row " << step;
            const std::optional<long> value = valueOf(label, gain);
            ASSERT_TRUE(value.has_value()) << "row " << step << " \"" << label << '"';
            // Row 0 has no row before it to compare with.
            if (previous) {
                // Equal neighbours are allowed, because rounding can give several steps one label:
                // band 1 shows 43 at steps 40, 41 and 42.
                EXPECT_GE(*value, *previous) << "row " << step << " \"" << label << '"';
            }
            previous = value;
        }
    }
}

TEST(ValueLabels, NoRowOutsideTheSteps) {
    for (const NamedTable& t : eqTables()) {
        EXPECT_EQ(t.table.find(-1), std::nullopt) << t.name;
        EXPECT_EQ(t.table.find(256), std::nullopt) << t.name;
        EXPECT_EQ(t.table[256u], "") << t.name;
    }
}

// Knobs count from 1 to 3 and modes are 0 and 1, with seven marks for each valid pair. Any other
// knob or mode tested here gives an empty range and no error.
TEST(ValueLabels, DynamicsKnobMarksByKnobAndMode) {
    const struct {
        int knob;
        int mode;
        std::vector<std::string_view> marks;
    } cases[] = {
        {1, 0, {"1", "2", "3", "5", "8", "20", "\xE2\x88\x9E"}},
        {2, 0, {"10", "5", "0", "-5", "-10", "-15", "-20"}},
        {3, 0, {".1", ".15", ".2", ".4", "1", "2", "4"}},
        {1, 1, {"0", "5", "10", "20", "30", "35", "50"}},
        {2, 1, {"-30", "-25", "-20", "-12", "-4", "5", "10"}},
        {3, 1, {".1", ".15", ".2", ".4", "1", "2", "4"}},
        {2, 2, {}},
        {2, -1, {}},
        {0, 0, {}},
        {4, 1, {}},
    };
    for (const auto& c : cases) {
        const auto marks = DynKnobMarks(c.knob, c.mode);
        // Copied into a vector so that the marks are compared by their text and order.
        EXPECT_EQ(std::vector<std::string_view>(marks.begin(), marks.end()), c.marks)
            << "knob " << c.knob << " mode " << c.mode;
    }
}

}  // namespace
