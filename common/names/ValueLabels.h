#pragma once
// The label tables of DeskScreen's EQ and dynamics pages: the text shown beside a knob for a
// control step, looked up and never computed by the page.

#include <array>
#include <span>
#include <string_view>

#include "common/names/EqLabelTable.h"
#include "common/names/NameTable.h"

namespace korvane {

namespace eq_anchors {

using Anchor = EqLabelTable::Anchor;
using Irregular = EqLabelTable::Irregular;

inline constexpr std::array<Anchor, 10> kGain = {{{0, -18}, {31, -13}, {55, -9}, {105, -3}, {127, 0},
                                                  {157, 3}, {179, 6}, {201, 9}, {230, 13}, {255, 18}}};
inline constexpr std::array<Anchor, 10> kBand1 = {{{0, 31}, {31, 39}, {55, 50}, {105, 100}, {127, 140},
                                                   {157, 180}, {179, 225}, {201, 270}, {230, 330}, {255, 340}}};
inline constexpr std::array<Anchor, 10> kBand2 = {{{0, 132}, {31, 240}, {55, 310}, {105, 470}, {127, 560},
                                                   {157, 680}, {179, 820}, {201, 1000}, {230, 1200}, {255, 1470}}};
inline constexpr std::array<Anchor, 10> kBand3 = {{{0, 1350}, {31, 1500}, {55, 2000}, {105, 3200}, {127, 3900},
                                                   {157, 4700}, {179, 5600}, {201, 6800}, {230, 8000}, {255, 9640}}};
// The only table with an anchor at step 80.
inline constexpr std::array<Anchor, 11> kBand4 = {{{0, 3200}, {31, 4200}, {55, 5200}, {80, 6200}, {105, 7400},
                                                   {127, 8600}, {157, 10000}, {179, 11500}, {201, 13200},
                                                   {230, 15500}, {255, 18800}}};
inline constexpr std::array<Anchor, 10> kHpf = {{{0, 32}, {31, 40}, {55, 50}, {105, 100}, {127, 125},
                                                 {157, 150}, {179, 200}, {201, 250}, {230, 282}, {255, 290}}};

// Rows the console shows differently from the interpolation.
inline constexpr std::array<Irregular, 15> kBand1Irregular = {{{42, "   43"}, {53, "   48"}, {111, "  111"},
                                                               {112, "  113"}, {117, "  122"}, {118, "  124"},
                                                               {122, "  131"}, {123, "  133"}, {124, "  135"},
                                                               {125, "  137"}, {145, "  163"}, {148, "  167"},
                                                               {151, "  171"}, {154, "  175"}, {216, "  300"}}};
inline constexpr std::array<Irregular, 2> kBand2Irregular = {{{2, "  139"}, {29, "  232"}}};
inline constexpr std::array<Irregular, 7> kHpfIrregular = {
    {{112, "108"}, {118, "115"}, {119, "116"}, {125, "123"}, {126, "124"}, {220, "271"}, {233, "283"}}};

}  // namespace eq_anchors

// Gain of any of the four bands, in dB.
inline constexpr EqLabelTable EqGainLabels{EqLabelTable::Kind::Gain, 5, eq_anchors::kGain, {}};
// Frequency of each band and of the high-pass filter (whose step 0 the page shows as "OFF").
inline constexpr EqLabelTable EqBand1FreqLabels{EqLabelTable::Kind::Frequency, 5, eq_anchors::kBand1,
                                                eq_anchors::kBand1Irregular};
inline constexpr EqLabelTable EqBand2FreqLabels{EqLabelTable::Kind::Frequency, 5, eq_anchors::kBand2,
                                                eq_anchors::kBand2Irregular};
inline constexpr EqLabelTable EqBand3FreqLabels{EqLabelTable::Kind::Frequency, 5, eq_anchors::kBand3, {}};
inline constexpr EqLabelTable EqBand4FreqLabels{EqLabelTable::Kind::Frequency, 5, eq_anchors::kBand4, {}};
inline constexpr EqLabelTable EqHpfFreqLabels{EqLabelTable::Kind::Frequency, 3, eq_anchors::kHpf,
                                              eq_anchors::kHpfIrregular};

// The scale marks of the three dynamics knobs: six runs of seven, each run from the mark at the
// knob's counter-clockwise end to the one at its clockwise end.
inline constexpr auto DynKnobLabels = MakeNameTable(
    "1", "2", "3", "5", "8", "20", "\xE2\x88\x9E",  // compressor ratio, ending in the infinity sign
    "10", "5", "0", "-5", "-10", "-15", "-20",      // compressor threshold
    ".1", ".15", ".2", ".4", "1", "2", "4",         // compressor release
    "0", "5", "10", "20", "30", "35", "50",         // gate range
    "-30", "-25", "-20", "-12", "-4", "5", "10",    // gate threshold
    ".1", ".15", ".2", ".4", "1", "2", "4");        // gate release
static_assert(DynKnobLabels.size() == 42);

inline constexpr std::size_t kDynKnobMarks = 7;

// The seven marks knob 1, 2 or 3 draws in dynamics mode 0 (compressor) or 1 (gate); no marks
// for any other knob or mode.
constexpr std::span<const std::string_view> DynKnobMarks(int knob, int mode) {
    if (knob < 1 || knob > 3 || mode < 0 || mode > 1) return {};
    const std::size_t run = static_cast<std::size_t>(knob - 1 + 3 * mode);
    return std::span<const std::string_view>(DynKnobLabels.rows).subspan(run * kDynKnobMarks, kDynKnobMarks);
}

}  // namespace korvane
